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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const char* const limit = bytes.get() + size;

  for (const char* p = bytes.get(); p < limit;) {
    uint32_t a = 0, b = 0;
    const char* next = TwoValuesVarint::Decode32WithLimit(p, limit, &a, &b);
    if (next == nullptr) break;
    Check(next > p && next <= limit);
    uint32_t a2 = 0, b2 = 0;
    Check(TwoValuesVarint::Decode32(p, &a2, &b2) == next && a2 == a && b2 == b);
    Check(util::Varint::DecodeTwo32ValuesWithLimit(p, limit, &a2, &b2) == next);
    std::string encoded;
    TwoValuesVarint::Encode32(&encoded, a, b);
    Check(TwoValuesVarint::Decode32WithLimit(encoded.data(),
                                             encoded.data() + encoded.size(),
                                             &a2, &b2) ==
              encoded.data() + encoded.size() &&
          a2 == a && b2 == b);
    p = next;
  }
  for (const char* p = bytes.get(); p < limit;) {
    uint64_t a = 0, b = 0;
    const char* next = TwoValuesVarint::Decode64WithLimit(p, limit, &a, &b);
    if (next == nullptr) break;
    Check(next > p && next <= limit);
    uint64_t a2 = 0, b2 = 0;
    Check(TwoValuesVarint::Decode64(p, &a2, &b2) == next && a2 == a && b2 == b);
    std::string encoded;
    TwoValuesVarint::Encode64(&encoded, a, b);
    Check(TwoValuesVarint::Decode64WithLimit(encoded.data(),
                                             encoded.data() + encoded.size(),
                                             &a2, &b2) ==
              encoded.data() + encoded.size() &&
          a2 == a && b2 == b);
    p = next;
  }
  return 0;
}
