#ifndef KERNEL_COMMON_SRC_VISUALCUE_CUECOLLECTION_H_
#define KERNEL_COMMON_SRC_VISUALCUE_CUECOLLECTION_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// A cue made of an ordered list of cues (one per landmark or node, as a
// rule). Against another collection it is the mean over the pairs both
// have; against a single cue the mean over its elements. It works only
// through size() and cue(i), so a subclass may hand out one reused cue:
// use a returned cue before asking for the next.
class evc_CueCollection
    : public ebs_Stored<evc_CueCollection, evc_CUE_COLLECTION_ID, evc_Cue> {
 public:
  evc_CueCollection() {}
  evc_CueCollection(const evc_CueCollection& collectionA)
      : ert_RefCounter(), ebs_Stored(collectionA) {}
  ~evc_CueCollection() override {}
  using ebs_Stored::operator=;

  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  // Changes nothing.
  virtual evc_CueCollection& operator=(const evc_CueCollection&) { return *this; }
  virtual int32 size() const = 0;
  // Element iA, 0 <= iA < size(); others throw ert_RangeError.
  virtual const evc_Cue& cue(int32 iA) const = 0;
  // simsA[i] = cue(i).disp(otherA.cue(i), dispsA[i]) over this collection's
  // size; an other collection with fewer cues throws ert_RangeError before
  // anything changes. Returns dispsA.
  virtual ets_Float2DVecArr& dispArr(const evc_CueCollection& otherA,
                                     ets_Float2DVecArr& dispsA,
                                     ebs_FloatArr& simsA) const;

  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const override;
  // The first element's transform; none for an empty collection.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  // Throws ert_RangeError unless 0 <= iA < size(), naming signatureA.
  void checkIndex(int32 iA, const char* signatureA) const;

  // No data of its own: the class header alone.
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

// Shared pointer to a cue collection.
class evc_CueCollectionPtr
    : public evc_ClassPtr<evc_CueCollection, evc_CUE_COLLECTION_ID> {
 public:
  evc_CueCollectionPtr() {}
  evc_CueCollectionPtr(const evc_CueCollectionPtr& ptrA) : evc_ClassPtr(ptrA) {}
  ~evc_CueCollectionPtr() override {}
  evc_CueCollectionPtr& operator=(const evc_CueCollectionPtr& ptrA) {
    evc_ClassPtr::operator=(ptrA);
    return *this;
  }
  // Null makes this pointer null; a collection is shared; anything else
  // throws ert_Error and changes nothing.
  evc_CueCollectionPtr& operator=(const ebs_ObjectPtr& ptrA) {
    attachChecked(ptrA,
                  "evc_CueCollectionPtr& evc_CueCollectionPtr::operator=( "
                  "const ebs_ObjectPtr& objectPtrA ): cannot assign pointer "
                  "to '%s'");
    return *this;
  }
  // A new default collection of the class, held by this pointer alone.
  evc_CueCollectionPtr& create(const ebs_ClassId& classIdA) {
    createChecked(classIdA,
                  "evc_CueCollectionPtr& evc_CueCollectionPtr::create( const "
                  "ebs_ClassId& classIdA ): classIdA '%s' is not a cue "
                  "collection");
    return *this;
  }
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_CUECOLLECTION_H_
