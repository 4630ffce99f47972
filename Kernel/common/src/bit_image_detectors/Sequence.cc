/*
 * Scores a bit patch with a weighted cascade and stores the cascade in a stream. Scoring, patch
 * size, appending and resizing pass the arrays on to the shared stage functions, together with the
 * caller's signature for error texts. Features, thresholds and weights belong together by index,
 * so a change to one array must respect the others.
 */
#include "Kernel/common/src/bit_image_detectors/Sequence.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Stages.h"

vbf_Sequence& vbf_Sequence::operator=(const vbf_Sequence& sequenceA) {
  if (this == &sequenceA) return *this;
  featureArrE = sequenceA.featureArrE;
  thrArrE = sequenceA.thrArrE;
  wgtArrE = sequenceA.wgtArrE;
  infoListE = sequenceA.infoListE;
  return *this;
}

int32 vbf_Sequence::patchWidth() const {
  return vbf_stagePatchWidth(featureArrE,
                             "int32 vbf_Sequence::patchWidth() const");
}

int32 vbf_Sequence::patchHeight() const {
  return vbf_stagePatchHeight(featureArrE,
                              "int32 vbf_Sequence::patchHeight() const");
}

float vbf_Sequence::activity(const uint32* patchA) const {
  return vbf_stagedActivity(
      featureArrE, thrArrE, &wgtArrE, patchA,
      "float vbf_Sequence::activity( const uint32* patchA ) const");
}

void vbf_Sequence::add(const ebs_Object& featureA, float thrA) {
  vbf_addStage(
      featureArrE, thrArrE, featureA, thrA,
      "void vbf_Sequence::add( const ebs_Object& featureA, float thrA )");
}

// Only the feature array changes length; thresholds and weights keep theirs, ready for a later
// return to more stages.
void vbf_Sequence::size(int32 nA) {
  vbf_activeStages(featureArrE, nA, "void vbf_Sequence::size( int32 nA )");
}

esm_OutStream& vbf_Sequence::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "feature arr = ", featureArrE);
  esm_writeAligned(outA, "thr arr =     ", thrArrE);
  esm_writeAligned(outA, "wgt arr =     ", wgtArrE);
  // The label goes only to a text stream, and readData() expects it under the same condition.
  if (outA.text()) outA.write("info list = ");
  infoListE.writeBlock(outA);
  if (outA.text()) esm_endl(outA);
  return outA;
}

esm_InStream& vbf_Sequence::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Starting from a copy lets version 1.00 data keep the present weights, and this object stays
  // untouched until the final assignment.
  vbf_Sequence read(*this);
  esm_readField(inA, "feature arr", read.featureArrE);
  esm_readField(inA, "thr arr", read.thrArrE);
  if (version >= 101) esm_readField(inA, "wgt arr", read.wgtArrE);
  if (inA.text()) inA.check("info list =");
  read.infoListE.readBlock(inA);
  // Kept weights are checked too: 5 old weights with 8 stages read are a parse error.
  vbf_checkStages(inA, read.featureArrE, read.thrArrE, &read.wgtArrE,
                  "esm_InStream& vbf_Sequence::read( esm_InStream& inA )");
  *this = read;
  return inA;
}
