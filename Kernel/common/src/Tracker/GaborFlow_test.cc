/*
 * Tests vtr_plainSim and vtr_GaborFlow with synthetic textures whose shift is known. A test starts
 * from the configuration in flow(), calls init with a first frame and a start graph, then passes
 * later frames to process and compares the graph it returns with the start graph moved by the same
 * shift. The flow keeps its running state in mutable members, so even a const flow can follow a
 * track, and another init starts afresh. Further tests hold the error texts, the copying rules and
 * the stored forms fixed. Every test calls vtr_init first.
 */
#include "Kernel/common/src/Tracker/GaborFlow.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tracker/Functions.h"
#include "Kernel/common/src/Tracker/OpenCvOracles.h"
#include "Kernel/common/src/Tracker/testing/Frames.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

using vtr_testing::faceAt;
using vtr_testing::graphOf;
using vtr_testing::texture;

vtr_GaborFlow flow() {
  vtr_GaborFlow f;
  f.gaborParamE.create(5, 8, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  // Nodes 0 and 1 stand 20 apart and the ref distance below asks for 24, so the reference graph is
  // enlarged by 24 / 20 = 1.2 in the work image.
  f.refGraphE = graphOf({{-10, -6, 0}, {10, -6, 0}, {0, 4, 0}, {0, 12, 0}});
  f.refDistanceE.init(0, 1, 24);
  f.workWidthE = 64;
  f.yOffsE = 0;
  // A grid of 5 x 5 = 25 points, the number the copy test expects.
  f.initClusterE.create(16, 16, 5, 5, 8, 8);
  f.dispIterationsE = 3;
  f.simThrE = 0.5f;
  return f;
}

// Takes the difference of the two centres and drops the depth. A turn or a change of size about
// the centre does not show here, so callers compare the shape with vtr_plainSim as well.
ets_Float2DVec meanShift(const egp_SpatialGraph& aA, const egp_SpatialGraph& bA) {
  const ets_Float3DVec d = bA.center(vtr_allNodesG) - aA.center(vtr_allNodesG);
  return ets_Float2DVec(d.xE, d.yE);
}

TEST(PlainSimTest, ShapeAndPositionAgreement) {
  vtr_init();
  const egp_SpatialGraph g = graphOf({{0, 0, 0}, {10, 0, 5}, {0, 10, 0}, {10, 10, 0}});
  EXPECT_FLOAT_EQ(vtr_plainSim(g, g), 1);
  egp_SpatialGraph moved = g;
  moved.move(ets_Float3DVec(3, 4, 9), vtr_allNodesG);
  // Every node lies 5 from the centre in x and in y, so the root mean square distance is sqrt(25 +
  // 25). The move counts with sqrt(9 + 16) = 5, its depth of 9 being ignored, which gives 7.07 /
  // 12.07, about 0.586, in either order.
  const float r = std::sqrt(50.0f);  // both spreads
  EXPECT_FLOAT_EQ(vtr_plainSim(g, moved), r / (r + 5));
  EXPECT_FLOAT_EQ(vtr_plainSim(moved, g), r / (r + 5));
  // Without nodes the result is a plain 0, not an error or a NaN.
  EXPECT_EQ(vtr_plainSim(egp_SpatialGraph(), egp_SpatialGraph()), 0);
  const egp_SpatialGraph point = graphOf({{1, 1, 0}});
  EXPECT_EQ(vtr_plainSim(point, point), 0);  // no spread
  EXPECT_EQ(errorText([&] { vtr_plainSim(g, point); }),
            "ert_Error float vtr_plainSim( const egp_SpatialGraph& g1A, const "
            "egp_SpatialGraph& g2A ):\ngraphs differ in size");
}

// The flow follows a texture moving in steps; phase correlation of the
// frames measures the same motion.
TEST(GaborFlowTest, FollowsAShiftedTexture) {
  vtr_init();
  const vtr_GaborFlow f = flow();
  const eim_ByteImage first = texture(0, 0);
  const egp_SpatialGraph start = faceAt(80, 64);
  f.init(first, start);
  // Offsets count from the first frame, not from the one before: the steps between frames are (2,
  // 1), (2, -2), (1, -2) and (-2, -1).
  const std::vector<ets_Float2DVec> offsets = {{2, 1}, {4, -1}, {5, -3}, {3, -4}};
  for (const ets_Float2DVec& o : offsets) {
    const eim_ByteImage frame = texture(o.xE, o.yE);
    egp_SpatialGraph out;
    const float confidence = f.process(frame, out);
    EXPECT_GT(confidence, 0.8f);
    const ets_Float2DVec moved = meanShift(start, out);
    EXPECT_NEAR(moved.xE, o.xE, 1.0) << o.xE << ", " << o.yE;
    EXPECT_NEAR(moved.yE, o.yE, 1.0) << o.xE << ", " << o.yE;
    // The mean shift alone would accept a graph that is distorted about the right centre; this
    // compares the nodes themselves.
    egp_SpatialGraph expected = start;
    expected.move(ets_Float3DVec(o.xE, o.yE, 0), vtr_allNodesG);
    EXPECT_GT(vtr_plainSim(out, expected), 0.9f);

    // The correlation is taken against the first frame, as the offsets are, so its result compares
    // directly with the motion since the start.
    double px = 0, py = 0;
    vtr_oracle::phaseShift(first.arrPtrE, frame.arrPtrE, first.widthE,
                           first.heightE, &px, &py);
    EXPECT_NEAR(moved.xE, px, 1.0);
    EXPECT_NEAR(moved.yE, py, 1.0);
  }
}

TEST(GaborFlowTest, StillFramesAndNoDisplacementKeepTheStartGraph) {
  vtr_init();
  const eim_ByteImage image = texture(0, 0);
  const egp_SpatialGraph start = faceAt(70, 60);
  vtr_GaborFlow f = flow();
  // The offset is added to the similarity: a perfect match of 1 has to come out as 1 + 0.25 =
  // 1.25.
  f.confOffsetE = 0.25f;
  f.init(image, start);
  egp_SpatialGraph out;
  // The same frame: the jets match themselves.
  EXPECT_NEAR(f.process(image, out), 1.25f, 1e-3);
  EXPECT_NEAR(vtr_plainSim(out, start), 1, 1e-4);

  // No displacement steps: every similarity is 0; with sim thr 0 all count
  // as followed and none moves, whatever the frame.
  vtr_GaborFlow still = flow();
  still.dispIterationsE = 0;
  still.simThrE = 0;
  still.init(image, start);
  const float confidence = still.process(texture(4, 3), out);
  EXPECT_LT(confidence, 1.0f);
  for (int32 i = 0; i < out.numberOfNodes(); ++i) {
    EXPECT_NEAR(out.position(i).xE, start.position(i).xE, 1e-3);
    EXPECT_NEAR(out.position(i).yE, start.position(i).yE, 1e-3);
  }
}

// Fewer than three followed points: the others keep their places (no
// motion), so a moved frame leaves the graph where it was.
TEST(GaborFlowTest, TooFewFollowedPointsMeanNoMotion) {
  vtr_init();
  const egp_SpatialGraph start = faceAt(80, 64);
  vtr_GaborFlow f = flow();
  f.simThrE = 2;  // above any similarity
  f.init(texture(0, 0), start);
  egp_SpatialGraph out;
  f.process(texture(3, 2), out);
  EXPECT_NEAR(vtr_plainSim(out, start), 1, 1e-4);
  // The points are in work image coordinates, so they are compared with the init cluster and not
  // with the start graph. Unmoved points must lie on it again after the frame.
  for (int32 i = 0; i < f.points().size(); ++i) {
    EXPECT_NEAR(f.points()[i].xE, f.initClusterE[i].xE, 1e-3);
    EXPECT_NEAR(f.points()[i].yE, f.initClusterE[i].yE, 1e-3);
  }
}

TEST(GaborFlowTest, ImageClasses) {
  vtr_init();
  const eim_ByteImage image = texture(0, 0);
  const egp_SpatialGraph start = faceAt(80, 64);
  const vtr_GaborFlow f = flow();
  f.init(image, start);
  egp_SpatialGraph fromBytes;
  const float confBytes = f.process(texture(2, 2), fromBytes);

  // The second init on the same flow must leave nothing of the byte image track behind: confidence
  // and graph are compared for exact equality, not within a tolerance.
  eim_SegmLCByteImage lc(image.widthE, image.heightE, 1, false);
  lc.import(image);
  f.init(lc, start);
  eim_SegmLCByteImage next(image.widthE, image.heightE, 1, false);
  next.import(texture(2, 2));
  egp_SpatialGraph fromLc;
  EXPECT_EQ(f.process(next, fromLc), confBytes);
  EXPECT_EQ(vtr_plainSim(fromLc, fromBytes), 1);

  eim_FloatImage floats;
  floats.size(32, 32);
  EXPECT_EQ(errorText([&] { f.init(floats, start); }),
            "ert_Error void vtr_GaborFlow::init( const eim_Image& imageA, const "
            "egp_SpatialGraph& inGraphA ) const:\neim_ByteImage or "
            "eim_SegmLCByteImage required");
  EXPECT_EQ(errorText([&] { f.process(floats, fromLc); }),
            "ert_Error float vtr_GaborFlow::process( const eim_Image& imageA, "
            "egp_SpatialGraph& outGraphA ) const:\neim_ByteImage or "
            "eim_SegmLCByteImage required");
}

TEST(GaborFlowTest, InitRefusesAConfigurationWithoutAFrame) {
  vtr_init();
  const eim_ByteImage image = texture(0, 0);
  const egp_SpatialGraph start = faceAt(80, 64);
  const std::string where =
      "ert_Error void vtr_GaborFlow::init( const eim_Image& imageA, const "
      "egp_SpatialGraph& inGraphA ) const:\n";
  struct Case {
    void (*change)(vtr_GaborFlow&);
    std::string message;
  };
  // Each case changes one thing in a fresh flow(), so a message has a single cause. The ref graph
  // has nodes 0 to 3, which leaves id 9 outside; ids 2 and 2 name one node, whose distance to
  // itself gives no scale.
  const std::vector<Case> cases = {
      {[](vtr_GaborFlow& f) { f.refGraphE.free(); }, "ref graph is empty"},
      {[](vtr_GaborFlow& f) { f.refGraphE = egp_SpatialGraph(); }, "ref graph is empty"},
      {[](vtr_GaborFlow& f) { f.refDistanceE.init(0, 9, 24); },
       "ref graph lacks the reference nodes 0 and 9"},
      {[](vtr_GaborFlow& f) { f.refDistanceE.init(2, 2, 24); },
       "ref graph lacks the reference nodes 2 and 2"},
      {[](vtr_GaborFlow& f) { f.initClusterE.size(0); }, "init cluster is empty"},
      {[](vtr_GaborFlow& f) { f.workWidthE = 0; }, "work width 0 is not positive"},
  };
  for (const Case& c : cases) {
    vtr_GaborFlow f = flow();
    c.change(f);
    EXPECT_EQ(errorText([&] { f.init(image, start); }), where + c.message);
  }
  egp_SpatialGraph out;
  EXPECT_EQ(errorText([&] { flow().process(image, out); }),
            "ert_Error float vtr_GaborFlow::process( const eim_Image& imageA, "
            "egp_SpatialGraph& outGraphA ) const:\nflow not initialised");
}

TEST(GaborFlowTest, CopiesCarryTheConfigurationOnly) {
  vtr_init();
  vtr_GaborFlow f = flow();
  f.init(texture(0, 0), faceAt(80, 64));
  const vtr_GaborFlow copy(f);
  EXPECT_EQ(copy.points().size(), 0);
  EXPECT_EQ(copy.workWidthE, 64);
  EXPECT_EQ(copy.initClusterE.size(), 25);
  // The copy owns a ref graph of its own, so changing one flow's graph leaves the other's alone.
  EXPECT_TRUE(copy.refGraphE.get() != f.refGraphE.get());
  // Equality holds even against a default flow with work width 0. It therefore says nothing about
  // the settings, which are checked one by one above.
  EXPECT_TRUE(copy == vtr_GaborFlow());
}

TEST(GaborFlowTest, StoredFormsAndOlderVersions) {
  vtr_init();
  vtr_GaborFlow f = flow();
  f.trackTypeE = ets_TRANS_SCALE;
  f.filterWarpCoordAdjustE = true;
  f.confOffsetE = -0.5f;
  const std::string t = text(f);
  const std::vector<std::string> labels = {
      "vtr_GaborFlow 1.02\ngabor param =     ", "\nref graph =       ebs_ObjectRef to ",
      "\nref distance =    ", "\nwork width =      64\n", "\ny offs =          0\n",
      "\ninit cluster =    ", "\ndisp iterations = 3\n", "\nsim thr =         0.5\n",
      "\nconf offset =     -0.5\n", "\ntrack type =      ",
      "\nfilter warp coord adjust = "};
  // Each label has to begin no earlier than the one before it, which fixes the order of the
  // fields. The labels include their padding, so the column of the values is checked too.
  size_t last = 0;
  for (const std::string& label : labels) {
    const size_t at = t.find(label);
    EXPECT_NE(at, std::string::npos) << label << "\n" << t;
    EXPECT_GE(at, last) << label;
    last = at;
  }
  // The texts are compared because operator== does not look at the settings.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtr_GaborFlow back = roundTrip(f, kind);
    EXPECT_EQ(text(back, kind), text(f, kind));
    EXPECT_EQ(back.trackTypeE, ets_TRANS_SCALE);
    EXPECT_TRUE(back.filterWarpCoordAdjustE);
  }

  // 1.00: the ref distance is one number; no track type, no flag.
  std::string old = t;
  // The first "1.02" is the flow's own, in the header line, ahead of the nested objects.
  old.replace(old.find("1.02"), 4, "1.00");
  // 18 is the length of the label with its padding. Everything from there to the work width line
  // is replaced, however many lines the stored ref distance takes.
  const size_t rd = old.find("ref distance =    ") + 18;
  old.replace(rd, old.find("\nwork width") - rd, "40");
  // Track type and flag are the last two fields, so cutting to the end removes both. As the flow
  // was written with ets_TRANS_SCALE and true, the defaults found below can only come from the
  // reader.
  old.erase(old.find("track type ="));
  const vtr_GaborFlow fromOld = readText<vtr_GaborFlow>(old);
  EXPECT_EQ(fromOld.refDistanceE.id1E, 0);
  EXPECT_EQ(fromOld.refDistanceE.id2E, 1);
  EXPECT_EQ(fromOld.refDistanceE.valueE, 40);
  EXPECT_EQ(fromOld.trackTypeE, ets_RIGID);
  EXPECT_FALSE(fromOld.filterWarpCoordAdjustE);
  EXPECT_EQ(fromOld.workWidthE, 64);

  // Binary 1.00 data holds a second version word.
  vtr_GaborFlow plain = flow();
  plain.refDistanceE.init(0, 1, 40);
  const std::string bin = text(plain, esm_IO_BINARY);
  // 0x66 is 102 as a little-endian 32 bit word. The length is given because the string would
  // otherwise end at the first zero byte.
  const std::string v102("\x66\0\0\0", 4);
  const size_t at = bin.find(v102);
  ASSERT_NE(at, std::string::npos);
  // The 1.02 record of the ref distance stands after the gabor param and
  // the ref graph; 1.00 holds the float alone.
  const std::string refDistanceBin = text(plain.refDistanceE, esm_IO_BINARY);
  const size_t rdAt = bin.find(refDistanceBin);
  ASSERT_NE(rdAt, std::string::npos);
  std::string bin100 = bin.substr(0, rdAt);
  // 0x64 is 100; four bytes become eight, the new version followed by the second word. The
  // position is still valid since it lies before the cut at the ref distance.
  bin100.replace(at, 4, std::string("\x64\0\0\0", 4) + v102);
  const float forty = 40;
  bin100 += std::string(reinterpret_cast<const char*>(&forty), 4);
  const std::string rest = bin.substr(rdAt + refDistanceBin.size());
  // The track type takes 4 bytes and the flag 1, both at the very end.
  bin100 += rest.substr(0, rest.size() - 4 - 1);  // less track type and flag
  const vtr_GaborFlow fromBin = readText<vtr_GaborFlow>(bin100, esm_IO_BINARY);
  EXPECT_EQ(fromBin.refDistanceE.valueE, 40);
  // This field comes after the ref distance, so it is right only if the reader took exactly four
  // bytes for the float.
  EXPECT_EQ(fromBin.dispIterationsE, 3);
}

}  // namespace
