#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_FEATURE_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_FEATURE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"

// A classifier of bit patches: one word per patch column, bit k of a word
// being row k of the window (Scanner.h). It reads words 0 .. patchWidth - 1
// and bits 0 .. patchHeight - 1 only, and scores with an activity.
class vbf_Feature : public ebs_Stored<vbf_Feature, vbf_FEATURE_ID> {
 public:
  vbf_Feature() {}
  vbf_Feature(const vbf_Feature& featureA)
      : ert_RefCounter(), ebs_Stored(featureA) {}
  ~vbf_Feature() override {}

  using ebs_Stored::operator=;
  // True for any feature.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vbf_FEATURE_ID);
  }

  virtual int32 patchWidth() const = 0;
  virtual int32 patchHeight() const = 0;
  virtual float activity(const uint32* patchA) const = 0;
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_FEATURE_H_
