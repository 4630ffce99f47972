#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_GROUPCUE_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_GROUPCUE_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/CueCollection.h"

// Several templates of one face as one cue. Its similarity to another group
// is the best of its members' similarities to the other's members, to a
// single cue the best of its members' similarities to it, never below 0.
// It has no flat template. Any group equals any other.
//
// Stored form: short version header 1.00, then "cue arr" (the members).
class vfr_GroupCue
    : public ebs_Stored<vfr_GroupCue, vfr_GROUP_CUE_ID, evc_CueCollection> {
 public:
  static const int32 kVersion = 100;

  ebs_ObjectArr cueArrE;

  vfr_GroupCue() {}
  vfr_GroupCue(const vfr_GroupCue& cueA) : ert_RefCounter(), ebs_Stored() { operator=(cueA); }
  explicit vfr_GroupCue(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_GroupCue() override {}

  using ebs_Stored::operator=;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  evc_CueCollection& operator=(const evc_CueCollection& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  virtual vfr_GroupCue& operator=(const vfr_GroupCue& cueA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfr_GROUP_CUE_ID);
  }
  void free() override { cueArrE.free(); }

  int32 size() const override { return cueArrE.size(); }
  // Member iA; a member that is no cue throws.
  const evc_Cue& cue(int32 iA) const override;
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_GROUPCUE_H_
