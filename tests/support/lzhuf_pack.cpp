/*
 * Compresses bytes as LZHUF: Compress looks for earlier copies of the coming bytes through hash
 * chains and emits either a literal or a length and distance. PutSymbol codes literals and lengths
 * with an adaptive Huffman tree, and BitWriter packs the bits. The tree changes after each symbol,
 * so the order of output must match the order in which a reader updates its own tree.
 */
#include "support/lzhuf_pack.h"

#include <stdint.h>

#include <vector>

#include "pc/host/model/disk/archive/archive_bytes.h"
#include "pc/host/model/disk/archive/lzhuf.h"

namespace lzhuf_pack {
namespace {

namespace lz = pc::host::archive::lzhuf;
using pc::host::archive::AdaptiveHuffman;

class BitWriter {
 public:
  void Put(unsigned value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      byte_ = static_cast<uint8_t>((byte_ << 1) | ((value >> i) & 1));
      if (++count_ == 8) Flush();
    }
  }
  // Pads the last byte with zeros on the right: the bits 101 alone become A0h.
  std::string Finish() {
    if (count_ > 0) {
      byte_ = static_cast<uint8_t>(byte_ << (8 - count_));
      Flush();
    }
    return out_;
  }

 private:
  void Flush() {
    out_ += static_cast<char>(byte_);
    byte_ = 0;
    count_ = 0;
  }
  std::string out_;
  uint8_t byte_ = 0;
  int count_ = 0;
};

// The walk runs from leaf to root, but a reader descends from the root, so the bits go out
// reversed. Update must come last: the reader knows the symbol only once it has decoded it with
// the tree as it was.
void PutSymbol(AdaptiveHuffman& tree, BitWriter& out, int symbol) {
  std::vector<int> path;  // from the leaf up
  for (int node = tree.LeafNode(symbol); node != lz::kRoot; node = tree.Parent(node))
    path.push_back(node & 1);
  for (auto bit = path.rbegin(); bit != path.rend(); ++bit) out.Put(static_cast<unsigned>(*bit), 1);
  tree.Update(symbol);
}

}  // namespace

std::string Compress(const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  // The farthest a match reaches back: the window less the longest match, so that what it
  // copies is never overwritten in the reader's window while it copies.
  constexpr size_t kReach = lz::kWindow - lz::kLongest;
  constexpr size_t kHashes = 1 << 14;
  constexpr int kChain = 64;
  std::vector<int64_t> head(kHashes, -1), previous(size, -1);
  auto hash = [&](size_t at) {
    return ((data[at] << 6) ^ (data[at + 1] << 3) ^ data[at + 2]) & (kHashes - 1);
  };
  auto insert = [&](size_t at) {
    // The hash reads three bytes, so the last two positions are never indexed.
    if (at + 2 >= size) return;
    const size_t h = hash(at);
    previous[at] = head[h];
    head[h] = static_cast<int64_t>(at);
  };

  AdaptiveHuffman tree;
  BitWriter out;
  size_t at = 0;
  while (at < size) {
    size_t best = 0, bestFrom = 0;
    if (at + lz::kShortest <= size) {
      int64_t from = head[hash(at)];
      // Chains run from the newest position to the oldest, so the first one out of reach ends the
      // search.
      for (int tries = 0; from >= 0 && at - static_cast<size_t>(from) <= kReach && tries < kChain;
           ++tries, from = previous[static_cast<size_t>(from)]) {
        size_t length = 0;
        while (length < static_cast<size_t>(lz::kLongest) && at + length < size &&
               data[static_cast<size_t>(from) + length] == data[at + length])
          ++length;
        // Strictly longer, so that among equal matches the nearest wins.
        if (length > best) {
          best = length;
          bestFrom = static_cast<size_t>(from);
        }
      }
    }
    if (best >= static_cast<size_t>(lz::kShortest)) {
      // Symbols from 256 up are lengths. For "aaaaaa", a literal is followed by a match of 5 at
      // distance 0, symbol 258, which overlaps the bytes it produces.
      PutSymbol(tree, out, static_cast<int>(256 + best - lz::kShortest));
      const unsigned distance = static_cast<unsigned>(at - bestFrom - 1);
      const lz::DistanceCode code = lz::UpperDistanceCode(distance >> 6);
      // The code sits at the top of 8 bits and is shifted down to its own length. Distance 200
      // splits into upper part 3 and low six bits 8.
      out.Put(code.code >> (8 - code.bits), code.bits);
      out.Put(distance & 0x3F, 6);
      for (size_t i = 0; i < best; ++i) insert(at + i);
      at += best;
    } else {
      PutSymbol(tree, out, data[at]);
      insert(at);
      ++at;
    }
  }
  return out.Finish();
}

// `plain` must hold at least the 12-byte header, which stays uncompressed. The signature changes
// before the CRC is taken, because the CRC covers it.
std::string CompressTeleDisk(const std::string& plain) {
  std::string header = plain.substr(0, 12);
  header[0] = 't';
  header[1] = 'd';
  const uint16_t crc =
      pc::host::archive::TeleDiskCrc(reinterpret_cast<const uint8_t*>(header.data()), 10);
  header[10] = static_cast<char>(crc & 0xFF);
  header[11] = static_cast<char>(crc >> 8);
  return header + Compress(plain.substr(12));
}

}  // namespace lzhuf_pack
