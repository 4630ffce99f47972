#ifndef KERNEL_COMMON_SRC_NEURALNET_BIASEDFERMILAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_BIASEDFERMILAYER_H_

#include "Kernel/common/src/Net/Functions.h"
#include "Kernel/common/src/NeuralNet/ElementLayer.h"

// Element-wise float layer: enn_fastFermi(x + bias(u, v)), the sum in
// single precision. It has no 8-bit twin: convertToInt8() is the network
// base's refusal, so a stack holding it does not convert. free() releases
// the bias (the forward map then refuses to run).
class vin_BiasedFermiLayer
    : public vin_BiasedElementLayer<vin_BiasedFermiLayer, vin_BIASED_FERMI_LAYER_ID> {
 public:
  vin_BiasedFermiLayer() {}
  vin_BiasedFermiLayer(const vin_BiasedFermiLayer& layerA)
      : ert_RefCounter(), vin_BiasedElementLayer() {
    operator=(layerA);
  }
  explicit vin_BiasedFermiLayer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_BiasedFermiLayer() override {}
  using vin_BiasedElementLayer::operator=;
  virtual vin_BiasedFermiLayer& operator=(const vin_BiasedFermiLayer& layerA) {
    return assign(layerA);
  }
  void free() override { biasE.free(); }

  float value(float xA, int32 uA, int32 vA) const { return enn_fastFermi(xA + bias(uA, vA)); }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BIASEDFERMILAYER_H_
