/*
 * Fills an array with the similarities between one cue and the elements of a collection, in
 * element order. The forms with two collections end in the basic simArr, and the one-collection
 * simArrIgnoreId throws.
 */
#include "Kernel/common/src/VisualCue/CueCollectionRelator.h"

#include "Kernel/common/src/Runtime/Error.h"

ebs_FloatArr& evc_CueCollectionRelator::simArr(
    const evc_Cue& cueA, const evc_CueCollection& collectionA,
    ebs_FloatArr& simsA) const {
  const int32 n = collectionA.size();
  simsA.size(n, false);
  // cueA is the left operand, so its class decides how elements are compared.
  for (int32 i = 0; i < n; ++i) simsA.arrPtrE[i] = cueA.sim(collectionA.cue(i));
  return simsA;
}

ebs_FloatArr& evc_CueCollectionRelator::simArr(
    const evc_Cue& cueA, const evc_CueCollection& collection1A,
    const evc_CueCollection&, ebs_FloatArr& simsA) const {
  // A virtual call: a subclass that overrides the basic form changes this one too.
  return simArr(cueA, collection1A, simsA);
}

ebs_FloatArr& evc_CueCollectionRelator::simArrIgnoreId(
    const evc_IdCue&, const evc_CueCollection&, ebs_FloatArr&) const {
  throw ert_NotImplementedError(
      "ebs_FloatArr& evc_CueCollectionRelator::simArrIgnoreId(): not "
      "available in %s",
      pid().nameE);
}

ebs_FloatArr& evc_CueCollectionRelator::simArrIgnoreId(
    const evc_IdCue& cueA, const evc_CueCollection& collection1A,
    const evc_CueCollection&, ebs_FloatArr& simsA) const {
  return simArr(cueA, collection1A, simsA);
}
