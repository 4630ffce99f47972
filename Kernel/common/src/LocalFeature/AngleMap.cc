/*
 * Evaluates the anchor curve on the magnitude of an angle and puts the sign back afterwards; also
 * stores and reloads the two anchor arrays.
 */
#include "Kernel/common/src/LocalFeature/AngleMap.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/detector_interfaces/PatchFunctions.h"

float vlf_AngleMap::map(float xA) const {
  const int32 n = srcArrE.size() < dstArrE.size() ? srcArrE.size() : dstArrE.size();
  if (n == 0) return xA;
  const float a = xA > 0 ? xA : -xA;
  // i stops at the first source above a. With the anchor (30, 20) and a = 60, t = 30 / 60 and y =
  // 0.5 * 20 + 0.5 * 90 = 55.
  int32 i = 0;
  while (i < n && !(srcArrE[i] > a)) ++i;
  float s0 = 0, d0 = 0, s1 = 90, d1 = 90;
  if (i > 0) {
    s0 = srcArrE[i - 1];
    d0 = dstArrE[i - 1];
  }
  if (i < n) {
    s1 = srcArrE[i];
    d1 = dstArrE[i];
  }
  const float t = (a - s0) / (s1 - s0);
  const float y = float((1.0 - double(t)) * double(d0) + double(d1 * t));
  return xA > 0 ? y : -y;
}

esm_OutStream& vlf_AngleMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  vde_writeAngleAnchors(outA, srcArrE, dstArrE);
  return outA;
}

esm_InStream& vlf_AngleMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // A failed read throws before the assignment, so the old anchors stay.
  vlf_AngleMap read;
  vde_readAngleAnchors(inA, read.srcArrE, read.dstArrE,
                       "esm_InStream& vlf_AngleMap::read( esm_InStream& inA )");
  *this = read;
  return inA;
}
