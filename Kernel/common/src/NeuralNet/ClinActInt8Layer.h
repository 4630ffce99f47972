#ifndef KERNEL_COMMON_SRC_NEURALNET_CLINACTINT8LAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_CLINACTINT8LAYER_H_

#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"

// Element-wise 8-bit layer: q limited to -L .. L, L = 2^-e the integer
// standing for 1.0 (0 above exponent 0, where 1.0 has none); the exponent
// is kept.
class vin_ClinActInt8Layer
    : public vin_Int8ElementLayer<vin_ClinActInt8Layer, vin_CLIN_ACT_INT8_LAYER_ID> {
 public:
  vin_ClinActInt8Layer() {}
  vin_ClinActInt8Layer(const vin_ClinActInt8Layer& layerA)
      : ert_RefCounter(), vin_Int8ElementLayer() {
    operator=(layerA);
  }
  explicit vin_ClinActInt8Layer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_ClinActInt8Layer() override {}
  using vin_Int8ElementLayer::operator=;
  virtual vin_ClinActInt8Layer& operator=(const vin_ClinActInt8Layer& layerA) {
    rAreaE = layerA.rAreaE;
    return *this;
  }
  void free() override {}

  int32 outExp(int32 inExpA) const { return inExpA; }
  signed char value(signed char qA, int32 inExpA, int32, int32) const {
    // From exponent -7 down the limit lies outside the byte range.
    const int32 limit = inExpA >= 1 ? 0 : inExpA <= -7 ? 128 : 1 << -inExpA;
    return static_cast<signed char>(qA > limit ? limit : qA < -limit ? -limit : qA);
  }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_CLINACTINT8LAYER_H_
