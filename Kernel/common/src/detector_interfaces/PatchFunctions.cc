/*
 * Supplies the geometry and pose arithmetic for patch cascades, along with the stored form of
 * their pose ranges and angle anchors. The coordinate helpers change byte positions in place,
 * while the pose range keeps its roll within half a turn by a shared wrapping step. Writers and
 * readers come in pairs that must keep the same labels and order.
 */
#include "Kernel/common/src/detector_interfaces/PatchFunctions.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"

// For a patch of 24 and a box of 6, position 4 becomes 14, and a second mirroring gives 4 again.
void vde_patchMirror(uint8* positionA, uint8 extentA, int32 sizeA) {
  *positionA = static_cast<uint8>(sizeA - extentA - *positionA);
}

void vde_patchRotateRight(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA) {
  // Saved first because *xA is overwritten before *yA takes the old value. With size 24 and extent
  // 6, (4, 10) becomes (8, 4), and vde_patchRotateLeft brings it back.
  const uint8 x = *xA;
  *xA = static_cast<uint8>(sizeA - extentA - *yA);
  *yA = x;
}

void vde_patchRotateLeft(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA) {
  const uint8 y = *yA;
  *yA = static_cast<uint8>(sizeA - extentA - *xA);
  *xA = y;
}

double vde_logit(double xA) {
  if (xA > 0) {
    const double e = std::exp(-xA);
    return (1 - e) / (1 + e);
  }
  // Zero and negative values come here, so the exponent is not positive in either branch; for 0
  // the result is (1 - 1) / (1 + 1) = 0.
  const double e = std::exp(xA);
  return (e - 1) / (e + 1);
}

ets_Float2DVec vde_patchCenter(const vde_DetInfo& infoA, int32 widthA,
                               int32 heightA) {
  const ets_Float3DVec& uls = infoA.ulsE;
  return ets_Float2DVec(uls.xE + widthA * uls.zE * 0.5f,
                        uls.yE + heightA * uls.zE * 0.5f);
}

namespace {

// An angle brought into [-180, 180] by whole turns. Angles within a few
// turns are stepped one turn at a time, as the stored cascades were trained
// with; farther ones (and infinities, which no number of turns moves) take
// the remainder at once, so a stored angle can never hold the caller in a
// loop.
float wrapped(float angleA) {
  // 190 becomes -170, while -180 and 180 both stay as they are. NaN fails both comparisons and is
  // returned at once.
  for (int32 turns = 0; turns < 8; ++turns) {
    if (angleA < -180) {
      angleA += 360;
    } else if (angleA > 180) {
      angleA -= 360;
    } else {
      return angleA;
    }
  }
  return static_cast<float>(std::remainder(static_cast<double>(angleA), 360.0));
}

}  // namespace

// For roll 0, roll dev 20, start 10 and range 30 the intervals are [-20, 20] and [10, 40], giving
// 20 - 10 = 10. Intervals that just touch give 0.
float vde_PoseRange::rollOverlap(float startA, float rangeA) const {
  const float s = wrapped(startA);
  const float r0 = wrapped(rollE - rollDevE);
  return std::min(r0 + 2 * rollDevE, s + rangeA) - std::max(r0, s);
}

bool vde_PoseRange::inside(float tiltA, float panA, float rollA,
                           float marginA) const {
  if (std::fabs(tiltA - tiltE) > tiltDevE + marginA) return false;
  if (std::fabs(panA - panE) > panDevE + marginA) return false;
  return std::fabs(rollA - rollE) <= rollDevE + marginA;
}

void vde_PoseRange::rotate(float angleA) { rollE = wrapped(rollE + angleA); }

void vde_PoseRange::mirrorX() {
  panE = -panE;
  rollE = -rollE;
}

void vde_PoseRange::mirrorY() {
  // Choosing the half turn by the sign keeps a roll from [-180, 180] in that range: 30 becomes 150
  // and -30 becomes -150. A roll of 0 becomes -180.
  rollE = (rollE > 0 ? 180.0f : -180.0f) - rollE;
  panE = -panE;
}

void vde_PoseRange::writeFields(esm_OutStream& outA) const {
  esm_writeAligned(outA, "tilt =      ", tiltE);
  esm_writeAligned(outA, "pan =       ", panE);
  esm_writeAligned(outA, "roll =      ", rollE);
  esm_writeAligned(outA, "tilt dev =  ", tiltDevE);
  esm_writeAligned(outA, "pan dev =   ", panDevE);
  esm_writeAligned(outA, "roll dev =  ", rollDevE);
  esm_writeAligned(outA, "trans dev = ", transDevE);
  esm_writeAligned(outA, "scale dev = ", scaleDevE);
}

void vde_PoseRange::readFields(esm_InStream& inA) {
  vde_PoseRange read;
  esm_readField(inA, "tilt", read.tiltE);
  esm_readField(inA, "pan", read.panE);
  esm_readField(inA, "roll", read.rollE);
  esm_readField(inA, "tilt dev", read.tiltDevE);
  esm_readField(inA, "pan dev", read.panDevE);
  esm_readField(inA, "roll dev", read.rollDevE);
  esm_readField(inA, "trans dev", read.transDevE);
  esm_readField(inA, "scale dev", read.scaleDevE);
  *this = read;
}

void vde_writeAngleAnchors(esm_OutStream& outA, const ebs_FloatArr& srcA,
                           const ebs_FloatArr& dstA) {
  esm_writeAligned(outA, "src arr = ", srcA);
  esm_writeAligned(outA, "dst arr = ", dstA);
}

void vde_readAngleAnchors(esm_InStream& inA, ebs_FloatArr& srcA, ebs_FloatArr& dstA,
                          const char* signatureA) {
  if (inA.text() && inA.take("anchor list:")) {
    // Emptied first, because the pairs are appended below.
    srcA.size(0, false);
    dstA.size(0, false);
    while (!inA.take("end_of_list")) {
      esm_cws(inA);
      // The end of input is tested on each round, so a list cut short is reported instead of being
      // read on for its closing word.
      if (inA._eof()) {
        inA.parseError("%s: the anchor list has no end_of_list", signatureA);
      }
      float source = 0, target = 0;
      inA.read(source);
      inA.check("->");
      inA.read(target);
      // Both numbers are read before either is added, which keeps the two arrays equally long in
      // this form.
      srcA.add(source);
      dstA.add(target);
    }
    return;
  }
  esm_readField(inA, "src arr", srcA);
  esm_readField(inA, "dst arr", dstA);
}
