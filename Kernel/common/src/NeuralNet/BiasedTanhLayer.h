#ifndef KERNEL_COMMON_SRC_NEURALNET_BIASEDTANHLAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_BIASEDTANHLAYER_H_

#include "Kernel/common/src/NeuralNet/BiasedTanhInt8Layer.h"
#include "Kernel/common/src/NeuralNet/ElementLayer.h"

// Element-wise float layer: tanh(x + bias(u, v)), the sum in single
// precision (vin_tanh). Its 8-bit twin is vin_BiasedTanhInt8Layer with the
// bias converted at its own exponent.
class vin_BiasedTanhLayer
    : public vin_BiasedElementLayer<vin_BiasedTanhLayer, vin_BIASED_TANH_LAYER_ID> {
 public:
  vin_BiasedTanhLayer() {}
  vin_BiasedTanhLayer(const vin_BiasedTanhLayer& layerA)
      : ert_RefCounter(), vin_BiasedElementLayer() {
    operator=(layerA);
  }
  explicit vin_BiasedTanhLayer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_BiasedTanhLayer() override {}
  using vin_BiasedElementLayer::operator=;
  virtual vin_BiasedTanhLayer& operator=(const vin_BiasedTanhLayer& layerA) {
    return assign(layerA);
  }

  float value(float xA, int32 uA, int32 vA) const { return vin_tanh(xA + bias(uA, vA)); }
  ebs_ObjectRef convertToInt8() const override {
    return vin_makeTwin<vin_BiasedTanhInt8Layer>(
        vin_BIASED_TANH_INT8_LAYER_ID, [this](vin_BiasedTanhInt8Layer& twinA) {
          twinA.rAreaE = rArea();
          twinA.biasE.create(biasE);
        });
  }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BIASEDTANHLAYER_H_
