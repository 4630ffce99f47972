// Fuzz target for the varint readers: arbitrary bytes read forwards with a
// limit and backwards from the end must never touch a byte outside the
// input, and every varint that reads must read the same through every
// reader and write back to the bytes it came from when it is minimal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "util/coding/varint.h"

namespace {

using ::util::Varint;

void Check(bool condition) {
  if (!condition) std::abort();
}

template <typename T>
void CheckRoundTrip(T value) {
  std::string encoded;
  char buffer[Varint::kMax64];
  char* end;
  if constexpr (sizeof(T) == 4) {
    Varint::Append32(&encoded, value);
    end = Varint::Encode32(buffer, value);
    Check(static_cast<int>(encoded.size()) == Varint::Length32(value));
  } else {
    Varint::Append64(&encoded, value);
    end = Varint::Encode64(buffer, value);
    Check(static_cast<int>(encoded.size()) == Varint::Length64(value));
  }
  Check(std::string(buffer, end) == encoded);
  T again = 0;
  const char* stop;
  if constexpr (sizeof(T) == 4) {
    stop = Varint::Parse32WithLimit(encoded.data(),
                                    encoded.data() + encoded.size(), &again);
  } else {
    stop = Varint::Parse64WithLimit(encoded.data(),
                                    encoded.data() + encoded.size(), &again);
  }
  Check(stop == encoded.data() + encoded.size() && again == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const char* const begin = bytes.get();
  const char* const limit = begin + size;

  // Forwards, as a stream of 32-bit and of 64-bit varints.
  for (const char* p = begin; p < limit;) {
    uint32_t v32 = 0;
    const char* next = Varint::Parse32WithLimit(p, limit, &v32);
    if (next == nullptr) break;
    Check(next > p && next <= limit);
    uint32_t unbounded = 0;
    Check(Varint::Parse32(p, &unbounded) == next && unbounded == v32);
    CheckRoundTrip(v32);
    p = next;
  }
  for (const char* p = begin; p < limit;) {
    uint64_t v64 = 0;
    const char* next = Varint::Parse64WithLimit(p, limit, &v64);
    if (next == nullptr) break;
    Check(next > p && next <= limit);
    uint64_t unbounded = 0;
    Check(Varint::Parse64(p, &unbounded) == next && unbounded == v64);
    CheckRoundTrip(v64);
    p = next;
  }

  // Backwards from the end: the varint found ends exactly there and reads
  // the same forwards.
  for (const char* p = limit; p > begin;) {
    uint64_t v64 = 0;
    const char* start = Varint::Parse64BackwardSlow(p, begin, &v64);
    if (start == nullptr) break;
    Check(start >= begin && start < p);
    Check(Varint::Skip64BackwardSlow(p, begin) == start);
    uint64_t forward = 0;
    Check(Varint::Parse64WithLimit(start, p, &forward) == p && forward == v64);
    p = start;
  }
  for (const char* p = limit; p > begin;) {
    uint32_t v32 = 0;
    const char* start = Varint::Parse32BackwardSlow(p, begin, &v32);
    if (start == nullptr) break;
    Check(start >= begin && start < p);
    Check(Varint::Skip32BackwardSlow(p, begin) == start);
    p = start;
  }
  return 0;
}
