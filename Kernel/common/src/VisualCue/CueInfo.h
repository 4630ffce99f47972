#ifndef KERNEL_COMMON_SRC_VISUALCUE_CUEINFO_H_
#define KERNEL_COMMON_SRC_VISUALCUE_CUEINFO_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// The record that travels with one cue through clustering: its known
// cluster and grouping ids on input, the assigned cluster and confidence on
// output. Cluster ids are 1-based, 0 meaning none. Equal to any cue info.
//
// Stored form, short version header 1.00: text a keyed block of "in cluster
// id", "in repel id", "in attract id", "out cluster id" (int64) and "out
// confidence" (float), in any order when read; binary the four int64 and
// the float. The cue pointer is not stored.
class evc_CueInfo : public ebs_Stored<evc_CueInfo, evc_CUE_INFO_ID> {
 public:
  const evc_Cue* cuePtrE = nullptr;  // not owned
  int64 inClusterIdE = 0;
  int64 inRepelIdE = 0;   // same non-zero ids: different clusters
  int64 inAttractIdE = 0;  // same non-zero ids: one cluster
  int64 outClusterIdE = 0;
  float outConfidenceE = 0.0f;

  evc_CueInfo() {}
  evc_CueInfo(const evc_CueInfo& infoA) : ert_RefCounter(), ebs_Stored() {
    operator=(infoA);
  }
  explicit evc_CueInfo(const ebs_Object& objectA) { operator=(objectA); }
  ~evc_CueInfo() override {}
  using ebs_Stored::operator=;

  // All six fields, the cue pointer included.
  virtual evc_CueInfo& operator=(const evc_CueInfo& infoA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(evc_CUE_INFO_ID);
  }
  void free() override {}

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_CUEINFO_H_
