// The float activation layers (tanh, biased tanh, biased Fermi, clin,
// rlin): their functions from the formulas, windows, biases, statistics,
// conversions and stored forms.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/common/src/NeuralNet/BiasedFermiLayer.h"
#include "Kernel/common/src/NeuralNet/BiasedTanhLayer.h"
#include "Kernel/common/src/NeuralNet/ClinActLayer.h"
#include "Kernel/common/src/NeuralNet/NetStack.h"
#include "Kernel/common/src/NeuralNet/RlinActLayer.h"
#include "Kernel/common/src/NeuralNet/TanhLayer.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// NaN equals nothing, itself included, so results are tested with isnan and never with EXPECT_EQ.
const float kNan = std::numeric_limits<float>::quiet_NaN();

// The layer's value for one input x (a 1 x 1 window).
float apply(const vin_Net& netA, float xA) {
  // The layer passed in must have a 1 x 1 area, as a larger one would not fit these images and the
  // map would throw.
  vin_Image in(1, 1, xA), out(1, 1, 0.0f);
  netA.fwdMap(in, out);
  return out.arrPtrE[0];
}

template <class L>
L layerWithArea(int32 wA, int32 hA) {
  // Registration comes before the layer is built. It takes effect once only, so each helper may
  // call it and no test depends on another having run.
  vin_init();
  L layer;
  layer.rAreaE = vin_ImageSize(wA, hA);
  return layer;
}

template <class L>
L biasedLayer(int32 wA, int32 hA, const std::vector<float>& biasA, int32 biasWA) {
  vin_init();
  L layer;
  layer.rAreaE = vin_ImageSize(wA, hA);
  // biasA is row by row with biasWA values per row: six values at width 3 give a 3 x 2 image. The
  // count must be a multiple of biasWA, since the division drops a remainder and the loop below
  // would then write past the image. biasWA may exceed wA.
  layer.biasE.size(biasWA, static_cast<int32>(biasA.size()) / biasWA);
  for (size_t i = 0; i < biasA.size(); ++i) layer.biasE.arrPtrE[i] = biasA[i];
  return layer;
}

// tanh by its definition in long double.
float tanhFormula(float xA) {
  const long double e = std::exp(static_cast<long double>(xA));
  return static_cast<float>((e - 1 / e) / (e + 1 / e));
}

// The chord of the logistic function over the half-unit segment of x,
// between -10 and 10; the end values outside.
float fermiFormula(float xA) {
  // The ends are not symmetric: 10 already takes the end value, while -10 itself still lies on a
  // chord.
  if (xA >= 10) return 0.99999f;
  if (xA < -10) return 0.00001f;
  // floor, not truncation, keeps negative x in the right segment: -0.3 gives s = -1 and the
  // segment -0.5 to 0. For 0.3 the segment is 0 to 0.5, and the result 0.5 + 0.12246 / 0.5 * 0.3
  // is about 0.5735.
  const double s = std::floor(2.0 * xA), a = s / 2, b = (s + 1) / 2;
  const double la = 1 / (1 + std::exp(-a)), lb = 1 / (1 + std::exp(-b));
  return static_cast<float>(la + (lb - la) / 0.5 * (xA - a));
}

TEST(FloatElementLayerTest, Functions) {
  const vin_TanhLayer tanhLayer = layerWithArea<vin_TanhLayer>(1, 1);
  const vin_ClinActLayer clin = layerWithArea<vin_ClinActLayer>(1, 1);
  const vin_RlinActLayer rlin = layerWithArea<vin_RlinActLayer>(1, 1);
  const auto biasedTanh = biasedLayer<vin_BiasedTanhLayer>(1, 1, {0.5f}, 1);
  const auto fermi = biasedLayer<vin_BiasedFermiLayer>(1, 1, {0.0f}, 1);
  struct Case {
    const vin_Net* net;
    float in, want;
  };
  // biasedTanh adds its bias 0.5 before the function, so -0.5 maps to exactly 0. The table holds
  // pointers, so the layers above must outlive it.
  const Case cases[] = {
      {&tanhLayer, 0, 0},          {&tanhLayer, 1, 0.7615942f}, {&tanhLayer, -1, -0.7615942f},
      {&biasedTanh, -0.5f, 0},     {&fermi, 0, 0.5f},          {&fermi, 20, 0.99999f},
      {&fermi, -20, 0.00001f},     {&clin, 2, 1},              {&clin, -3, -1},
      {&clin, 0.25f, 0.25f},       {&rlin, -2, 0},             {&rlin, 3, 3},
      // Mend: beyond the double exponential's range the limits, not NaN.
      {&tanhLayer, 800, 1},        {&tanhLayer, -800, -1},     {&biasedTanh, 1e30f, 1},
      {&biasedTanh, -1e30f, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply(*c.net, c.in), c.want) << c.net->pid().nameE << " " << c.in;
  }
  EXPECT_TRUE(std::isnan(apply(tanhLayer, kNan)));
  EXPECT_TRUE(std::isnan(apply(clin, kNan)));
  EXPECT_TRUE(std::isnan(apply(rlin, kNan)));
  // 0.0f and -0.0f compare equal, so only the sign bit shows that a negative zero comes through as
  // it went in.
  EXPECT_TRUE(std::signbit(apply(rlin, -0.0f)));

  // Across the range, against the formulas.
  for (float x = -12.0f; x <= 12.0f; x += 0.0371f) {
    // The range runs past -10 and 10, so the Fermi end values are covered as well as the chords.
    // Its bias is 0, so x goes into the formula unshifted, while the biased tanh needs x + 0.5.
    EXPECT_NEAR(apply(tanhLayer, x), tanhFormula(x), 1e-6f) << x;
    EXPECT_NEAR(apply(biasedTanh, x), tanhFormula(x + 0.5f), 1e-6f) << x;
    EXPECT_NEAR(apply(fermi, x), fermiFormula(x), 2e-6f) << x;
  }
}

TEST(FloatElementLayerTest, WindowsBiasAndInPlace) {
  // A (3, 2) window at fOff (1, 1), rOff (0, 0) touches nothing else.
  const vin_TanhLayer tanhLayer = layerWithArea<vin_TanhLayer>(3, 2);
  vin_Image in(5, 4);
  for (int32 i = 0; i < in.sizeE; ++i) in.arrPtrE[i] = 0.1f * float(i);
  // The fill value 9 lies outside the range of tanh, so an element the map wrongly wrote could not
  // pass for an untouched one.
  vin_Image out(4, 3, 9.0f);
  tanhLayer.fwdMap(vin_Offset(1, 1), vin_Offset(0, 0), in, out);
  for (int32 y = 0; y < 3; ++y) {
    for (int32 x = 0; x < 4; ++x) {
      const float got = out.arrPtrE[y * 4 + x];
      if (x < 3 && y < 2) {
        // Output (x, y) comes from input (x + 1, y + 1) in rows of 5: (0, 0) reads index 6 and (2,
        // 1) reads index 13.
        EXPECT_EQ(got, vin_tanh(in.arrPtrE[(y + 1) * 5 + x + 1])) << x << "," << y;
      } else {
        EXPECT_EQ(got, 9.0f) << x << "," << y;
      }
    }
  }
  // In place, same image and offset.
  vin_Image same = in;
  tanhLayer.fwdMap(vin_Offset(1, 1), vin_Offset(1, 1), same, same);
  // Index 8 is the last column of the window's first row. The expected value comes from the
  // separate image in, which the map on same leaves alone.
  EXPECT_EQ(same.arrPtrE[1 * 5 + 3], vin_tanh(in.arrPtrE[1 * 5 + 3]));
  EXPECT_EQ(same.arrPtrE[0], in.arrPtrE[0]);

  // A bias wider than the window: (u, v) uses the bias image's own rows.
  const auto biased =
      biasedLayer<vin_BiasedTanhLayer>(2, 2, {0, 1, 2, 3, 4, 5}, 3);
  vin_Image zeros(2, 2, 0.0f), result(2, 2, 0.0f);
  biased.fwdMap(zeros, result);
  // Zero input leaves tanh of the bias alone. Output index 2 is element (0, 1), whose bias is at 1
  // * 3 + 0 = 3; counting by the window width 2 would have picked the value 2 instead.
  EXPECT_EQ(result.arrPtrE[2], vin_tanh(3.0f));
  EXPECT_EQ(result.arrPtrE[3], vin_tanh(4.0f));

  // Mend: windows and bias are checked before anything is written.
  vin_Image small(3, 3, 7.0f);
  // Only the width fails here: 3 + 3 = 6 exceeds 5, while 2 + 2 = 4 just fits the height.
  EXPECT_NE(errorText([&] { tanhLayer.fwdMap(vin_Offset(3, 2), vin_Offset(0, 0), in, small); })
                .find("void vin_TanhLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
                      "rOffA, const vin_Image& fImgA, vin_Image& rImgA ) const:\noffset (3,2) "
                      "and area (3,2) does not fit into image (5,4)"),
            std::string::npos);
  // The input window fits this time, so the refusal comes from the output: 1 + 3 = 4 exceeds 3.
  EXPECT_NE(errorText([&] { tanhLayer.fwdMap(vin_Offset(0, 0), vin_Offset(1, 0), in, small); })
                .find("offset (1,0) and area (3,2) does not fit into image (3,3)"),
            std::string::npos);
  vin_BiasedFermiLayer fermi = biasedLayer<vin_BiasedFermiLayer>(2, 1, {1, 2}, 2);
  // The area stays (2, 1) after this, so both windows below fit and the error can only come from
  // the bias check.
  fermi.free();  // releases the bias
  EXPECT_EQ(fermi.biasE.sizeE, 0);
  EXPECT_NE(errorText([&] { fermi.fwdMap(in, small); })
                .find("offset (0,0) and area (2,1) does not fit into image (0,0)"),
            std::string::npos);
  // All three refused calls had this image as output, and its fill value is still there.
  EXPECT_EQ(small.arrPtrE[0], 7.0f);
  // Reading and assigning refuse a bias smaller than the area.
  EXPECT_NE(errorText([] {
              readText<vin_BiasedTanhLayer>(
                  "vin_BiasedTanhLayer 1.00 { r area = vin_ImageSize 1.00 { w = 2 h = 1 } "
                  "bias = vin_Image 1.00 width = 1 height = 1 0.5 }");
            }).find("bias (1,1) smaller than r area (2,1)"),
            std::string::npos);
  vin_BiasedTanhLayer target = biased;
  vin_BiasedTanhLayer uncovered;
  // Setting the field directly runs no check, which is how a layer whose bias does not cover its
  // area can exist. The assignment below then refuses it before changing the target.
  uncovered.rAreaE = vin_ImageSize(4, 1);
  EXPECT_EQ(errorText([&] { target = uncovered; }),
            "ert_Error vin_BiasedTanhLayer& vin_BiasedTanhLayer::operator=( const "
            "vin_BiasedTanhLayer& layerA ):\nbias (0,0) smaller than r area (4,1)");
  EXPECT_EQ(target.rAreaE.wE, 2);
  EXPECT_NE(errorText([] {
              readText<vin_TanhLayer>(
                  "vin_TanhLayer 1.00 { r area = vin_ImageSize 1.00 { w = -1 h = 1 } }");
            }).find("r area (-1,1) is negative"),
            std::string::npos);
}

TEST(FloatElementLayerTest, StatisticsConversionAndStoredForms) {
  const auto biasedTanh = biasedLayer<vin_BiasedTanhLayer>(2, 1, {-0.5f, 0.25f}, 2);
  const auto fermi = biasedLayer<vin_BiasedFermiLayer>(2, 1, {-2.0f, 1.5f}, 2);
  const vin_TanhLayer tanhLayer = layerWithArea<vin_TanhLayer>(3, 2);
  const vin_ClinActLayer clin = layerWithArea<vin_ClinActLayer>(4, 1);
  const vin_RlinActLayer rlin = layerWithArea<vin_RlinActLayer>(1, 5);
  EXPECT_EQ(biasedTanh.minWeight(), -0.5f);
  EXPECT_EQ(biasedTanh.maxWeight(), 0.25f);
  EXPECT_FALSE(biasedTanh.hasNan());
  EXPECT_FALSE(fermi.hasNan());
  // A single NaN in the bias is enough for the layer to report one.
  EXPECT_TRUE(biasedLayer<vin_BiasedFermiLayer>(2, 1, {-2.0f, kNan}, 2).hasNan());
  for (const vin_Net* net : std::vector<const vin_Net*>{&tanhLayer, &clin, &rlin}) {
    EXPECT_EQ(net->minWeight(), 0);
    EXPECT_EQ(net->maxWeight(), 0);
    EXPECT_FALSE(net->hasNan());
  }
  {
    kernel_testing::WarningCollector warnings;
    // An empty bias yields 0 for both statistics plus a warning for each. The collector's list is
    // compared in order, so min has to be asked before max.
    const vin_BiasedTanhLayer bare;
    EXPECT_EQ(bare.minWeight(), 0);
    EXPECT_EQ(bare.maxWeight(), 0);
    EXPECT_EQ(warnings.texts, (std::vector<std::string>{"min: image is empty",
                                                        "max: image is empty"}));
  }

  // The twins: area handed over, the bias at its own exponent.
  ebs_ObjectRef ref = biasedTanh.convertToInt8();
  // twin refers into the object that ref holds, so ref must stay alive while twin is used.
  const auto& twin = dynamic_cast<const vin_BiasedTanhInt8Layer&>(*ref.get());
  EXPECT_EQ(twin.rAreaE.wE, 2);
  // One unit at exponent -7 is 1/128, so -0.5 is stored as -64 and 0.25 as 32.
  EXPECT_EQ(twin.biasE.expE, -7);
  EXPECT_EQ(*twin.biasE[0], -64);
  EXPECT_EQ(*twin.biasE[1], 32);
  const std::pair<const vin_Net*, uint32> twins[] = {
      {&tanhLayer, vin_TANH_INT8_LAYER_ID},
      {&clin, vin_CLIN_ACT_INT8_LAYER_ID},
      {&rlin, vin_RLIN_ACT_INT8_LAYER_ID}};
  for (const auto& t : twins) {
    // The twins are compared through the vin_Int8Net interface, so one loop serves all three
    // classes; the id shows which class was really made.
    ebs_ObjectRef converted = t.first->convertToInt8();
    const auto& net = dynamic_cast<const vin_Int8Net&>(*converted.get());
    EXPECT_EQ(net.pid().idE, t.second);
    EXPECT_EQ(net.rArea().wE, t.first->rArea().wE);
    EXPECT_EQ(net.rArea().hE, t.first->rArea().hE);
  }
  // Kept as designed: the Fermi layer has no twin, so a stack holding it
  // fails whole.
  EXPECT_EQ(errorText([&] { fermi.convertToInt8(); }),
            "ert_Error ebs_ObjectRef vin_Net::convertToInt8() const:\nfunction is not "
            "available in vin_BiasedFermiLayer");
  vin_NetStack stack;
  // The first layer converts on its own, as shown above, and both areas are (3, 2). The refusal
  // therefore comes from the second layer, and the stack passes it on instead of returning a
  // partly converted result.
  stack.layerArrE.size(2);
  stack.layerArrE.arrPtrE[0] = tanhLayer;
  stack.layerArrE.arrPtrE[1] = vin_BiasedFermiLayer(
      biasedLayer<vin_BiasedFermiLayer>(3, 2, {0, 0, 0, 0, 0, 0}, 3));
  EXPECT_NE(errorText([&] { stack.convertToInt8(); })
                .find("function is not available in vin_BiasedFermiLayer"),
            std::string::npos);

  // Converting assignments refuse other classes and leave the layer.
  vin_TanhLayer target = tanhLayer;
  // The cast selects the assignment that takes any ebs_Object, where the class is checked at run
  // time. clin is 4 wide, so the width of 3 checked below shows that nothing was copied.
  EXPECT_EQ(errorText([&] { target = static_cast<const ebs_Object&>(clin); }),
            "ert_Error ebs_Object& vin_TanhLayer::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vin_ClinActLayer&' into 'vin_TanhLayer&'");
  EXPECT_EQ(errorText([&] {
              vin_BiasedFermiLayer f;
              // A vin_Net reference ends in the same refusal, and the message names the object's
              // real class rather than vin_Net.
              f = static_cast<const vin_Net&>(biasedTanh);
            }),
            "ert_Error ebs_Object& vin_BiasedFermiLayer::operator=( const ebs_Object& objectA "
            ") : cannot convert class 'vin_BiasedTanhLayer&' into 'vin_BiasedFermiLayer&'");
  EXPECT_EQ(target.rAreaE.wE, 3);
  ebs_ObjectRef clone(rlin);
  EXPECT_EQ(dynamic_cast<vin_RlinActLayer&>(*clone.get()).rAreaE.hE, 5);

  // Stored forms.
  EXPECT_EQ(text(biasedTanh),
            "vin_BiasedTanhLayer 1.00\n{\n\tr area = vin_ImageSize 1.00\n\t{\n\t\tw = "
            "2\n\t\th = 1\n\t}\n\n\tbias =   vin_Image 1.00 width = 2\n\theight = 1\n\t-0.5, "
            "0.25\n\n}\n");
  // The bias values are exact in binary and short in decimal, so both stored kinds must return
  // them without any rounding, and the comparisons can be exact.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_BiasedTanhLayer t = roundTrip(biasedTanh, kind);
    EXPECT_EQ(t.rAreaE.wE, 2);
    EXPECT_TRUE(t.biasE.samePixels(biasedTanh.biasE));
    const vin_BiasedFermiLayer f = roundTrip(fermi, kind);
    EXPECT_EQ(f.biasE.arrPtrE[0], -2.0f);
    EXPECT_EQ(f.biasE.arrPtrE[1], 1.5f);
    EXPECT_EQ(roundTrip(tanhLayer, kind).rAreaE.hE, 2);
    EXPECT_EQ(roundTrip(clin, kind).rAreaE.wE, 4);
    EXPECT_EQ(roundTrip(rlin, kind).rAreaE.hE, 5);
  }
  EXPECT_EQ(text(clin),
            "vin_ClinActLayer 1.00\n{\n\tr area = vin_ImageSize 1.00\n\t{\n\t\tw = "
            "4\n\t\th = 1\n\t}\n\n}\n");
  // Keys may be missing from a block, so the empty braces are no reason to refuse; the version
  // 1.01 is. Only the presence of an error is checked, not its text.
  EXPECT_NE(errorText([] { readText<vin_RlinActLayer>("vin_RlinActLayer 1.01 { }"); }),
            "no error");
  // This layer's block knows only the key "r area", so at "bias" the reader looks for the closing
  // brace.
  EXPECT_NE(errorText([] { readText<vin_RlinActLayer>("vin_RlinActLayer 1.00 { bias = 1 }"); })
                .find("'}' expected"),
            std::string::npos);
}

}  // namespace
