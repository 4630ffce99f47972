/*
 * Reduces an ordered list of cues to one similarity or displacement by asking the elements in
 * turn. sim and disp first sort their argument with asCollection: another collection is matched
 * index by index, a plain cue is compared with each element. Both return means, whereas dispArr
 * keeps the results apart and insists on enough partners.
 */
#include "Kernel/common/src/VisualCue/CueCollection.h"

#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Null means "treat as a plain cue", also when the id matches but the cast fails.
const evc_CueCollection* asCollection(const evc_Cue& cueA) {
  return cueA.is(evc_CUE_COLLECTION_ID)
             ? dynamic_cast<const evc_CueCollection*>(&cueA)
             : nullptr;
}

}  // namespace

void evc_CueCollection::checkIndex(int32 iA, const char* signatureA) const {
  if (iA < 0 || iA >= size()) {
    throw ert_RangeError("%s:\nindex %i outside [0, %i)", signatureA, iA, size());
  }
}

float evc_CueCollection::sim(const evc_Cue& cueA) const {
  const evc_CueCollection* other = asCollection(cueA);
  int32 n = size();
  // The shorter list decides: 5 cues against 3 give the mean of 3 pairs.
  if (other != nullptr && other->size() < n) n = other->size();
  float s = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    s += static_cast<float>(other != nullptr ? cue(i).sim(other->cue(i))
                                             : cue(i).sim(cueA));
  }
  return n > 0 ? s / static_cast<float>(n) : 0.0f;
}

float evc_CueCollection::disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const {
  const evc_CueCollection* other = asCollection(cueA);
  int32 n = size();
  if (other != nullptr && other->size() < n) n = other->size();
  vecA = ets_Float2DVec(0.0f, 0.0f);
  ets_Float2DVec work;
  float s = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    s += other != nullptr ? cue(i).disp(other->cue(i), work)
                          : cue(i).disp(cueA, work);
    vecA.xE += work.xE;
    vecA.yE += work.yE;
  }
  // vecA is already (0, 0) here. Two elements with similarities 0.5 and 1.0 and displacements (2,
  // 0) and (4, 2) go on to give 0.75 and (3, 1).
  if (n == 0) return 0.0f;
  const float inverse = static_cast<float>(1.0 / n);
  vecA.xE *= inverse;
  vecA.yE *= inverse;
  return s / static_cast<float>(n);
}

ets_Float2DVecArr& evc_CueCollection::dispArr(const evc_CueCollection& otherA,
                                              ets_Float2DVecArr& dispsA,
                                              ebs_FloatArr& simsA) const {
  const int32 n = size();
  if (otherA.size() < n) {
    throw ert_RangeError(
        "ets_Float2DVecArr& evc_CueCollection::dispArr( const "
        "evc_CueCollection& cueCollectionA, ets_Float2DVecArr& dispArrA, "
        "ebs_FloatArr& simArrA ) const:\nthe other collection has %i cues, "
        "fewer than %i",
        otherA.size(), n);
  }
  dispsA.size(n, false);
  simsA.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    simsA.arrPtrE[i] = cue(i).disp(otherA.cue(i), dispsA[i]);
  }
  return dispsA;
}

ebs_ObjectPtr evc_CueCollection::createTrafo(int32 precisionA) const {
  // Tested first because an empty collection has no valid index 0.
  if (size() <= 0) return ebs_ObjectPtr();
  return cue(0).createTrafo(precisionA);
}
