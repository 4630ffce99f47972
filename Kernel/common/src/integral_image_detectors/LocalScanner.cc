/*
 * Moves a window of fixed size over a byte image and scores features on it from tables of sums and
 * squared sums, so the cost of the window's own sums does not grow with its size. assign() builds
 * the tables and has to come first; scanRegion() or goTo() then places the window, next() advances
 * it, and activity() or getPatch() evaluates it. Region, position and tables change even in const
 * methods, so one scanner cannot serve two scans at once.
 */
#include "Kernel/common/src/integral_image_detectors/LocalScanner.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/ScanWalk.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"
#include "Kernel/common/src/integral_image_detectors/SatScanner.h"

// Copies the patch size only: the target keeps its own image, tables, region and position.
vpf_LocalScanner& vpf_LocalScanner::operator=(const vpf_LocalScanner& scannerA) {
  if (this == &scannerA) return *this;
  patchWidthE = scannerA.patchWidthE;
  patchHeightE = scannerA.patchHeightE;
  return *this;
}

void vpf_LocalScanner::assign(const eim_ByteImage& imageA) const {
  // Only the address is kept, so the image must outlive any getPatch() call. Later changes to its
  // pixels do not reach the tables.
  imageE = &imageA;
  widthE = imageA.widthE;
  heightE = imageA.heightE;
  vpf_createSatImages(imageA.arrPtrE, widthE, widthE, heightE, satE,
                      squareSatE);
  regionE = ets_IntRect(0, 0, widthE, heightE);
  xE = yE = 0;
}

void vpf_LocalScanner::scanRegion(const ets_IntRect& rectA) const {
  regionE = vbf_clipRegion(rectA, widthE, heightE);
  resetScan();
}

// Patch size and image size enter the region, so both must be set beforehand.
void vpf_LocalScanner::scanRegion(int32 indexA, int32 widthA,
                                  int32 heightA) const {
  regionE = vbf_regionAround(indexA, widthA, heightA, patchWidthE,
                             patchHeightE, widthE, heightE);
  resetScan();
}

// The position is already the first window: evaluate it before calling next(), or it is skipped.
void vpf_LocalScanner::resetScan() const {
  xE = regionE.vecMinE.xE;
  yE = regionE.vecMinE.yE;
}

bool vpf_LocalScanner::next(uint32 stepA) const {
  return vbf_next(regionE, patchWidthE, patchHeightE, stepA, xE, yE) != 0;
}

// Throws while a partial region is set, but merely returns false, leaving the position alone, for
// a window that does not fit.
bool vpf_LocalScanner::goTo(int32 xA, int32 yA) const {
  if (!vbf_wholeRegion(regionE, widthE, heightE)) {
    throw ert_Error(
        "%s:\nThis function may not be used when a (sub-) scan region was "
        "specified",
        "void vpf_LocalScanner::goTo( int32 xA, int32 yA ) const");
  }
  if (!vbf_canGoTo(xA, yA, widthE, heightE, patchWidthE, patchHeightE)) {
    return false;
  }
  xE = xA;
  yE = yA;
  return true;
}

bool vpf_LocalScanner::goTo(const ets_Float2DVec& pointA) const {
  int32 x = 0, y = 0;
  getScanPos(pointA, x, y);
  return goTo(x, y);
}

// The rounded point is the window's top left corner, not its centre.
void vpf_LocalScanner::getScanPos(const ets_Float2DVec& pointA, int32& xA,
                                  int32& yA) const {
  xA = vbf_round16(pointA.xE);
  yA = vbf_round16(pointA.yE);
}

int32 vpf_LocalScanner::scanIndex(const ets_Float2DVec& pointA) const {
  int32 x = 0, y = 0;
  getScanPos(pointA, x, y);
  return vbf_scanIndex(regionE, x, y);
}

bool vpf_LocalScanner::windowInside() const {
  // Sums are formed in 64 bits so that a large position cannot wrap around. A window may touch the
  // edge: in 640 columns, 16 wide, x = 624 passes and 625 fails.
  return patchWidthE >= 1 && patchHeightE >= 1 && xE >= 0 && yE >= 0 &&
         int64(xE) + patchWidthE <= widthE &&
         int64(yE) + patchHeightE <= heightE;
}

void vpf_LocalScanner::getPatch(eim_ByteImage& patchA) const {
  if (!windowInside()) {
    throw ert_RangeError(
        "%s:\nthe %i x %i window at (%i, %i) is not inside the %i x %i image",
        "void vpf_LocalScanner::getPatch( eim_ByteImage& patchA ) const",
        patchWidthE, patchHeightE, xE, yE, widthE, heightE);
  }
  patchA.size(patchWidthE, patchHeightE);
  for (int32 y = 0; y < patchHeightE; ++y) {
    const uint8* row = imageE->arrPtrE + int64(yE + y) * widthE + xE;
    std::copy(row, row + patchWidthE,
              patchA.arrPtrE + int64(y) * patchWidthE);
  }
}

float vpf_LocalScanner::activity(const vpf_Feature& featureA,
                                 float varianceFloorA) const {
  // A smaller feature is allowed; it sits at the window's top left corner, while the normalisation
  // still uses the whole patch.
  if (featureA.patchWidth() > patchWidthE ||
      featureA.patchHeight() > patchHeightE) {
    throw ert_Error(
        "%s:\na %i x %i feature does not fit the %i x %i patch",
        "float vpf_LocalScanner::activity( const vpf_Feature& featureA, float "
        "varianceFloorA ) const",
        featureA.patchWidth(), featureA.patchHeight(), patchWidthE,
        patchHeightE);
  }
  if (!windowInside()) return -1.0f;
  const float n = float(patchWidthE * patchHeightE);
  float s = 0, t = 0;
  vpf_windowSums(satE.data(), squareSatE.data(), widthE + 1, xE, yE,
                 patchWidthE, patchHeightE, s, t);
  // This is n * n times the variance: for pixels 1, 1, 3, 3 it is 20 * 4 - 8 * 8 = 16, and the
  // factor n / sqrt(v) passed below is 1, the inverse standard deviation. varianceFloorA is
  // compared on this scale.
  const float v = t * n - s * s;
  // Written as a negation so that a NaN is rejected too.
  if (!(varianceFloorA < v)) return -1.0f;
  return featureA.activity(satE.data() + int64(yE) * (widthE + 1) + xE,
                           widthE + 1, float(double(n) / std::sqrt(double(v))));
}

esm_OutStream& vpf_LocalScanner::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =   ", patchWidthE);
  esm_writeAligned(outA, "patch height =  ", patchHeightE);
  return outA;
}

esm_InStream& vpf_LocalScanner::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Fields are read into a temporary, so a read that throws leaves this scanner's patch size
  // unchanged.
  vpf_LocalScanner read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  *this = read;
  return inA;
}
