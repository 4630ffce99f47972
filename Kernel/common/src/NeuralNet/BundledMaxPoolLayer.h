#ifndef KERNEL_COMMON_SRC_NEURALNET_BUNDLEDMAXPOOLLAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_BUNDLEDMAXPOOLLAYER_H_

#include "Kernel/common/src/NeuralNet/BundledLayerFields.h"
#include "Kernel/common/src/NeuralNet/Net.h"

// Channel-wise float maxima over windows of pool area map positions: window
// (i, j) at (fOff.x + i step.x f bundle, fOff.y + j step.y), channel c of
// it written at (rOff.x + i f bundle + c, rOff.y + j). A value counts only
// when strictly larger than the maximum so far (which starts at the lowest
// finite float), so NaN values are skipped and an empty window writes
// -3.4028235e38. The input region and the output window are checked first;
// reading refuses negative fields, the forward map a negative step.
// convertToInt8() gives vin_BundledMaxPoolInt8Layer with the same fields.
//
// Stored form, short version header 1.00: a keyed block of "f bundle",
// "f area", "pool area", "step", "r area", "steps" (labels padded to 12).
class vin_BundledMaxPoolLayer
    : public vin_FieldsLayer<
          vin_Layer<vin_BundledMaxPoolLayer, vin_BUNDLED_MAX_POOL_LAYER_ID>,
          vin_MaxPoolFields> {
 public:
  vin_BundledMaxPoolLayer() {}
  vin_BundledMaxPoolLayer(const vin_BundledMaxPoolLayer& layerA)
      : ert_RefCounter(), vin_FieldsLayer(layerA) {}
  explicit vin_BundledMaxPoolLayer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_BundledMaxPoolLayer() override {}

  using vin_Layer::operator=;
  virtual vin_BundledMaxPoolLayer& operator=(const vin_BundledMaxPoolLayer& layerA) {
    vin_MaxPoolFields::operator=(layerA);
    return *this;
  }

  const vin_ImageSize& fArea() const override { return fAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& inA,
              vin_Image& outA) const override;
  float minWeight() const override { return 0; }
  float maxWeight() const override { return 0; }
  bool hasNan() const override { return false; }
  ebs_ObjectRef convertToInt8() const override;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BUNDLEDMAXPOOLLAYER_H_
