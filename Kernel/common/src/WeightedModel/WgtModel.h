#ifndef KERNEL_COMMON_SRC_WEIGHTEDMODEL_WGTMODEL_H_
#define KERNEL_COMMON_SRC_WEIGHTEDMODEL_WGTMODEL_H_

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/SdkPlugins/Model.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/WeightedModel/ClassRegistry.h"
#include "Kernel/common/src/WeightedModel/WgtCue.h"

// A person's gallery model: weighted cues under text keys. Index i is the
// set's own order of entries (the same for keys and entries), and changes
// as entries come and go.
//
// Stored form, short version header 1.00: a keyed block with "wgt cue set
// =" (an ebs_ObjectSSet; reading refuses entries that are no weighted cue);
// binary the set.
class vmm_WgtModel : public ebs_Stored<vmm_WgtModel, vmm_WGT_MODEL_ID, vcv_Model> {
 public:
  ebs_ObjectSSet wgtCueSetE;

  vmm_WgtModel() {}
  vmm_WgtModel(const vmm_WgtModel&) = default;
  explicit vmm_WgtModel(const ebs_Object& objectA) { operator=(objectA); }
  ~vmm_WgtModel() override {}
  using ebs_Stored::operator=;
  vcv_Model& operator=(const vcv_Model& modelA) override {
    operator=(static_cast<const ebs_Object&>(modelA));
    return *this;
  }
  virtual vmm_WgtModel& operator=(const vmm_WgtModel& modelA) = default;
  // Empties the model.
  void free() override { wgtCueSetE.free(); }

  int32 size() const override { return wgtCueSetE.size(); }
  // Entry iA (0 <= iA < size(), else ert_RangeError).
  const ebs_String& key(int32 indexA) const override;
  const evc_Cue& cueByIndex(int32 indexA) const override;
  bool contains(const ebs_String& keyA) const override {
    return wgtCueSetE.contains(keyA);
  }
  int32 index(const ebs_String& keyA) const override {
    return wgtCueSetE.index(keyA);
  }
  // An absent key throws the set's "is not contained".
  const evc_Cue& cueByKey(const ebs_String& keyA) const override;
  // An absent key or index changes nothing.
  void removeByKey(const ebs_String& keyA) override;
  void removeByIndex(int32 indexA) override;
  // A clone of cueA under the key; the weight stays.
  void replace(const ebs_String& keyA, const evc_Cue& cueA) override;

  // Stores a clone of cueA with the weight, adding or overwriting the entry.
  void set(const ebs_String& keyA, const evc_Cue& cueA, double weightA);
  // The weighted cue of entry iA.
  const vmm_WgtCue& wgtCue(int32 indexA) const;
  // The weights in index order; the setter refuses a vector of another size
  // ("size mismatch") and then changes nothing.
  ets_DoubleVec wgtVec() const;
  void wgtVec(const ets_DoubleVec& vecA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vmm_WgtCue& entry(int32 indexA);
};

#endif  // KERNEL_COMMON_SRC_WEIGHTEDMODEL_WGTMODEL_H_
