// Fuzz target for the stored Huffman code reader: arbitrary bytes read as a
// stored block, the same bytes as the lengths of a block with a good
// checksum (so that the reader's later checks and the encoder table are
// reached), and as symbol frequencies for a code that must be a prefix code
// within its length limit and read back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "util/coding/huffman.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A restored code: its encoder table is built, and it saves to `block`.
void CheckRestored(const char* block, int len) {
  int consumed = -1;
  std::unique_ptr<util::HuffmanCode> code(
      util::HuffmanCode::Restore(block, len, &consumed));
  if (code == nullptr) return;
  Check(consumed == code->num_symbols() + 12 && consumed <= len);
  util::TableEncoder encoder;
  code->InitializeEncoder(&encoder);
  Check(encoder.size() == code->num_symbols());
  std::vector<char> saved;
  code->Save(&saved);
  Check(saved.size() == static_cast<size_t>(consumed) &&
        std::memcmp(saved.data(), block, saved.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FLAGS_minloglevel = google::GLOG_FATAL;  // each refused block logs a line
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  CheckRestored(bytes.get(), static_cast<int>(size));

  // The bytes as code lengths (0 to 27) in a block with its checksum.
  {
    const uint32_t n = static_cast<uint32_t>(size);
    std::vector<char> block(12 + size);
    const uint32_t magic = 0x7AF663FB;
    std::memcpy(block.data(), &magic, 4);
    std::memcpy(block.data() + 4, &n, 4);
    for (size_t i = 0; i < size; ++i) block[8 + i] = static_cast<char>(data[i] % 28);
    const uint32_t sum = util::HashTo32(block.data(), 8 + size);
    std::memcpy(block.data() + 8 + size, &sum, 4);
    CheckRestored(block.data(), static_cast<int>(block.size()));
  }

  // Byte 0 the length limit, then 16-bit frequencies.
  if (size >= 1) {
    const int n = static_cast<int>((size - 1) / 2);
    int min_length = 1;  // a single symbol takes one bit
    while ((1 << min_length) < n) ++min_length;
    const int max_length = min_length + data[0] % (28 - min_length);
    std::vector<int> freqs(n);
    for (int i = 0; i < n; ++i) freqs[i] = data[1 + 2 * i] | data[2 + 2 * i] << 8;
    std::unique_ptr<util::HuffmanCode> code(
        util::HuffmanCode::Create(freqs.data(), n, max_length));
    // A prefix code: the Kraft sum is at most 1.
    uint64_t kraft = 0;
    for (int i = 0; i < n; ++i) {
      Check(code->length(i) >= (n > 1 ? 1 : 0) && code->length(i) <= max_length);
      if (code->length(i) > 0) kraft += uint64_t{1} << (27 - code->length(i));
    }
    Check(kraft <= (uint64_t{1} << 27));
    std::vector<char> saved;
    code->Save(&saved);
    CheckRestored(saved.data(), static_cast<int>(saved.size()));
  }
  return 0;
}
