/*
 * Runs the two scan detectors on small synthetic images whose right answer is known in advance,
 * and checks positions, activities, confidence, error texts and stored forms. Two kinds of input
 * drive the tests: noise squares on a flat image, whose own bits serve as templates so that an
 * exact hit scores 1, and test features with a fixed activity, which make the winning window and
 * the confidence computable by hand. Several tests change one detector step by step, so a setting
 * made early still holds in later checks and the statements cannot be reordered freely.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/bit_image_detectors/AdvancedLocalScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/LocalScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/testing/TestFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// A flat image with five 16 x 16 squares of noise (the markers) centred on
// the reference graph's nodes.
struct Markers {
  eim_ByteImage image;
  egp_SpatialGraph ref;
  ege_Cluster2D nodes;
  // A centre must lie at least 8 pixels inside the 160 x 128 image, because the constructor writes
  // the 16 x 16 square around it without a bounds check. The noise must not overlap either, or a
  // later square would overwrite part of an earlier one.
  std::vector<ets_Float2DVec> centres{{40, 40}, {120, 36}, {80, 64}, {46, 92}, {112, 88}};

  // Draws the squares one after another from a single seeded generator, so they differ from each
  // other but are the same in each run. That difference is what lets a template tell its own
  // marker from the rest.
  Markers() {
    e25_init();
    image.size(160, 128);
    image.init(128);
    std::mt19937 rng(11);
    for (const ets_Float2DVec& c : centres) {
      // The upper bound is exclusive: the centre (40, 40) fills columns and rows 32 to 47, which
      // is exactly the window that features() cuts out at (32, 32).
      for (int32 y = int32(c.yE) - 8; y < int32(c.yE) + 8; ++y) {
        for (int32 x = int32(c.xE) - 8; x < int32(c.xE) + 8; ++x) {
          image.arrPtrE[y * 160 + x] = uint8(rng() & 255);
        }
      }
    }
    for (size_t i = 0; i < centres.size(); ++i) {
      egp_SpatialNode& node = static_cast<egp_SpatialNode&>(ref.addNode());
      // The id equals the index into centres; expectOnMarkers() relies on this to match output
      // nodes to markers.
      node.idE = int32(i);
      node.positionE = ets_Float3DVec(centres[i].xE, centres[i].yE, 0);
      nodes.add(centres[i]);
    }
  }

  // One template feature per marker: the bits of the window centred on it.
  ebs_ObjectArr features(const vbf_BitParam& paramA) const {
    // The scanner must run with the same bit parameters and window size as the detector that later
    // uses the templates. Only then are the bits at a marker identical to the template and the
    // activity exactly 1.
    vbf_LocalScanner scanner;
    scanner.patchWidthE = 16;
    scanner.patchHeightE = 16;
    scanner.assign(image, paramA);
    ebs_ObjectArr arr;
    for (const ets_Float2DVec& c : centres) {
      // goTo() takes the upper left corner of the window, hence the step of half a window back
      // from the centre.
      scanner.goTo(int32(c.xE) - 8, int32(c.yE) - 8);
      arr.add(e25_PatchFeature(scanner.patch(), 16, 16));
    }
    return arr;
  }

  // Sets the positions but appends the names and the status, so it expects a list that is still
  // empty; a second call would leave more names than nodes. A status other than "-" keeps the node
  // in use.
  void nodeLists(vbf_ScanNodes& nodesA) const {
    nodesA.nodesE = nodes;
    for (size_t i = 0; i < centres.size(); ++i) {
      nodesA.namesE.add(ebs_sprintf("node %i", int(i)));
      nodesA.statusE.add("finished");
    }
  }

  // Moves a copy, so the reference graph stays on the markers and a detector has to make up for
  // the given offset.
  egp_SpatialGraph shifted(float dxA, float dyA) const {
    egp_SpatialGraph in(ref);
    in.moveXY(ets_Float2DVec(dxA, dyA), egp_RawNode::kAllGroups);
    return in;
  }

  // Accepts more nodes than markers, because input nodes that were kept follow the reference
  // nodes. A failed ASSERT leaves only this helper, and the calling test goes on.
  void expectOnMarkers(const egp_SpatialGraph& graphA) const {
    ASSERT_GE(graphA.numberOfNodes(), int32(centres.size()));
    for (size_t i = 0; i < centres.size(); ++i) {
      EXPECT_EQ(graphA.id(int32(i)), int32(i));
      EXPECT_NEAR(graphA.position(int32(i)).xE, centres[i].xE, 0.01) << i;
      EXPECT_NEAR(graphA.position(int32(i)).yE, centres[i].yE, 0.01) << i;
    }
  }
};

// The 8-pixel search range reaches about 4 pixels to either side of the expected place, so the
// offsets the tests use, at most 3 pixels per axis, still let the window land on its marker.
vbf_LocalScanDetector scanDetector(const Markers& markersA) {
  vbf_LocalScanDetector detector;
  detector.patchWidthE = 16;
  detector.patchHeightE = 16;
  detector.scanWidthE = 8;
  detector.scanHeightE = 8;
  detector.refGraphE = markersA.ref;
  detector.featureArrE = markersA.features(vbf_BitParam(2, 1));
  detector.bitParamE = vbf_BitParam(2, 1);
  markersA.nodeLists(detector.nodesE);
  return detector;
}

// Features are nested as level, then node, and the parameters are listed in the same order: entry
// 0 of params must be what the templates of level 0 were cut with.
vbf_AdvancedLocalScanDetector advancedDetector(const Markers& markersA) {
  vbf_AdvancedLocalScanDetector detector;
  detector.patchWidthE = 16;
  detector.patchHeightE = 16;
  detector.scanWidthE = 8;
  detector.scanHeightE = 8;
  detector.refGraphE = markersA.ref;
  ebs_ObjectArr levels, params;
  levels.add(markersA.features(vbf_BitParam(2, 1)));
  levels.add(markersA.features(vbf_BitParam(2, 0)));
  params.add(vbf_BitParam(2, 1));
  params.add(vbf_BitParam(2, 0));
  detector.featureArrE = levels;
  detector.bitParamE = params;
  markersA.nodeLists(detector.nodesE);
  return detector;
}

TEST(LocalScanDetectorTest, NodesLandOnTheMarkers) {
  const Markers markers;
  const vbf_LocalScanDetector detector = scanDetector(markers);
  const egp_SpatialGraph in = markers.shifted(3, -2);
  egp_SpatialGraph out;
  // Five exact hits give c = 5 and mean 1, so the confidence is (5 - (1 - 1)) / 5 = 1.
  EXPECT_EQ(detector.process(markers.image, in, out), 1.0f);
  markers.expectOnMarkers(out);
  EXPECT_EQ(kernel_testing::values(detector.actArr()),
            (std::vector<float>{1, 1, 1, 1, 1}));
  // The same graph as input and output.
  egp_SpatialGraph same = in;
  // With one object for both graphs, the result is right only if the input is no longer needed
  // once the output is written.
  EXPECT_EQ(detector.process(markers.image, same, same), 1.0f);
  markers.expectOnMarkers(same);
  // The stored form carries everything the detection needs.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Detecting with the copy that was read back shows that templates, parameters and reference
    // graph survive both formats, which comparing fields alone would not.
    const vbf_LocalScanDetector back = kernel_testing::roundTrip(detector, kind);
    EXPECT_EQ(back.nodesE.namesE[4], ebs_String("node 4"));
    EXPECT_EQ(back.process(markers.image, in, out), 1.0f);
    markers.expectOnMarkers(out);
  }
}

// A detector of class D whose nodes (at the ref graph's nodes, placed by
// placeA(i, n)) each score a fixed activity everywhere, with 8 x 8 windows
// and a 4-pixel search range: every node's first window (2 pixels up and
// left of its place) wins.
template <class D, class Place>
D fixedDetector(const std::vector<float>& actsA, Place placeA) {
  e25_init();
  D detector;
  detector.patchWidthE = 8;
  detector.patchHeightE = 8;
  detector.scanWidthE = 4;
  detector.scanHeightE = 4;
  egp_SpatialGraph ref;
  ebs_ObjectArr features;
  for (size_t i = 0; i < actsA.size(); ++i) {
    egp_SpatialNode& node = static_cast<egp_SpatialNode&>(ref.addNode());
    node.idE = int32(i);
    const ets_Float2DVec p = placeA(int32(i), int32(actsA.size()));
    node.positionE = ets_Float3DVec(p.xE, p.yE, 0);
    // The same point goes into the reference graph and the node list, so the expected window
    // centres coincide with the reference nodes and any shift in the result comes from the scan
    // alone.
    detector.nodesE.nodesE.add(p);
    detector.nodesE.namesE.add("n");
    detector.nodesE.statusE.add("finished");
    // All windows score the same, and the scan replaces its best only for a strictly greater
    // activity, so the first window scanned stays the winner.
    features.add(e25_TestFeature(actsA[i]));
  }
  detector.refGraphE = ref;
  detector.featureArrE = features;
  detector.bitParamE = vbf_BitParam(1, 0);
  return detector;
}

// Nodes on a ring.
vbf_LocalScanDetector fixedActivities(const std::vector<float>& actsA) {
  return fixedDetector<vbf_LocalScanDetector>(actsA, [](int32 iA, int32 nA) {
    const float angle = float(iA) * 6.2831853f / float(nA);
    // The ring has radius 30 around (60, 50), so it spans x from 30 to 90 and y from 20 to 80 and
    // leaves room for the windows inside the 120 x 100 test image.
    return ets_Float2DVec(60 + 30 * std::cos(angle), 50 + 30 * std::sin(angle));
  });
}

TEST(LocalScanDetectorTest, SelectionAndConfidence) {
  e25_init();
  eim_ByteImage image;
  image.size(120, 100);
  image.init(90);
  const std::vector<float> acts{-0.1f, 0.9f, -0.2f, -0.3f, 0.8f,
                                -0.4f, -0.5f, -0.6f, -0.7f, -0.8f};
  // Sorted by falling activity the list starts 0.9, 0.8, -0.1, -0.2, -0.3. Half of ten nodes is
  // five, more than the two non-negative ones, so these five steer and the confidence is (2 -
  // 0.15) / 10 = 0.185.
  const vbf_LocalScanDetector detector = fixedActivities(acts);
  const egp_SpatialGraph& ref = dynamic_cast<const egp_SpatialGraph&>(*detector.refGraphE.get());
  egp_SpatialGraph out;
  // k = 5 (the five best, three of them negative), c = 2, mean 0.85.
  EXPECT_NEAR(detector.process(image, ref, out), (2 - (1 - 0.85)) / 10, 1e-6);
  // The activities come back for all ten nodes in node order, not cut or sorted by the selection.
  EXPECT_EQ(kernel_testing::values(detector.actArr()), acts);
  // Nodes that do not steer are still in the output, since the shape map is applied to the whole
  // graph.
  EXPECT_EQ(out.numberOfNodes(), 10);

  // All positive: the mean; all negative: 0.
  EXPECT_NEAR(fixedActivities({0.5f, 0.5f, 0.5f, 0.5f}).process(image, ref, out),
              0.875, 1e-6);
  // Four of the eight nodes are kept, enough to steer, but none counts as detected: c = 0 and the
  // mean defaults to 1, which gives (0 - 0) / 8 = 0.
  EXPECT_EQ(fixedActivities(std::vector<float>(8, -0.5f)).process(image, ref, out), 0.0f);

  // Two steering nodes cannot fix a rigid-mirror fit: the input stays.
  egp_SpatialGraph in(ref);
  in.moveXY(ets_Float2DVec(5, 5), egp_RawNode::kAllGroups);
  // Without a non-negative activity only half of the four nodes is kept, and two is below
  // kMinSteeringNodes.
  EXPECT_EQ(fixedActivities({-0.5f, -0.5f, -0.5f, -0.5f}).process(image, in, out), 0.0f);
  EXPECT_TRUE(out == in);
}

TEST(LocalScanDetectorTest, RefusesFeaturesThatDoNotFit) {
  e25_init();
  eim_ByteImage image;
  image.size(120, 100);
  image.init(90);
  vbf_LocalScanDetector detector = fixedActivities({0.5f, 0.5f, 0.5f});
  const egp_SpatialGraph ref(dynamic_cast<const egp_SpatialGraph&>(*detector.refGraphE.get()));
  egp_SpatialGraph out;
  detector.patchWidthE = 6;  // the test features are 8 wide
  EXPECT_NE(errorText([&] { detector.process(image, ref, out); })
                .find("feature 0 (8 x 8) is larger than the window 6 x 8"),
            std::string::npos);
  // The width has to fit again, or the size error would come up in place of the one for the empty
  // collection.
  detector.patchWidthE = 8;
  detector.featureArrE = ebs_ObjectArr();
  EXPECT_NE(errorText([&] { detector.process(image, ref, out); })
                .find("there is no feature for scan node 0"),
            std::string::npos);
}

TEST(LocalScanDetectorTest, PcaMapWithoutComponentsGivesTheMeanShape) {
  e25_init();
  egp_SpatialGraph mean;
  const float xy[4][2] = {{0, 0}, {10, 0}, {10, 12}, {0, 12}};
  ets_FloatVec meanVec;
  meanVec.size(8, false);
  for (int32 i = 0; i < 4; ++i) {
    egp_SpatialNode& node = static_cast<egp_SpatialNode&>(mean.addNode());
    node.idE = i;
    node.positionE = ets_Float3DVec(xy[i][0], xy[i][1], 0);
    // The shape vector interleaves the coordinates: x of node i is at 2 * i and y at 2 * i + 1.
    // All eight elements are written here.
    meanVec[2 * i] = xy[i][0];
    meanVec[2 * i + 1] = xy[i][1];
  }
  // Two orthonormal components: x of node 0 and y of node 2.
  ets_FloatMat components(8, 2);
  components.init(0);
  // Components are rows over the same interleaved layout, so column 5 = 2 * 2 + 1 is y of node 2.
  components[0][0] = 1;
  components[1][5] = 1;
  ebs_ObjectSet model;
  model.insert(2, mean);
  model.insert(515, components);
  model.insert(516, meanVec);

  vbf_LocalScanDetector detector;
  detector.pcaMapE = model;
  // The input: the mean shape scaled by 2 and moved, node 0 pulled aside,
  // and a node the model lacks.
  egp_SpatialGraph in(mean);
  // Scaling comes before the move; the other way round the offset would be doubled too. Node 2
  // goes from (10, 12) to (20, 24) and then to (50, 64), which is the place checked below.
  in.scale(2, ets_Float3DVec(), egp_RawNode::kAllGroups);
  in.moveXY(ets_Float2DVec(30, 40), egp_RawNode::kAllGroups);
  egp_SpatialNode& extra = static_cast<egp_SpatialNode&>(in.addNode());
  extra.idE = 9;
  extra.positionE = ets_Float3DVec(1, 1, 0);
  egp_SpatialGraph out;
  detector.pcaMap(in, out);
  // The output has exactly the nodes of the mean graph, so the extra node with id 9 is gone.
  ASSERT_EQ(out.numberOfNodes(), 4);
  for (int32 i = 0; i < 4; ++i) {
    EXPECT_EQ(out.id(i), i);
    EXPECT_NEAR(out.position(i).xE, 2 * xy[i][0] + 30, 1e-3);
    EXPECT_NEAR(out.position(i).yE, 2 * xy[i][1] + 40, 1e-3);
  }
  // A model whose vectors do not fit the mean graph is refused.
  ets_FloatVec shortVec;
  // Four nodes need a vector of 2 * 4 = 8 elements; six is refused.
  shortVec.size(6, false);
  model.set(516, shortVec);
  detector.pcaMapE = model;
  EXPECT_NE(errorText([&] { detector.pcaMap(in, out); })
                .find("do not have twice the mean graph's 4 nodes"),
            std::string::npos);
}

TEST(AdvancedLocalScanDetectorTest, ParallelAndSequentialLevels) {
  const Markers markers;
  vbf_AdvancedLocalScanDetector detector = advancedDetector(markers);
  const egp_SpatialGraph in = markers.shifted(-2, 3);
  egp_SpatialGraph out;
  EXPECT_EQ(detector.process(markers.image, in, out), 1.0f);
  EXPECT_EQ(detector.levels(), 2);
  markers.expectOnMarkers(out);

  // This flag stays on until it is cleared near the end of the test, and the scale check below
  // depends on it.
  detector.sequentialFilterE = true;
  EXPECT_EQ(detector.process(markers.image, in, out), 1.0f);
  markers.expectOnMarkers(out);

  // Input nodes the reference lacks stay as they were.
  detector.keepInputNodesE = true;
  egp_SpatialGraph more(in);
  egp_SpatialNode& extra = static_cast<egp_SpatialNode&>(more.addNode());
  extra.idE = 20;
  extra.positionE = ets_Float3DVec(7, 8, 0);
  // Input and output are the same graph here, so the extra node has to be carried over although
  // its graph is being overwritten.
  detector.process(markers.image, more, more);
  ASSERT_EQ(more.numberOfNodes(), 6);
  markers.expectOnMarkers(more);
  // Kept nodes are appended, so the extra one follows the five reference nodes at index 5, with
  // its id and position unchanged.
  EXPECT_EQ(more.id(5), 20);
  EXPECT_EQ(more.position(5), ets_Float3DVec(7, 8, 0));

  detector.scaleExpE = 1;
  // The templates are still 16 x 16, so the size check in init() stops the run before the scan
  // meets the scale.
  detector.patchWidthE = 8;
  detector.patchHeightE = 8;
  EXPECT_EQ(errorText([&] { detector.process(markers.image, in, out); }),
            "ert_Error void vbf_AdvancedLocalScanDetector::init() const:\nfeature "
            "0 (16 x 16) is larger than the window 8 x 8");
  detector.featureArrE = ebs_ObjectArr();
  ebs_ObjectArr small;
  // The test features are 8 x 8 and fit the smaller window. That gets the run past init() and on
  // to the sequential scan, which refuses a scale exponent other than 0.
  for (int32 i = 0; i < 5; ++i) small.add(e25_TestFeature(0.5f));
  ebs_ObjectArr levels;
  levels.add(small);
  levels.add(small);
  detector.featureArrE = levels;
  EXPECT_EQ(errorText([&] { detector.process(markers.image, in, out); }),
            "ert_Error void vbf_AdvancedLocalScanDetector::sequentialScan( const "
            "eim_ByteImage& imageA, const ebs_ObjectArr& bitParamArrA, const "
            "ebs_ObjectArr& featureArrArrA, const ege_Cluster2D& inClusterA, "
            "ege_Cluster2D& outClusterA, ebs_FloatArr& actArrA ) const:\n"
            "scannerE.scaleExp() != 0");
  // In parallel every phase and level is scanned.
  detector.sequentialFilterE = false;
  // Both levels score 0.5 for each of the five nodes, so the mean is 0.5 and the confidence (5 -
  // (1 - 0.5)) / 5 = 0.9.
  EXPECT_NEAR(detector.process(markers.image, in, out), (5 - 0.5) / 5, 1e-6);

  // Levels that disagree are refused.
  levels.add(small);
  detector.featureArrE = levels;
  EXPECT_EQ(errorText([&] { detector.process(markers.image, in, out); }),
            "ert_Error void vbf_AdvancedLocalScanDetector::init() const:\n3 "
            "feature levels for 2 bit-parameter levels");
  detector.bitParamE = ebs_IntArr();
  EXPECT_EQ(errorText([&] { detector.process(markers.image, in, out); }),
            "ert_Error void vbf_AdvancedLocalScanDetector::init() const:\n"
            "Incorrect bit parameter attached");
}

// Nodes on a grid of five columns.
vbf_AdvancedLocalScanDetector gridDetector(const std::vector<float>& actsA) {
  return fixedDetector<vbf_AdvancedLocalScanDetector>(actsA, [](int32 iA, int32) {
    // Integer division picks the row: node 7 is in column 2, row 1, at (50, 50).
    return ets_Float2DVec(float(20 + 15 * (iA % 5)), float(30 + 20 * (iA / 5)));
  });
}

TEST(AdvancedLocalScanDetectorTest, UndetectedNodes) {
  eim_ByteImage image;
  image.size(120, 100);
  image.init(90);
  std::vector<float> acts(10, 0.5f);
  acts[3] = acts[7] = -0.5f;
  vbf_AdvancedLocalScanDetector detector = gridDetector(acts);
  // A copy, because the detector is replaced further down while ref is still used as the input and
  // as the yardstick.
  const egp_SpatialGraph ref(dynamic_cast<const egp_SpatialGraph&>(*detector.refGraphE.get()));
  egp_SpatialGraph out;
  // The eight detected nodes steer: everything moves with them.
  EXPECT_NEAR(detector.process(image, ref, out), (8 - 0.5) / 10, 1e-6);
  for (int32 i = 0; i < 10; ++i) {
    EXPECT_NEAR(out.position(i).xE, ref.position(i).xE - 2, 1e-3) << i;
    EXPECT_NEAR(out.position(i).yE, ref.position(i).yE - 2, 1e-3) << i;
  }
  // Pinned to their expected places, the two undetected nodes steer too.
  detector.resetUndetectedPositionsE = true;
  // The confidence is the same as before: pinning changes where the two nodes are put, not their
  // activity of -0.5, so c stays 8.
  EXPECT_NEAR(detector.process(image, ref, out), (8 - 0.5) / 10, 1e-6);
  for (int32 i = 0; i < 10; ++i) {
    // The radial-basis map goes through its steering points, so the pinned nodes keep their place
    // exactly while the other eight move by the 2 pixels of the first window.
    const float shift = i == 3 || i == 7 ? 0.0f : -2.0f;
    EXPECT_NEAR(out.position(i).xE, ref.position(i).xE + shift, 1e-3) << i;
    EXPECT_NEAR(out.position(i).yE, ref.position(i).yE + shift, 1e-3) << i;
  }

  // Downscaled by 2 with no scan range, a region is no wider than its
  // window: no node gets a candidate, and each stays where it is expected.
  auto expectUnmoved = [](const egp_SpatialGraph& outA, const egp_SpatialGraph& inA) {
    ASSERT_EQ(outA.numberOfNodes(), inA.numberOfNodes());
    for (int32 i = 0; i < inA.numberOfNodes(); ++i) {
      EXPECT_NEAR(outA.position(i).xE, inA.position(i).xE, 1e-3) << i;
      EXPECT_NEAR(outA.position(i).yE, inA.position(i).yE, 1e-3) << i;
    }
  };
  detector = gridDetector(std::vector<float>(10, 0.5f));
  detector.scaleExpE = 1;
  detector.patchWidthE = 8;
  detector.patchHeightE = 8;
  detector.scanWidthE = 0;
  detector.scanHeightE = 0;
  egp_SpatialGraph in(ref);
  // The offset shows that undetected nodes stay in the frame of the input graph and do not fall
  // back to the reference positions.
  in.moveXY(ets_Float2DVec(3, 1), egp_RawNode::kAllGroups);
  EXPECT_EQ(detector.process(image, in, out), 0.0f);
  // A node without a candidate window gets -1, not the 0.5 its feature would score. No activity is
  // non-negative, so the confidence is 0.
  EXPECT_EQ(kernel_testing::values(detector.actArr()), std::vector<float>(10, -1.0f));
  expectUnmoved(out, in);
  detector.sequentialFilterE = true;
  // The sequential scan throws for any other scale exponent, so it goes back to 0 and the wide
  // window takes over the task of leaving no candidates.
  detector.scaleExpE = 0;
  detector.patchWidthE = 16;  // wider than the 8-pixel features, no scan range
  EXPECT_EQ(detector.process(image, in, out), 0.0f);
  expectUnmoved(out, in);
}

TEST(AdvancedLocalScanDetectorTest, OutlierTestIsStrict) {
  // Four corners that fit exactly and two centre nodes pulled apart: the
  // fit keeps the centre, so their distance to it is exact.
  for (float pull : {3.0f, 3.01f}) {
    // Works on the shared fit directly, with hand-made positions, so no scan or rounding to pixels
    // blurs the distances.
    vbf_LocalFit fit;
    const float corners[4][2] = {{10, 10}, {10, -10}, {-10, 10}, {-10, -10}};
    for (const auto& c : corners) {
      fit.expectedE.add(ets_Float2DVec(c[0], c[1]));
      fit.foundE.add(ets_Float2DVec(c[0], c[1]));
    }
    fit.expectedE.add(ets_Float2DVec(0, 0));
    fit.expectedE.add(ets_Float2DVec(0, 0));
    // The two pulls are opposite and equal, so they cancel in the fit and both nodes lie exactly
    // pull away from their fitted place.
    fit.foundE.add(ets_Float2DVec(pull, 0));
    fit.foundE.add(ets_Float2DVec(-pull, 0));
    fit.actArrE = kernel_testing::make<ebs_FloatArr>({1, 1, 1, 1, 0.5f, 0.5f});
    fit.rejectOutliers(-1);
    // A distance of zero or below switches the test off, so the pulled nodes keep their activity.
    fit.rejectOutliers(0);
    EXPECT_EQ(fit.actArrE[4], 0.5f);
    fit.rejectOutliers(3);
    // At a limit of 3, a distance of exactly 3 is kept and 3.01 is rejected with -1. The corners
    // have distance 0 and keep their 1.
    const float centre = pull == 3.0f ? 0.5f : -1.0f;
    EXPECT_EQ(kernel_testing::values(fit.actArrE),
              (std::vector<float>{1, 1, 1, 1, centre, centre}))
        << pull;
  }
}

TEST(AdvancedLocalScanDetectorTest, CreateLevelsAndBitParams) {
  const Markers markers;
  ebs_ObjectArr singles;
  for (int32 r = 2; r <= 4; ++r) {
    vbf_AdvancedLocalScanDetector single = advancedDetector(markers);
    // Replaces the two-level setup with a single parameter object and a flat feature list, so each
    // detector adds one level when they are merged.
    single.bitParamE = vbf_BitParam(r, 1);
    single.featureArrE = markers.features(vbf_BitParam(r, 1));
    single.scanWidthE = 10 + r;
    singles.add(single);
  }
  vbf_AdvancedLocalScanDetector detector;
  detector.create(singles);
  EXPECT_EQ(detector.scanWidthE, 12);  // the settings of element 0
  // Level i comes from element i: the last one, made with r = 4, is at index 2.
  EXPECT_EQ(detector.getBitParam(2), vbf_BitParam(4, 1));
  EXPECT_EQ(errorText([&] { detector.getBitParam(3); }),
            "ert_Error vbf_BitParam vbf_AdvancedLocalScanDetector::getBitParam( "
            "int32 indexA ) const:\nindexA (3) is out of range");
  egp_SpatialGraph out;
  EXPECT_EQ(detector.process(markers.image, markers.shifted(1, 1), out), 1.0f);
  EXPECT_EQ(detector.levels(), 3);
  markers.expectOnMarkers(out);

  singles.add(vbf_LocalScanDetector());
  EXPECT_NE(errorText([&] { detector.create(singles); })
                .find("element 3 is no vbf_AdvancedLocalScanDetector"),
            std::string::npos);
  // The failed call leaves the three levels of the earlier create() in place.
  EXPECT_EQ(detector.levels(), 3);

  // Any landmark detector equals any other; conversions between the two
  // classes are refused; the base has no activities.
  const vbf_LocalScanDetector plain;
  EXPECT_TRUE(detector == plain);
  // The cast selects the assignment that takes the base class, so the mismatch is found at run
  // time from the object's real class, which the message names.
  EXPECT_EQ(errorText([&] { detector = static_cast<const vbf_LocalDetector&>(plain); }),
            "ert_Error ebs_Object& vbf_AdvancedLocalScanDetector::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'vbf_LocalScanDetector&' "
            "into 'vbf_AdvancedLocalScanDetector&'");
  // The qualified name bypasses virtual dispatch and reaches the base version, although the
  // object's own class overrides it.
  EXPECT_EQ(errorText([&] { plain.vbf_LocalDetector::actArr(); }),
            "ert_Error const ebs_FloatArr& vbf_LocalDetector::actArr() const:\n"
            "Function is not implemented");

  vbf_AdvancedLocalScanDetector single;
  single.bitParamE = vbf_BitParam(5, 2);
  // A parameter object that is not in a collection counts as the only level, so index 0 is valid
  // and index 1 is not.
  EXPECT_EQ(single.getBitParam(0), vbf_BitParam(5, 2));
  EXPECT_NE(errorText([&] { single.getBitParam(1); }).find("indexA (1) is out of range"),
            std::string::npos);
  single.bitParamE = ebs_IntArr();
  EXPECT_NE(errorText([&] { single.getBitParam(0); }).find("Invalid bit param attached"),
            std::string::npos);
}

TEST(AdvancedLocalScanDetectorTest, InsertFeatureAndStoredForms) {
  e25_init();
  vbf_AdvancedLocalScanDetector detector;
  for (int32 i = 0; i < 3; ++i) {
    // The three list entries must exist before insertFeature(), which only overwrites the name and
    // status of a node already there.
    detector.nodesE.nodesE.add(ets_Float2DVec(float(i), 0));
    detector.nodesE.namesE.add("");
    detector.nodesE.statusE.add("");
  }
  // Two levels per node; the activity names node and level.
  for (int32 i = 0; i < 3; ++i) {
    ebs_ObjectArr perLevel;
    // The activity is 10 * node + level, so node 2 on level 1 has 21 and a feature that ends up in
    // the wrong place shows at once.
    perLevel.add(e25_TestFeature(float(10 * i)));
    perLevel.add(e25_TestFeature(float(10 * i + 1)));
    detector.insertFeature(i, perLevel, ebs_sprintf("n%i", int(i)));
  }
  // Has to follow the insertion, which sets the status to "finished".
  detector.nodesE.statusE[1] = "-";
  detector.weightedPositionE = true;
  detector.outlierDistanceE = 2.5f;

  const std::string text = kernel_testing::text(detector);
  // The switched-off node is still written; it is dropped on reading, as the copies below have two
  // nodes.
  EXPECT_NE(text.find("nodes = 3\n\"finished\" \"n0\" ( 0, 0 )\n\"-\" \"n1\" ( 1, 0 )\n"),
            std::string::npos);
  auto activities = [](const vbf_AdvancedLocalScanDetector& dA) {
    std::vector<float> out;
    const auto& levels = dynamic_cast<const ebs_ObjectCollection&>(*dA.featureArrE.get());
    // Walks level by level and then node by node: all three nodes would give 0, 10, 20, 1, 11, 21,
    // and without node 1 that leaves 0, 20, 1, 21.
    for (int32 j = 0; j < levels.size(); ++j) {
      const auto& level = dynamic_cast<const ebs_ObjectCollection&>(levels.object(j));
      for (int32 i = 0; i < level.size(); ++i) {
        out.push_back(dynamic_cast<const e25_TestFeature&>(level.object(i)).activityE);
      }
    }
    return out;
  };
  // The switched-off node leaves every level, its name and its position.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vbf_AdvancedLocalScanDetector back = kernel_testing::roundTrip(detector, kind);
    EXPECT_EQ(activities(back), (std::vector<float>{0, 20, 1, 21}));
    ASSERT_EQ(back.nodesE.size(), 2);
    EXPECT_EQ(back.nodesE.namesE[1], ebs_String("n2"));
    // The last node moves up from index 2 to 1 and brings its own name and position along.
    EXPECT_EQ(back.nodesE.nodesE[1], ets_Float2DVec(2, 0));
    EXPECT_TRUE(back.weightedPositionE);
    EXPECT_EQ(back.outlierDistanceE, 2.5f);
  }

  // Version 1.02: no warp fields, no trailing flags; the target keeps them.
  std::string old = text;
  old.replace(old.find("1.05"), 4, "1.02");
  old.erase(old.find("interpolated warping"),
            old.find("ref graph") - old.find("interpolated warping"));
  // With no length given, this erases to the end of the text, so all the trailing flags go.
  old.erase(old.find("weighted position"));
  vbf_AdvancedLocalScanDetector target;
  // The three flags are set before reading and must come out unchanged. The writer had the
  // weighted position switched on, so false afterwards proves that reading did not touch it.
  target.interpolatedWarpingE = false;
  target.keepInputNodesE = true;
  target.weightedPositionE = false;
  kernel_testing::ByteInStream in(old);
  target.read(in);
  EXPECT_FALSE(target.interpolatedWarpingE);
  EXPECT_TRUE(target.keepInputNodesE);
  EXPECT_FALSE(target.weightedPositionE);
  // This value was not set on the target, so it comes from the text: the outlier distance is still
  // part of the older form.
  EXPECT_EQ(target.outlierDistanceE, 2.5f);
  EXPECT_EQ(target.nodesE.size(), 2);

  // The list form of the nodes.
  std::string listed = text;
  const size_t from = listed.find("nodes = 3");
  const size_t to = listed.find("weighted position");
  // Only the node lines are swapped; the flags from "weighted position" on must still follow the
  // list. It has three lines to match the three features on each level.
  listed.replace(from, to - from,
                 "scan nodes:\n\"a\" \"x\" ( 4, 5 )\n\"b\" \"y\" ( 6, 7 )\n"
                 "\"c\" \"z\" ( 8, 9 )\nend_of_nodes\n");
  const auto fromList = kernel_testing::readText<vbf_AdvancedLocalScanDetector>(listed);
  ASSERT_EQ(fromList.nodesE.size(), 3);
  EXPECT_EQ(fromList.nodesE.nodesE[2], ets_Float2DVec(8, 9));
  // The status is free text: anything but "-" keeps the node, so all three remain.
  EXPECT_EQ(fromList.nodesE.statusE[0], ebs_String("a"));
}

}  // namespace
