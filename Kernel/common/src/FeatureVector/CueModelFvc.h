#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_CUEMODELFVC_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_CUEMODELFVC_H_

#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/FeatureVector/ClassRegistry.h"
#include "Kernel/common/src/FeatureVector/CueModel.h"

// The base of the creators whose vector a cue model lays out: abstract, no
// fields. Its creators keep their model in a reference and answer the pair
// below with it; they take vfr_CreatorFrame<Self, id, vfv_CueModelFvc> as
// their frame and forward this class's typed assignment to the converting
// one as well.
class vfv_CueModelFvc
    : public ebs_Stored<vfv_CueModelFvc, vfv_CUE_MODEL_FVC_ID,
                        vfr_FeatureVectorCreator> {
 public:
  vfv_CueModelFvc() {}
  vfv_CueModelFvc(const vfv_CueModelFvc&) : ert_RefCounter(), ebs_Stored() {}
  ~vfv_CueModelFvc() override {}
  using ebs_Stored::operator=;
  vfr_FeatureVectorCreator& operator=(
      const vfr_FeatureVectorCreator& creatorA) override {
    static_cast<ebs_Object&>(*this) = creatorA;
    return *this;
  }
  void free() override {}

  // ---- Own operations, in slot order
  virtual vfv_CueModelFvc& operator=(const vfv_CueModelFvc&) { return *this; }
  // The model held, or null when the reference is empty.
  virtual const vfv_CueModel* cueModel() const = 0;
  // Holds a copy of modelA in place of the model.
  virtual void cueModel(const vfv_CueModel& modelA) = 0;

  // The class header alone; creators store their own version and fields.
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_CUEMODELFVC_H_
