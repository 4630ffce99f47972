/*
 * Implements the cascade as a thin layer over the stage helpers, which do the scoring, appending
 * and checking on its two parallel arrays. Stage i is the feature and the threshold at index i, so
 * both arrays have to change together.
 */
#include "Kernel/common/src/bit_image_detectors/Cascade.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Stages.h"

namespace {

// These signatures are handed to the helpers, which put them at the head of their error texts.
const char kActivity[] =
    "float vbf_Cascade::activity( const uint32* patchA ) const";
const char kPatch[] = "int32 vbf_Cascade::patchWidth() const";

}  // namespace

vbf_Cascade& vbf_Cascade::operator=(const vbf_Cascade& cascadeA) {
  if (this == &cascadeA) return *this;
  featureArrE = cascadeA.featureArrE;
  thrArrE = cascadeA.thrArrE;
  infoE = cascadeA.infoE;
  return *this;
}

int32 vbf_Cascade::patchWidth() const {
  return vbf_stagePatchWidth(featureArrE, kPatch);
}

int32 vbf_Cascade::patchHeight() const {
  return vbf_stagePatchHeight(featureArrE,
                              "int32 vbf_Cascade::patchHeight() const");
}

float vbf_Cascade::activity(const uint32* patchA) const {
  // The null pointer stands for the weights, which a cascade does not have.
  return vbf_stagedActivity(featureArrE, thrArrE, nullptr, patchA, kActivity);
}

void vbf_Cascade::add(const ebs_Object& featureA, float thrA) {
  vbf_addStage(featureArrE, thrArrE, featureA, thrA,
               "void vbf_Cascade::add( const ebs_Object& featureA, float thrA )");
}

void vbf_Cascade::size(int32 nA) {
  // Only the feature array is resized. The thresholds beyond nA stay in thrArrE, ready for when
  // the stages come back, so more thresholds than active stages is a normal state.
  vbf_activeStages(featureArrE, nA, "void vbf_Cascade::size( int32 nA )");
}

esm_OutStream& vbf_Cascade::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "feature arr = ", featureArrE);
  esm_writeAligned(outA, "thr arr =     ", thrArrE);
  esm_writeAligned(outA, "info = ", infoE);
  return outA;
}

esm_InStream& vbf_Cascade::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Fields are read and checked in a temporary, so a failed read or a refused stage throws before
  // this cascade is touched.
  vbf_Cascade read;
  esm_readField(inA, "feature arr", read.featureArrE);
  esm_readField(inA, "thr arr", read.thrArrE);
  esm_readField(inA, "info", read.infoE);
  vbf_checkStages(inA, read.featureArrE, read.thrArrE, nullptr,
                  "esm_InStream& vbf_Cascade::read( esm_InStream& inA )");
  *this = read;
  return inA;
}
