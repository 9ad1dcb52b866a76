// TeleDisk's advanced compression: LZSS over a window of 4096 bytes (matches of 3 to 60 bytes),
// its literals and match lengths in an adaptive Huffman code, the upper six bits of a match's
// distance in a fixed code and the lower six as they are (the scheme known as LZHUF).
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace pc::host::archive {

namespace lzhuf {
constexpr int kWindow = 4096;
constexpr int kLongest = 60;                              // the longest match
constexpr int kShortest = 3;                              // the shortest match
constexpr int kSymbols = 256 + kLongest - kShortest + 1;  // the bytes, then the match lengths
constexpr int kNodes = 2 * kSymbols - 1;
constexpr int kRoot = kNodes - 1;
constexpr uint16_t kMaxFrequency = 0x8000;  // the root's count at which all counts are halved

// The code of a distance's upper six bits: `bits` long, left-aligned in `code`'s eight bits.
struct DistanceCode {
  uint8_t code;
  uint8_t bits;
};
DistanceCode UpperDistanceCode(unsigned upper);
}  // namespace lzhuf

// The adaptive Huffman tree both ends keep: nodes in order of their counts, each pair of
// siblings side by side, the leaves holding the symbols. After each symbol coded, Update.
class AdaptiveHuffman {
 public:
  AdaptiveHuffman();
  void Update(int symbol);
  // The node's children are Child(node) (bit 0) and Child(node) + 1 (bit 1); a child of
  // kNodes or more is the leaf of symbol child - kNodes.
  int Child(int node) const { return son_[node]; }
  // The node that holds the symbol's leaf, and a node's parent (kRoot has none).
  int LeafNode(int symbol) const { return parent_[symbol + lzhuf::kNodes]; }
  int Parent(int node) const { return parent_[node]; }

 private:
  void Rebuild();

  uint16_t frequency_[lzhuf::kNodes + 1];
  int16_t parent_[lzhuf::kNodes + lzhuf::kSymbols];
  int16_t son_[lzhuf::kNodes];
};

// Decompresses a stream as it is read.
class LzhufReader {
 public:
  LzhufReader(const uint8_t* data, size_t size);
  // The next `count` bytes; false when the compressed stream ends before them.
  bool Read(uint8_t* out, size_t count);

 private:
  bool Bits(int count, unsigned& value);
  bool Symbol(int& symbol);
  void Refill();

  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;         // the next byte of the stream
  uint64_t bitBuffer_ = 0;  // bits not yet taken, from the most significant down
  int bitCount_ = 0;
  AdaptiveHuffman tree_;
  uint8_t window_[lzhuf::kWindow];
  int position_ = lzhuf::kWindow - lzhuf::kLongest;
  int copyFrom_ = 0;  // a match under way: where it reads and how much is left of it
  int copyLeft_ = 0;
};

}  // namespace pc::host::archive
