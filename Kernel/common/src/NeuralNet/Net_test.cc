/*
 * Checks the 8-bit rounding rule, the activation and full layers, and the float and 8-bit layer
 * stacks against results worked out by hand. A byte in an 8-bit image stands for byte * 2^expE, so
 * the expected numbers follow a sum from the input and weight exponents to the exponent of the
 * result. Two small layers with known effects stand in for real ones in the stack tests, which
 * makes the order of calls and the images used visible. Windows are often placed away from (0, 0)
 * in larger images, so that a mixed-up offset or row width changes the result.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/NeuralNet/BiasedTanhInt8Layer.h"
#include "Kernel/common/src/NeuralNet/ClinActInt8Layer.h"
#include "Kernel/common/src/NeuralNet/FullInt8Layer.h"
#include "Kernel/common/src/NeuralNet/Int8NetStack.h"
#include "Kernel/common/src/NeuralNet/NetStack.h"
#include "Kernel/common/src/NeuralNet/RlinActInt8Layer.h"
#include "Kernel/common/src/NeuralNet/TanhInt8Layer.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class NeuralNetLayerTest : public ::testing::Test {
 protected:
  // Runs before each test, so vin_init() is called several times in one process and has to allow
  // that.
  void SetUp() override { vin_init(); }
};

// Puts a network into an array slot as it is (no clone: the test layers
// below are not registered).
template <class T>
void hold(ebs_ObjectArr& arrA, int32 indexA, T* netA) {
  // The reference takes over netA, which must come from new and must not be deleted by the caller.
  // The slot is reached directly through arrPtrE, so the array must already have been sized past
  // indexA.
  ebs_ObjectPtr ptr;
  ptr.adopt(netA);
  arrA.arrPtrE[indexA].ptr(ptr);
}

// A float layer adding addE to every value of its (2, 2) window.
class AddLayer : public vin_Net {
 public:
  explicit AddLayer(float addA) : addE(addA) {}
  const vin_ImageSize& fArea() const override { return areaE; }
  const vin_ImageSize& rArea() const override { return areaE; }
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& inA,
              vin_Image& outA) const override {
    // Input and output windows have separate offsets, so a stack that passes the wrong one on to a
    // layer reads or writes other cells and the sums in FloatStacks no longer match.
    for (int32 i = 0; i < 2; ++i) {
      for (int32 j = 0; j < 2; ++j) {
        *outA.arr(vin_Offset(rOffA.xE + j, rOffA.yE + i), areaE) =
            *inA.arr(vin_Offset(fOffA.xE + j, fOffA.yE + i), areaE) + addE;
      }
    }
  }
  // The two limits have opposite signs so that a stack's minimum and maximum can be told apart:
  // layers adding 1, 2 and 4 must give -4 and 4, the extremes over the layers and not their sums.
  float minWeight() const override { return -addE; }
  float maxWeight() const override { return addE; }
  bool hasNan() const override { return std::isnan(addE); }
  vin_ImageSize areaE = vin_ImageSize(2, 2);
  float addE;
};

// An 8-bit layer over a (2, 1) window that notes the image it writes.
class Recorder : public vin_Int8Net {
 public:
  // The vector is borrowed, not owned: it must outlive the layer. Several recorders share one
  // vector, so its order is the order in which the layers ran.
  explicit Recorder(std::vector<const vin_Int8Image*>* seenA) : seenE(seenA) {}
  const vin_ImageSize& fArea() const override { return areaE; }
  const vin_ImageSize& rArea() const override { return areaE; }
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& inA,
              vin_Int8Image& outA, ebs_ObjectStack&) const override {
    // Throws before anything is noted or written, as a layer that fails on entry would.
    if (failE) throw ert_Error("recorder fails");
    // Notes the address, not the contents, since the question is which image the stack handed
    // over.
    seenE->push_back(&outA);
    outA.expE = -7;
    // Each layer adds 1, so the final value also counts the layers that ran: an input of 10
    // through n layers ends as 10 + n.
    for (int32 j = 0; j < 2; ++j) {
      *outA.arr(vin_Offset(rOffA.xE + j, rOffA.yE), areaE) = static_cast<signed char>(
          *inA.arr(vin_Offset(fOffA.xE + j, fOffA.yE), areaE) + 1);
    }
  }
  vin_ImageSize areaE = vin_ImageSize(2, 1);
  std::vector<const vin_Int8Image*>* seenE;
  bool failE = false;
};

// The table fits rounding to nearest with ties going up, that is adding half the divisor before
// shifting: (-6 + 2) >> 2 = -1 and (6 + 2) >> 2 = 2. Rounding ties away from zero would give -2
// for -6.
TEST_F(NeuralNetLayerTest, Requantisation) {
  const int sums[] = {-8, -6, -5, 5, 6};
  const int expected[] = {-2, -1, -1, 1, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(vin_requantize(sums[i], 2), expected[i]) << sums[i];
  // A shift by 32 is undefined in C++ for a 32-bit int, so it needs its own handling; 2^30 / 2^32
  // = 0.25 rounds to 0.
  EXPECT_EQ(vin_requantize(1 << 30, 32), 0);
  EXPECT_EQ(vin_requantize(-7, 0), -7);
  // Saturation comes after scaling: 5000 / 4 = 1250 ends at 127, and -1250 at -128, instead of
  // wrapping round.
  EXPECT_EQ(vin_requantize(5000, 2), 127);
  EXPECT_EQ(vin_requantize(-5000, 2), -128);
  // Mend: a negative shift scales by 2^-s, saturated.
  EXPECT_EQ(vin_requantize(3, -2), 12);
  EXPECT_EQ(vin_requantize(-100, -2), -128);
}

// Every byte of a 1-row image through an element layer at an exponent.
template <class Layer>
std::vector<int> mapped(const Layer& layerA, std::vector<int> bytesA, int32 expA,
                        int32* outExpA = nullptr) {
  const int32 n = static_cast<int32>(bytesA.size());
  // The bytes go into the second row, one column in, so a layer that ignores its input offset
  // reads zeros. The output starts as 99 at exponent 5, which exposes a value or exponent left
  // unwritten.
  vin_Int8Image in(vin_ImageSize(n + 1, 2), 0, expA);
  for (int32 i = 0; i < n; ++i) *in.arr(vin_Offset(1 + i, 1), vin_ImageSize()) =
      static_cast<signed char>(bytesA[i]);
  // Works on a copy because the result area has to match the number of bytes given.
  Layer layer(layerA);
  layer.rAreaE = vin_ImageSize(n, 1);
  vin_Int8Image out(vin_ImageSize(n, 1), 99, 5);
  ebs_ObjectStack stack;
  layer.fwdMap(vin_Offset(1, 1), vin_Offset(0, 0), in, out, stack);
  if (outExpA != nullptr) *outExpA = out.expE;
  return std::vector<int>(out.arrPtrE, out.arrPtrE + n);
}

TEST_F(NeuralNetLayerTest, ActivationLayers) {
  int32 e = 0;
  // At exponent -7 the byte 64 is 0.5, and 128 tanh 0.5 = 59.15 gives 59. The result has exponent
  // -7 as well, so 1.0 itself would be 128, one more than a byte holds.
  EXPECT_EQ(mapped(vin_TanhInt8Layer(), {0, 1, 64, 127, -128}, -7, &e),
            (std::vector<int>{0, 1, 59, 97, -97}));
  EXPECT_EQ(e, -7);
  // At exponent 0 the byte 5 is 5.0, whose tanh times 128 rounds to 128 and is saturated to 127;
  // -128 fits as it is.
  EXPECT_EQ(mapped(vin_TanhInt8Layer(), {5, -5}, 0), (std::vector<int>{127, -128}));
  vin_BiasedTanhInt8Layer biased;
  // With a bias of zero the results must equal those of the plain tanh layer.
  biased.biasE.init(vin_ImageSize(5, 1), 0, -3);
  EXPECT_EQ(mapped(biased, {0, 1, 64, 127, -128}, -7), (std::vector<int>{0, 1, 59, 97, -97}));
  *biased.biasE[0] = 8;  // + 1.0
  EXPECT_EQ(mapped(biased, {0}, -7)[0], 97);  // 128 tanh 1 = 97.48
  // Values are clamped to -1..1 and the input's exponent is kept: at -5 the value 1.0 is 32, so
  // 100 becomes 32 while 20 passes.
  EXPECT_EQ(mapped(vin_ClinActInt8Layer(), {100, -100, 20}, -5, &e),
            (std::vector<int>{32, -32, 20}));
  EXPECT_EQ(e, -5);
  // At exponent -7 the limit 1.0 would be 128, beyond the largest byte, so the whole byte range
  // passes unchanged.
  EXPECT_EQ(mapped(vin_ClinActInt8Layer(), {127, -128}, -7), (std::vector<int>{127, -128}));
  // Only negative values are cut; there is no upper limit at 1.0, since 127 at exponent -4 is
  // almost 8 and stays.
  EXPECT_EQ(mapped(vin_RlinActInt8Layer(), {-1, 0, 127}, -4, &e), (std::vector<int>{0, 0, 127}));
  EXPECT_EQ(e, -4);

  // A zero dimension writes only the exponent; windows are checked first.
  vin_TanhInt8Layer tanh;
  tanh.rAreaE = vin_ImageSize(0, 2);
  vin_Int8Image in(vin_ImageSize(2, 2), 7, -7), out(vin_ImageSize(2, 2), 9, 0);
  ebs_ObjectStack stack;
  tanh.fwdMap(in, out, stack);
  EXPECT_EQ(out.expE, -7);
  EXPECT_EQ(*out[0], 9);
  tanh.rAreaE = vin_ImageSize(2, 3);
  EXPECT_EQ(errorText([&] { tanh.fwdMap(in, out, stack); }),
            "ert_Error void vin_TanhInt8Layer::fwdMap( const vin_Offset& fOffA, const "
            "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
            "ebs_ObjectStack& stackA ) const:\noffset (0,0) and area (2,3) does not "
            "fit into image (2,2)");
  // A bias set directly, smaller than the area, is refused before any write
  // rather than read past.
  vin_BiasedTanhInt8Layer small;
  small.rAreaE = vin_ImageSize(2, 2);
  small.biasE.init(vin_ImageSize(1, 1), 8, -3);
  // Set to a value other than the exponent the layer would write, so that an early write shows up
  // below.
  out.expE = 3;
  EXPECT_EQ(errorText([&] { small.fwdMap(in, out, stack); }),
            "ert_Error void vin_BiasedTanhInt8Layer::fwdMap( const vin_Offset& fOffA, "
            "const vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& "
            "rImgA, ebs_ObjectStack& stackA ) const:\noffset (0,0) and area (2,2) "
            "does not fit into image (1,1)");
  EXPECT_EQ(out.expE, 3);
  EXPECT_EQ(*out[0], 9);
}

TEST_F(NeuralNetLayerTest, FullLayer) {
  vin_FullInt8Layer full;
  full.rExpE = -5;
  full.fAreaE = vin_ImageSize(4, 2);
  full.rAreaE = vin_ImageSize(2, 1);
  full.weightImageArrE.size(2, false);
  // One weight image belongs to each result value. Its shape is free as long as it holds one
  // weight per input cell: (8, 1) and (2, 4) both serve the (4, 2) input area.
  full.weightImageArrE[0].init(vin_ImageSize(8, 1), 1, -3);
  full.weightImageArrE[1].init(vin_ImageSize(2, 4), -2, -4);
  // Input 6 wide: the patch is read row by row, not as 8 consecutive bytes.
  vin_Int8Image in(vin_ImageSize(6, 3), 0, -4);
  // Only the patch is filled with 6; the rest stays 0. Eight consecutive bytes from (1, 1) would
  // take in two of those zeros and give 36 instead of 48, hence 9 instead of 12.
  for (int32 y = 1; y < 3; ++y) {
    for (int32 x = 1; x < 5; ++x) *in.arr(vin_Offset(x, y), vin_ImageSize()) = 6;
  }
  vin_Int8Image out(vin_ImageSize(3, 2), 0, 0);
  ebs_ObjectStack stack;
  full.fwdMap(vin_Offset(1, 1), vin_Offset(1, 1), in, out, stack);
  EXPECT_EQ(out.expE, -5);
  // 48 at exponent -7 to -5: 12; -96 at -8 to -5: -12.
  EXPECT_EQ(*out.arr(vin_Offset(1, 1), vin_ImageSize()), 12);
  EXPECT_EQ(*out.arr(vin_Offset(2, 1), vin_ImageSize()), -12);
  EXPECT_EQ(*out[0], 0);
  // A stored weight exponent near -2^31 asks for a shift near +2^31: 0,
  // not a wrapped (negative) shift that saturates.
  vin_FullInt8Layer far(full);
  // The shift is 100 + 4 + 2147483647 = 2147483751, which is 104 more than an int32 can hold, so
  // the difference of exponents needs a wider type or a limit.
  far.rExpE = 100;
  far.weightImageArrE[0].expE = -2147483647;
  far.fwdMap(vin_Offset(1, 1), vin_Offset(1, 1), in, out, stack);
  EXPECT_EQ(*out.arr(vin_Offset(1, 1), vin_ImageSize()), 0);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_FullInt8Layer back = roundTrip(full, kind);
    EXPECT_EQ(back.rExpE, -5);
    EXPECT_EQ(back.fAreaE.wE, 4);
    ASSERT_EQ(back.weightImageArrE.sizeE, 2);
    EXPECT_TRUE(back.weightImageArrE[1] == static_cast<const ebs_Object&>(full.weightImageArrE[1]));
  }
  EXPECT_NE(text(full).find("\tr exp =            -5\n\tf area =           vin_ImageSize"),
            std::string::npos);
  // Mend: weights that do not fit the areas are refused.
  vin_FullInt8Layer shortOne(full);
  // Resizing the array directly is not checked; copying the layer is what compares the one image
  // with the two values of the result area.
  shortOne.weightImageArrE.size(1, true);
  EXPECT_NE(errorText([&] { vin_FullInt8Layer x(shortOne); }).find("1 weight images for r area (2,1)"),
            std::string::npos);
  vin_FullInt8Layer wrong(full);
  // Storing such a layer succeeds. The mismatch is found on reading, where 3 bytes are compared
  // with the 4 * 2 = 8 the input area needs.
  wrong.weightImageArrE[1].init(vin_ImageSize(3, 1), 0, 0);
  const std::string stored = text(wrong);
  EXPECT_NE(errorText([&] { readText<vin_FullInt8Layer>(stored); })
                .find("weight image 1 holds 3 bytes, f area (4,2)"),
            std::string::npos);
}

TEST_F(NeuralNetLayerTest, Int8StacksPingPong) {
  // Inner layers alternate between two scratch images so that none reads the image it is writing,
  // and the last one writes straight to the caller's image. For four layers the targets are b, a,
  // b, out; lengths 2 to 4 let the last inner layer end on either scratch image.
  for (int32 n : {2, 3, 4}) {
    std::vector<const vin_Int8Image*> seen;
    vin_Int8NetStack stack;
    stack.layerArrE.size(n);
    for (int32 i = 0; i < n; ++i) hold(stack.layerArrE, i, new Recorder(&seen));
    ebs_ObjectStack objects;
    vin_Int8Image in(vin_ImageSize(4, 2), 10, -7), out(vin_ImageSize(3, 3), 0, 0);
    stack.fwdMap(vin_Offset(2, 1), vin_Offset(1, 2), in, out, objects);
    EXPECT_EQ(objects.size(), 0);
    ASSERT_EQ(static_cast<int32>(seen.size()), n);
    // The pool keeps its objects after they are popped, so the scratch images can still be
    // identified although size() is 0.
    const ebs_Object* a = objects.pool().arrPtrE[0].get();
    const ebs_Object* b = objects.pool().arrPtrE[1].get();
    for (int32 i = 0; i + 1 < n; ++i) EXPECT_EQ(seen[i], i % 2 == 0 ? b : a) << n << " " << i;
    EXPECT_EQ(seen[n - 1], &out);
    EXPECT_EQ(*out.arr(vin_Offset(1, 2), vin_ImageSize()), 10 + n);
  }
  // The scratch images go back on an error too.
  std::vector<const vin_Int8Image*> seen;
  vin_Int8NetStack stack;
  stack.layerArrE.size(3);
  for (int32 i = 0; i < 3; ++i) hold(stack.layerArrE, i, new Recorder(&seen));
  // The middle layer fails, at a point where layer 0 has already written to a scratch image.
  static_cast<Recorder&>(*stack.layerArrE.arrPtrE[1].get()).failE = true;
  ebs_ObjectStack objects;
  // An object pushed beforehand must survive the error: the stack may pop what it took itself, not
  // clear everything down to 0.
  objects.push(ebs_classOf<vin_REGION_ID>());
  vin_Int8Image in(vin_ImageSize(2, 1), 0, 0), out(vin_ImageSize(2, 1), 0, 0);
  EXPECT_EQ(errorText([&] { stack.fwdMap(in, out, objects); }), "ert_Error recorder fails");
  EXPECT_EQ(objects.size(), 1);
  objects.pop(1);

  EXPECT_EQ(errorText([] { vin_Int8NetStack().rArea(); }),
            "ert_Error const vin_ImageSize& vin_Int8NetStack::rArea() const:\nnetwork is "
            "empty");
  // Neighbouring layers are compared before use. The tanh layer's result area was never set and is
  // (0,0), too small for an input of (3,1).
  EXPECT_EQ(errorText([&] {
              vin_Int8NetStack bad;
              bad.layerArrE.size(2);
              bad.layerArrE.arrPtrE[0] = vin_TanhInt8Layer();
              vin_FullInt8Layer full;
              full.fAreaE = vin_ImageSize(3, 1);
              bad.layerArrE.arrPtrE[1] = full;
              bad.fwdMap(in, out, objects);
            }),
            "ert_Error void vin_Int8NetStack::fwdMap( const vin_Offset& fOffA, const "
            "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
            "ebs_ObjectStack& stackA ) const:\nlayer 0's result area (0,0) is smaller "
            "than layer 1's input area (3,1)");
}

TEST_F(NeuralNetLayerTest, Int8StackActivityAndStoredForms) {
  vin_FullInt8Layer full;
  full.rExpE = -7;
  full.fAreaE = vin_ImageSize(1, 1);
  full.rAreaE = vin_ImageSize(1, 1);
  full.weightImageArrE.size(1, false);
  full.weightImageArrE[0].init(vin_ImageSize(1, 1), 64, -6);
  vin_TanhInt8Layer tanh;
  tanh.rAreaE = vin_ImageSize(1, 1);
  vin_Int8NetStack stack;
  stack.layerArrE.size(2);
  stack.layerArrE.arrPtrE[0] = full;
  stack.layerArrE.arrPtrE[1] = tanh;
  const vin_Int8Image in(vin_ImageSize(1, 1), 64, -7);  // 0.5
  // 64 * 64 = 4096 at exponent -6 - 7 = -13; the shift by 6 to exponent -7 gives 64, which is 0.5.
  EXPECT_FLOAT_EQ(full.activity(in), 0.5f);  // 0.5 * 1.0
  // The tanh layer then turns that 64 into 59, still at exponent -7.
  EXPECT_FLOAT_EQ(stack.activity(in), 59.0f / 128);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_Int8NetStack back = roundTrip(stack, kind);
    ASSERT_EQ(back.layers(), 2);
    EXPECT_FLOAT_EQ(back.activity(in), 59.0f / 128);
  }
  EXPECT_EQ(errorText([] { readText<vin_Int8NetStack>("vin_Int8NetStack 1.00 { layers = }"); }),
            "ert_Error esm_InStream parse error in line 1:\n'}' expected\n");
  // The cast selects the constructor for a general object, which goes through operator= and so
  // reports a wrong class under that name.
  EXPECT_EQ(errorText([] { vin_TanhInt8Layer x(static_cast<const ebs_Object&>(vin_RlinActInt8Layer())); }),
            "ert_Error ebs_Object& vin_TanhInt8Layer::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vin_RlinActInt8Layer&' into "
            "'vin_TanhInt8Layer&'");
  vin_BiasedTanhInt8Layer biased;
  biased.rAreaE = vin_ImageSize(2, 1);
  biased.biasE.init(vin_ImageSize(2, 1), 3, -7);
  EXPECT_TRUE(roundTrip(biased, esm_IO_ASCII).biasE ==
              static_cast<const ebs_Object&>(biased.biasE));
  // As with the full layer's weights, a bias that is too small can be stored but is refused on
  // reading.
  biased.biasE.init(vin_ImageSize(1, 1), 3, -7);
  const std::string stored = text(biased);
  EXPECT_NE(errorText([&] { readText<vin_BiasedTanhInt8Layer>(stored); })
                .find("bias (1,1) smaller than r area (2,1)"),
            std::string::npos);
}

TEST_F(NeuralNetLayerTest, FloatStacks) {
  vin_NetStack stack;
  EXPECT_EQ(stack.minWeight(), 0);
  EXPECT_EQ(stack.maxWeight(), 0);
  stack.layerArrE.size(3);
  // The layers add 1, 2 and 4, so the whole stack adds 7 and a skipped or repeated layer gives a
  // different sum.
  for (int32 i = 0; i < 3; ++i) hold(stack.layerArrE, i, new AddLayer(float(1 << i)));
  vin_Image in(8, 6, 0.0f);
  *in.arr(vin_Offset(5, 3), vin_ImageSize()) = 10;
  vin_Image out(4, 4, -1.0f);
  stack.fwdMap(vin_Offset(5, 3), vin_Offset(2, 1), in, out);
  // 10 + 7 at the window's first cell; the opposite corner started as 0 and becomes 7.
  EXPECT_EQ(*out.arr(vin_Offset(2, 1), vin_ImageSize()), 17);
  EXPECT_EQ(*out.arr(vin_Offset(3, 2), vin_ImageSize()), 7);
  EXPECT_EQ(out.arrPtrE[0], -1);  // outside the window
  EXPECT_EQ(stack.minWeight(), -4);
  EXPECT_EQ(stack.maxWeight(), 4);
  EXPECT_FALSE(stack.hasNan());
  // Gives 7 and not 17 because the 10 at (5, 3) lies outside the (2, 2) window at the image's
  // origin.
  EXPECT_EQ(stack.activity(in), 7);

  ets_FloatVec v;
  // A vector must hold exactly as many values as the input area, here 2 * 2 = 4; an empty one is
  // refused rather than mapped to nothing.
  EXPECT_NE(errorText([&] { stack.map(v); }).find("vector size (0) differs from required size (2x2)"),
            std::string::npos);
  v.size(4, false);
  for (int32 i = 0; i < 4; ++i) v.arrPtrE[i] = float(i);
  const ets_FloatVec mappedVec = stack.map(v);
  ASSERT_EQ(mappedVec.sizeE, 4);
  EXPECT_EQ(mappedVec.arrPtrE[3], 10);

  // The refusal comes from the base class vin_Net, as AddLayer provides no conversion of its own.
  EXPECT_EQ(errorText([&] { stack.convertToInt8(); }),
            "ert_Error ebs_ObjectRef vin_Net::convertToInt8() const:\nfunction is not "
            "available in vin_Net");
  EXPECT_EQ(errorText([] { vin_NetStack x(static_cast<const ebs_Object&>(vin_Int8NetStack())); }),
            "ert_Error ebs_Object& vin_NetStack::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vin_Int8NetStack&' into 'vin_NetStack&'");
  const vin_NetStack empty;
  EXPECT_EQ(roundTrip(empty, esm_IO_BINARY).layers(), 0);
  // An empty stack cannot name a result area, but it can be stored and read back in both forms.
  const std::string keyed = text(empty);
  EXPECT_EQ(readText<vin_NetStack>(keyed).layers(), 0);
  // The bare form: the layers themselves up to "}".
  EXPECT_EQ(readText<vin_NetStack>("vin_NetStack 1.00 { vin_Region 1.00 { } vin_Region 1.00 { } }")
                .layers(),
            2);
}

}  // namespace
