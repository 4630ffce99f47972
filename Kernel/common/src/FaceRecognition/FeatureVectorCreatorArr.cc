/*
 * Joins the vectors of several creators into one. process() runs each member into the scratch
 * vector partE, appends that to vecA and sums the confidences by length; normalisation and the
 * vector map are applied once, to the joined vector. partE and lastSizeE are mutable, so even a
 * const process() writes to the object and calls on one object must not overlap. readData() fills
 * and checks a separate object before assigning it.
 */
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreatorArr.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kArrProcess[] =
    "void vfr_FeatureVectorCreatorArr::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";

// Null for an empty element as well as for one of another class; iA must be a valid index.
const vcv_FeatureVectorCreator* arrMember(const ebs_ObjectArr& arrA, int32 iA) {
  return dynamic_cast<const vcv_FeatureVectorCreator*>(arrA.arrPtrE[iA].get());
}

const char* arrClassName(const ebs_ObjectArr& arrA, int32 iA) {
  const ebs_Object* object = arrA.arrPtrE[iA].get();
  return object == nullptr ? "NULL" : object->pid().nameE;
}

}  // namespace

vfr_FeatureVectorCreatorArr& vfr_FeatureVectorCreatorArr::operator=(
    const vfr_FeatureVectorCreatorArr& creatorA) {
  if (this == &creatorA) return *this;
  arrE = creatorA.arrE;
  weightByConfidenceE = creatorA.weightByConfidenceE;
  normalizeVectorE = creatorA.normalizeVectorE;
  vectorMapE = creatorA.vectorMapE;
  return *this;
}

float vfr_FeatureVectorCreatorArr::process(const eim_Image& imageA,
                                           const egp_SpatialGraph& graphA,
                                           ets_FloatVec& vecA) const {
  // With shrinking off, going up to the last length and back to 0 reserves the room while dropping
  // old contents.
  vecA.shrink(false);
  vecA.size(lastSizeE, false);
  vecA.size(0, false);
  float weighted = 0.0f;
  int32 total = 0;
  for (int32 i = 0; i < arrE.size(); ++i) {
    const vcv_FeatureVectorCreator* creator = arrMember(arrE, i);
    if (creator == nullptr) {
      throw ert_Error("%s:\ninvalid fvc object '%s' in arrE[ %i ]", kArrProcess,
                      arrClassName(arrE, i), i);
    }
    const float a = creator->process(imageA, graphA, partE);
    const int32 n = partE.size();
    // Weighting each part before joining lets its relative weight survive the normalisation of the
    // whole vector.
    if (weightByConfidenceE) partE *= a;
    const int32 start = vecA.size();
    // Here the flag is true because the parts already joined must be kept.
    vecA.size(start + n, true);
    for (int32 k = 0; k < n; ++k) vecA.arrPtrE[start + k] = partE.arrPtrE[k];
    // Confidence 0.8 over 30 values and 0.5 over 10 give (24 + 5) / 40 = 0.725.
    weighted += a * static_cast<float>(n);
    total += n;
  }
  // Taken before the map, which may change the length; the next call needs room for the joined
  // parts.
  lastSizeE = vecA.size();
  vfr_finishVector(kArrProcess, normalizeVectorE, vectorMapE, vecA);
  return total > 0 ? weighted / static_cast<float>(total) : 0.0f;
}

esm_OutStream& vfr_FeatureVectorCreatorArr::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "arr = ", arrE);
  esm_writeAligned(outA, "weight by confidence = ", weightByConfidenceE);
  esm_writeAligned(outA, "normalize vector = ", normalizeVectorE);
  esm_writeAligned(outA, "vector map =       ", vectorMapE);
  return outA;
}

esm_InStream& vfr_FeatureVectorCreatorArr::readData(esm_InStream& inA) {
  static const char kRead[] =
      "esm_InStream& vfr_FeatureVectorCreatorArr::read( esm_InStream& inA )";
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Starting from a copy, a field that the stored version lacks keeps this object's present value.
  vfr_FeatureVectorCreatorArr read(*this);
  esm_readField(inA, "arr", read.arrE);
  if (version >= 101) {
    esm_readField(inA, "weight by confidence", read.weightByConfidenceE);
  }
  esm_readField(inA, "normalize vector", read.normalizeVectorE);
  esm_readField(inA, "vector map", read.vectorMapE);
  for (int32 i = 0; i < read.arrE.size(); ++i) {
    if (arrMember(read.arrE, i) == nullptr) {
      inA.parseError("%s: invalid fvc object '%s' in arrE[ %i ]", kRead,
                     arrClassName(read.arrE, i), i);
    }
  }
  // This class has no reference graph, so an empty one is passed, which the check accepts.
  vfr_checkReadRefs(inA, kRead, ebs_ObjectRef(), read.vectorMapE);
  *this = read;
  return inA;
}
