// Whole float networks built by hand, converted to 8-bit stacks: the 8-bit
// outputs follow the float ones within the quantisation's error on random
// inputs, and every layer's stored forms carry the network unchanged.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/NeuralNet/BiasedTanhLayer.h"
#include "Kernel/common/src/NeuralNet/BundledConvLayer.h"
#include "Kernel/common/src/NeuralNet/BundledConvPoolFwdLayer.h"
#include "Kernel/common/src/NeuralNet/BundledMaxPoolLayer.h"
#include "Kernel/common/src/NeuralNet/BundledNormLayer.h"
#include "Kernel/common/src/NeuralNet/ClinActLayer.h"
#include "Kernel/common/src/NeuralNet/FullLayer.h"
#include "Kernel/common/src/NeuralNet/Int8NetStack.h"
#include "Kernel/common/src/NeuralNet/NetStack.h"
#include "Kernel/common/src/NeuralNet/RlinActLayer.h"
#include "Kernel/common/src/NeuralNet/TanhLayer.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::roundTrip;

// Weights and inputs come from one generator, so the numbers a test sees depend on the seed and on
// the order of all calls before. An added draw changes every later one.
class Random {
 public:
  explicit Random(uint32 seedA) : genE(seedA) {}
  float uniform(float spreadA) {
    return std::uniform_real_distribution<float>(-spreadA, spreadA)(genE);
  }
  vin_Image image(vin_ImageSize sizeA, float spreadA) {
    vin_Image result(sizeA);
    for (int32 i = 0; i < result.sizeE; ++i) result.arrPtrE[i] = uniform(spreadA);
    return result;
  }
  // Values k / 128 for k in [-127, 127]: exact as 8-bit values at -7.
  vin_Image input(vin_ImageSize sizeA) {
    vin_Image result(sizeA);
    // Leaving out -128 keeps the range symmetric; the largest magnitude is 127 / 128.
    std::uniform_int_distribution<int> k(-127, 127);
    for (int32 i = 0; i < result.sizeE; ++i) result.arrPtrE[i] = k(genE) / 128.0f;
    return result;
  }
  void weights(vin_ImageArr& arrA, int32 nA, vin_ImageSize sizeA, float spreadA) {
    arrA.size(nA, false);
    for (int32 k = 0; k < nA; ++k) arrA[k] = image(sizeA, spreadA);
  }

 private:
  std::mt19937 genE;
};

// Appends a layer by filling an array one longer with the present layers and the new one, and only
// then replacing the stack's array. Layers must be added in the order they run.
void add(vin_NetStack& stackA, const vin_Net& layerA) {
  ebs_ObjectArr layers;
  layers.size(stackA.layers() + 1);
  for (int32 i = 0; i < stackA.layers(); ++i) layers.arrPtrE[i] = stackA.layerArrE.arrPtrE[i];
  layers.arrPtrE[stackA.layers()] = layerA;
  stackA.layerArrE = layers;
}

// conv -> biased tanh -> max pool -> norm -> full -> tanh
vin_NetStack convStack(Random& randomA) {
  vin_init();
  vin_NetStack stack;
  vin_BundledConvLayer conv;
  conv.fBundleE = 2;
  conv.rBundleE = 4;
  conv.kernelSizeE = vin_ImageSize(3, 3);
  // 8 columns of 2 channels by 8 rows. The 3 x 3 kernel has 6 x 6 valid positions, each giving 4
  // channels, hence the r area of 24 x 6. A weight image is 3 columns of 2 channels wide, so 6 x
  // 3.
  conv.fAreaE = vin_ImageSize(16, 8);
  conv.rSizeE = vin_ImageSize(6, 6);
  conv.rAreaE = vin_ImageSize(24, 6);
  // Steps of 1/32 let a signed 8-bit result reach from -4 to about 3.97.
  conv.rExpE = -5;
  randomA.weights(conv.weightImageArrE, 4, vin_ImageSize(6, 3), 0.3f);
  add(stack, conv);
  vin_BiasedTanhLayer act;
  act.rAreaE = vin_ImageSize(24, 6);
  act.biasE = randomA.image(act.rAreaE, 0.25f);
  add(stack, act);
  vin_BundledMaxPoolLayer pool;
  pool.fBundleE = 4;
  // The convolution's 6 x 6 positions of 4 channels; 2 x 2 windows without overlap leave 3 x 3
  // positions, so 12 x 3 values.
  pool.fAreaE = vin_ImageSize(24, 6);
  pool.poolAreaE = vin_ImageSize(2, 2);
  pool.stepE = ets_Int2DVec(2, 2);
  pool.stepsE = vin_ImageSize(3, 3);
  pool.rAreaE = vin_ImageSize(12, 3);
  add(stack, pool);
  vin_BundledNormLayer norm;
  norm.rAreaE = vin_ImageSize(12, 3);
  norm.fBundleE = 4;
  norm.xBundlesE = 3;
  add(stack, norm);
  vin_FullLayer full;
  full.fAreaE = vin_ImageSize(12, 3);
  full.rAreaE = vin_ImageSize(3, 1);
  full.rExpE = -5;
  randomA.weights(full.weightImageArrE, 3, full.fAreaE, 0.4f);
  // The gradient image matches no weight image in size; it is carried along and takes no part in
  // the forward result.
  randomA.weights(full.gradImageArrE, 1, vin_ImageSize(2, 2), 1);
  add(stack, full);
  vin_TanhLayer out;
  out.rAreaE = vin_ImageSize(3, 1);
  add(stack, out);
  return stack;
}

// conv-pool -> rlin -> full -> clin
vin_NetStack convPoolStack(Random& randomA) {
  vin_init();
  vin_NetStack stack;
  vin_BundledConvPoolFwdLayer conv;
  conv.fBundleE = 2;
  conv.rBundleE = 4;
  conv.kernelSizeE = vin_ImageSize(3, 3);
  // 10 columns of 2 channels by 10 rows. The kernel leaves 8 x 8 nodes, the 2 x 2 pools 4 x 4
  // results, and with 4 channels each the r area is 16 x 4.
  conv.fAreaE = vin_ImageSize(20, 10);
  // One map column is two values wide, so the x step is 2.
  conv.convStepE = ets_Int2DVec(2, 1);
  conv.poolSizeE = vin_ImageSize(2, 2);
  conv.poolStepsE = vin_ImageSize(4, 4);
  conv.rAreaE = vin_ImageSize(16, 4);
  conv.rExpE = -5;
  randomA.weights(conv.weightImageArrE, 4, vin_ImageSize(6, 3), 0.3f);
  add(stack, conv);
  vin_RlinActLayer rlin;
  rlin.rAreaE = vin_ImageSize(16, 4);
  add(stack, rlin);
  vin_FullLayer full;
  full.fAreaE = vin_ImageSize(16, 4);
  full.rAreaE = vin_ImageSize(2, 2);
  full.rExpE = -5;
  // One weight image for each value of the 2 x 2 r area, each covering all 64 input values.
  randomA.weights(full.weightImageArrE, 4, full.fAreaE, 0.15f);
  add(stack, full);
  vin_ClinActLayer clin;
  clin.rAreaE = vin_ImageSize(2, 2);
  add(stack, clin);
  return stack;
}

// The largest difference between the float stack and its 8-bit twin over
// random inputs.
float worstDifference(const vin_NetStack& stackA, Random& randomA) {
  // The reference must stay in scope as long as int8 is used, because int8 only refers to the
  // object it holds. The cast throws if the conversion gives another class.
  ebs_ObjectRef ref = stackA.convertToInt8();
  const auto& int8 = dynamic_cast<const vin_Int8NetStack&>(*ref.get());
  EXPECT_EQ(int8.layers(), stackA.layers());
  for (int32 i = 0; i < int8.layers(); ++i) {
    EXPECT_EQ(int8.layer(i).fArea().wE, stackA.layer(i).fArea().wE) << i;
    EXPECT_EQ(int8.layer(i).rArea().hE, stackA.layer(i).rArea().hE) << i;
  }
  float worst = 0, largest = 0;
  for (int32 trial = 0; trial < 20; ++trial) {
    // Each trial moves the shared generator on, so the inputs differ from trial to trial and the
    // caller's next network differs too.
    const vin_Image in = randomA.input(stackA.fArea());
    vin_Image out(stackA.rArea(), 0.0f);
    stackA.fwdMap(in, out);
    vin_Int8Image in8;
    in8.create(in, -7);
    vin_Int8Image out8(stackA.rArea(), 0, 0);
    ebs_ObjectStack scratch;
    int8.fwdMap(in8, out8, scratch);
    for (int32 i = 0; i < out.sizeE; ++i) {
      // Scales the stored integer by two to the image's exponent before comparing: 64 at exponent
      // -7 is 0.5.
      worst = std::max(worst, std::fabs(std::ldexp(float(*out8[i]), out8.expE) - out.arrPtrE[i]));
      largest = std::max(largest, std::fabs(out.arrPtrE[i]));
    }
  }
  // The outputs carry signal: the comparison is not of zeros.
  EXPECT_GT(largest, 0.2f);
  return worst;
}

TEST(FloatNetConversionTest, ConvertedStacksFollowTheFloatOnes) {
  Random random(2026);
  for (int32 net = 0; net < 4; ++net) {
    // The generator is not seeded again, so each of the four rounds tests new weights.
    const vin_NetStack conv = convStack(random);
    // Outputs at exponent -7 (step 1/128): errors of a few steps after six
    // layers of rounding; a wrong exponent anywhere costs far more.
    EXPECT_LT(worstDifference(conv, random), 0.08f) << net;
    const vin_NetStack pooled = convPoolStack(random);
    // Outputs at exponent -5 (step 1/32).
    EXPECT_LT(worstDifference(pooled, random), 0.05f) << net;
  }
}

TEST(FloatNetConversionTest, EveryLayerRoundTrips) {
  Random random(7);
  // The elements of a braced list are evaluated from left to right, so the two stacks draw from
  // the generator in a fixed order.
  for (const vin_NetStack& stack : {convStack(random), convPoolStack(random)}) {
    const vin_Image in = random.input(stack.fArea());
    vin_Image want(stack.rArea(), 0.0f);
    // The result before storing is the yardstick for both the text and the binary form.
    stack.fwdMap(in, want);
    for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
      const vin_NetStack back = roundTrip(stack, kind);
      // Must stop the test on a mismatch, since the loop below indexes the layers of both stacks.
      ASSERT_EQ(back.layers(), stack.layers());
      for (int32 i = 0; i < stack.layers(); ++i) {
        EXPECT_EQ(back.layer(i).pid().idE, stack.layer(i).pid().idE);
        // Text keeps six significant digits.
        const float tolerance = kind == esm_IO_BINARY ? 0.0f : 1e-6f;
        // With the binary form's tolerance of 0 this demands equality.
        EXPECT_NEAR(back.layer(i).minWeight(), stack.layer(i).minWeight(), tolerance);
        EXPECT_NEAR(back.layer(i).maxWeight(), stack.layer(i).maxWeight(), tolerance);
      }
      vin_Image got(stack.rArea(), 0.0f);
      back.fwdMap(in, got);
      for (int32 i = 0; i < got.sizeE; ++i) {
        if (kind == esm_IO_BINARY) {
          // Equal weights and inputs through the same code give the same sums, so the binary form
          // has to match exactly.
          EXPECT_EQ(got.arrPtrE[i], want.arrPtrE[i]);
        } else {
          EXPECT_NEAR(got.arrPtrE[i], want.arrPtrE[i], 1e-5);
        }
      }
    }
  }
}

}  // namespace
