#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_FEATURE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_FEATURE_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"

class vcf_Opinion;
class vcf_Patch;
class vcf_Specs;

// A boosted cascade run over integral colour patches (abstract). The kinds
// define the patch size, the evaluations and the turning and mirroring; the
// rest fails by default ("function is not available in <class>").
class vcf_Feature : public ebs_Object {
 public:
  vcf_Feature() {}
  vcf_Feature(const vcf_Feature&) : ert_RefCounter(), ebs_Object() {}
  ~vcf_Feature() override {}

  const ebs_ClassId& pid() const override;
  // A feature of the same class or a derived one, through the typed
  // assignment; anything else throws.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual vcf_Feature& operator=(const vcf_Feature&) { return *this; }

  // Scan step of the detector in patch pixels: floor(2 trans dev).
  virtual int32 stride() const;
  virtual int32 patchWidth() const = 0;
  virtual int32 patchHeight() const = 0;
  virtual int32 atoms() const;
  virtual int32 stages() const;
  virtual int32 activeStages() const;
  virtual float fpr(int32 stagesA) const;
  virtual const vcf_Specs& specs() const;
  virtual void specs(const vcf_Specs& specsA);
  virtual void activeStages(int32 stagesA);
  virtual void resetActiveStages();
  virtual void checkIntegrity() const;
  // Summed activity without thresholds.
  virtual float activity(const vcf_Patch& patchA) const = 0;
  // Full evaluation adding to opinionA; its status: -1 rejected, 0 or 1
  // accepted.
  virtual int32 evaluate(const vcf_Patch& patchA,
                         vcf_Opinion& opinionA) const = 0;
  // With a fresh default opinion.
  virtual int32 evaluate(const vcf_Patch& patchA) const;
  // With the patch's inverse luminance deviation already known (the
  // defaults ignore it).
  virtual int32 evaluate(const vcf_Patch& patchA, float invDevA) const;
  virtual int32 evaluate(const vcf_Patch& patchA, float invDevA,
                         vcf_Opinion& opinionA) const;
  // Turns the cascade in the image plane by a multiple of 90 degrees.
  virtual void roll(float angleA) = 0;
  // Mirrors the cascade (angle 0: left-right).
  virtual void mirror(float angleA) = 0;
};

// What a channel array hands each evaluation to: the detector's feed.
class vcf_FeedReceiver {
 public:
  virtual ~vcf_FeedReceiver() {}
  virtual void feed(const vcf_Patch& patchA, const vcf_Opinion& opinionA,
                    const vcf_Specs& specsA, int32 indexA) const = 0;
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_FEATURE_H_
