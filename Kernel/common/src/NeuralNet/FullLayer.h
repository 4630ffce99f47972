#ifndef KERNEL_COMMON_SRC_NEURALNET_FULLLAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_FULLLAYER_H_

#include "Kernel/common/src/NeuralNet/ImageArr.h"
#include "Kernel/common/src/NeuralNet/Net.h"

// The fully connected float layer: result (u, v) is the dot product of the
// f area window at fOff with weight image v r area.w + u (rows in float,
// summed in double, rounded to float); no bias, no activation. The
// gradient images are kept, stored and copied with the layer but used by
// neither the forward map nor the conversion; free() releases them only.
//
// Reading and assigning refuse fewer weight images than result values and
// weight images not of the f area size; the forward map checks both windows
// first. convertToInt8() gives vin_FullInt8Layer with one exponent per
// weight image.
//
// Stored form, short version header 1.00: a keyed block of "f area",
// "r area", "weight image arr", "grad image arr", "r exp" (labels padded to
// 19).
class vin_FullLayer : public vin_Layer<vin_FullLayer, vin_FULL_LAYER_ID> {
 public:
  vin_ImageSize fAreaE;
  vin_ImageSize rAreaE;
  vin_ImageArr weightImageArrE;
  vin_ImageArr gradImageArrE;
  int32 rExpE = -6;

  vin_FullLayer() {}
  vin_FullLayer(const vin_FullLayer& layerA) : ert_RefCounter(), vin_Layer() {
    operator=(layerA);
  }
  explicit vin_FullLayer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_FullLayer() override {}

  using vin_Layer::operator=;
  virtual vin_FullLayer& operator=(const vin_FullLayer& layerA);
  void free() override { gradImageArrE.free(); }

  const vin_ImageSize& fArea() const override { return fAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& inA,
              vin_Image& outA) const override;
  float minWeight() const override { return weightImageArrE.min(); }
  float maxWeight() const override { return weightImageArrE.max(); }
  bool hasNan() const override { return weightImageArrE.hasNan(); }
  ebs_ObjectRef convertToInt8() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_FULLLAYER_H_
