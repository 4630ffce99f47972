// The quality filter and the live check module.
#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/FaceRecognition/Converter.h"
#include "Kernel/common/src/FaceRecognition/LiveCheckModule.h"
#include "Kernel/common/src/FaceRecognition/QualityFilter.h"
#include "Kernel/common/src/SimilarityMaps/IdentityMap.h"
#include "Kernel/common/src/SimilarityMaps/SubVecMap.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;
const std::string kInModule =
    "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& "
    "commonDCRA ) const: In module '";

// Five nodes around a 64 x 64 face: eyes (ids 0, 1), nose, mouth corners.
egp_SpatialGraph graph(float dxA = 0, float dyA = 0) {
  egp_SpatialGraph g;
  const float points[5][2] = {{18, 22}, {46, 22}, {32, 34}, {22, 48}, {42, 48}};
  for (int32 i = 0; i < 5; ++i) {
    g.addNode();
    g.id(i, i);
    g.position(i, ets_Float3DVec(points[i][0] + dxA, points[i][1] + dyA, 0));
  }
  return g;
}

eim_ByteImage filled(int32 wA, int32 hA, uint8 valueA) {
  eim_ByteImage image(wA, hA, false);
  image.init(valueA);
  return image;
}

// Pixel (x, y) of a w x h face pattern; frame kA shifts it.
eim_ByteImage pattern(int32 wA, int32 hA, int32 kA = 0) {
  eim_ByteImage image(wA, hA, false);
  for (int32 y = 0; y < hA; ++y) {
    for (int32 x = 0; x < wA; ++x) {
      image.pixels()[y * wA + x] =
          uint8(120 + 80 * std::sin((x + kA) * 0.4) * std::cos(y * 0.3) + (x * y + kA) % 13);
    }
  }
  return image;
}

epi_CommonDCR carrier(const eim_ByteImage& imageA, const egp_SpatialGraph& landmarksA) {
  epi_CommonDCR dcr;
  dcr.set(epi_MAIN_BYTE_IMAGE, imageA);
  dcr.set(epi_MAIN_SPATIAL_GRAPH, landmarksA);
  dcr.imageID(1);
  dcr.ready(true);
  return dcr;
}

// A filter whose reference is the landmark graph at scale 1 over a 64-pixel
// work image: the work image is then the input's top-left 64 x 64.
vfr_QualityFilter filter() {
  vfr_QualityFilter f;
  f.refGraphE = graph();
  f.scaleFactorE = 1.0f;
  f.workWidthE = 64;
  for (int32 i = 0; i < 5; ++i) f.featureNodeOnOffE.add(i < 3 ? 1 : 0);
  return f;
}

class FaceChecksTest : public ::testing::Test {
 protected:
  void SetUp() override { vfr_init(); }
};

TEST_F(FaceChecksTest, BandMap) {
  vfr_QualityFilter f;
  f.frequencyMapSetUp();
  const struct {
    int32 x, y, band;
  } cases[] = {{64, 64, 2}, {74, 64, 0}, {84, 64, 2}, {94, 64, 1}, {124, 64, 2}, {64, 10, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(f.bandMapE.pixels()[c.y * 128 + c.x], c.band) << c.x << " " << c.y;
  }
}

TEST_F(FaceChecksTest, RangeHistogramAndContrast) {
  // Grey values 40 .. 239, about 25 of each inside the landmark polygon
  // (the face three times the reference's size).
  eim_ByteImage image(160, 160, false);
  for (int32 i = 0; i < 160 * 160; ++i) image.pixels()[i] = uint8(40 + (i * 7) % 200);
  egp_SpatialGraph big = graph();
  big.scale(3.0f, ets_Float3DVec(0, 0, 0), ebs_BitField(0xFFFFFFFFu));
  const vfr_QualityFilter f = filter();
  epi_CommonDCR dcr = carrier(image, big);
  f.in(dcr);
  EXPECT_EQ(f.faceMinE, 40);
  EXPECT_EQ(f.faceMaxE, 239);
  EXPECT_EQ(f.rangeBitsE, 8);
  EXPECT_EQ(f.histogramBitsE, 8);  // 200 full bins
  // The feature contrast over the 3x3 neighbourhoods of nodes 0 to 2 of
  // the (unmoved) reference, divided by 8 squared.
  float sum = 0, sumSq = 0;
  for (int32 i = 0; i < 3; ++i) {
    const ets_Float3DVec p = graph().position(i);
    for (int32 dy = -1; dy <= 1; ++dy) {
      for (int32 dx = -1; dx <= 1; ++dx) {
        const float v = f.workImage().pixels()[(int32(p.yE) + dy) * 64 + int32(p.xE) + dx];
        sum += v;
        sumSq += v * v;
      }
    }
  }
  EXPECT_FLOAT_EQ(f.featureMeanE, sum / 27);
  EXPECT_FLOAT_EQ(f.featureVarianceE, (sumSq / 27 - (sum / 27) * (sum / 27)) / 64);
  EXPECT_GT(f.bandRatioE, 0.0f);
  EXPECT_FLOAT_EQ(f.qualityE, f.bandRatioE * 100 / f.featureVarianceE);
  ASSERT_EQ(f.nodeFlagsE.size(), 5);

  // Bin 255 never counts: an all-white face has no histogram bits; 254
  // and 255 give one full bin.
  f.in(dcr = carrier(filled(64, 64, 255), graph()));
  EXPECT_EQ(f.histogramBitsE, 0);
  eim_ByteImage two = filled(64, 64, 255);
  for (int32 i = 0; i < 64 * 64; i += 2) two.pixels()[i] = 254;
  f.in(dcr = carrier(two, graph()));
  EXPECT_EQ(f.histogramBitsE, 1);
  EXPECT_EQ(f.rangeBitsE, 1);
}

TEST_F(FaceChecksTest, Saturation) {
  // kA pixels of value topA in rows of 8 from (31, 30), the 25th next to
  // node 2 (at (32, 34)); the rest 100.
  auto face = [](int32 kA, uint8 topA) {
    eim_ByteImage image = filled(64, 64, 100);
    for (int32 i = 0; i < kA; ++i) image.pixels()[(30 + i / 8) * 64 + 31 + i % 8] = topA;
    return image;
  };
  const struct {
    int32 count;
    uint8 top;
    bool saturated;
  } cases[] = {{15, 250, false}, {25, 190, false}, {25, 250, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const vfr_QualityFilter f = filter();
    epi_CommonDCR dcr = carrier(face(c.count, c.top), graph());
    f.in(dcr);
    EXPECT_EQ(f.faceMaxE, c.top);
    EXPECT_EQ(f.saturatedPixelCountE, c.count);
    EXPECT_EQ(f.saturatedE, c.saturated);
    // Node 2 sits next to a bright pixel; the others do not.
    for (int32 j = 0; j < 5; ++j) {
      EXPECT_EQ(f.nodeFlagsE[j], c.saturated && j == 2 ? 0 : 1) << j;
    }
  }
  // Stored ranges near the int limits put the level above or below every
  // grey value, as ranges of -1 and 250 do (they used to wrap around).
  auto saturatedCount = [&](int32 rangeA) {
    vfr_QualityFilter f = filter();
    f.saturationRangeE = rangeA;
    epi_CommonDCR dcr = carrier(face(25, 250), graph());
    f.in(dcr);
    return f.saturatedPixelCountE;
  };
  EXPECT_EQ(saturatedCount(-1), 0);
  EXPECT_EQ(saturatedCount(-2147483600), 0);
  EXPECT_GT(saturatedCount(250), 25);  // every pixel inside the face
  EXPECT_EQ(saturatedCount(2147483600), saturatedCount(250));
  // Further info: the info graph is the reference bent onto the landmarks,
  // the mask marks the saturated pixels inside the box.
  vfr_QualityFilter f = filter();
  f.outputFurtherInfoE = true;
  epi_CommonDCR dcr = carrier(face(25, 250), graph());
  EXPECT_EQ(errorText([&] { f.in(dcr); }),
            kInModule + "vfr_QualityFilter':\n-> ert_Error const ets_FloatRect& "
                        "epi_CommonDCR::boundingBox() const: no bounding box available");
  dcr.set(epi_TOOLKIT_BOUNDING_BOX, ets_FloatRect(0, 0, 40.5f, 40.5f));
  f.in(dcr);
  ASSERT_EQ(f.saturationMaskE.widthE, 64);
  EXPECT_EQ(f.saturationMaskE.pixels()[33 * 64 + 31], 0);
  EXPECT_EQ(f.saturationMaskE.pixels()[30 * 64 + 30], 1);
  EXPECT_EQ(f.infoGraphE.numberOfNodes(), 5);
  EXPECT_NEAR(f.infoGraphE.position(2).xE, 32, 1e-3f);
}

TEST_F(FaceChecksTest, QualityFilterRefusals) {
  vfr_QualityFilter noGraph = filter();
  noGraph.refGraphE.free();
  vfr_QualityFilter wrongFlags = filter();
  wrongFlags.featureNodeOnOffE.add(1);
  const vfr_QualityFilter plain = filter();
  egp_SpatialGraph four = graph();
  four.removeNode(4, egp_NODE_INDEX);
  const struct {
    const vfr_QualityFilter* filter;
    egp_SpatialGraph landmarks;
    std::string error;
  } cases[] = {
      {&noGraph, graph(), "no reference graph (the reference holds nothing)"},
      {&wrongFlags, graph(), "6 feature node flags for 5 reference nodes"},
      {&plain, four, "4 landmarks for 5 reference nodes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    epi_CommonDCR dcr = carrier(pattern(64, 64), c.landmarks);
    EXPECT_EQ(errorText([&] { c.filter->in(dcr); }),
              kInModule + "vfr_QualityFilter':\n-> ert_Error void "
                          "vfr_QualityFilter::inProcess() const:\n" + c.error);
    EXPECT_EQ(c.filter->nodeFlagsE.size(), 0);
  }
}

TEST_F(FaceChecksTest, QualityFilterStoredFormAndCopies) {
  vfr_QualityFilter f = filter();
  f.saturationIntensityThresholdE = 180;
  f.saturationAreaThresholdE = 7;
  f.outputFurtherInfoE = true;
  f.middleFrequencyBandE = 18;
  const std::string stored = text(f);
  for (const char* line : {"\nref graph =\t\t\t\tebs_ObjectRef", "\nscale factor =\t\t\t\t1\n",
                           "\nwork width =\t\t\t\t64\n", "\nlow frequency band =\t\t0\n",
                           "\nmiddle frequency band =\t18\n", "\nhigh frequency band =\t\t60\n",
                           "\nsaturation range =\t\t\t10\n", "\nfeature node on/off =\t\tebs_IntArr",
                           "\nsaturation intensity threshold = 180\n",
                           "\nsaturation area threshold = 7\n", "\noutput further info = true\n"}) {
    EXPECT_NE(stored.find(line), std::string::npos) << line;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfr_QualityFilter back = roundTrip(f, kind);
    EXPECT_EQ(back.saturationAreaThresholdE, 7);
    EXPECT_EQ(back.middleFrequencyBandE, 18);
    EXPECT_TRUE(back.outputFurtherInfoE);
    EXPECT_EQ(back.featureNodeOnOffE.size(), 5);
  }
  const vfr_QualityFilter copy(f);
  EXPECT_EQ(copy.saturationIntensityThresholdE, 180);
  EXPECT_EQ(copy.saturationAreaThresholdE, 7);
  EXPECT_TRUE(copy.outputFurtherInfoE);
  EXPECT_NE(copy.refGraphE.get(), f.refGraphE.get());
  EXPECT_EQ(errorText([&] { f = ebs_IntObj(1); }),
            "ert_Error ebs_Object& vfr_QualityFilter::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_IntObj&' into 'vfr_QualityFilter&'");
  // reset rebuilds the band map with new radii.
  f.frequencyMapSetUp();
  f.initializedE = true;
  f.middleFrequencyBandE = 5;
  f.reset();
  f.init();
  EXPECT_EQ(f.bandMapE.pixels()[32 * 64 + 40], 1);  // r = 8: band 1 now
}

egc_GaborParam gabor() {
  egc_GaborParam param;
  param.create(2, 4, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  return param;
}

// Maps 0 and 1 of an analyzer: the identity and the empty cut (no spread).
ebs_ObjectSet analyzer(bool swapA = false) {
  ebs_ObjectSet set;
  vfs_SubVecMap none;
  none.sizeE = 0;
  set.set(swapA ? 1 : 0, vfs_IdentityMap());
  set.set(swapA ? 0 : 1, none);
  return set;
}

vfr_LiveCheckModule liveCheck() {
  vfr_LiveCheckModule m;
  m.refGraphE = graph();
  m.workWidthE = 64;
  m.gaborParamE = gabor();
  m.analyzerE = analyzer();
  return m;
}

// The confidences of the frames, frame kA shifting the pattern by kA mod
// periodA.
std::vector<float> run(const vfr_LiveCheckModule& mA, int32 framesA, int32 periodA) {
  std::vector<float> out;
  for (int32 k = 0; k < framesA; ++k) {
    epi_CommonDCR dcr = carrier(pattern(80, 80, k % periodA), graph(3, 2));
    mA.in(dcr);
    out.push_back(dcr.confidence());
  }
  return out;
}

TEST_F(FaceChecksTest, Variance) {
  ets_FloatVecArr arr;
  arr.size(3, false);
  arr[0] = kernel_testing::make<ets_FloatVec>({0, 0});
  arr[1] = kernel_testing::make<ets_FloatVec>({2, 0});
  arr[2] = kernel_testing::make<ets_FloatVec>({1, 3});
  // Mean (1, 1); squared distances 2, 2, 4; divided by 2.
  EXPECT_FLOAT_EQ(vfr_LiveCheckModule::variance(arr), 4.0f);
}

TEST_F(FaceChecksTest, LiveCheckScores) {
  // Equal frames: no spread, d = 0, 0.5 from the tenth frame on.
  const vfr_LiveCheckModule same = liveCheck();
  std::vector<float> conf = run(same, 11, 1);
  for (int32 k = 0; k < 9; ++k) EXPECT_EQ(conf[k], 0.0f) << k;
  EXPECT_FLOAT_EQ(conf[9], 0.5f);
  EXPECT_FLOAT_EQ(conf[10], 0.5f);
  EXPECT_EQ(same.frameCounter(), 11);

  // Two alternating frames: d is the spread of their unit jet vectors (the
  // converter's magnitude cue); a factor with d x factor = 5 gives 0.9933,
  // and the swapped analyzer -5, 0.0067.
  vfr_Converter cnv;
  cnv.refGraphRefE = graph();
  cnv.workWidthE = 64;
  cnv.gaborParamE = gabor();
  cnv.createAbsFloatCueE = true;
  ets_FloatVecArr features;
  features.size(10, false);
  for (int32 k = 0; k < 10; ++k) {
    epi_CommonDCR dcr = carrier(pattern(80, 80, k % 2), graph(3, 2));
    cnv.in(dcr);
    const auto& idCue = dynamic_cast<const evc_IdCue&>(dcr.object(epi_MAIN_VISUAL_CUE));
    features[k] = dynamic_cast<const evc_FloatCue&>(*idCue.cueCollectionRefE.get()).vecE;
  }
  const float d = vfr_LiveCheckModule::variance(features);
  ASSERT_GT(d, 0.0f);
  for (bool swap : {false, true}) {
    vfr_LiveCheckModule m = liveCheck();
    m.analyzerE = analyzer(swap);
    m.fermiFactorE = 0.01f * 500 / d;
    conf = run(m, 10, 2);
    EXPECT_NEAR(conf[9], swap ? 0.0066929f : 0.9933071f, 1e-4f) << swap;
  }
}

TEST_F(FaceChecksTest, LiveCheckCountsAndResets) {
  vfr_LiveCheckModule none = liveCheck();
  none.analyzerE.free();
  for (float c : run(none, 12, 1)) EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(none.frameCounter(), 12);

  vfr_LiveCheckModule m = liveCheck();
  run(m, 10, 1);
  EXPECT_TRUE(m.executes("reset"));
  EXPECT_FALSE(m.executes("restart"));
  EXPECT_TRUE(m.execute("reset", ebs_ObjectList()).isNull());
  EXPECT_EQ(m.frameCounter(), 0);
  std::vector<float> conf = run(m, 10, 1);
  EXPECT_EQ(conf[8], 0.0f);
  EXPECT_FLOAT_EQ(conf[9], 0.5f);
  EXPECT_EQ(m.execute("reset", nullptr), nullptr);
  EXPECT_EQ(m.frameCounter(), 0);

  // A module that ran with buf size 2 and then takes one of buf size 10
  // scores as a fresh one: from its tenth frame, over all ten (buffers of
  // the old size were written outside and spread over two frames only).
  vfr_LiveCheckModule fresh = liveCheck();
  fresh.fermiFactorE = 1.0f;
  const std::vector<float> expected = run(fresh, 10, 2);
  ASSERT_GT(expected[9], 0.5f);
  ASSERT_LT(expected[9], 0.99f);
  vfr_LiveCheckModule resized = liveCheck();
  resized.bufSizeE = 2;
  run(resized, 1, 1);
  resized = fresh;
  conf = run(resized, 10, 2);
  EXPECT_EQ(conf[8], 0.0f);
  EXPECT_FLOAT_EQ(conf[9], expected[9]);
  EXPECT_EQ(errorText([&] { m.execute("restart", nullptr); }),
            "ert_Error virtual void* epi_Module::execute( const ebs_String& "
            "commandA, void* ): no function matches command 'restart'");
}

TEST_F(FaceChecksTest, LiveCheckRefusals) {
  const std::string sig = "vfr_LiveCheckModule':\n-> ert_Error void vfr_LiveCheckModule::inProcess() const:\n";
  vfr_LiveCheckModule noGraph = liveCheck();
  noGraph.refGraphE.free();
  vfr_LiveCheckModule wrongAnalyzer = liveCheck();
  wrongAnalyzer.analyzerE = vfs_IdentityMap();
  vfr_LiveCheckModule oneMap = liveCheck();
  ebs_ObjectSet set;
  set.set(0, vfs_IdentityMap());
  set.set(1, ebs_IntObj(2));
  oneMap.analyzerE = set;
  vfr_LiveCheckModule noBuffer = liveCheck();
  noBuffer.bufSizeE = 0;
  const struct {
    const vfr_LiveCheckModule* module;
    std::string error;
  } cases[] = {
      {&noGraph, "no reference graph (the reference holds nothing)"},
      {&wrongAnalyzer, "the analyzer is a 'vfs_IdentityMap', not an object set"},
      {&oneMap, "analyzer map 1 is a 'ebs_IntObj', not a vector map"},
      {&noBuffer, "buf size 0 is below 1"},
  };
  for (const auto& c : cases) {
    epi_CommonDCR dcr = carrier(pattern(80, 80), graph(3, 2));
    EXPECT_EQ(errorText([&] { c.module->in(dcr); }), kInModule + sig + c.error);
    EXPECT_EQ(c.module->frameCounter(), 0);
  }
  // Reading refuses both as well.
  for (const vfr_LiveCheckModule* bad : {&wrongAnalyzer, &noBuffer}) {
    vfr_LiveCheckModule kept = liveCheck();
    const std::string stored = text(*bad);
    const std::string error = errorText([&] {
      kernel_testing::ByteInStream in(stored, esm_IO_ASCII);
      kept.read(in);
    });
    EXPECT_TRUE(error.find("buf size 0 is below 1") != std::string::npos ||
                error.find("the analyzer is a 'vfs_IdentityMap', not an object set") !=
                    std::string::npos)
        << error;
    EXPECT_EQ(kept.bufSizeE, 10);
    EXPECT_FALSE(kept.analyzerE.empty());
  }
}

TEST_F(FaceChecksTest, LiveCheckStoredForms) {
  vfr_LiveCheckModule m = liveCheck();
  m.bufSizeE = 4;
  m.fermiFactorE = 250;
  m.histEqualizationE = false;
  const std::string stored = text(m);
  for (const char* line : {"\nref graph =         ebs_ObjectRef", "\nscale factor =      1\n",
                           "\nwork width =        64\n", "\nhist equalization = false\n",
                           "\ngabor param =       egc_GaborParam", "\nanalyzer ref = ebs_ObjectRef",
                           "\nbuf size = 4\n", "\nfermi factor = 250\n", "\n1.01\n"}) {
    EXPECT_NE(stored.find(line), std::string::npos) << line;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfr_LiveCheckModule back = roundTrip(m, kind);
    EXPECT_EQ(back.bufSizeE, 4);
    EXPECT_EQ(back.fermiFactorE, 250.0f);
    EXPECT_FALSE(back.histEqualizationE);
    EXPECT_FLOAT_EQ(run(back, 4, 1)[3], 0.5f);
  }
  // 1.00 has no fermi factor: a fresh module keeps 500.
  std::string v100 = stored.substr(0, stored.find("fermi factor"));
  v100.replace(v100.find("\n1.01\n"), 6, "\n1.00\n");
  EXPECT_EQ(readText<vfr_LiveCheckModule>(v100).fermiFactorE, 500.0f);
  const vfr_LiveCheckModule copy(m);
  EXPECT_EQ(copy.bufSizeE, 4);
  EXPECT_EQ(copy.frameCounter(), 0);
}

}  // namespace
