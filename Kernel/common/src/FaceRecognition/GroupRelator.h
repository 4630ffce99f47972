#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_GROUPRELATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_GROUPRELATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/Types.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// Compares cues of which one or both may be groups: a group's members are
// compared one by one (nested groups recurse) and their similarities folded
// by the sim type (mean, root mean square, root mean cube, maximum or
// median); two single cues compare through the sub relator, or the first
// cue's own similarity without one. With neg sim handling the mean leaves
// out negative members (only the mean and the maximum allow the flag). Any
// group relator equals any other.
//
// Stored form: short version header 1.01, then "sim type" (by name), "neg
// sim handling", "sub relator"; 1.00 data holds an ignored "sub dim" in
// place of the flag.
class vfr_GroupRelator
    : public ebs_Stored<vfr_GroupRelator, vfr_GROUP_RELATOR_ID, evc_Relator> {
 public:
  static const int32 kVersion = 101;

  vfr_GroupSimType simTypeE = vfr_GS_MAX;
  bool negSimHandlingE = false;
  ebs_ObjectRef subRelatorE;

  vfr_GroupRelator() {}
  vfr_GroupRelator(const vfr_GroupRelator& relatorA) : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfr_GroupRelator(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_GroupRelator() override {}

  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  virtual vfr_GroupRelator& operator=(const vfr_GroupRelator& relatorA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfr_GROUP_RELATOR_ID);
  }
  void free() override {}

  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_GROUPRELATOR_H_
