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

struct CodeMap;

// When `node`, run by `registration` and prepared, writes a CodeMap of one
// tensor: writes it and returns true; with `absorb`, also marks the node to
// do nothing when run, for its output's only reader, which then applies the
// map as it reads the source. The node clears the mark when it is prepared
// again. FindCodeMap asks each kernel that can write one in turn: 8-bit
// activations, 1x1 convolutions of one channel into one, and ADD and MUL of
// two maps of one tensor.
bool FindCodeMap(TfLiteContext* context, TfLiteNode* node, const TfLiteRegistration* registration,
                 bool absorb, CodeMap* map);
bool ActivationCodeMap(TfLiteContext* context, TfLiteNode* node,
                       const TfLiteRegistration* registration, bool absorb, CodeMap* map);
bool ConvCodeMap(TfLiteContext* context, TfLiteNode* node, const TfLiteRegistration* registration,
                 bool absorb, CodeMap* map);
bool ElementwiseCodeMap(TfLiteContext* context, TfLiteNode* node,
                        const TfLiteRegistration* registration, bool absorb, CodeMap* map);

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

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_OPS_H_
