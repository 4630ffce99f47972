/*
 * Clamps floats at zero, one value at a time, and builds the matching 8-bit layer on request.
 */
#ifndef KERNEL_COMMON_SRC_NEURALNET_RLINACTLAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_RLINACTLAYER_H_

#include "Kernel/common/src/NeuralNet/ElementLayer.h"
#include "Kernel/common/src/NeuralNet/RlinActInt8Layer.h"

// Element-wise float layer: 0 for a negative x, else x (NaN and -0 pass
// unchanged). Its 8-bit twin is vin_RlinActInt8Layer.
class vin_RlinActLayer : public vin_ElementLayer<vin_RlinActLayer, vin_RLIN_ACT_LAYER_ID> {
 public:
  vin_RlinActLayer() {}
  vin_RlinActLayer(const vin_RlinActLayer& layerA) : ert_RefCounter(), vin_ElementLayer() {
    operator=(layerA);
  }
  explicit vin_RlinActLayer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_RlinActLayer() override {}
  using vin_ElementLayer::operator=;
  // Copies only the area, the one field this class assigns.
  virtual vin_RlinActLayer& operator=(const vin_RlinActLayer& layerA) {
    rAreaE = layerA.rAreaE;
    return *this;
  }

  // The form of the test matters: xA > 0 ? xA : 0 would turn NaN into 0.
  float value(float xA, int32, int32) const { return xA < 0 ? 0.0f : xA; }
  // The id and the template argument must name the same class.
  ebs_ObjectRef convertToInt8() const override {
    return convertArea<vin_RlinActInt8Layer>(vin_RLIN_ACT_INT8_LAYER_ID);
  }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_RLINACTLAYER_H_
