#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROWSTAMPCLUSTERER_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROWSTAMPCLUSTERER_H_

#include "Kernel/common/src/FaceRecognition/SowGrowClusterer.h"

// The same clustering that keeps templates of one source image (equal
// non-zero image stamps) apart unless they are near-duplicates.
class vfr_SowGrowStampClusterer
    : public vfr_SowGrowClustererFrame<vfr_SowGrowStampClusterer,
                                       vfr_SOW_GROW_STAMP_CLUSTERER_ID, true> {
 public:
  vfr_SowGrowStampClusterer() {}
  vfr_SowGrowStampClusterer(const vfr_SowGrowStampClusterer& clustererA)
      : ert_RefCounter(), vfr_SowGrowClustererFrame() {
    operator=(clustererA);
  }
  explicit vfr_SowGrowStampClusterer(const ebs_Object& objectA) {
    operator=(objectA);
  }
  using vfr_SowGrowClustererFrame::operator=;
  virtual vfr_SowGrowStampClusterer& operator=(
      const vfr_SowGrowStampClusterer& clustererA) {
    settingsE = clustererA.settingsE;
    return *this;
  }
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROWSTAMPCLUSTERER_H_
