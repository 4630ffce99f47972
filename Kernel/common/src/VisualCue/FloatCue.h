#ifndef KERNEL_COMMON_SRC_VISUALCUE_FLOATCUE_H_
#define KERNEL_COMMON_SRC_VISUALCUE_FLOATCUE_H_

#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// A plain feature vector tagged with the format id of its producer, compared
// by correlation through a Fermi map whose centre and steepness travel with
// the cue. It has no flat template of its own (compact cues carry it).
//
// Stored form, short version header 1.02: "vec =" (the vector's own form),
// "format id =", "fermi center =", "fermi factor ="; binary the vector, the
// int32 id and the two floats. Version 1.00 holds the vector alone, 1.01
// adds the format id; fields a version lacks keep their values.
class evc_FloatCue : public ebs_Stored<evc_FloatCue, evc_FLOAT_CUE_ID, evc_Cue> {
 public:
  int32 formatIdE = 0;
  float fermiCenterE = 0.0f;  // correlation at which the similarity is 1/2
  float fermiFactorE = 20.0f;
  ets_FloatVec vecE;

  evc_FloatCue() {}
  evc_FloatCue(const evc_FloatCue& cueA) : ert_RefCounter(), ebs_Stored() {
    operator=(cueA);
  }
  explicit evc_FloatCue(const ebs_Object& objectA) { operator=(objectA); }
  ~evc_FloatCue() override {}
  using ebs_Stored::operator=;

  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  virtual evc_FloatCue& operator=(const evc_FloatCue& cueA);
  // Releases the vector's storage.
  void free() override { vecE.deletePtrs(); }
  int32 formatId() const override { return formatIdE; }
  // F(beta (c - mu)) with mu and beta the means of both cues' centres and
  // factors and c the dot product of the vectors; of vectors of different
  // sizes only the overlap enters, the longer one renormalised over it.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  // The element-wise products over the smaller size.
  void vec(const evc_Cue& cueA, ets_FloatVec& vecA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_FLOATCUE_H_
