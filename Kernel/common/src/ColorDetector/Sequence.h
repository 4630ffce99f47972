#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_SEQUENCE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_SEQUENCE_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"
#include "Kernel/common/src/ColorDetector/Feature.h"
#include "Kernel/common/src/ColorDetector/Opinion.h"

// Several cascades chained into one: evaluation runs the first "active
// size" features in order, each continuing the running opinion, and stops at
// the first that does not pass. Stage counts are summed over the features,
// cut across them (activeStages(n)) or, for the pose record, taken from the
// last one. A sequence may hold sequences.
//
// Stored form (1.00): "arr = " and the ebs_ObjectArr of features, "active
// size = ". Reading refuses an element that is not a feature, features of
// different patch sizes (they all read the detector's one patch) and an
// active size outside [-1, n]; -1 means every feature for activeStages()
// and none for evaluation.
class vcf_Sequence
    : public ebs_Stored<vcf_Sequence, vcf_SEQUENCE_ID, vcf_Feature> {
 public:
  static constexpr int32 kVersion = 100;

  vcf_Sequence() {}
  vcf_Sequence(const vcf_Sequence& sequenceA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(sequenceA);
  }
  explicit vcf_Sequence(const ebs_Object& objectA) { operator=(objectA); }
  ~vcf_Sequence() override {}

  // The features (cloned) and the active size; the work opinion stays.
  virtual vcf_Sequence& operator=(const vcf_Sequence& sequenceA);
  using ebs_Stored::operator=;
  vcf_Feature& operator=(const vcf_Feature& featureA) override {
    ebs_Object& self = *this;
    self = featureA;
    return *this;
  }
  void free() override {}

  int32 size() const { return arrE.size(); }
  int32 activeSize() const { return activeSizeE; }
  const vcf_Feature& feature(int32 indexA) const;
  vcf_Feature& feature(int32 indexA);
  // Appends a copy (or a new default object of the class) and makes every
  // feature active.
  void addFeature(const vcf_Feature& featureA);
  void addFeature(const ebs_ClassId& classIdA);

  int32 stride() const override;
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  int32 atoms() const override;
  int32 stages() const override;
  int32 activeStages() const override;
  // The last feature's.
  const vcf_Specs& specs() const override;
  // Every feature's.
  void specs(const vcf_Specs& specsA) override;
  // The first stagesA stages across the features: the feature where the cut
  // falls keeps its part, the ones before it all their stages.
  void activeStages(int32 stagesA) override;
  void resetActiveStages() override;
  void checkIntegrity() const override;
  float activity(const vcf_Patch& patchA) const override;
  int32 evaluate(const vcf_Patch& patchA,
                 vcf_Opinion& opinionA) const override;
  int32 evaluate(const vcf_Patch& patchA) const override;
  int32 evaluate(const vcf_Patch& patchA, float invDevA) const override;
  int32 evaluate(const vcf_Patch& patchA, float invDevA,
                 vcf_Opinion& opinionA) const override;
  void roll(float angleA) override;
  void mirror(float angleA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Evaluation of the active features with the normaliser when invDevA is
  // given.
  int32 run(const vcf_Patch& patchA, const float* invDevA,
            vcf_Opinion& opinionA) const;

  ebs_ObjectArr arrE;
  int32 activeSizeE = 0;
  mutable vcf_Opinion opinionE;
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_SEQUENCE_H_
