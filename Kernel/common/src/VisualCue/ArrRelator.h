#ifndef KERNEL_COMMON_SRC_VISUALCUE_ARRRELATOR_H_
#define KERNEL_COMMON_SRC_VISUALCUE_ARRRELATOR_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// Compares one cue with every object of an object collection, each of
// which must be a cue. Equal to any array relator. Stored form: short
// version header 1.00, no fields.
class evc_ArrRelator : public ebs_Stored<evc_ArrRelator, evc_ARR_RELATOR_ID> {
 public:
  evc_ArrRelator() {}
  evc_ArrRelator(const evc_ArrRelator& relatorA)
      : ert_RefCounter(), ebs_Stored(relatorA) {}
  ~evc_ArrRelator() override {}
  using ebs_Stored::operator=;

  virtual evc_ArrRelator& operator=(const evc_ArrRelator&) { return *this; }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(evc_ARR_RELATOR_ID);
  }
  void free() override {}
  // simsA[i] = cueA.sim(object i); an object that is no cue throws
  // ert_Error.
  virtual ebs_FloatArr& sim(const evc_Cue& cueA,
                            const ebs_ObjectCollection& collectionA,
                            ebs_FloatArr& simsA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_ARRRELATOR_H_
