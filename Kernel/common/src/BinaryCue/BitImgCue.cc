/*
 * Holds an image as one bit per pixel, set where the pixel is brighter than the mean of its
 * surroundings, and matches small bit patches against it. create() makes the bits from sliding
 * window sums; pixel x of a row is bit x & 31 of word x >> 5, and rows are padded to whole words.
 * getPatch32() and getPatch16() cut patches in the layout that err32() and err16() expect, and the
 * bestPos searches look for the position with the fewest differing bits. Patches may reach into
 * the padding, so create() and readData() leave zeros there.
 */
#include "Kernel/common/src/BinaryCue/BitImgCue.h"

#include <algorithm>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/BinaryCue/Functions.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kPatch32Sig[] = "void vfh_BitImgCue::getPatch32( int32 xA, int32 yA, uint32* arrA ) const";
const char kPatch16Sig[] = "void vfh_BitImgCue::getPatch16( int32 xA, int32 yA, uint32* arrA ) const";
const char kErr32Sig[] = "uint32 vfh_BitImgCue::err32( int32 xA, int32 yA, const uint32* patchA ) const";
const char kCreateSig[] = "void vfh_BitImgCue::create( const eim_ByteImage& imageA, int32 radiusA )";

// Beyond this radius every window holds the whole image and its area
// exceeds any pixel sum, so larger radii set the same bits.
const int32 kMaxRadius = 1 << 20;

// The patch position check: rows first, then the padded row length.
void checkRange(const char* sigA, int32 xA, int32 yA, int32 pA, int32 wordsA, int32 heightA) {
  // An image lower than the patch makes heightA - pA negative, so each yA is refused.
  if (yA < 0 || yA > heightA - pA) throw ert_Error("%s:yA (%i) is out of range", sigA, yA);
  // With two words per row and a 32-pixel patch, xA may go up to 32. The 64-bit product keeps
  // large word counts from overflowing.
  if (xA < 0 || static_cast<int64>(xA) > 32 * static_cast<int64>(wordsA) - pA) {
    throw ert_Error("%s:xA (%i) is out of range", sigA, xA);
  }
}

// The 32 pixels from bit offset xA of a row (the caller checked the range).
inline uint32 bits32(const uint32* rowA, int32 xA) {
  const int32 i = xA >> 5, s = xA & 31;
  // For xA = 40, i is 1 and s is 8: 24 bits come from word 1 and 8 from word 2. The case s = 0
  // avoids an undefined shift by 32 and, at the last position, a read past the row.
  return s == 0 ? rowA[i] : (rowA[i] >> s) | (rowA[i + 1] << (32 - s));
}

// The 16 pixels from bit offset xA of a row (one word when they lie in it).
inline uint32 bits16(const uint32* rowA, int32 xA) {
  const int32 i = xA >> 5, s = xA & 31;
  // Up to s = 16 all 16 bits lie in one word. For s = 20, 12 come from this word and 4 from the
  // next, and the mask below drops the surplus.
  const uint32 v = s <= 16 ? rowA[i] >> s : (rowA[i] >> s) | (rowA[i + 1] << (32 - s));
  return v & 0xFFFFu;
}

// The horizontal window sums of one row for radius rA.
void rowSums(const uint8* rowA, int32 wA, int32 rA, std::vector<int64>& outA) {
  int64 s = 0;
  // Loads the part of the window right of the first pixel, so that the loop only adds the entering
  // pixel and drops the leaving one. For the row 1, 2, 3 and rA = 1 the sum starts at 1 and the
  // outputs are 3, 6, 5.
  for (int32 x = 0; x < std::min(rA, wA); ++x) s += rowA[x];
  for (int32 x = 0; x < wA; ++x) {
    if (static_cast<int64>(x) + rA < wA) s += rowA[x + rA];
    if (static_cast<int64>(x) - rA - 1 >= 0) s -= rowA[x - rA - 1];
    outA[x] = s;
  }
}

// Clears the bits beyond widthA in the last word of every row.
void clearTail(eim_IntImage& imageA, int32 widthA) {
  const int32 tail = widthA & 31;
  // A tail of 0 means that the last word is fully used. For a width of 40 the tail is 8 and the
  // mask 0xFF.
  if (tail == 0 || imageA.widthE == 0) return;
  const uint32 mask = (1u << tail) - 1u;
  for (int32 y = 0; y < imageA.heightE; ++y) {
    int& word = imageA.pixels()[static_cast<int64>(y) * imageA.widthE + imageA.widthE - 1];
    word = static_cast<int>(static_cast<uint32>(word) & mask);
  }
}

}  // namespace

vfh_BitImgCue& vfh_BitImgCue::operator=(const vfh_BitImgCue& cueA) {
  if (this == &cueA) return *this;
  widthE = cueA.widthE;
  imageE = cueA.imageE;
  refGraphE = cueA.refGraphE;
  return *this;
}

void vfh_BitImgCue::create(const eim_ByteImage& imageA, int32 radiusA) {
  if (radiusA < 0) throw ert_Error("%s:\nradiusA = %i is negative", kCreateSig, radiusA);
  const int32 w = imageA.widthE, h = imageA.heightE;
  const int32 r = std::min(radiusA, kMaxRadius);
  // The full window area, 9 for r = 1. At the largest radius it is about 2^42, so 255 times it
  // still fits into 64 bits.
  const int64 area = (2 * static_cast<int64>(r) + 1) * (2 * static_cast<int64>(r) + 1);
  const int32 words = (w + 31) / 32;
  eim_IntImage bits;
  bits.size(words, h);
  // The loop below only sets bits, so cleared words are what makes the other pixels and the
  // padding zero.
  bits.init(0);
  // Running column sums of the horizontal window sums over rows y - r to
  // y + r: each new row adds the row entering and drops the row leaving.
  std::vector<int64> column(static_cast<size_t>(w), 0), sums(static_cast<size_t>(w));
  const uint8* pixels = imageA.pixels();
  // Preloads the first r rows; the main loop then adds row y + r before it uses the sums for row
  // y.
  for (int32 y = 0; y < std::min(r, h); ++y) {
    rowSums(pixels + static_cast<int64>(y) * w, w, r, sums);
    for (int32 x = 0; x < w; ++x) column[x] += sums[x];
  }
  for (int32 y = 0; y < h; ++y) {
    if (static_cast<int64>(y) + r < h) {
      rowSums(pixels + (static_cast<int64>(y) + r) * w, w, r, sums);
      for (int32 x = 0; x < w; ++x) column[x] += sums[x];
    }
    if (static_cast<int64>(y) - r - 1 >= 0) {
      // The leaving row is summed again instead of being kept, which costs time but needs no
      // buffer of 2r + 1 rows.
      rowSums(pixels + (static_cast<int64>(y) - r - 1) * w, w, r, sums);
      for (int32 x = 0; x < w; ++x) column[x] -= sums[x];
    }
    const uint8* row = pixels + static_cast<int64>(y) * w;
    int* out = bits.pixels() + static_cast<int64>(y) * words;
    for (int32 x = 0; x < w; ++x) {
      // Compares the pixel with the window mean without dividing. The area stays full at the
      // border, so pixels outside count as 0: in a flat image of value 10 with r = 1, a corner
      // gives 90 > 40 and is set, while an inner pixel gives 90 > 90 and is not. With radius 0 no
      // bit is set.
      if (row[x] * area > column[x]) out[x >> 5] = static_cast<int>(static_cast<uint32>(out[x >> 5]) | (1u << (x & 31)));
    }
  }
  // The members change only once the bits are complete; refGraphE is left as it was.
  imageE = bits;
  widthE = w;
}

void vfh_BitImgCue::exportIt(eim_ByteImage& imageA) const {
  const int32 w = std::max(widthE, 0), h = height();
  const int64 padded = 32 * static_cast<int64>(words());
  imageA.size(w, h);
  for (int32 y = 0; y < h; ++y) {
    const uint32* bits = row(y);
    uint8* out = imageA.pixels() + static_cast<int64>(y) * w;
    for (int32 x = 0; x < w; ++x) {
      // Pixels beyond the stored words come out as 0 instead of being read past the row.
      out[x] = x < padded && ((bits[x >> 5] >> (x & 31)) & 1u) != 0 ? 255 : 0;
    }
  }
}

void vfh_BitImgCue::getPatch32(int32 xA, int32 yA, uint32* arrA) const {
  checkRange(kPatch32Sig, xA, yA, 32, words(), height());
  for (int32 r = 0; r < 32; ++r) arrA[r] = bits32(row(yA + r), xA);
}

void vfh_BitImgCue::getPatch16(int32 xA, int32 yA, uint32* arrA) const {
  checkRange(kPatch16Sig, xA, yA, 16, words(), height());
  for (int32 k = 0; k < 8; ++k) {
    // Packs two rows into each word, the even row in the low half and the odd one in the high
    // half. A patch handed to err16() must have the same layout.
    arrA[k] = bits16(row(yA + 2 * k), xA) | (bits16(row(yA + 2 * k + 1), xA) << 16);
  }
}

uint32 vfh_BitImgCue::err32(int32 xA, int32 yA, const uint32* patchA) const {
  checkRange(kErr32Sig, xA, yA, 32, words(), height());
  uint32 count = 0;
  // patchA holds one word per row; the result runs from 0 for equal patches to 1024.
  for (int32 r = 0; r < 32; ++r) count += vfh_bitSum32(bits32(row(yA + r), xA) ^ patchA[r]);
  return count;
}

uint32 vfh_BitImgCue::err16(int32 xA, int32 yA, const uint32* patchA) const {
  uint32 patch[8];
  // getPatch16() also does the range check, so a bad position is reported under its name. The
  // result is at most 256.
  getPatch16(xA, yA, patch);
  return static_cast<uint32>(vfh_bitErrCount(patch, patchA, 8));
}

// Tries the positions of the window row by row; P selects the patch side and with it err32() or
// err16().
template <int P>
uint32 vfh_BitImgCue::bestPos(int32 xA, int32 yA, int32 wA, int32 hA, const uint32* patchA,
                              int32& xBestA, int32& yBestA) const {
  // A negative start searches from 0, the window sized from the clamped
  // start so that it never reaches past the last position.
  const int32 x0 = std::max(xA, 0), y0 = std::max(yA, 0);
  const int64 nx = std::min<int64>(wA, 32 * static_cast<int64>(words()) - x0 - P);
  const int64 ny = std::min<int64>(hA, static_cast<int64>(height()) - y0 - P);
  // If the window holds no position, this value is returned and xBestA and yBestA stay untouched,
  // so callers must test for it before using them.
  uint32 best = 0xFFFFFFFFu;
  for (int64 v = y0; v < y0 + ny; ++v) {
    for (int64 u = x0; u < x0 + nx; ++u) {
      const uint32 e = P == 32 ? err32(static_cast<int32>(u), static_cast<int32>(v), patchA)
                               : err16(static_cast<int32>(u), static_cast<int32>(v), patchA);
      // The strict comparison keeps the first position found among equal errors.
      if (e < best) {
        best = e;
        xBestA = static_cast<int32>(u);
        yBestA = static_cast<int32>(v);
      }
    }
  }
  return best;
}

uint32 vfh_BitImgCue::bestPos32(int32 xA, int32 yA, int32 wA, int32 hA, const uint32* patchA,
                                int32& xBestA, int32& yBestA) const {
  return bestPos<32>(xA, yA, wA, hA, patchA, xBestA, yBestA);
}

uint32 vfh_BitImgCue::bestPos16(int32 xA, int32 yA, int32 wA, int32 hA, const uint32* patchA,
                                int32& xBestA, int32& yBestA) const {
  return bestPos<16>(xA, yA, wA, hA, patchA, xBestA, yBestA);
}

esm_OutStream& vfh_BitImgCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeField(outA, "width", widthE);
  esm_writeField(outA, "image", imageE);
  esm_writeField(outA, "ref graph", refGraphE);
  return outA;
}

esm_InStream& vfh_BitImgCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Everything is read and checked in a separate cue, so a read that throws leaves this one
  // unchanged.
  vfh_BitImgCue c;
  esm_readField(inA, "width", c.widthE);
  esm_readField(inA, "image", c.imageE);
  esm_readField(inA, "ref graph", c.refGraphE);
  // A width of 40 needs exactly two words per row. The sum is 64-bit because adding 31 could
  // overflow for a very large width.
  if (c.widthE < 0 || (static_cast<int64>(c.widthE) + 31) / 32 != c.imageE.widthE) {
    inA.parseError("vfh_BitImgCue: width %i does not fill the image's %i words per row", c.widthE,
                   c.imageE.widthE);
  }
  // An empty reference is accepted, since the graph is optional.
  if (!c.refGraphE.empty() && dynamic_cast<const egp_SpatialGraph*>(c.refGraphE.get()) == nullptr) {
    inA.parseError("vfh_BitImgCue: the ref graph is a %s, not a spatial graph",
                   c.refGraphE.get()->pid().nameE);
  }
  // Stream data may have bits set in the padding, which would otherwise count as differences in
  // patches that reach there.
  clearTail(c.imageE, c.widthE);
  *this = c;
  return inA;
}
