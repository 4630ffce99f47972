/*
 * Mirrors a cascade's pose by a named angle and stores the specs with a version, so that older
 * data without a reference distance can still be read.
 */
#include "Kernel/common/src/LocalFeature/Specs.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

void vlf_Specs::mirror(float angleA) {
  if (angleA == 0) {
    mirrorX();
  } else if (angleA == 90) {
    mirrorY();
  } else {
    throw ert_Error("%s:\nonly angle values 0, 90 are allowed",
                    "void vlf_Specs::mirror( float angleA )");
  }
}

esm_OutStream& vlf_Specs::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeFields(outA);
  esm_writeAligned(outA, "ref distance = ", refDistanceE);
  return outA;
}

esm_InStream& vlf_Specs::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Reading goes into a copy, so a stream that fails halfway leaves these specs unchanged.
  vlf_Specs read(*this);
  read.readFields(inA);
  if (version >= 101) esm_readField(inA, "ref distance", read.refDistanceE);
  *this = read;
  return inA;
}
