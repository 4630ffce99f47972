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

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_OPS_H_
