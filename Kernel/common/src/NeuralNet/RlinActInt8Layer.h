/*
 * Clamps bytes at zero: value maps -5 to 0 and keeps 5, and as outExp returns the input exponent,
 * the bytes keep their scale.
 */
#ifndef KERNEL_COMMON_SRC_NEURALNET_RLINACTINT8LAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_RLINACTINT8LAYER_H_

#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"

// Element-wise 8-bit layer: q, or 0 for a negative q; the exponent is kept.
class vin_RlinActInt8Layer
    : public vin_Int8ElementLayer<vin_RlinActInt8Layer, vin_RLIN_ACT_INT8_LAYER_ID> {
 public:
  vin_RlinActInt8Layer() {}
  // The bases are default-constructed, so layerA's reference counter is not copied; operator= then
  // brings over the area.
  vin_RlinActInt8Layer(const vin_RlinActInt8Layer& layerA)
      : ert_RefCounter(), vin_Int8ElementLayer() {
    operator=(layerA);
  }
  explicit vin_RlinActInt8Layer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_RlinActInt8Layer() override {}
  using vin_Int8ElementLayer::operator=;
  virtual vin_RlinActInt8Layer& operator=(const vin_RlinActInt8Layer& layerA) {
    rAreaE = layerA.rAreaE;
    return *this;
  }
  void free() override {}

  int32 outExp(int32 inExpA) const { return inExpA; }
  signed char value(signed char qA, int32, int32, int32) const {
    // The conditional yields an int from 0 to 127, so the cast loses nothing.
    return static_cast<signed char>(qA < 0 ? 0 : qA);
  }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_RLINACTINT8LAYER_H_
