// Registrations of the builtin kernels.
#ifndef TFLITE_KERNELS_OPS_H_
#define TFLITE_KERNELS_OPS_H_

#include "tflite/c/common.h"

namespace tflite {
namespace ops {
namespace builtin {

TfLiteRegistration* Register_ADD();
TfLiteRegistration* Register_AVERAGE_POOL_2D();
TfLiteRegistration* Register_CONCATENATION();
TfLiteRegistration* Register_CONV_2D();
TfLiteRegistration* Register_DEPTHWISE_CONV_2D();
TfLiteRegistration* Register_DEQUANTIZE();
TfLiteRegistration* Register_LOGISTIC();
TfLiteRegistration* Register_MAX_POOL_2D();
TfLiteRegistration* Register_MUL();
TfLiteRegistration* Register_PAD();
TfLiteRegistration* Register_QUANTIZE();
TfLiteRegistration* Register_RELU();
TfLiteRegistration* Register_RELU6();
TfLiteRegistration* Register_RESHAPE();

struct CodeClamp;

// When `node`, run by `registration`, is a prepared 8-bit activation whose
// output codes are a CodeClamp of its input's (RELU and RELU6 on 8-bit
// tensors, and any such table): writes the clamp, marks the node to do
// nothing when run and returns true. Its output's only reader calls this
// as it prepares, to apply the clamp as it reads the node's input; the node
// clears the mark when it is prepared again.
bool AbsorbCodeClamp(TfLiteNode* node, const TfLiteRegistration* registration,
                     CodeClamp* clamp);

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_OPS_H_
