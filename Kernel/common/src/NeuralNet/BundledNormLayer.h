#ifndef KERNEL_COMMON_SRC_NEURALNET_BUNDLEDNORMLAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_BUNDLEDNORMLAYER_H_

#include "Kernel/common/src/NeuralNet/BundledLayerFields.h"
#include "Kernel/common/src/NeuralNet/Net.h"

// Each channel bundle v (f bundle values) of the first x bundles of every
// row of the r area height becomes v / sqrt(|v|^2 + ground), all in single
// precision (the squares summed in order). With ground 0 a bundle of zeros
// becomes NaN values (0 times infinity), as the 8-bit twin's zeros do not.
// The width of r area is not used: each row reads and writes x bundles
// f bundle values. Both windows are checked first; reading refuses
// negative fields. convertToInt8() gives vin_BundledNormInt8Layer with the
// same fields.
//
// Stored form, short version header 1.00: a keyed block of "r area",
// "f bundle", "ground", "x bundles" (labels padded to 12).
class vin_BundledNormLayer
    : public vin_FieldsLayer<vin_Layer<vin_BundledNormLayer, vin_BUNDLED_NORM_LAYER_ID>,
                             vin_NormFields> {
 public:
  vin_BundledNormLayer() {}
  vin_BundledNormLayer(const vin_BundledNormLayer& layerA)
      : ert_RefCounter(), vin_FieldsLayer(layerA) {}
  explicit vin_BundledNormLayer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_BundledNormLayer() override {}

  using vin_Layer::operator=;
  virtual vin_BundledNormLayer& operator=(const vin_BundledNormLayer& layerA) {
    vin_NormFields::operator=(layerA);
    return *this;
  }

  const vin_ImageSize& fArea() const override { return rAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& inA,
              vin_Image& outA) const override;
  float minWeight() const override { return 0; }
  float maxWeight() const override { return 0; }
  bool hasNan() const override { return false; }
  ebs_ObjectRef convertToInt8() const override;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BUNDLEDNORMLAYER_H_
