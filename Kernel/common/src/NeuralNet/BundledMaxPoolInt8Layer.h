#ifndef KERNEL_COMMON_SRC_NEURALNET_BUNDLEDMAXPOOLINT8LAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_BUNDLEDMAXPOOLINT8LAYER_H_

#include "Kernel/common/src/NeuralNet/BundledLayerFields.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"

// Channel-wise maxima over windows of pool area pixels: window (x, y) at
// (fOff.x + x step.x f bundle, fOff.y + y step.y), output pixel at
// (rOff.x + x f bundle, rOff.y + y), the input's exponent kept. Pools of
// 2 x 2 and 3 x 3 use the fixed-size window maxima (same bytes). The input
// region and output window are checked first; reading refuses negative
// fields.
//
// Stored form, short version header 1.00: a keyed block of "f bundle",
// "f area", "pool area", "step", "r area", "steps" (labels padded to 12).
class vin_BundledMaxPoolInt8Layer
    : public vin_FieldsLayer<
          vin_Int8Layer<vin_BundledMaxPoolInt8Layer, vin_BUNDLED_MAX_POOL_INT8_LAYER_ID>,
          vin_MaxPoolFields> {
 public:
  vin_BundledMaxPoolInt8Layer() {}
  vin_BundledMaxPoolInt8Layer(const vin_BundledMaxPoolInt8Layer& layerA)
      : ert_RefCounter(), vin_FieldsLayer(layerA) {}
  explicit vin_BundledMaxPoolInt8Layer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_BundledMaxPoolInt8Layer() override {}

  using vin_Int8Layer::operator=;
  virtual vin_BundledMaxPoolInt8Layer& operator=(const vin_BundledMaxPoolInt8Layer& layerA) {
    vin_MaxPoolFields::operator=(layerA);
    return *this;
  }

  const vin_ImageSize& fArea() const override { return fAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Int8Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
              const vin_Int8Image& inA, vin_Int8Image& outA,
              ebs_ObjectStack& stackA) const override;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BUNDLEDMAXPOOLINT8LAYER_H_
