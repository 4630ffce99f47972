#ifndef KERNEL_COMMON_SRC_WEIGHTEDMODEL_WGTCUE_H_
#define KERNEL_COMMON_SRC_WEIGHTEDMODEL_WGTCUE_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/VisualCue/Cue.h"
#include "Kernel/common/src/WeightedModel/ClassRegistry.h"

// One template of a weighted model and its weight. The template is owned:
// copies clone it. Any two weighted cues compare equal (a class test).
//
// Stored form, short version header 1.00: a keyed block of "cue ref =" (a
// reference; reading refuses an object that is no cue) and "weight ="
// (double); binary the reference and the double.
class vmm_WgtCue : public ebs_Stored<vmm_WgtCue, vmm_WGT_CUE_ID> {
 public:
  ebs_ObjectRef cueRefE;
  double weightE = 1.0;

  vmm_WgtCue() {}
  vmm_WgtCue(const evc_Cue& cueA, double weightA);
  vmm_WgtCue(const vmm_WgtCue&) = default;
  explicit vmm_WgtCue(const ebs_Object& objectA) { operator=(objectA); }
  ~vmm_WgtCue() override {}
  virtual vmm_WgtCue& operator=(const vmm_WgtCue& cueA) = default;
  using ebs_Stored::operator=;

  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vmm_WGT_CUE_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // The template; an empty reference throws ert_Error behind signatureA.
  const evc_Cue& cue(const char* signatureA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_WEIGHTEDMODEL_WGTCUE_H_
