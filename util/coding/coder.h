#ifndef UTIL_CODING_CODER_H_
#define UTIL_CODING_CODER_H_

// Encoder: a byte buffer written front to back, either growable (owned) or
// over a caller's array of fixed size.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/logging.h"
#include "util/coding/varint.h"

namespace util {

class Encoder {
 public:
  // An empty growable buffer.
  Encoder();
  // Over a caller's array of `maxn` bytes; it cannot grow.
  Encoder(void* buf, size_t maxn);
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  size_t length() const {
    CHECK(buf_ <= limit_);
    return static_cast<size_t>(buf_ - orig_);
  }
  size_t avail() const { return static_cast<size_t>(limit_ - buf_); }
  const char* base() const { return reinterpret_cast<const char*>(orig_); }

  // Room for n more bytes: grows an owned buffer to max(2 x length,
  // length + n); over a caller's array running short is fatal.
  void Ensure(size_t n) {
    if (avail() < n) EnsureSlowPath(n);
  }
  void EnsureSlowPath(size_t n);
  bool ensure_allowed() const { return underlying_buffer_ != nullptr; }

  void RemoveLast(size_t n);
  void Resize(size_t n);

  // The caller has ensured room.
  void put8(uint8_t v) { *buf_++ = v; }
  void put32(uint32_t v) { putn(&v, 4); }  // little-endian hosts only
  void put64(uint64_t v) { putn(&v, 8); }
  void putn(const void* p, size_t n) {
    std::memcpy(buf_, p, n);
    buf_ += n;
  }

  static int varint32_length(uint32_t v) { return Varint::Length32(v); }
  static int varint64_length(uint64_t v) { return Varint::Length64(v); }

 private:
  unsigned char* buf_;
  unsigned char* limit_;
  // Owned storage: the empty marker until the first growth; null over a
  // caller's array.
  unsigned char* underlying_buffer_;
  unsigned char* orig_;
  static unsigned char kEmptyBuffer;
};

}  // namespace util

#endif  // UTIL_CODING_CODER_H_
