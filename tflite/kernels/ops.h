// Registrations of the builtin kernels.
#ifndef TFLITE_KERNELS_OPS_H_
#define TFLITE_KERNELS_OPS_H_

#include <cstdint>
#include <functional>
#include <vector>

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

// Where a channel of a concatenation's output comes from: channel `offset`
// of the `channels` of tensor `tensor`, its code mapped through `table`
// (256 entries; empty: as it is).
struct ConcatenatedChannel {
  int tensor = -1;
  int channels = 0;
  int offset = 0;
  std::vector<uint8_t> table;
};

// When `node`, run by `registration`, is a prepared uint8 CONCATENATION
// along the last axis and `accept` takes the sources of its output's
// channels: marks the node to do nothing when run and returns true. For the
// only reader of the output, which then reads the inputs itself; the node
// clears the mark when it is prepared again.
bool AbsorbLastAxisConcatenation(
    TfLiteContext* context, TfLiteNode* node, const TfLiteRegistration* registration,
    const std::function<bool(const std::vector<ConcatenatedChannel>&)>& accept);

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
