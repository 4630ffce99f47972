/*
 * Clips each value of an area to [-1, 1] as a layer without weights. The element-layer base runs
 * the windowed loop and calls value once per element, so the area is the only state to copy, store
 * or hand to the 8-bit twin.
 */
#ifndef KERNEL_COMMON_SRC_NEURALNET_CLINACTLAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_CLINACTLAYER_H_

#include "Kernel/common/src/NeuralNet/ClinActInt8Layer.h"
#include "Kernel/common/src/NeuralNet/ElementLayer.h"

// Element-wise float layer: x clipped to [-1, 1] (NaN passes unchanged).
// Its 8-bit twin is vin_ClinActInt8Layer.
class vin_ClinActLayer : public vin_ElementLayer<vin_ClinActLayer, vin_CLIN_ACT_LAYER_ID> {
 public:
  vin_ClinActLayer() {}
  vin_ClinActLayer(const vin_ClinActLayer& layerA) : ert_RefCounter(), vin_ElementLayer() {
    operator=(layerA);
  }
  explicit vin_ClinActLayer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_ClinActLayer() override {}
  using vin_ElementLayer::operator=;
  virtual vin_ClinActLayer& operator=(const vin_ClinActLayer& layerA) {
    rAreaE = layerA.rAreaE;
    return *this;
  }

  // Both comparisons are false for NaN, so the last branch returns the input itself.
  float value(float xA, int32, int32) const { return xA > 1 ? 1.0f : xA < -1 ? -1.0f : xA; }
  ebs_ObjectRef convertToInt8() const override {
    return convertArea<vin_ClinActInt8Layer>(vin_CLIN_ACT_INT8_LAYER_ID);
  }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_CLINACTLAYER_H_
