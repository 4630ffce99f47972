/*
 * Applies tanh to each float and builds the 8-bit layer that does the same on bytes.
 */
#ifndef KERNEL_COMMON_SRC_NEURALNET_TANHLAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_TANHLAYER_H_

#include "Kernel/common/src/NeuralNet/ElementLayer.h"
#include "Kernel/common/src/NeuralNet/TanhInt8Layer.h"

// Element-wise float layer: tanh(x) (vin_tanh, so +-1 beyond the double
// exponential's range). Its 8-bit twin is vin_TanhInt8Layer.
class vin_TanhLayer : public vin_ElementLayer<vin_TanhLayer, vin_TANH_LAYER_ID> {
 public:
  vin_TanhLayer() {}
  // Starts from default-constructed bases, leaving layerA's reference counter behind, and takes
  // the area through operator=.
  vin_TanhLayer(const vin_TanhLayer& layerA) : ert_RefCounter(), vin_ElementLayer() {
    operator=(layerA);
  }
  explicit vin_TanhLayer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_TanhLayer() override {}
  using vin_ElementLayer::operator=;
  virtual vin_TanhLayer& operator=(const vin_TanhLayer& layerA) {
    rAreaE = layerA.rAreaE;
    return *this;
  }

  float value(float xA, int32, int32) const { return vin_tanh(xA); }
  // Id and template argument have to be changed together, as both select the 8-bit class.
  ebs_ObjectRef convertToInt8() const override {
    return convertArea<vin_TanhInt8Layer>(vin_TANH_INT8_LAYER_ID);
  }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_TANHLAYER_H_
