#include "Kernel/common/src/ColorDetector/Specs.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// An angle brought into [-180, 180] by whole turns. Angles within a few
// turns are stepped one turn at a time, as the stored cascades were trained
// with; farther ones (and infinities, which no number of turns moves) take
// the remainder at once, so a stored angle can never hold the caller in a
// loop.
float wrapped(float angleA) {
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

float vcf_Specs::rollOverlap(float startA, float rangeA) const {
  const float s = wrapped(startA);
  const float r0 = wrapped(rollE - rollDevE);
  return std::min(r0 + 2 * rollDevE, s + rangeA) - std::max(r0, s);
}

bool vcf_Specs::inside(float tiltA, float panA, float rollA,
                       float marginA) const {
  if (std::fabs(tiltA - tiltE) > tiltDevE + marginA) return false;
  if (std::fabs(panA - panE) > panDevE + marginA) return false;
  return std::fabs(rollA - rollE) <= rollDevE + marginA;
}

void vcf_Specs::rotate(float angleA) { rollE = wrapped(rollE + angleA); }

void vcf_Specs::mirrorX() {
  panE = -panE;
  rollE = -rollE;
}

void vcf_Specs::mirrorY() {
  rollE = (rollE > 0 ? 180.0f : -180.0f) - rollE;
  panE = -panE;
}

esm_OutStream& vcf_Specs::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "tilt =      ", tiltE);
  esm_writeAligned(outA, "pan =       ", panE);
  esm_writeAligned(outA, "roll =      ", rollE);
  esm_writeAligned(outA, "tilt dev =  ", tiltDevE);
  esm_writeAligned(outA, "pan dev =   ", panDevE);
  esm_writeAligned(outA, "roll dev =  ", rollDevE);
  esm_writeAligned(outA, "trans dev = ", transDevE);
  esm_writeAligned(outA, "scale dev = ", scaleDevE);
  esm_writeAligned(outA, "color format = ", colorFormatE);
  return outA;
}

esm_InStream& vcf_Specs::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vcf_Specs read;
  esm_readField(inA, "tilt", read.tiltE);
  esm_readField(inA, "pan", read.panE);
  esm_readField(inA, "roll", read.rollE);
  esm_readField(inA, "tilt dev", read.tiltDevE);
  esm_readField(inA, "pan dev", read.panDevE);
  esm_readField(inA, "roll dev", read.rollDevE);
  esm_readField(inA, "trans dev", read.transDevE);
  esm_readField(inA, "scale dev", read.scaleDevE);
  if (inA.text()) {
    inA.check("color format =");
    if (inA.take("vcf_YRGB")) {
      read.colorFormatE = vcf_YRGB;
    } else if (inA.take("vcf_YUV0")) {
      read.colorFormatE = vcf_YUV0;
    } else {
      inA.read(read.colorFormatE);
    }
  } else {
    inA.read(read.colorFormatE);
  }
  *this = read;
  return inA;
}
