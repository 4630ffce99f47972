/*
 * Runs single operators and very small graphs through the interpreter and compares the outputs
 * with hand-worked numbers, with a plain reference loop, or with the same graph built so that
 * another code path computes it. Nearly every test follows one order: declare tensors on an
 * OpTester, add operators through its writer, Build, SetInput, Invoke, then GetOutput. SetInput
 * and GetOutput take positions among the graph's inputs and outputs in the order they were
 * declared, and constants take no input position. Random data comes from fixed seeds, so a failure
 * repeats. Tests that cover vector loops repeat their body under a cap for each instruction-set
 * level up to the CPU's own.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/kernels/direct_conv.h"
#include "tflite/kernels/kernel_util.h"
#include "tflite/testing/op_tester.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using testing::OpTester;
using ops::builtin::CpuDirectConvIsa;
using ops::builtin::DirectConvIsa;
using ops::builtin::ScopedDirectConvIsaCap;

// Per-tensor quantization: one scale and one zero point, with quantized dimension 0. A code stands
// for scale * (code - zp), so under Q(0.5f, 128) the code 130 is the real value 1.
TensorQuantization Q(float scale, int64_t zp) { return {{scale}, {zp}, 0}; }

// ---------------------------------------------------------------------------
// Convolutions against hand-computed results.

TEST(ConvTest, FloatValidWithBias) {
  OpTester t;
  int in = t.Input(TensorType_FLOAT32, {1, 3, 3, 1});
  int f = t.Const<float>(TensorType_FLOAT32, {1, 2, 2, 1}, {1, 2, 3, 4});
  int b = t.Const<float>(TensorType_FLOAT32, {1}, {1});
  int out = t.Output(TensorType_FLOAT32, {1, 2, 2, 1});
  // The first window holds 1, 2, 4, 5, so its output is 1*1 + 2*2 + 4*3 + 5*4 + 1 for the bias =
  // 38. The filter is applied without flipping, as a correlation; a flipped filter would give 24
  // there.
  t.writer().AddConv2D(in, f, b, out, Padding_VALID, 1, 1);
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<float>(0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_TRUE(t.Invoke());
  EXPECT_THAT(t.GetOutput<float>(0), ElementsAre(38, 48, 68, 78));
}

TEST(ConvTest, FloatSameStrideTwoPadsBottomRight) {
  OpTester t;
  int in = t.Input(TensorType_FLOAT32, {1, 4, 4, 1});
  // Channel 0 sums the window, channel 1 picks its centre.
  int f = t.Const<float>(TensorType_FLOAT32, {2, 3, 3, 1},
                         {1, 1, 1, 1, 1, 1, 1, 1, 1,  //
                          0, 0, 0, 0, 1, 0, 0, 0, 0});
  int out = t.Output(TensorType_FLOAT32, {1, 2, 2, 2});
  // The -1 in the bias position means the convolution has no bias. Two outputs of stride 2 and a
  // window of 3 need 2 + 3 = 5 rows where the input has 4, so one row of padding is needed; half
  // of 1 rounds down to 0 at the top, and the row goes to the bottom.
  t.writer().AddConv2D(in, f, -1, out, Padding_SAME, 2, 2);
  ASSERT_TRUE(t.Build()) << t.errors();
  std::vector<float> x(16);
  for (int i = 0; i < 16; ++i) x[i] = i + 1;
  t.SetInput<float>(0, x);
  ASSERT_TRUE(t.Invoke());
  EXPECT_THAT(t.OutputShape(0), ElementsAre(1, 2, 2, 2));
  // The first window covers 1 2 3, 5 6 7 and 9 10 11: sum 54, centre 6. The last one starts at row
  // 2, column 2 and keeps only 11, 12, 15 and 16, again summing to 54, with centre 16. With the
  // padding at the top left the centres would be 1, 3, 9 and 11 instead.
  EXPECT_THAT(t.GetOutput<float>(0),
              ElementsAre(54, 6, 45, 8, 72, 14, 54, 16));
}

TEST(ConvTest, Uint8PointwiseSaturatesAndAppliesRelu6) {
  // Input real [1, 36]; weights real [1, -2]; bias real [1, 0]; output
  // scale 0.1, zero point 100.
  for (auto act : {ActivationFunctionType_NONE, ActivationFunctionType_RELU6}) {
    OpTester t;
    int in = t.Input(TensorType_UINT8, {1, 1, 2, 1}, Q(0.5f, 128));
    int f = t.Const<uint8_t>(TensorType_UINT8, {2, 1, 1, 1}, {132, 120},
                             Q(0.25f, 128));
    // The bias scale is the product of the input and filter scales, 0.5 * 0.25 = 0.125, so code 8
    // is the real value 1 and can be added directly to the accumulated products.
    int b = t.Const<int32_t>(TensorType_INT32, {2}, {8, 0}, Q(0.125f, 0));
    int out = t.Output(TensorType_UINT8, {1, 1, 2, 2}, Q(0.1f, 100));
    t.writer().AddConv2D(in, f, b, out, Padding_VALID, 1, 1, act);
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<uint8_t>(0, {130, 200});
    ASSERT_TRUE(t.Invoke());
    if (act == ActivationFunctionType_NONE) {
      // The first position gives 1*1 + 1 = 2 and 1*-2 = -2, that is codes 120 and 80. The second
      // gives 37 and -72, whose codes 470 and -620 saturate to 255 and 0.
      EXPECT_THAT(t.GetOutput<uint8_t>(0), ElementsAre(120, 80, 255, 0));
    } else {
      // The clamp to [0, 6] becomes the code range 100 to 160 at scale 0.1 and zero point 100, so
      // -2 and -72 both give 100 and 37 gives 160, well inside the uint8 limits.
      EXPECT_THAT(t.GetOutput<uint8_t>(0), ElementsAre(120, 100, 160, 100));
    }
  }
}

// uint8 channels whose weights all sit at the zero point give the bias's
// code everywhere, as the portable loop computes it (weights fed at run
// time); the other channels, on XNNPACK, stay within one step of it, and
// 1x1 convolutions of up to four input channels, with AVX2, equal it (eight
// live channels a vector, or fewer live channels eight positions a vector),
// at every instruction-set level. Constant channels before, inside and
// after the computed range, a filter of constant channels only, padding, a
// clamping activation, an output of many positions, a live range that is
// not a whole number of vectors, fewer positions than a vector, and
// multipliers above 1.
TEST(ConvTest, Uint8ChannelsAtTheZeroPointGiveTheBiasCode) {
  // Half-open list of channel numbers: range(16, 48) yields 16 to 47, which leaves channels 0 to
  // 15 live in the 48-channel case.
  auto range = [](int begin, int end) {
    std::vector<int> v;
    for (int i = begin; i < end; ++i) v.push_back(i);
    return v;
  };
  struct Case {
    int in_c, out_c, k;
    Padding padding;
    ActivationFunctionType act;
    std::vector<int> constant;  // channels at the zero point
    int h = 7, w = 9;
    // Biases are drawn from [-bias_range, bias_range] at scale 0.0002. The default of 200000
    // reaches real values of 40 either way, or 400 codes at output scale 0.1, so many results
    // saturate; 20000 reaches only 40 codes and keeps the bias term within the uint8 range around
    // zero point 100.
    int32_t bias_range = 200000;
    // The requantization multiplier is 0.0002 / out_scale. The default gives 0.002, while the
    // 0.00015 of the last two cases gives about 1.33, which is what makes them need a left shift.
    float out_scale = 0.1f;
  } cases[] = {
      {3, 12, 1, Padding_VALID, ActivationFunctionType_NONE, {0, 1, 5, 9, 10, 11}},
      // An output of many positions, written in blocks.
      {3, 12, 1, Padding_VALID, ActivationFunctionType_NONE, {0, 1, 5, 9, 10, 11}, 21, 30},
      {2, 6, 3, Padding_SAME, ActivationFunctionType_RELU6, {0, 1}},
      {3, 4, 1, Padding_VALID, ActivationFunctionType_RELU, {0, 1, 2, 3}},
      {1, 5, 3, Padding_SAME, ActivationFunctionType_NONE, {4}},
      // Biases that leave most results inside the output range.
      {3, 48, 1, Padding_VALID, ActivationFunctionType_NONE, range(16, 48), 5, 7, 20000},
      {3, 20, 1, Padding_VALID, ActivationFunctionType_NONE, {0, 1, 13, 14, 19}, 6, 5, 20000},
      {4, 9, 1, Padding_VALID, ActivationFunctionType_RELU6, {}, 3, 11, 20000},
      {3, 3, 1, Padding_VALID, ActivationFunctionType_NONE, {1, 2}, 5, 7, 20000},
      {2, 6, 1, Padding_VALID, ActivationFunctionType_RELU, {0, 5}, 4, 9, 20000},
      {3, 3, 1, Padding_VALID, ActivationFunctionType_NONE, {1}, 1, 2, 20000},
      // Requantisation multipliers above 1 (a left shift).
      {3, 12, 1, Padding_VALID, ActivationFunctionType_NONE, {0, 11}, 5, 7, 200, 0.00015f},
      {3, 3, 1, Padding_VALID, ActivationFunctionType_NONE, {1}, 5, 7, 200, 0.00015f},
  };
  std::mt19937 rng(8);
  // Levels are compared and counted as integers from 0 to the one the CPU reports, so the loop
  // covers fewer levels on an older machine.
  for (int level = 0; level <= static_cast<int>(CpuDirectConvIsa()); ++level)
  for (const Case& c : cases) {
    // The cap is an object of the loop body, so it is in place while both graphs below are built
    // and invoked and goes away before the next level begins.
    ScopedDirectConvIsaCap cap(static_cast<DirectConvIsa>(level));
    // Equality with the portable loop is demanded only where all three conditions hold. The two
    // 3x3 cases and the levels below AVX2 get a tolerance of one step for channels that are not
    // constant.
    const bool exact = level >= static_cast<int>(DirectConvIsa::kAvx2) && c.k == 1 && c.in_c <= 4;
    const int h = c.h, w = c.w, wzp = 120;
    std::vector<uint8_t> x(h * w * c.in_c), f(c.out_c * c.k * c.k * c.in_c);
    for (uint8_t& v : x) v = static_cast<uint8_t>(rng() % 256);
    for (uint8_t& v : f) v = static_cast<uint8_t>(rng() % 256);
    for (int ch : c.constant) {
      // The filter layout is output channel, row, column, input channel, so the weights of one
      // output channel are k * k * in_c neighbouring bytes. For channel 5 of a 1x1 filter over 3
      // inputs these are bytes 15 to 17. Setting them to the zero point makes each weight a real
      // 0, leaving only the bias.
      std::fill(f.begin() + ch * c.k * c.k * c.in_c, f.begin() + (ch + 1) * c.k * c.k * c.in_c,
                static_cast<uint8_t>(wzp));
    }
    std::vector<int32_t> bias(c.out_c);
    // The remainder lies in 0 to 2 * bias_range, so subtracting bias_range gives a symmetric range
    // with both ends included.
    for (int32_t& b : bias) b = static_cast<int32_t>(rng() % (2 * c.bias_range + 1)) - c.bias_range;
    // The stride is 1 in these cases: SAME keeps the input size and VALID loses k - 1 rows and
    // columns.
    const int oh = c.padding == Padding_SAME ? h : h - c.k + 1;
    const int ow = c.padding == Padding_SAME ? w : w - c.k + 1;
    // Builds the same convolution with the filter either as a constant or as a second graph input
    // and returns its output codes. All else is shared, so a difference between two calls comes
    // from the path the kernel picks for the weights.
    auto run = [&](bool constant_weights) {
      OpTester t;
      int in = t.Input(TensorType_UINT8, {1, h, w, c.in_c}, Q(0.02f, 130));
      int fi = constant_weights
                   ? t.Const<uint8_t>(TensorType_UINT8, {c.out_c, c.k, c.k, c.in_c}, f, Q(0.01f, wzp))
                   : t.Input(TensorType_UINT8, {c.out_c, c.k, c.k, c.in_c}, Q(0.01f, wzp));
      int b = t.Const<int32_t>(TensorType_INT32, {c.out_c}, bias, Q(0.0002f, 0));
      int out = t.Output(TensorType_UINT8, {1, oh, ow, c.out_c}, Q(c.out_scale, 100));
      t.writer().AddConv2D(in, fi, b, out, c.padding, 1, 1, c.act);
      // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be used
      // in a lambda that returns a vector.
      EXPECT_TRUE(t.Build()) << t.errors();
      t.SetInput<uint8_t>(0, x);
      // The filter is graph input 1 only when it is fed; the constant bias takes no position.
      // Feeding happens after Build, since the tensors have their buffers only then.
      if (!constant_weights) t.SetInput<uint8_t>(1, f);
      EXPECT_TRUE(t.Invoke()) << t.errors();
      return t.GetOutput<uint8_t>(0);
    };
    const std::vector<uint8_t> got = run(true), loop = run(false);
    ASSERT_EQ(got.size(), loop.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // Outputs are stored with the channel as the last axis, so the position modulo out_c is the
      // channel.
      const int ch = static_cast<int>(i % c.out_c);
      // Constant channels must match exactly at every level, whichever path computed the rest,
      // because their result depends on the bias alone.
      if (exact || std::count(c.constant.begin(), c.constant.end(), ch)) {
        ASSERT_EQ(got[i], loop[i]) << "channel " << ch << " k" << c.k << " out " << c.out_c
                                   << " level " << level;
      } else {
        ASSERT_NEAR(got[i], loop[i], 1) << "channel " << ch << " k" << c.k << " level " << level;
      }
    }
  }
}

// A 1x1 convolution that is the only reader of a concatenation along the
// last axis reads the concatenation's inputs in place (the concatenation
// then does nothing): its results equal those of the two run apart (the
// concatenation's output then also a graph output), at every level, with
// eight live channels or more and fewer, an input the concatenation
// requantises or not, and positions that are no whole number of vectors.
TEST(ConvTest, Uint8PointwiseOverAConcatenationOnlyItReadsEqualsTheTwoApart) {
  struct Case {
    int out_c;
    bool requantized;  // the second input at another scale than the output
  } cases[] = {{16, true}, {16, false}, {3, false}, {3, true}};
  const int h = 7, w = 9;
  std::mt19937 rng(17);
  // The first input has two channels and the second one, which makes the three channels of the
  // joined tensor that the filter reads.
  std::vector<uint8_t> a(h * w * 2), b(h * w);
  for (uint8_t& v : a) v = static_cast<uint8_t>(rng() % 256);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng() % 256);
  for (int level = 0; level <= static_cast<int>(CpuDirectConvIsa()); ++level)
  for (const Case& c : cases) {
    ScopedDirectConvIsaCap cap(static_cast<DirectConvIsa>(level));
    std::vector<uint8_t> f(c.out_c * 3);
    for (uint8_t& v : f) v = static_cast<uint8_t>(rng() % 256);
    std::vector<int32_t> bias(c.out_c);
    for (int32_t& v : bias) v = static_cast<int32_t>(rng() % 4001) - 2000;
    std::vector<std::vector<uint8_t>> results;
    for (bool apart : {false, true}) {
      OpTester t;
      int x = t.Input(TensorType_UINT8, {1, h, w, 2}, Q(0.04f, 128));
      // At scale 1/256 the codes of the second input mean other real values than at the joined
      // tensor's 0.04, so they must be converted. Code 228, for example, is 100/256 = 0.39, which
      // becomes 128 + 10 = 138. At equal scales the codes can pass through unchanged.
      int y = t.Input(TensorType_UINT8, {1, h, w, 1}, Q(c.requantized ? 1.0f / 256 : 0.04f, 128));
      // This choice is the whole difference between the two runs. As a graph output the joined
      // tensor must really be filled, since the caller can read it; as an inner tensor its only
      // reader is the convolution, which lets the concatenation be skipped.
      int joined = apart ? t.Output(TensorType_UINT8, {1, h, w, 3}, Q(0.04f, 128))
                         : t.Tensor(TensorType_UINT8, {1, h, w, 3}, Q(0.04f, 128));
      t.writer().AddOperator(BuiltinOperator_CONCATENATION, {x, y}, {joined},
                             BuiltinOptions_ConcatenationOptions,
                             [](flatbuffers::FlatBufferBuilder& fb) {
                               // Axis 3 is the channel axis, the only one on which the two inputs
                               // differ in size.
                               return CreateConcatenationOptions(fb, 3).Union();
                             });
      int fi = t.Const<uint8_t>(TensorType_UINT8, {c.out_c, 1, 1, 3}, f, Q(0.02f, 120));
      int bi = t.Const<int32_t>(TensorType_INT32, {c.out_c}, bias, Q(0.0008f, 0));
      int out = t.Output(TensorType_UINT8, {1, h, w, c.out_c}, Q(0.1f, 100));
      t.writer().AddConv2D(joined, fi, bi, out, Padding_VALID, 1, 1);
      ASSERT_TRUE(t.Build()) << t.errors();
      t.SetInput<uint8_t>(0, a);
      t.SetInput<uint8_t>(1, b);
      ASSERT_TRUE(t.Invoke());
      // In the apart run the joined tensor was declared first and is graph output 0, so the
      // convolution's result moves to position 1.
      results.push_back(t.GetOutput<uint8_t>(apart ? 1 : 0));
    }
    // results[0] comes from the run where the convolution is the only reader, results[1] from the
    // run with the joined tensor exposed. They must match byte for byte, with no tolerance.
    EXPECT_EQ(results[0], results[1]) << "out " << c.out_c << " requantized " << c.requantized
                                      << " level " << level;
  }
}

TEST(ConvTest, Int8PerChannelScales) {
  OpTester t;
  int in = t.Input(TensorType_INT8, {1, 1, 1, 2}, Q(1.0f, 0));
  // One scale for each output channel, along dimension 0 of the filter. Channel 0 therefore has
  // real weights 1 and 0.5, and channel 1 has 2 and 2.
  TensorQuantization wq{{0.5f, 2.0f}, {0, 0}, 0};
  int f = t.Const<int8_t>(TensorType_INT8, {2, 1, 1, 2}, {2, 1, 1, 1}, wq);
  int out = t.Output(TensorType_INT8, {1, 1, 1, 2}, Q(0.5f, -10));
  t.writer().AddConv2D(in, f, -1, out, Padding_VALID, 1, 1);
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<int8_t>(0, {10, -20});
  ASSERT_TRUE(t.Invoke());
  // Channel 0 sums 10*1 - 20*0.5 = 0, which is the zero point -10. Channel 1 sums 10*2 - 20*2 =
  // -20, or -40 steps of 0.5, giving -50. Using the first scale for both channels would give -20
  // in the second place.
  EXPECT_THAT(t.GetOutput<int8_t>(0), ElementsAre(-10, -50));
}

TEST(ConvTest, ExtremeRequantisationScalesRunOnPortablePath) {
  // Output scales far outside what XNNPACK accepts: the results are still
  // the correctly rounded and saturated values.
  struct Case {
    float out_scale;
    uint8_t first;  // 5 * 1 requantised; the second product, 0, gives 100
  } cases[] = {{1e12f, 100}, {1e-12f, 255}};
  for (const Case& c : cases) {
    OpTester t;
    int in = t.Input(TensorType_UINT8, {1, 1, 2, 1}, Q(1.0f, 0));
    // Code 3 with zero point 2 at scale 1 is a real weight of 1, so the products equal the input
    // codes.
    int f = t.Const<uint8_t>(TensorType_UINT8, {1, 1, 1, 1}, {3}, Q(1.0f, 2));
    int out = t.Output(TensorType_UINT8, {1, 1, 2, 1}, Q(c.out_scale, 100));
    t.writer().AddConv2D(in, f, -1, out, Padding_VALID, 1, 1);
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<uint8_t>(0, {5, 0});  // products 5 and 0
    ASSERT_TRUE(t.Invoke());
    std::vector<uint8_t> got = t.GetOutput<uint8_t>(0);
    // 5 / 1e12 rounds to 0 and leaves the zero point 100, while 5 / 1e-12 is far beyond the uint8
    // range and must stop at 255 instead of wrapping.
    EXPECT_EQ(got[0], c.first) << c.out_scale;
    // A zero product gives the zero point whatever the multiplier is, so both cases expect 100
    // here.
    EXPECT_EQ(got[1], 100) << c.out_scale;
  }
}

// One input channel into a few outputs, strided, at widths that leave
// partial blocks: every output equals the sum taken in order from the bias
// over the taps by row then column.
TEST(ConvTest, FloatSingleInputChannelMatchesOrderedSums) {
  struct Shape {
    int in_h, in_w, k, stride, out_c;
  };
  for (const Shape& s : {Shape{20, 29, 7, 3, 5}, Shape{9, 9, 1, 1, 2}, Shape{40, 61, 12, 4, 8},
                         Shape{16, 16, 5, 2, 1}, Shape{7, 30, 7, 2, 3}, Shape{11, 11, 3, 4, 7}}) {
    // The seed depends on the shape, so each shape gets its own data and that data does not change
    // when other shapes are added or removed.
    std::mt19937 rng(s.in_w * 31 + s.k);
    std::uniform_real_distribution<float> any(-2.0f, 2.0f);
    std::vector<float> x(s.in_h * s.in_w), w(s.out_c * s.k * s.k), bias(s.out_c);
    for (float& v : x) v = any(rng);
    for (float& v : w) v = any(rng);
    for (float& v : bias) v = any(rng);
    // VALID output size: the number of whole windows. The first shape gives (20 - 7) / 3 + 1 = 5
    // rows and (29 - 7) / 3 + 1 = 8 columns.
    const int out_h = (s.in_h - s.k) / s.stride + 1, out_w = (s.in_w - s.k) / s.stride + 1;
    OpTester t;
    int in = t.Input(TensorType_FLOAT32, {1, s.in_h, s.in_w, 1});
    int f = t.Const<float>(TensorType_FLOAT32, {s.out_c, s.k, s.k, 1}, w);
    int b = t.Const<float>(TensorType_FLOAT32, {s.out_c}, bias);
    int out = t.Output(TensorType_FLOAT32, {1, out_h, out_w, s.out_c});
    t.writer().AddConv2D(in, f, b, out, Padding_VALID, s.stride, s.stride,
                         ActivationFunctionType_RELU6);
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<float>(0, x);
    ASSERT_TRUE(t.Invoke());
    std::vector<float> expected;
    for (int oy = 0; oy < out_h; ++oy) {
      for (int ox = 0; ox < out_w; ++ox) {
        for (int c = 0; c < s.out_c; ++c) {
          // The sum starts from the bias and is not given the bias at the end. Float addition is
          // not associative, so another starting point or tap order can change the last bits, and
          // the comparison below is exact.
          float acc = bias[c];
          for (int ky = 0; ky < s.k; ++ky) {
            for (int kx = 0; kx < s.k; ++kx) {
              // The product is formed as a float of its own and then added. A fused multiply-add
              // rounds once where this rounds twice, so it could differ in the last bit.
              const float product =
                  x[(oy * s.stride + ky) * s.in_w + ox * s.stride + kx] * w[(c * s.k + ky) * s.k + kx];
              acc += product;
            }
          }
          // RELU6 clamps the finished sum. Clamping partial sums would give other results, because
          // later taps can be negative and bring a sum above 6 back down.
          expected.push_back(std::max(0.0f, std::min(6.0f, acc)));
        }
      }
    }
    // Compares floats for equality, without tolerance, so a vector loop passes only if it keeps
    // the addition order of the reference.
    EXPECT_EQ(t.GetOutput<float>(0), expected) << s.in_h << "x" << s.in_w << " k" << s.k;
  }
}

TEST(DepthwiseConvTest, FloatDepthMultiplierTwo) {
  OpTester t;
  int in = t.Input(TensorType_FLOAT32, {1, 1, 2, 2});
  // The depthwise filter is laid out as 1, rows, columns, output channels. Values 1 to 4 belong to
  // the first column and 5 to 8 to the second.
  int f = t.Const<float>(TensorType_FLOAT32, {1, 1, 2, 4},
                         {1, 2, 3, 4, 5, 6, 7, 8});
  int b = t.Const<float>(TensorType_FLOAT32, {4}, {0, 0, 0, 1});
  int out = t.Output(TensorType_FLOAT32, {1, 1, 1, 4});
  t.writer().AddDepthwiseConv2D(in, f, b, out, Padding_VALID, 1, 1, 2);
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<float>(0, {1, 2, 3, 4});
  ASSERT_TRUE(t.Invoke());
  // With a multiplier of 2, outputs 0 and 1 read input channel 0 and outputs 2 and 3 read channel
  // 1. Output 0 is 1*1 + 3*5 = 16, output 2 is 2*3 + 4*7 = 34, and output 3 is 2*4 + 4*8 + 1 for
  // its bias = 41.
  EXPECT_THAT(t.GetOutput<float>(0), ElementsAre(16, 20, 34, 41));
}

// ---------------------------------------------------------------------------
// Quantised convolutions against a float reference: every result is within
// one quantisation step, on the XNNPACK path (constant weights) and on the
// portable path (weights fed as a graph input), single- and multi-threaded.

struct ConvCase {
  bool depthwise;
  TensorType type;
  // When set, the filter and bias carry one scale for each output channel; otherwise one scale
  // serves the whole filter.
  bool per_channel;
  // k, stride and dilation apply to rows and columns alike. In depthwise cases out_c must be a
  // multiple of in_c, since out_c / in_c is used as the depth multiplier.
  int in_h, in_w, in_c, out_c, k, stride, dilation;
  Padding padding;
  ActivationFunctionType act;
};

// Runs one case through the interpreter and, from the same random data, works out the result in
// double precision. It returns the kernel's codes and replaces the contents of expected with the
// reference codes, both in output order and widened to int. T must be the C++ type that matches
// c.type.
template <class T>
std::vector<int> RunQuantizedConv(const ConvCase& c, bool constant_weights,
                                  int threads, std::vector<int>* expected) {
  // The seed is constant, so the calls with constant and fed weights and with different thread
  // counts all work on identical weights, inputs and biases.
  std::mt19937 rng(1234);
  const bool u8 = c.type == TensorType_UINT8;
  const int lo = u8 ? 0 : -128, hi = u8 ? 255 : 127;
  std::uniform_int_distribution<int> q(lo, hi);
  const float in_scale = 0.05f, out_scale = 0.2f;
  const int in_zp = u8 ? 120 : -5, out_zp = u8 ? 90 : 3;
  std::vector<float> w_scale(c.out_c);
  std::vector<int64_t> w_zp(c.out_c);
  for (int i = 0; i < c.out_c; ++i) {
    // Neighbouring channels get different scales, 0.01, 0.02, 0.03 and then 0.01 again, so a
    // kernel that takes the scale of the wrong channel shows up.
    w_scale[i] = c.per_channel ? 0.01f * (1 + i % 3) : 0.02f;
    w_zp[i] = u8 ? 128 : 0;
  }
  // Per-tensor quantization needs vectors of length 1. Shrinking them here also makes the bias
  // scales below come out with the right length.
  if (!c.per_channel) {
    w_scale.resize(1);
    w_zp.resize(1);
  }
  const std::vector<int> wshape =
      c.depthwise ? std::vector<int>{1, c.k, c.k, c.out_c}
                  : std::vector<int>{c.out_c, c.k, c.k, c.in_c};
  const int wcount = c.k * c.k * c.out_c * (c.depthwise ? 1 : c.in_c);
  std::vector<T> weights(wcount), input(c.in_h * c.in_w * c.in_c);
  for (auto& v : weights) v = static_cast<T>(q(rng));
  for (auto& v : input) v = static_cast<T>(q(rng));
  std::vector<int32_t> bias(c.out_c);
  for (auto& v : bias) v = static_cast<int32_t>(rng() % 2001) - 1000;
  // The quantized dimension is the one that holds the output channels: the last axis of a
  // depthwise filter, the first of an ordinary one.
  TensorQuantization wq{w_scale, w_zp, c.depthwise ? 3 : 0};
  std::vector<float> b_scale;
  // Each bias scale is input scale times filter scale, the unit in which the integer products
  // accumulate, so bias codes add to them without conversion.
  for (float s : w_scale) b_scale.push_back(s * in_scale);
  TensorQuantization bq{b_scale, std::vector<int64_t>(b_scale.size(), 0), 0};

  OpTester t;
  int in = t.Input(c.type, {1, c.in_h, c.in_w, c.in_c}, Q(in_scale, in_zp));
  int f = constant_weights ? t.Const<T>(c.type, wshape, weights, wq)
                           : t.Input(c.type, wshape, wq);
  int b = t.Const<int32_t>(TensorType_INT32, {c.out_c}, bias, bq);
  // Height and width are declared as 1 for every case; the sizes used by the reference come from
  // OutputShape after the run.
  int out = t.Output(c.type, {1, 1, 1, c.out_c}, Q(out_scale, out_zp));
  if (c.depthwise) {
    t.writer().AddDepthwiseConv2D(in, f, b, out, c.padding, c.stride, c.stride,
                                  c.out_c / c.in_c, c.act, c.dilation,
                                  c.dilation);
  } else {
    t.writer().AddConv2D(in, f, b, out, c.padding, c.stride, c.stride, c.act,
                         c.dilation, c.dilation);
  }
  // The function returns a vector, so EXPECT is used here; ASSERT works only in functions that
  // return void. The thread count is fixed when the interpreter is built.
  EXPECT_TRUE(t.Build(threads)) << t.errors();
  t.SetInput<T>(0, input);
  if (!constant_weights) t.SetInput<T>(1, weights);
  EXPECT_TRUE(t.Invoke()) << t.errors();
  std::vector<int> shape = t.OutputShape(0);
  const int oh = shape[1], ow = shape[2];

  // Float reference; SAME padding puts an odd extra row / column at the
  // bottom / right.
  const int ek = (c.k - 1) * c.dilation + 1;
  // Padding needed before the first row. With 10 rows, stride 2 and k = 3 there are 5 outputs,
  // which need 8 + 3 - 10 = 1 row, and 1 / 2 leaves 0 at the top. VALID windows never reach past
  // the input, so the difference is zero or negative and max makes it 0.
  const int pad_h = std::max((oh - 1) * c.stride + ek - c.in_h, 0) / 2;
  const int pad_w = std::max((ow - 1) * c.stride + ek - c.in_w, 0) / 2;
  expected->clear();
  for (int oy = 0; oy < oh; ++oy) {
    for (int ox = 0; ox < ow; ++ox) {
      for (int oc = 0; oc < c.out_c; ++oc) {
        // Index into the scale and zero-point vectors, which have a single entry when the case is
        // per tensor.
        const int wc = c.per_channel ? oc : 0;
        // The reference works in real values: the bias is dequantized first and each product is
        // added as a real number, with no integer requantization step that could share an error
        // with the kernel.
        double acc = bias[oc] * static_cast<double>(b_scale[wc]);
        for (int ky = 0; ky < c.k; ++ky) {
          for (int kx = 0; kx < c.k; ++kx) {
            const int iy = oy * c.stride - pad_h + ky * c.dilation;
            const int ix = ox * c.stride - pad_w + kx * c.dilation;
            // A tap in the padding counts as a real 0 and adds nothing. Rows and columns must both
            // be tested before the input is indexed, because a negative column would otherwise
            // read the end of the previous row.
            if (iy < 0 || ix < 0 || iy >= c.in_h || ix >= c.in_w) continue;
            auto x = [&](int ic) {
              return in_scale * (input[(iy * c.in_w + ix) * c.in_c + ic] - in_zp);
            };
            if (c.depthwise) {
              // Each input channel feeds out_c / in_c consecutive outputs. With 4 inputs and 8
              // outputs, output 5 reads input channel 5 / 2 = 2.
              const int ic = oc / (c.out_c / c.in_c);
              acc += x(ic) * w_scale[wc] *
                     (weights[(ky * c.k + kx) * c.out_c + oc] - w_zp[wc]);
            } else {
              for (int ic = 0; ic < c.in_c; ++ic) {
                acc += x(ic) * w_scale[wc] *
                       (weights[((oc * c.k + ky) * c.k + kx) * c.in_c + ic] -
                        w_zp[wc]);
              }
            }
          }
        }
        // The activation is applied to the real value before quantization, which corresponds to
        // clamping the output codes at the codes of 0 and 6.
        if (c.act == ActivationFunctionType_RELU) acc = std::max(acc, 0.0);
        if (c.act == ActivationFunctionType_RELU6) {
          acc = std::min(std::max(acc, 0.0), 6.0);
        }
        // std::round takes halves away from zero, and the zero point is added after rounding. At
        // output scale 0.2 and zero point 90 a real value of 1.3 is 6.5 steps, so it gives 7 + 90
        // = 97.
        double v = std::round(acc / out_scale) + out_zp;
        expected->push_back(static_cast<int>(std::min<double>(hi, std::max<double>(lo, v))));
      }
    }
  }
  std::vector<T> got = t.GetOutput<T>(0);
  return std::vector<int>(got.begin(), got.end());
}

class QuantizedConvTest : public ::testing::TestWithParam<ConvCase> {};

// Runs each parameter set four times, with constant or fed weights and with 1 or 4 threads. The
// tolerance of one code leaves room for the fixed-point multiplier and for rounding differences
// near a half.
TEST_P(QuantizedConvTest, WithinOneStepOfFloatReference) {
  const ConvCase& c = GetParam();
  for (bool constant : {true, false}) {
    for (int threads : {1, 4}) {
      std::vector<int> expected, got;
      if (c.type == TensorType_UINT8) {
        got = RunQuantizedConv<uint8_t>(c, constant, threads, &expected);
      } else {
        got = RunQuantizedConv<int8_t>(c, constant, threads, &expected);
      }
      // The sizes must agree before the loop, which indexes both vectors with the same counter;
      // ASSERT stops the test at this point if they do not.
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_NEAR(got[i], expected[i], 1)
            << "element " << i << (constant ? " constant" : " fed")
            << " weights, " << threads << " threads";
      }
    }
  }
}

// The values follow the field order of ConvCase, so the first case is an ordinary uint8
// convolution with one scale, 9x7 input, 3 channels to 5, a 3x3 filter, stride 1 and dilation 1.
// The fourth case is the one with dilation 2, and the last three are depthwise with multipliers 1,
// 2 and 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuantizedConvTest,
    ::testing::Values(
        ConvCase{false, TensorType_UINT8, false, 9, 7, 3, 5, 3, 1, 1,
                 Padding_SAME, ActivationFunctionType_NONE},
        ConvCase{false, TensorType_UINT8, false, 10, 9, 2, 4, 3, 2, 1,
                 Padding_SAME, ActivationFunctionType_RELU6},
        ConvCase{false, TensorType_UINT8, true, 8, 8, 3, 6, 3, 2, 1,
                 Padding_VALID, ActivationFunctionType_RELU},
        ConvCase{false, TensorType_INT8, true, 9, 9, 4, 6, 3, 1, 2,
                 Padding_SAME, ActivationFunctionType_NONE},
        ConvCase{false, TensorType_INT8, false, 7, 11, 1, 8, 5, 2, 1,
                 Padding_SAME, ActivationFunctionType_RELU6},
        ConvCase{true, TensorType_UINT8, false, 9, 9, 4, 4, 3, 1, 1,
                 Padding_SAME, ActivationFunctionType_RELU6},
        ConvCase{true, TensorType_UINT8, false, 10, 8, 3, 6, 3, 2, 1,
                 Padding_VALID, ActivationFunctionType_NONE},
        ConvCase{true, TensorType_INT8, true, 8, 9, 4, 8, 3, 2, 1,
                 Padding_SAME, ActivationFunctionType_RELU}));

// ---------------------------------------------------------------------------
// Pooling.

TEST(PoolTest, MaxAndAverageSamePaddingCountOnlyRealElements) {
  struct Case {
    BuiltinOperator op;
    TensorType type;
    // Four windows of a 2x2 filter at stride 2 over a 3x3 input. The one padding row and column
    // fall at the bottom and right, so the windows hold {1,2,4,5}, {3,6}, {7,8} and {9}. Dividing
    // by the real count gives 3, 4.5, 7.5 and 9; dividing by 4 would give 2.25 in the last place.
    std::vector<float> expected;
  } cases[] = {
      {BuiltinOperator_MAX_POOL_2D, TensorType_FLOAT32, {5, 6, 8, 9}},
      {BuiltinOperator_AVERAGE_POOL_2D, TensorType_FLOAT32, {3, 4.5, 7.5, 9}},
      {BuiltinOperator_MAX_POOL_2D, TensorType_UINT8, {5, 6, 8, 9}},
      // Halves round away from zero.
      {BuiltinOperator_AVERAGE_POOL_2D, TensorType_UINT8, {3, 5, 8, 9}},
  };
  for (const Case& c : cases) {
    OpTester t;
    const bool f = c.type == TensorType_FLOAT32;
    // Scale 1 and zero point 0 make the uint8 codes equal to the real values, so the same input
    // list serves both types.
    TensorQuantization q = f ? TensorQuantization{} : Q(1.0f, 0);
    int in = t.Input(c.type, {1, 3, 3, 1}, q);
    int out = t.Output(c.type, {1, 2, 2, 1}, q);
    t.writer().AddPool2D(c.op, in, out, Padding_SAME, 2, 2, 2, 2);
    ASSERT_TRUE(t.Build()) << t.errors();
    if (f) {
      t.SetInput<float>(0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
      ASSERT_TRUE(t.Invoke());
      EXPECT_THAT(t.GetOutput<float>(0), ElementsAreArray(c.expected));
    } else {
      t.SetInput<uint8_t>(0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
      ASSERT_TRUE(t.Invoke());
      std::vector<uint8_t> got = t.GetOutput<uint8_t>(0);
      EXPECT_THAT(std::vector<float>(got.begin(), got.end()),
                  ElementsAreArray(c.expected));
    }
  }
}

// ---------------------------------------------------------------------------
// Element-wise.

// Quantised averages over several batches and channels, clipped windows
// and negative sums, against the definition (real elements only, halves
// away from zero).
TEST(PoolTest, Int8AverageMatchesDefinition) {
  struct Window {
    int fh, fw, sh, sw;
  };
  // Windows apart, and side by side with a power-of-two count (divided by a
  // shift).
  for (const Window& win : {Window{3, 2, 2, 3}, Window{2, 2, 2, 2}}) {
  // The 3x2 window runs with three channels, the 2x2 window with one.
  const int n = 2, h = 5, w = 7, c = win.fh == 3 ? 3 : 1;
  const int fh = win.fh, fw = win.fw, sh = win.sh, sw = win.sw;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> any(-128, 127);
  std::vector<int8_t> x(n * h * w * c);
  for (int8_t& v : x) v = static_cast<int8_t>(any(rng));
  // SAME output size is the input size over the stride, rounded up. For the first window this is 3
  // rows and 3 columns.
  const int oh = (h + sh - 1) / sh, ow = (w + sw - 1) / sw;
  // For the 3x2 window the rows need 2*2 + 3 - 5 = 2 padding rows, one of them on top. The columns
  // need 2*3 + 2 - 7 = 1, and half of that rounds down to 0 on the left.
  const int pad_top = std::max(0, (oh - 1) * sh + fh - h) / 2;
  const int pad_left = std::max(0, (ow - 1) * sw + fw - w) / 2;
  OpTester t;
  int in = t.Input(TensorType_INT8, {n, h, w, c}, Q(0.5f, -3));
  // Input and output share scale and zero point, so the mean of the codes is the code of the mean
  // and the reference can average raw codes.
  int out = t.Output(TensorType_INT8, {n, oh, ow, c}, Q(0.5f, -3));
  // The writer takes width before height, for the stride as well as for the filter. The first
  // window has different values in the two directions, so swapped arguments would show.
  t.writer().AddPool2D(BuiltinOperator_AVERAGE_POOL_2D, in, out, Padding_SAME, sw, sh, fw, fh);
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<int8_t>(0, x);
  ASSERT_TRUE(t.Invoke());
  std::vector<int> expected;
  for (int b = 0; b < n; ++b)
    for (int oy = 0; oy < oh; ++oy)
      for (int ox = 0; ox < ow; ++ox)
        for (int ch = 0; ch < c; ++ch) {
          int sum = 0, count = 0;
          for (int y = oy * sh - pad_top; y < oy * sh - pad_top + fh; ++y)
            for (int xx = ox * sw - pad_left; xx < ox * sw - pad_left + fw; ++xx) {
              // Padding positions change neither the sum nor the count, so a clipped window is
              // divided by the number of elements it really covers.
              if (y < 0 || y >= h || xx < 0 || xx >= w) continue;
              sum += x[((b * h + y) * w + xx) * c + ch];
              ++count;
            }
          const double mean = static_cast<double>(sum) / count;
          // Rounds halves away from zero on both sides: 2.5 gives floor(3.0) = 3 and -2.5 gives
          // ceil(-3.0) = -3. Adding 0.5 and taking the floor for both signs would turn -2.5 into
          // -2.
          expected.push_back(static_cast<int>(mean >= 0 ? std::floor(mean + 0.5)
                                                        : std::ceil(mean - 0.5)));
        }
  std::vector<int8_t> got8 = t.GetOutput<int8_t>(0);
  EXPECT_EQ(std::vector<int>(got8.begin(), got8.end()), expected) << fh << "x" << fw;
  }
}

// Whole 4x4 windows (divided by a multiply and shift) and the clipped
// ones at the right and bottom edges, over the full uint8 range.
TEST(PoolTest, Uint8AverageMatchesDefinition) {
  const int h = 11, w = 14, f = 4;
  std::mt19937 rng(12);
  std::vector<uint8_t> x(h * w);
  for (uint8_t& v : x) v = static_cast<uint8_t>(rng() % 256);
  // The first two rows are set to 255, which pushes the sums of the top windows towards the upper
  // end of their range.
  std::fill(x.begin(), x.begin() + 2 * w, 255);
  const int oh = (h + f - 1) / f, ow = (w + f - 1) / f;
  OpTester t;
  int in = t.Input(TensorType_UINT8, {1, h, w, 1}, Q(1.0f, 0));
  int out = t.Output(TensorType_UINT8, {1, oh, ow, 1}, Q(1.0f, 0));
  t.writer().AddPool2D(BuiltinOperator_AVERAGE_POOL_2D, in, out, Padding_SAME, f, f, f, f);
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<uint8_t>(0, x);
  ASSERT_TRUE(t.Invoke());
  // 3 rows of windows span 12 rows against 11 real ones, so pad_top is 1 / 2 = 0. 4 columns of
  // windows span 16 against 14, so pad_left is 1, and the first and last windows of a row each
  // keep three real columns.
  const int pad_top = ((oh - 1) * f + f - h) / 2, pad_left = ((ow - 1) * f + f - w) / 2;
  std::vector<uint8_t> expected;
  for (int oy = 0; oy < oh; ++oy) {
    for (int ox = 0; ox < ow; ++ox) {
      int sum = 0, count = 0;
      for (int y = oy * f - pad_top; y < oy * f - pad_top + f; ++y) {
        for (int xx = ox * f - pad_left; xx < ox * f - pad_left + f; ++xx) {
          if (y < 0 || y >= h || xx < 0 || xx >= w) continue;
          sum += x[y * w + xx];
          ++count;
        }
      }
      // Adding half the count before an integer division rounds halves up, which for non-negative
      // sums is the same as away from zero. With 16 elements and a sum of 40, or 2.5, it gives (40
      // + 8) / 16 = 3.
      expected.push_back(static_cast<uint8_t>((sum + count / 2) / count));
    }
  }
  EXPECT_EQ(t.GetOutput<uint8_t>(0), expected);
}

// Windows four columns wide side by side with a power-of-two count (the
// vector loop), among edge windows of SAME padding, blocks of eight and
// leftovers, several batches and a fused activation's clamp.
TEST(PoolTest, Uint8AverageFourWideMatchesDefinition) {
  struct Case {
    // Only the height and vertical stride vary; the window is 4 columns wide with a horizontal
    // stride of 4 in all cases, so windows lie side by side without overlap.
    int batches, h, w, fh, sh;
    Padding padding;
    ActivationFunctionType act;
  } cases[] = {
      {1, 16, 72, 4, 4, Padding_SAME, ActivationFunctionType_NONE},
      {2, 11, 45, 4, 4, Padding_SAME, ActivationFunctionType_NONE},
      {1, 13, 70, 2, 2, Padding_VALID, ActivationFunctionType_RELU6},
      {1, 9, 41, 8, 8, Padding_SAME, ActivationFunctionType_NONE},
      {1, 7, 130, 1, 3, Padding_VALID, ActivationFunctionType_RELU6},
  };
  std::mt19937 rng(40);
  for (int level = 0; level <= static_cast<int>(CpuDirectConvIsa()); ++level)
  for (const Case& c : cases) {
    ScopedDirectConvIsaCap cap(static_cast<DirectConvIsa>(level));
    // The cast makes the size a size_t product from the first factor on.
    std::vector<uint8_t> x(static_cast<size_t>(c.batches) * c.h * c.w);
    for (uint8_t& v : x) v = static_cast<uint8_t>(rng() % 256);
    const bool same = c.padding == Padding_SAME;
    // SAME rounds up and VALID counts whole windows. The 13-row case with height 2 and stride 2
    // gives (13 - 2) / 2 + 1 = 6 rows, and its 70 columns give (70 - 4) / 4 + 1 = 17, leaving the
    // last two columns unread.
    const int oh = same ? (c.h + c.sh - 1) / c.sh : (c.h - c.fh) / c.sh + 1;
    const int ow = same ? (c.w + 3) / 4 : (c.w - 4) / 4 + 1;
    const int pad_top = same ? std::max(0, (oh - 1) * c.sh + c.fh - c.h) / 2 : 0;
    // The 45-column case has 12 windows that span 48 columns. Of the 3 missing columns 1 goes to
    // the left and 2 to the right, so the first window covers three real columns and the last one
    // only two.
    const int pad_left = same ? std::max(0, (ow - 1) * 4 + 4 - c.w) / 2 : 0;
    // RELU6 at scale 0.04 clamps at code 150.
    const int hi = c.act == ActivationFunctionType_RELU6 ? 150 : 255;
    OpTester t;
    int in = t.Input(TensorType_UINT8, {c.batches, c.h, c.w, 1}, Q(0.04f, 0));
    int out = t.Output(TensorType_UINT8, {c.batches, oh, ow, 1}, Q(0.04f, 0));
    t.writer().AddPool2D(BuiltinOperator_AVERAGE_POOL_2D, in, out, c.padding, 4, c.sh, 4, c.fh,
                         c.act);
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<uint8_t>(0, x);
    ASSERT_TRUE(t.Invoke());
    std::vector<uint8_t> expected;
    for (int b = 0; b < c.batches; ++b) {
      for (int oy = 0; oy < oh; ++oy) {
        for (int ox = 0; ox < ow; ++ox) {
          int sum = 0, count = 0;
          for (int y = oy * c.sh - pad_top; y < oy * c.sh - pad_top + c.fh; ++y) {
            for (int xx = ox * 4 - pad_left; xx < ox * 4 - pad_left + 4; ++xx) {
              if (y < 0 || y >= c.h || xx < 0 || xx >= c.w) continue;
              sum += x[(static_cast<size_t>(b) * c.h + y) * c.w + xx];
              ++count;
            }
          }
          // The clamp comes after the rounded average, not on the elements. The lower bound of
          // RELU6 is code 0 here, which uint8 cannot go below, so only the upper bound needs
          // applying.
          expected.push_back(static_cast<uint8_t>(std::min(hi, (sum + count / 2) / count)));
        }
      }
    }
    EXPECT_EQ(t.GetOutput<uint8_t>(0), expected)
        << c.h << "x" << c.w << " " << c.fh << " level " << level;
  }
}

// An average pool that is the only reader of an 8-bit activation's output
// reads the activation's input, clamping each code as it goes, and the
// activation does nothing: the averages equal those of the two run apart
// (the activation's output then also a graph output), at every level, for
// the four-wide vector windows and the others, uint8 and int8, RELU with a
// zero point that moves and RELU6. An activation output another node reads
// as well still runs.
TEST(PoolTest, AverageOfAnActivationOnlyItReadsEqualsTheTwoApart) {
  struct Case {
    TensorType type;
    BuiltinOperator activation;
    // Both tensors use scale 0.05, so the activation is a clamp plus a move by out_zp - in_zp.
    // With 128 and 0, code 130 becomes 2 and anything up to 128 becomes 0.
    int in_zp, out_zp;
    int window, stride;
  } cases[] = {
      {TensorType_UINT8, BuiltinOperator_RELU, 128, 0, 4, 4},
      {TensorType_UINT8, BuiltinOperator_RELU, 100, 100, 3, 2},
      {TensorType_UINT8, BuiltinOperator_RELU6, 30, 10, 4, 4},
      {TensorType_INT8, BuiltinOperator_RELU, 0, -128, 4, 4},
      {TensorType_INT8, BuiltinOperator_RELU6, -20, -100, 3, 2},
  };
  const int h = 13, w = 70;
  std::mt19937 rng(41);
  std::vector<uint8_t> x(h * w);
  for (uint8_t& v : x) v = static_cast<uint8_t>(rng() % 256);
  for (int level = 0; level <= static_cast<int>(CpuDirectConvIsa()); ++level)
  for (const Case& c : cases) {
    ScopedDirectConvIsaCap cap(static_cast<DirectConvIsa>(level));
    const int oh = (h + c.stride - 1) / c.stride, ow = (w + c.stride - 1) / c.stride;
    // The activation's output read by the pool only, also output by the
    // graph, or also read by a second node (a RESHAPE to a graph output):
    // only the first may skip the activation.
    enum Use { kPoolOnly, kGraphOutput, kSecondReader };
    std::vector<std::vector<uint8_t>> pools, activations;
    for (Use use : {kPoolOnly, kGraphOutput, kSecondReader}) {
      OpTester t;
      int in = t.Input(c.type, {1, h, w, 1}, Q(0.05f, c.in_zp));
      // In the kGraphOutput run the activation's tensor is declared as an output before the
      // pool's, so it is output 0 and the pool is output 1. In the other two runs the pool is
      // output 0, and in kSecondReader the reshaped copy is output 1.
      int act = use == kGraphOutput ? t.Output(c.type, {1, h, w, 1}, Q(0.05f, c.out_zp))
                                    : t.Tensor(c.type, {1, h, w, 1}, Q(0.05f, c.out_zp));
      int out = t.Output(c.type, {1, oh, ow, 1}, Q(0.05f, c.out_zp));
      t.writer().AddOperator(c.activation, {in}, {act});
      t.writer().AddPool2D(BuiltinOperator_AVERAGE_POOL_2D, act, out, Padding_SAME, c.stride,
                           c.stride, c.window, c.window);
      if (use == kSecondReader) {
        // The reshape keeps the shape, so the copy holds exactly the codes the activation wrote
        // and shows whether the activation ran.
        int shape = t.Const<int32_t>(TensorType_INT32, {4}, {1, h, w, 1});
        int copy = t.Output(c.type, {1, h, w, 1}, Q(0.05f, c.out_zp));
        t.writer().AddOperator(BuiltinOperator_RESHAPE, {act, shape}, {copy});
      }
      ASSERT_TRUE(t.Build()) << t.errors();
      // The same random bytes feed the int8 cases as bit patterns, and outputs are read back as
      // bytes too. This is enough because the checks only compare runs with each other and with
      // the bytes fed in.
      t.SetInput<uint8_t>(0, x);
      ASSERT_TRUE(t.Invoke());
      // pools holds one entry for each use in loop order, so index 1 is the run with the
      // activation as a graph output. It is the reference for the other two.
      pools.push_back(t.GetOutput<uint8_t>(use == kGraphOutput ? 1 : 0));
      // The pool-only run adds no entry, so index 0 is the activation seen as a graph output and
      // index 1 the reshaped copy from the second-reader run.
      if (use != kPoolOnly) activations.push_back(t.GetOutput<uint8_t>(use == kGraphOutput ? 0 : 1));
    }
    const std::string where = "level " + std::to_string(level) + " zero points " +
                              std::to_string(c.in_zp) + " " + std::to_string(c.out_zp) +
                              " window " + std::to_string(c.window);
    EXPECT_EQ(pools[0], pools[1]) << where;
    EXPECT_EQ(pools[2], pools[1]) << where;
    EXPECT_EQ(activations[1], activations[0]) << where;
    // The activation changes codes: a pool that skipped its clamp would
    // differ.
    EXPECT_NE(activations[0], x) << where;
  }
}

TEST(AddTest, Uint8DifferentScalesBroadcastAndSaturation) {
  OpTester t;
  int a = t.Input(TensorType_UINT8, {1, 4}, Q(0.5f, 0));
  int b = t.Input(TensorType_UINT8, {1}, Q(1.0f, 10));
  int out = t.Output(TensorType_UINT8, {1, 4}, Q(0.5f, 0));
  t.writer().AddOperator(BuiltinOperator_ADD, {a, b}, {out});
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<uint8_t>(0, {2, 4, 200, 255});
  t.SetInput<uint8_t>(1, {12});
  ASSERT_TRUE(t.Invoke());
  // b is (12 - 10) * 1 = 2 in real terms and is added to each element of a. The first sum is 1 + 2
  // = 3, code 6; the last is 127.5 + 2 = 129.5, code 259, which saturates to 255.
  EXPECT_THAT(t.GetOutput<uint8_t>(0), ElementsAre(6, 8, 204, 255));
}

TEST(AddTest, FloatBroadcastWithFusedRelu) {
  OpTester t;
  int a = t.Input(TensorType_FLOAT32, {2, 2});
  int b = t.Input(TensorType_FLOAT32, {2});
  int out = t.Output(TensorType_FLOAT32, {2, 2});
  t.writer().AddOperator(BuiltinOperator_ADD, {a, b}, {out},
                         BuiltinOptions_AddOptions,
                         [](flatbuffers::FlatBufferBuilder& fb) {
                           return CreateAddOptions(fb, ActivationFunctionType_RELU)
                               .Union();
                         });
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<float>(0, {1, -5, 3, -1});
  t.SetInput<float>(1, {1, 2});
  ASSERT_TRUE(t.Invoke());
  // The two values of b are repeated for each row: 1+1, -5+2, 3+1 and -1+2. The second sum, -3, is
  // cut to 0 by the fused activation.
  EXPECT_THAT(t.GetOutput<float>(0), ElementsAre(2, 0, 4, 1));
}

TEST(MulTest, Int8WithFusedRelu6) {
  OpTester t;
  int a = t.Input(TensorType_INT8, {2}, Q(0.5f, 0));
  int b = t.Input(TensorType_INT8, {2}, Q(0.25f, 0));
  int out = t.Output(TensorType_INT8, {2}, Q(0.1f, 0));
  t.writer().AddOperator(BuiltinOperator_MUL, {a, b}, {out},
                         BuiltinOptions_MulOptions,
                         [](flatbuffers::FlatBufferBuilder& fb) {
                           return CreateMulOptions(fb, ActivationFunctionType_RELU6)
                               .Union();
                         });
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<int8_t>(0, {4, -6});
  t.SetInput<int8_t>(1, {8, 8});
  ASSERT_TRUE(t.Invoke());
  // Real products are 2*2 = 4, code 40 at scale 0.1, and -3*2 = -6, which RELU6 raises to 0.
  // Without the activation the second result would be -60.
  EXPECT_THAT(t.GetOutput<int8_t>(0), ElementsAre(40, 0));
}

// The element-for-element and one-value-per-row loops give what the
// general broadcasting loop gives for the same values (the second input
// given with a lower rank takes the general loop), at every instruction-set
// level, in uint8 and int8, with a tail shorter than a vector.
TEST(MulTest, Uint8LayoutsAgreeWithTheGeneralLoop) {
  std::mt19937 rng(5);
  // A last axis of 5 over six rows gives 30 elements, and a row is shorter than an 8-lane vector.
  constexpr int kLast = 5, kCount = 2 * 3 * kLast;
  std::vector<uint8_t> a(kCount), b_same(kCount), b_row(2 * 3);
  for (uint8_t& v : a) v = static_cast<uint8_t>(rng() % 256);
  for (uint8_t& v : b_same) v = static_cast<uint8_t>(rng() % 256);
  for (uint8_t& v : b_row) v = static_cast<uint8_t>(rng() % 256);
  // Copies the bytes into signed elements without changing their bits; the shift by 128 is done
  // separately by the caller.
  auto as_int8 = [](const std::vector<uint8_t>& v) {
    return std::vector<int8_t>(v.begin(), v.end());
  };
  for (int level = 0; level <= static_cast<int>(CpuDirectConvIsa()); ++level) {
    ScopedDirectConvIsaCap cap(static_cast<DirectConvIsa>(level));
    for (bool int8 : {false, true}) {
      // int8 codes are the uint8 ones less 128, as are their zero points.
      const TensorType type = int8 ? TensorType_INT8 : TensorType_UINT8;
      const int shift = int8 ? -128 : 0;
      for (BuiltinOperator op : {BuiltinOperator_MUL, BuiltinOperator_ADD}) {
        for (bool per_row : {false, true}) {
          const std::vector<uint8_t>& b = per_row ? b_row : b_same;
          const int last = per_row ? 1 : kLast;
          std::vector<std::vector<uint8_t>> results;
          for (bool general : {false, true}) {
            OpTester t;
            int x = t.Input(type, {1, 2, 3, kLast}, Q(0.05f, 120 + shift));
            // Leaving out the leading 1 changes only the rank. Broadcasting lines shapes up from
            // the last axis, so {2, 3, last} pairs the same elements as {1, 2, 3, last} and the
            // two runs must agree.
            int y = general ? t.Input(type, {2, 3, last}, Q(0.03f, 100 + shift))
                            : t.Input(type, {1, 2, 3, last}, Q(0.03f, 100 + shift));
            int out = t.Output(type, {1, 2, 3, kLast}, Q(0.02f, 128 + shift));
            t.writer().AddOperator(op, {x, y}, {out});
            ASSERT_TRUE(t.Build()) << t.errors();
            if (int8) {
              std::vector<int8_t> sa = as_int8(a), sb = as_int8(b);
              // Flipping the top bit subtracts 128 in two's complement: code 200 is 0xC8, and 0x48
              // is 72. The zero points are shifted by the same amount, so the real values equal
              // those of the uint8 run.
              for (int8_t& v : sa) v = static_cast<int8_t>(v ^ 0x80);
              for (int8_t& v : sb) v = static_cast<int8_t>(v ^ 0x80);
              t.SetInput<int8_t>(0, sa);
              t.SetInput<int8_t>(1, sb);
              ASSERT_TRUE(t.Invoke());
              std::vector<uint8_t> r;
              // Flipping the bit again brings the codes back to the uint8 scale, so the
              // comparisons below need no separate int8 branch.
              for (int8_t v : t.GetOutput<int8_t>(0)) r.push_back(static_cast<uint8_t>(v ^ 0x80));
              results.push_back(r);
            } else {
              t.SetInput<uint8_t>(0, a);
              t.SetInput<uint8_t>(1, b);
              ASSERT_TRUE(t.Invoke());
              results.push_back(t.GetOutput<uint8_t>(0));
            }
          }
          // results[0] is the run with equal ranks and results[1] the one through the general
          // loop. This check is exact; the one against the real-valued definition allows one step.
          EXPECT_EQ(results[0], results[1])
              << op << (per_row ? " per row" : " same shape") << " int8 " << int8 << " level "
              << level;
          // And the definition, within one step.
          for (int i = 0; i < kCount; ++i) {
            // With one value per row, element i uses entry i / 5 of b, so elements 5 to 9 all take
            // b[1].
            const float x = 0.05f * (a[i] - 120), y = 0.03f * (b[per_row ? i / kLast : i] - 100);
            const float real = op == BuiltinOperator_MUL ? x * y : x + y;
            const float q = std::max(0.0f, std::min(255.0f, std::round(real / 0.02f) + 128));
            EXPECT_NEAR(results[0][i], q, 1) << i << " int8 " << int8 << " level " << level;
          }
        }
      }
    }
  }
}

// uint8 nodes whose outputs are code by code functions of one tensor x (a
// one-channel 1x1 convolution, a RELU, x times x, and ADD and MUL of such
// maps) fold into one table of x when each is read by one node only, and a
// MUL reading such a map once per row reads x through the table: the
// result equals that of the nodes run apart (every intermediate a graph
// output), and x times x equals the element loop's product of two copies
// of x, at every level.
TEST(MulTest, Uint8MapsOfOneTensorFoldIntoOneTable) {
  const int h = 5, w = 13;
  std::mt19937 rng(23);
  std::vector<uint8_t> x(h * w), y(h * w * 2);
  for (uint8_t& v : x) v = static_cast<uint8_t>(rng() % 256);
  for (uint8_t& v : y) v = static_cast<uint8_t>(rng() % 256);
  // The operator is a parameter, so this helper adds MUL nodes as well as ADD nodes.
  auto add = [](OpTester& t, BuiltinOperator op, int a, int b, int out) {
    t.writer().AddOperator(op, {a, b}, {out});
  };
  for (int level = 0; level <= static_cast<int>(CpuDirectConvIsa()); ++level) {
    ScopedDirectConvIsaCap cap(static_cast<DirectConvIsa>(level));
    std::vector<std::vector<uint8_t>> results, squares;
    for (bool apart : {false, true}) {
      OpTester t;
      // Declares an intermediate result, as a graph output when the nodes must stay apart and as
      // an inner tensor when they may fold. Calls must keep their order, because it fixes the
      // output positions used below.
      auto tensor = [&](std::vector<int> shape, TensorQuantization q) {
        return apart ? t.Output(TensorType_UINT8, shape, q) : t.Tensor(TensorType_UINT8, shape, q);
      };
      int xi = t.Input(TensorType_UINT8, {1, h, w, 1}, Q(1.0f / 256, 128));
      int yi = t.Input(TensorType_UINT8, {1, h, w, 2}, Q(0.045f, 128));
      int f = t.Const<uint8_t>(TensorType_UINT8, {1, 1, 1, 1}, {0}, Q(1.0f / 128, 128));
      // The weight code 0 is a real -1 and the bias 256 * 128 is a real 1 at scale 1 / (256 *
      // 128), so the convolution computes 1 - x. Input code 128 is x = 0 and gives 1, code 128 at
      // scale 1/128.
      int b = t.Const<int32_t>(TensorType_INT32, {1}, {256 * 128}, Q(1.0f / 256 / 128, 0));
      int c = tensor({1, h, w, 1}, Q(1.0f / 128, 0));
      t.writer().AddConv2D(xi, f, b, c, Padding_VALID, 1, 1);
      int sq = tensor({1, h, w, 1}, Q(1.0f / 1024, 0));
      add(t, BuiltinOperator_MUL, xi, xi, sq);
      int r = tensor({1, h, w, 1}, Q(1.0f / 256, 0));
      t.writer().AddOperator(BuiltinOperator_RELU, {xi}, {r});
      int inv = tensor({1, h, w, 1}, Q(1.0f / 192, 0));
      // The graph forms 1 - x + x*x here. It is then multiplied by RELU(x) to make j, which
      // depends on x alone, and the last node multiplies both channels of y by the value of j at
      // that position.
      add(t, BuiltinOperator_ADD, c, sq, inv);
      // The non-zero zero point of 10 makes the last product subtract an offset, so a table that
      // left out this zero point would give different results.
      int j = tensor({1, h, w, 1}, Q(1.0f / 512, 10));
      add(t, BuiltinOperator_MUL, inv, r, j);
      int out = t.Output(TensorType_UINT8, {1, h, w, 2}, Q(0.04f, 128));
      add(t, BuiltinOperator_MUL, yi, j, out);
      ASSERT_TRUE(t.Build()) << t.errors();
      t.SetInput<uint8_t>(0, x);
      t.SetInput<uint8_t>(1, y);
      ASSERT_TRUE(t.Invoke());
      const int outputs = static_cast<int>(t.interpreter()->outputs().size());
      // The final product is declared last, so it is the last output in both runs: position 0 of
      // one output when folded, position 5 of six when apart.
      results.push_back(t.GetOutput<uint8_t>(outputs - 1));
      // Output 1 of the apart run is x times x, since the convolution's result was declared just
      // before it.
      if (apart) squares.push_back(t.GetOutput<uint8_t>(1));
    }
    EXPECT_EQ(results[0], results[1]) << "level " << level;
    // x times x by the element loop, from two inputs.
    OpTester t;
    int a = t.Input(TensorType_UINT8, {1, h, w, 1}, Q(1.0f / 256, 128));
    // A second input tensor filled with the same data: the MUL node sees two different operands
    // and cannot be treated as a function of one tensor.
    int a2 = t.Input(TensorType_UINT8, {1, h, w, 1}, Q(1.0f / 256, 128));
    int sq = t.Output(TensorType_UINT8, {1, h, w, 1}, Q(1.0f / 1024, 0));
    add(t, BuiltinOperator_MUL, a, a2, sq);
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<uint8_t>(0, x);
    t.SetInput<uint8_t>(1, x);
    ASSERT_TRUE(t.Invoke());
    EXPECT_EQ(t.GetOutput<uint8_t>(0), squares[0]) << "level " << level;
  }
}

TEST(AddTest, IncompatibleShapesFailToPrepare) {
  OpTester t;
  int a = t.Input(TensorType_FLOAT32, {2, 3});
  int b = t.Input(TensorType_FLOAT32, {2});
  int out = t.Output(TensorType_FLOAT32, {2, 3});
  t.writer().AddOperator(BuiltinOperator_ADD, {a, b}, {out});
  // The shapes line up from the right, so 3 meets 2 and neither is 1. The mismatch is reported
  // while the graph is being prepared, so there is nothing to invoke.
  EXPECT_FALSE(t.Build());
  EXPECT_THAT(t.errors(), ::testing::HasSubstr("broadcast"));
}

// A broadcast multiplies the extents of both inputs, and an empty input may
// carry huge extents after its zero: the strides and the output count could
// pass int64 or the loader's bound on a tensor. Refused when the operator is
// prepared, before any such product is formed.
TEST(MulTest, ShapeProductsPastTheBoundAreRefused) {
  // The largest int32. A product of two such extents is just under 2^62 and fits in int64, while a
  // product of three is near 2^93 and does not.
  const int m = 2147483647;
  struct Case {
    std::vector<int> a, b;
    const char* error;
  };
  // The first case overflows within one input. In the second each input stays within int64, but
  // the broadcast shape {0, m, m, m} does not. The third has no empty axis: two inputs of 65536
  // elements broadcast to 2^32.
  for (const Case& c : {Case{{0, m, m, m}, {1}, "Input shape products overflow."},
                        Case{{0, m, 1, m}, {0, 1, m, 1}, "The broadcast output is too large."},
                        Case{{65536, 1}, {1, 65536}, "The broadcast output is too large."}}) {
    OpTester t;
    int a = t.Input(TensorType_INT8, c.a, Q(0.5f, 0));
    int b = t.Input(TensorType_INT8, c.b, Q(0.5f, 0));
    int out = t.Output(TensorType_INT8, {1}, Q(0.5f, 0));
    t.writer().AddOperator(BuiltinOperator_MUL, {a, b}, {out},
                           BuiltinOptions_MulOptions,
                           [](flatbuffers::FlatBufferBuilder& fb) {
                             return CreateMulOptions(fb).Union();
                           });
    EXPECT_FALSE(t.Build());
    // The message is checked as well as the failure, so a refusal for some other reason, such as
    // the declared output shape {1}, does not pass.
    EXPECT_THAT(t.errors(), ::testing::HasSubstr(c.error));
  }
}

// ---------------------------------------------------------------------------
// Shape operators.

// An empty tensor may carry huge extents after its zero: the shape
// operators form products of them (strides, element counts), so each
// product is checked before it is formed and a shape whose products pass
// int64 is refused.
TEST(ShapeOpsTest, EmptyShapesWhoseProductsOverflowAreRefused) {
  const int m = 2147483647;
  {
    OpTester t;
    int a = t.Input(TensorType_FLOAT32, {0, m, m, m});
    int b = t.Input(TensorType_FLOAT32, {0, m, m, m});
    int out = t.Output(TensorType_FLOAT32, {0, m, m, m});
    t.writer().AddOperator(BuiltinOperator_CONCATENATION, {a, b}, {out},
                           BuiltinOptions_ConcatenationOptions,
                           [](flatbuffers::FlatBufferBuilder& fb) {
                             return CreateConcatenationOptions(fb, 0).Union();
                           });
    EXPECT_FALSE(t.Build());
    EXPECT_THAT(t.errors(), ::testing::HasSubstr("CONCATENATION input shape products overflow."));
  }
  {
    OpTester t;
    int in = t.Input(TensorType_FLOAT32, {0, m});
    // The input's own extents are harmless here, 0 and one large value. The overflow comes from
    // the requested shape, whose last three extents multiply to about 2^93.
    int s = t.Const<int32_t>(TensorType_INT32, {4}, {0, m, m, m});
    int out = t.Output(TensorType_FLOAT32, {0, m, m, m});
    t.writer().AddOperator(BuiltinOperator_RESHAPE, {in, s}, {out});
    EXPECT_FALSE(t.Build());
    EXPECT_THAT(t.errors(), ::testing::HasSubstr("RESHAPE output shape overflows."));
  }
  {
    OpTester t;
    int in = t.Input(TensorType_UINT8, {0, m, m, m}, Q(0.5f, 7));
    // All paddings are zero, so the output has the input's shape and the refusal comes from the
    // extents alone.
    int p = t.Const<int32_t>(TensorType_INT32, {4, 2}, {0, 0, 0, 0, 0, 0, 0, 0});
    int out = t.Output(TensorType_UINT8, {0, m, m, m}, Q(0.5f, 7));
    t.writer().AddOperator(BuiltinOperator_PAD, {in, p}, {out},
                           BuiltinOptions_PadOptions,
                           [](flatbuffers::FlatBufferBuilder& fb) {
                             return CreatePadOptions(fb).Union();
                           });
    EXPECT_FALSE(t.Build());
    EXPECT_THAT(t.errors(), ::testing::HasSubstr("PAD output is too large."));
  }
}

TEST(ConcatenationTest, Uint8RequantisesInputsOnNegativeAxis) {
  OpTester t;
  int a = t.Input(TensorType_UINT8, {1, 2}, Q(1.0f, 0));
  int b = t.Input(TensorType_UINT8, {1, 1}, Q(2.0f, 0));
  int out = t.Output(TensorType_UINT8, {1, 3}, Q(1.0f, 0));
  t.writer().AddOperator(BuiltinOperator_CONCATENATION, {a, b}, {out},
                         BuiltinOptions_ConcatenationOptions,
                         [](flatbuffers::FlatBufferBuilder& fb) {
                           // Axis -1 counts from the end and means axis 1 for these
                           // two-dimensional tensors.
                           return CreateConcatenationOptions(fb, -1).Union();
                         });
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<uint8_t>(0, {10, 20});
  t.SetInput<uint8_t>(1, {5});
  ASSERT_TRUE(t.Invoke());
  // Code 5 at scale 2 is the real value 10, so it is written as code 10 at the output scale of 1.
  // The first input has the output's quantization and keeps its codes.
  EXPECT_THAT(t.GetOutput<uint8_t>(0), ElementsAre(10, 20, 10));
}

TEST(ConcatenationTest, FloatOuterAxis) {
  OpTester t;
  int a = t.Input(TensorType_FLOAT32, {1, 2});
  int b = t.Input(TensorType_FLOAT32, {2, 2});
  int out = t.Output(TensorType_FLOAT32, {3, 2});
  t.writer().AddOperator(BuiltinOperator_CONCATENATION, {a, b}, {out},
                         BuiltinOptions_ConcatenationOptions,
                         [](flatbuffers::FlatBufferBuilder& fb) {
                           // Along axis 0 the inputs may differ in rows (1 and 2) but must agree
                           // on the 2 columns, and their data simply follows one after the other.
                           return CreateConcatenationOptions(fb, 0).Union();
                         });
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<float>(0, {1, 2});
  t.SetInput<float>(1, {3, 4, 5, 6});
  ASSERT_TRUE(t.Invoke());
  EXPECT_THAT(t.OutputShape(0), ElementsAre(3, 2));
  EXPECT_THAT(t.GetOutput<float>(0), ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST(ReshapeTest, InfersMinusOneAndRejectsCountChange) {
  // The first shape lets the operator work out -1 as 6 / 2 = 3. The second asks for 8 elements
  // from an input of 6, so building must fail and the loop moves on without invoking.
  for (std::vector<int> shape : {std::vector<int>{-1, 2}, std::vector<int>{4, 2}}) {
    OpTester t;
    int in = t.Input(TensorType_FLOAT32, {1, 2, 3});
    int s = t.Const<int32_t>(TensorType_INT32, {2}, shape);
    int out = t.Output(TensorType_FLOAT32, {3, 2});
    t.writer().AddOperator(BuiltinOperator_RESHAPE, {in, s}, {out});
    if (shape[0] == 4) {
      EXPECT_FALSE(t.Build());
      continue;
    }
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<float>(0, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(t.Invoke());
    EXPECT_THAT(t.OutputShape(0), ElementsAre(3, 2));
    EXPECT_THAT(t.GetOutput<float>(0), ElementsAre(1, 2, 3, 4, 5, 6));
  }
}

TEST(PadTest, Uint8PadsWithZeroPoint) {
  OpTester t;
  int in = t.Input(TensorType_UINT8, {1, 1, 2, 1}, Q(0.5f, 7));
  // Pairs of before and after for each of the four axes: one row on top and one column on the
  // right.
  int p = t.Const<int32_t>(TensorType_INT32, {4, 2}, {0, 0, 1, 0, 0, 1, 0, 0});
  int out = t.Output(TensorType_UINT8, {1, 2, 3, 1}, Q(0.5f, 7));
  t.writer().AddOperator(BuiltinOperator_PAD, {in, p}, {out},
                         BuiltinOptions_PadOptions,
                         [](flatbuffers::FlatBufferBuilder& fb) {
                           return CreatePadOptions(fb).Union();
                         });
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<uint8_t>(0, {1, 2});
  ASSERT_TRUE(t.Invoke());
  EXPECT_THAT(t.OutputShape(0), ElementsAre(1, 2, 3, 1));
  // The fill is code 7, the zero point, because padding means a real 0; filling with code 0 would
  // stand for -3.5. The added first row is all 7, and the second row is the input followed by one
  // 7.
  EXPECT_THAT(t.GetOutput<uint8_t>(0), ElementsAre(7, 7, 7, 1, 2, 7));
}

// Padding before and after any axes of uint8 (zero point fill) and float
// tensors, against a reference that places each input element: every
// output byte is either the fill or its input element.
TEST(PadTest, EqualsReferenceOnPaddedAxes) {
  struct Case {
    std::vector<int> in;
    std::vector<int32_t> pads;  // before, after per axis
  } cases[] = {
      {{1, 5, 7, 1}, {0, 0, 3, 4, 2, 5, 0, 0}},
      {{2, 3, 4, 2}, {1, 0, 0, 2, 1, 1, 0, 3}},
      {{1, 6, 6, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {{1, 1, 9, 3}, {0, 1, 0, 0, 4, 0, 1, 1}},
      {{3, 2, 2, 1}, {0, 2, 1, 1, 0, 0, 0, 0}},
  };
  std::mt19937 rng(12);
  for (const Case& c : cases) {
    std::vector<int> out_dims(4);
    // Each output extent is the input extent plus both paddings of that axis. In the first case
    // the rows become 5 + 3 + 4 = 12 and the columns 7 + 2 + 5 = 14.
    for (int i = 0; i < 4; ++i) out_dims[i] = c.in[i] + c.pads[2 * i] + c.pads[2 * i + 1];
    const int in_n = c.in[0] * c.in[1] * c.in[2] * c.in[3];
    const int out_n = out_dims[0] * out_dims[1] * out_dims[2] * out_dims[3];
    // Two runs on different inputs: the second writes over the first's
    // output.
    std::vector<uint8_t> xs[2] = {std::vector<uint8_t>(in_n), std::vector<uint8_t>(in_n)};
    for (auto& x : xs) {
      // Values run from 1 to 200, so no element equals the float fill of 0, and the float runs can
      // tell a padded place from a copied one.
      for (uint8_t& v : x) v = static_cast<uint8_t>(rng() % 200 + 1);
    }
    for (bool quantized : {true, false}) {
      // The padded tensor as the graph's output, or read by a later node
      // (its padding then written in the first run only).
      for (bool intermediate : {false, true}) {
        const float fill = quantized ? 9 : 0;
        OpTester t;
        const TensorType type = quantized ? TensorType_UINT8 : TensorType_FLOAT32;
        const TensorQuantization q = quantized ? Q(0.5f, 9) : TensorQuantization{};
        int in = t.Input(type, c.in, q);
        int p = t.Const<int32_t>(TensorType_INT32, {4, 2}, c.pads);
        // Only a tensor that stays inside the graph can keep its padding between runs, so both
        // kinds are tested with the same data and the same expectations.
        int padded = intermediate ? t.Tensor(type, out_dims, q) : t.Output(type, out_dims, q);
        t.writer().AddOperator(BuiltinOperator_PAD, {in, p}, {padded}, BuiltinOptions_PadOptions,
                               [](flatbuffers::FlatBufferBuilder& fb) {
                                 return CreatePadOptions(fb).Union();
                               });
        if (intermediate) {
          int shape = t.Const<int32_t>(TensorType_INT32, {4}, out_dims);
          int out = t.Output(type, out_dims, q);
          t.writer().AddOperator(BuiltinOperator_RESHAPE, {padded, shape}, {out});
        }
        ASSERT_TRUE(t.Build()) << t.errors();
        // Both runs use one built interpreter without allocating again, so the second run would
        // show elements left over from the first or padding that had been overwritten.
        for (int run = 0; run < 2; ++run) {
          const std::vector<uint8_t>& x = xs[run];
          std::vector<float> expected(out_n, fill);
          for (int i = 0; i < in_n; ++i) {
            int rest = i, o = 0;
            int idx[4];
            // Splits the flat position into coordinates, last axis first. For input {2, 3, 4, 2},
            // element 13 gives 1, then 6 % 4 = 2, then 1, then 0, so its coordinates are 0, 1, 2,
            // 1.
            for (int a = 3; a >= 0; --a) idx[a] = rest % c.in[a], rest /= c.in[a];
            // Shifts each coordinate by the padding before its axis and flattens it again with the
            // output extents. For paddings {1,0, 0,2, 1,1, 0,3} the output is {3, 5, 6, 5}, and
            // element 13 lands at ((1*5 + 1)*6 + 3)*5 + 1 = 196.
            for (int a = 0; a < 4; ++a) o = o * out_dims[a] + idx[a] + c.pads[2 * a];
            expected[o] = x[i];
          }
          if (quantized) {
            t.SetInput<uint8_t>(0, x);
            ASSERT_TRUE(t.Invoke());
            const std::vector<uint8_t> got = t.GetOutput<uint8_t>(0);
            EXPECT_EQ(std::vector<float>(got.begin(), got.end()), expected) << "run " << run;
          } else {
            t.SetInput<float>(0, std::vector<float>(x.begin(), x.end()));
            ASSERT_TRUE(t.Invoke());
            EXPECT_EQ(t.GetOutput<float>(0), expected) << "run " << run;
          }
        }
      }
    }
  }
}

// A padded tensor that only the graph's nodes read keeps its padding from
// run to run; a new input size (new buffers, new geometry) pads again.
TEST(PadTest, IntermediateOutputPadsAgainAfterAResize) {
  OpTester t;
  int in = t.Input(TensorType_UINT8, {1, 2, 3, 1}, Q(0.5f, 7));
  int p = t.Const<int32_t>(TensorType_INT32, {4, 2}, std::vector<int32_t>{0, 0, 1, 2, 2, 1, 0, 0});
  int padded = t.Tensor(TensorType_UINT8, {1, 5, 6, 1}, Q(0.5f, 7));
  int out = t.Output(TensorType_UINT8, {1, 5, 6, 1}, Q(0.5f, 7));
  t.writer().AddOperator(BuiltinOperator_PAD, {in, p}, {padded}, BuiltinOptions_PadOptions,
                         [](flatbuffers::FlatBufferBuilder& fb) {
                           return CreatePadOptions(fb).Union();
                         });
  // out = padded + padded, requantised to the same scale: twice the value.
  t.writer().AddOperator(BuiltinOperator_ADD, {padded, padded}, {out});
  ASSERT_TRUE(t.Build()) << t.errors();
  Interpreter* interpreter = t.interpreter();
  // The first height is the built one; then the input grows, shrinks and grows again, so both
  // larger and smaller buffers follow an earlier layout.
  for (int h : {2, 4, 1, 4}) {
    const int w = 3;
    ASSERT_EQ(interpreter->ResizeInputTensor(interpreter->inputs()[0], {1, h, w, 1}), kTfLiteOk);
    // A resize leaves the tensors without valid buffers until AllocateTensors has run, so this
    // must come before SetInput.
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
    std::vector<uint8_t> x(h * w);
    for (int i = 0; i < h * w; ++i) x[i] = static_cast<uint8_t>(10 + 3 * i + h);
    t.SetInput<uint8_t>(0, x);
    ASSERT_TRUE(t.Invoke());
    const int oh = h + 3, ow = w + 3;
    // Padding has code 7, a real 0, and 0 + 0 is again code 7, so the fill passes through the
    // addition unchanged.
    std::vector<uint8_t> expected(oh * ow, 7);
    for (int y = 0; y < h; ++y) {
      // Doubling the real value gives the code 2 * (x - 7) + 7 = 2 * x - 7, so 12 becomes 17. The
      // largest input, 10 + 33 + 4 = 47, gives 87, so nothing saturates. The offsets 1 and 2 are
      // the paddings before the rows and columns.
      for (int xx = 0; xx < w; ++xx) expected[(y + 1) * ow + xx + 2] = static_cast<uint8_t>(2 * x[y * w + xx] - 7);
    }
    EXPECT_EQ(t.GetOutput<uint8_t>(0), expected) << "height " << h;
  }
}

// An empty tensor may pair a zero extent with extents whose product is far
// beyond int: padding it gives an empty output and no overflow when the op
// merges unpadded axes.
TEST(PadTest, EmptyInputWithHugeExtents) {
  OpTester t;
  // The two large extents multiply to about 5.4e10, past int32 but well within int64. So this
  // shape is accepted, unlike the ones above whose products pass int64.
  int in = t.Input(TensorType_UINT8, {0, 4194309, 12802, 1}, Q(0.5f, 7));
  int p = t.Const<int32_t>(TensorType_INT32, {4, 2}, {0, 0, 0, 0, 0, 0, 0, 0});
  int out = t.Output(TensorType_UINT8, {0, 4194309, 12802, 1}, Q(0.5f, 7));
  t.writer().AddOperator(BuiltinOperator_PAD, {in, p}, {out},
                         BuiltinOptions_PadOptions,
                         [](flatbuffers::FlatBufferBuilder& fb) {
                           return CreatePadOptions(fb).Union();
                         });
  ASSERT_TRUE(t.Build()) << t.errors();
  ASSERT_TRUE(t.Invoke());
  EXPECT_THAT(t.OutputShape(0), ElementsAre(0, 4194309, 12802, 1));
}

#if defined(__x86_64__)
// Runs the AVX2 requantizer over a whole list, eight values at a time, with lane j taking the j-th
// multiplier of r. The target attribute permits AVX2 instructions in this function alone, so
// callers must first check that the CPU has them.
__attribute__((target("avx2"))) std::vector<int32_t> RequantizeWithAvx2(
    const ops::builtin::RequantizerLanes& r, std::vector<int32_t> xs) {
  // Rounds the length up to a multiple of 8 and fills with zeros, so the last load and store stay
  // inside the vector. The result can therefore be longer than the input; 2015 values come back as
  // 2016, and callers should compare only the original count.
  xs.resize((xs.size() + 7) / 8 * 8);
  for (size_t i = 0; i < xs.size(); i += 8) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&xs[i]));
    v = ops::builtin::RequantizeAvx2(v, r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&xs[i]), v);
  }
  return xs;
}
#endif

// The branch-free requantizer of the vector loops, and its AVX2 form where
// the CPU has it, equal the reference fixed-point multiply for every
// multiplier QuantizeMultiplier makes, tiny to huge, on inputs across the
// int32 range.
TEST(RequantizerTest, EqualsMultiplyByQuantizedMultiplier) {
  std::mt19937 rng(31);
  // Values near zero test the rounding of ties and signs, and the int32 limits test saturation and
  // overflow in the intermediate steps.
  std::vector<int32_t> xs = {0, 1, -1, 2, -2, 3, -3, 127, -128, 65535, -65536,
                             INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> small(-70000, 70000);
  // Odd steps draw from the whole int32 range and even ones from a small range, because uniform
  // draws over int32 would almost never be small.
  for (int i = 0; i < 2000; ++i) xs.push_back(i % 2 ? any(rng) : small(rng));
  const std::vector<double> multipliers = {1e-12, 3e-10, 1e-7, 2.5e-5, 0.0039, 0.5, 0.75,
                                           1.0,   1.5,   3.7,  255.0,  1e5,    3e9};
  std::vector<int32_t> qs;
  std::vector<int> shifts;
  for (double m : multipliers) {
    int32_t q;
    int shift;
    // Splits the real multiplier into a fixed-point factor and a shift. The pairs are kept in step
    // with multipliers, so one index serves all three lists in the AVX2 part.
    ops::builtin::QuantizeMultiplier(m, &q, &shift);
    qs.push_back(q);
    shifts.push_back(shift);
    const ops::builtin::Requantizer r(q, shift);
    for (int32_t x : xs) {
      ASSERT_EQ(r(x), ops::builtin::MultiplyByQuantizedMultiplier(x, q, shift))
          << "x " << x << " multiplier " << m;
    }
  }
#if defined(__x86_64__)
  // Checked at run time, because the AVX2 code is compiled in for every x86-64 build but can run
  // only on a CPU that supports it.
  if (CpuDirectConvIsa() >= DirectConvIsa::kAvx2) {
    // Each multiplier on every lane, then eight different ones side by side
    // (lane j taking multiplier (k + j) mod n, for every k).
    const size_t n = multipliers.size();
    for (size_t k = 0; k < n; ++k) {
      const std::vector<int32_t> same =
          RequantizeWithAvx2(ops::builtin::RequantizerLanes({qs[k], shifts[k]}), xs);
      ops::builtin::RequantizerLanes mixed;
      // Wraps around the list so that each lane has a multiplier for every k. Over all values of k
      // each multiplier visits each lane, which would show a lane that reads its neighbour's
      // factor or shift.
      for (int j = 0; j < 8; ++j) mixed.Set(j, {qs[(k + j) % n], shifts[(k + j) % n]});
      const std::vector<int32_t> each = RequantizeWithAvx2(mixed, xs);
      for (size_t i = 0; i < xs.size(); ++i) {
        // Value i was processed in lane i % 8, so its multiplier is found with the same formula as
        // in Set. With k = 10 and 13 multipliers, value 13 sits in lane 5 and uses multiplier 15 %
        // 13 = 2.
        const size_t e = (k + i % 8) % n;
        ASSERT_EQ(same[i], ops::builtin::MultiplyByQuantizedMultiplier(xs[i], qs[k], shifts[k]))
            << "AVX2, x " << xs[i] << " multiplier " << multipliers[k];
        ASSERT_EQ(each[i], ops::builtin::MultiplyByQuantizedMultiplier(xs[i], qs[e], shifts[e]))
            << "AVX2 lanes, x " << xs[i] << " multiplier " << multipliers[e];
      }
    }
  }
#endif
}

// ---------------------------------------------------------------------------
// Activations and (de)quantisation.

TEST(ActivationTest, QuantisedAndFloatTables) {
  {
    OpTester t;
    int in = t.Input(TensorType_UINT8, {3}, Q(0.1f, 128));
    int out = t.Output(TensorType_UINT8, {3}, Q(1.0f / 256, 0));
    t.writer().AddOperator(BuiltinOperator_LOGISTIC, {in}, {out});
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<uint8_t>(0, {128, 178, 78});
    ASSERT_TRUE(t.Invoke());
    // The inputs are 0, 5 and -5. The logistic gives 0.5, 0.9933 and 0.0067, and times 256 these
    // are 128, 254.3 and 1.7, rounded to 128, 254 and 2.
    EXPECT_THAT(t.GetOutput<uint8_t>(0), ElementsAre(128, 254, 2));
  }
  {
    OpTester t;
    int in = t.Input(TensorType_FLOAT32, {3});
    int out = t.Output(TensorType_FLOAT32, {3});
    t.writer().AddOperator(BuiltinOperator_RELU6, {in}, {out});
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<float>(0, {-1, 3, 7});
    ASSERT_TRUE(t.Invoke());
    EXPECT_THAT(t.GetOutput<float>(0), ElementsAre(0, 3, 6));
  }
  {
    OpTester t;
    int in = t.Input(TensorType_INT8, {2}, Q(0.5f, -10));
    int out = t.Output(TensorType_INT8, {2}, Q(0.5f, -10));
    t.writer().AddOperator(BuiltinOperator_RELU, {in}, {out});
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<int8_t>(0, {-20, 0});
    ASSERT_TRUE(t.Invoke());
    // A real 0 is code -10, so RELU raises -20 to -10 and leaves code 0, the real value 5, as it
    // is. Clamping at code 0 instead of at the zero point would be wrong here.
    EXPECT_THAT(t.GetOutput<int8_t>(0), ElementsAre(-10, 0));
  }
}

// Every 8-bit code through RELU and RELU6 with equal input and output
// quantisation (a pure clamp), with equal scales and different zero points
// (a shifted clamp) and with different scales (a table), against the
// dequantise-apply-requantise definition.
TEST(ActivationTest, EveryCodeMatchesTheDefinition) {
  struct Case {
    BuiltinOperator op;
    TensorType type;
    // si and zi are the input's scale and zero point, so and zo those of the output. Which of them
    // match decides the kind of mapping a case tests.
    float si;
    int zi;
    float so;
    int zo;
  };
  // Some shifted cases also run into the type's limits. For RELU6 with scale 0.1 and output zero
  // point 230, the real value 6 would be code 290, so the results stop at 255.
  for (const Case& c : {Case{BuiltinOperator_RELU, TensorType_UINT8, 0.1f, 10, 0.1f, 10},
                        Case{BuiltinOperator_RELU6, TensorType_UINT8, 0.1f, 10, 0.1f, 10},
                        Case{BuiltinOperator_RELU6, TensorType_INT8, 0.05f, -20, 0.05f, -20},
                        Case{BuiltinOperator_RELU, TensorType_UINT8, 0.1f, 10, 0.3f, 3},
                        Case{BuiltinOperator_RELU, TensorType_UINT8, 1.0f, 128, 1.0f, 0},
                        Case{BuiltinOperator_RELU, TensorType_UINT8, 0.1f, 200, 0.1f, 50},
                        Case{BuiltinOperator_RELU6, TensorType_UINT8, 0.1f, 20, 0.1f, 230},
                        Case{BuiltinOperator_RELU6, TensorType_INT8, 0.05f, -20, 0.05f, 10},
                        Case{BuiltinOperator_RELU, TensorType_INT8, 0.5f, 100, 0.5f, -120}}) {
    OpTester t;
    int in = t.Input(c.type, {256}, Q(c.si, c.zi));
    int out = t.Output(c.type, {256}, Q(c.so, c.zo));
    t.writer().AddOperator(c.op, {in}, {out});
    ASSERT_TRUE(t.Build()) << t.errors();
    const bool is_signed = c.type == TensorType_INT8;
    std::vector<int> codes(256), expected;
    for (int i = 0; i < 256; ++i) {
      // The input holds each of the 256 codes once in rising order, so the position of a mismatch
      // identifies the code.
      codes[i] = is_signed ? i - 128 : i;
      const float x = c.si * static_cast<float>(codes[i] - c.zi);
      float y = std::max(0.0f, x);
      if (c.op == BuiltinOperator_RELU6) y = std::min(6.0f, y);
      // Dequantized and activated in float, then divided, rounded and offset in double. For scale
      // 0.1 to 0.3 and zero points 10 to 3, code 40 is the real value 3, 10 steps, giving 13.
      const double q = std::round(static_cast<double>(y) / c.so) + c.zo;
      expected.push_back(static_cast<int>(
          std::max<double>(is_signed ? -128 : 0, std::min<double>(is_signed ? 127 : 255, q))));
    }
    std::vector<int> got;
    if (is_signed) {
      t.SetInput<int8_t>(0, std::vector<int8_t>(codes.begin(), codes.end()));
      ASSERT_TRUE(t.Invoke());
      for (int8_t v : t.GetOutput<int8_t>(0)) got.push_back(v);
    } else {
      t.SetInput<uint8_t>(0, std::vector<uint8_t>(codes.begin(), codes.end()));
      ASSERT_TRUE(t.Invoke());
      for (uint8_t v : t.GetOutput<uint8_t>(0)) got.push_back(v);
    }
    EXPECT_EQ(got, expected) << c.op;
  }
}

TEST(QuantizeTest, FloatToUint8RoundsAndSaturates) {
  OpTester t;
  int in = t.Input(TensorType_FLOAT32, {4});
  int out = t.Output(TensorType_UINT8, {4}, Q(0.5f, 10));
  t.writer().AddOperator(BuiltinOperator_QUANTIZE, {in}, {out});
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<float>(0, {0.0f, 1.2f, -100.0f, 1000.0f});
  ASSERT_TRUE(t.Invoke());
  // 1.2 / 0.5 = 2.4 rounds to 2 and gives 12. The last two values would be codes -190 and 2010 and
  // stop at 0 and 255.
  EXPECT_THAT(t.GetOutput<uint8_t>(0), ElementsAre(10, 12, 0, 255));
}

// The vector loop must round exactly as std::round does: halves away from
// zero, the floats just below a half, huge values, infinities and NaN, on
// both output types and at lengths that leave loop remainders.
TEST(QuantizeTest, FloatRoundingMatchesStdRound) {
  std::vector<float> x;
  for (float base : {0.0f, 1.0f, 2.0f, 7.0f, 100.0f}) {
    for (float sign : {1.0f, -1.0f}) {
      // The float just below 0.5 catches a loop that rounds by adding 0.5 and truncating: that sum
      // rounds up to 1.0 in float, although the right answer is 0.
      for (float frac : {0.5f, std::nextafter(0.5f, 0.0f), std::nextafter(0.5f, 1.0f), 0.25f}) {
        x.push_back(sign * (base + frac));
      }
    }
  }
  // 8388609 is 2^23 + 1, where floats have no fraction bits left and adding 0.5 can change the
  // integer. The others must saturate or, for NaN and -0.0, give the zero point.
  for (float v : {1e9f, -1e9f, 8388609.0f, -0.0f, INFINITY, -INFINITY, NAN}) x.push_back(v);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> any(-300.0f, 300.0f);
  while (x.size() < 77) x.push_back(any(rng));
  for (auto type : {TensorType_UINT8, TensorType_INT8}) {
    const int zp = type == TensorType_UINT8 ? 100 : -3;
    const float lo = type == TensorType_UINT8 ? 0 : -128, hi = type == TensorType_UINT8 ? 255 : 127;
    OpTester t;
    int in = t.Input(TensorType_FLOAT32, {static_cast<int>(x.size())});
    // A scale of 1 leaves each value unchanged by the division, so the halves built above reach
    // the rounding step exactly.
    int out = t.Output(type, {static_cast<int>(x.size())}, Q(1.0f, zp));
    t.writer().AddOperator(BuiltinOperator_QUANTIZE, {in}, {out});
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<float>(0, x);
    ASSERT_TRUE(t.Invoke());
    std::vector<int> expected, got;
    for (float v : x) {
      float q = std::round(v) + zp;
      // NaN is tested first, because comparisons with NaN are false and min and max would return
      // one of the limits instead. Infinities pass through round and are clamped like any large
      // value.
      q = std::isnan(q) ? zp : std::max(lo, std::min(hi, q));
      expected.push_back(static_cast<int>(q));
    }
    if (type == TensorType_UINT8) {
      for (uint8_t v : t.GetOutput<uint8_t>(0)) got.push_back(v);
    } else {
      for (int8_t v : t.GetOutput<int8_t>(0)) got.push_back(v);
    }
    EXPECT_EQ(got, expected);
  }
}

// Padding on several axes, with unpadded axes inside that are copied whole.
TEST(PadTest, FloatPadsOuterAndInnerAxes) {
  for (const std::vector<int32_t>& pads :
       {std::vector<int32_t>{0, 0, 1, 2, 2, 1, 0, 0}, std::vector<int32_t>{0, 0, 0, 0, 1, 0, 0, 0},
        std::vector<int32_t>{1, 0, 0, 1, 0, 0, 1, 1}}) {
    const int in_dims[4] = {1, 3, 4, 2};
    int out_dims[4];
    // The three sets of paddings give the output shapes {1, 6, 7, 2}, {1, 3, 5, 2} and {2, 4, 4,
    // 4}.
    for (int i = 0; i < 4; ++i) out_dims[i] = in_dims[i] + pads[2 * i] + pads[2 * i + 1];
    OpTester t;
    int in = t.Input(TensorType_FLOAT32, {1, 3, 4, 2});
    int p = t.Const<int32_t>(TensorType_INT32, {4, 2}, pads);
    int out = t.Output(TensorType_FLOAT32, {out_dims[0], out_dims[1], out_dims[2], out_dims[3]});
    t.writer().AddOperator(BuiltinOperator_PAD, {in, p}, {out}, BuiltinOptions_PadOptions,
                           [](flatbuffers::FlatBufferBuilder& fb) {
                             return CreatePadOptions(fb).Union();
                           });
    ASSERT_TRUE(t.Build()) << t.errors();
    std::vector<float> x(24);
    // Values 1 to 24 are distinct and never 0, so neither a missing element nor a swapped one can
    // pass for the fill.
    for (int i = 0; i < 24; ++i) x[i] = i + 1;
    t.SetInput<float>(0, x);
    ASSERT_TRUE(t.Invoke());
    std::vector<float> expected(out_dims[0] * out_dims[1] * out_dims[2] * out_dims[3], 0.0f);
    for (int a = 0; a < 1; ++a)
      for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 4; ++c)
          for (int e = 0; e < 2; ++e) {
            // Flattens the shifted coordinates with the output extents. With the first paddings
            // the input element at 0, 0, 0, 0 lands at ((0 + 1)*7 + 2)*2 = 18, after one padded
            // row of 14 values and two padded columns.
            const int o = (((a + pads[0]) * out_dims[1] + b + pads[2]) * out_dims[2] + c +
                           pads[4]) * out_dims[3] + e + pads[6];
            expected[o] = x[((a * 3 + b) * 4 + c) * 2 + e];
          }
    EXPECT_EQ(t.GetOutput<float>(0), expected);
  }
}

TEST(QuantizeTest, Int8ToUint8Requantises) {
  OpTester t;
  int in = t.Input(TensorType_INT8, {2}, Q(1.0f, 0));
  int out = t.Output(TensorType_UINT8, {2}, Q(1.0f, 128));
  t.writer().AddOperator(BuiltinOperator_QUANTIZE, {in}, {out});
  ASSERT_TRUE(t.Build()) << t.errors();
  t.SetInput<int8_t>(0, {-5, 5});
  ASSERT_TRUE(t.Invoke());
  // The scales are equal, so only the zero point moves: -5 + 128 = 123 and 5 + 128 = 133.
  EXPECT_THAT(t.GetOutput<uint8_t>(0), ElementsAre(123, 133));
}

TEST(DequantizeTest, PerTensorAndPerAxis) {
  {
    OpTester t;
    int in = t.Input(TensorType_UINT8, {3}, Q(0.5f, 10));
    int out = t.Output(TensorType_FLOAT32, {3});
    t.writer().AddOperator(BuiltinOperator_DEQUANTIZE, {in}, {out});
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<uint8_t>(0, {10, 12, 0});
    ASSERT_TRUE(t.Invoke());
    // Each code gives 0.5 * (code - 10), so code 0 is -5, not 0.
    EXPECT_THAT(t.GetOutput<float>(0), ElementsAre(0, 1, -5));
  }
  {
    OpTester t;
    // Dimension 0 carries the scales, so the first row uses 1 and the second 0.5. Codes 3 and 4
    // become 1.5 and 2; scales taken along the columns would give 1, 1, 3, 2.
    int in = t.Input(TensorType_INT8, {2, 2}, {{1.0f, 0.5f}, {0, 0}, 0});
    int out = t.Output(TensorType_FLOAT32, {2, 2});
    t.writer().AddOperator(BuiltinOperator_DEQUANTIZE, {in}, {out});
    ASSERT_TRUE(t.Build()) << t.errors();
    t.SetInput<int8_t>(0, {1, 2, 3, 4});
    ASSERT_TRUE(t.Invoke());
    EXPECT_THAT(t.GetOutput<float>(0), ElementsAre(1, 2, 1.5, 2));
  }
}

}  // namespace
}  // namespace tflite
