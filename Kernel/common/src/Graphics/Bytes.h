#ifndef KERNEL_COMMON_SRC_GRAPHICS_BYTES_H_
#define KERNEL_COMMON_SRC_GRAPHICS_BYTES_H_

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// Raw byte blocks of the image-file and object forms.

// Writes sizeA bytes; esm_Error naming signatureA when the stream takes fewer.
void egr_writeBytes(esm_OutStream& outA, const void* dataA, int64 sizeA,
                    const char* signatureA);

// Reads exactly sizeA bytes. The buffer grows with the bytes that actually
// arrive, so a size taken from the data itself never makes the reader
// allocate more than the stream holds; esm_Error naming signatureA when the
// stream ends first (or sizeA is negative).
std::vector<uint8> egr_readBytes(esm_InStream& inA, int64 sizeA,
                                 const char* signatureA);

// An allocator whose growth leaves new bytes uninitialised, for buffers
// that are overwritten at once (a large read need not be zero-filled first).
template <class T>
struct egr_UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    typedef egr_UninitAllocator<U> other;
  };
  egr_UninitAllocator() = default;
  template <class U>
  egr_UninitAllocator(const egr_UninitAllocator<U>&) {}
  template <class U>
  void construct(U* pA) noexcept {
    ::new (static_cast<void*>(pA)) U;
  }
  template <class U, class... Args>
  void construct(U* pA, Args&&... argsA) {
    ::new (static_cast<void*>(pA)) U(std::forward<Args>(argsA)...);
  }
};
typedef std::vector<uint8, egr_UninitAllocator<uint8> > egr_RawBytes;

// egr_readBytes into such a buffer (the same growth and errors).
egr_RawBytes egr_readRawBytes(esm_InStream& inA, int64 sizeA,
                              const char* signatureA);

// Little-endian fields of the file headers, whatever the host's order.
inline uint16 egr_getLE16(const uint8* pA) { return uint16(pA[0] | pA[1] << 8); }
inline uint32 egr_getLE32(const uint8* pA) {
  return uint32(pA[0]) | uint32(pA[1]) << 8 | uint32(pA[2]) << 16 |
         uint32(pA[3]) << 24;
}
inline void egr_putLE16(std::vector<uint8>& outA, uint32 vA) {
  outA.push_back(uint8(vA));
  outA.push_back(uint8(vA >> 8));
}
inline void egr_putLE32(std::vector<uint8>& outA, uint32 vA) {
  egr_putLE16(outA, vA & 0xFFFF);
  egr_putLE16(outA, vA >> 16);
}

// A 32-bit pixel of a row in host order (rows need not be aligned).
inline uint32 egr_load32(const unsigned char* pA) {
  uint32 v;
  std::memcpy(&v, pA, 4);
  return v;
}
inline void egr_store32(unsigned char* pA, uint32 vA) { std::memcpy(pA, &vA, 4); }

// Rows of 0x00RRGGBB pixels to and from packed blue-green-red bytes (BMP's
// 24-bit rows); widthA pixels. Four pixels go as three 32-bit words on
// little-endian hosts.
void egr_packBgr(const unsigned char* pixelsA, int32 widthA, uint8* bgrA);
void egr_unpackBgr(const uint8* bgrA, int32 widthA, unsigned char* pixelsA);

// Bytes from the read position to the end, or -1 when the stream cannot
// tell (the position is kept).
int64 egr_bytesLeft(esm_InStream& inA);

#endif  // KERNEL_COMMON_SRC_GRAPHICS_BYTES_H_
