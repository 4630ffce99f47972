/*
 * Runs the three patch classifiers over one small synthetic face and compares their answers with
 * values worked out by hand. The fixture supplies a noise image, a three-node graph and a patch
 * trafo built from that same graph, and the fake features return set confidences, so expected
 * results do not depend on the pixels. Each test sets a classifier's public fields, calls process,
 * then often changes one field and calls it again, so later checks in a test build on the state
 * left by earlier ones. Refusals are compared through their error text, and stored forms through
 * text and binary round trips.
 */
#include "Kernel/common/src/LocalFeature/PatchClassifiers.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Classifier/testing/FakeClassifiers.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/PatchImageTrafo.h"
#include "Kernel/common/src/LocalFeature/testing/FakeTracer.h"
#include "Kernel/common/src/NumericOperator/LinSclMap.h"
#include "Kernel/common/src/NumericOperator/LogitSclOp.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Holds the inputs the tests share. They are rebuilt for each test, so a test may alter its copies
// without affecting the next.
class PatchClassifiersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e18_init();
    e17_init();
    // The fixed seed gives the same noise in every run.
    std::mt19937 rng(6);
    image.size(80, 60);
    for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = uint8(rng());
    for (const auto& n : {std::pair<int32, ets_Float3DVec>{0, {20, 20, 0}},
                          {1, {40, 20, 0}}, {2, {30, 40, 0}}}) {
      // The count is taken before addNode, so i is the index of the node about to be appended.
      const int32 i = face.numberOfNodes();
      face.addNode();
      face.id(i, n.first);
      face.position(i, n.second);
    }
    // The face itself as the reference, at scale 1; the output keeps the
    // size the classifier gives it.
    trafo = vlf_PatchImageTrafo(face, false, -1, -1, vde_RefDistance(0, 1, 20),
                                ets_Float2DVec(0, 0));
    // With depth fit off, the trafo leaves the reference unturned. Nodes 0 and 1 lie 20 apart and
    // the reference distance is also 20, so the reference is scaled by 20 / 20 = 1.
    trafo.depthFitE = false;
  }
  // Builds a classifier for 8 x 8 patches with neither a switch nor a conf operator, so process
  // returns the plain mean of the discounted confidences. Tests add the other parts afterwards.
  vlf_BinClassifier binary(const vlf_Feature& featureA, int32 borderA, float baseA) const {
    vlf_BinClassifier c;
    c.patchSizeE = vlf_PatchSize(8, 8);
    c.borderE = borderA;
    c.stageBaseE = baseA;
    c.patchTrafoE = trafo;
    c.featureE = featureA;
    return c;
  }
  eim_ByteImage image;
  egp_SpatialGraph face;
  vlf_PatchImageTrafo trafo;
};

TEST_F(PatchClassifiersTest, StageDiscountAndPositions) {
  // A status of -1 marks a rejected opinion and 0 one that is not rejected; the discount applies
  // to the former alone.
  struct Case {
    float base, expected;
    int32 status;
  };
  // The first case expects -4 * 0.5^3 = -0.5: the feature passed 7 stages and the exponent is the
  // 3 still to go. Base 0 turns the same rejection into -4 * 0^3 = 0, while the unrejected third
  // case keeps its full -4 despite base 0.
  for (const Case& c : {Case{0.5f, -0.5f, -1}, Case{0.0f, 0.0f, -1}, Case{0.0f, -4.0f, 0}}) {
    EXPECT_FLOAT_EQ(binary(e18_FixedFeature(-4, c.status, 7), 0, c.base).process(image, face),
                    c.expected);
  }
  // Border 2: 25 evaluations, rows outer; mean of 1 + 0.1 (x + 10 y).
  e18_FixedFeature stepped(1, 0, 10);
  // With border 2, x and y each run over five positions with mean 2, so x + 10 y averages 22 and
  // the expected mean is 1 + 2.2 = 3.2.
  stepped.xStepE = 0.1f;
  const vlf_BinClassifier c = binary(stepped, 2, 0);
  EXPECT_NEAR(c.process(image, face), 1 + 0.1 * 22, 1e-5);
  // The counter is read from the feature the classifier holds, and 25 is (2 * 2 + 1)^2, one
  // evaluation per position.
  EXPECT_EQ(static_cast<const e18_FixedFeature&>(*c.featureE.get()).callsE, 25);
  // The conf operator maps the mean.
  vlf_BinClassifier op = binary(e18_FixedFeature(3, 0, 10), 1, 0);
  // All nine positions yield 3, so the operator receives exactly 3 and the result is 10 / (1 +
  // e^-3), about 9.526.
  op.confOperatorE = vop_LogitSclOp(1, 0, 0, 10);
  EXPECT_NEAR(op.process(image, face), 10 / (1 + std::exp(-3.0)), 1e-5);
}

// One classifier is broken step by step. Faults are left in place as new ones are added, so the
// messages also fix the order of the checks: image type before patch trafo, and patch trafo before
// feature.
TEST_F(PatchClassifiersTest, SwitchChosenFeaturesAndRefusals) {
  vlf_BinClassifier c = binary(e18_FixedFeature(1, 0, 10), 0, 0);
  ebs_ObjectList features;
  features.add(e18_FixedFeature(1, 0, 10));
  features.add(e18_FixedFeature(2, 0, 10));
  // The third element is deliberately no feature, so that a switch answer of 2 is in range but
  // still has to be refused.
  features.add(e17_ConstantSwitch(0));
  c.featureE = features;
  c.featureSwitchE = e17_ConstantSwitch(1);
  EXPECT_EQ(c.process(image, face), 2.0f);
  const std::string sig =
      "ert_Error float vlf_BinClassifier::process( eim_Image& imageA, const "
      "egp_SpatialGraph& graphA ) const:\n";
  // The list has three elements, so 3 is the first index past its end.
  c.featureSwitchE = e17_ConstantSwitch(3);
  EXPECT_EQ(errorText([&] { c.process(image, face); }), sig + "index 3 out of range");
  c.featureSwitchE = e17_ConstantSwitch(2);
  EXPECT_EQ(errorText([&] { c.process(image, face); }),
            sig + "element 2 of the features (e17_ConstantSwitch) is no vlf_Feature");
  c.featureSwitchE = e17_ConstantClassifier(1);
  EXPECT_EQ(errorText([&] { c.process(image, face); }),
            sig + "invalid switch e17_ConstantClassifier");
  // A switch needs a collection to choose from; a single feature is refused even for index 0.
  c.featureSwitchE = e17_ConstantSwitch(0);
  c.featureE = e18_FixedFeature(1, 0, 10);
  EXPECT_NE(errorText([&] { c.process(image, face); }).find("ebs_ObjectCollection required"),
            std::string::npos);
  // Without a switch, featureE is used directly and must itself be a feature.
  c.featureSwitchE.free();
  c.featureE = e17_ConstantSwitch(0);
  EXPECT_EQ(errorText([&] { c.process(image, face); }), sig + "invalid feature");
  c.featureE.free();
  EXPECT_EQ(errorText([&] { c.process(image, face); }), sig + "feature missing");
  // The feature is still missing here, yet the trafo is what gets reported.
  c.patchTrafoE = e18_FixedFeature();
  EXPECT_EQ(errorText([&] { c.process(image, face); }), sig + "invalid patch trafo");
  c.patchTrafoE.free();
  EXPECT_EQ(errorText([&] { c.process(image, face); }), sig + "patch trafo missing");
  // The trafo is missing as well at this point, so the image type has to be tested first to give
  // this message.
  eim_RGBByteImage rgb;
  EXPECT_EQ(errorText([&] { c.process(rgb, face); }), sig + "imageA must be eim_ByteImage");
  // The work image must hold the patch and its border.
  vlf_BinClassifier small = binary(e18_FixedFeature(1, 0, 10), 1, 0);
  // Patch and border need 8 + 2 * 1 = 10 pixels a side. The shared trafo takes its size from the
  // work image, whereas this copy forces 6 x 6.
  vlf_PatchImageTrafo fixed(trafo);
  fixed.widthE = fixed.heightE = 6;
  small.patchTrafoE = fixed;
  EXPECT_EQ(errorText([&] { small.process(image, face); }),
            sig + "the work image (6 x 6) does not hold the 8 x 8 patch with border 1");
  // A feature sized for larger patches than the classifier's would read
  // past the work image: refused, for the single, the symmetric (either
  // side) and the multi-class classifier alike.
  vlf_CompactRectFeature large;
  large.patchWidthE = 12;
  large.patchHeightE = 12;
  EXPECT_EQ(errorText([&] { binary(large, 0, 0).process(image, face); }),
            sig + "the feature works on 12x12 patches, the patch is 8x8");
  vlf_BinSymClassifier sym;
  sym.patchSizeE = vlf_PatchSize(8, 8);
  sym.patchTrafoE = trafo;
  vlf_CompactRectFeature fitting;
  fitting.patchWidthE = fitting.patchHeightE = 8;
  // The positive side fits, so the refusal must come from checking the negative side too.
  sym.posFeatureE = fitting;
  sym.negFeatureE = large;
  EXPECT_NE(errorText([&] { sym.process(image, face); })
                .find(":\nthe feature works on 12x12 patches, the patch is 8x8"),
            std::string::npos);
  vlf_MultiClassifier multi;
  multi.patchSizeE = vlf_PatchSize(8, 8);
  multi.patchTrafoE = trafo;
  ebs_ObjectList list;
  list.add(fitting);
  list.add(large);
  // The oversized feature is second, so checking the first element would not be enough. No tags
  // are set either, and the size refusal is expected ahead of the tag mismatch.
  multi.featureArrE = list;
  ebs_FloatArr values;
  int32 best = 0;
  EXPECT_NE(errorText([&] { multi.process(image, face, values, &best, nullptr); })
                .find(":\nthe feature works on 12x12 patches, the patch is 8x8"),
            std::string::npos);
  // A smaller feature reads inside the patch and is evaluated.
  large.patchWidthE = large.patchHeightE = 6;
  EXPECT_EQ(errorText([&] { binary(large, 0, 0).process(image, face); }), "no error");
  // A stored border whose work image would overflow is refused first.
  vlf_BinClassifier wide = binary(e18_FixedFeature(1, 0, 10), 1, 0);
  // Twice this border is 4127064064, beyond the int32 limit of 2147483647, so the work image's
  // side cannot be formed in 32 bits.
  wide.borderE = 2063532032;
  EXPECT_EQ(errorText([&] { wide.process(image, face); }),
            sig + "the 8 x 8 patch with border 2063532032 is too large");
}

TEST_F(PatchClassifiersTest, SymmetricClassifier) {
  vlf_BinSymClassifier c;
  c.patchSizeE = vlf_PatchSize(8, 8);
  c.borderE = 1;
  c.patchTrafoE = trafo;
  c.posFeatureE = e18_FixedFeature(3, 0, 10);
  c.negFeatureE = e18_FixedFeature(3, 0, 10);
  // Equal cascades cancel at every position; with 3 against 1 below, each of the nine differences
  // is 2 and so is their mean.
  EXPECT_EQ(c.process(image, face), 0.0f);
  c.negFeatureE = e18_FixedFeature(1, 0, 10);
  EXPECT_EQ(c.process(image, face), 2.0f);
  e18_FixedFeature twelve(1, 0, 10);
  // Both sides must agree on the number of active stages, since a single count serves the discount
  // of both.
  twelve.activeE = 12;
  c.negFeatureE = twelve;
  EXPECT_NE(errorText([&] { c.process(image, face); }).find("active stages mismatch"),
            std::string::npos);
  c.negFeatureE.free();
  EXPECT_NE(errorText([&] { c.process(image, face); }).find("negative feature missing"),
            std::string::npos);
}

// Version 1.00 data: the trafo from the stored graph and distance, the
// logistic conf operator from conf factor and offset (offset - 1 for the
// binary classifier).
TEST_F(PatchClassifiersTest, OldDataConvertsToATrafoAndALogisticOperator) {
  const float c = 0.3f;
  const std::string graph = "ebs_ObjectRef to " + kernel_testing::text(face);
  const std::string feature =
      "ebs_ObjectRef to " + kernel_testing::text(e18_FixedFeature(c, 0, 10));
  const std::string bin = "vlf_BinClassifier 1.00\ntag = \"t\"\npatch size = ( 8, 8 )\n"
                          "border = 0\nref graph = " + graph + "ref distance = 20\n"
                          "feature = " + feature + "stage base = 0\nconf factor = 2\n"
                          "conf offset = 1\n";
  // The operator gets 2 * 0.3 + (1 - 1) = 0.6, giving about 0.646.
  const vlf_BinClassifier b = kernel_testing::readText<vlf_BinClassifier>(bin);
  EXPECT_NEAR(b.process(image, face), 1 / (1 + std::exp(-2 * c)), 1e-6);
  // Writing uses the current version, so old data leaves in the new form with its operator made
  // explicit.
  EXPECT_NE(kernel_testing::text(b).find("vlf_BinClassifier 1.02"), std::string::npos);
  EXPECT_NE(kernel_testing::text(b).find("vop_LogitSclOp"), std::string::npos);
  const std::string sym = "vlf_BinSymClassifier 1.00\ntag = \"t\"\npatch size = ( 8, 8 )\n"
                          "border = 0\nref graph = " + graph + "ref distance = 20\n"
                          "pos feature = " + feature + "neg feature = " +
                          "ebs_ObjectRef to " + kernel_testing::text(e18_FixedFeature(0, 0, 10)) +
                          "stage base = 0\nconf factor = 2\nconf offset = 1\n";
  const vlf_BinSymClassifier s = kernel_testing::readText<vlf_BinSymClassifier>(sym);
  // The negative side contributes 0 and the offset is used unreduced: 2 * 0.3 + 1 = 1.6, giving
  // about 0.832.
  EXPECT_NEAR(s.process(image, face), 1 / (1 + std::exp(-(2 * c + 1))), 1e-6);
  EXPECT_NE(kernel_testing::text(s).find("vlf_BinSymClassifier 1.01"), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_NEAR(kernel_testing::roundTrip(b, kind).process(image, face),
                1 / (1 + std::exp(-2 * c)), 1e-6);
    EXPECT_STREQ(kernel_testing::roundTrip(s, kind).classTag(), "t");
  }
  // A text form without the switch line keeps the switch.
  std::string text = kernel_testing::text(b);
  // Cuts from the switch label up to the next label, which removes the switch's value along with
  // its line.
  text.erase(text.find("feature switch"), text.find("patch trafo") - text.find("feature switch"));
  vlf_BinClassifier keeps;
  keeps.featureSwitchE = e17_ConstantSwitch(4);
  kernel_testing::ByteInStream in(text, esm_IO_ASCII);
  keeps.read(in);
  EXPECT_FALSE(keeps.featureSwitchE.empty());
}

TEST_F(PatchClassifiersTest, MultiClassifierValuesBestClassAndMaps) {
  vlf_MultiClassifier m;
  m.patchSizeE = vlf_PatchSize(8, 8);
  m.borderE = 1;
  m.patchTrafoE = trafo;
  // The offset stays at its default 0, so each class value is the logit of the feature's mean
  // itself.
  m.confFactorE = 1;
  ebs_ObjectList features;
  for (float c : {0.2f, 0.7f, 0.7f}) features.add(e18_FixedFeature(c, 0, 10));
  m.featureArrE = features;
  for (const char* tag : {"a", "b", "c"}) m.tagListE.add(ebs_String(tag));
  ebs_FloatArr values;
  int32 best = -1;
  float score = -std::numeric_limits<float>::max();
  float conf = m.process(image, face, values, &best, &score);
  ASSERT_EQ(values.size(), 3);
  EXPECT_FLOAT_EQ(values[0], float(vlf_logit(0.2)));
  EXPECT_EQ(best, 1);  // the lowest of the equal largest
  EXPECT_EQ(conf, values[1]);
  EXPECT_EQ(score, -std::numeric_limits<float>::max());  // no class val map
  // A conf map counts only when a score is asked for.
  vop_LinSclMap sum;
  sum.vecE.size(3, false);
  sum.vecE.init(1);
  m.classValMapE = sum;
  m.confMapE = sum;
  // Both maps are set, but the null score pointer makes process return the largest class value
  // rather than the conf map's result.
  EXPECT_EQ(m.process(image, face, values, &best, nullptr), values[1]);
  conf = m.process(image, face, values, &best, &score);
  // Weights of 1 make the map a plain sum, and as both maps are the same, score and confidence
  // must agree.
  EXPECT_FLOAT_EQ(score, values[0] + values[1] + values[2]);
  EXPECT_FLOAT_EQ(conf, score);
  EXPECT_STREQ(m.classTag(2), "c");
  EXPECT_STREQ(m.classTag(3), "");
  EXPECT_EQ(m.classes(), 3);

  // The copy brings along three tags, so two features no longer match them.
  vlf_MultiClassifier two(m);
  ebs_ObjectList pair;
  pair.add(e18_FixedFeature(0.2f, 0, 10));
  pair.add(e18_FixedFeature(0.5f, 0, 10));
  two.featureArrE = pair;
  EXPECT_EQ(errorText([&] { two.process(image, face, values, &best, &score); }),
            "ert_Error float vlf_MultiClassifier::process( .... ) const:\nnumber of "
            "tags mismatch");
  two.featureArrE = ebs_ObjectList();
  EXPECT_NE(errorText([&] { two.process(image, face, values, &best, &score); })
                .find("no features available"),
            std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_MultiClassifier back = kernel_testing::roundTrip(m, kind);
    // Passing no score keeps the conf map out of play, so the restored classifier must give the
    // same largest value as the original.
    EXPECT_EQ(back.process(image, face, values, &best, nullptr), values[1]);
    EXPECT_STREQ(back.classTag(1), "b");
  }
}

}  // namespace
