#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_SEQUENCE_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_SEQUENCE_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/LocalFeature/Feature.h"

// Cascades chained into one: the first active-size members are evaluated
// in turn into the same opinion, so running activity, confidence and stage
// counters continue from member to member, and the first member that does
// not answer 0 ends the sequence. Counts are sums over the members; a
// stage count is spread over them in order. The sequence owns (and copies)
// its members. Stored form 1.00: "arr = " with the members, "active size
// = "; reading refuses members that are no cascades and an active size
// outside 0 to the member count.
class vlf_Sequence
    : public ebs_Stored<vlf_Sequence, vlf_SEQUENCE_ID, vlf_Feature> {
 public:
  static constexpr int32 kVersion = 100;
  ebs_ObjectArr arrE;
  int32 activeSizeE = 0;

  vlf_Sequence() {}
  vlf_Sequence(const vlf_Sequence& sequenceA) : ert_RefCounter(), ebs_Stored() {
    operator=(sequenceA);
  }
  explicit vlf_Sequence(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_Sequence() override {}
  using ebs_Stored::operator=;
  vlf_Feature& operator=(const vlf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  // The members (cloned) and the active size; not the working opinion.
  virtual vlf_Sequence& operator=(const vlf_Sequence& sequenceA);

  int32 size() const { return arrE.size(); }
  vlf_Feature& member(int32 iA) { return static_cast<vlf_Feature&>(arrE.object(iA)); }
  const vlf_Feature& member(int32 iA) const {
    return static_cast<const vlf_Feature&>(arrE.object(iA));
  }
  // Appends a copy of the feature (or a new object of the class, which
  // must be a cascade); every member is then active.
  void addFeature(const vlf_Feature& featureA);
  void addFeature(const ebs_ClassId& classIdA);

  int32 stride() const override;
  int32 atoms() const override;
  int32 stages() const override;
  int32 activeStages() const override;
  const vlf_Specs& specs() const override;
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  void specs(const vlf_Specs& specsA) override;
  void activeStages(int32 stagesA) override;
  void resetActiveStages() override;
  void checkIntegrity() const override;
  float activity(const vlf_Patch& patchA) const override;
  int32 evaluate(const vlf_Patch& patchA,
                 vlf_Opinion& opinionA) const override;
  int32 evaluate(const vlf_Patch& patchA) const override;
  int32 evaluate(const vlf_Patch& patchA, float invDevA) const override;
  int32 evaluate(const vlf_Patch& patchA, float invDevA,
                 vlf_Opinion& opinionA) const override;
  void roll(float angleA) override;
  void mirror(float angleA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The members taking part, never more than there are.
  int32 activeMembers() const;
  // The working opinion of the forms without one, reset to a rejection.
  vlf_Opinion& freshWorking() const;

  mutable vlf_Opinion workingE;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_SEQUENCE_H_
