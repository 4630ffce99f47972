/*
 * Manages the memory behind a byte encoder, either a buffer it owns and replaces when full, or a
 * caller's array that it never frees. The address of kEmptyBuffer marks an owned buffer not yet
 * allocated, which must not be deleted.
 */
#include "util/coding/coder.h"

#include <algorithm>

namespace util {

unsigned char Encoder::kEmptyBuffer = 0;

Encoder::Encoder()
    : buf_(&kEmptyBuffer),
      limit_(&kEmptyBuffer),
      underlying_buffer_(&kEmptyBuffer),
      orig_(&kEmptyBuffer) {}

Encoder::Encoder(void* buf, size_t maxn)
    : buf_(static_cast<unsigned char*>(buf)),
      limit_(static_cast<unsigned char*>(buf) + maxn),
      underlying_buffer_(nullptr),
      orig_(static_cast<unsigned char*>(buf)) {}

Encoder::~Encoder() {
  CHECK(buf_ <= limit_);
  if (underlying_buffer_ != &kEmptyBuffer) delete[] underlying_buffer_;
}

void Encoder::EnsureSlowPath(size_t N) {
  CHECK(ensure_allowed());
  const size_t len = length();
  // Doubling keeps repeated small appends cheap, while a large N wins when doubling is too little:
  // 3 bytes held and N 100 give 103.
  const size_t size = std::max(2 * len, len + N);
  unsigned char* grown = new unsigned char[size];
  if (len > 0) std::memcpy(grown, orig_, len);
  if (underlying_buffer_ != &kEmptyBuffer) delete[] underlying_buffer_;
  underlying_buffer_ = grown;
  orig_ = grown;
  buf_ = grown + len;
  limit_ = grown + size;
  CHECK(avail() >= N);
}

void Encoder::RemoveLast(size_t N) {
  CHECK(length() >= N);
  buf_ -= N;
}

void Encoder::Resize(size_t N) {
  CHECK(length() >= N);
  buf_ = orig_ + N;
}

}  // namespace util
