#ifndef KERNEL_COMMON_SRC_VISUALCUE_CUE_H_
#define KERNEL_COMMON_SRC_VISUALCUE_CUE_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

class evc_Relator;

// A feature descriptor that a relator compares with another cue of its kind
// (a similarity, as a rule in [0, 1]) and that can leave the object system
// as a flat template of 32-bit words. The base holds no data; each operation
// below has the behaviour a concrete cue inherits unless it overrides it:
// the queries answer "none" (-1, 0 words, no transform), the rest refuse.
class evc_Cue : public ebs_Stored<evc_Cue, evc_CUE_ID> {
 public:
  evc_Cue() {}
  evc_Cue(const evc_Cue& cueA) : ert_RefCounter(), ebs_Stored(cueA) {}
  ~evc_Cue() override {}
  using ebs_Stored::operator=;

  // Changes nothing; concrete cues forward it to their converting
  // assignment.
  virtual evc_Cue& operator=(const evc_Cue& cueA);
  // Which extraction made the cue; cues compare only with equal ids. -1:
  // no format.
  virtual int32 formatId() const { return -1; }
  // -1: no score.
  virtual float score() const { return -1.0f; }
  virtual void score(float scoreA);
  // Words of the flat template; 0: the cue has none.
  virtual int32 exportArrSize() const { return 0; }
  // Writes the template into arrA (arrSizeA words); returns the words
  // written.
  virtual int32 exportArr(uint32* arrA, int32 arrSizeA) const;
  // Reads a template of at most arrSizeA words; returns the words used.
  virtual int32 importArr(const uint32* arrA, int32 arrSizeA);
  virtual float sim(const evc_Cue& cueA) const;
  // relatorA.sim(*this, cueA).
  virtual float sim(const evc_Cue& cueA, const evc_Relator& relatorA) const;
  // Similarity and the shift in pixels that best aligns the two cues.
  virtual float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const;
  // Per-component relation of the two cues.
  virtual void vec(const evc_Cue& cueA, ets_FloatVec& vecA) const;
  // A transform that computes cues of this kind from images; none here.
  virtual ebs_ObjectPtr createTrafo(int32 precisionA) const;
};

// Shared pointer to a cue.
class evc_CuePtr : public ert_TmplPtr<evc_Cue> {
 public:
  evc_CuePtr() {}
  evc_CuePtr(evc_Cue* cueA) : ert_TmplPtr<evc_Cue>(cueA) {}
  evc_CuePtr(const evc_CuePtr& ptrA) : ert_TmplPtr<evc_Cue>(ptrA) {}
  ~evc_CuePtr() override {}
  evc_CuePtr& operator=(const evc_CuePtr& ptrA) {
    ert_TmplPtr<evc_Cue>::operator=(ptrA);
    return *this;
  }

  // A new default cue of the class, held by this pointer alone. A class
  // that is no cue throws ert_Error and the pointer keeps what it held.
  evc_CuePtr& create(const ebs_ClassId& classIdA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_CUE_H_
