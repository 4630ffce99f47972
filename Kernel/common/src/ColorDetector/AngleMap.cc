/*
 * Bends an angle along straight segments between anchors, and reads and writes those anchors.
 * Reading enforces the order that the lookup depends on.
 */
#include "Kernel/common/src/ColorDetector/AngleMap.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/PatchFunctions.h"

// Finds the first anchor above the absolute angle and interpolates from the one before it; without
// anchors the angle is returned as it is. With the single anchor 30 -> 40, an angle of 60 lies
// halfway between 30 and 90 and gives 65, and -60 gives -65.
float vcf_AngleMap::map(float angleA) const {
  const int32 n = srcArrE.size();
  if (n == 0) return angleA;
  const float a = std::fabs(angleA);
  int32 i = 0;
  while (i < n && !(a < srcArrE[i])) ++i;
  float e = 0, b = 0, l = 90, h = 90;
  if (i > 0) {
    e = srcArrE[i - 1];
    b = dstArrE[i - 1];
  }
  if (i < n) {
    l = srcArrE[i];
    h = dstArrE[i];
  }
  const float t = (a - e) / (l - e);
  const float y = (1 - t) * b + t * h;
  return angleA > 0 ? y : -y;
}

esm_OutStream& vcf_AngleMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  vde_writeAngleAnchors(outA, srcArrE, dstArrE);
  return outA;
}

esm_InStream& vcf_AngleMap::readData(esm_InStream& inA) {
  const char* const signature =
      "esm_InStream& vcf_AngleMap::read( esm_InStream& inA )";
  ebs_version(inA, pid(), kVersion, true);
  vcf_AngleMap read;
  vde_readAngleAnchors(inA, read.srcArrE, read.dstArrE, signature);
  // map() walks both arrays together over segments that must ascend.
  if (read.srcArrE.size() != read.dstArrE.size()) {
    inA.parseError("%s: src arr holds %i anchors, dst arr %i", signature,
                   read.srcArrE.size(), read.dstArrE.size());
  }
  float previous = 0;
  for (int32 i = 0; i < read.srcArrE.size(); ++i) {
    const float anchor = read.srcArrE[i];
    // Strict ascent from 0 to below 90 keeps every segment wider than 0, so map() never divides by
    // 0. The negated test also refuses NaN.
    if (!(anchor > previous && anchor < 90)) {
      inA.parseError("%s: anchor %i (%g) does not ascend inside (0, 90)",
                     signature, i, static_cast<double>(anchor));
    }
    previous = anchor;
  }
  srcArrE = read.srcArrE;
  dstArrE = read.dstArrE;
  return inA;
}
