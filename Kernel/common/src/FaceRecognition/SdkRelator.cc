/*
 * Bundles a relator with a clusterer and a cluster relator, and acts as a relator itself by
 * passing calls on to the held one. Two private helpers carry this: one finds the held relator or
 * yields null, the other turns null into an error naming the calling operation. Comparisons, cue
 * queries, stamps and consistency checks take the throwing path, while the thread-safety and
 * parent calls test for null themselves. The clusterer and cluster relator take no part in
 * comparisons.
 */
#include "Kernel/common/src/FaceRecognition/SdkRelator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"

vfr_SdkRelator& vfr_SdkRelator::operator=(const vfr_SdkRelator& relatorA) {
  if (this == &relatorA) return *this;
  evc_Relator::operator=(static_cast<const evc_Relator&>(relatorA));
  relatorRefE = relatorA.relatorRefE;
  clustererRefE = relatorA.clustererRefE;
  clusterRelatorRefE = relatorA.clusterRelatorRefE;
  return *this;
}

// Null covers two cases, an empty reference and an object that is no relator, so callers need no
// type check of their own. The pointer is non-const even from a const bundle because setParent has
// to change the held relator.
evc_Relator* vfr_SdkRelator::held() const {
  ebs_Object* object = relatorRefE.get();
  return object != nullptr && object->is(evc_RELATOR_ID) ? dynamic_cast<evc_Relator*>(object)
                                                          : nullptr;
}

// The caller passes its own signature so that the error names the operation asked for rather than
// this helper. The text in brackets tells the two failures apart: NULL for an empty reference,
// otherwise the class name of the object that is no relator.
const evc_Relator& vfr_SdkRelator::forward(const char* signatureA) const {
  const evc_Relator* relator = held();
  if (relator == nullptr) {
    throw ert_Error("%s:\nno relator held (%s)", signatureA,
                    relatorRefE.empty() ? "NULL" : relatorRefE.get()->pid().nameE);
  }
  return *relator;
}

bool vfr_SdkRelator::cue1(const ebs_ClassId& classIdA) const {
  return forward("bool vfr_SdkRelator::cue1( const ebs_ClassId& classIdA ) const").cue1(classIdA);
}

bool vfr_SdkRelator::cue2(const ebs_ClassId& classIdA) const {
  return forward("bool vfr_SdkRelator::cue2( const ebs_ClassId& classIdA ) const").cue2(classIdA);
}

// A missing or wrongly typed clusterer gives null here instead of an error, so the caller must
// test the result.
evc_Clusterer* vfr_SdkRelator::clustererPtr() const {
  ebs_Object* object = clustererRefE.get();
  return object != nullptr && object->is(evc_CLUSTERER_ID) ? dynamic_cast<evc_Clusterer*>(object)
                                                            : nullptr;
}

evc_ClusterRelator* vfr_SdkRelator::clusterRelatorPtr() const {
  ebs_Object* object = clusterRelatorRefE.get();
  return object != nullptr && object->is(evc_CLUSTER_RELATOR_ID)
             ? dynamic_cast<evc_ClusterRelator*>(object)
             : nullptr;
}

int32 vfr_SdkRelator::cueFormatId() const {
  return forward("int32 vfr_SdkRelator::cueFormatId() const").cueFormatId();
}

// Without a relator the answer is false rather than an error, so the question can be put to an
// empty bundle before any comparison.
bool vfr_SdkRelator::simIsThreadSafe() const {
  const evc_Relator* relator = held();
  return relator != nullptr && relator->simIsThreadSafe();
}

float vfr_SdkRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  return forward("float vfr_SdkRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const")
      .sim(cue1A, cue2A);
}

float vfr_SdkRelator::disp(const evc_Cue& cue1A, const evc_Cue& cue2A,
                           ets_Float2DVec& vecA) const {
  return forward("float vfr_SdkRelator::disp( const evc_Cue& cue1A, const evc_Cue& cue2A, "
                 "ets_Float2DVec& vecA ) const")
      .disp(cue1A, cue2A, vecA);
}

float vfr_SdkRelator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                          int32 arr2SizeA) const {
  return forward("float vfr_SdkRelator::sim( const uint32* arr1A, int32 arr1SizeA, const "
                 "uint32* arr2A, int32 arr2SizeA ) const")
      .sim(arr1A, arr1SizeA, arr2A, arr2SizeA);
}

void vfr_SdkRelator::vec(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA) const {
  forward("void vfr_SdkRelator::vec( const evc_Cue& cue1A, const evc_Cue& cue2A, "
          "ets_FloatVec& vecA ) const")
      .vec(cue1A, cue2A, vecA);
}

uint32 vfr_SdkRelator::imageStamp(const evc_Cue& cueA) const {
  return forward("uint32 vfr_SdkRelator::imageStamp( const evc_Cue& cueA ) const")
      .imageStamp(cueA);
}

uint32 vfr_SdkRelator::imageStamp(const uint32* arrA, int32 arrSizeA) const {
  return forward("uint32 vfr_SdkRelator::imageStamp( const uint32* arrA, int32 arrSizeA ) const")
      .imageStamp(arrA, arrSizeA);
}

// A bundle without a relator throws here; false can only come from the held relator's own check.
bool vfr_SdkRelator::isConsistent(const void* templatePtrA, ebs_String* reportA) const {
  return forward("bool vfr_SdkRelator::isConsistent( const void* templatePtrA, ebs_String* "
                 "reportA ) const")
      .isConsistent(templatePtrA, reportA);
}

bool vfr_SdkRelator::needsParent() const {
  const evc_Relator* relator = held();
  return relator != nullptr && relator->needsParent();
}

// The parent goes straight to the held relator and is not kept here, so a relator put into the
// bundle later does not receive it from this call.
void vfr_SdkRelator::setParent(const ebs_Object* parentA) {
  if (evc_Relator* relator = held()) relator->setParent(parentA);
}

esm_OutStream& vfr_SdkRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "relator ref =         ", relatorRefE);
  esm_writeAligned(outA, "clusterer ref =       ", clustererRefE);
  esm_writeAligned(outA, "cluster relator ref = ", clusterRelatorRefE);
  return outA;
}

esm_InStream& vfr_SdkRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reading into a fresh bundle means that a field read that throws leaves the present references
  // in place, and that after success none of the earlier ones remain.
  vfr_SdkRelator read;
  esm_readField(inA, "relator ref", read.relatorRefE);
  esm_readField(inA, "clusterer ref", read.clustererRefE);
  esm_readField(inA, "cluster relator ref", read.clusterRelatorRefE);
  *this = read;
  return inA;
}
