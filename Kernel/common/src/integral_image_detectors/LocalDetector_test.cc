/*
 * Checks a landmark detector on small synthetic images, where the right node positions, activities
 * and confidence can be worked out by hand. Two set-ups feed it: bright squares that a real
 * rectangle feature finds, and fake features whose score per node is fixed beforehand in a static
 * score table. A detector is built by filling its public fields, with nodes, features and
 * reference graph in the same order; process() then reports through its return value, the output
 * graph and actArr(). Further cases cover merging, scaling, feature insertion, stream forms and
 * exact error texts.
 */
#include "Kernel/common/src/integral_image_detectors/LocalDetector.h"

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/integral_image_detectors/CompactRectFeature.h"
#include "Kernel/common/src/integral_image_detectors/EigenShapeMap.h"
#include "Kernel/common/src/integral_image_detectors/RectFeature.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "Kernel/common/src/integral_image_detectors/testing/Rects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

const ebs_BitField kAll(egp_RawNode::kAllGroups);

// Ids run on from firstIdA in the order of the points, so with the default a node's id equals its
// index, which expectOn() relies on.
egp_SpatialGraph graphAt(const std::vector<ets_Float2DVec>& pointsA,
                         int32 firstIdA = 0) {
  egp_SpatialGraph g;
  for (size_t i = 0; i < pointsA.size(); ++i) {
    egp_SpatialNode& node = static_cast<egp_SpatialNode&>(g.addNode());
    node.idE = firstIdA + int32(i);
    node.positionE = ets_Float3DVec(pointsA[i].xE, pointsA[i].yE, 0);
  }
  return g;
}

// The four node arrays run in parallel, so each place adds one entry to every one of them.
// Features are not added here: the caller supplies one per place, in the same order.
void addNodes(vpf_LocalDetector& detectorA,
              const std::vector<ets_Float2DVec>& pointsA) {
  for (size_t i = 0; i < pointsA.size(); ++i) {
    detectorA.nodesE.nodesE.add(pointsA[i]);
    detectorA.nodesE.namesE.add(ebs_sprintf("node %i", int(i)));
    detectorA.nodesE.statusE.add("finished");
    detectorA.nodesE.remarksE.add("r");
  }
}

// A 16 x 16 centre-surround feature: the central 8 x 8 sum minus a quarter
// of the window's sum, normalised, in 256 bins valued by their number; it
// peaks on a window centred on a bright 8 x 8 square.
vpf_RectFeature centreSurround() {
  // With squares of 200 on a ground of 100, a centred window gives 64 * 200 - 32000 / 4 = 4800
  // before normalising, a window one pixel aside 12000 - 8000 = 4000, and flat ground 6400 - 6400
  // = 0. This clear peak lets the tests demand positions to 0.01 pixel.
  vpf_RectFeature f;
  f.init(16, 16, 256);
  // Both rectangles index a table of sums with 17 entries per row, one more than the 16 pixels of
  // the window.
  std::vector<int16> idx = vpf_testing::rect(17, 4, 4, 12, 12);
  const std::vector<int16> all = vpf_testing::rect(17, 0, 0, 16, 16);
  idx.insert(idx.end(), all.begin(), all.end());
  std::vector<float> table;
  for (int32 k = 0; k < 256; ++k) table.push_back(float(k));
  f.add(2, vpf_testing::arr<ebs_ShortArr>(idx),
        vpf_testing::arr<ebs_FloatArr>(std::vector<float>{1, -0.25f}), 0.0f,
        vpf_testing::arr<ebs_FloatArr>(table));
  // One stage that rejects nothing (the compact form wants stages).
  f.rejArrE.add(-1000.0f);
  f.invalidate();
  return f;
}

// Bright 8 x 8 squares (the markers) on a flat image; the detector's scan
// nodes and reference graph sit on the markers' centres unless placed
// elsewhere.
struct Markers {
  eim_ByteImage image;
  std::vector<ets_Float2DVec> centres;

  explicit Markers(std::vector<ets_Float2DVec> centresA, int32 wA = 160,
                   int32 hA = 128)
      : centres(std::move(centresA)) {
    e27_init();
    image.size(wA, hA);
    image.init(100);
    for (const ets_Float2DVec& c : centres) {
      // A square covers c - 4 to c + 3, so c lies on the border between its two middle pixels: for
      // c = 40 it is 36 to 43, centred in the 16-pixel window 32 to 47. Nothing is clipped here,
      // so centres must keep at least 4 pixels from the image edges.
      for (int32 y = int32(c.yE) - 4; y < int32(c.yE) + 4; ++y) {
        for (int32 x = int32(c.xE) - 4; x < int32(c.xE) + 4; ++x) {
          image.arrPtrE[y * wA + x] = 200;
        }
      }
    }
  }

  vpf_LocalDetector detector(int32 scanA = 8) const {
    return detectorAt(centres, scanA);
  }

  // The places need not be the marker centres: the image stays as it is, while reference graph,
  // scan nodes and features follow placesA. That is how a test gives a node a known offset to its
  // marker.
  vpf_LocalDetector detectorAt(const std::vector<ets_Float2DVec>& placesA,
                               int32 scanA) const {
    vpf_LocalDetector d;
    d.patchWidthE = 16;
    d.patchHeightE = 16;
    d.scanWidthE = scanA;
    d.scanHeightE = scanA;
    d.refGraphE = graphAt(placesA);
    ebs_ObjectArr features;
    for (size_t i = 0; i < placesA.size(); ++i) features.add(centreSurround());
    d.featureArrE = features;
    addNodes(d, placesA);
    return d;
  }

  // The whole graph moves rigidly, so the fit of the reference graph to it can take up the shift
  // and the nodes should still end on the unshifted centres.
  egp_SpatialGraph shifted(float dxA, float dyA) const {
    egp_SpatialGraph in = graphAt(centres);
    in.moveXY(ets_Float2DVec(dxA, dyA), kAll);
    return in;
  }

  // Compares just the first placesA.size() nodes, so the output may carry more, as it does when
  // input nodes are kept. A failed ASSERT here leaves this helper only, and the calling test runs
  // on.
  void expectOn(const egp_SpatialGraph& graphA,
                const std::vector<ets_Float2DVec>& placesA) const {
    ASSERT_GE(graphA.numberOfNodes(), int32(placesA.size()));
    for (size_t i = 0; i < placesA.size(); ++i) {
      EXPECT_EQ(graphA.id(int32(i)), int32(i));
      EXPECT_NEAR(graphA.position(int32(i)).xE, placesA[i].xE, 0.01) << i;
      EXPECT_NEAR(graphA.position(int32(i)).yE, placesA[i].yE, 0.01) << i;
    }
  }
};

// Irregularly placed, so that a wrong turn or a swap of nodes cannot go unnoticed. The closest
// two, (80, 64) and (112, 88), are 40 pixels apart, which keeps a neighbour's square out of a
// node's scan.
const std::vector<ets_Float2DVec> kFive{
    {40, 40}, {120, 36}, {80, 64}, {46, 92}, {112, 88}};

// (m - (1 - mean)) / n over the non-negative activities.
float confidenceOf(const ebs_FloatArr& actsA) {
  // Computed here independently of the detector, to compare with what process() returns. The array
  // must not be empty, as its size is the divisor.
  int32 m = 0;
  float sum = 0;
  for (int32 i = 0; i < actsA.size(); ++i) {
    if (actsA[i] >= 0) {
      ++m;
      sum += actsA[i];
    }
  }
  // With no non-negative activity the mean counts as 1, so that (0 - (1 - 1)) / n comes to exactly
  // 0 and not to a negative confidence.
  const float mean = m > 0 ? sum / float(m) : 1.0f;
  return float((double(m) - (1.0 - double(mean))) / double(actsA.size()));
}

TEST(IntegralLocalDetectorTest, NodesLandOnTheMarkers) {
  const Markers markers(kFive);
  vpf_LocalDetector detector = markers.detector();
  // Three different angles, so that a mix-up of components shows in the pose checks here and after
  // the round trip.
  detector.refPoseE = ets_Float3DVec(10, 20, 5);
  const egp_SpatialGraph in = markers.shifted(3, -2);
  egp_SpatialGraph out;
  const float confidence = detector.process(markers.image, in, out);
  markers.expectOn(out, kFive);
  EXPECT_EQ(out.numberOfNodes(), 5);
  const ebs_FloatArr acts = detector.actArr();
  ASSERT_EQ(acts.size(), 5);
  for (int32 i = 0; i < 5; ++i) EXPECT_GT(acts[i], 0) << i;
  EXPECT_FLOAT_EQ(confidence, confidenceOf(acts));
  // The output's principal matrix comes from refPoseE alone, as the input graph is only shifted;
  // the comparison is exact, without tolerance.
  EXPECT_TRUE(out.principalMatE ==
              vde_poseMat(detector.refPoseE, vde_EULER_CONVENTION_0));
  EXPECT_EQ(detector.refDepthPose().xE, 10);
  EXPECT_EQ(detector.refDepthPose().yE, 20);

  // The same graph as input and output; any image kind goes through the
  // byte-image form.
  egp_SpatialGraph same = in;
  // The cast selects the overload for the general image type. Passing one graph twice requires
  // that the input is no longer needed once the output is written.
  EXPECT_FLOAT_EQ(detector.process(static_cast<const eim_Image&>(markers.image),
                                   same, same),
                  confidence);
  markers.expectOn(same, kFive);

  // The stored form carries everything the search needs.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vpf_LocalDetector back = kernel_testing::roundTrip(detector, kind);
    EXPECT_EQ(back.nodesE.namesE[4], ebs_String("node 4"));
    EXPECT_EQ(back.nodesE.remarksE[4], ebs_String("r"));
    EXPECT_EQ(back.refPoseE.zE, 5);
    // Searching with the reread detector shows that features and reference graph survived the
    // stream, which comparing single fields would not.
    EXPECT_FLOAT_EQ(back.process(markers.image, in, out), confidence);
    markers.expectOn(out, kFive);
  }
}

TEST(IntegralLocalDetectorTest, CompactFeaturesNeedContrast) {
  const Markers markers(kFive);
  vpf_LocalDetector detector = markers.detector();
  detector.compactFeaturesE = true;
  // A limit of 0.5 is refused only together with compact features; exactly 1.0, set below, is the
  // smallest value accepted.
  detector.minContrastE = 0.5f;
  egp_SpatialGraph out;
  EXPECT_EQ(errorText([&] { detector.process(markers.image, markers.shifted(3, -2), out); }),
            "ert_Error void vpf_LocalDetector::init() const:\nUse of compact "
            "features but minContrastE < 1.0When using compact features keep "
            "the contrast limit at or above 1.0 to avoid overflow");
  detector.minContrastE = 1.0f;
  detector.process(markers.image, markers.shifted(3, -2), out);
  markers.expectOn(out, kFive);
  // The features were added as plain rectangle features and are fetched again only after the
  // search, because process() replaces the contents of featureArrE by their compact form.
  const auto& features =
      dynamic_cast<const ebs_ObjectCollection&>(*detector.featureArrE.get());
  EXPECT_TRUE(features.object(0).is(vpf_COMPACT_RECT_FEATURE_ID));
}

TEST(IntegralLocalDetectorTest, OutliersAndUndetectedNodes) {
  // Seven markers around the last one, whose scan node sits 5 pixels left
  // of it: at the centroid, no turn or scaling of the fit takes up its
  // offset, 5 * 6 / 7 pixels remain.
  const std::vector<ets_Float2DVec> centres{
      {40, 40}, {150, 40}, {40, 130}, {150, 130}, {95, 40}, {95, 130}, {95, 85}};
  // The image is painted from centres, whereas reference graph and input use places. Node 6 is
  // thus expected at x = 90 and found at x = 95, while the other six match exactly.
  std::vector<ets_Float2DVec> places = centres;
  places[6].xE -= 5;
  const Markers markers(centres, 200, 170);
  // The wider scan range of 16 is needed for the search to reach a marker 5 pixels from the
  // expected place.
  vpf_LocalDetector detector = markers.detectorAt(places, 16);
  const egp_SpatialGraph in = graphAt(places);
  egp_SpatialGraph out;
  // With outlierDistanceE still at its default the far node is accepted and moves to its marker.
  detector.process(markers.image, in, out);
  EXPECT_GT(detector.actArr()[6], 0);
  EXPECT_NEAR(out.position(6).xE, 95, 0.01);

  // The remaining offset is 30 / 7, about 4.29 pixels: beyond this limit of 4, but within the 4.5
  // used at the end.
  detector.outlierDistanceE = 4;
  const float confidence = detector.process(markers.image, in, out);
  // An outlier's activity is overwritten with -1, so it also drops out of the confidence: six of
  // seven nodes count, giving (6 - (1 - mean)) / 7.
  ASSERT_EQ(detector.actArr()[6], -1.0f);
  for (int32 i = 0; i < 6; ++i) EXPECT_GT(detector.actArr()[i], 0) << i;
  EXPECT_FLOAT_EQ(confidence, confidenceOf(detector.actArr()));
  // Left out, the node follows the others (found where expected).
  markers.expectOn(out, places);

  // Reset: the node keeps the place the fit expected.
  detector.resetUndetectedPositionsE = true;
  // Both ways of placing an undetected node agree here, since the six others sit exactly where the
  // reference graph puts them.
  EXPECT_FLOAT_EQ(detector.process(markers.image, in, out), confidence);
  markers.expectOn(out, places);
  // A wider tolerance keeps it.
  detector.outlierDistanceE = 4.5f;
  detector.process(markers.image, in, out);
  EXPECT_GT(detector.actArr()[6], 0);
}

TEST(IntegralLocalDetectorTest, KeepInputNodesAndShapeMaps) {
  const Markers markers(kFive);
  vpf_LocalDetector detector = markers.detector();
  // Input nodes whose ids the reference graph lacks are then carried over behind the detected
  // ones, with id and position unchanged. Ids 240 to 242 cannot collide with the detected ids 0 to
  // 4.
  detector.keepInputNodesE = true;
  egp_SpatialGraph in = markers.shifted(3, -2);
  for (int32 k = 0; k < 3; ++k) {
    egp_SpatialNode& node = static_cast<egp_SpatialNode&>(in.addNode());
    node.idE = 240 + k;
    node.positionE = ets_Float3DVec(10.0f + float(k), 7, 0);
  }
  egp_SpatialGraph out;
  detector.process(markers.image, in, out);
  ASSERT_EQ(out.numberOfNodes(), 8);
  markers.expectOn(out, kFive);
  for (int32 k = 0; k < 3; ++k) {
    EXPECT_EQ(out.id(5 + k), 240 + k);
    EXPECT_EQ(out.position(5 + k).xE, 10.0f + float(k));
  }

  // A full orthonormal shape basis keeps the found shape (and only the
  // reference graph's nodes).
  vpf_EigenShapeMap shape;
  // Five nodes with two coordinates each make 10 dimensions, and the average holds x and y
  // alternately. The identity spans that whole space, so projecting onto it loses nothing and the
  // markers must come back unchanged; a smaller basis could shift them.
  shape.refGraphE = graphAt(kFive);
  shape.eigenMatE.identity(10);
  for (const ets_Float2DVec& c : kFive) {
    shape.avgE.add(c.xE);
    shape.avgE.add(c.yE);
  }
  detector.shapeMapE = shape;
  detector.process(markers.image, in, out);
  // keepInputNodesE is still set, yet the three extra nodes are gone: with a shape map the output
  // has the nodes of the map's graph only.
  EXPECT_EQ(out.numberOfNodes(), 5);
  markers.expectOn(out, kFive);

  // Any object can be attached; its type is checked when the search runs. A scanner serves
  // throughout these tests as the object of a wrong type.
  detector.shapeMapE = vpf_LocalScanner();
  EXPECT_NE(errorText([&] { detector.process(markers.image, in, out); })
                .find("wrong shape map attached (vpf_LocalScanner)"),
            std::string::npos);
}

// A detector whose nodes (on a ring) each score one fixed logit on a single
// window: 4 x 4 windows without scan range.
vpf_LocalDetector fixedLogits(const std::vector<float>& logitsA, int32 firstIdA) {
  // The scores go into a static table keyed by feature id, shared by all detectors built this way.
  // Each call therefore takes its own range of ids (100, 200, 300 and so on), or a later detector
  // would change the scores of an earlier one.
  e27_init();
  vpf_LocalDetector d;
  d.patchWidthE = 4;
  d.patchHeightE = 4;
  std::vector<ets_Float2DVec> places;
  ebs_ObjectArr features;
  for (size_t i = 0; i < logitsA.size(); ++i) {
    // The ring has radius 30 around (60, 50), which keeps the 4 x 4 windows inside the 120 x 100
    // noise image and spreads the nodes for the fit.
    const float angle = float(i) * 6.2831853f / float(logitsA.size());
    places.push_back(ets_Float2DVec(60 + 30 * std::cos(angle), 50 + 30 * std::sin(angle)));
    const int32 id = firstIdA + int32(i);
    const double l = logitsA[i];
    // Inverts logit = tanh(score / 200): 0.8 is stored as 100 * ln(9), about 219.7, and comes back
    // as 0.8. The logit must lie strictly between -1 and 1, as the ends give an infinite score.
    e27_TurnFeature::scores()[{id, 0}] = float(100 * std::log((1 + l) / (1 - l)));
    features.add(e27_TurnFeature(id));
  }
  d.refGraphE = graphAt(places);
  d.featureArrE = features;
  addNodes(d, places);
  return d;
}

// The fixed seed makes each run see the same pixels. Noise is used since a flat window has no
// variance to normalise by.
eim_ByteImage noise(int32 wA, int32 hA) {
  eim_ByteImage image;
  image.size(wA, hA);
  std::mt19937 rng(7);
  for (int32 i = 0; i < wA * hA; ++i) image.arrPtrE[i] = uint8(rng() & 255);
  return image;
}

TEST(IntegralLocalDetectorTest, Confidence) {
  const eim_ByteImage image = noise(120, 100);
  egp_SpatialGraph out;
  // Each run overwrites the same output graph, which only the last case looks at.
  const auto run = [&](const vpf_LocalDetector& dA, const egp_SpatialGraph& inA) {
    return dA.process(image, inA, out);
  };
  const vpf_LocalDetector tenAt08 = fixedLogits(std::vector<float>(10, 0.8f), 100);
  // The ten-node detectors all share one ring, so this reference graph serves as exact input for
  // each of them.
  const egp_SpatialGraph& ref =
      dynamic_cast<const egp_SpatialGraph&>(*tenAt08.refGraphE.get());
  // All ten count with mean 0.8: (10 - 0.2) / 10 = 0.98.
  EXPECT_NEAR(run(tenAt08, ref), 0.98, 1e-5);
  EXPECT_NEAR(tenAt08.actArr()[3], 0.8, 1e-5);
  // No node of non-negative activity: 0, however many steer.
  EXPECT_EQ(run(fixedLogits(std::vector<float>(10, -0.5f), 200), ref), 0.0f);
  // Mixed: m = 3 of 10, mean 0.5.
  const std::vector<float> mixed{0.2f, -0.1f, 0.5f, -0.2f, 0.8f,
                                 -0.3f, -0.4f, -0.5f, -0.6f, -0.7f};
  // Only 0.2, 0.5 and 0.8 count, with mean 0.5, so the result is 0.25. The negative values do not
  // lower the mean; they merely stay in the divisor.
  EXPECT_NEAR(run(fixedLogits(mixed, 300), ref), (3 - 0.5) / 10, 1e-5);

  // Four nodes, all undetected: two steer, too few for the fit; the input
  // comes back unchanged.
  const vpf_LocalDetector four = fixedLogits(std::vector<float>(4, -0.5f), 400);
  egp_SpatialGraph in(dynamic_cast<const egp_SpatialGraph&>(*four.refGraphE.get()));
  // Moved away from the reference graph, so that an output equal to the input cannot be mistaken
  // for the reference copied out.
  in.moveXY(ets_Float2DVec(5, 5), kAll);
  EXPECT_EQ(run(four, in), 0.0f);
  EXPECT_TRUE(out == in);
}

TEST(IntegralLocalDetectorTest, ScanSumsAndWeighsWindows) {
  const eim_ByteImage image = noise(40, 40);
  // Calls scan() directly, without the fit, so the predicted points are taken as given. The first
  // two nodes see the same windows and differ only in the sign of their score.
  vpf_LocalDetector d = fixedLogits({0.25f, -0.25f, 0.25f}, 500);
  // Patch 4 plus scan range 2 gives a region 6 pixels wide around 20, starting at 17. Windows
  // start at 17 and 18 on each axis, so their centres are 19 and 20.
  d.scanWidthE = 2;
  d.scanHeightE = 2;
  const ebs_ObjectArr& features =
      dynamic_cast<const ebs_ObjectArr&>(*d.featureArrE.get());
  ege_Cluster2D predicted, found;
  predicted.add(ets_Float2DVec(20, 20));
  predicted.add(ets_Float2DVec(20, 20));
  // Off the image: no window to score.
  predicted.add(ets_Float2DVec(-100, 50));
  ebs_FloatArr acts;
  // The region (17, 17)-(23, 23) holds four 4 x 4 windows.
  d.scan(image, features, predicted, found, acts);
  // Positive scores are summed over the windows, so this activity can exceed 1.
  EXPECT_NEAR(acts[0], 4 * 0.25, 1e-5);
  EXPECT_EQ(found[0].xE, 19);  // the first of equal windows, centred
  EXPECT_EQ(found[0].yE, 19);
  // Without a positive window nothing is summed: the result is -0.25, not four times that.
  EXPECT_NEAR(acts[1], -0.25, 1e-5);  // the best negative score
  EXPECT_EQ(found[1].xE, 19);
  // A node without any window keeps its predicted place, and its activity is the lowest float,
  // below whatever a scored window can give.
  EXPECT_EQ(acts[2], -FLT_MAX);
  EXPECT_EQ(found[2].xE, -100);
  EXPECT_EQ(found[2].yE, 50);
  d.weightedPositionE = true;
  d.scan(image, features, predicted, found, acts);
  // Four equal weights on centres 19 and 20 average to 19.5 on each axis.
  EXPECT_FLOAT_EQ(found[0].xE, 19.5f);  // the mean window, centred
  EXPECT_FLOAT_EQ(found[0].yE, 19.5f);
  EXPECT_EQ(found[1].xE, 19);  // nothing positive to weigh
}

TEST(IntegralLocalDetectorTest, RefusesWhatItCannotSearch) {
  const Markers markers(kFive);
  egp_SpatialGraph out;
  const egp_SpatialGraph in = markers.shifted(0, 0);
  // Each case below takes an otherwise usable detector with one flaw, and the refusal comes from
  // process(), not from setting the field.
  const auto processText = [&](const vpf_LocalDetector& dA) {
    return errorText([&] { dA.process(markers.image, in, out); });
  };
  vpf_LocalDetector none;
  none.patchWidthE = none.patchHeightE = 16;
  none.refGraphE = graphAt(kFive);
  EXPECT_NE(processText(none).find("the detector has no scan nodes"), std::string::npos);

  vpf_LocalDetector d = markers.detector();
  d.featureArrE = vpf_LocalScanner();
  EXPECT_EQ(processText(d),
            "ert_Error void vpf_LocalDetector::init() const:\nfeatureArrE "
            "contains wrong object (vpf_LocalScanner)");
  d = markers.detector();
  ebs_ObjectArr short4;
  // Four good features precede the wrong one, so the message must name its zero-based index 4.
  for (int32 i = 0; i < 4; ++i) short4.add(centreSurround());
  short4.add(vpf_LocalScanner());
  d.featureArrE = short4;
  EXPECT_NE(processText(d).find("feature 4 is no vpf_Feature (vpf_LocalScanner)"),
            std::string::npos);
  d = markers.detector();
  // Only the width is too small; the height of 16 still fits, so one side alone is enough for a
  // refusal.
  d.patchWidthE = 12;
  EXPECT_NE(processText(d).find("feature 0 (16 x 16) is larger than the patch 12 x 16"),
            std::string::npos);
}

// The detector of nodes idsA (ids of their TurnFeatures), at x = 10 i.
vpf_LocalDetector part(const std::vector<int32>& idsA) {
  // The id is encoded in the position (id 7 at x = 70), so a test can see after a merge whether
  // nodes and features still belong together. No reference graph is set, so these detectors serve
  // for bookkeeping and not for a search.
  e27_init();
  vpf_LocalDetector d;
  d.patchWidthE = d.patchHeightE = 4;
  d.scanWidthE = 3;
  d.scanHeightE = 5;
  std::vector<ets_Float2DVec> places;
  ebs_ObjectArr features;
  for (int32 id : idsA) {
    places.push_back(ets_Float2DVec(10.0f * float(id), 5));
    features.add(e27_TurnFeature(id));
  }
  addNodes(d, places);
  d.featureArrE = features;
  return d;
}

// The reference casts throw on a feature of another type, so a wrong entry fails the test rather
// than being skipped.
std::vector<int32> featureIds(const vpf_LocalDetector& dA) {
  std::vector<int32> ids;
  const auto& features = dynamic_cast<const ebs_ObjectCollection&>(*dA.featureArrE.get());
  for (int32 i = 0; i < features.size(); ++i) {
    ids.push_back(dynamic_cast<const e27_TurnFeature&>(features.object(i)).idE);
  }
  return ids;
}

TEST(IntegralLocalDetectorTest, MergeAndCreate) {
  vpf_LocalDetector d = part({1, 2, 3});
  // Merging appends the other's nodes and features behind the existing ones, in order, and every
  // node array has to grow with them.
  d.merge(part({4, 5, 6, 7}));
  EXPECT_EQ(d.nodesE.size(), 7);
  EXPECT_EQ(featureIds(d), (std::vector<int32>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(d.nodesE.nodesE[6].xE, 70);
  EXPECT_EQ(d.nodesE.remarksE.size(), 7);

  // A collection assigned is created: the first, the others merged.
  ebs_ObjectList parts;
  parts.add(part({1, 2}));
  parts.add(part({3}));
  parts.add(part({4, 5}));
  vpf_LocalDetector created;
  // Settings such as the scan height come from the parts, which must agree on them, as the
  // mismatch table below shows.
  created = parts;
  EXPECT_EQ(featureIds(created), (std::vector<int32>{1, 2, 3, 4, 5}));
  EXPECT_EQ(created.scanHeightE, 5);

  const char kMerge[] =
      "ert_Error void vpf_LocalDetector::merge( const vde_LocalDetector& "
      "detectorA ):\n";
  // Each entry spoils one setting of the detector to be merged and names the expected complaint.
  // The lambdas capture nothing, so they convert to plain function pointers.
  const struct {
    void (*change)(vpf_LocalDetector&);
    const char* what;
  } mismatches[] = {
      {[](vpf_LocalDetector& dA) { dA.patchWidthE = 5; }, "patchWidthE differs"},
      {[](vpf_LocalDetector& dA) { dA.patchHeightE = 5; }, "patchHeightE differs"},
      {[](vpf_LocalDetector& dA) { dA.scanWidthE = 5; }, "scanWidthE differs"},
      {[](vpf_LocalDetector& dA) { dA.scanHeightE = 6; }, "scanHeightE differs"},
      {[](vpf_LocalDetector& dA) { dA.interpolatedWarpingE = false; },
       "interpolatedWarpingE differs"},
      {[](vpf_LocalDetector& dA) { dA.warpScaleThresholdE = 2.0001f; },
       "warpScaleThresholdE differs"},
      {[](vpf_LocalDetector& dA) { dA.featureArrE.free(); },
       "the other detector holds no feature collection"},
  };
  for (const auto& m : mismatches) {
    // Both detectors are built anew for each entry, so that one change cannot hide behind an
    // earlier one.
    vpf_LocalDetector other = part({9});
    m.change(other);
    vpf_LocalDetector target = part({8});
    EXPECT_EQ(errorText([&] { target.merge(other); }), std::string(kMerge) + m.what);
    // The checks must come before the first append, or a refused merge would leave nodes without
    // their features.
    EXPECT_EQ(target.nodesE.size(), 1);  // nothing changed
  }
  vpf_LocalDetector untrained = part({8});
  untrained.featureArrE.free();
  EXPECT_EQ(errorText([&] { untrained.merge(part({9})); }),
            std::string(kMerge) + "this detector holds no feature collection");
  EXPECT_EQ(errorText([&] { d.merge(vde_LocalDetectorSequence()); }),
            std::string(kMerge) + "Incorrect detector (vde_LocalDetectorSequence)");

  const char kCreate[] =
      "ert_Error void vpf_LocalDetector::create( const ebs_ObjectCollection& "
      "detectorArrE ) const:\n";
  EXPECT_EQ(errorText([&] { d.create(ebs_ObjectArr()); }),
            std::string(kCreate) + "array is empty");
  // The bad element stands last, behind three valid parts. The assignment must fail as a whole,
  // and d keeps its seven nodes instead of a partly merged result.
  parts.add(vpf_LocalScanner());
  EXPECT_EQ(errorText([&] { d = parts; }),
            std::string(kCreate) + "invalid detector in array (vpf_LocalScanner)");
  EXPECT_EQ(d.nodesE.size(), 7);
  // Even a single detector, with nothing to merge, is refused when it has no feature collection.
  ebs_ObjectArr lone;
  lone.add(untrained);
  EXPECT_NE(errorText([&] { d.create(lone); }).find("holds no feature collection"),
            std::string::npos);
}

TEST(IntegralLocalDetectorTest, ScaleAndInsertFeatures) {
  vpf_LocalDetector d = part({1, 2, 3});
  d.scanWidthE = 5;
  d.scanHeightE = 7;
  d.outlierDistanceE = 3;
  d.refGraphE = graphAt({{10, 4}, {20, 6}});
  // Trained features forbid scaling by anything but 1.
  d.scale(1.0f);
  EXPECT_EQ(errorText([&] { d.scale(2.0f); }),
            "ert_Error void vpf_LocalDetector::scale( float factorA ):\ncannot "
            "scale a detector that contains trained features");
  // Without features, lengths in image pixels are doubled: scan range, outlier distance, node
  // places and reference graph. The patch size stays at 4.
  d.featureArrE.free();
  d.scale(2.0f);
  EXPECT_EQ(d.scanWidthE, 10);
  EXPECT_EQ(d.scanHeightE, 14);
  EXPECT_EQ(d.outlierDistanceE, 6);
  EXPECT_EQ(d.patchWidthE, 4);
  EXPECT_EQ(d.nodesE.nodesE[2].xE, 60);
  EXPECT_EQ(dynamic_cast<const egp_SpatialGraph&>(*d.refGraphE.get()).position(1).yE, 12);

  // Flat: one feature per node; sets: one feature per set.
  d.nodesE.statusE[1] = "open";
  d.insertFeature(1, e27_TurnFeature(42), "eye");
  EXPECT_EQ(d.nodesE.namesE[1], ebs_String("eye"));
  EXPECT_EQ(d.nodesE.statusE[1], ebs_String("finished"));
  const auto& flat = dynamic_cast<const ebs_ObjectArr&>(*d.featureArrE.get());
  // The first insertion creates an array with a slot for each of the three nodes; slots not yet
  // filled hold null.
  ASSERT_EQ(flat.size(), 3);
  EXPECT_TRUE(flat.objectPtr(0).isNull());
  EXPECT_EQ(dynamic_cast<const e27_TurnFeature&>(flat.object(1)).idE, 42);

  vpf_LocalDetector sets = part({1, 2, 3});
  sets.featureArrE.free();
  ebs_ObjectArr pair;
  pair.add(e27_TurnFeature(7));
  pair.add(e27_TurnFeature(8));
  sets.insertFeature(2, pair, "nose");
  const auto& outer = dynamic_cast<const ebs_ObjectArr&>(*sets.featureArrE.get());
  // For sets the outer index is the position within the inserted pair and the inner index is the
  // node: id 8, second of the pair, ends up at [1][2].
  ASSERT_EQ(outer.size(), 2);
  const auto& second = dynamic_cast<const ebs_ObjectArr&>(outer.object(1));
  ASSERT_EQ(second.size(), 3);
  EXPECT_EQ(dynamic_cast<const e27_TurnFeature&>(second.object(2)).idE, 8);
}

// The text of objectA without its trailing line break.
template <class T>
std::string inline_(const T& objectA) {
  // Line breaks at the end are stripped so that the text can follow a label and the caller can add
  // exactly one break itself.
  std::string t = kernel_testing::text(objectA);
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

TEST(IntegralLocalDetectorTest, ReadsOlderForms) {
  e27_init();
  // Version 1.01: a PCA model and its dimension, the older node block, an
  // inactive node (dropped with its feature).
  ebs_ObjectSet pca;
  // Three graph nodes with two coordinates each give the dimension 6. Matrix, average and graph
  // lie under number keys, from which reading builds a vpf_EigenShapeMap.
  ets_FloatMat basis;
  basis.identity(6);
  ets_FloatVec avg;
  for (int32 i = 0; i < 6; ++i) avg.add(float(i));
  pca.insert(515, basis);
  pca.insert(516, avg);
  pca.insert(2, graphAt({{1, 2}, {3, 4}, {5, 7}}));
  ebs_ObjectArr features;
  for (int32 id : {1, 2, 3}) features.add(e27_TurnFeature(id));
  // A node line holds status, name, remark and position. The inactive node, status "-", stands in
  // the middle, so dropping it without its feature would pair node "c" with feature 2.
  const std::string v101 =
      "vpf_LocalDetector 1.01\n"
      "patch width = 4\npatch height = 4\nscan width = 2\nscan height = 3\n"
      "interpolated warping = false\nwarp scale threshold = 1.5\n"
      "ref graph = " + inline_(graphAt({{1, 2}, {3, 4}, {5, 7}})) + "\n"
      "feature arr = " + inline_(features) + "\n"
      "outlier distance = 2.5\n"
      "pca map = " + inline_(pca) + "\n"
      "dim pca sub space = 6\n"
      "scan nodes:\n"
      "\"finished\" \"a\" \"\" " + inline_(ets_Float2DVec(1, 2)) + "\n"
      "\"-\" \"b\" \"off\" " + inline_(ets_Float2DVec(3, 4)) + "\n"
      "\"finished\" \"c\" \"x\" " + inline_(ets_Float2DVec(5, 7)) + "\n"
      "end_of_nodes\n"
      "weighted position = true\nreset undetected positions = false\n"
      "keep input nodes = true\ncompact features = false\nmin contrast = 0.25\n";
  const vpf_LocalDetector d = kernel_testing::readText<vpf_LocalDetector>(v101);
  EXPECT_EQ(d.scanHeightE, 3);
  EXPECT_FALSE(d.interpolatedWarpingE);
  EXPECT_EQ(d.warpScaleThresholdE, 1.5f);
  EXPECT_EQ(d.outlierDistanceE, 2.5f);
  EXPECT_TRUE(d.weightedPositionE);
  EXPECT_TRUE(d.keepInputNodesE);
  EXPECT_EQ(d.minContrastE, 0.25f);
  ASSERT_EQ(d.nodesE.size(), 2);
  EXPECT_EQ(d.nodesE.namesE[1], ebs_String("c"));
  EXPECT_EQ(d.nodesE.remarksE[1], ebs_String("x"));
  // Feature 2 went with its node, whereas the shape's graph below keeps all three of its nodes.
  EXPECT_EQ(featureIds(d), (std::vector<int32>{1, 3}));
  const auto& shape = dynamic_cast<const vpf_EigenShapeMap&>(*d.shapeMapE.get());
  EXPECT_EQ(shape.subDimE, 6);
  EXPECT_EQ(shape.eigenMatE.height(), 6);
  EXPECT_EQ(shape.avgE[5], 5);
  EXPECT_EQ(shape.refGraphE.numberOfNodes(), 3);

  // The list form: partial detectors and the settings of the whole.
  ebs_ObjectList parts;
  parts.add(part({1, 2}));
  parts.add(part({3}));
  // The parts are written in their current form inside the older frame. Reading merges them and
  // then applies the settings that follow, while the scan width of 3 comes from the parts.
  const std::string list = "vpf_LocalDetector 1.00\n" + kernel_testing::text(parts) +
                           "weighted position = true\n"
                           "reset undetected positions = true\n"
                           "keep input nodes = false\n"
                           "compact features = false\n"
                           "min contrast = 0.5\n"
                           "shape map = NULL\n"
                           "ref pose = " + inline_(ets_Float3DVec(1, 2, 3)) + "\n";
  const vpf_LocalDetector merged = kernel_testing::readText<vpf_LocalDetector>(list);
  EXPECT_EQ(featureIds(merged), (std::vector<int32>{1, 2, 3}));
  EXPECT_TRUE(merged.resetUndetectedPositionsE);
  EXPECT_EQ(merged.minContrastE, 0.5f);
  EXPECT_EQ(merged.refPoseE.zE, 3);
  EXPECT_EQ(merged.scanWidthE, 3);

  // A newer version is refused by the stream layer.
  EXPECT_NE(errorText([&] {
              // Versions are compared as whole numbers: 1.04 counts as 104, above the supported
              // 103.
              kernel_testing::readText<vpf_LocalDetector>("vpf_LocalDetector 1.04\n");
            }).find("is newer than version number '103'"),
            std::string::npos);
}

TEST(IntegralLocalDetectorTest, WritesItsLabels) {
  vpf_LocalDetector d = part({1});
  const std::string text = kernel_testing::text(d);
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  // The column spacing is part of what is pinned.
  EXPECT_EQ(text.rfind("vpf_LocalDetector 1.03\npatch width =          4\n"
                       "patch height =         4\nscan width =           3\n",
                       0),
            0u);
  EXPECT_NE(text.find("\nshape map =         ebs_ObjectRef to NULL"), std::string::npos);
  EXPECT_NE(text.find("\nnodes = 1\n\"finished\" \"node 0\" \"r\" "), std::string::npos);
  EXPECT_NE(text.find("\nmin contrast =               0\nref pose =                   "),
            std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vpf_LocalDetector back = kernel_testing::roundTrip(d, kind);
    // Comparing the complete text covers each written field at once, for both stream kinds.
    EXPECT_EQ(kernel_testing::text(back), text);
  }
}

}  // namespace
