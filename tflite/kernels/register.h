// The resolver holding every builtin operator this runtime implements.
#ifndef TFLITE_KERNELS_REGISTER_H_
#define TFLITE_KERNELS_REGISTER_H_

#include "tflite/op_resolver.h"

namespace tflite {
namespace ops {
namespace builtin {

// CONV_2D, DEPTHWISE_CONV_2D, ADD, MUL, CONCATENATION, RESHAPE, MAX_POOL_2D,
// AVERAGE_POOL_2D, PAD, LOGISTIC, RELU, RELU6, QUANTIZE and DEQUANTIZE, for
// float32 and for uint8 / int8 quantised tensors. Each kernel checks at
// prepare time that it supports what the node asks for.
class BuiltinOpResolver : public MutableOpResolver {
 public:
  BuiltinOpResolver();
};

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_REGISTER_H_
