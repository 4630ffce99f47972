#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_TESTING_FAKEFEATURES_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_TESTING_FAKEFEATURES_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/ColorDetector/Feature.h"
#include "Kernel/common/src/ColorDetector/Opinion.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/ColorDetector/Specs.h"

// Features made for tests, in library 25 of the kernel branch (names
// "e15_"), registered like real classes so channel arrays copy and read
// them.
#define E15_CLASS_LIST(CLASS, ROW) \
  CLASS(e15_FAKE_FEATURE_ID, e15_FakeFeature, vcf_Feature)

// e15_init: once only, vcf_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e15, 15 << 12, E15_CLASS_LIST);

// A cascade that accepts a patch when the mean luminance is at least its
// threshold, records the turns and mirrors applied to it (its pose record
// turns with it) and counts its evaluations. Tag, patch size, threshold and
// pose record are stored; the records are copied with it.
class e15_FakeFeature
    : public ebs_Stored<e15_FakeFeature, e15_FAKE_FEATURE_ID, vcf_Feature> {
 public:
  int32 tagE = 0;
  int32 widthE = 8;
  int32 heightE = 8;
  float thresholdE = 0;
  vcf_Specs specsE;
  int32 activeStagesE = 5;
  std::vector<float> rollsE;
  std::vector<float> mirrorsE;
  mutable int32 evaluationsE = 0;

  e15_FakeFeature() {}
  e15_FakeFeature(int32 tagA, const vcf_Specs& specsA) : tagE(tagA) {
    specsE = specsA;
  }
  using ebs_Stored::operator=;
  vcf_Feature& operator=(const vcf_Feature& featureA) override {
    ebs_Object::operator=(featureA);
    return *this;
  }

  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  int32 stages() const override { return 5; }
  int32 activeStages() const override { return activeStagesE; }
  void activeStages(int32 stagesA) override { activeStagesE = stagesA; }
  const vcf_Specs& specs() const override { return specsE; }
  float activity(const vcf_Patch& patchA) const override;
  int32 evaluate(const vcf_Patch& patchA,
                 vcf_Opinion& opinionA) const override;
  using vcf_Feature::evaluate;
  void roll(float angleA) override;
  void mirror(float angleA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A pose record of the given pose with a roll deviation.
vcf_Specs e15_specs(float tiltA, float panA, float rollA, float rollDevA);

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_TESTING_FAKEFEATURES_H_
