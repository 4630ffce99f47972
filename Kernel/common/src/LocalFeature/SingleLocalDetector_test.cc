/*
 * Checks a single-cascade detector on a synthetic picture with one bright blob. The helpers build
 * its parts by hand: a one-stage cascade, two-node graphs, a detector that joins them and an 80 x
 * 60 image; each test then changes just the fields it is about. Covered are the placed graph with
 * its confidence, the work image sizes setScale gives, the order in which bad configurations are
 * refused, and a stored form without its optional lines.
 */
#include "Kernel/common/src/LocalFeature/SingleLocalDetector.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using ::testing::HasSubstr;

class SingleLocalDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { vlf_init(); }
};

// The 9 x 9 blob cascade: a bright 3 x 3 blob in the centre cell, or one
// pixel off it, passes its one stage with confidence 0.5.
vlf_CompactRectFeature blob() {
  vlf_CompactRectFeature f;
  f.patchWidthE = f.patchHeightE = 9;
  // The inverse of the 9 x 9 patch area, so it has to change together with the patch size.
  f.invAreaE = 1.0f / 81;
  vlf_CompactRectData atom;
  atom.create(9, 9, 0, 0, 3, 3, 6);
  atom.setWgtOffs(1, 24);
  ebs_FloatArr acts;
  // Entry 0 alone is positive; the other 15 give -1, which stays under the rejection threshold of
  // 0.5 set below.
  for (int32 i = 0; i < 16; ++i) acts.add(i == 0 ? 1.0f : -1.0f);
  atom.actArr(acts);
  f.atomArrE.push_back(atom);
  f.stageSizeArrE.add(1);
  f.rejThrArrE.add(0.5f);
  f.fprArrE.add(0.5f);
  f.resetActiveStages();
  return f;
}

egp_SpatialGraph nodes(float x0A, float y0A, float x1A, float y1A) {
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 2; ++i) {
    graph.addNode();
    graph.id(i, i);
  }
  graph.position(0, ets_Float3DVec(x0A, y0A, 0));
  graph.position(1, ets_Float3DVec(x1A, y1A, 0));
  return graph;
}

vlf_SingleLocalDetector detector() {
  vlf_SingleLocalDetector d;
  d.imageTrafoE = vde_DownscaleImageTrafo();
  d.featureE = blob();
  d.stageBaseE = 0.5f;
  d.minScaleE = 1;
  // The second scale would be 1 * 1.1, already past 1.05, so a single scale is scanned.
  d.maxScaleE = 1.05f;
  d.scaleStepE = 1.1f;
  d.strideE = 1;
  d.refGraphE = nodes(4.5f, 4.5f, 8.5f, 4.5f);  // patch centre and a node right
  return d;
}

eim_ByteImage picture(int32 cxA, int32 cyA) {
  eim_ByteImage image(80, 60, false);
  image.init(40);
  // Pixels are written without a bounds check, so the centre must lie at least one pixel inside
  // the border. The 80 repeats the image width above.
  for (int32 y = cyA - 1; y <= cyA + 1; ++y) {
    for (int32 x = cxA - 1; x <= cxA + 1; ++x) image.pixels()[y * 80 + x] = 220;
  }
  return image;
}

TEST_F(SingleLocalDetectorTest, PlacesTheReferenceGraphOnTheBlob) {
  const vlf_SingleLocalDetector d = detector();
  const egp_SpatialGraph in = nodes(10, 10, 70, 50);
  egp_SpatialGraph out;
  const float conf = d.process(picture(40, 30), in, out);
  // Pixel (40, 30) has its middle at (40.5, 30.5). Patches one pixel off pass too, hence the
  // tolerance.
  EXPECT_NEAR(out.position(0).xE, 40.5f, 0.5f);
  EXPECT_NEAR(out.position(0).yE, 30.5f, 0.5f);
  EXPECT_NEAR(out.position(1).xE - out.position(0).xE, 4, 0.1f);
  EXPECT_GT(conf, 0);
  // The weights are averaged over all evaluated patches, and the many rejected ones pull the mean
  // below a passing patch's 0.5.
  EXPECT_LT(conf, 0.5f);

  // Nothing scanned: the patch centre on the region origin, scale 1.
  vlf_SingleLocalDetector none = detector();
  // Equal limits leave the scale range empty, which is allowed and gives confidence 0 instead of
  // an error.
  none.maxScaleE = none.minScaleE;
  EXPECT_EQ(none.process(picture(40, 30), in, out), 0);
  EXPECT_NEAR(out.position(0).xE, 0, 1e-3);
  // Node 1 keeps its offset from the patch centre: 8.5 - 4.5 = 4.
  EXPECT_NEAR(out.position(1).xE, 4, 1e-3);
  // At scale 1 the work image is one pixel narrower and lower.
  none.setScale(1, 0, 0);
  EXPECT_EQ(none.workImage().width(), 79);
  EXPECT_EQ(none.workImage().height(), 59);
  none.setScale(4, 0, 0);  // exactly 2^(halvings + 1) after one halving
  EXPECT_EQ(none.halvings(), 1);
  // Below the level's scale the work image grows past the level; sampling
  // repeats its last row and column (40 x 30 level at 1/4: 159 x 119).
  none.setScale(0.5f, 0, 0);
  // The level stays halved from the call with scale 4, so the ratio is 0.5 / 2 = 1/4 and the width
  // 40 * 4 - 1 = 159.
  EXPECT_EQ(none.workImage().width(), 159);
  EXPECT_EQ(none.workImage().pixels()[159 * 119 - 1], 40);
}

TEST_F(SingleLocalDetectorTest, RefusalsInOrderBeforeAnyScan) {
  const std::string sig =
      "ert_Error float vlf_SingleLocalDetector::process( const eim_Image& "
      "imageA, const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA "
      ") const:\n";
  const eim_ByteImage image = picture(40, 30);
  const egp_SpatialGraph in = nodes(10, 10, 70, 50);
  egp_SpatialGraph out;
  struct Case {
    void (*edit)(vlf_SingleLocalDetector&);
    std::string error;
  };
  // The first two cases break two parts at once; the expected text shows which check comes first.
  const Case cases[] = {
      {[](vlf_SingleLocalDetector& d) {
         d.imageTrafoE = ebs_ObjectRef();
         d.featureE = ebs_ObjectRef();
       },
       "missing or invalid image trafo"},
      {[](vlf_SingleLocalDetector& d) {
         d.featureE = ebs_ObjectRef();
         d.confMapE = ebs_IntObj();
       },
       "missing or invalid feature"},
      {[](vlf_SingleLocalDetector& d) { d.confMapE = ebs_IntObj(); },
       "invalid confidence map"},
      {[](vlf_SingleLocalDetector& d) { d.refGraphE = ebs_ObjectRef(); },
       "the detector has no reference graph"},
      {[](vlf_SingleLocalDetector& d) { d.graphMergerE = ebs_IntObj(); },
       "graph merger of class 'ebs_IntObj'"},
      {[](vlf_SingleLocalDetector& d) { d.scaleStepE = 1; },
       "scale step 1 must be above 1"},
      {[](vlf_SingleLocalDetector& d) { d.strideE = 0; }, "stride 0 is below 1"},
      {[](vlf_SingleLocalDetector& d) { d.minScaleE = 0; },
       "min scale 0 must be positive"},
  };
  for (const Case& c : cases) {
    vlf_SingleLocalDetector d = detector();
    c.edit(d);
    EXPECT_EQ(errorText([&] { d.process(image, in, out); }), sig + c.error);
  }
}

TEST_F(SingleLocalDetectorTest, StoredFormKeepsAbsentOptionalFields) {
  vlf_SingleLocalDetector d = detector();
  // Differs from the default -1, so the check after reading can tell a kept default from a stored
  // value.
  d.denseStageDropE = 2;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(d, kind), kind), text(d, kind));
  }
  std::string old = text(d);
  for (const char* label : {"dense stage drop =", "graph merger ="}) {
    const size_t at = old.find(label);
    // Removes the label's whole line. A label that is not found makes erase throw, so a renamed
    // field fails the test.
    old.erase(at, old.find('\n', at) + 1 - at);
  }
  const vlf_SingleLocalDetector read = readText<vlf_SingleLocalDetector>(old);
  EXPECT_EQ(read.denseStageDropE, -1);
  EXPECT_TRUE(read.graphMergerE.empty());
  EXPECT_EQ(read.strideE, 1);
}

}  // namespace
