#include "pc/host/model/disk/archive/lzhuf.h"

#include <cstring>

namespace pc::host::archive {

using lzhuf::kNodes;
using lzhuf::kRoot;
using lzhuf::kSymbols;

namespace lzhuf {

// The upper six bits of a distance take 3 to 8 bits: one value 3, then 3, 8, 12, 24 and 16
// values of 4 to 8 bits, the codes given in order, each the next after the one before.
DistanceCode UpperDistanceCode(unsigned upper) {
  constexpr unsigned kValuesOfLength[] = {1, 3, 8, 12, 24, 16};  // of 3 to 8 bits
  unsigned code = 0, first = 0;
  for (unsigned i = 0; i < sizeof kValuesOfLength / sizeof kValuesOfLength[0]; ++i) {
    const unsigned bits = 3 + i, step = 1u << (8 - bits);
    if (upper < first + kValuesOfLength[i])
      return DistanceCode{static_cast<uint8_t>(code + (upper - first) * step),
                          static_cast<uint8_t>(bits)};
    code += kValuesOfLength[i] * step;
    first += kValuesOfLength[i];
  }
  return DistanceCode{0, 0};
}

}  // namespace lzhuf

namespace {

// For each value of the next eight bits of the stream: the distance's upper six bits it
// begins, and how many bits their code takes.
struct DistanceTable {
  uint8_t upper[256];
  uint8_t bits[256];
  DistanceTable() {
    for (unsigned value = 0; value < 64; ++value) {
      const lzhuf::DistanceCode code = lzhuf::UpperDistanceCode(value);
      for (unsigned i = 0; i < 1u << (8 - code.bits); ++i) {
        upper[code.code + i] = static_cast<uint8_t>(value);
        bits[code.code + i] = code.bits;
      }
    }
  }
};

}  // namespace

AdaptiveHuffman::AdaptiveHuffman() {
  for (int i = 0; i < kSymbols; ++i) {
    frequency_[i] = 1;
    son_[i] = static_cast<int16_t>(i + kNodes);
    parent_[i + kNodes] = static_cast<int16_t>(i);
  }
  for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
    frequency_[j] = static_cast<uint16_t>(frequency_[i] + frequency_[i + 1]);
    son_[j] = static_cast<int16_t>(i);
    parent_[i] = parent_[i + 1] = static_cast<int16_t>(j);
  }
  frequency_[kNodes] = 0xFFFF;  // above every count
  parent_[kRoot] = 0;
}

// Halves every count (rounding up) and builds the tree again from the leaves.
void AdaptiveHuffman::Rebuild() {
  int leaves = 0;
  for (int i = 0; i < kNodes; ++i) {
    if (son_[i] >= kNodes) {
      frequency_[leaves] = static_cast<uint16_t>((frequency_[i] + 1) / 2);
      son_[leaves] = son_[i];
      ++leaves;
    }
  }
  for (int i = 0, j = kSymbols; j < kNodes; i += 2, ++j) {
    const uint16_t count = static_cast<uint16_t>(frequency_[i] + frequency_[i + 1]);
    frequency_[j] = count;
    int k = j - 1;
    while (count < frequency_[k]) --k;
    ++k;
    const size_t moved = static_cast<size_t>(j - k);
    std::memmove(&frequency_[k + 1], &frequency_[k], moved * sizeof frequency_[0]);
    frequency_[k] = count;
    std::memmove(&son_[k + 1], &son_[k], moved * sizeof son_[0]);
    son_[k] = static_cast<int16_t>(i);
  }
  for (int i = 0; i < kNodes; ++i) {
    const int k = son_[i];
    parent_[k] = static_cast<int16_t>(i);
    if (k < kNodes) parent_[k + 1] = static_cast<int16_t>(i);
  }
}

// Counts the symbol once more on its way to the root. A node whose count would pass the node
// after it first changes places with the last node of the count it has.
void AdaptiveHuffman::Update(int symbol) {
  if (frequency_[kRoot] == lzhuf::kMaxFrequency) Rebuild();
  int c = parent_[symbol + kNodes];
  do {
    const uint16_t count = ++frequency_[c];
    if (count > frequency_[c + 1]) {
      int l = c + 1;
      while (count > frequency_[l + 1]) ++l;
      frequency_[c] = frequency_[l];
      frequency_[l] = count;
      const int i = son_[c];
      parent_[i] = static_cast<int16_t>(l);
      if (i < kNodes) parent_[i + 1] = static_cast<int16_t>(l);
      const int j = son_[l];
      son_[l] = static_cast<int16_t>(i);
      parent_[j] = static_cast<int16_t>(c);
      if (j < kNodes) parent_[j + 1] = static_cast<int16_t>(c);
      son_[c] = static_cast<int16_t>(j);
      c = l;
    }
    c = parent_[c];
  } while (c != 0);
}

LzhufReader::LzhufReader(const uint8_t* data, size_t size) : data_(data), size_(size) {
  // What a match may reach before anything was written: blanks, then zeros.
  std::memset(window_, ' ', lzhuf::kWindow - lzhuf::kLongest);
  std::memset(window_ + lzhuf::kWindow - lzhuf::kLongest, 0, lzhuf::kLongest);
}

// Brings the buffer up to at least 57 bits, or to the end of the stream.
void LzhufReader::Refill() {
  while (bitCount_ <= 56 && next_ < size_) {
    bitBuffer_ |= static_cast<uint64_t>(data_[next_++]) << (56 - bitCount_);
    bitCount_ += 8;
  }
}

bool LzhufReader::Bits(int count, unsigned& value) {
  if (bitCount_ < count) Refill();
  if (bitCount_ < count) return false;
  value = static_cast<unsigned>(bitBuffer_ >> (64 - count));
  bitBuffer_ <<= count;
  bitCount_ -= count;
  return true;
}

bool LzhufReader::Symbol(int& symbol) {
  // No code is longer than 32 bits: a path down the tree doubles the count at least every two
  // nodes, and the root's stays below 2^16.
  if (bitCount_ < 32) Refill();
  int node = tree_.Child(kRoot);
  while (node < kNodes) {
    if (bitCount_ == 0) return false;
    node = tree_.Child(node + static_cast<int>(bitBuffer_ >> 63));
    bitBuffer_ <<= 1;
    --bitCount_;
  }
  symbol = node - kNodes;
  tree_.Update(symbol);
  return true;
}

bool LzhufReader::Read(uint8_t* out, size_t count) {
  static const DistanceTable kDistances;
  constexpr int kMask = lzhuf::kWindow - 1;
  for (size_t done = 0; done < count; ++done) {
    if (copyLeft_ == 0) {
      int symbol = 0;
      if (!Symbol(symbol)) return false;
      if (symbol < 256) {
        window_[position_] = static_cast<uint8_t>(symbol);
        position_ = (position_ + 1) & kMask;
        out[done] = static_cast<uint8_t>(symbol);
        continue;
      }
      unsigned first = 0, rest = 0;
      if (!Bits(8, first)) return false;
      const int more = kDistances.bits[first] - 2;
      if (!Bits(more, rest)) return false;
      const unsigned low = ((first << more) | rest) & 0x3F;
      const int distance = static_cast<int>((kDistances.upper[first] << 6) | low);
      copyFrom_ = (position_ - distance - 1) & kMask;
      copyLeft_ = symbol - 256 + lzhuf::kShortest;
    }
    const uint8_t byte = window_[copyFrom_];
    copyFrom_ = (copyFrom_ + 1) & kMask;
    --copyLeft_;
    window_[position_] = byte;
    position_ = (position_ + 1) & kMask;
    out[done] = byte;
  }
  return true;
}

}  // namespace pc::host::archive
