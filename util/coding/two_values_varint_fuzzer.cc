// Fuzz target for the two-value varint reader: arbitrary bytes read as a
// stream of pairs, 32-bit and 64-bit, with a limit; a pair that reads reads
// the same through the unbounded reader and encodes to bytes that read
// back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "util/coding/two_values_varint.h"
#include "util/coding/varint.h"

namespace {

using ::util::coding::TwoValuesVarint;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Reads `limit - p` bytes as a stream of pairs of T through the given
// readers and writer.
template <typename T>
void ReadPairs(const char* p, const char* limit,
               const char* (*decode)(const char*, T*, T*),
               const char* (*decode_with_limit)(const char*, const char*, T*,
                                                T*),
               void (*encode)(std::string*, T, T)) {
  while (p < limit) {
    T a = 0, b = 0;
    const char* next = decode_with_limit(p, limit, &a, &b);
    if (next == nullptr) return;
    Check(next > p && next <= limit);
    T a2 = 0, b2 = 0;
    Check(decode(p, &a2, &b2) == next && a2 == a && b2 == b);
    std::string encoded;
    encode(&encoded, a, b);
    const char* end = encoded.data() + encoded.size();
    Check(decode_with_limit(encoded.data(), end, &a2, &b2) == end && a2 == a &&
          b2 == b);
    p = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const char* const limit = bytes.get() + size;
  ReadPairs<uint32_t>(bytes.get(), limit, TwoValuesVarint::Decode32,
                      TwoValuesVarint::Decode32WithLimit,
                      TwoValuesVarint::Encode32);
  ReadPairs<uint64_t>(bytes.get(), limit, TwoValuesVarint::Decode64,
                      TwoValuesVarint::Decode64WithLimit,
                      TwoValuesVarint::Encode64);
  // The reader the varint class offers for pairs is the same one.
  uint32_t a = 0, b = 0;
  Check(util::Varint::DecodeTwo32ValuesWithLimit(bytes.get(), limit, &a, &b) ==
        TwoValuesVarint::Decode32WithLimit(bytes.get(), limit, &a, &b));
  return 0;
}
