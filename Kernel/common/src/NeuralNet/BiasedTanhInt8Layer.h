#ifndef KERNEL_COMMON_SRC_NEURALNET_BIASEDTANHINT8LAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_BIASEDTANHINT8LAYER_H_

#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"

// Element-wise 8-bit layer: 128 tanh(q 2^e + b 2^eb) at exponent -7, b the
// bias byte of the area element (whatever the offsets), eb the bias
// image's exponent. The bias must cover the area: reading and assigning
// refuse a smaller one, and the forward map checks it (the fields may have
// been set directly).
//
// Stored form, short version header 1.00: a keyed block of "r area = " and
// "bias =   " (the 8-bit image).
class vin_BiasedTanhInt8Layer
    : public vin_Int8ElementLayer<vin_BiasedTanhInt8Layer, vin_BIASED_TANH_INT8_LAYER_ID> {
 public:
  vin_Int8Image biasE;

  vin_BiasedTanhInt8Layer() {}
  vin_BiasedTanhInt8Layer(const vin_BiasedTanhInt8Layer& layerA)
      : ert_RefCounter(), vin_Int8ElementLayer() {
    operator=(layerA);
  }
  explicit vin_BiasedTanhInt8Layer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_BiasedTanhInt8Layer() override {}
  using vin_Int8ElementLayer::operator=;
  virtual vin_BiasedTanhInt8Layer& operator=(const vin_BiasedTanhInt8Layer& layerA);
  void free() override { biasE.free(); }

  int32 outExp(int32) const { return -7; }
  void checkOperands(const char* signatureA) const {
    biasE.checkContains(signatureA, vin_Offset(0, 0), rAreaE);
  }
  signed char value(signed char qA, int32 inExpA, int32 jA, int32 iA) const {
    return vin_tanhByte(qA * vin_scale(inExpA) +
                        *biasE.arr(vin_Offset(jA, iA), rAreaE) * vin_scale(biasE.expE));
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BIASEDTANHINT8LAYER_H_
