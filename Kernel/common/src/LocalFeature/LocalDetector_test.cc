/*
 * Tests a landmark detector on small synthetic images whose right answers can be worked out by
 * hand. The window scan is first driven alone with a stub cascade that logs its positions; later
 * tests run whole detections on grey images with one bright 3 x 3 square per node. One list of
 * pixel coordinates usually places the squares, the input graph, the reference graph and the scan
 * nodes alike, so an unshifted image has to leave the graph where it is. Refusals are checked by
 * message, and the stored form by writing, editing and reading its text.
 */
#include "Kernel/common/src/LocalFeature/LocalDetector.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/Specs.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using ::testing::HasSubstr;

// googletest makes a new fixture for each test, so vlf_init() runs several times in one process
// and has to bear being repeated.
class LocalDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { vlf_init(); }
};

// A cascade that records every window it is shown and answers with a fixed
// status, stage and confidence.
class PositionFeature : public vlf_Feature {
 public:
  int32 statusE = 0;
  // Equal to activeStages(), so by default no stage is missed and a window weighs its full
  // confidenceE.
  uint32 stageE = 3;
  float confidenceE = 1;
  // Mutable because evaluate() is const. Positions are kept in call order with their repeats, so
  // comparing its size with that of a set shows whether a window was evaluated twice.
  mutable std::vector<std::pair<int32, int32>> seenE;

  int32 activeStages() const override { return 3; }
  float activity(const vlf_Patch&) const override { return 0; }
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override {
    seenE.push_back({patchA.xE, patchA.yE});
    opinionA.statusE = statusE;
    opinionA.stageE = stageE;
    opinionA.stagesE = 3;
    opinionA.confidenceE = confidenceE;
    return statusE;
  }
  using vlf_Feature::evaluate;
  // The stub's answers do not depend on orientation, so turning and mirroring have nothing to
  // change.
  void roll(float) override {}
  void mirror(float) override {}
};

// An array sharing the feature (no copy), as the detector's node references.
ebs_ObjectArr shared(vlf_Feature& featureA) {
  // A copy would log windows in its own seenE and leave the test's stub empty. The stub has to
  // outlive this array, which is why the test declares it first.
  ebs_ObjectArr arr;
  arr.size(1);
  arr[0].ptr(ebs_ObjectPtr(featureA));
  return arr;
}

eim_ByteImage flat(int32 wA, int32 hA, uint8 valueA) {
  eim_ByteImage image(wA, hA, false);
  image.init(valueA);
  return image;
}

TEST_F(LocalDetectorTest, ScanWindowsStayInsideAndTheDenseStepCoversTheCell) {
  vlf_LocalDetector detector;
  detector.patchSizeE = vlf_PatchSize(5, 5);
  detector.scanWidthE = detector.scanHeightE = 10;
  // Far below the stub's confidence of 1, so the dense step is taken around every coarse position
  // and the full count can be predicted.
  detector.denseConfThrE = -1e9f;
  const eim_ByteImage image = flat(40, 30, 90);
  PositionFeature feature;
  const ebs_ObjectArr features = shared(feature);
  ege_Cluster2D in, out;
  in.add(ets_Float2DVec(20, 15));
  ebs_FloatArr weights;
  ebs_BoolArr flags;

  detector.strideE = 3;
  detector.scan(image, features, in, out, weights, flags);
  // The set drops repeats, so equal sizes mean that no position was evaluated twice.
  std::set<std::pair<int32, int32>> unique(feature.seenE.begin(), feature.seenE.end());
  EXPECT_EQ(unique.size(), feature.seenE.size());  // the 3 x 3 cells tile
  // x runs from 12 to 23, which is twelve columns; with twelve rows that makes 12 x 12 = 144
  // windows.
  EXPECT_EQ(unique.size(), 144u);
  EXPECT_EQ(unique.begin()->first, 12);
  EXPECT_EQ(unique.rbegin()->first, 23);
  // Every window answers with confidence 1 and no missed stage, so the weight equals the number of
  // windows.
  EXPECT_FLOAT_EQ(weights[0], 144);
  EXPECT_TRUE(flags[0]);

  // The stub only appends, so the log has to be emptied before each scan that is counted.
  feature.seenE.clear();
  detector.strideE = 2;
  detector.scan(image, features, in, out, weights, flags);
  unique = std::set<std::pair<int32, int32>>(feature.seenE.begin(), feature.seenE.end());
  EXPECT_GT(feature.seenE.size(), unique.size());  // shared positions twice
  // A position evaluated twice also counts twice in the weight, which therefore follows the log
  // and not the set.
  EXPECT_FLOAT_EQ(weights[0], float(feature.seenE.size()));

  // Near the border the window is clipped with the dense margin.
  for (const ets_Float2DVec corner : {ets_Float2DVec(1, 1), ets_Float2DVec(39, 29)}) {
    feature.seenE.clear();
    detector.strideE = 3;
    ege_Cluster2D edge;
    edge.add(corner);
    detector.scan(image, features, edge, out, weights, flags);
    ASSERT_FALSE(feature.seenE.empty());
    for (const auto& p : feature.seenE) {
      EXPECT_GE(p.first, 0);
      EXPECT_GE(p.second, 0);
      // x + 5 is one past the last column of a 5 pixel wide patch, so 40 itself is still allowed
      // in a 40 pixel wide image.
      EXPECT_LE(p.first + 5, 40);
      EXPECT_LE(p.second + 5, 30);
    }
  }

  // Rejected windows count with confidence x base^(missed stages); without
  // weight the node keeps its position.
  detector.scanWidthE = detector.scanHeightE = 0;
  // Without scan extent and with stride 1 a single window is left, so the weight below is that of
  // one answer.
  detector.strideE = 1;
  feature.statusE = -1;
  feature.stageE = 1;
  detector.scan(image, features, in, out, weights, flags);
  // Three active stages less stage 1 leaves two missed: 1 x 0.5^2 = 0.25 with the detector's
  // default stage base.
  EXPECT_FLOAT_EQ(weights[0], 0.25f);
  EXPECT_FALSE(flags[0]);
  feature.stageE = 5;  // past the active stages: the whole confidence
  detector.scan(image, features, in, out, weights, flags);
  EXPECT_FLOAT_EQ(weights[0], 1);
  feature.confidenceE = 0;
  detector.scan(image, features, in, out, weights, flags);
  EXPECT_EQ(weights[0], 0);
  // Compared exactly: with zero weight there is no mean to form, so the input position has to come
  // through unchanged.
  EXPECT_TRUE(out[0] == in[0]);
}

// A 9 x 9 cascade that accepts a bright 3 x 3 blob in its centre cell or
// one pixel off it: centre against surround, over twice the deviation.
vlf_CompactRectFeature blobCascade() {
  vlf_CompactRectFeature f;
  f.patchWidthE = f.patchHeightE = 9;
  f.invAreaE = 1.0f / 81;
  vlf_CompactRectData atom;
  atom.create(9, 9, 0, 0, 3, 3, 6);
  atom.setWgtOffs(1, 24);
  ebs_FloatArr acts;
  // Against the rejection threshold of 0.5 set below, +1 passes and -1 fails, so only a response
  // that falls on entry 0 is accepted.
  for (int32 i = 0; i < 16; ++i) acts.add(i == 0 ? 1.0f : -1.0f);
  atom.actArr(acts);
  f.atomArrE.push_back(atom);
  f.stageSizeArrE.add(1);
  f.rejThrArrE.add(0.5f);
  f.fprArrE.add(0.5f);
  f.resetActiveStages();
  return f;
}

eim_ByteImage blobs(const std::vector<std::pair<int32, int32>>& centresA,
                    int32 dxA, int32 dyA) {
  eim_ByteImage image = flat(80, 80, 40);
  for (const auto& c : centresA) {
    for (int32 y = c.second - 1 + dyA; y <= c.second + 1 + dyA; ++y) {
      for (int32 x = c.first - 1 + dxA; x <= c.first + 1 + dxA; ++x) {
        // The index is not checked, so a centre plus its shift has to stay between 1 and 78 on
        // both axes.
        image.pixels()[y * 80 + x] = 220;
      }
    }
  }
  return image;
}

egp_SpatialGraph graphAt(const std::vector<std::pair<int32, int32>>& pointsA) {
  egp_SpatialGraph graph;
  for (size_t i = 0; i < pointsA.size(); ++i) {
    graph.addNode();
    // The id equals the node index, which lets the tests look up results by index.
    graph.id(int32(i), int32(i));
    // Pixel 25 covers 25 to 26, so its centre lies at 25.5. Without the half pixel every node
    // would sit off the middle of its square.
    graph.position(int32(i), ets_Float3DVec(pointsA[i].first + 0.5f,
                                            pointsA[i].second + 0.5f, 0));
  }
  return graph;
}

vlf_LocalDetector blobDetector(const std::vector<std::pair<int32, int32>>& nodesA) {
  vlf_LocalDetector detector;
  detector.patchSizeE = vlf_PatchSize(9, 9);
  // Reaches about six pixels either way, enough for the shifts of up to 4 pixels used in these
  // tests.
  detector.scanWidthE = detector.scanHeightE = 12;
  const egp_SpatialGraph ref = graphAt(nodesA);
  detector.refGraphE = ref;
  ebs_ObjectList features;
  // Scan nodes, tags and features are parallel lists: entry i of each belongs to the same node,
  // and process() refuses lists of unequal length.
  for (size_t i = 0; i < nodesA.size(); ++i) {
    detector.scanNodesE.add(ets_Float2DVec(ref.position(int32(i)).xE,
                                           ref.position(int32(i)).yE));
    detector.nodeTagsE.add(("node " + std::to_string(i)).c_str());
    features.add(blobCascade());
  }
  detector.featureArrE = features;
  return detector;
}

TEST_F(LocalDetectorTest, ABlobMovedMovesItsNodeAlike) {
  const std::vector<std::pair<int32, int32>> nodes = {{25, 25}, {55, 28}, {38, 52}};
  const vlf_LocalDetector detector = blobDetector(nodes);
  const egp_SpatialGraph in = graphAt(nodes);
  egp_SpatialGraph out;
  // The first round is the identity and has to return the input; the second moves every square by
  // the same amount, so the whole graph should follow.
  for (const std::pair<int32, int32> shift : {std::make_pair(0, 0), std::make_pair(3, -2)}) {
    const float conf =
        detector.process(blobs(nodes, shift.first, shift.second), in, out);
    EXPECT_GT(conf, 0);
    ASSERT_EQ(out.numberOfNodes(), 3);
    for (int32 i = 0; i < 3; ++i) {
      EXPECT_NEAR(out.position(i).xE, in.position(i).xE + shift.first, 0.5) << i;
      EXPECT_NEAR(out.position(i).yE, in.position(i).yE + shift.second, 0.5) << i;
    }
    // Each node collects 2.5, so the three sum to 7.5; over 3 nodes and times 0.002 the argument
    // is 0.005.
    EXPECT_NEAR(conf, vlf_logit(0.002 * (3 * 2.5) / 3), 1e-6);
  }
  // The activities of the last process() call remain readable afterwards, although the detector is
  // const; here they come from the shifted image.
  ASSERT_EQ(detector.actArr().size(), 3);
  EXPECT_FLOAT_EQ(detector.actArr()[1], 2.5f);  // five windows of 0.5
}

TEST_F(LocalDetectorTest, OutliersAndTheSelectionOfNodes) {
  const std::vector<std::pair<int32, int32>> nodes = {
      {20, 20}, {58, 22}, {22, 58}, {56, 56}};
  const egp_SpatialGraph in = graphAt(nodes);
  egp_SpatialGraph out;
  // The last blob 4 px off the others' fit: an outlier beyond 2 px only.
  eim_ByteImage image = blobs({{20, 20}, {58, 22}, {22, 58}}, 0, 0);
  const eim_ByteImage moved = blobs({{60, 56}}, 0, 0);
  for (int32 i = 0; i < 80 * 80; ++i) {
    // The pixelwise maximum merges the two images: the background of 40 never covers a square of
    // 220.
    image.pixels()[i] = std::max(image.pixels()[i], moved.pixels()[i]);
  }
  vlf_LocalDetector detector = blobDetector(nodes);
  // All four nodes count: 4 x 2.5 = 10 over 4 nodes, which gives an argument of 0.005.
  EXPECT_NEAR(detector.process(image, in, out), vlf_logit(0.002 * 10 / 4), 1e-6);
  detector.outlierDistanceE = 2;
  // The outlier's 2.5 drops out of the sum but the divisor stays 4, so the argument falls to 0.002
  // x 7.5 / 4 = 0.00375.
  EXPECT_NEAR(detector.process(image, in, out), vlf_logit(0.002 * 7.5 / 4), 1e-6);

  // Two nodes without blobs: the top half (the two found) bends the graph,
  // so the others follow their shift; with reset undetected positions they
  // stay where predicted.
  const eim_ByteImage half = blobs({{20, 20}, {58, 22}}, 3, -2);
  // Rebuilt so that the outlier distance of 2 does not carry over into this case.
  detector = blobDetector(nodes);
  detector.process(half, in, out);
  EXPECT_NEAR(out.position(0).xE, in.position(0).xE + 3, 0.5);
  EXPECT_NEAR(out.position(3).xE, in.position(3).xE + 3, 0.5);
  // Node 3 has no square in this image, so its shift can only come from the bend given by nodes 0
  // and 1.
  EXPECT_NEAR(out.position(3).yE, in.position(3).yE - 2, 0.5);
  detector.resetUndetectedPositionsE = true;
  detector.process(half, in, out);
  EXPECT_NEAR(out.position(0).xE, in.position(0).xE + 3, 0.5);
  EXPECT_NEAR(out.position(3).xE, in.position(3).xE, 1e-3);

  // Keep input nodes adds the input's nodes the reference lacks.
  egp_SpatialGraph extra = in;
  extra.addNode();
  // Index 4 gets id 9, which the reference graph with its ids 0 to 3 does not have.
  extra.id(4, 9);
  extra.position(4, ets_Float3DVec(7, 8, 0));
  detector.keepInputNodesE = true;
  detector.process(half, extra, out);
  ASSERT_EQ(out.numberOfNodes(), 5);
  EXPECT_EQ(out.id(4), 9);
  // The added node keeps its input y of 8; the shift of -2 found for the others is not applied to
  // it.
  EXPECT_FLOAT_EQ(out.position(4).yE, 8);
}

TEST_F(LocalDetectorTest, RefusalsAndTheCaseWithoutScanNodes) {
  const std::string sig =
      "ert_Error float vlf_LocalDetector::process( const eim_ByteImage& "
      "imageA, const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA "
      ") const:\n";
  const std::vector<std::pair<int32, int32>> nodes = {{25, 25}, {55, 28}, {38, 52}};
  const egp_SpatialGraph in = graphAt(nodes);
  const eim_ByteImage image = blobs(nodes, 0, 0);
  egp_SpatialGraph out;
  // Each case below starts from a fresh detector and breaks one thing, so the message can be tied
  // to that change.
  vlf_LocalDetector detector = blobDetector(nodes);
  detector.nodeTagsE.add("extra");
  EXPECT_EQ(errorText([&] { detector.process(image, in, out); }),
            sig + "3 scan nodes, 4 tags and 3 features do not match");
  detector = blobDetector(nodes);
  detector.patchSizeE = vlf_PatchSize(9, 8);
  EXPECT_EQ(errorText([&] { detector.process(image, in, out); }),
            sig + "the 9 x 9 cascade of scan node 0 exceeds the 9 x 8 patch");
  detector = blobDetector(nodes);
  // Finite, but far beyond the 80 x 80 image.
  detector.scanNodesE[0] = ets_Float2DVec(1e6f, 25);
  EXPECT_THAT(errorText([&] { detector.process(image, in, out); }),
              HasSubstr("pixels is out of range"));
  detector = blobDetector(nodes);
  detector.scanWidthE = 0x7FFFFFFF;  // with the patch width beyond int32
  EXPECT_THAT(errorText([&] { detector.process(image, in, out); }),
              HasSubstr("pixels is out of range"));
  detector = blobDetector(nodes);
  detector.strideE = 0;
  EXPECT_EQ(errorText([&] { detector.process(image, in, out); }),
            sig + "stride 0 is below 1");
  detector = blobDetector(nodes);
  detector.refGraphE = ebs_ObjectRef();
  EXPECT_EQ(errorText([&] { detector.process(image, in, out); }),
            sig + "the detector has no reference graph");
  detector = blobDetector(nodes);
  // An object of the wrong type is attached here, unlike the empty reference above, and the
  // message has to name its type.
  detector.shapeMapE = ebs_IntObj();
  EXPECT_EQ(errorText([&] { detector.process(image, in, out); }),
            sig + "wrong shape map attached (ebs_IntObj)");
  detector = blobDetector(nodes);
  detector.featureArrE = ebs_IntObj();
  EXPECT_THAT(errorText([&] { detector.process(image, in, out); }),
              HasSubstr("featureArrE contains wrong object (ebs_IntObj)"));

  const std::string featureSig =
      "ert_Error const vlf_Feature& vlf_LocalDetector::feature( const "
      "ebs_String& tagA ) const:\n";
  detector = blobDetector(nodes);
  EXPECT_NO_THROW(detector.feature("node 2"));
  EXPECT_EQ(errorText([&] { detector.feature("nose"); }),
            featureSig + "could not find tag 'nose'");
  detector.featureArrE = ebs_ObjectRef();
  // "node 1" is a known tag, so the lookup gets past the tags and fails on the absent features.
  EXPECT_EQ(errorText([&] { detector.feature("node 1"); }),
            featureSig + "no features specified");
  EXPECT_THAT(errorText([&] { detector.specs(); }),
              HasSubstr("detector has no features"));

  // No scan nodes: the reference graph placed on the input, confidence 0.
  vlf_LocalDetector empty = blobDetector(nodes);
  empty.scanNodesE.size(0, false);
  empty.nodeTagsE.free();
  empty.featureArrE = ebs_ObjectList();
  empty.specsE = vlf_Specs();
  // Compared exactly with 0: having nothing to scan is an accepted input and not an error.
  EXPECT_EQ(empty.process(image, in, out), 0);
  EXPECT_NEAR(out.position(1).xE, in.position(1).xE, 1e-3);
}

TEST_F(LocalDetectorTest, StoredFormsAndTheScanDataLayout) {
  vlf_LocalDetector detector = blobDetector({{25, 25}, {55, 28}});
  detector.strideE = 2;
  detector.outlierDistanceE = 3;
  const std::string written = text(detector);
  EXPECT_THAT(written, HasSubstr("scan nodes:\n\"node 0\" ( 25.5, 25.5 )\n"));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_LocalDetector back = roundTrip(detector, kind);
    // The detectors are compared through their written text, so a field lost on reading shows up
    // as a difference.
    EXPECT_EQ(text(back, kind), text(detector, kind));
  }
  // 1.00 has no stride and dense conf thr.
  std::string old = written;
  // Only the first "1.01" is replaced, which is taken to be the detector's own version at the head
  // of the text.
  old.replace(old.find("1.01"), 4, "1.00");
  for (const char* label : {"stride =", "dense conf thr ="}) {
    const size_t at = old.find(label);
    // Erases from the label through the line break, so no blank line stays behind.
    old.erase(at, old.find('\n', at) + 1 - at);
  }
  // The detector was written with stride 2, so reading 1 shows that the default filled in for the
  // line removed.
  EXPECT_EQ(readText<vlf_LocalDetector>(old).strideE, 1);

  // "scan data:" takes a nested detector's feature for each tag and is
  // written back in the "scan nodes:" layout.
  vlf_LocalDetector nested = blobDetector({{10, 10}, {20, 20}});
  nested.nodeTagsE.free();
  // The tags have to include "right": the entry of that name below picks the nested feature by its
  // own tag.
  nested.nodeTagsE.add("left");
  nested.nodeTagsE.add("right");
  const size_t from = written.find("scan nodes:");
  const size_t to = written.find("stage base =");
  // Replaces everything from "scan nodes:" up to "stage base =". The entry "plain" carries no
  // feature, to show that such an entry is still read.
  const std::string data = "scan data:\n\"right\" ( 1, 2 ) feature = " +
                           text(nested) + "\"plain\" ( 3, 4 )\nend_of_data\n";
  const vlf_LocalDetector read =
      readText<vlf_LocalDetector>(written.substr(0, from) + data + written.substr(to));
  ASSERT_EQ(read.scanNodesE.size(), 2);
  EXPECT_NO_THROW(read.feature("right"));
  // The tag itself is found, so this message differs from the one for an unknown tag.
  EXPECT_THAT(errorText([&] { read.feature("plain"); }),
              HasSubstr("no feature for tag 'plain' available"));
  EXPECT_THAT(text(read), HasSubstr("scan nodes:\n\"right\" ( 1, 2 )\n"));
}

}  // namespace
