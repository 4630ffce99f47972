/*
 * Applies tanh to bytes: value scales the byte by the input exponent, and outExp fixes the
 * result's exponent.
 */
#ifndef KERNEL_COMMON_SRC_NEURALNET_TANHINT8LAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_TANHINT8LAYER_H_

#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"

// Element-wise 8-bit layer: 128 tanh(q 2^e) at exponent -7.
class vin_TanhInt8Layer
    : public vin_Int8ElementLayer<vin_TanhInt8Layer, vin_TANH_INT8_LAYER_ID> {
 public:
  vin_TanhInt8Layer() {}
  vin_TanhInt8Layer(const vin_TanhInt8Layer& layerA)
      : ert_RefCounter(), vin_Int8ElementLayer() {
    operator=(layerA);
  }
  explicit vin_TanhInt8Layer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_TanhInt8Layer() override {}
  using vin_Int8ElementLayer::operator=;
  virtual vin_TanhInt8Layer& operator=(const vin_TanhInt8Layer& layerA) {
    rAreaE = layerA.rAreaE;
    return *this;
  }
  void free() override {}

  // tanh stays within -1 to 1, so one exponent serves whatever the input exponent is.
  int32 outExp(int32) const { return -7; }
  signed char value(signed char qA, int32 inExpA, int32, int32) const {
    // For example, q 64 at exponent -6 is 1.0, and 128 tanh(1) is about 97.5.
    return vin_tanhByte(qA * vin_scale(inExpA));
  }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_TANHINT8LAYER_H_
