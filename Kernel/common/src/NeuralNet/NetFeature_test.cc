// The float and 8-bit network features: patch images, the exponent search,
// activity and evaluation with both confidence rules, the integrity check,
// stored forms and the float network an 8-bit feature converts on reading.
#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/NeuralNet/Feature.h"
#include "Kernel/common/src/NeuralNet/Image.h"
#include "Kernel/common/src/NeuralNet/Int8Feature.h"
#include "Kernel/common/src/NeuralNet/Int8NetStack.h"
#include "Kernel/common/src/NeuralNet/NetStack.h"
#include "Kernel/common/src/NeuralNet/TestNets.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using vin_testing::fullLayer;
using vin_testing::patchOf;

class NetFeatureTest : public ::testing::Test {
 protected:
  // Googletest makes a new fixture for each test, so this call is repeated within one process.
  void SetUp() override { vin_init(); }
};

// Cuts a tightly packed patch (row stride equal to the width) and copies the pixels out, so that
// whole images compare as vectors.
std::vector<float> floatImage(const vin_Feature& featureA, const std::vector<uint8>& pixelsA,
                              int32 wA, int32 hA) {
  vin_Image image;
  featureA.createImage(patchOf(pixelsA, wA, hA, wA), image);
  EXPECT_EQ(image.widthE, wA);
  EXPECT_EQ(image.heightE, hA);
  return std::vector<float>(image.arrPtrE, image.arrPtrE + image.sizeE);
}

// Treats the pixels as a single row and hands back the shared exponent beside the stored integers;
// a stored v stands for v * 2^exponent.
std::vector<int> int8Image(const vin_Int8Feature& featureA, const std::vector<uint8>& pixelsA,
                           int32* expA) {
  vin_Int8Image image;
  const int32 n = static_cast<int32>(pixelsA.size());
  featureA.createImage(patchOf(pixelsA, n, 1, n), image);
  *expA = image.expE;
  return std::vector<int>(image.arrPtrE, image.arrPtrE + image.sizeE);
}

TEST_F(NetFeatureTest, FloatPatchImages) {
  vin_Feature feature;
  // Without normalisation a pixel p becomes (p - 128) * 0.0078: 255 gives 127 * 0.0078 = 0.9906
  // and 0 gives -0.9984.
  EXPECT_EQ(floatImage(feature, {128, 255, 0, 1}, 2, 2),
            (std::vector<float>{0.0f, 0.9906f, -0.9984f, -127.0f * 0.0078f}));
  // Rows are read a stride apart: the window of a wider image.
  vin_Image window;
  // Two rows of three pixels; the 7s lie outside the two-pixel window and would show up in the
  // result if the stride were ignored.
  const std::vector<uint8> wide = {128, 255, 7, 0, 128, 7};
  feature.createImage(patchOf(wide, 2, 2, 3), window);
  EXPECT_EQ(std::vector<float>(window.arrPtrE, window.arrPtrE + 4),
            (std::vector<float>{0.0f, 0.9906f, -0.9984f, 0.0f}));

  feature.normalizeVarianceE = true;
  // A uniform patch has no variance: scale 0.
  EXPECT_EQ(floatImage(feature, {90, 90, 90, 90}, 2, 2), (std::vector<float>(4, 0.0f)));
  // Mean 128, variance 1: floored at 4, scale 0.5.
  feature.minVarianceE = 4;
  EXPECT_EQ(floatImage(feature, {127, 129}, 2, 1), (std::vector<float>{-0.5f, 0.5f}));
  // The floor of 4 makes the scale 0.5 here, but each pixel equals the mean, so the result is
  // still zero.
  EXPECT_EQ(floatImage(feature, {90, 90, 90, 90}, 2, 2), (std::vector<float>(4, 0.0f)));
  // The ground variance adds: 1 + 3 = 4.
  feature.minVarianceE = 0;
  feature.groundVarianceE = 3;
  EXPECT_EQ(floatImage(feature, {127, 129}, 2, 1), (std::vector<float>{-0.5f, 0.5f}));
  feature.groundVarianceE = 0;
  // Mean 128 and variance 4 need no help from the floor or the ground variance: the scale is 0.5
  // and the deviations of 2 become 1. The patch is one pixel wide, so the mean is taken across
  // rows.
  EXPECT_EQ(floatImage(feature, {126, 130}, 1, 2), (std::vector<float>{-1.0f, 1.0f}));
}

// The search splits a scale into u * 2^t: 3 = 0.375 * 2^3 and 1/64 = 0.5 * 2^-5. In the positive
// finite cases u ends between 0.25 and 0.5, and scales already there keep t = 0.
TEST_F(NetFeatureTest, ExponentSearch) {
  struct Case {
    float scale, u;
    int32 t;
  } cases[] = {{3.0f, 0.375f, 3}, {0.3f, 0.3f, 0}, {0.5f, 0.5f, 0}, {1.0f / 64, 0.5f, -5},
               // Mend: no positive finite scale, no search (it would not end).
               {0.0f, 0.0f, 0}, {-2.0f, 0.0f, 0}, {INFINITY, 0.0f, 0}, {NAN, 0.0f, 0}};
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a search that fails to set t is noticed.
    int32 t = 99;
    // Exact comparison works because scaling by a power of two does not round these floats.
    EXPECT_EQ(vin_exponentSearch(c.scale, t), c.u) << c.scale;
    EXPECT_EQ(t, c.t) << c.scale;
  }
}

TEST_F(NetFeatureTest, Int8PatchImages) {
  vin_Int8Feature feature;
  int32 e = 0;
  // The stored integer is the pixel less 128, and exponent -7 puts it in the range -1 to just
  // under 1: -128 * 2^-7 = -1.
  EXPECT_EQ(int8Image(feature, {0, 255, 128}, &e), (std::vector<int>{-128, 127, 0}));
  EXPECT_EQ(e, -7);
  feature.normalizeVarianceE = true;
  feature.minVarianceE = 100;  // stored, not applied
  // q -128 and 0: mean -64, variance 4096, scale 1/64 = 0.5 * 2^-5.
  EXPECT_EQ(int8Image(feature, {0, 128}, &e), (std::vector<int>{-32, 32}));
  // The stored -32 at this exponent stands for -32 / 32 = -1, the normalised value of a pixel one
  // standard deviation below the mean.
  EXPECT_EQ(e, -5);
  // Mend: a uniform patch (variance 0) gives zeros at exponent 0.
  EXPECT_EQ(int8Image(feature, {77, 77, 77}, &e), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(e, 0);
  // Halves round to even: q -+5 (-+7) at variance 25 (49) less a ground
  // variance to 4, so scale 0.5 = u and v = -+2.5 (-+3.5).
  feature.groundVarianceE = -21;
  // The minimum variance is still 100 here. Used as a floor it would give a scale of 0.1 instead
  // of 0.5, so this case also shows that it has no effect.
  EXPECT_EQ(int8Image(feature, {123, 133}, &e), (std::vector<int>{-2, 2}));
  EXPECT_EQ(e, 0);
  feature.groundVarianceE = -45;
  EXPECT_EQ(int8Image(feature, {121, 135}, &e), (std::vector<int>{-4, 4}));
  // Below zero variance: zeros again.
  feature.groundVarianceE = -1000;
  EXPECT_EQ(int8Image(feature, {121, 135}, &e), (std::vector<int>{0, 0}));
  EXPECT_EQ(e, 0);
}

// A (2, 1) feature whose network gives weightA times the first value of the
// normalised patch {0, 2} (float: -1; 8-bit: q -128 and 0 i.e. -1 too,
// with the patch {0, 128}).
template <class F>
F stageFeature(float weightA) {
  // The threshold stays 0 and the factor 1, so the sign of the running activity alone decides the
  // status.
  F feature;
  feature.patchWidthE = 2;
  feature.patchHeightE = 1;
  feature.normalizeVarianceE = true;
  // One output with a weight for each of the two pixels; the zero weight removes the second pixel
  // from the sum.
  vin_FullLayer layer = fullLayer(vin_ImageSize(2, 1), vin_ImageSize(1, 1), {{weightA, 0.0f}});
  // An ordinary if, so both branches must compile for both feature types; netE accepts a reference
  // as well as a layer.
  if (std::is_same<F, vin_Int8Feature>::value) {
    feature.netE = layer.convertToInt8();
  } else {
    feature.netE = layer;
  }
  return feature;
}

// Both patches normalise to {-1, 1}. The 8-bit feature needs the wider spread: {0, 2} has
// deviations of 1 and scale 1 = 0.5 * 2, and the stored halves would round to even, that is to 0.
template <class F>
std::vector<uint8> stagePixels() {
  return std::is_same<F, vin_Int8Feature>::value ? std::vector<uint8>{0, 128}
                                                 : std::vector<uint8>{0, 2};
}

template <class F>
void checkEvaluation() {
  const std::vector<uint8> pixels = stagePixels<F>();
  const vlf_Patch patch = patchOf(pixels, 2, 1, 2);
  struct Case {
    float weight;
    bool classic;
    int32 status;
    float activity, confidence;
  } cases[] = {{0.75f, true, -1, -0.5f, 0.0f},
               {0.75f, false, -1, -0.5f, static_cast<float>(1.0 / 1.5)},
               {-0.75f, true, 0, 1.0f, 1.0f},
               {-0.75f, false, 0, 1.0f, 2.0f}};
  for (const Case& c : cases) {
    F feature = stageFeature<F>(c.weight);
    feature.classicConfidenceE = c.classic;
    feature.checkIntegrity();
    // The first normalised pixel is -1, hence the sign change. The chosen weights and pixels are
    // exact in both number formats, so no tolerance is needed.
    EXPECT_EQ(feature.activity(patch), -c.weight);
    vlf_Opinion opinion;
    opinion.activityE = 0.25f;
    opinion.stageE = 3;
    opinion.stagesE = 5;
    // Neither expected status is 1, so the evaluation must overwrite it.
    opinion.statusE = 1;
    EXPECT_EQ(feature.evaluate(patch, opinion), c.status);
    EXPECT_EQ(opinion.statusE, c.status);
    EXPECT_EQ(opinion.activityE, c.activity);
    EXPECT_EQ(opinion.confidenceE, c.confidence) << c.weight << c.classic;
    // Both counters go up by one even when the stage rejects.
    EXPECT_EQ(opinion.stageE, 4u);
    EXPECT_EQ(opinion.stagesE, 6u);
    // The factor scales the network's activity.
    feature.factorE = 2;
    EXPECT_EQ(feature.activity(patch), -2 * c.weight);
  }
  // Without a network: status 0 and nothing else.
  F empty;
  vlf_Opinion opinion;
  opinion.activityE = 0.25f;
  // Starts as rejected, so that the reset to 0 can be seen.
  opinion.statusE = -1;
  opinion.confidenceE = 7;
  EXPECT_EQ(empty.evaluate(patch, opinion), 0);
  EXPECT_EQ(opinion.statusE, 0);
  EXPECT_EQ(opinion.activityE, 0.25f);
  EXPECT_EQ(opinion.stageE, 0u);
  EXPECT_EQ(opinion.stagesE, 0u);
  EXPECT_EQ(opinion.confidenceE, 7.0f);
  // The missing network is tested before the patch size. This feature has size 0 x 0 and the patch
  // 2 x 1, so the other order would throw a size mismatch.
  EXPECT_EQ(empty.activity(patch), 0.0f);
  EXPECT_EQ(empty.stages(), 1);
  EXPECT_EQ(empty.activeStages(), 1);
}

TEST_F(NetFeatureTest, EvaluationBothConfidenceRules) {
  checkEvaluation<vin_Feature>();
  checkEvaluation<vin_Int8Feature>();
}

TEST_F(NetFeatureTest, PatchSizes) {
  // A 24 x 24 patch on a 20 x 20 feature whose network sums its top-left
  // 20 x 20 window.
  vin_Feature feature;
  feature.patchWidthE = feature.patchHeightE = 20;
  feature.netE = fullLayer(vin_ImageSize(20, 20), vin_ImageSize(1, 1),
                           {std::vector<float>(400, 1.0f)});
  // Grey 128 maps to 0, so the background adds nothing to the sum.
  std::vector<uint8> pixels(24 * 24, 128);
  for (int32 y = 0; y < 24; ++y) {
    for (int32 x = 0; x < 24; ++x) {
      // Bright pixels outside the window: each one read by mistake would add 0.9906 to the sum.
      if (x >= 20 || y >= 20) pixels[y * 24 + x] = 255;
    }
  }
  // The one pixel that counts: (129 - 128) * 0.0078 = 0.0078.
  pixels[0] = 129;
  const vlf_Patch big = patchOf(pixels, 24, 24, 24);
  // activity asks for exactly the feature's patch size, while evaluate also takes a larger patch
  // and uses its top-left part.
  EXPECT_EQ(errorText([&] { feature.activity(big); }),
            "ert_Error float vin_Feature::activity( const vlf_Patch& patchA ) const:\npatch size "
            "mismatch");
  vlf_Opinion opinion;
  opinion.activityE = 0;
  EXPECT_EQ(feature.evaluate(big, opinion), 0);
  EXPECT_EQ(opinion.activityE, 0.0078f);
  // Mend: a patch smaller than the network's input is refused; the opinion
  // stays as it was.
  const vlf_Patch small = patchOf(pixels, 16, 16, 24);
  EXPECT_EQ(errorText([&] { feature.evaluate(small, opinion); }),
            "ert_Error int32 vin_Feature::evaluate( const vlf_Patch& patchA, vlf_Opinion& "
            "opinionA ) const:\npatch (16x16) smaller than the network input (20x20)");
  EXPECT_EQ(opinion.activityE, 0.0078f);
  // The count comes from the earlier evaluation; the refused one throws before it touches the
  // opinion.
  EXPECT_EQ(opinion.stageE, 1u);
  vin_Int8Feature int8;
  // Matching the patch size gets past the mismatch check in activity, so that the check against
  // the network's own input window is reached.
  int8.patchWidthE = int8.patchHeightE = 16;
  int8.netE = dynamic_cast<const vin_Net&>(*feature.netE.get()).convertToInt8();
  EXPECT_EQ(errorText([&] { int8.activity(small); }),
            "ert_Error float vin_Int8Feature::activity( const vlf_Patch& patchA ) "
            "const:\npatch (16x16) smaller than the network input (20x20)");
}

TEST_F(NetFeatureTest, IntegrityRollAndMirror) {
  vin_Feature feature;
  const std::string sig = "ert_Error void vin_Feature::checkIntegrity() const:\n";
  EXPECT_EQ(errorText([&] { feature.checkIntegrity(); }), sig + "network is missing");
  const vin_FullLayer layer = fullLayer(vin_ImageSize(3, 2), vin_ImageSize(1, 1),
                                        {std::vector<float>(6, 1.0f)});
  // An 8-bit layer in the float feature: netE takes any object, and the class is tested when the
  // network is used.
  feature.netE = layer.convertToInt8();
  EXPECT_EQ(errorText([&] { feature.checkIntegrity(); }),
            sig + "incorrect network (vin_FullInt8Layer); vin_Net expected.");
  // An evaluation refuses the other kind too (no cast of the wrong class).
  std::vector<uint8> pixels(6, 128);
  EXPECT_NE(errorText([&] { feature.evaluate(patchOf(pixels, 3, 2, 3)); })
                .find("incorrect network (vin_FullInt8Layer); vin_Net expected."),
            std::string::npos);
  feature.netE = layer;
  // The width fits and the height does not, so one differing side is enough to fail.
  feature.patchWidthE = 3;
  feature.patchHeightE = 3;
  EXPECT_EQ(errorText([&] { feature.checkIntegrity(); }),
            sig + "network front area (3x2) differs from patch size (3x3).");
  feature.patchHeightE = 2;
  // Passes when it does not throw: network kind, front area and output all fit now.
  feature.checkIntegrity();
  vin_FullLayer silent = layer;
  // A zero width leaves no result values, although the height is 1. Activity would otherwise read
  // the first element of an empty image.
  silent.rAreaE = vin_ImageSize(0, 1);
  feature.netE = silent;
  EXPECT_EQ(errorText([&] { feature.checkIntegrity(); }), sig + "network has no output");
  // No output to read: refused before the network runs.
  EXPECT_NE(errorText([&] { feature.activity(patchOf(pixels, 3, 2, 3)); })
                .find("network has no output"),
            std::string::npos);

  vin_Int8Feature int8;
  // Assigning a float layer does not convert it; the 8-bit feature converts only on reading. The
  // kind is tested before the areas, so the unset patch size does not matter here.
  int8.netE = layer;
  EXPECT_EQ(errorText([&] { int8.checkIntegrity(); }),
            "ert_Error void vin_Int8Feature::checkIntegrity() const:\nincorrect network "
            "(vin_FullLayer); vin_Int8Net expected.");
  EXPECT_EQ(errorText([&] { int8.roll(90); }),
            "ert_Error void vin_Int8Feature::roll( float angleA ):\nFunction is not implemented");
  EXPECT_EQ(errorText([&] { feature.mirror(0); }),
            "ert_Error void vin_Feature::mirror( float angleA ):\nFunction is not implemented");
  // A patch without pixels is refused, not read.
  vlf_Patch none(2, 1, 2, 1, 3);
  vin_Image image;
  // Calls createImage directly, with no network involved: the cut itself must refuse a patch that
  // has sides but no pixel pointer.
  EXPECT_NE(errorText([&] { vin_Feature().createImage(none, image); }).find("no pixels"),
            std::string::npos);
}

TEST_F(NetFeatureTest, StoredForms) {
  // The fields below get values other than their defaults, so that one lost in writing or reading
  // shows up in the text.
  vin_Feature feature = stageFeature<vin_Feature>(0.5f);
  feature.groundVarianceE = 2;
  feature.minVarianceE = 0.25f;
  feature.factorE = -1.5f;
  feature.rejThrE = 0.125f;
  feature.classicConfidenceE = false;
  feature.specsE.tiltE = 10;
  const std::string form = text(feature);
  const std::string head =
      "vin_Feature 1.00\n{\n\tpatch width =        2\n\tpatch height =       1\n";
  EXPECT_EQ(form.substr(0, head.size()), head);
  for (const char* label :
       {"\n\tground variance =    2\n", "\n\tmin variance =       0.25\n",
        "\n\tspecs =              vlf_Specs 1.01", "\n\tfactor =             -1.5\n",
        "\n\trej thr =            0.125\n", "\n\tnormalize variance = true\n",
        "\n\tnet =                ebs_ObjectRef to vin_FullLayer",
        "\n\tclassic confidence = false\n}\n"}) {
    // Most labels carry the line breaks on both sides, so the whole line must match; specs and net
    // go on with a nested object and are matched by their start.
    EXPECT_NE(form.find(label), std::string::npos) << label;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_Feature back = roundTrip(feature, kind);
    // Comparing the text form covers each stored field at once, for the binary round trip too.
    EXPECT_EQ(text(back), form);
    EXPECT_EQ(back.specs().tiltE, 10.0f);
  }
  // Keys in any order, missing ones kept.
  const vin_Feature partial =
      readText<vin_Feature>("vin_Feature 1.00 { rej thr = 3 patch width = 7 rej thr = 4 }");
  // The key occurs twice and the later value wins.
  EXPECT_EQ(partial.rejThrE, 4.0f);
  EXPECT_EQ(partial.patchWidthE, 7);
  // A key left out keeps the value of the copy being filled, here the default of a new feature.
  EXPECT_EQ(partial.factorE, 1.0f);
  EXPECT_TRUE(partial.classicConfidenceE);
  // An unknown key ends the list of entries, so the reader looks for the closing brace and reports
  // that.
  EXPECT_NE(errorText([] { readText<vin_Feature>("vin_Feature 1.00 { widths = 3 }"); })
                .find("'}' expected"),
            std::string::npos);
  EXPECT_NE(errorText([] { readText<vin_Feature>("vin_Feature 1.01 { }"); }).find("newer"),
            std::string::npos);
  // Copies clone the network; the converting assignment refuses others.
  vin_Feature copy(feature);
  // Different addresses with equal text: the copy owns its own network, and changing one feature's
  // network leaves the other's alone.
  EXPECT_NE(copy.netE.get(), feature.netE.get());
  EXPECT_EQ(text(copy), form);
  EXPECT_EQ(errorText([&] { copy = vin_Int8Feature(); }),
            "ert_Error ebs_Object& vin_Feature::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vin_Int8Feature&' into 'vin_Feature&'");
  // The refused assignment changed nothing.
  EXPECT_EQ(text(copy), form);
  // Assignment through the base class goes to the override in vin_NetFeature, which passes it on
  // to the converting assignment; the full feature is replaced, network included.
  vlf_Feature& base = copy;
  base = vin_Feature();
  EXPECT_TRUE(copy.netE.empty());
  copy = feature;
  copy.free();
  EXPECT_TRUE(copy.netE.empty());
}

TEST_F(NetFeatureTest, Int8FeatureConvertsAFloatNetOnReading) {
  vin_NetStack stack;
  // Two chained layers, 2 x 1 to 1 x 1 to 1 x 1, so that the conversion has to handle a whole
  // stack and not just a single layer.
  stack.layerArrE.size(2);
  stack.layerArrE.arrPtrE[0] =
      fullLayer(vin_ImageSize(2, 1), vin_ImageSize(1, 1), {{0.75f, -0.25f}});
  stack.layerArrE.arrPtrE[1] = vin_testing::identityLayer(vin_ImageSize(1, 1));
  vin_Feature floatFeature;
  floatFeature.patchWidthE = 2;
  floatFeature.patchHeightE = 1;
  floatFeature.netE = stack;
  // The float feature's form read as an 8-bit feature: the class name
  // (text) or id (binary, after the header's two bytes) replaced.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    std::string form = text(floatFeature, kind);
    if (kind == esm_IO_ASCII) {
      // The first 11 characters are "vin_Feature"; the rest of the text form has the same keys for
      // both classes.
      form.replace(0, 11, "vin_Int8Feature");
    } else {
      const uint32 id = vin_INT8_FEATURE_ID;
      // The four id bytes are copied in the byte order of the machine running the test.
      form.replace(2, 4, reinterpret_cast<const char*>(&id), 4);
    }
    const vin_Int8Feature read = readText<vin_Int8Feature>(form, kind);
    ASSERT_FALSE(read.netE.empty());
    // Casting to a reference throws if the network did not become an 8-bit stack.
    const auto& twin = dynamic_cast<const vin_Int8NetStack&>(*read.netE.get());
    // Reading must yield the same network as converting the float stack directly.
    EXPECT_EQ(text(twin), text(*stack.convertToInt8().get()));
    read.checkIntegrity();
    const std::vector<uint8> pixels = {255, 0};
    // The two image scales differ slightly. In the first layer the float sum is 0.9906 * 0.75 +
    // 0.9984 * 0.25 = 0.9926, and with unrounded weights the 8-bit one is 127/128 * 0.75 + 0.25 =
    // 0.9941; the tolerance also leaves room for rounding.
    EXPECT_NEAR(read.activity(patchOf(pixels, 2, 1, 2)),
                floatFeature.activity(patchOf(pixels, 2, 1, 2)), 0.02f);
  }
  // Another class is refused, and the feature keeps what it had.
  vin_Int8Feature kept = stageFeature<vin_Int8Feature>(0.5f);
  const std::string before = text(kept);
  // An image is a valid stored object but not a network. The factor of 9 follows it, so the test
  // can tell whether fields from a refused form reach the feature.
  const std::string image = "vin_Int8Feature 1.00 { net = vin_Image 1.00 width = 1 height = 1 "
                            "0 factor = 9 }";
  EXPECT_EQ(errorText([&] {
              kernel_testing::ByteInStream in(image, esm_IO_ASCII);
              kept.read(in);
            }),
            "ert_Error esm_InStream& vin_Int8Feature::read( esm_InStream& inA ):\ninvalid "
            "network (vin_Image)");
  // The form was read into a copy, and the refusal came before that copy was assigned, so the
  // factor is still 1 and the old network is still held.
  EXPECT_EQ(text(kept), before);
}

}  // namespace
