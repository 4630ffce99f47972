#ifndef KERNEL_COMMON_SRC_NEURALNET_BUNDLEDNORMINT8LAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_BUNDLEDNORMINT8LAYER_H_

#include "Kernel/common/src/NeuralNet/BundledLayerFields.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"

// Each pixel's channel vector v (one bundle) becomes v / sqrt(|v|^2 +
// ground) at exponent -7, through one integer 16.16 scale per bundle.
// A bundle whose softened length is 0 (ground 0 and all zeros, or a
// negative ground) writes zeros. Both windows are checked first; reading
// refuses negative fields.
//
// Stored form, short version header 1.00: a keyed block of "r area",
// "f bundle", "ground", "x bundles" (labels padded to 12).
class vin_BundledNormInt8Layer
    : public vin_FieldsLayer<
          vin_Int8Layer<vin_BundledNormInt8Layer, vin_BUNDLED_NORM_INT8_LAYER_ID>,
          vin_NormFields> {
 public:
  vin_BundledNormInt8Layer() {}
  vin_BundledNormInt8Layer(const vin_BundledNormInt8Layer& layerA)
      : ert_RefCounter(), vin_FieldsLayer(layerA) {}
  explicit vin_BundledNormInt8Layer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_BundledNormInt8Layer() override {}

  using vin_Int8Layer::operator=;
  virtual vin_BundledNormInt8Layer& operator=(const vin_BundledNormInt8Layer& layerA) {
    vin_NormFields::operator=(layerA);
    return *this;
  }

  const vin_ImageSize& fArea() const override { return rAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Int8Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
              const vin_Int8Image& inA, vin_Int8Image& outA,
              ebs_ObjectStack& stackA) const override;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BUNDLEDNORMINT8LAYER_H_
