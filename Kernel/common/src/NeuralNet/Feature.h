#ifndef KERNEL_COMMON_SRC_NEURALNET_FEATURE_H_
#define KERNEL_COMMON_SRC_NEURALNET_FEATURE_H_

#include "Kernel/common/src/NeuralNet/Image.h"
#include "Kernel/common/src/NeuralNet/Net.h"
#include "Kernel/common/src/NeuralNet/NetFeature.h"

// A float network as a cascade stage (NetFeature.h). The patch image holds
// (p - 128) * 0.0078 for grey value p, or, with "normalize variance", the
// patch less its mean times 1 / sqrt(variance + "ground variance"), the
// variance floored at "min variance" (scale 0 when it is not positive).
// A stored network of any class is kept as it is; checkIntegrity and the
// evaluations refuse one that is no vin_Net.
class vin_Feature
    : public vin_NetFeature<vin_Feature, vin_FEATURE_ID, vin_Net, vin_Image, vin_NET_ID> {
 public:
  vin_Feature() {}
  vin_Feature(const vin_Feature& featureA) : ert_RefCounter(), vin_NetFeature() {
    operator=(featureA);
  }
  explicit vin_Feature(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_Feature() override {}

  using vin_NetFeature::operator=;
  virtual vin_Feature& operator=(const vin_Feature& featureA) {
    if (this != &featureA) assignFields(featureA);
    return *this;
  }

  // The patch's image at the patch's own size.
  void createImage(const vlf_Patch& patchA, vin_Image& imageA) const;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_FEATURE_H_
