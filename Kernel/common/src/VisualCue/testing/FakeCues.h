#ifndef KERNEL_COMMON_SRC_VISUALCUE_TESTING_FAKECUES_H_
#define KERNEL_COMMON_SRC_VISUALCUE_TESTING_FAKECUES_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// Test classes of the cue module's interfaces, registered in a library of
// their own (28, which no kernel module uses) so that the registry, object
// references and templates can create them by class id.
#define E28_CLASS_LIST(CLASS, ROW) \
  CLASS(e28_FIXED_CUE_ID, e28_FixedCue, evc_Cue)

EBS_DECLARE_CLASS_MODULE(e28, 28 << 12, E28_CLASS_LIST);

// A cue whose flat template has a chosen number of words: w0 the bytes,
// w1 the class id, w2 the value, zeros, the check word last. Its
// similarity to another fixed cue is 1 / (1 + |difference of values|); its
// displacement is (value, -value) with that similarity.
class e28_FixedCue : public ebs_Stored<e28_FixedCue, e28_FIXED_CUE_ID, evc_Cue> {
 public:
  int32 wordsE = 11;
  int32 valueE = 0;

  e28_FixedCue() {}
  e28_FixedCue(int32 wordsA, int32 valueA) : wordsE(wordsA), valueE(valueA) {}
  using ebs_Stored::operator=;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }

  int32 formatId() const override { return 5; }
  int32 exportArrSize() const override { return wordsE; }
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_TESTING_FAKECUES_H_
