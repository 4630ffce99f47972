/*
 * Declares a relator that measures one cue against a whole collection and hands the result back in
 * an array supplied by the caller. The basic simArr does the work and the two-collection forms
 * lead to it, so a subclass can change them together by overriding that one. The class adds no
 * fields, which is why its assignment and its stream methods have nothing to transfer.
 */
#ifndef KERNEL_COMMON_SRC_VISUALCUE_CUECOLLECTIONRELATOR_H_
#define KERNEL_COMMON_SRC_VISUALCUE_CUECOLLECTIONRELATOR_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/VisualCue/CueCollection.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// Compares one cue with every element of a cue collection (the cue's own
// similarity); otherwise the base relator. Stored as its class header.
class evc_CueCollectionRelator
    : public ebs_Stored<evc_CueCollectionRelator,
                        evc_CUE_COLLECTION_RELATOR_ID, evc_Relator> {
 public:
  evc_CueCollectionRelator() {}
  // The reference counter is default-constructed and not copied, so the new object does not take
  // over the count of relatorA.
  evc_CueCollectionRelator(const evc_CueCollectionRelator& relatorA)
      : ert_RefCounter(), ebs_Stored(relatorA) {}
  ~evc_CueCollectionRelator() override {}
  using ebs_Stored::operator=;

  evc_Relator& operator=(const evc_Relator& relatorA) override {
    // The cast selects the ebs_Object overload; without it the call would resolve to this same
    // function and recurse without end.
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  // Nothing to copy, as the class declares no fields.
  virtual evc_CueCollectionRelator& operator=(const evc_CueCollectionRelator&) {
    return *this;
  }
  // simsA[i] = cueA.sim(collectionA.cue(i)).
  virtual ebs_FloatArr& simArr(const evc_Cue& cueA,
                               const evc_CueCollection& collectionA,
                               ebs_FloatArr& simsA) const;
  // The same; the second collection is not used.
  virtual ebs_FloatArr& simArr(const evc_Cue& cueA,
                               const evc_CueCollection& collection1A,
                               const evc_CueCollection& collection2A,
                               ebs_FloatArr& simsA) const;
  // Not available: ert_NotImplementedError.
  virtual ebs_FloatArr& simArrIgnoreId(const evc_IdCue& cueA,
                                       const evc_CueCollection& collectionA,
                                       ebs_FloatArr& simsA) const;
  // simArr(cueA, collection1A, simsA).
  virtual ebs_FloatArr& simArrIgnoreId(const evc_IdCue& cueA,
                                       const evc_CueCollection& collection1A,
                                       const evc_CueCollection& collection2A,
                                       ebs_FloatArr& simsA) const;

  // writeData and readData must stay a matching pair: a field added to one has to appear at the
  // same place in the other.
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_CUECOLLECTIONRELATOR_H_
