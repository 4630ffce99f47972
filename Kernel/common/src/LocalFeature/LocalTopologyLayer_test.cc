/*
 * Checks the topology layer and the detector that chains such layers, on flat synthetic images
 * where the expected numbers can be worked out by hand. Two kinds of cascade drive the tests: a
 * recording one, shared with the layer so that a test can see the scanned windows and choose the
 * answer, and a rejecting one, which leaves the prior as the sole evidence. The first tests call
 * updateDetection directly to look at scanning and weighting; later ones go through process, which
 * adds the topology fit, and then through the detector. In all of them initFeatures has to run
 * before a layer is used.
 */
#include "Kernel/common/src/LocalFeature/LocalTopologyLayer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/FaceTopology/Detection.h"
#include "Kernel/common/src/FaceTopology/Topology.h"
#include "Kernel/common/src/FaceTopology/TopologyFit.h"
#include "Kernel/common/src/FaceTopology/testing/SyntheticFace.h"
#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"
#include "Kernel/common/src/LocalFeature/LocalTopologyLayerDetector.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/Specs.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using ::testing::HasSubstr;

class LocalTopologyLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { vlf_init(); }
};

// A 5 x 5 cascade of three stages that records every window it is shown;
// the window at hitE answers with hitStageE stages passed and confidence 1,
// every other window passes all stages with confidence 0.
class WindowFeature : public vlf_Feature {
 public:
  vlf_Specs specsE;
  // A corner of (-1, -1) matches no window, because scanned windows are clipped to the image; by
  // default the feature therefore answers nowhere.
  std::pair<int32, int32> hitE{-1, -1};
  uint32 hitStageE = 3;
  // Serves as both width and height of the patch, so it decides where the scan is centred and
  // where it is clipped.
  int32 sizeE = 5;
  // Mutable because evaluate is const. It grows with each scan, so a test that looks at one scan
  // alone clears it first.
  mutable std::vector<std::pair<int32, int32>> seenE;

  int32 activeStages() const override { return 3; }
  int32 patchWidth() const override { return sizeE; }
  int32 patchHeight() const override { return sizeE; }
  const vlf_Specs& specs() const override { return specsE; }
  float activity(const vlf_Patch&) const override { return 0; }
  // The pixels are ignored and the answer depends on the window's corner alone. Windows other than
  // the hit report confidence 0 and so add no weight, even though they pass all stages.
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override {
    seenE.push_back({patchA.xE, patchA.yE});
    const bool hit = seenE.back() == hitE;
    opinionA.stageE = hit ? hitStageE : 3;
    opinionA.stagesE = 3;
    opinionA.confidenceE = hit ? 1.0f : 0.0f;
    opinionA.statusE = 0;
    return 0;
  }
  using vlf_Feature::evaluate;
  void roll(float) override {}
  void mirror(float) override {}
};

// A layer whose node 100 holds the shared feature (no copy).
void share(vlf_LocalTopologyLayer& layerA, vlf_Feature& featureA) {
  // Storing a pointer to the caller's object lets a test read seenE and change hitE, hitStageE or
  // specsE after initFeatures, without building the working features again. The feature has to be
  // declared before the layer so that it is destroyed after it.
  layerA.featureSetE.set(100).ptr(ebs_ObjectPtr(featureA));
  layerA.initFeatures(false, ebs_IntAssoc());
}

// Nodes 100, 101 and 102 in a row, 10 pixels apart. With share, node 100 alone has a feature, so
// (xA, yA) is the prediction under test and the other two nodes just complete the graph.
egp_SpatialGraph normGraph(float xA, float yA) {
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 3; ++i) {
    graph.addNode();
    graph.id(i, 100 + i);
    graph.position(i, ets_Float3DVec(xA + 10 * i, yA, 0));
  }
  return graph;
}

eim_ByteImage flat(int32 wA, int32 hA) {
  eim_ByteImage image(wA, hA, false);
  image.init(80);
  return image;
}

// A 9 x 9 one-stage cascade that passes nothing.
vlf_CompactRectFeature rejecting(float panA) {
  // The activities are all -1 while the rejection threshold is 1e9, so no window can get through
  // the single stage. The inverse area 1 / 81 belongs to the 9 x 9 patch and has to change with
  // it.
  vlf_CompactRectFeature f;
  f.patchWidthE = f.patchHeightE = 9;
  f.invAreaE = 1.0f / 81;
  vlf_CompactRectData atom;
  atom.create(9, 9, 0, 0, 3, 3, 6);
  atom.setWgtOffs(1, 24);
  ebs_FloatArr acts;
  for (int32 i = 0; i < 16; ++i) acts.add(-1.0f);
  atom.actArr(acts);
  f.atomArrE.push_back(atom);
  f.stageSizeArrE.add(1);
  f.rejThrArrE.add(1e9f);
  f.fprArrE.add(0.5f);
  vlf_Specs specs;
  specs.panE = panA;
  f.specs(specs);
  f.resetActiveStages();
  return f;
}

// Compares the scanned windows with a set built independently of the layer, then checks what the
// prior yields when no window answers.
TEST_F(LocalTopologyLayerTest, TheWindowLiesBetweenTwoParabolasAroundThePrediction) {
  const vtp_Topology topology = vtp_testing::syntheticTopology(3);
  WindowFeature feature;  // outlives the layer that shares it
  vlf_LocalTopologyLayer layer;
  layer.stageBaseE = 0.5f;
  share(layer, feature);
  vtp_Detection detection(topology.idArrE);
  const float conf =
      layer.updateDetection(flat(60, 60), topology, normGraph(30, 30), detection);

  // Patch corner (28, 28) (27.5 rounded to even), half window 6: a row c
  // away loses c^2 / 6 columns on each side.
  std::set<std::pair<int32, int32>> expected;
  // For example, row c = 4 loses 16 / 6 = 2 columns at either end and keeps 24 to 32, while row c
  // = 6 loses 6 and keeps column 28 alone.
  for (int32 c = -6; c <= 6; ++c) {
    const int32 cut = c * c / 6;
    for (int32 x = 22 + cut; x <= 34 - cut; ++x) expected.insert({x, 28 + c});
  }
  // The middle row has 13 columns and the rows 1 to 6 away have 13, 13, 11, 9, 5 and 1, which is
  // 13 + 2 * 52 = 117.
  EXPECT_EQ(expected.size(), 117u);
  const std::set<std::pair<int32, int32>> seen(feature.seenE.begin(),
                                               feature.seenE.end());
  EXPECT_EQ(seen, expected);
  // The set above would hide repeats; the equal length of the raw list shows that no window is
  // evaluated twice.
  EXPECT_EQ(feature.seenE.size(), 117u);

  // Nothing answered: the prior alone, at the prediction with covariance
  // activity * std dev^2 / 2 / precision = 25; the confidence is the prior
  // activity.
  EXPECT_FLOAT_EQ(conf, 1);
  EXPECT_FLOAT_EQ(detection.pos(0).xE, 30);
  EXPECT_FLOAT_EQ(detection.pos(0).yE, 30);
  EXPECT_NEAR(detection.prec(0).xE, 1.0f / 25, 1e-6);
  EXPECT_NEAR(detection.prec(0).yE, 0, 1e-6);
  EXPECT_NEAR(detection.prec(0).zE, 1.0f / 25, 1e-6);
  EXPECT_EQ(detection.prec(1).xE, 0);  // no feature for node 101

  // Near the border the window is clipped to the image.
  feature.seenE.clear();
  // The corners 0.5 and 54.5 round to the even 0 and 54, so unclipped the scan would cover columns
  // -6 to 6 and rows 48 to 60. The last corner at which a 5-pixel patch fits into 60 is 55.
  layer.updateDetection(flat(60, 60), topology, normGraph(3, 57), detection);
  for (const auto& seen : feature.seenE) {
    EXPECT_GE(seen.first, 0);
    EXPECT_LE(seen.first, 55);
    EXPECT_LE(seen.second, 55);
  }
  EXPECT_FALSE(feature.seenE.empty());
}

TEST_F(LocalTopologyLayerTest, EachCascadeIsClippedWithItsOwnPatchSize) {
  // A landmark whose second cascade is larger than its first: the larger
  // one's windows still end inside the image.
  const vtp_Topology topology = vtp_testing::syntheticTopology(3);
  WindowFeature small, large;  // outlive the layer that shares them
  large.sizeE = 21;
  ebs_ObjectArr both;
  vlf_LocalTopologyLayer layer;
  both.add().ptr(ebs_ObjectPtr(small));
  both.add().ptr(ebs_ObjectPtr(large));
  layer.featureSetE.set(100).ptr(ebs_ObjectPtr(both));
  layer.initFeatures(false, ebs_IntAssoc());
  vtp_Detection detection(topology.idArrE);
  layer.updateDetection(flat(40, 40), topology, normGraph(30, 30), detection);
  ASSERT_FALSE(large.seenE.empty());
  // The last corner at which the large patch fits is 40 - 21 = 19. Clipping with the small patch's
  // size would allow corners up to 35 and let the large windows run over the edge.
  for (const auto& seen : large.seenE) {
    EXPECT_LE(seen.first, 40 - 21);
    EXPECT_LE(seen.second, 40 - 21);
  }
  // Placed by its own half size: corner 30 - 10.5 -> 20 (ties to even),
  // columns 14 to 19 (the last that fits), so rows 14 and 15 lose all
  // their columns to the parabolas and row 16 is the first scanned.
  EXPECT_EQ(large.seenE.front().second, 16);
  // The parabolas cut inwards from the clipped columns 14 to 19: row 15 is 5 away from the centre
  // row and loses 25 / 6 = 4 at either end, leaving none, while row 16 loses 16 / 6 = 2 and keeps
  // columns 16 and 17.
  EXPECT_EQ(large.seenE.back().second, 19);
  EXPECT_FALSE(small.seenE.empty());

  // A negative scan width scans nothing; the prior still places the node.
  small.seenE.clear();
  large.seenE.clear();
  layer.scanWidthE = -40;
  // Without the reset, evidence from the scan above would still be in the record and the position
  // would not show the prior alone.
  detection.reset();
  // The prior counts once for each cascade in pose range, so two cascades give 2 although no
  // window was evaluated.
  EXPECT_FLOAT_EQ(
      layer.updateDetection(flat(40, 40), topology, normGraph(30, 30), detection), 2);
  EXPECT_TRUE(small.seenE.empty());
  EXPECT_TRUE(large.seenE.empty());
  EXPECT_FLOAT_EQ(detection.pos(0).xE, 30);
}

// Follows a single answer through the weighting: first at full weight, then with stages missed,
// then in cases where it must not count, and last against older evidence for the same node.
TEST_F(LocalTopologyLayerTest, AnswersPullTheDetectionWeightedByMissedStages) {
  const vtp_Topology topology = vtp_testing::syntheticTopology(3);
  WindowFeature feature;  // outlives the layer that shares it
  vlf_LocalTopologyLayer layer;
  layer.stageBaseE = 0.5f;
  // The 5 x 5 window at this corner has its centre at (33.5, 31.5), and the prediction is (30,
  // 30).
  feature.hitE = {31, 29};  // centre offset (3.5, 1.5) from the prediction
  share(layer, feature);
  vtp_Detection detection(topology.idArrE);
  float conf =
      layer.updateDetection(flat(60, 60), topology, normGraph(30, 30), detection);
  // Weight 1 at the hit and the prior of activity 1 at the prediction.
  EXPECT_FLOAT_EQ(conf, 2);
  // The mean of the hit and the prior at equal weight: 30 + (1 * 3.5 + 1 * 0) / 2 = 31.75, and
  // likewise 30 + 1.5 / 2 = 30.75.
  EXPECT_NEAR(detection.pos(0).xE, 31.75f, 1e-4);
  EXPECT_NEAR(detection.pos(0).yE, 30.75f, 1e-4);
  // Covariance as the weighted mean square minus the squared mean: the hit adds 3.5^2, the prior
  // its own spread of 5000, and 2 is the total weight. That gives (2506.125 - 3.0625) / 200, about
  // 12.5. The mixed term has no 5000 because the prior is isotropic.
  const double cxx = ((3.5 * 3.5 + 5000) / 2 - 1.75 * 1.75) / 200;
  const double cyy = ((1.5 * 1.5 + 5000) / 2 - 0.75 * 0.75) / 200;
  const double cxy = (3.5 * 1.5 / 2 - 1.75 * 0.75) / 200;
  const double det = cxx * cyy - cxy * cxy;
  // The record holds the inverse of the 2 x 2 covariance, with xE, yE and zE as its xx, xy and yy
  // entries; hence the swapped diagonal and the negated mixed term.
  EXPECT_NEAR(detection.prec(0).xE, cyy / det, 1e-5);
  EXPECT_NEAR(detection.prec(0).yE, -cxy / det, 1e-6);
  EXPECT_NEAR(detection.prec(0).zE, cxx / det, 1e-5);

  // One stage passed of three: two missed, weight 0.5^2.
  feature.hitStageE = 1;
  detection.reset();
  conf = layer.updateDetection(flat(60, 60), topology, normGraph(30, 30), detection);
  EXPECT_FLOAT_EQ(conf, 1.25f);
  // The weaker hit pulls less: 3.5 * 0.25 / 1.25 = 0.7, so the node lands at 30.7 instead of
  // 31.75.
  EXPECT_NEAR(detection.pos(0).xE, 30 + 3.5f * 0.25f / 1.25f, 1e-4);

  // More stages than the cascade has: no weight table entry, not counted.
  feature.hitStageE = 4;
  detection.reset();
  EXPECT_FLOAT_EQ(
      layer.updateDetection(flat(60, 60), topology, normGraph(30, 30), detection), 1);

  // A stage base outside (0, 1): only whole cascades... none here count.
  layer.stageBaseE = 2;
  feature.hitStageE = 3;
  detection.reset();
  // The hit passes all three stages here and is still left out, so the result is the prior's 1.
  // priorLayer uses the same setting to switch answers off.
  EXPECT_FLOAT_EQ(
      layer.updateDetection(flat(60, 60), topology, normGraph(30, 30), detection), 1);
  EXPECT_FLOAT_EQ(detection.pos(0).xE, 30);

  // Replacing detections drops what the node had before.
  layer.stageBaseE = 0.5f;
  detection.reset();
  // A precision of 100 would far outweigh the roughly 0.08 (1 / 12.5) that the hit and the prior
  // reach together. Getting 31.75 again shows that the old entry was dropped and not averaged in.
  detection.addPrec(0, 0, 0, 100, 0, 100);
  layer.replaceDetectionsE = true;
  layer.updateDetection(flat(60, 60), topology, normGraph(30, 30), detection);
  EXPECT_NEAR(detection.pos(0).xE, 31.75f, 1e-4);
}

// A skipped cascade contributes nothing at all, not even its prior: no window is scanned, the
// confidence is 0 and the node's precision stays 0.
TEST_F(LocalTopologyLayerTest, FeaturesOutsideThePoseRangeAreSkipped) {
  const vtp_Topology topology = vtp_testing::syntheticTopology(3);
  WindowFeature feature;  // outlives the layer that shares it
  vlf_LocalTopologyLayer layer;
  layer.maxPanDevE = 30;
  feature.specsE.panE = 40;
  share(layer, feature);
  vtp_Detection detection(topology.idArrE);
  EXPECT_EQ(layer.updateDetection(flat(60, 60), topology, normGraph(30, 30), detection),
            0);
  EXPECT_TRUE(feature.seenE.empty());
  EXPECT_EQ(detection.prec(0).xE, 0);
  // The specs are consulted during the update, so the change takes effect without another
  // initFeatures; 20 lies within the limit of 30.
  feature.specsE.panE = 20;
  EXPECT_EQ(layer.updateDetection(flat(60, 60), topology, normGraph(30, 30), detection),
            1);
}

// With mirroring on, a turned cascade also serves the opposite side of the face, with its pan
// negated. The partner node is found through the names in the id assoc, so the left eye's cascade
// turns up at the right eye.
TEST_F(LocalTopologyLayerTest, TurnedFeaturesGetMirroredCopiesForThePartnerNode) {
  ebs_IntAssoc assoc;
  assoc.add(ebs_String("LeftEye"), 100);
  assoc.add(ebs_String("RightEye"), 101);
  assoc.add(ebs_String("Nose"), 102);
  vlf_LocalTopologyLayer layer;
  layer.featureSetE.set(100, rejecting(30));
  ebs_ObjectArr pair;
  // Of these two, the frontal one gets no mirrored copy and the one at -20 does, which makes three
  // working cascades for node 102.
  pair.add(rejecting(0));
  pair.add(rejecting(-20));
  layer.featureSetE.set(102, pair);

  layer.initFeatures(true, assoc);
  // (Keys are int64: a plain int would pick the by-index lookup.)
  const ebs_ObjectISet& working = layer.workingFeatures();
  ASSERT_TRUE(working.contains(100));
  ASSERT_TRUE(working.contains(101));
  // The set holds a bare cascade for node 100, yet the working features hold an array. The
  // mirrored copy goes to node 101, so this array still has one entry.
  EXPECT_EQ(static_cast<const ebs_ObjectArr&>(working.object(int64(100))).size(), 1);
  const auto& mirrored = static_cast<const vlf_Feature&>(
      *static_cast<const ebs_ObjectArr&>(working.object(int64(101))).objectPtr(0).ptr());
  EXPECT_FLOAT_EQ(mirrored.specs().panE, -30);
  // The nose has no partner: its turned cascade is mirrored onto itself.
  EXPECT_EQ(static_cast<const ebs_ObjectArr&>(working.object(int64(102))).size(), 3);

  // A second run rebuilds the working features from featureSetE: node 101 disappears again and
  // node 102 is back to the two cascades it was given.
  layer.initFeatures(false, assoc);
  EXPECT_FALSE(layer.workingFeatures().contains(101));
  EXPECT_EQ(static_cast<const ebs_ObjectArr&>(layer.workingFeatures().object(int64(102))).size(),
            2);

  layer.featureSetE.set(103, ebs_IntObj(4));
  EXPECT_THAT(errorText([&] { layer.initFeatures(true, assoc); }),
              HasSubstr(":\nunhandled feature (ebs_IntObj)"));
}

// A layer whose result depends on the graph and the prior alone, with one frontal cascade on each
// of nodes 100 to 102. The working features are not built here, so the caller has to run
// initFeatures before process.
vlf_LocalTopologyLayer priorLayer() {
  vlf_LocalTopologyLayer layer;
  layer.topologyFitE = vtp_TopologyFit();
  layer.refDistanceE = vde_RefDistance(100, 101, 20);
  layer.featureSetE.set(100, rejecting(0));
  layer.featureSetE.set(101, rejecting(0));
  layer.featureSetE.set(102, rejecting(0));
  layer.stageBaseE = 2;  // nothing counts: the prior alone
  return layer;
}

TEST_F(LocalTopologyLayerTest, APriorOnlyPassKeepsAGraphTheTopologyFits) {
  const vtp_Topology topology = vtp_testing::syntheticTopology(4);
  vlf_LocalTopologyLayer layer = priorLayer();
  layer.initFeatures(false, ebs_IntAssoc());
  vtp_Topology scaled(topology);
  // Scaling the topology with the layer's own reference distance and taking the graph from it
  // gives a graph that the fit can reproduce, so any movement beyond the tolerance comes from the
  // layer.
  scaled.scale(layer.refDistanceE);
  egp_SpatialGraph graph = scaled.graph();
  graph.moveXY(ets_Float2DVec(60, 50), ebs_BitField(0xFFFFFFFFu));
  const egp_SpatialGraph before = graph;
  vtp_Detection detection;
  const float conf = layer.process(flat(120, 100), topology, graph, detection);
  // Three nodes with one cascade each, and a prior activity of 1 for each cascade.
  EXPECT_FLOAT_EQ(conf, 3);
  // The record was passed in empty; process brings it to the topology's four nodes.
  EXPECT_EQ(detection.size(), 4);
  for (int32 i = 0; i < 4; ++i) {
    EXPECT_NEAR(graph.position(i).xE, before.position(i).xE, 0.5f) << i;
    EXPECT_NEAR(graph.position(i).yE, before.position(i).yE, 0.5f) << i;
  }
  // The detections are mapped back into the image.
  EXPECT_NEAR(detection.pos(0).xE, before.position(0).xE, 0.5f);
  EXPECT_EQ(detection.prec(3).xE, 0);  // node 103 has no feature
}

TEST_F(LocalTopologyLayerTest, AFailedFitLeavesTheGraphAsItCame) {
  // Every cascade is outside the pose range: no detection, and the
  // isotropic fit has nothing to solve.
  const vtp_Topology topology = vtp_testing::syntheticTopology(4);
  vlf_LocalTopologyLayer layer = priorLayer();
  vtp_TopologyFit fit;
  fit.isotropicFitE = true;
  layer.topologyFitE = fit;
  layer.featureSetE.set(100, rejecting(50));
  layer.featureSetE.remove(101);
  layer.featureSetE.remove(102);
  layer.maxPanDevE = 10;
  layer.initFeatures(false, ebs_IntAssoc());
  egp_SpatialGraph graph = topology.graph();
  graph.moveXY(ets_Float2DVec(60, 50), ebs_BitField(0xFFFFFFFFu));
  // A matrix that is neither the identity nor of unit scale, so that a pose written by the fit
  // would show. The comparisons below are exact, because the graph must not be touched at all.
  graph.principalMatE = ets_Float3DMat(0.9f, 0, 0, 0, 0.9f, 0, 0, 0, 0.9f);
  const egp_SpatialGraph before = graph;
  vtp_Detection detection;
  EXPECT_EQ(layer.process(flat(120, 100), topology, graph, detection), 0);
  for (int32 i = 0; i < 4; ++i) {
    EXPECT_EQ(graph.position(i).xE, before.position(i).xE) << i;
    EXPECT_EQ(graph.position(i).yE, before.position(i).yE) << i;
  }
  EXPECT_EQ(graph.principalMatE.m00E, 0.9f);
}

// Takes the checks in process one after another. Each setting is restored before the next one is
// broken, so that the message can come from the intended check alone.
TEST_F(LocalTopologyLayerTest, ProcessRefusals) {
  const vtp_Topology topology = vtp_testing::syntheticTopology(3);
  egp_SpatialGraph graph = topology.graph();
  vtp_Detection detection;
  // The whole text is compared, so the signature, including its spacing, is part of what the code
  // has to keep.
  const std::string sig =
      "ert_Error float vlf_LocalTopologyLayer::process( const eim_ByteImage& "
      "imageA, const vtp_Topology& topologyA, egp_SpatialGraph& graphA, "
      "vtp_Detection& detectionA ) const:\n";
  vlf_LocalTopologyLayer layer = priorLayer();
  EXPECT_EQ(errorText([&] { layer.process(flat(60, 60), topology, graph, detection); }),
            sig + "no working features available (was initFeatures() executed?)");
  layer.initFeatures(false, ebs_IntAssoc());
  for (int32 height : {1, 0, -2}) {
    layer.scanHeightE = height;
    EXPECT_EQ(errorText([&] { layer.process(flat(60, 60), topology, graph, detection); }),
              sig + "scan height " + std::to_string(height) + " is too small");
  }
  layer.scanHeightE = 12;
  // A topology scaled far out of proportion gives no normalised image.
  layer.refDistanceE = vde_RefDistance(100, 101, 1e9f);
  EXPECT_THAT(
      errorText([&] { layer.process(flat(60, 60), topology, graph, detection); }),
      HasSubstr("pixels is out of range"));
  layer.refDistanceE = vde_RefDistance(100, 101, 20);
  layer.topologyFitE = ebs_IntObj();
  EXPECT_EQ(errorText([&] { layer.process(flat(60, 60), topology, graph, detection); }),
            sig + "missing or incorrect topology fit");
}

TEST_F(LocalTopologyLayerTest, StoredFormIsAKeyedBlockAndCopiesDropWorkingFeatures) {
  vlf_LocalTopologyLayer layer = priorLayer();
  layer.scanWidthE = 8;
  layer.precisionE = 50;
  layer.replaceDetectionsE = true;
  // Once read, the feature set's blocks are merged; from then on the form
  // is stable.
  layer = roundTrip(layer, esm_IO_ASCII);
  // Compares stored text instead of fields, so a field lost or altered on the way shows up in
  // either format.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(layer, kind), kind), text(layer, kind));
  }
  std::string stored = text(layer);
  EXPECT_THAT(stored, HasSubstr("scan width =         8"));
  // Keys in another order read the same.
  const size_t at = stored.find("precision =");
  // Takes the line together with its newline, so that erasing and inserting it moves a whole line
  // and leaves no gap.
  const std::string line = stored.substr(at, stored.find('\n', at) + 1 - at);
  std::string moved = stored;
  moved.erase(at, line.size());
  moved.insert(moved.find("topology fit ="), line);
  EXPECT_EQ(text(readText<vlf_LocalTopologyLayer>(moved)), stored);
  std::string unknown = stored;
  unknown.insert(unknown.find("topology fit ="), "colour = 3\n");
  // errorText gives "no error" when nothing is thrown, so this asks for a refusal without fixing
  // its wording.
  EXPECT_NE(errorText([&] { readText<vlf_LocalTopologyLayer>(unknown); }), "no error");

  layer.initFeatures(false, ebs_IntAssoc());
  EXPECT_TRUE(layer.hasWorkingFeatures());
  const vlf_LocalTopologyLayer copy(layer);
  // Working features do not travel with a copy, which is why the detector runs initFeatures at the
  // end of its assignment.
  EXPECT_FALSE(copy.hasWorkingFeatures());
  EXPECT_EQ(copy.scanWidthE, 8);
}

// The id assoc is needed even for a detector without layers, because initFeatures and with it any
// copy throws without one. Mirroring stays on by default but adds nothing here, as the layers'
// cascades are all frontal.
vlf_LocalTopologyLayerDetector detector(int32 layersA) {
  vlf_LocalTopologyLayerDetector d;
  d.topologyE = vtp_testing::syntheticTopology(4);
  ebs_IntAssoc assoc;
  assoc.add(ebs_String("LeftEye"), 100);
  assoc.add(ebs_String("RightEye"), 101);
  d.idAssocE = assoc;
  for (int32 i = 0; i < layersA; ++i) d.layerArrE.add(priorLayer());
  d.initFeatures();
  return d;
}

TEST_F(LocalTopologyLayerTest, DetectorSumsItsLayersAndNormalisesThePose) {
  const vlf_LocalTopologyLayerDetector none = detector(0);
  egp_SpatialGraph in = vtp_testing::syntheticTopology(4).graph();
  in.principalMatE = ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2);
  egp_SpatialGraph out;
  // With no layers the graph passes through, apart from the scaling of its matrix: a first row of
  // length 2 is brought to 1.
  EXPECT_EQ(none.process(flat(60, 60), in, out), 0);
  EXPECT_NEAR(out.principalMatE.xRow().norm(), 1, 1e-6);
  EXPECT_FLOAT_EQ(out.position(2).xE, in.position(2).xE);

  const vlf_LocalTopologyLayerDetector two = detector(2);
  vtp_Topology scaled = vtp_testing::syntheticTopology(4);
  scaled.scale(vde_RefDistance(100, 101, 20));
  in = scaled.graph();
  in.moveXY(ets_Float2DVec(60, 50), ebs_BitField(0xFFFFFFFFu));
  // Each layer yields 3 as in the prior-only test, and the detector adds the two without
  // averaging.
  EXPECT_FLOAT_EQ(two.process(flat(120, 100), in, out), 6);
  EXPECT_NEAR(out.position(1).xE, in.position(1).xE, 0.5f);
  EXPECT_NEAR(out.principalMatE.xRow().norm(), 1, 1e-5);
}

TEST_F(LocalTopologyLayerTest, DetectorRefusalsAndStoredForm) {
  vlf_LocalTopologyLayerDetector d = detector(1);
  EXPECT_TRUE(static_cast<const vlf_LocalTopologyLayer&>(
                  *d.layerArrE.objectPtr(0).ptr())
                  .hasWorkingFeatures());
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_LocalTopologyLayerDetector read = roundTrip(d, kind);
    EXPECT_EQ(text(read, kind), text(d, kind));
    // Shows that reading ends in initFeatures, since working features are not part of the stored
    // form.
    EXPECT_TRUE(static_cast<const vlf_LocalTopologyLayer&>(
                    *read.layerArrE.objectPtr(0).ptr())
                    .hasWorkingFeatures());
  }

  vlf_LocalTopologyLayerDetector noAssoc;
  noAssoc.topologyE = vtp_testing::syntheticTopology(4);
  EXPECT_EQ(errorText([&] { vlf_LocalTopologyLayerDetector copy(noAssoc); }),
            "ert_Error void vlf_LocalTopologyLayerDetector::initFeatures():\n"
            "missing or incorrect idAssocE");
  // Reading runs it too: a default detector does not read back.
  EXPECT_THAT(errorText([&] {
                readText<vlf_LocalTopologyLayerDetector>(
                    text(vlf_LocalTopologyLayerDetector()));
              }),
              HasSubstr("missing or incorrect idAssocE"));

  vlf_LocalTopologyLayerDetector noTopology = detector(0);
  // Copying and initFeatures do not look at the topology, so its absence comes to light in
  // process.
  noTopology.topologyE = ebs_ObjectRef();
  egp_SpatialGraph out;
  EXPECT_THAT(errorText([&] {
                noTopology.process(flat(60, 60), egp_SpatialGraph(), out);
              }),
              HasSubstr(":\nmissing or incorrect topologyE"));

  vlf_LocalTopologyLayerDetector wrong = detector(0);
  // Added after initFeatures has run, so the entry gets past that check; writing accepts it too,
  // and the refusal comes on reading.
  wrong.layerArrE.add(ebs_IntObj(1));
  EXPECT_THAT(errorText([&] { readText<vlf_LocalTopologyLayerDetector>(text(wrong)); }),
              HasSubstr("layer 0 is no vlf_LocalTopologyLayer"));
}

}  // namespace
