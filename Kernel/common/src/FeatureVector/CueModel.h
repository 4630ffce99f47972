#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_CUEMODEL_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_CUEMODEL_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FeatureVector/ClassRegistry.h"
#include "Kernel/common/src/FeatureVector/CueInfo.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

// The ordered cue infos a creator samples: they fix the length and layout
// of its feature vector (cue info 0's values first). Abstract; any two cue
// models compare equal.
class vfv_CueModel : public ebs_Stored<vfv_CueModel, vfv_CUE_MODEL_ID> {
 public:
  vfv_CueModel() {}
  vfv_CueModel(const vfv_CueModel&) : ert_RefCounter(), ebs_Stored() {}
  ~vfv_CueModel() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfv_CUE_MODEL_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // ---- The model's own operations, in slot order
  virtual vfv_CueModel& operator=(const vfv_CueModel&) { return *this; }
  virtual int32 size() const = 0;
  virtual vfv_CueInfo cueInfo(int32 indexA) const = 0;
  virtual void getCueInfo(int32 indexA, vfv_CueInfo& infoA) const = 0;
  virtual int32 vecSize(int32 indexA) const = 0;
  // The sum over every cue info (ert_RangeError beyond int32).
  virtual int32 vecSize() const;

  // One node per cue info (id -1, the cue's position), in cue order; the
  // second form only the cue infos of kMinA <= k < kMaxA.
  egp_SpatialGraph spatialGraph() const;
  egp_SpatialGraph spatialGraph(float kMinA, float kMaxA) const;
  // Two nodes per cue info: its position, then its mirror image at x = 0.
  egp_SpatialGraph symmetricSpatialGraph() const;
};

// Cue infos in a list read from a model file. Stored form 1.00: "list = "
// and the list. An index outside the list throws ert_RangeError; an element
// that is no cue info throws the cue info's conversion error when used.
class vfv_CueInfoList
    : public ebs_Stored<vfv_CueInfoList, vfv_CUE_INFO_LIST_ID, vfv_CueModel> {
 public:
  static constexpr int32 kVersion = 100;
  ebs_ObjectList listE;

  vfv_CueInfoList() {}
  vfv_CueInfoList(const vfv_CueInfoList& listA) : ert_RefCounter(), ebs_Stored() {
    operator=(listA);
  }
  explicit vfv_CueInfoList(const ebs_Object& objectA) { operator=(objectA); }
  ~vfv_CueInfoList() override {}
  using ebs_Stored::operator=;
  vfv_CueModel& operator=(const vfv_CueModel& modelA) override {
    static_cast<ebs_Object&>(*this) = modelA;
    return *this;
  }
  // The list, its elements cloned.
  virtual vfv_CueInfoList& operator=(const vfv_CueInfoList& listA);

  int32 size() const override { return listE.size(); }
  vfv_CueInfo cueInfo(int32 indexA) const override;
  void getCueInfo(int32 indexA, vfv_CueInfo& infoA) const override;
  int32 vecSize(int32 indexA) const override;
  using vfv_CueModel::vecSize;
  // The mean score (0 for an empty list).
  float averageScore() const;
  // Reorders the list by score (0 ascending, 1 descending; equal scores in
  // no set order).
  void sortByScore(ebs_SortDir dirA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Element iA as a cue info (index and class checked).
  const vfv_CueInfo& element(int32 iA, const char* sigA) const;
};

// Another cue model doubled: cue 2j is the base model's cue j, cue 2j + 1
// its mirror image at the vertical line x = x center. Stored form 1.00:
// "base model = " and the reference, "x center = ". Without a cue model as
// its base, or for an index outside 0 .. size() - 1, it throws.
class vfv_SymCueModel
    : public ebs_Stored<vfv_SymCueModel, vfv_SYM_CUE_MODEL_ID, vfv_CueModel> {
 public:
  static constexpr int32 kVersion = 100;
  ebs_ObjectRef baseModelE;
  float xCenterE = 0.0f;

  vfv_SymCueModel() {}
  vfv_SymCueModel(const vfv_SymCueModel& modelA) : ert_RefCounter(), ebs_Stored() {
    operator=(modelA);
  }
  explicit vfv_SymCueModel(const ebs_Object& objectA) { operator=(objectA); }
  ~vfv_SymCueModel() override {}
  using ebs_Stored::operator=;
  vfv_CueModel& operator=(const vfv_CueModel& modelA) override {
    static_cast<ebs_Object&>(*this) = modelA;
    return *this;
  }
  virtual vfv_SymCueModel& operator=(const vfv_SymCueModel& modelA);

  int32 size() const override;
  vfv_CueInfo cueInfo(int32 indexA) const override;
  void getCueInfo(int32 indexA, vfv_CueInfo& infoA) const override;
  int32 vecSize(int32 indexA) const override;
  int32 vecSize() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const vfv_CueModel& base(const char* sigA) const;
  void checkIndex(int32 indexA, const char* sigA) const;
};

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_CUEMODEL_H_
