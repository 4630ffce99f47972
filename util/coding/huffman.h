#ifndef UTIL_CODING_HUFFMAN_H_
#define UTIL_CODING_HUFFMAN_H_

// Length-limited Huffman codes. A code is the code length of each symbol;
// the code bits follow by the canonical rule (within a length, symbols in id
// order get decreasing code values). Stored as a checksummed block:
// magic 0x7AF663FB, N, N length bytes, checksum (little-endian words).

#include <cstdint>
#include <memory>
#include <vector>

namespace util {

// Code entries for a bit encoder: the length in bits 27 to 31 and the code
// bits, first code bit in bit 0.
class TableEncoder {
 public:
  // Takes ownership of `table` (n entries), releasing the old one.
  void SetTable(int n, const uint32_t* table);
  int size() const { return n_; }
  uint32_t entry(int symbol) const { return table_[symbol]; }

 private:
  int n_ = 0;
  std::unique_ptr<const uint32_t[]> table_;
};

class HuffmanCode {
 public:
  // Builds a code for freqs[0, N) with no length above max_length (at most
  // 27; N at most 2^max_length). Counts are halved until the code fits.
  static HuffmanCode* Create(const int* freqs, int N, int max_length);
  // From (symbol, frequency) pairs; unnamed symbols get frequency 0.
  static HuffmanCode* CreateFromFreqCountPairs(const int* pairs, int num_pairs,
                                               int num_symbols, int max_length);
  // Appends the stored block (N + 12 bytes).
  void Save(std::vector<char>* out) const;
  // Reads a stored block; null (with an error line naming the failed check)
  // when it is short, damaged or not a block. *consumed is N + 12.
  static HuffmanCode* Restore(const char* buf, int len, int* consumed);

  void InitializeEncoder(TableEncoder* enc) const;
  // "Table <name>:" and one "  <symbol>: <length> bits" line per symbol.
  void Dump(const char* name) const;

  int num_symbols() const { return static_cast<int>(lengths_.size()); }
  int length(int symbol) const { return lengths_[symbol]; }

 private:
  explicit HuffmanCode(std::vector<int> lengths) : lengths_(std::move(lengths)) {}
  std::vector<int> lengths_;
};

// The block checksum: a 32-bit string hash with 0xFFFFFFFF mapped to
// 0xFFFFFFFE.
uint32_t Hash32StringWithSeed(const char* s, size_t len, uint32_t seed);
uint32_t HashTo32(const char* s, size_t len);

}  // namespace util

#endif  // UTIL_CODING_HUFFMAN_H_
