/*
 * Runs the two processing modules of the gender library on a synthetic face and checks the
 * confidences they leave in the carrier, their error texts and their stored forms. Features and
 * classifiers with constant answers stand in for trained ones, so each expected value can be
 * worked out by hand. The fixture supplies a carrier with image and graph; tests either pass it
 * through in() and out(), or use run() to see the bare error of inProcess().
 */
#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Classifier/testing/FakeClassifiers.h"
#include "Kernel/common/src/GenderClassifier/Classifier.h"
#include "Kernel/common/src/GenderClassifier/RectGenderFeature.h"
#include "Kernel/common/src/GenderClassifier/VclClassifier.h"
#include "Kernel/common/src/GenderClassifier/testing/Face.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using vgc_testing::face;
using vgc_testing::landmarks;

// The reference casts throw std::bad_cast when the class info or the value has another type, so a
// wrong type fails the test instead of giving a number.
float key(const epi_CommonDCR& dcrA, int32 keyA) {
  const auto& info = dynamic_cast<const ebs_ObjectSet&>(dcrA.object(epi_CLASS_INFO));
  return dynamic_cast<const ebs_FloatObj&>(info.object(keyA)).valueE;
}

// A rectangle feature whose window feature answers biasA whatever it sees:
// score tanh(0.005 biasA).
vgc_RectGenderFeature constantFeature(float biasA) {
  vgc_RectGenderFeature rect;
  rect.refGraphE = landmarks(0.3f, 0.0f, 14, 14);
  rect.featureArrE.add(e27_CornerFeature(28, 28, 0.0f, biasA));
  return rect;
}

// Remembers the class of the image it was given.
class ImageRecorder : public e17_ConstantClassifier {
 public:
  explicit ImageRecorder(float valueA) : e17_ConstantClassifier(valueA) {}
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const override {
    imageClassE = imageA.pid().nameE;
    return e17_ConstantClassifier::process(imageA, graphA);
  }
  mutable std::string imageClassE;
};

// The module's own run on a copy of carrierA, its errors unwrapped.
void run(const epi_Module& moduleA, const epi_CommonDCR& carrierA) {
  moduleA.dcrE = carrierA;
  moduleA.inProcess();
}

class GenderClassifiers : public ::testing::Test {
 protected:
  void SetUp() override {
    // vgc_init() covers the gender classes; the constant classifier and the corner feature used
    // here belong to the e17 and e27 modules, which are initialised separately.
    vgc_init();
    e17_init();
    e27_init();
    carrier_.set(epi_MAIN_BYTE_IMAGE, face());
    carrier_.set(epi_MAIN_SPATIAL_GRAPH, landmarks(1.4f, 0.0f, 160, 120));
    carrier_.ready(true);
  }
  epi_CommonDCR carrier_;
};

// With a single feature the weight cancels: 2.0 * 0.5 / 2.0 = 0.5, which becomes 0.25 and 0.75.
TEST_F(GenderClassifiers, WeightedMeanBecomesTwoConfidences) {
  vgc_Classifier classifier;
  const vgc_RectGenderFeature half = constantFeature(109.86f);  // score 0.5
  classifier.genderFeatureArrE.add(half);
  classifier.weightArrE.add(2.0f);
  // Keys of the class info other than 1 and 2 stay.
  ebs_ObjectSet info;
  info.set(7, ebs_IntObj(3));
  carrier_.set(epi_CLASS_INFO, info);
  classifier.in(carrier_);
  const epi_CommonDCR out = classifier.out();
  EXPECT_NEAR(classifier.score(), 0.5f, 1e-4);
  EXPECT_NEAR(key(out, 1), 0.25f, 1e-4);
  EXPECT_NEAR(key(out, 2), 0.75f, 1e-4);
  EXPECT_FLOAT_EQ(key(out, 1) + key(out, 2), 1.0f);
  EXPECT_EQ(dynamic_cast<const ebs_ObjectSet&>(out.object(epi_CLASS_INFO)).contains(7), true);
  EXPECT_NEAR(out.classConfidence(2), 0.75f, 1e-4);

  // Three features and two weights: equal weights of 1/3. A non-feature is
  // skipped while its weight counts.
  vgc_Classifier three;
  three.genderFeatureArrE.add(half);
  three.genderFeatureArrE.add(ebs_FloatObj(1.0f));
  three.genderFeatureArrE.add(half);
  three.weightArrE.add(1.0f);
  three.weightArrE.add(1.0f);
  three.init();
  ASSERT_EQ(three.weightArrE.size(), 3);
  for (int32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(three.weightArrE.arrPtrE[i], 1.0f / 3.0f);
  three.in(carrier_);
  // Two of the three slots score: 2/3 * 0.5 / 1 = 1/3. The middle slot adds no score, yet its
  // third stays in the divisor.
  EXPECT_NEAR(three.score(), 2.0f / 3.0f * 0.5f / three.weightSum(), 1e-4);

  // reset() lets the next run recompute the weight sum.
  three.weightArrE.arrPtrE[1] = 0.0f;
  three.in(carrier_);
  EXPECT_NEAR(three.weightSum(), 1.0f, 1e-6);
  three.reset();
  three.in(carrier_);
  EXPECT_NEAR(three.weightSum(), 2.0f / 3.0f, 1e-6);
  EXPECT_NEAR(three.score(), 0.5f, 1e-4);
}

// The errors appear in the order in which inProcess() checks: the graph first, then the features,
// then the weight sum. The classifier has no features during the first run either, so that run
// also shows the graph check coming first.
TEST_F(GenderClassifiers, ClassifierRefusesWhatHasNoMean) {
  const std::string sig = "ert_Error void vgc_Classifier::inProcess() const:\n";
  vgc_Classifier classifier;
  epi_CommonDCR noGraph;
  noGraph.set(epi_MAIN_BYTE_IMAGE, face());
  EXPECT_EQ(errorText([&] { run(classifier, noGraph); }),
            sig + "Graph missing!\nThis module should be placed behind a landmarker module.\n");
  EXPECT_EQ(errorText([&] { run(classifier, carrier_); }), sig + "no gender features");
  classifier.genderFeatureArrE.add(constantFeature(10.0f));
  classifier.weightArrE.add(0.0f);
  EXPECT_EQ(errorText([&] { run(classifier, carrier_); }), sig + "the weights sum to 0");
  // The refused runs throw before any confidence is stored, and run() works on a copy of the
  // carrier.
  EXPECT_FALSE(carrier_.contains(epi_CLASS_INFO));

  // Stored form: long version line after the module header; text and
  // binary round trips.
  classifier.weightArrE.arrPtrE[0] = 1.5f;
  const std::string stored = text(classifier);
  EXPECT_NE(stored.find("vgc_Classifier version = 1.00\ngender feature arr = "), std::string::npos)
      << stored;
  EXPECT_NE(stored.find("\nweight arr = "), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(classifier, kind), kind), text(classifier, kind));
  }
  // The argument is an epi_Module, so the overload for that base is chosen; it forwards to the
  // ebs_Object one, whose signature the message carries.
  EXPECT_EQ(errorText([&] { classifier = vgc_VclClassifier(); }),
            "ert_Error ebs_Object& vgc_Classifier::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vgc_VclClassifier&' into 'vgc_Classifier&'");
}

TEST_F(GenderClassifiers, VclClassifierDelegatesAndPassesColourOnRequest) {
  const std::string sig = "ert_Error void vgc_VclClassifier::inProcess() const:\n";
  ImageRecorder recorder(0.8f);  // outlives the classifier that points at it
  vgc_VclClassifier vcl;
  EXPECT_EQ(errorText([&] { run(vcl, carrier_); }), sig + "detector is missing");
  vcl.binClassifierE = vgc_RectGenderFeature();
  EXPECT_EQ(errorText([&] { run(vcl, carrier_); }),
            sig +
                "incorrect classifier attached (vgc_RectGenderFeature); must be "
                "vcl_BinClassifier");
  // Attaches the recorder itself by pointer, so the image class it notes during a run can be read
  // from the local object afterwards.
  vcl.binClassifierE.ptr(ebs_ObjectPtr(recorder));
  epi_CommonDCR noGraph;
  noGraph.set(epi_MAIN_BYTE_IMAGE, face());
  EXPECT_EQ(errorText([&] { run(vcl, noGraph); }), sig + "epi_MAIN_SPATIAL_GRAPH missing in dcr");

  // Type 2 puts the classifier's 0.8 under key 2 and the remaining 0.2 under key 1. Type 0, set
  // further down, swaps the two.
  vcl.classTypeE = 2;
  vcl.in(carrier_);
  EXPECT_NEAR(key(vcl.out(), 1), 0.2f, 1e-6);
  EXPECT_NEAR(key(vcl.out(), 2), 0.8f, 1e-6);
  vcl.classTypeE = 0;
  vcl.in(carrier_);
  EXPECT_NEAR(key(vcl.out(), 1), 0.8f, 1e-6);
  EXPECT_NEAR(key(vcl.out(), 2), 0.2f, 1e-6);

  // The colour flag without chroma gives the grey image; with chroma a
  // colour image sharing both planes.
  vcl.passColorImageE = true;
  vcl.in(carrier_);
  EXPECT_EQ(recorder.imageClassE, "eim_ByteImage");
  eim_UVByteImage uv;
  uv.size(160, 120);
  carrier_.set(epi_MAIN_UV_IMAGE, uv);
  vcl.in(carrier_);
  EXPECT_EQ(recorder.imageClassE, "eim_SegmLCByteImage");
  // The chroma image is still in the carrier, so this shows that chroma alone does not bring
  // colour; the flag must be set too.
  vcl.passColorImageE = false;
  vcl.in(carrier_);
  EXPECT_EQ(recorder.imageClassE, "eim_ByteImage");
  EXPECT_FALSE(vcl.executes("anything"));

  // Stored form: bare version line; the classifier reference, the type and
  // the flag.
  vgc_VclClassifier stored;
  stored.binClassifierE = e17_ConstantClassifier(0.25f);
  stored.classTypeE = 2;
  stored.passColorImageE = true;
  const std::string form = text(stored);
  EXPECT_NE(form.find("1.00\nbin classifier =   ebs_ObjectRef to e17_ConstantClassifier"),
            std::string::npos)
      << form;
  EXPECT_NE(form.find("\nclass type =       2\npass color image = "), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // The text comparison covers the whole stored form, including the referenced classifier; the
    // type is then checked by value as well.
    const vgc_VclClassifier back = roundTrip(stored, kind);
    EXPECT_EQ(text(back, kind), text(stored, kind));
    EXPECT_EQ(back.classTypeE, 2);
  }
}

}  // namespace
