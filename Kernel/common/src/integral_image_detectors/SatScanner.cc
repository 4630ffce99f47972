/*
 * Turns a grey image into a resampled work image with two summed-area tables per scale of a rising
 * pyramid, and moves a patch-sized window over it. assign copies the pixels and sets the first
 * scale; scale changes go through setScale, which halves the source where needed, rebuilds the
 * work image and then the tables, and puts the window at the start of a region spanning the whole
 * work image. Stepping and jumping share regionE, xE and yE, and scoring reads the tables at a
 * window. A sub-region set with scanRegion therefore lasts until the next change of scale, and
 * assign must come before scanning.
 */
#include "Kernel/common/src/integral_image_detectors/SatScanner.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/ScanWalk.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"
#include "Kernel/common/src/integral_image_detectors/RollEstimator.h"

namespace {

const char kAssign[] =
    "void vpf_SatScanner::assign( const eim_ByteImage& imageA, const "
    "ets_IntRect& regionA ) const";
const char kCreate[] = "void vpf_SatScanner::createWorkImage() const";

// A content side beyond this many pixels is refused rather than allocated.
const uint64 kMaxContentSide = 1 << 15;
// Bounds the border width. The border height has a tighter limit of 31, tested in createWorkImage.
const int32 kMaxBorder = 4096;

// The largest integer strictly below sideA 65536 / stepA, in 64 bits so
// that wide sources do not wrap.
uint64 contentSide(int32 sideA, uint32 stepA) {
  const uint64 num = uint64(sideA) * 65536u;
  uint64 q = num / stepA;
  // An exact quotient is lowered by one to stay strictly below: a side of 31 at step 65536 gives
  // 30, while at step 98304 the quotient 20.67 simply truncates to 20. The q >= 1 test keeps a
  // zero side at 0 instead of wrapping round.
  if (num % stepA == 0 && q >= 1) --q;
  return q;
}

}  // namespace

// Copies settings and leaves this scanner's work image, tables and scan position as they were;
// those still belong to the old settings until assign runs again.
vpf_SatScanner& vpf_SatScanner::operator=(const vpf_SatScanner& scannerA) {
  if (this == &scannerA) return *this;
  patchWidthE = scannerA.patchWidthE;
  patchHeightE = scannerA.patchHeightE;
  minScaleE = scannerA.minScaleE;
  maxScaleE = scannerA.maxScaleE;
  scaleStepE = scannerA.scaleStepE;
  borderWidthE = scannerA.borderWidthE;
  borderHeightE = scannerA.borderHeightE;
  return *this;
}

void vpf_SatScanner::freeTempData() {
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  std::vector<uint8>().swap(sourceE);
  std::vector<uint16>().swap(rowBufferE);
  std::vector<uint8>().swap(workE);
  std::vector<uint32>().swap(satE);
  std::vector<uint32>().swap(squareSatE);
  // With a work size of 0 and a positive patch size, activity reports -1 and rollDeg throws, so
  // neither reads the emptied tables.
  sourceWidthE = sourceHeightE = workWidthE = workHeightE = 0;
  regionE = ets_IntRect(0, 0, 0, 0);
  xE = yE = 0;
}

void vpf_SatScanner::assign(const eim_ByteImage& imageA,
                            const ets_IntRect& regionA) const {
  // The negated comparison also catches NaN, which a plain "< 1.0" test would let through;
  // isfinite then rejects infinity.
  if (!(minScaleE >= 1.0f) || !std::isfinite(minScaleE)) {
    throw ert_Error("%s:\nminScaleE == %f < 1.0 is not allowed", kAssign,
                    double(minScaleE));
  }
  // Borders beyond kMaxBorder only widen the work image with grey.
  if (patchWidthE < 1 || patchHeightE < 1 || patchWidthE > 0xFFFF ||
      patchHeightE > 0xFFFF || borderWidthE < 0 || borderHeightE < 0 ||
      borderWidthE > kMaxBorder) {
    throw ert_Error("%s:\npatch %i x %i or border %i x %i is not usable",
                    kAssign, patchWidthE, patchHeightE, borderWidthE,
                    borderHeightE);
  }
  // The differences are taken in 64 bits because two extreme 32-bit coordinates can lie further
  // apart than an int32 holds.
  const int64 rw = int64(regionA.vecMaxE.xE) - regionA.vecMinE.xE;
  const int64 rh = int64(regionA.vecMaxE.yE) - regionA.vecMinE.yE;
  ets_IntRect region(0, 0, imageA.widthE, imageA.heightE);
  // A region without width or height keeps the whole image, whatever its coordinates. The signs of
  // rw and rh are tested below because a reversed region can pass the four edge tests.
  if (rw * rh != 0) {
    // A region reaching past the image would copy pixels that are not there.
    if (rw < 0 || rh < 0 || regionA.vecMinE.xE < 0 || regionA.vecMinE.yE < 0 ||
        regionA.vecMaxE.xE > imageA.widthE ||
        regionA.vecMaxE.yE > imageA.heightE) {
      throw ert_Error("%s:\nregion (%i, %i) - (%i, %i) is not inside the %i x %i "
                      "image",
                      kAssign, regionA.vecMinE.xE, regionA.vecMinE.yE,
                      regionA.vecMaxE.xE, regionA.vecMaxE.yE, imageA.widthE,
                      imageA.heightE);
    }
    region = regionA;
  }
  const int32 w = region.vecMaxE.xE - region.vecMinE.xE;
  const int32 h = region.vecMaxE.yE - region.vecMinE.yE;
  // The scanner needs its own copy because the source is halved as the scale rises. Halved pixels
  // cannot be restored, so going back to a smaller scale means calling assign again.
  sourceE.resize(size_t(w) * size_t(h));
  for (int32 y = 0; y < h; ++y) {
    const uint8* row = imageA.arrPtrE +
                       int64(region.vecMinE.yE + y) * imageA.widthE +
                       region.vecMinE.xE;
    std::copy(row, row + w, sourceE.data() + int64(y) * w);
  }
  sourceWidthE = w;
  sourceHeightE = h;
  scaleE = minScaleE;
  // Must be computed from the full size w x h, before setScale has a chance to halve the source.
  largestScaleE =
      vbf_largestScale(w, h, patchWidthE, patchHeightE, maxScaleE);
  // The source is at full size again, so the count has to restart before setScale uses it; a stale
  // count would make createWorkImage derive too small a step.
  halvingsE = 0;
  setScale(scaleE);
}

// The order matters: halving fixes the source size and the count that createWorkImage divides by,
// the tables are summed from the finished work image, and resetScan needs the region that
// createWorkImage sets. Failure leaves by exception, so the result is true whenever the method
// returns.
bool vpf_SatScanner::setScale(float scaleA) const {
  scaleE = scaleA;
  vbf_halveTo(scaleE, sourceE, sourceWidthE, sourceHeightE, halvingsE);
  createWorkImage();
  createSatImages();
  resetScan();
  return true;
}

bool vpf_SatScanner::nextScale() const {
  const float t = vbf_nextScale(scaleE, scaleStepE, largestScaleE);
  // A value of 0 or less means there is no further scale; setScale is then skipped and the present
  // images stay.
  return t > 0 && setScale(t);
}

bool vpf_SatScanner::goToScale(float scaleA) const {
  bool refused = false;
  // No move with refused unset means the scanner is already at this scale, which counts as
  // success. With refused set the answer is false. Neither case rebuilds the images.
  if (!vbf_scaleMoves(scaleA, scaleE, largestScaleE, refused)) return !refused;
  return setScale(scaleA);
}

void vpf_SatScanner::createWorkImage() const {
  if (borderHeightE >= 32) throw ert_Error("%s:\n borderHeightE >= 32", kCreate);
  // The step is the number of source pixels per work pixel in 16.16 fixed point. Scale 3.9 after
  // one halving gives 1.95 x 65536, truncated to 127795.
  const float step = scaleE / std::ldexp(1.0f, halvingsE) * 65536.0f;
  // Written so that NaN fails too. The upper bound keeps the conversion to uint32 defined.
  if (!(step >= 1.0f) || !(step < 4294967296.0f)) {
    throw ert_Error("%s:\n scale %g gives no resampling step", kCreate,
                    double(scaleE));
  }
  const uint32 m = uint32(step);
  const int32 w = sourceWidthE, h = sourceHeightE;
  const uint64 cw64 = contentSide(w, m), ch64 = contentSide(h, m);
  // The border fields are public and may change after assign, so they are tested again whenever a
  // work image is built.
  if (cw64 > kMaxContentSide || ch64 > kMaxContentSide ||
      borderWidthE > kMaxBorder || borderWidthE < 0 || borderHeightE < 0) {
    throw ert_Error("%s:\n work image is too large", kCreate);
  }
  const int32 cw = int32(cw64), ch = int32(ch64);
  const int32 bw = borderWidthE, bh = borderHeightE;
  workWidthE = cw + 2 * bw;
  workHeightE = ch + 2 * bh;
  regionE = ets_IntRect(0, 0, workWidthE, workHeightE);
  rowBufferE.assign(size_t(w), 0);
  // Filling with 128 first means the border needs no loop of its own; the content then overwrites
  // the middle.
  workE.assign(size_t(workWidthE) * size_t(workHeightE), 128);
  const uint8* src = sourceE.data();
  // Content row j samples source row j m / 65536 and the next one; the
  // content sizes keep both (and both columns) inside the source.
  for (int32 j = 0; j < ch; ++j) {
    // The high bits of t pick the source row and the low 16 bits weight the next one. With m =
    // 98304 and j = 3, t is 294912, so r = 4 and f = 32768: rows 4 and 5 count half each.
    const uint64 t = uint64(j) * m;
    const int64 r = int64(t >> 16);
    const uint32 f = uint32(t & 0xFFFF);
    const uint8* row0 = src + r * w;
    const uint8* row1 = f != 0 ? row0 + w : row0;
    for (int32 x = 0; x < w; ++x) {
      // Keeps 6 fractional bits for the horizontal pass. The largest value is 255 x 65536 >> 10 =
      // 16320, which fits in 16 bits.
      rowBufferE[x] =
          uint16((uint32(row0[x]) * (65536u - f) + uint32(row1[x]) * f) >> 10);
    }
    uint8* out = workE.data() + int64(bh + j) * workWidthE + bw;
    for (int32 i = 0; i < cw; ++i) {
      const uint64 u = uint64(i) * m;
      const int64 p = int64(u >> 16);
      const uint32 g = uint32(u & 0xFFFF);
      const uint32 right = g != 0 ? rowBufferE[p + 1] : 0;
      // The shifts 10 and 22 together remove the two 16-bit weights. The largest sum, 16320 x
      // 65536, stays below 2^32 and comes back as exactly 255.
      out[i] = uint8(((65536u - g) * rowBufferE[p] + g * right) >> 22);
    }
  }
}

void vpf_createSatImages(const uint8* pixelsA, int64 strideA, int32 wA,
                         int32 hA, std::vector<uint32>& satA,
                         std::vector<uint32>& squareSatA) {
  // The extra zero row and column let a window touching the top or left edge use the same
  // four-corner formula as the others.
  const int64 sw = int64(wA) + 1;
  const size_t n = size_t(sw) * size_t(int64(hA) + 1);
  // resize does not clear entries left from an earlier scale. Row 0 is therefore zeroed here, and
  // the loop overwrites the later rows in full, column 0 included.
  satA.resize(n);
  squareSatA.resize(n);
  std::fill(satA.begin(), satA.begin() + sw, 0u);
  std::fill(squareSatA.begin(), squareSatA.begin() + sw, 0u);
  for (int32 y = 0; y < hA; ++y) {
    const uint8* row = pixelsA + int64(y) * strideA;
    const uint32* above = satA.data() + int64(y) * sw;
    const uint32* aboveQ = squareSatA.data() + int64(y) * sw;
    uint32* cur = satA.data() + int64(y + 1) * sw;
    uint32* curQ = squareSatA.data() + int64(y + 1) * sw;
    // The row's running sums first (a serial chain), then the row above
    // added in a loop the compiler can vectorise.
    uint32 r = 0, q = 0;
    cur[0] = curQ[0] = 0;
    for (int32 x = 0; x < wA; ++x) {
      r += row[x];
      q += uint32(row[x]) * row[x];
      cur[x + 1] = r;
      curQ[x + 1] = q;
    }
    // For pixel rows 1 2 and 3 4, the second row's running sums are 0 3 7; adding 0 1 3 from above
    // gives 0 4 10.
    for (int64 x = 1; x < sw; ++x) {
      cur[x] += above[x];
      curQ[x] += aboveQ[x];
    }
  }
}

void vpf_windowSums(const uint32* satA, const uint32* squareSatA,
                    int32 satWidthA, int32 xA, int32 yA, int32 pwA, int32 phA,
                    float& sA, float& tA) {
  // The corners are a upper left, b upper right, c lower left and d lower right. In the table 0 0
  // 0 / 0 1 3 / 0 4 10, the single pixel at (1, 1) is 1 - 3 - 4 + 10 = 4.
  const int64 a = int64(yA) * satWidthA + xA, b = a + pwA;
  const int64 c = a + int64(phA) * satWidthA, d = c + pwA;
  // Intermediate differences may wrap below zero; unsigned arithmetic cancels that in the end
  // result. Converting to float rounds large sums, since a float holds 24 significant bits.
  sA = float(uint32(satA[a] - satA[b] - satA[c] + satA[d]));
  tA = float(uint32(squareSatA[a] - squareSatA[b] - squareSatA[c] +
                    squareSatA[d]));
}

void vpf_SatScanner::createSatImages() const {
  vpf_createSatImages(workE.data(), workWidthE, workWidthE, workHeightE, satE,
                      squareSatE);
}

void vpf_SatScanner::resetScan() const {
  xE = regionE.vecMinE.xE;
  yE = regionE.vecMinE.yE;
}

void vpf_SatScanner::scanRegion(const ets_IntRect& rectA) {
  regionE = vbf_clipRegion(rectA, workWidthE, workHeightE);
  resetScan();
}

void vpf_SatScanner::scanRegion(int32 indexA, int32 widthA, int32 heightA) {
  // indexA counts along rows of the present work image, so an index taken at another scale would
  // name a different position.
  regionE = vbf_regionAround(indexA, widthA, heightA, patchWidthE,
                             patchHeightE, workWidthE, workHeightE);
  resetScan();
}

int32 vpf_SatScanner::positions() const {
  return vbf_positions(regionE, patchWidthE, patchHeightE);
}

// Moves the window on from its present position. resetScan already places it on the first one, so
// handle that window before the first call, as in a do-while loop.
bool vpf_SatScanner::next(uint32 stepA) const {
  return vbf_next(regionE, patchWidthE, patchHeightE, stepA, xE, yE) != 0;
}

bool vpf_SatScanner::goTo(int32 xA, int32 yA) const {
  // The position is checked against the work image alone, so a jump could leave a sub-region
  // unnoticed.
  if (!vbf_wholeRegion(regionE, workWidthE, workHeightE)) {
    throw ert_Error(
        "%s:\nThis function may not be used when a (sub-) scan region was "
        "specified",
        "void vpf_SatScanner::goTo( int32 xA, int32 yA ) const");
  }
  if (!vbf_canGoTo(xA, yA, workWidthE, workHeightE, patchWidthE,
                   patchHeightE)) {
    return false;
  }
  xE = xA;
  yE = yA;
  return true;
}

// The scale comes first because the position is checked against that scale's work image. If the
// scale is accepted but the position is not, the scanner stays at the new scale. At an unchanged
// scale a sub-region is still in force and makes the inner goTo throw.
bool vpf_SatScanner::goTo(const ets_Float3DVec& ulsA) const {
  // A refused scale leaves the scanner where it was: no window there.
  if (ulsA.zE != scaleE && !goToScale(ulsA.zE)) return false;
  return goTo(vbf_round16(ulsA.xE / ulsA.zE) + borderWidthE,
              vbf_round16(ulsA.yE / ulsA.zE) + borderHeightE);
}

void vpf_SatScanner::getScanPos(const ets_Float2DVec& pointA, int32& xA,
                                int32& yA) const {
  // Inverse of pos(), up to rounding. The result is not clipped, so a point outside the region can
  // give a position outside the work image.
  xA = vbf_round16(pointA.xE / scaleE) + borderWidthE;
  yA = vbf_round16(pointA.yE / scaleE) + borderHeightE;
}

int32 vpf_SatScanner::scanIndex() const {
  return vbf_scanIndex(regionE, xE, yE);
}

int32 vpf_SatScanner::scanIndex(const ets_Float2DVec& pointA) const {
  int32 x = 0, y = 0;
  getScanPos(pointA, x, y);
  return vbf_scanIndex(regionE, x, y);
}

ets_Float3DVec vpf_SatScanner::pos() const {
  // A window starting inside the border has negative coordinates: x = 0 with a border of 2 at
  // scale 1.5 reports -3.
  return ets_Float3DVec(float(xE - borderWidthE) * scaleE,
                        float(yE - borderHeightE) * scaleE, scaleE);
}

ets_Float3DVec vpf_SatScanner::pos(int32 indexA) const {
  return vbf_pos(regionE, indexA, borderWidthE, borderHeightE, scaleE);
}

void vpf_SatScanner::getPatch(eim_ByteImage& patchA) const {
  patchA.size(patchWidthE, patchHeightE);
  for (int32 y = 0; y < patchHeightE; ++y) {
    for (int32 x = 0; x < patchWidthE; ++x) {
      const int64 wx = int64(xE) + x, wy = int64(yE) + y;
      // Parts of the window past the right or bottom edge read as 0, as happens when the work
      // image is smaller than the patch.
      patchA.arrPtrE[int64(y) * patchWidthE + x] =
          wx < workWidthE && wy < workHeightE
              ? workE[size_t(wy * workWidthE + wx)]
              : 0;
    }
  }
}

void vpf_SatScanner::windowSums(int32 xA, int32 yA, float& sA,
                                float& tA) const {
  vpf_windowSums(satE.data(), squareSatE.data(), workWidthE + 1, xA, yA,
                 patchWidthE, patchHeightE, sA, tA);
}

float vpf_SatScanner::activity(const vpf_Feature& featureA,
                               float varianceFloorA) const {
  // Sizes below 1 would index before the window.
  if (featureA.patchWidth() > patchWidthE || featureA.patchWidth() < 1 ||
      featureA.patchHeight() > patchHeightE || featureA.patchHeight() < 1) {
    throw ert_Error(
        "%s:\na %i x %i feature does not fit the %i x %i patch",
        "float vpf_SatScanner::activity( const vpf_Feature& featureA, float "
        "varianceFloorA ) const",
        featureA.patchWidth(), featureA.patchHeight(), patchWidthE,
        patchHeightE);
  }
  // No window at the scan position (not assigned, or a region too small).
  if (xE < 0 || yE < 0 || int64(xE) + patchWidthE > workWidthE ||
      int64(yE) + patchHeightE > workHeightE) {
    return -1.0f;
  }
  const float n = float(patchWidthE * patchHeightE);
  float s = 0, t = 0;
  windowSums(xE, yE, s, t);
  // This is n squared times the variance, obtained without dividing. For the two pixels 1 and 3, t
  // = 10 and s = 4, so v = 20 - 16 = 4, and n / sqrt(v) = 1 is the inverse standard deviation.
  const float v = t * n - s * s;
  // With a floor of 0 or more this also turns away flat windows, where n / sqrt(v) would divide by
  // zero. The negated test rejects NaN as well.
  if (!(v > varianceFloorA)) return -1.0f;
  // The pointer is the table entry of the window's upper-left corner, so the feature can index
  // relative to the window.
  return featureA.activity(satE.data() + int64(yE) * (workWidthE + 1) + xE,
                           workWidthE + 1, n / std::sqrt(v));
}

float vpf_SatScanner::rollDeg(const vpf_RollEstimator& estimatorA, int32 xA,
                              int32 yA, float rollMidDegA, float rollRangeDegA,
                              float* outA) const {
  // The window comes from the arguments, and the scan position is neither used nor moved. The
  // limit is inclusive: a work width of 39 with a patch of 8 allows xA up to 31.
  if (xA < 0 || yA < 0 || int64(xA) > int64(workWidthE) - patchWidthE ||
      int64(yA) > int64(workHeightE) - patchHeightE) {
    throw ert_Error("%s:\nxA (%i) or yA (%i) out of range",
                    "float vpf_SatScanner::angDeg( const vpf_RollEstimator& "
                    "estimatorA, int32 xA, int32 yA, float rollMidDegA, float "
                    "rollRangeDegA )",
                    xA, yA);
  }
  float s = 0, t = 0;
  windowSums(xA, yA, s, t);
  const float c = float(1.0 / double(patchWidthE * patchHeightE));
  const float mean = s * c, meanSq = t * c;
  const float sigma = std::sqrt(meanSq - mean * mean);
  // Rounding can push the variance slightly below zero, and the square root is then NaN. That
  // fails the comparison just as 0 does, so a flat window gets 0 instead of an infinite factor.
  const float invDev = sigma > 0 ? 1.0f / sigma : 0.0f;
  return estimatorA.angleDeg(satE.data() + int64(yA) * (workWidthE + 1) + xA,
                             workWidthE + 1, invDev, rollMidDegA,
                             rollRangeDegA, outA);
}

int32 vpf_SatScanner::removeOverlaps(float overlapA, ebs_IntArr& indexArrA,
                                     ebs_FloatArr& actArrA) const {
  // The indices are interpreted with the present work width, so they must come from the present
  // scale.
  return vbf_removeOverlaps(overlapA, workWidthE, patchWidthE, patchHeightE,
                            indexArrA, actArrA);
}

esm_OutStream& vpf_SatScanner::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  // readData takes the fields in this same order, so a change here needs the matching change
  // there.
  esm_writeAligned(outA, "patch width =   ", patchWidthE);
  esm_writeAligned(outA, "patch height =  ", patchHeightE);
  esm_writeAligned(outA, "min scale =     ", minScaleE);
  esm_writeAligned(outA, "max scale =     ", maxScaleE);
  esm_writeAligned(outA, "scale step =    ", scaleStepE);
  esm_writeAligned(outA, "border width =  ", borderWidthE);
  esm_writeAligned(outA, "border height = ", borderHeightE);
  return outA;
}

esm_InStream& vpf_SatScanner::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reading into a copy leaves this scanner's settings unchanged if a field throws part way.
  // Ranges are not checked here; assign tests the patch, border and minimum scale when they are
  // used.
  vpf_SatScanner read(*this);
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "min scale", read.minScaleE);
  esm_readField(inA, "max scale", read.maxScaleE);
  esm_readField(inA, "scale step", read.scaleStepE);
  esm_readField(inA, "border width", read.borderWidthE);
  esm_readField(inA, "border height", read.borderHeightE);
  *this = read;
  return inA;
}
