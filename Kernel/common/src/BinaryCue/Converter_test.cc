/*
 * Runs the three converters on a small synthetic face and checks templates, error texts and stored
 * forms. The helpers build a matching set: face gives the landmarks, picture the image and carrier
 * both together, while the converter factories use the same face as reference graph at its own eye
 * distance, so the expected numbers can be worked out by hand. Tests change one setting of such a
 * converter, run it with in and look at the result through templateOf. Error cases compare the
 * text, including the prefix that epi_Module::in puts before it.
 */
#include "Kernel/common/src/BinaryCue/Converter.h"

#include "Kernel/common/src/BinaryCue/AdvancedConverter.h"
#include "Kernel/common/src/BinaryCue/BitImgConverter.h"
#include "Kernel/common/src/BinaryCue/BitImgCue.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/BinaryCue/BitCue.h"
#include "Kernel/common/src/BinaryCue/BitVecArrCue.h"
#include "Kernel/common/src/FaceRecognition/SivCue.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/CompactVec.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

class ConverterTest : public ::testing::Test {
 protected:
  // Runs before each test; repeated calls return at once.
  void SetUp() override { vfh_init(); }
};

// Eyes (ids 0, 1) 24 apart, nose and mouth corners.
egp_SpatialGraph face(float dxA = 0, float dyA = 0) {
  egp_SpatialGraph g;
  // Node i also gets id i, so the tests can use index and id interchangeably until they change
  // one.
  const float points[5][2] = {{38, 40}, {62, 40}, {50, 52}, {42, 62}, {58, 62}};
  for (int32 i = 0; i < 5; ++i) {
    g.addNode();
    g.id(i, i);
    g.position(i, ets_Float3DVec(points[i][0] + dxA, points[i][1] + dyA, 0));
  }
  return g;
}

eim_ByteImage picture(int32 dxA = 0, int32 dyA = 0) {
  eim_ByteImage im(110, 110, false);
  for (int32 y = 0; y < 110; ++y) {
    for (int32 x = 0; x < 110; ++x) {
      // The pattern is a function of u and v, so picture(6, 4) is the same picture moved by 6 and
      // 4 pixels.
      const int32 u = x - dxA, v = y - dyA;
      // The remainder takes the sign of u * v and adds -10 to 10, so values stay within 58 to 198
      // and fit a byte.
      im.pixels()[y * 110 + x] = uint8(128 + 60 * std::sin(u * 0.45) * std::cos(v * 0.3) + (u * v) % 11);
    }
  }
  return im;
}

// Image and landmarks move by the same offset. The image id 3 is what templateOf expects, and the
// confidence 0.6 is what the rejection tests set their limits around.
epi_CommonDCR carrier(int32 dxA = 0, int32 dyA = 0) {
  epi_CommonDCR dcr;
  dcr.set(epi_MAIN_BYTE_IMAGE, picture(dxA, dyA));
  dcr.set(epi_MAIN_SPATIAL_GRAPH, face(static_cast<float>(dxA), static_cast<float>(dyA)));
  dcr.imageID(3);
  dcr.confidence(0.6f);
  dcr.ready(true);
  return dcr;
}

// Eye distance 24 equals that of the reference face, so no scaling takes place, and patch bit -1
// selects the five landmarks. The bits choose the element class of the template.
vfh_Converter converter(int32 bitsA = 32) {
  vfh_Converter c;
  c.refGraphE = face();
  c.eyeDistanceE = 24;
  c.patchWidthE = 16;
  c.patchBitE = -1;
  c.cueBitsE = bitsA;
  return c;
}

// The casts throw if the carrier holds another kind of cue. The result refers to an object inside
// the carrier, so it must be fetched again after the next run on that carrier.
const evc_Cue& templateOf(const epi_CommonDCR& dcrA) {
  const auto& id = dynamic_cast<const evc_IdCue&>(dcrA.object(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(id.idE, 3);
  return dynamic_cast<const evc_Cue&>(*id.cueCollectionRefE.get());
}

ebs_FloatArr floats(std::initializer_list<float> valuesA) {
  return kernel_testing::make<ebs_FloatArr>(valuesA);
}

TEST_F(ConverterTest, FrequenciesAndWeights) {
  vfh_Converter c = converter();
  const ebs_FloatArr f = c.frqArr(0);
  // Half side 8 gives 8 rows of 16 positions, and the default ring leaves none out.
  ASSERT_EQ(f.size(), 128);
  // Position (0, 0) is 8 away from the centre in both directions, so its distance is sqrt(128).
  EXPECT_FLOAT_EQ(f[0], static_cast<float>(kPi * std::sqrt(128.0) / 8));
  epi_CommonDCR dcr = carrier();
  // Rate 0.25 gives 0.0625 / 0.1875 = 1/3; the zeros take the fallback weight 1.
  c.eerE = floats({0.25f, 0, 0, 0, 0});
  c.thrE = floats({1, 2, 3, 4, 5});
  c.in(dcr);
  const auto& siv = dynamic_cast<const vfr_SivCue&>(templateOf(dcr));
  ASSERT_EQ(siv.wgtArrE.size(), 5);
  // Raw weights 1/3 and four 1, scaled to sum 1.
  EXPECT_NEAR(siv.wgtArrE[0], (1 / 3.0) / (1 / 3.0 + 4), 1e-6);
  EXPECT_NEAR(siv.wgtArrE[1], 1 / (1 / 3.0 + 4), 1e-6);
  EXPECT_EQ(siv.thrArrE[4], 5.0f);
  const auto& v0 = dynamic_cast<const ets_FloatVec&>(*siv.vecArrE[0].get());
  EXPECT_EQ(v0.size(), 128);
  EXPECT_NEAR(v0.norm(), 1.0f, 1e-5f);

  // Three landmarks of lowest rate, ascending; the arrays follow.
  c.cueVectorsE = 3;
  // Sorted, the rates 0.05, 0.1 and 0.2 belong to landmarks 4, 1 and 3, so the thresholds 5, 2 and
  // 4 must come out in this order.
  c.eerE = floats({0.3f, 0.1f, 0.4f, 0.2f, 0.05f});
  c.in(dcr);
  const auto& three = dynamic_cast<const vfr_SivCue&>(templateOf(dcr));
  ASSERT_EQ(three.thrArrE.size(), 3);
  EXPECT_EQ(three.thrArrE[0], 5.0f);
  EXPECT_EQ(three.thrArrE[1], 2.0f);
  EXPECT_EQ(three.thrArrE[2], 4.0f);
}

TEST_F(ConverterTest, ElementKindsAndRepeatability) {
  // Bits 1 and 32 have element classes of their own; 8 stands for the remaining counts, which
  // become compact vectors.
  const struct {
    int32 bits;
    uint32 id;
  } kinds[] = {{1, vfh_BIT_CUE_ID}, {32, ets_FLOAT_VEC_ID}, {8, ets_COMPACT_VEC_ID}};
  for (const auto& k : kinds) {
    epi_CommonDCR dcr = carrier();
    converter(k.bits).in(dcr);
    const auto& siv = dynamic_cast<const vfr_SivCue&>(templateOf(dcr));
    EXPECT_TRUE(siv.vecArrE[0].get()->is(k.id)) << k.bits;
  }
  // The same carrier twice: identical templates; a rigidly moved face
  // scores as high as the face itself (the template's Fermi map of a
  // perfect match, 0.88 for centre 0.5 and factor 4).
  const vfh_Converter c = converter();
  epi_CommonDCR a = carrier(), b = carrier(), moved = carrier(6, 4);
  c.in(a);
  c.in(b);
  c.in(moved);
  const evc_Cue& ta = templateOf(a);
  // Compared in binary form, which shows up differences that rounded text could hide.
  EXPECT_EQ(text(ta, esm_IO_BINARY), text(templateOf(b), esm_IO_BINARY));
  EXPECT_NEAR(ta.sim(templateOf(moved)), ta.sim(ta), 0.01f);
  EXPECT_GT(ta.sim(ta), 0.88f);
  // Another face (noise) at the same landmarks scores clearly lower.
  eim_ByteImage noise(110, 110, false);
  // A linear congruential generator with a fixed start, so the noise is the same in every run. It
  // wraps modulo 2^32, and the top byte is used because the low bits of such a generator repeat
  // quickly.
  uint32 x = 12345;
  for (int32 i = 0; i < 110 * 110; ++i) {
    x = x * 1103515245u + 12345u;
    noise.pixels()[i] = static_cast<uint8>(x >> 24);
  }
  epi_CommonDCR other = carrier();
  other.set(epi_MAIN_BYTE_IMAGE, noise);
  c.in(other);
  EXPECT_LT(ta.sim(templateOf(other)), ta.sim(templateOf(moved)) - 0.05f);
  // The bit-vector-array form.
  vfh_Converter bits = converter(1);
  // The template is then the array cue built from the bit cues, no longer the vfr_SivCue itself.
  bits.createBitVecArrCueE = true;
  epi_CommonDCR bitCarrier = carrier();
  bits.in(bitCarrier);
  EXPECT_TRUE(templateOf(bitCarrier).is(vfh_BIT_VEC_ARR_CUE_ID));
}

TEST_F(ConverterTest, RejectionsAndRefusals) {
  vfh_Converter c = converter();
  c.minConfidenceE = 0.6f;
  epi_CommonDCR dcr = carrier();
  c.in(dcr);  // equal passes
  EXPECT_TRUE(dcr.contains(epi_MAIN_VISUAL_CUE));
  c.minConfidenceE = 0.7f;
  // The carrier still holds the cue of the first run, so this shows that a rejection removes an
  // existing cue and does not merely skip making one.
  c.in(dcr);
  EXPECT_FALSE(dcr.contains(epi_MAIN_VISUAL_CUE));

  // The base class catches what inProcess throws and puts the module's name in front; the cases
  // below list the inner part.
  const std::string wrap =
      "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
      "module 'vfh_Converter':\n-> ert_Error ";
  const std::string sig = "void vfh_Converter::inProcess() const:\n";
  vfh_Converter noGraph = converter();
  noGraph.refGraphE.free();
  vfh_Converter shortRates = converter();
  // Five landmarks are selected, so the length check asks for index 4 and finds two values.
  shortRates.eerE = floats({0.1f, 0.2f});
  vfh_Converter badCount = converter();
  badCount.cueVectorsE = -2;
  vfh_Converter even = converter();
  // A single 0.5 applies to the five landmarks and gives each the weight 0.
  even.eerE = ebs_FloatObj(0.5f);
  vfh_Converter region = converter();
  region.regionAnalyzerE = ebs_IntObj(1);
  vfh_Converter wrongClass = converter();
  // An ebs_IntObj is neither of the two accepted classes, and fMin is the first setting the length
  // check reads.
  wrongClass.fMinE = ebs_IntObj(1);
  const struct {
    const vfh_Converter* c;
    std::string error;
  } cases[] = {
      {&noGraph, sig + "no reference graph"},
      {&shortRates, "float vfh_Converter::eer( int32 indexA ) const: eerE holds 2 values, landmark 4 asked"},
      {&badCount, sig + "cue vectors -2 is below -1"},
      {&even, sig + "the landmark weights sum to 0"},
      {&region, sig + "region analyzer is no int32er supported"},
      {&wrongClass, "float vfh_Converter::fMin( int32 indexA ) const: fMinE is invalid"},
  };
  for (const auto& k : cases) {
    epi_CommonDCR d = carrier();
    EXPECT_EQ(errorText([&] { k.c->in(d); }), wrap + k.error);
  }
  // Eyes a tenth of a pixel apart: the scaled reference graph would need a
  // face image of some 4800 x 5300 pixels, beyond 2048 x 2048.
  vfh_Converter nearEyes = converter();
  // The scale becomes 24 / 0.1 = 240, and the graph spans 38 to 58 by 40 to 62, hence 20 * 240 =
  // 4800 by 22 * 240 = 5280.
  egp_SpatialGraph squeezed = face();
  squeezed.position(1, ets_Float3DVec(38.1f, 40, 0));
  nearEyes.refGraphE = squeezed;
  epi_CommonDCR big = carrier();
  // Searches for the start of the size, since the exact numbers depend on rounding and margins.
  EXPECT_NE(errorText([&] { nearEyes.in(big); }).find(sig + "no face image of 48"),
            std::string::npos)
      << errorText([&] { nearEyes.in(big); });
  // Empty rings: all vectors zero, left unscaled without normalisation.
  vfh_Converter empty = converter();
  empty.normalizeE = false;
  // The ring includes its lower limit and excludes its upper one, so equal limits let no frequency
  // through.
  empty.fMinE = ebs_FloatObj(1);
  empty.fMaxE = ebs_FloatObj(1);
  epi_CommonDCR d = carrier();
  empty.in(d);
  const auto& siv = dynamic_cast<const vfr_SivCue&>(templateOf(d));
  // With normalisation off the common scaling runs; the lengths sum to 0 there, and the vectors
  // must come through empty without an error.
  EXPECT_EQ(dynamic_cast<const ets_FloatVec&>(*siv.vecArrE[0].get()).size(), 0);
}

TEST_F(ConverterTest, StoredForms) {
  // Values that differ from the defaults, so a field lost in storing would show.
  vfh_Converter c = converter(8);
  c.subDimE = 20;
  c.fermiCenterE = 0.3f;
  c.minConfidenceE = 0.25f;
  c.eerE = floats({0.1f, 0.2f, 0.3f, 0.4f, 0.45f});
  const std::string stored = text(c);
  EXPECT_NE(stored.find("\nmin eye distance = -1\nmin confidence =         0.25\n"
                        "create bit vec arr cue = false\n"),
            std::string::npos)
      << stored;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfh_Converter back = roundTrip(c, kind);
    EXPECT_EQ(back.subDimE, 20);
    EXPECT_EQ(back.cueBitsE, 8);
    EXPECT_EQ(back.minConfidenceE, 0.25f);
  }
  // 1.03: zero avg, normalize, cue bits and format id after thr; sub dim
  // and the Fermi values keep theirs.
  std::string v103 = stored.substr(0, stored.find("region analyzer ="));
  // The text up to thr is laid out alike in 1.03 and 1.08, so cutting the rest, changing the
  // version line and adding the four later fields gives a valid old form.
  v103.replace(v103.find("\n1.08\n"), 6, "\n1.03\n");
  v103 += "zero avg = true normalize = true cue bits = 1 cue format id = 7";
  vfh_Converter old = converter();
  // Set to values found neither in the defaults nor in the stored text, so the checks below show
  // that missing fields are left alone.
  old.subDimE = 9;
  old.fermiCenterE = 0.7f;
  kernel_testing::ByteInStream in(v103, esm_IO_ASCII);
  old.read(in);
  EXPECT_EQ(old.subDimE, 9);
  EXPECT_EQ(old.fermiCenterE, 0.7f);
  EXPECT_EQ(old.cueBitsE, 1);
  EXPECT_EQ(old.cueFormatIdE, 7);
  EXPECT_TRUE(old.zeroAvgE);
  EXPECT_EQ(errorText([&] { c = ebs_IntObj(1); }),
            "ert_Error ebs_Object& vfh_Converter::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_IntObj&' into 'vfh_Converter&'");
}

// The bit-image converter on the face itself as reference (eye distance 24,
// so no scaling), the section from the left eye (id 0) to the right mouth
// corner (id 4): 20 x 22 pixels from (38, 40).
vfh_BitImgConverter bitImgConverter() {
  // With ids 0 and 4 as corners the section runs from (38, 40) to (58, 62). The graph is not bent
  // here, so the tests can switch that on separately.
  vfh_BitImgConverter c;
  c.refGraphE = face();
  c.eyeDistanceE = 24;
  c.warpGraphE = false;
  c.ulcIdE = 0;
  c.llcIdE = 4;
  c.filterRadiusE = 2;
  return c;
}

TEST_F(ConverterTest, BitImgSectionAndGraph) {
  // Rigid: the face moved by (-38, -40), cut to 20 x 22.
  eim_ByteImage section;
  // The expected cue is made by cutting the picture directly, independent of the converter's
  // layout.
  section.copy(picture(), ets_IntRect(38, 40, 58, 62));
  vfh_BitImgCue expected;
  expected.create(section, 2);
  for (const bool warpImage : {false, true}) {
    vfh_BitImgConverter c = bitImgConverter();
    c.warpImageE = warpImage;
    epi_CommonDCR dcr = carrier();
    c.in(dcr);
    const auto& cue = dynamic_cast<const vfh_BitImgCue&>(templateOf(dcr));
    EXPECT_EQ(cue.widthE, 20);
    EXPECT_EQ(cue.height(), 22);
    // Exact pixels are asked of the rigid case; for the warped image the size and graph are
    // checked.
    if (!warpImage) EXPECT_EQ(text(cue.imageE), text(expected.imageE));
    // The working graph is stored in the section's coordinates.
    const auto& g = dynamic_cast<const egp_SpatialGraph&>(*cue.refGraphE.get());
    // The upper left corner (38, 40) becomes the origin, so node 0 lies at 0 and node 4 at 62 - 40
    // = 22.
    EXPECT_NEAR(g.position(0).xE, 0.0f, 1e-3f);
    EXPECT_NEAR(g.position(4).yE, 22.0f, 1e-3f);
  }
  // Bent onto a face of other proportions: the section follows the face.
  vfh_BitImgConverter bent = bitImgConverter();
  bent.warpGraphE = true;
  // Face and image are moved by (5, 3) together, so the section must still show the pixels of the
  // unmoved picture.
  epi_CommonDCR dcr = carrier(5, 3);
  bent.in(dcr);
  EXPECT_EQ(text(dynamic_cast<const vfh_BitImgCue&>(templateOf(dcr)).imageE),
            text(expected.imageE));
  // Without store graph the cue's graph stays empty.
  vfh_BitImgConverter bare = bitImgConverter();
  bare.storeGraphE = false;
  // Reuses the carrier; the new cue takes the place of the one checked above.
  bare.in(dcr);
  EXPECT_TRUE(dynamic_cast<const vfh_BitImgCue&>(templateOf(dcr)).refGraphE.empty());
}

TEST_F(ConverterTest, BitImgRejectionsAndRefusals) {
  vfh_BitImgConverter c = bitImgConverter();
  c.minEyeDistanceE = 24;  // the carrier's eyes are 24 apart: passes
  epi_CommonDCR dcr = carrier();
  c.in(dcr);
  EXPECT_TRUE(dcr.contains(epi_MAIN_VISUAL_CUE));
  // Just above the eye distance of 24, which itself passed as equal to the limit.
  c.minEyeDistanceE = 24.01f;
  c.in(dcr);
  EXPECT_FALSE(dcr.contains(epi_MAIN_VISUAL_CUE));
  // Switches the distance test off, so the next rejection can come from the confidence alone: 0.6
  // is below 0.61.
  c.minEyeDistanceE = -1;
  c.minConfidenceE = 0.61f;
  epi_CommonDCR doubtful = carrier();
  c.in(doubtful);
  EXPECT_FALSE(doubtful.contains(epi_MAIN_VISUAL_CUE));

  const std::string wrap =
      "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
      "module 'vfh_BitImgConverter':\n-> ert_Error ";
  const std::string sig = "void vfh_BitImgConverter::inProcess() const:\n";
  vfh_BitImgConverter noGraph = bitImgConverter();
  noGraph.refGraphE.free();
  vfh_BitImgConverter noUlc = bitImgConverter();
  // The graph has ids 0 to 4, so 9 here and -3 below name no node.
  noUlc.ulcIdE = 9;
  vfh_BitImgConverter noLlc = bitImgConverter();
  noLlc.llcIdE = -3;
  vfh_BitImgConverter flat = bitImgConverter();
  // From (38, 40) to (62, 40): 24 pixels wide and 0 high.
  flat.llcIdE = 1;  // the right eye: same row as the left one
  vfh_BitImgConverter negative = bitImgConverter();
  // Refused by the cue's create and not by the converter, so the expected text carries create's
  // signature instead of sig.
  negative.filterRadiusE = -2;
  vfh_BitImgConverter noEyes = bitImgConverter();
  egp_SpatialGraph oneEye = face();
  // Renames the right eye, which leaves the graph without a node of id 1.
  oneEye.id(1, 7);
  noEyes.refGraphE = oneEye;
  const struct {
    const vfh_BitImgConverter* c;
    std::string error;
  } cases[] = {
      {&noGraph, sig + "no reference graph"},
      {&noUlc, sig + "reference graph has no ulc node (id 9)"},
      {&noLlc, sig + "reference graph has no llc node (id -3)"},
      {&flat, sig + "the section from the ulc to the llc node is empty (24 x 0 pixels)"},
      {&negative,
       "void vfh_BitImgCue::create( const eim_ByteImage& imageA, int32 radiusA ):\nradiusA = -2 is "
       "negative"},
      {&noEyes, sig + "reference graph has no eye nodes"},
  };
  for (const auto& k : cases) {
    epi_CommonDCR d = carrier();
    EXPECT_EQ(errorText([&] { k.c->in(d); }), wrap + k.error);
  }
}

TEST_F(ConverterTest, BitImgStoredForm) {
  vfh_BitImgConverter c = bitImgConverter();
  c.minEyeDistanceE = 30;
  c.minConfidenceE = 0.5f;
  const std::string stored = text(c);
  EXPECT_NE(stored.find("\n1.02\nlm ref =        "), std::string::npos) << stored;
  EXPECT_NE(stored.find("eye distance =  24\nwarp image =    false\nwarp graph =    false\n"
                        "ulc id =        0\nllc id =        4\nfilter radius = 2\n"
                        "store graph = true\nmin eye distance = 30\nmin confidence = 0.5\n"),
            std::string::npos)
      << stored;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Comparing the texts covers the stored fields together, without a check for each.
    EXPECT_EQ(text(roundTrip(c, kind), kind), text(c, kind));
  }
  // 1.00 lacks both thresholds, 1.01 the confidence: they keep their values.
  const std::string v100 = kernel_testing::olderForm(
      stored, "\n1.02\n", "\n1.00\n", {"min eye distance = 30\n", "min confidence = 0.5\n"});
  // Starts from the defaults, so both limits must still be -1 after the 1.00 form is read; the llc
  // id 4 shows that the other fields did arrive.
  vfh_BitImgConverter fresh;
  kernel_testing::ByteInStream in(v100, esm_IO_ASCII);
  fresh.read(in);
  EXPECT_EQ(fresh.minEyeDistanceE, -1.0f);
  EXPECT_EQ(fresh.minConfidenceE, -1.0f);
  EXPECT_EQ(fresh.llcIdE, 4);
  const std::string v101 =
      kernel_testing::olderForm(stored, "\n1.02\n", "\n1.01\n", {"min confidence = 0.5\n"});
  kernel_testing::ByteInStream in101(v101, esm_IO_ASCII);
  // Read into the same object: the eye distance changes to the stored 30, while the confidence
  // keeps its -1.
  fresh.read(in101);
  EXPECT_EQ(fresh.minEyeDistanceE, 30.0f);
  EXPECT_EQ(fresh.minConfidenceE, -1.0f);
  EXPECT_EQ(errorText([&] { c = vfh_Converter(); }),
            "ert_Error ebs_Object& vfh_BitImgConverter::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vfh_Converter&' into 'vfh_BitImgConverter&'");
}

// Width 8 gives 64 values for a landmark, and the five landmarks are selected.
vfh_AdvancedConverter advancedConverter() {
  vfh_AdvancedConverter c;
  c.refGraphE = face();
  c.eyeDistanceE = 24;
  c.patchWidthE = 8;
  return c;
}

TEST_F(ConverterTest, AdvancedVectors) {
  // A flat square around the left eye (38, 40).
  eim_ByteImage flat = picture();
  // The square of 24 x 24 pixels leaves a wide margin around the 8 x 8 patch, so slight resampling
  // in the warped case still meets constant values.
  for (int32 y = 28; y < 52; ++y) {
    for (int32 x = 26; x < 50; ++x) flat.pixels()[y * 110 + x] = 77;
  }
  for (const bool warp : {false, true}) {
    vfh_AdvancedConverter c = advancedConverter();
    c.warpImageE = warp;
    epi_CommonDCR dcr = carrier();
    dcr.set(epi_MAIN_BYTE_IMAGE, flat);
    c.in(dcr);
    const auto& cue = dynamic_cast<const evc_FloatCue&>(templateOf(dcr));
    EXPECT_EQ(cue.formatIdE, 0);
    EXPECT_EQ(cue.fermiCenterE, 0.0f);
    EXPECT_EQ(cue.fermiFactorE, 4.0f);
    // Five landmarks of 8 x 8 values, unit length; the flat patch is zero,
    // every other block zero-mean and of equal length.
    ASSERT_EQ(cue.vecE.size(), 5 * 64);
    EXPECT_NEAR(cue.vecE.norm(), 1.0f, 1e-5f);
    // Exactly zero: a constant patch is nothing but its mean, and no rounding residue may be
    // scaled up.
    for (int32 k = 0; k < 64; ++k) EXPECT_EQ(cue.vecE[k], 0.0f) << warp;
    for (int32 block = 1; block < 5; ++block) {
      const ets_FloatVec v = cue.vecE.subVec(64, 64 * block);
      // Four blocks of equal length share a vector of length 1, so each has length 1 / sqrt(4) =
      // 0.5.
      EXPECT_NEAR(v.norm(), 0.5f, 1e-5f) << block;
      EXPECT_NEAR(v.sum(), 0.0f, 1e-4f) << block;
    }
  }
  // An odd width gives (2 hw)^2 values a landmark; a patch bit selects.
  vfh_AdvancedConverter odd = advancedConverter();
  // Half side 3 gives (2 * 3)^2 = 36 values for a landmark.
  odd.patchWidthE = 7;
  egp_SpatialGraph marked = face();
  // Nodes 2 and 3 carry group bit 3, the one patchBitE asks for, so two blocks of 36 are expected.
  marked.groupBF(2, ebs_BitField(1u << 3));
  marked.groupBF(3, ebs_BitField(1u << 3));
  odd.refGraphE = marked;
  odd.patchBitE = 3;
  epi_CommonDCR dcr = carrier();
  odd.in(dcr);
  EXPECT_EQ(dynamic_cast<const evc_FloatCue&>(templateOf(dcr)).vecE.size(), 2 * 36);
  // Maps: a vector map applies; anything else is refused.
  vfh_AdvancedConverter mapped = advancedConverter();
  // A normaliser changes lengths but not the number of components, so the size stays 5 * 64.
  mapped.globalVecMapE = ets_Normalizer();
  mapped.localVecMapE = ets_Normalizer();
  mapped.in(dcr);
  EXPECT_EQ(dynamic_cast<const evc_FloatCue&>(templateOf(dcr)).vecE.size(), 5 * 64);
  // The global map stays valid, so the message must name the local one and the class it found.
  mapped.localVecMapE = ebs_IntObj(1);
  EXPECT_EQ(errorText([&] { mapped.in(dcr); }),
            "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
            "module 'vfh_AdvancedConverter':\n-> ert_Error void vfh_AdvancedConverter::inProcess() "
            "const:\nlocal vec map is a ebs_IntObj, not a vector map");
  vfh_AdvancedConverter noGraph = advancedConverter();
  noGraph.refGraphE.free();
  EXPECT_NE(errorText([&] { noGraph.in(dcr); }).find("inProcess() const:\nno reference graph"),
            std::string::npos);
}

TEST_F(ConverterTest, AdvancedStoredForm) {
  vfh_AdvancedConverter c = advancedConverter();
  // One map is set and one left empty, so the round trip covers both states of a reference.
  c.globalVecMapE = ets_Normalizer();
  const std::string stored = text(c);
  EXPECT_NE(stored.find("\n1.00\nlm ref =       "), std::string::npos) << stored;
  EXPECT_NE(stored.find("eye distance = 24\npatch width =  8\npatch bit =    -1\n"
                        "warp image =   false\nlocal vec map =  "),
            std::string::npos)
      << stored;
  EXPECT_NE(stored.find("\nglobal vec map = ebs_ObjectRef to ets_Normalizer"), std::string::npos) << stored;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(c, kind), kind), text(c, kind));
  }
  const vfh_AdvancedConverter copy(c);
  // The copy must write the same text, which would reveal a setting the copy constructor misses.
  EXPECT_EQ(text(copy), stored);
  EXPECT_EQ(errorText([&] { c = vfh_BitImgConverter(); }),
            "ert_Error ebs_Object& vfh_AdvancedConverter::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vfh_BitImgConverter&' into 'vfh_AdvancedConverter&'");
}

}  // namespace
