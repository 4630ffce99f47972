#include "Kernel/common/src/Graphics/Bytes.h"

#include <algorithm>

#include "Kernel/common/src/Stream/Error.h"

void egr_writeBytes(esm_OutStream& outA, const void* dataA, int64 sizeA,
                    const char* signatureA) {
  if (sizeA > 0 && outA._write(dataA, sizeA) != sizeA) {
    throw esm_Error("%s: could not write %lld bytes", signatureA,
                    static_cast<long long>(sizeA));
  }
}

std::vector<uint8> egr_readBytes(esm_InStream& inA, int64 sizeA,
                                 const char* signatureA) {
  if (sizeA < 0) {
    throw esm_Error("%s: negative data size %lld", signatureA,
                    static_cast<long long>(sizeA));
  }
  const int64 kChunk = int64(1) << 20;
  std::vector<uint8> bytes;
  int64 done = 0;
  while (done < sizeA) {
    int64 step = std::min(kChunk, sizeA - done);
    bytes.resize(static_cast<size_t>(done + step));
    int64 got = inA.read(bytes.data() + done, 1, step);
    done += std::max<int64>(got, 0);
    if (got < step) {
      throw esm_Error("%s: unexpected end of data after %lld of %lld bytes",
                      signatureA, static_cast<long long>(done),
                      static_cast<long long>(sizeA));
    }
  }
  return bytes;
}

int64 egr_bytesLeft(esm_InStream& inA) {
  int64 here = inA.tellg();
  if (here < 0) return -1;
  int64 end = inA.seekg(0, 2);
  int64 endPos = inA.tellg();
  inA.seekg(here, 0);
  if (end < 0 || endPos < here || inA.tellg() != here) return -1;
  return endPos - here;
}

namespace {

constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

}  // namespace

void egr_packBgr(const unsigned char* pixelsA, int32 widthA, uint8* bgrA) {
  int32 x = 0;
  if (kLittleEndianHost) {
    for (; x + 4 <= widthA; x += 4) {
      uint32 v0 = egr_load32(pixelsA + 4 * x), v1 = egr_load32(pixelsA + 4 * x + 4);
      uint32 v2 = egr_load32(pixelsA + 4 * x + 8), v3 = egr_load32(pixelsA + 4 * x + 12);
      uint8* out = bgrA + 3 * x;
      egr_store32(out, (v0 & 0xFFFFFF) | v1 << 24);
      egr_store32(out + 4, (v1 >> 8 & 0xFFFF) | v2 << 16);
      egr_store32(out + 8, (v2 >> 16 & 0xFF) | v3 << 8);
    }
  }
  for (; x < widthA; ++x) {
    uint32 v = egr_load32(pixelsA + 4 * x);
    bgrA[3 * x] = uint8(v);
    bgrA[3 * x + 1] = uint8(v >> 8);
    bgrA[3 * x + 2] = uint8(v >> 16);
  }
}

void egr_unpackBgr(const uint8* bgrA, int32 widthA, unsigned char* pixelsA) {
  int32 x = 0;
  if (kLittleEndianHost) {
    for (; x + 4 <= widthA; x += 4) {
      const uint8* in = bgrA + 3 * x;
      uint32 w0 = egr_load32(in), w1 = egr_load32(in + 4), w2 = egr_load32(in + 8);
      unsigned char* out = pixelsA + 4 * x;
      egr_store32(out, w0 & 0xFFFFFF);
      egr_store32(out + 4, (w0 >> 24 | w1 << 8) & 0xFFFFFF);
      egr_store32(out + 8, (w1 >> 16 | w2 << 16) & 0xFFFFFF);
      egr_store32(out + 12, w2 >> 8);
    }
  }
  for (; x < widthA; ++x) {
    egr_store32(pixelsA + 4 * x, uint32(bgrA[3 * x + 2]) << 16 |
                                     uint32(bgrA[3 * x + 1]) << 8 | bgrA[3 * x]);
  }
}
