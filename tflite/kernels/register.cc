#include "tflite/kernels/register.h"

#include "tflite/kernels/ops.h"

namespace tflite {
namespace ops {
namespace builtin {

namespace {
// Operator versions mark features added over time; each kernel checks the
// features a node uses when it is prepared, so every version up to this one
// is accepted.
constexpr int kMaxVersion = 12;
}  // namespace

BuiltinOpResolver::BuiltinOpResolver() {
  AddBuiltin(BuiltinOperator_ADD, Register_ADD(), 1, kMaxVersion);
  AddBuiltin(BuiltinOperator_AVERAGE_POOL_2D, Register_AVERAGE_POOL_2D(), 1,
             kMaxVersion);
  AddBuiltin(BuiltinOperator_CONCATENATION, Register_CONCATENATION(), 1,
             kMaxVersion);
  AddBuiltin(BuiltinOperator_CONV_2D, Register_CONV_2D(), 1, kMaxVersion);
  AddBuiltin(BuiltinOperator_DEPTHWISE_CONV_2D, Register_DEPTHWISE_CONV_2D(),
             1, kMaxVersion);
  AddBuiltin(BuiltinOperator_DEQUANTIZE, Register_DEQUANTIZE(), 1,
             kMaxVersion);
  AddBuiltin(BuiltinOperator_LOGISTIC, Register_LOGISTIC(), 1, kMaxVersion);
  AddBuiltin(BuiltinOperator_MAX_POOL_2D, Register_MAX_POOL_2D(), 1,
             kMaxVersion);
  AddBuiltin(BuiltinOperator_MUL, Register_MUL(), 1, kMaxVersion);
  AddBuiltin(BuiltinOperator_PAD, Register_PAD(), 1, kMaxVersion);
  AddBuiltin(BuiltinOperator_QUANTIZE, Register_QUANTIZE(), 1, kMaxVersion);
  AddBuiltin(BuiltinOperator_RELU, Register_RELU(), 1, kMaxVersion);
  AddBuiltin(BuiltinOperator_RELU6, Register_RELU6(), 1, kMaxVersion);
  AddBuiltin(BuiltinOperator_RESHAPE, Register_RESHAPE(), 1, kMaxVersion);
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
