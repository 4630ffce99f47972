// Writes a few small, valid models covering every builtin operator into a
// directory, as the starting corpus of model_fuzzer.
#include <cstdio>
#include <string>
#include <vector>

#include "tflite/writer/model_writer.h"

namespace {

using tflite::ModelWriter;
using tflite::TensorQuantization;

// The directory must already exist, since fopen creates only the file. Binary mode keeps newline
// translation from altering the model bytes.
void Write(const std::string& dir, const std::string& name,
           const std::string& bytes) {
  std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Builds one graph for either 8-bit type: the 8x8 input becomes 4x4x4 through the convolution,
// keeps that shape through the depthwise step and ADD, is pooled to 2x2x4, flattened to 16 values
// and dequantized.
std::string QuantizedNet(tflite::TensorType type) {
  ModelWriter w;
  // Real 0 sits mid-range in both types: 128 for uint8 and 0 for int8.
  TensorQuantization q{{0.05f}, {type == tflite::TensorType_UINT8 ? 128 : 0}, 0};
  int in = w.AddTensor(type, {1, 8, 8, 1}, "in", q);
  // 4 * 3 * 3 * 1 gives the 36 bytes. As uint8, 130 means (130 - 128) * 0.01 = 0.02; the same byte
  // read as int8 is -126, or -1.26.
  int f = w.AddConstant<uint8_t>(type, {4, 3, 3, 1}, "w",
                                 std::vector<uint8_t>(36, 130),
                                 {{0.01f}, {type == tflite::TensorType_UINT8 ? 128 : 0}, 0});
  // The bias scale is input scale times filter scale, 0.05 * 0.01 = 0.0005, with one value per
  // output channel.
  int b = w.AddConstant<int32_t>(tflite::TensorType_INT32, {4}, "b",
                                 std::vector<int32_t>{1, 2, 3, 4},
                                 {{0.0005f}, {0}, 0});
  int c1 = w.AddTensor(type, {1, 4, 4, 4}, "c1", q);
  // SAME padding with stride 2 gives ceil(8 / 2) = 4 rows and columns, as declared for c1.
  w.AddConv2D(in, f, b, c1, tflite::Padding_SAME, 2, 2,
              tflite::ActivationFunctionType_RELU6);
  int dwf = w.AddConstant<uint8_t>(type, {1, 3, 3, 4}, "dw",
                                   std::vector<uint8_t>(36, 129),
                                   {{0.02f}, {type == tflite::TensorType_UINT8 ? 128 : 0}, 0});
  int c2 = w.AddTensor(type, {1, 4, 4, 4}, "c2", q);
  // The -1 stands where the bias index goes and means the node has none.
  w.AddDepthwiseConv2D(c1, dwf, -1, c2, tflite::Padding_SAME, 1, 1, 1);
  int sum = w.AddTensor(type, {1, 4, 4, 4}, "sum", q);
  w.AddOperator(tflite::BuiltinOperator_ADD, {c1, c2}, {sum});
  int pool = w.AddTensor(type, {1, 2, 2, 4}, "pool", q);
  // Input and output share q, as max pooling only picks values and does not rescale them. The size
  // is (4 - 2) / 2 + 1 = 2.
  w.AddPool2D(tflite::BuiltinOperator_MAX_POOL_2D, sum, pool,
              tflite::Padding_VALID, 2, 2, 2, 2);
  // The -1 is worked out from the element count: 2 * 2 * 4 = 16 values over a first dimension of 1
  // leaves 16.
  int shape = w.AddConstant<int32_t>(tflite::TensorType_INT32, {2}, "shape",
                                     std::vector<int32_t>{1, -1});
  int flat = w.AddTensor(type, {1, 16}, "flat", q);
  w.AddOperator(tflite::BuiltinOperator_RESHAPE, {pool, shape}, {flat});
  int out = w.AddTensor(tflite::TensorType_FLOAT32, {1, 16}, "out");
  w.AddOperator(tflite::BuiltinOperator_DEQUANTIZE, {flat}, {out});
  w.SetInputs({in});
  w.SetOutputs({out});
  return w.Finish();
}

// Runs float kernels over a padded input and ends in QUANTIZE. Both avg and relu have two readers,
// so the graph branches and joins again instead of being a plain chain.
std::string FloatNet() {
  ModelWriter w;
  int in = w.AddTensor(tflite::TensorType_FLOAT32, {1, 5, 5, 2}, "in");
  // One before/after pair per dimension: only height and width grow, from 5 to 1 + 5 + 1 = 7.
  int pads = w.AddConstant<int32_t>(tflite::TensorType_INT32, {4, 2}, "pads",
                                    std::vector<int32_t>{0, 0, 1, 1, 1, 1, 0, 0});
  int padded = w.AddTensor(tflite::TensorType_FLOAT32, {1, 7, 7, 2}, "padded");
  w.AddOperator(tflite::BuiltinOperator_PAD, {in, pads}, {padded});
  int avg = w.AddTensor(tflite::TensorType_FLOAT32, {1, 3, 3, 2}, "avg");
  // Strides come before the window size: stride 2 and window 3 give (7 - 3) / 2 + 1 = 3, matching
  // avg.
  w.AddPool2D(tflite::BuiltinOperator_AVERAGE_POOL_2D, padded, avg,
              tflite::Padding_VALID, 2, 2, 3, 3);
  int sig = w.AddTensor(tflite::TensorType_FLOAT32, {1, 3, 3, 2}, "sig");
  w.AddOperator(tflite::BuiltinOperator_LOGISTIC, {avg}, {sig});
  int relu = w.AddTensor(tflite::TensorType_FLOAT32, {1, 3, 3, 2}, "relu");
  w.AddOperator(tflite::BuiltinOperator_RELU, {avg}, {relu});
  int mul = w.AddTensor(tflite::TensorType_FLOAT32, {1, 3, 3, 2}, "mul");
  w.AddOperator(tflite::BuiltinOperator_MUL, {sig, relu}, {mul});
  int cat = w.AddTensor(tflite::TensorType_FLOAT32, {1, 3, 3, 4}, "cat");
  w.AddOperator(tflite::BuiltinOperator_CONCATENATION, {mul, relu}, {cat},
                tflite::BuiltinOptions_ConcatenationOptions,
                [](flatbuffers::FlatBufferBuilder& b) {
                  // Axis 3 joins channels, so 2 + 2 gives the 4 declared for cat.
                  return tflite::CreateConcatenationOptions(b, 3).Union();
                });
  int r6 = w.AddTensor(tflite::TensorType_FLOAT32, {1, 3, 3, 4}, "r6");
  w.AddOperator(tflite::BuiltinOperator_RELU6, {cat}, {r6});
  // RELU6 bounds the input to 0..6, which this scale and zero point map to 3..63.
  int q = w.AddTensor(tflite::TensorType_UINT8, {1, 3, 3, 4}, "q",
                      {{0.1f}, {3}, 0});
  w.AddOperator(tflite::BuiltinOperator_QUANTIZE, {r6}, {q});
  w.SetInputs({in});
  w.SetOutputs({q});
  return w.Finish();
}

// Two single-channel uint8 convolutions on one input, unpadded and
// strided (the direct kernel; one after the other on one input, they run
// fused), a
// requantising concatenation and element-wise MUL / ADD of equal shapes and
// of one value per row.
std::string DirectNet() {
  ModelWriter w;
  TensorQuantization q{{0.05f}, {128}, 0};
  // Height and width differ on purpose of the arithmetic: a 4x4 window with stride 2 fits (12 - 4)
  // / 2 + 1 = 5 times down and, rounding down, 5 times across, leaving column 12 unread.
  int in = w.AddTensor(tflite::TensorType_UINT8, {1, 12, 13, 1}, "in", q);
  std::vector<int> convs;
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> weights(2 * 4 * 4);
    // The cast wraps modulo 256, so the weights fall on both sides of the zero point 128. For i =
    // 0, k = 21 gives 249 and k = 22 gives 258, stored as 2.
    for (size_t k = 0; k < weights.size(); ++k) weights[k] = static_cast<uint8_t>(60 + 9 * k + 40 * i);
    int f = w.AddConstant<uint8_t>(tflite::TensorType_UINT8, {2, 4, 4, 1}, "w" + std::to_string(i),
                                   weights, {{0.01f}, {128}, 0});
    int b = w.AddConstant<int32_t>(tflite::TensorType_INT32, {2}, "b" + std::to_string(i),
                                   std::vector<int32_t>{100, -100}, {{0.0005f}, {0}, 0});
    // The output scales are 0.1 and 0.15 while cat uses 0.1, so only the second map needs
    // rescaling: its 120 is 20 * 0.15 = 3.0, which becomes 130 in cat.
    int c = w.AddTensor(tflite::TensorType_UINT8, {1, 5, 5, 2}, "c" + std::to_string(i),
                        {{0.1f + 0.05f * i}, {100}, 0});
    w.AddConv2D(in, f, b, c, tflite::Padding_VALID, 2, 2);
    convs.push_back(c);
  }
  int cat = w.AddTensor(tflite::TensorType_UINT8, {1, 5, 5, 4}, "cat", {{0.1f}, {100}, 0});
  w.AddOperator(tflite::BuiltinOperator_CONCATENATION, convs, {cat},
                tflite::BuiltinOptions_ConcatenationOptions,
                [](flatbuffers::FlatBufferBuilder& b) {
                  return tflite::CreateConcatenationOptions(b, 3).Union();
                });
  // Less the zero point, the weights are 72, -28, 22 and -78, so the four channels are mixed into
  // one with both signs.
  int pf = w.AddConstant<uint8_t>(tflite::TensorType_UINT8, {1, 1, 1, 4}, "pw",
                                  std::vector<uint8_t>{200, 100, 150, 50}, {{0.02f}, {128}, 0});
  int one = w.AddTensor(tflite::TensorType_UINT8, {1, 5, 5, 1}, "one", {{0.2f}, {90}, 0});
  w.AddConv2D(cat, pf, -1, one, tflite::Padding_VALID, 1, 1);
  int mul = w.AddTensor(tflite::TensorType_UINT8, {1, 5, 5, 4}, "mul", {{0.3f}, {110}, 0});
  // The single channel of one is broadcast over the four of cat; the ADD below takes equal shapes.
  w.AddOperator(tflite::BuiltinOperator_MUL, {cat, one}, {mul});
  int add = w.AddTensor(tflite::TensorType_UINT8, {1, 5, 5, 4}, "add", {{0.3f}, {120}, 0});
  w.AddOperator(tflite::BuiltinOperator_ADD, {mul, cat}, {add});
  w.SetInputs({in});
  w.SetOutputs({add});
  return w.Finish();
}

// Nodes the kernels fold into their only reader: a RELU into an average
// pool, maps of one tensor (a one-channel 1x1 convolution, a square, their
// sum) into one table and into a per-row MUL, a padded map read by a
// single-channel convolution, and a requantising concatenation read by a
// 1x1 convolution with constant channels.
std::string FoldNet() {
  ModelWriter w;
  using tflite::TensorType_INT32;
  using tflite::TensorType_UINT8;
  auto tensor = [&](const std::string& name, std::vector<int> shape, float scale, int zp) {
    return w.AddTensor(TensorType_UINT8, std::move(shape), name, {{scale}, {zp}, 0});
  };
  int in = tensor("in", {1, 16, 16, 1}, 1.0f, 128);
  // With scale 1, moving the zero point from 128 to 0 makes the RELU a clamped subtraction: 200
  // becomes 72 and 100 becomes 0.
  int bright = tensor("bright", {1, 16, 16, 1}, 1.0f, 0);
  w.AddOperator(tflite::BuiltinOperator_RELU, {in}, {bright});
  int blocks = tensor("blocks", {1, 4, 4, 1}, 1.0f, 0);
  w.AddPool2D(tflite::BuiltinOperator_AVERAGE_POOL_2D, bright, blocks, tflite::Padding_SAME, 4,
              4, 4, 4);
  // The weight is (60 - 128) / 128 = -0.53125 and the bias is 128 / 128 = 1, so corr holds 1 -
  // 0.53125 * blocks. A block of 1 gives 0.46875, stored as 30; from 2 up the result is negative
  // and clamps to 0.
  int one = w.AddConstant<uint8_t>(TensorType_UINT8, {1, 1, 1, 1}, "one",
                                   std::vector<uint8_t>{60}, {{1.0f / 128}, {128}, 0});
  int one_bias = w.AddConstant<int32_t>(TensorType_INT32, {1}, "one_bias",
                                        std::vector<int32_t>{128}, {{1.0f / 128}, {0}, 0});
  int corr = tensor("corr", {1, 4, 4, 1}, 1.0f / 64, 0);
  w.AddConv2D(blocks, one, one_bias, corr, tflite::Padding_VALID, 1, 1);
  int sq = tensor("sq", {1, 4, 4, 1}, 16.0f, 0);
  // Passing the same tensor twice makes the square. At scale 16, 63 gives 3969 / 16, about 248,
  // and values from 64 up saturate at 255.
  w.AddOperator(tflite::BuiltinOperator_MUL, {blocks, blocks}, {sq});
  int inv = tensor("inv", {1, 4, 4, 1}, 8.0f, 3);
  // For a block of 10, corr is 0 and sq stores 6, meaning 96, so inv stores 96 / 8 + 3 = 15.
  w.AddOperator(tflite::BuiltinOperator_ADD, {corr, sq}, {inv});
  int pads = w.AddConstant<int32_t>(TensorType_INT32, {4, 2}, "pads",
                                    std::vector<int32_t>{0, 0, 1, 1, 1, 1, 0, 0});
  int padded = tensor("padded", {1, 6, 6, 1}, 1.0f, 0);
  w.AddOperator(tflite::BuiltinOperator_PAD, {blocks, pads}, {padded});
  // Two 3x3 filters around zero point 128: the first has columns of +12, 0, -12 and the second
  // rows of +22, 0, -22, so they measure horizontal and vertical differences.
  int window = w.AddConstant<uint8_t>(TensorType_UINT8, {2, 3, 3, 1}, "window",
                                      std::vector<uint8_t>{140, 128, 116, 140, 128, 116, 140, 128,
                                                           116, 150, 150, 150, 128, 128, 128, 106,
                                                           106, 106},
                                      {{0.01f}, {128}, 0});
  int moments = tensor("moments", {1, 4, 4, 2}, 0.05f, 128);
  // The border added by PAD makes the unpadded 3x3 window return to 6 - 3 + 1 = 4, which lets
  // moments line up with inv.
  w.AddConv2D(padded, window, -1, moments, tflite::Padding_VALID, 1, 1);
  int centroid = tensor("centroid", {1, 4, 4, 2}, 0.04f, 128);
  w.AddOperator(tflite::BuiltinOperator_MUL, {moments, inv}, {centroid});
  int features = tensor("features", {1, 4, 4, 3}, 0.04f, 128);
  // The inputs differ in scale and zero point, so blocks is rescaled: 5 becomes 5 / 0.04 + 128 =
  // 253, and 6 or more saturates at 255.
  w.AddOperator(tflite::BuiltinOperator_CONCATENATION, {centroid, blocks}, {features},
                tflite::BuiltinOptions_ConcatenationOptions,
                [](flatbuffers::FlatBufferBuilder& b) {
                  return tflite::CreateConcatenationOptions(b, 3).Union();
                });
  // Starts with every weight at the zero point, for 16 output channels of 3 inputs each.
  std::vector<uint8_t> head(16 * 3, 128);
  // Gives the first ten outputs one nonzero weight each, on input c % 3: output 4 reads input 1
  // with 140, or +12. Outputs 10 to 15 keep zero weights, so they depend on the bias alone.
  for (int c = 0; c < 10; ++c) head[c * 3 + c % 3] = static_cast<uint8_t>(100 + 10 * c);
  int head_weights = w.AddConstant<uint8_t>(TensorType_UINT8, {16, 1, 1, 3}, "head", head,
                                            {{0.02f}, {128}, 0});
  int head_bias = w.AddConstant<int32_t>(TensorType_INT32, {16}, "head_bias",
                                         std::vector<int32_t>(16, 50), {{0.0008f}, {0}, 0});
  int out = tensor("out", {1, 4, 4, 16}, 0.1f, 128);
  w.AddConv2D(features, head_weights, head_bias, out, tflite::Padding_VALID, 1, 1);
  w.SetInputs({in});
  w.SetOutputs({out});
  return w.Finish();
}

}  // namespace

// Expects exactly one argument, the corpus directory, and returns 2 after the usage line
// otherwise. The same quantized graph is written once per 8-bit type so that both sets of kernels
// have a seed.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
    return 2;
  }
  Write(argv[1], "quantized_u8.tflite", QuantizedNet(tflite::TensorType_UINT8));
  Write(argv[1], "quantized_i8.tflite", QuantizedNet(tflite::TensorType_INT8));
  Write(argv[1], "float.tflite", FloatNet());
  Write(argv[1], "direct_u8.tflite", DirectNet());
  Write(argv[1], "fold_u8.tflite", FoldNet());
  return 0;
}
