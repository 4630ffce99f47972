#ifndef KERNEL_COMMON_SRC_VISUALCUE_CUEARR_H_
#define KERNEL_COMMON_SRC_VISUALCUE_CUEARR_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/VisualCue/CueCollection.h"

// The general cue collection: any cues, each owned by one element of an
// object array, exported as one nested flat template:
//   w0 4 * N bytes, N = 4 + the elements' words; w1 0x15007; w2 the element
//   count; w3 the check word, c - 1 - (w0 + w1 + w2), which makes all words,
//   the nested ones included, sum to 0xFFFFFFFF; from w4 the elements'
//   templates one after another.
// Import reads nothing past the template's own words (w0 >> 2, at most the
// caller's): a count or a nested size running past them is "Buffer too
// small", a nested class that is no cue (or an unknown id, or nesting deeper
// than 64 arrays) "Data Corrupt".
//
// Stored form: the class header, then the element array's complete stored
// form (an ebs_ObjectArr, header included); no version. Every element read
// must be a cue.
class evc_CueArr : public ebs_Stored<evc_CueArr, evc_CUE_ARR_ID, evc_CueCollection> {
 public:
  ebs_ObjectArr arrE;

  evc_CueArr() {}
  evc_CueArr(const evc_CueArr& arrA) : ert_RefCounter(), ebs_Stored() {
    operator=(arrA);
  }
  explicit evc_CueArr(const ebs_Object& objectA) { operator=(objectA); }
  ~evc_CueArr() override {}
  using ebs_Stored::operator=;

  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  evc_CueCollection& operator=(const evc_CueCollection& collectionA) override {
    operator=(static_cast<const ebs_Object&>(collectionA));
    return *this;
  }
  // Clones every element's cue.
  virtual evc_CueArr& operator=(const evc_CueArr& arrA);

  void collectivate() override { arrE.collectivate(); }
  // Removes all elements.
  void free() override { arrE.free(); }
  int32 size() const override { return arrE.size(); }
  const evc_Cue& cue(int32 iA) const override;
  // Keeps the count; every element becomes a new default cue of the class.
  evc_CueArr& init(const ebs_ClassId& classIdA);

  int32 exportArrSize() const override;
  // A buffer of fewer words than exportArrSize() is refused before anything
  // is written.
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_CUEARR_H_
