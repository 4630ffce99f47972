/*
 * Slides a patch-sized window over a binarised, optionally reduced copy of an image. assign()
 * copies the pixels, downscale() halves them scaleExpE times, createBitImage() packs the result
 * with 32 rows to a word, and resetScan() puts the window at the region's first corner. From there
 * next() and goTo() move it while bandE holds, for each column of the region, the 32 rows from yE
 * down. nextOffset() repeats the reduction from a shifted origin, so that positions finer than one
 * reduced pixel can be tried.
 */
#include "Kernel/common/src/bit_image_detectors/LocalScanner.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/BitImage.h"

namespace {

const char kLocalCreate[] = "void vbf_LocalScanner::createBitImage() const";
const char kLocalSettings[] =
    "the patch must be 1 to 32 rows high and at least one column wide, scale "
    "exp 0 to 16";

// Rounded 2x2 means of the rows and columns from (x0A, y0A) on, into dstA
// (which may be the source: every output lies at or before its inputs).
void halveBlocks(const uint8* srcA, int32 strideA, int32 x0A, int32 y0A, int32 wA,
           int32 hA, uint8* dstA) {
  for (int32 j = 0; j < hA; ++j) {
    for (int32 k = 0; k < wA; ++k) {
      const uint8* q = srcA + int64(y0A + 2 * j) * strideA + x0A + 2 * k;
      // Adding 2 before the shift rounds to nearest: 10, 11, 11, 11 sum to 43, and 45 >> 2 gives
      // 11.
      dstA[int64(j) * wA + k] =
          uint8((q[0] + q[1] + q[strideA] + q[strideA + 1] + 2) >> 2);
    }
  }
}

}  // namespace

// Images, region and scan position are not copied, so assign() must run on the target before it is
// scanned with the new settings.
vbf_LocalScanner& vbf_LocalScanner::operator=(const vbf_LocalScanner& scannerA) {
  if (this == &scannerA) return *this;
  patchWidthE = scannerA.patchWidthE;
  patchHeightE = scannerA.patchHeightE;
  scaleExpE = scannerA.scaleExpE;
  bitParamE = scannerA.bitParamE;
  return *this;
}

// The limit of 32 rows comes from bandE, which holds one 32-bit word per column; the width has no
// such limit.
bool vbf_LocalScanner::settingsOk() const {
  return patchWidthE >= 1 && patchHeightE >= 1 && patchHeightE <= 32 &&
         scaleExpE >= 0 && scaleExpE <= kMaxScaleExp;
}

void vbf_LocalScanner::assign(const eim_ByteImage& imageA,
                              const vbf_BitParam& paramA) const {
  if (!settingsOk()) {
    throw ert_Error(
        "%s:\n%s", "void vbf_LocalScanner::assign( const eim_ByteImage& imageA, "
        "const vbf_BitParam& paramA ) const", kLocalSettings);
  }
  const int32 w = imageA.widthE, h = imageA.heightE;
  // With a reduction the full image is kept apart, because nextOffset() starts again from it;
  // without one the copy serves directly as the work image.
  std::vector<uint8>& copy = scaleExpE > 0 ? fullE : workE;
  copy.assign(imageA.arrPtrE, imageA.arrPtrE + int64(w) * h);
  if (scaleExpE > 0) {
    fullWidthE = w;
    fullHeightE = h;
  } else {
    workWidthE = w;
    workHeightE = h;
  }
  assignedE = true;
  bitParamE = paramA;
  offXE = 0;
  offYE = 0;
  origRegionE = ets_IntRect(0, 0, w, h);
  // The order matters: the bits are made from the reduced pixels, and resetScan() fills the band
  // from the bits and from the region that createBitImage() opens to the whole work image.
  downscale();
  createBitImage();
  resetScan();
}

void vbf_LocalScanner::downscale() const {
  if (scaleExpE <= 0) return;
  // Odd leftovers are dropped at each halving: a width of 101 with offset 3 gives 49, then 24 at
  // scale exponent 2.
  int32 w = (fullWidthE - offXE) >> 1;
  int32 h = (fullHeightE - offYE) >> 1;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  workE.resize(size_t(w) * size_t(h));
  halveBlocks(fullE.data(), fullWidthE, offXE, offYE, w, h, workE.data());
  for (int32 i = 1; i < scaleExpE; ++i) {
    const int32 hw = w >> 1, hh = h >> 1;
    // Later halvings work in place, with the old width as source stride and the halved width as
    // the new one.
    halveBlocks(workE.data(), w, 0, 0, hw, hh, workE.data());
    w = hw;
    h = hh;
  }
  workE.resize(size_t(w) * size_t(h));
  workWidthE = w;
  workHeightE = h;
}

void vbf_LocalScanner::createBitImage() const {
  const int32 bigR = bitParamE.outerRadiusE;
  const int32 smallR = bitParamE.innerRadiusE;
  if (uint32(bigR) <= uint32(smallR)) {
    throw ert_Error("%s:\n outer radius <= inner radius", kLocalCreate);
  }
  // A negative outer radius passes the unsigned comparison with an inner
  // radius of 0, and the ring's span 2 R + 1 would overflow.
  if (bigR < 0 || smallR < 0) {
    throw ert_Error("%s:\n radii must not be negative", kLocalCreate);
  }
  const uint32 box = 2u * uint32(bigR) + 1u;
  // Both sides must exceed the ring's span: an outer radius of 3 spans 7 pixels, so 8 by 8 is the
  // smallest image accepted.
  if (uint32(workWidthE) <= box || uint32(workHeightE) <= box) {
    throw ert_Error("%s:\n image is too small", kLocalCreate);
  }
  const int32 w = workWidthE, h = workHeightE;
  bitWidthE = w;
  bitHeightE = h;
  regionE = ets_IntRect(0, 0, w, h);
  // Rounded up so that a partly filled last word row is kept: 70 rows need 3. Pixel (x, y) is bit
  // y % 32 of word x in word row y / 32.
  wordRowsE = (h + 31) / 32;
  bitImageE.assign(size_t(wordRowsE) * size_t(w), 0);
  bandE.assign(size_t(w), 0);
  const uint8* pixels = workE.data();
  auto imageRow = [&](int32 iA, uint32* valuesA) {
    const uint8* p = pixels + int64(iA) * w;
    for (int32 k = 0; k < w; ++k) valuesA[k] = p[k];
  };
  vbf_ringBinarise(w, h, bigR, smallR, 0, bitImageE.data(), size_t(w), imageRow,
                   ringE, valuesE);
}

// The costly rebuild happens just when the parameter differs and an image is present; in either
// case the scan starts again.
void vbf_LocalScanner::bitParam(const vbf_BitParam& paramA) const {
  if (paramA != bitParamE) {
    bitParamE = paramA;
    if (assignedE) createBitImage();
  }
  resetScan();
}

void vbf_LocalScanner::origScanRegion(const ets_IntRect& rectA) const {
  // The rectangle is in full-image pixels and is kept unclipped, because nextOffset() derives the
  // work region from it again.
  origRegionE = rectA;
  setWorkScanRegion();
  resetScan();
}

// Converts to reduced pixels and clips to the bit image: at scale exponent 2, columns 10 to 50
// become 2 to 12. A rectangle outside the image can leave a region without windows.
void vbf_LocalScanner::setWorkScanRegion() const {
  const int32 s = scaleExpE;
  const int32 x0 = origRegionE.vecMinE.xE >> s, y0 = origRegionE.vecMinE.yE >> s;
  const int32 x1 = origRegionE.vecMaxE.xE >> s, y1 = origRegionE.vecMaxE.yE >> s;
  regionE = ets_IntRect(x0 > 0 ? x0 : 0, y0 > 0 ? y0 : 0,
                        x1 < bitWidthE ? x1 : bitWidthE,
                        y1 < bitHeightE ? y1 : bitHeightE);
}

void vbf_LocalScanner::initPatchBuffer() const {
  vbf_fillBand(bitImageE.data(), wordRowsE, bitWidthE, yE, regionE.vecMinE.xE,
               regionE.vecMaxE.xE, bandE.data());
}

void vbf_LocalScanner::resetScan() const {
  xE = regionE.vecMinE.xE;
  yE = regionE.vecMinE.yE;
  initPatchBuffer();
}

// The number of start columns: a region 30 wide with a patch 20 wide has 10, offsets 0 to 9.
// next(), goTo() and the index arithmetic rely on this same bound.
int32 vbf_LocalScanner::rowCount() const {
  return regionE.vecMaxE.xE - regionE.vecMinE.xE - patchWidthE;
}

int32 vbf_LocalScanner::columnCount() const {
  return regionE.vecMaxE.yE - regionE.vecMinE.yE - patchHeightE;
}

int32 vbf_LocalScanner::positions() const {
  const int32 n = rowCount(), m = columnCount();
  // Both counts are tested because two negative ones would multiply to a positive number.
  return n > 0 && m > 0 ? n * m : 0;
}

// Goes along a row, then down. The first window is already in place after resetScan(), so use it
// before calling this, and check positions() first, since an empty region is not detected here.
bool vbf_LocalScanner::next() const {
  if (xE + 1 < regionE.vecMaxE.xE - patchWidthE) {
    ++xE;
    return true;
  }
  if (yE + 1 >= regionE.vecMaxE.yE - patchHeightE) return false;
  xE = regionE.vecMinE.xE;
  ++yE;
  // One shift and OR per column: the band's top row leaves, row y + 31
  // comes in from the word row that holds it.
  const int32 t = yE % 32;
  // For yE = 33, t is 1 and u is 2: the new bottom row 64 is bit 0 of word row 2, shifted up to
  // bit 31. When t is 0 the band is exactly one word row, and that case is split off because
  // shifting a 32-bit value by 32 is undefined.
  const int32 u = yE / 32 + (t != 0 ? 1 : 0);
  const int32 x0 = regionE.vecMinE.xE, x1 = regionE.vecMaxE.xE;
  if (u < wordRowsE) {
    const uint32* words = bitImageE.data() + size_t(u) * bitWidthE;
    for (int32 x = x0; x < x1; ++x) {
      bandE[x] = t != 0 ? (bandE[x] >> 1) | (words[x] << (32 - t)) : words[x];
    }
  } else {
    // Below the last word row there is nothing to bring in, so zeros enter from the bottom.
    for (int32 x = x0; x < x1; ++x) bandE[x] >>= 1;
  }
  return true;
}

void vbf_LocalScanner::goTo(int32 xA, int32 yA) const {
  const char* const signature =
      "void vbf_LocalScanner::goTo( int32 xA, int32 yA ) const";
  if (xA < regionE.vecMinE.xE || xA >= regionE.vecMaxE.xE - patchWidthE) {
    throw ert_Error("%s:\nxA out of range", signature);
  }
  xE = xA;
  // A move within the row keeps the band valid; a move to another row needs it refilled from the
  // bit image.
  if (yA == yE) return;
  if (yA < regionE.vecMinE.yE || yA >= regionE.vecMaxE.yE - patchHeightE) {
    throw ert_Error("%s:\nyA out of range", signature);
  }
  yE = yA;
  initPatchBuffer();
}

void vbf_LocalScanner::goTo(int32 indexA) const {
  const int32 n = rowCount();
  // Guards the division by n. An index past the last window gives a row that the two-argument
  // goTo() refuses.
  if (n <= 0) {
    throw ert_Error("%s:\nthe scan region holds no window",
                    "void vbf_LocalScanner::goTo( int32 indexA ) const");
  }
  goTo(regionE.vecMinE.xE + indexA % n, regionE.vecMinE.yE + indexA / n);
}

// The inverse of goTo(indexA): with 10 start columns, column 3 of row 2 is index 23.
int32 vbf_LocalScanner::scanIndex() const {
  return (xE - regionE.vecMinE.xE) + (yE - regionE.vecMinE.yE) * rowCount();
}

// Returns the window's corner in full-image pixels: column 5 at scale exponent 2 with offXE = 3
// gives 5 * 4 + 3 = 23. It uses the current region and offset, so read positions before changing
// either.
ets_Float2DVec vbf_LocalScanner::pos(int32 indexA) const {
  const int32 n = rowCount();
  const int32 column = regionE.vecMinE.xE + (n > 0 ? indexA % n : 0);
  const int32 row = regionE.vecMinE.yE + (n > 0 ? indexA / n : 0);
  const int64 a = int64(1) << scaleExpE;
  return ets_Float2DVec(float(column * a + offXE), float(row * a + offYE));
}

ets_Float2DVec vbf_LocalScanner::halfPatch() const {
  const int64 a = int64(1) << scaleExpE;
  return ets_Float2DVec(float(patchWidthE * a) * 0.5f,
                        float(patchHeightE * a) * 0.5f);
}

// Walks the offsets with x fastest, assign() having supplied (0, 0): scale exponent 1 goes on to
// (1, 0), (0, 1) and (1, 1), then returns false. Once finished, offYE stays at the limit and
// further calls return false until the next assign().
bool vbf_LocalScanner::nextOffset() const {
  const int32 a = 1 << scaleExpE;
  if (offYE == a) return false;
  if (++offXE == a) {
    offXE = 0;
    if (++offYE == a) return false;
  }
  downscale();
  createBitImage();
  // createBitImage() has opened the region to the whole image, so the requested one must be
  // restored before the scan is reset.
  setWorkScanRegion();
  resetScan();
  return true;
}

bool vbf_LocalScanner::bit(int32 xA, int32 yA) const {
  if (xA < 0 || yA < 0 || xA >= bitWidthE || yA >= bitHeightE) return false;
  return (bitImageE[size_t(yA / 32) * size_t(bitWidthE) + xA] >> (yA % 32)) & 1;
}

void vbf_LocalScanner::getPatch(eim_ByteImage& patchA) const {
  // The band already starts at row yE, so just the column is needed to cut out the patch.
  vbf_bandPatch(bandE, xE, patchWidthE, patchHeightE, patchA);
}

float vbf_LocalScanner::weightedPosition(const ebs_IntArr& idxArrA,
                                         const ebs_FloatArr& actArrA,
                                         ets_Float2DVec& posA) const {
  if (actArrA.size() < idxArrA.size()) {
    throw ert_Error(
        "%s:\nactArrA has %i entries for %i indices",
        "float vbf_LocalScanner::weightedPosition( const ebs_IntArr& idxArrA, "
        "const ebs_FloatArr& actArrA, ets_Float2DVec& posA ) const",
        actArrA.size(), idxArrA.size());
  }
  ets_Float2DVec sum;
  float wsum = 0;
  double prod = 1;
  for (int32 k = 0; k < idxArrA.size(); ++k) {
    const float w = actArrA[k];
    sum = sum + pos(idxArrA[k]) * w;
    wsum += w;
    // Combines the activities as 1 minus the product of (1 - w): corners at x = 10 and 20 with
    // weights 0.2 and 0.6 give a mean of 17.5, before the half patch is added, and a result of 1 -
    // 0.8 * 0.4 = 0.68.
    prod = float(prod * (1.0 - double(w)));
  }
  if (wsum > 0) {
    posA = sum * (1.0f / wsum) + halfPatch();
    return float(1.0 - prod);
  }
  posA = ets_Float2DVec();
  return 0;
}

esm_OutStream& vbf_LocalScanner::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "scale exp =    ", scaleExpE);
  return outA;
}

esm_InStream& vbf_LocalScanner::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Starts from a copy of this scanner so that bitParamE, which is not stored, survives the final
  // assignment.
  vbf_LocalScanner read(*this);
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "scale exp", read.scaleExpE);
  if (!read.settingsOk()) {
    inA.parseError("esm_InStream& vbf_LocalScanner::read( esm_InStream& inA ):\n%s",
                   kLocalSettings);
  }
  *this = read;
  return inA;
}
