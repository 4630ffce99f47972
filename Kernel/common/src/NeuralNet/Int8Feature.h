#ifndef KERNEL_COMMON_SRC_NEURALNET_INT8FEATURE_H_
#define KERNEL_COMMON_SRC_NEURALNET_INT8FEATURE_H_

#include "Kernel/common/src/NeuralNet/Int8Image.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"
#include "Kernel/common/src/NeuralNet/NetFeature.h"

// The binary exponent of a positive scale: scaleA = u * 2^t with u in
// (0.25, 0.5] (u doubled while below 0.5, then halved while above it).
// Returns u and sets t. A scale that is not positive and finite has no such
// form: it gives u = 0 and t = 0 (the image it scales is all 0).
float vin_exponentSearch(float scaleA, int32& tA);

// An 8-bit network as a cascade stage (NetFeature.h). The patch image holds
// p - 128 at exponent -7, or, with "normalize variance", (q - mean) * u at
// exponent t for q = p - 128, where u 2^t = 1 / sqrt(variance + "ground
// variance") (vin_exponentSearch), rounded half to even and saturated to
// [-128, 127]; "min variance" is stored but not applied, and a variance that
// is not positive gives an all-zero image at exponent 0.
//
// A float network read from a stream is replaced by its 8-bit twin
// (convertToInt8); any other class that is no vin_Int8Net is refused.
class vin_Int8Feature : public vin_NetFeature<vin_Int8Feature, vin_INT8_FEATURE_ID, vin_Int8Net,
                                              vin_Int8Image, vin_INT8_NET_ID> {
 public:
  vin_Int8Feature() {}
  vin_Int8Feature(const vin_Int8Feature& featureA) : ert_RefCounter(), vin_NetFeature() {
    operator=(featureA);
  }
  explicit vin_Int8Feature(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_Int8Feature() override {}

  using vin_NetFeature::operator=;
  virtual vin_Int8Feature& operator=(const vin_Int8Feature& featureA) {
    if (this != &featureA) assignFields(featureA);
    return *this;
  }

  void createImage(const vlf_Patch& patchA, vin_Int8Image& imageA) const;

  // The read network: a float one becomes its twin, another class throws.
  void adoptNet();
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_INT8FEATURE_H_
