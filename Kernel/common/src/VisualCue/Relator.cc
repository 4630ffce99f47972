/*
 * Gives the base relator its defaults: cue comparisons go to the first cue, flat templates go to
 * evc_sim and evc_consistent. Both repair overloads and isConsistent only inspect the template.
 */
#include "Kernel/common/src/VisualCue/Relator.h"

#include "Kernel/common/src/VisualCue/Functions.h"

evc_Relator& evc_Relator::operator=(const evc_Relator&) { return *this; }

bool evc_Relator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(evc_CUE_ID);
}

bool evc_Relator::cue2(const ebs_ClassId& classIdA) const {
  return classIdA.is(evc_CUE_ID);
}

float evc_Relator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  return cue1A.sim(cue2A);
}

float evc_Relator::disp(const evc_Cue& cue1A, const evc_Cue& cue2A,
                        ets_Float2DVec& vecA) const {
  return cue1A.disp(cue2A, vecA);
}

float evc_Relator::sim(const uint32* arr1A, int32 arr1SizeA,
                       const uint32* arr2A, int32 arr2SizeA) const {
  return evc_sim(arr1A, arr1SizeA, arr2A, arr2SizeA);
}

void evc_Relator::vec(const evc_Cue& cue1A, const evc_Cue& cue2A,
                      ets_FloatVec& vecA) const {
  cue1A.vec(cue2A, vecA);
}

uint32 evc_Relator::imageStamp(const evc_Cue&) const { return 0; }

uint32 evc_Relator::imageStamp(const uint32*, int32) const { return 0; }

int32 evc_Relator::repair(void* templatePtrA, int32 sizeInBytesA) const {
  // The caller's size bounds the words summed.
  return evc_consistent(templatePtrA, sizeInBytesA >> 2) ? 0 : 10;
}

int32 evc_Relator::repair(void* templatePtrA) const {
  // Word 0 cannot be read through a null pointer, so null is passed on with size 0.
  if (templatePtrA == nullptr) return repair(templatePtrA, 0);
  return repair(templatePtrA,
                static_cast<int32>(*static_cast<const uint32*>(templatePtrA)));
}

bool evc_Relator::isConsistent(const void* templatePtrA,
                               ebs_String* reportA) const {
  if (templatePtrA == nullptr) {
    if (reportA != nullptr) *reportA = "Template pointer is NULL\n";
    return false;
  }
  const uint32 w0 = *static_cast<const uint32*>(templatePtrA);
  // One unsigned comparison checks both ends: 512 to 131075 passes, while 511 wraps to 4294967295
  // and fails. It comes before the checksum, so a template with a bad size does not get that far.
  if (w0 - 512u >= 0x1FE04u) {
    if (reportA != nullptr) {
      *reportA =
          "Suspect corruption: Template header contains incorrect size "
          "value.\n";
    }
    return false;
  }
  if (evc_consistent(templatePtrA)) return true;
  if (reportA != nullptr) *reportA = "Suspect corruption: Checksum test failed\n";
  return false;
}

void evc_Relator::setParent(const ebs_Object*) {}
