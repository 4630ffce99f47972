// Hits and the hit logger, way points and tracers, and the tiled detector
// with its pyramid, rotations and blind regions.
#include "Kernel/common/src/LocalFeature/TiledDetector.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/LocalFeature/testing/FakeTracer.h"
#include "Kernel/common/src/NumericOperator/LinInterpSclOp.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// The fixture holds no data: detectors, loggers and images are built inside each test, so no state
// passes from one test to the next through it.
class TiledTest : public ::testing::Test {
 protected:
  // GoogleTest runs this before each test, so e18_init has to tolerate being called repeatedly in
  // one process.
  void SetUp() override { e18_init(); }
};

// One-element vectors keep the arithmetic readable: the deviation of two such hits is the square
// of their distance, so hits at 0 and 2 deviate by 4.
vlf_Hit hit(float xA, float weightA) {
  return vlf_Hit(kernel_testing::make<ets_FloatVec>({xA}), weightA);
}

// Parents link each hit to a near, heavier one while logging; cluster() then follows those links
// to the heaviest hit. Here 2 links to 1 and 1 to 0, so all three share a cluster although hits 0
// and 2 are too far apart to link directly.
TEST_F(TiledTest, HitLoggerClustersByModes) {
  vlf_HitLogger logger;
  logger.collectDistanceE = 1.5f;
  for (int32 i = 0; i < 3; ++i) logger.log(hit(static_cast<float>(i), 3.0f - i));
  EXPECT_EQ(logger.hitsE[2].parentIdxE, 1);  // deviation 1, hit 0's is 4
  ASSERT_EQ(logger.cluster(), 1);
  EXPECT_EQ(logger.clusterMembersE[0].size(), 3);
  // After cluster() the parent fields change meaning: they name the cluster's root and the
  // deviation from it, no longer the nearest heavier hit. For hit 2 that is hit 0 at (2 - 0)^2 =
  // 4.
  EXPECT_EQ(logger.hitsE[2].parentIdxE, 0);
  EXPECT_EQ(logger.hitsE[2].parentDevE, 4.0f);
  const vlf_Hit avg = logger.avgHit(0);
  // The average is weighted by the hits' weights, here 4/6, while the weight of the averaged hit
  // is the plain sum 3 + 2 + 1.
  EXPECT_FLOAT_EQ(avg.vecE[0], (0 * 3 + 1 * 2 + 2 * 1) / 6.0f);
  EXPECT_EQ(avg.weightE, 6.0f);

  vlf_HitLogger pruning = logger;  // the configuration only
  EXPECT_EQ(pruning.hitsE.size(), 0);
  // Pruning measures from the root rather than along the chain. Hit 1 at deviation 1 stays, hit 2
  // at deviation 4 is dropped, gets cluster id -1 and no longer counts as a member.
  pruning.pruneDistanceE = 1.5f;
  for (int32 i = 0; i < 3; ++i) pruning.log(hit(static_cast<float>(i), 3.0f - i));
  ASSERT_EQ(pruning.cluster(), 1);
  EXPECT_EQ(pruning.hitsE[2].clusterIdE, -1);
  EXPECT_EQ(pruning.clusterMembersE[0].size(), 2);

  // With the default collect distance no hit links to another, so each one forms a cluster of its
  // own and the valid indices are 0 to 2.
  vlf_HitLogger singles;
  for (int32 i = 0; i < 3; ++i) singles.log(hit(static_cast<float>(i), 3.0f - i));
  EXPECT_EQ(singles.cluster(), 3);
  EXPECT_EQ(singles.avgHit(2).vecE[0], 2.0f);
  EXPECT_EQ(errorText([&] { singles.avgHit(3); }),
            "ert_Error vlf_Hit vlf_HitLogger::avgHit( int32 clusterIndexA ) "
            "const:\nindex out of range");

  // Equal weights: the later hit stands first and becomes the parent; a
  // light hit after clustering still empties the collection.
  vlf_HitLogger equal;
  equal.collectDistanceE = 2;
  equal.log(hit(0, 1));
  equal.log(hit(1, 1));
  EXPECT_EQ(equal.orderE[0], 1);
  EXPECT_EQ(equal.hitsE[0].parentIdxE, 1);
  equal.cluster();
  equal.minWeightE = 5;
  // The first log() after cluster() starts a new collection. That reset comes before the weight
  // test, so the hit of weight 1 is refused by the minimum of 5 and yet the old hits and clusters
  // are gone.
  equal.log(hit(0, 1));
  EXPECT_EQ(equal.hitsE.size(), 0);
  EXPECT_EQ(equal.clusters(), 0);

  // Growing past the pre-allocation keeps the order.
  vlf_HitLogger many;
  // Room for one hit forces the storage to grow during logging. The weights i % 7 repeat and rise
  // and fall, so new hits must also be inserted in the middle of the order, not just appended.
  many.preAllocE = 1;
  for (int32 i = 0; i < 20; ++i) many.log(hit(static_cast<float>(10 * i), static_cast<float>(i % 7)));
  for (int32 p = 1; p < 20; ++p) {
    EXPECT_GE(many.hitsE[many.orderE[p - 1]].weightE, many.hitsE[many.orderE[p]].weightE);
  }
}

TEST_F(TiledTest, HitAndLoggerStoredForms) {
  vlf_Hit h(ets_Float3DVec(1, 2, 3), 0.5f);
  h.clusterIdE = 4;
  EXPECT_EQ(text(h),
            "vlf_Hit 1.00\n{\n\tvec =        ets_FloatVec size = 3 ( 1, 2, 3 )\n\tweight =  "
            "   0.5\n\tparent idx = 0\n\tparent dev = 0\n\tcluster id = 4\n}\n");
  // Keys may be left out, and a repeated key overwrites the earlier value, so weight ends as 3.
  const vlf_Hit keyed = readText<vlf_Hit>("vlf_Hit 1.00 { cluster id = 7 weight = 2 weight = 3 }");
  EXPECT_EQ(keyed.clusterIdE, 7);
  EXPECT_EQ(keyed.weightE, 3.0f);
  // An unknown label is not skipped: the reader takes it as the end of the fields and fails
  // because the closing brace is not there.
  EXPECT_NE(errorText([] { readText<vlf_Hit>("vlf_Hit 1.00 { colour = 7 }"); }).find("'}' expected"),
            std::string::npos);
  vlf_HitLogger logger;
  logger.collectDistanceE = 2;
  // The huge value must survive the round trip as a setting, without the reader reserving that
  // many hits.
  logger.preAllocE = 1000000000;  // pre-allocation is capped
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_HitLogger back = roundTrip(logger, kind);
    EXPECT_EQ(back.collectDistanceE, 2.0f);
    EXPECT_EQ(back.preAllocE, 1000000000);
    // Logged hits are not part of a logger's stored form; a logger read back starts empty.
    EXPECT_EQ(back.hitsE.size(), 0);
    EXPECT_EQ(roundTrip(h, kind).vecE[2], 3.0f);
  }
  EXPECT_NE(text(logger).find("\n\tcollect distance = 2\n\tprune distance =   -1\n"),
            std::string::npos);
}

TEST_F(TiledTest, WayPointsAndTracers) {
  vlf_WayPoint point;
  point.lScaleE = 0.3f;
  point.rollE = 12;
  point.stageE = 5;
  // Resetting to a position also sets the stage back to 0, but leaves scale and roll as they were.
  point.reset(ets_Float2DVec(4, 5));
  EXPECT_EQ(point.stageE, 0);
  EXPECT_EQ(point.lScaleE, 0.3f);
  EXPECT_EQ(point.rollE, 12.0f);
  // A way point with objects on its stack refuses to reset. The check precedes any change, so the
  // position is still 4 after the error.
  point.stackE.push(ebs_IntObj(1));
  EXPECT_EQ(errorText([&] { point.reset(); }),
            "ert_Error void vlf_WayPoint::reset():\nattempting to reset while objects are on stack");
  EXPECT_EQ(point.posE.xE, 4.0f);
  // Copying does not take the stack along, which is why the copy is empty while the source still
  // holds one object.
  const vlf_WayPoint copy(point);
  EXPECT_EQ(copy.stackE.size(), 0);
  EXPECT_EQ(copy.rollE, 12.0f);
  point.stackE.pop();
  point.reset();
  EXPECT_EQ(point.posE.xE, 0.0f);
  // A way point equals another one but not a tracer, even though the tracer is an object of the
  // same base family.
  EXPECT_TRUE(point == copy);
  EXPECT_FALSE(point == e18_FakeTracer());
  const vlf_WayPoint staged = readText<vlf_WayPoint>("vlf_WayPoint 1.00 { stage = 3 }");
  EXPECT_EQ(staged.stageE, 3);
  EXPECT_EQ(roundTrip(copy, esm_IO_BINARY).rollE, 12.0f);

  // Tracer methods that a derived class does not provide throw when called, and the message names
  // the concrete class, here e18_BareTracer, not the base.
  const e18_BareTracer bare;
  EXPECT_EQ(errorText([&] { bare.sampleSize(); }),
            "ert_Error vlf_PatchSize vlf_Tracer::sampleSize() const:\nFunction is "
            "not available in e18_BareTracer\n");
  EXPECT_NE(errorText([&] { bare.specs(); }).find("in e18_BareTracer"), std::string::npos);
  // Tracers of different classes compare equal, so this operator cannot be used to tell whether
  // two tracers are configured alike.
  EXPECT_TRUE(bare == e18_FakeTracer());
}

// Builds an image from pixels listed row by row. The vector must hold at least wA * hA values,
// since its length is not checked.
eim_ByteImage image(int32 wA, int32 hA, const std::vector<uint8>& pixelsA) {
  eim_ByteImage im(wA, hA, false);
  for (int32 i = 0; i < wA * hA; ++i) im.pixels()[i] = pixelsA[i];
  return im;
}

// Copies the pixels into a vector so that a whole image can be compared in one expectation.
std::vector<uint8> pixels(const eim_ByteImage& imA) {
  return std::vector<uint8>(imA.pixels(), imA.pixels() + imA.widthE * imA.heightE);
}

TEST_F(TiledTest, PyramidAndRotations) {
  const eim_ByteImage src = image(5, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  eim_ByteImage out;
  vlf_TiledDetector::scale(src, 1.0, out);
  EXPECT_EQ(pixels(out), pixels(src));
  // Sides are rounded down: 5/2 gives 2 and 3/2 gives 1. Without a half-pixel offset the samples
  // fall on source columns 0 and 2, hence the values 1 and 3.
  vlf_TiledDetector::scale(src, 2.0, out);
  EXPECT_EQ(out.widthE, 2);
  EXPECT_EQ(out.heightE, 1);
  EXPECT_EQ(pixels(out), std::vector<uint8>({1, 3}));
  // A factor below 1 enlarges. The top row samples columns 0, 0.5, 1 and 1.5, giving 0, 50, 100
  // and, clamped at the edge, 100 again.
  vlf_TiledDetector::scale(image(2, 2, {0, 100, 40, 200}), 0.5, out);
  EXPECT_EQ(out.widthE, 4);
  EXPECT_EQ(out.pixels()[3], 100);  // the last column repeats the last source column
  EXPECT_EQ(out.pixels()[1], 50);
  EXPECT_NE(errorText([&] { vlf_TiledDetector::scale(src, 1e-6, out); }), "no error");
  // The side limit applies to the source: 32768 is refused even though the result would be just
  // 16384 wide.
  const eim_ByteImage wide(32768, 1, true);
  EXPECT_NE(errorText([&] { vlf_TiledDetector::scale(wide, 2.0, out); }), "no error");

  // The zeros lie in the odd last row and column. They are cut off and do not enter the mean,
  // which is (101 + 2) >> 2 = 25.
  eim_ByteImage odd = image(3, 3, {10, 20, 0, 30, 41, 0, 0, 0, 0});
  vlf_TiledDetector::downScaleBy2(odd);
  EXPECT_EQ(odd.widthE, 1);
  EXPECT_EQ(pixels(odd), std::vector<uint8>({(10 + 20 + 30 + 41 + 2) >> 2}));

  const eim_ByteImage abcd = image(2, 2, {'a', 'b', 'c', 'd'});
  // The rows ab and cd become ca and db, a clockwise quarter turn; rollL90 is its inverse.
  vlf_TiledDetector::rollR90(abcd, out);
  EXPECT_EQ(pixels(out), std::vector<uint8>({'c', 'a', 'd', 'b'}));
  vlf_TiledDetector::rollL90(abcd, out);
  EXPECT_EQ(pixels(out), std::vector<uint8>({'b', 'd', 'a', 'c'}));
  vlf_TiledDetector::roll180(abcd, out);
  EXPECT_EQ(pixels(out), std::vector<uint8>({'d', 'c', 'b', 'a'}));
  // For quadrant 1 the axes swap: x is 1 * 2 = 2 and y is (10 - 3) * 2 = 14, where 10 is the width
  // of the turned level. No 1 is subtracted at the far edge.
  const ets_Float2DVec p = vlf_TiledDetector::origPos(ets_Float2DVec(3, 1), 10, 20, 1, 2.0f);
  EXPECT_EQ(p.xE, 2.0f);
  EXPECT_EQ(p.yE, 14.0f);
}

TEST_F(TiledTest, QuadrantsAndBlindRegions) {
  const vlf_TiledDetector d;
  // The flags stand for turns centred on 0, -90, 180 and 90 degrees, in that order. A range from
  // 20 to 80 needs the first and last, while 40 to 50 passes the 45 degree border too slightly to
  // add a second one.
  const struct {
    float start, span;
    std::vector<bool> flags;
  } cases[] = {
      {-45, 90, {true, false, false, false}}, {-180, 360, {true, true, true, true}},
      {45, 90, {false, false, false, true}},  {20, 60, {true, false, false, true}},
      {40, 10, {true, false, false, false}},  {-100, 20, {false, true, false, false}},
      {0, 0, {true, false, false, false}},
      // A start beyond int32 saturates (255 in 1/256 turns) and wraps.
      {4e9f, 90, {true, false, false, true}},
  };
  for (const auto& c : cases) {
    const ebs_BoolArr flags = d.quadrantsSelection(c.start, c.span);
    ASSERT_EQ(flags.size(), 4);
    for (int32 k = 0; k < 4; ++k) EXPECT_EQ(flags[k], c.flags[k]) << c.start << " " << k;
  }
  // Blind regions are given in image coordinates and can be added to a const detector, because
  // their list is mutable.
  d.addBlindRegion(ets_IntRect(10, 20, 30, 40));
  d.addBlindRegion(ets_IntRect(0, 0, 5, 100));  // touches the region along an edge
  std::vector<ets_IntRect> rects;
  ASSERT_TRUE(d.getScaledBlindRegions(ets_IntRect(5, 0, 105, 60), 2.0f, 0, rects));
  ASSERT_EQ(rects.size(), 1u);
  // The region's origin is subtracted before scaling: x runs from (10 - 5) / 2 to (30 - 5) / 2,
  // cut to 2 and 12, and y from 20 / 2 to 40 / 2.
  EXPECT_EQ(rects[0], ets_IntRect(2, 10, 12, 20));
  d.getScaledBlindRegions(ets_IntRect(5, 0, 105, 60), 2.0f, 1, rects);
  // The turn maps y to 30 - y and swaps the axes, so the rows 10 to 20 become the columns 10 to 20
  // and the columns 2 to 12 become rows.
  EXPECT_EQ(rects[0], ets_IntRect(10, 2, 20, 12));  // Hr = 30
  ebs_IntArr intervals;
  // Rows and intervals are half-open: column 10 is blind and 20 is not, and row 12, the
  // rectangle's end, has no blind interval.
  EXPECT_TRUE(d.getBlindRowInfo(rects, 5, intervals));
  EXPECT_TRUE(d.blindPosition(intervals, 10));
  EXPECT_FALSE(d.blindPosition(intervals, 20));
  EXPECT_FALSE(d.getBlindRowInfo(rects, 12, intervals));
  d.clearBlindRegions();
  EXPECT_FALSE(d.getScaledBlindRegions(ets_IntRect(5, 0, 105, 60), 2.0f, 0, rects));
}

// A detector with the fake tracer as scan and local tracer.
vlf_TiledDetector detector() {
  // The distance range 20 to 40 means scales 1 to 2, as the fake tracer's reference distance is
  // 20. The two collect distances let neighbouring hits merge, first within a level and then
  // across levels.
  vlf_TiledDetector d;
  d.tileSizeE = vlf_PatchSize(4, 4);
  d.scanTracerE = e18_FakeTracer();
  d.localTracerE = e18_FakeTracer();
  d.minDistanceE = 20;
  d.maxDistanceE = 40;
  d.localLoggerE.collectDistanceE = 8;
  d.globalLoggerE.collectDistanceE = 4;
  return d;
}

// A dark 80 x 60 image with one bright pixel.
eim_ByteImage planted(int32 xA, int32 yA) {
  // One bright pixel on an even ground gives the tracer a single best position. The coordinates
  // must lie inside 80 x 60.
  eim_ByteImage im(80, 60, false);
  im.init(10);
  im.pixels()[yA * 80 + xA] = 250;
  return im;
}

TEST_F(TiledTest, LevelsAndTiling) {
  vlf_TiledDetector d;
  d.tileSizeE = vlf_PatchSize(16, 16);
  d.minDistanceE = 200;
  int32 low = 0, high = 0;
  // The smallest distance asks for a reduction of 200 / 20 = 10. With two levels per octave that
  // is 2 * log2(10) = 6.64, so the first level that reaches it is 7, at scale 11.3.
  d.levelRange(640, 480, 20, low, high);
  EXPECT_EQ(low, 7);
  EXPECT_EQ(high, 11);
  // No scales per octave over an empty image: 0 * log(0) is no index; the
  // ends stay defined (and nothing is scanned).
  vlf_TiledDetector z;
  z.tileSizeE = vlf_PatchSize(16, 16);
  z.scalesPerOctaveE = 0;
  z.levelRange(0, 0, 20, low, high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 0);

  // A 100-pixel level with tile 16: positions 2 .. 98, origin -14, 7 steps.
  vlf_TiledDetector t;
  t.tileSizeE = vlf_PatchSize(16, 16);
  t.scanTracerE = e18_FakeTracer();
  t.localTracerE = e18_FakeTracer();
  t.scalesPerOctaveE = 1;
  t.minDistanceE = 20;   // scale 1 ...
  t.maxDistanceE = 20;   // ... only
  eim_ByteImage im(100, 40, false);
  im.init(0);
  vde_DetInfoArr out;
  // An empty rectangle selects the whole image. With one scale and one orientation the tracer is
  // handed exactly one tiling.
  t.process(im, ets_IntRect(), out);
  const auto& fake = dynamic_cast<const e18_FakeTracer&>(*t.scanTracerE.get());
  ASSERT_EQ(fake.tilingsE.size(), 1u);
  EXPECT_EQ(fake.tilingsE[0].x0, -14);
  EXPECT_EQ(fake.tilingsE[0].xSteps, 7);
  // Each grid corner is evaluated once, 7 columns by 3 rows.
  EXPECT_EQ(fake.evaluationsE, 7 * 3);
  // The empty quadrant array was fixed up.
  ASSERT_EQ(t.quadrantsE.size(), 4);
  EXPECT_TRUE(t.quadrantsE[0]);
  EXPECT_FALSE(t.quadrantsE[1]);

  // Tiled method 3 logs nothing: only the fallback, confidence -1.
  vlf_TiledDetector three = detector();
  three.tiledMethodE = 3;
  three.process(planted(40, 30), ets_IntRect(), out);
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(out[0].actE, -1.0f);

  // Nothing evaluated (no residues): the region's centre at scale 1.
  vlf_TiledDetector none = detector();
  none.scalesPerOctaveE = 0;
  none.process(planted(40, 30), ets_IntRect(10, 10, 50, 30), out);
  ASSERT_EQ(out.size(), 1);
  // Records hold the upper-left corner and the scale, not the centre. The region's centre x is 30,
  // and half of the 28-pixel patch at scale 1 is taken off.
  EXPECT_EQ(out[0].ulsE.xE, 30 - 14.0f);
  EXPECT_EQ(out[0].ulsE.zE, 1.0f);

  vlf_TiledDetector zero = detector();
  // A tile side of zero can be assigned; the error comes when process() runs.
  zero.tileSizeE = vlf_PatchSize(0, 4);
  EXPECT_NE(errorText([&] { zero.process(planted(40, 30), ets_IntRect(), out); })
                .find("tile size 0 x 4 is not positive"),
            std::string::npos);
}

TEST_F(TiledTest, ScansFindThePlantedTarget) {
  for (int32 q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    vlf_TiledDetector d = detector();
    // All four flags must exist before they are set, because an array with fewer entries is taken
    // as upright only.
    d.quadrantsE.size(4, false);
    for (int32 k = 0; k < 4; ++k) d.quadrantsE[k] = k == q;
    vde_DetInfoArr out;
    d.process(planted(44, 22), ets_IntRect(), out);
    ASSERT_GE(out.size(), 1);
    const vde_DetInfo& best = out[0];
    EXPECT_GT(best.actE, 0.0f);
    const float s = best.ulsE.zE;
    // The box's centre lies on the target (within a level pixel, and one
    // more where a turned level maps back without the -1 of its far edge).
    const float tolerance = (q == 0 ? 1 : 2) * s + 0.01f;
    // Corner plus half the patch, 14 level pixels times the scale, gives the centre in image
    // pixels.
    EXPECT_NEAR(best.ulsE.xE + 14 * s, 44, tolerance);
    EXPECT_NEAR(best.ulsE.yE + 14 * s, 22, tolerance);
    // The fake reports roll 0 in every turned level: the record carries the
    // level's turn taken out.
    const float rolls[4] = {0, -90, 180, 90};
    // Magnitudes are compared because 180 and -180 degrees are the same turn.
    EXPECT_NEAR(std::fabs(best.rollE), std::fabs(rolls[q]), 0.5f);
    if (q != 0) continue;
    // The graph sits on the record: the eyes' midpoint 3 scaled pixels above the centre.
    egp_SpatialGraph g;
    ASSERT_TRUE(d.createGraph(best, g));
    EXPECT_NEAR((g.position(0).xE + g.position(1).xE) / 2, best.ulsE.xE + 14 * s, 1e-3f);
    EXPECT_NEAR(g.position(0).yE, best.ulsE.yE + 14 * s - 3 * s, 1e-3f);
  }
}

TEST_F(TiledTest, ConfidencesAndSensitivity) {
  vlf_TiledDetector d = detector();
  // Without a sensitivity operator the confidence passes through unchanged, whatever the two
  // sensitivities are.
  EXPECT_EQ(d.convertConfidence(0.5f, 1, 3), 0.5f);
  ebs_FloatArr keys, values;
  keys.add(0);
  keys.add(10);
  values.add(0);
  values.add(10);
  // This operator maps a sensitivity from 0 to 10 onto the same offset, so the offsets below can
  // be read straight from the arguments.
  d.sensSclOpE = vop_LinInterpSclOp(keys, values);
  EXPECT_EQ(d.convertConfidence(0.5f, 2, 2), 0.5f);
  // Confidence 0.5 is turned back into c = 0.5 / (1 - 0.5) = 1, then the offset difference 1 - 3
  // is added. The result -1 is not positive, where c / (c + 1) would even divide by zero, so -1 is
  // returned.
  EXPECT_EQ(d.convertConfidence(0.5f, 1, 3), -1.0f);  // c = 1, c' = -1
  // A new minimum that differs by just 0.05 is accepted but not stored, while a change of 0.2 is.
  EXPECT_TRUE(d.setScaleRange(20.05f, 40));
  EXPECT_EQ(d.minDistanceE, 20.0f);
  d.setScaleRange(20.2f, 40);
  EXPECT_EQ(d.minDistanceE, 20.2f);
  // A high sensitivity offset drops every cluster: the fallback remains at
  // the best candidate, confidence -1.
  d.setSensitivity(9);
  vde_DetInfoArr out;
  d.process(planted(44, 22), ets_IntRect(), out);
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(out[0].actE, -1.0f);
  EXPECT_NEAR(out[0].ulsE.xE + 14 * out[0].ulsE.zE, 44, out[0].ulsE.zE + 0.01f);
  // The deviation reads vector elements up to index 9, so three-element hits are refused before
  // any is used.
  EXPECT_EQ(errorText([] {
              vlf_TiledDetector::globalDev(vlf_Hit(ets_Float3DVec(1, 2, 3), 1),
                                           vlf_Hit(ets_Float3DVec(1, 2, 3), 1));
            }),
            "ert_Error float vlf_TiledDetector::globalDev( const vlf_Hit& hit1A, const "
            "vlf_Hit& hit2A ):\nincorrect vector size");
}

TEST_F(TiledTest, DetectorStoredForms) {
  vlf_TiledDetector d = detector();
  d.quadrantsE = d.quadrantsSelection(-180, 360);
  // These values differ from the defaults 1 and 28, so the round trip can't pass on fields that
  // were never read.
  d.tiledMethodE = 2;
  d.patchWidthE = 30;
  d.sharedDataE = ebs_IntObj(5);
  const std::string stored = text(d);
  EXPECT_NE(stored.find("\n\ttiled method = 2\n}"), std::string::npos);
  EXPECT_NE(stored.find("\n\tlog2 scale to distance = 10\n"), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_TiledDetector back = roundTrip(d, kind);
    EXPECT_EQ(back.tiledMethodE, 2);
    EXPECT_EQ(back.patchWidthE, 30);
    EXPECT_EQ(back.quadrantsE.size(), 4);
    EXPECT_EQ(back.localLoggerE.collectDistanceE, 8.0f);
    // The tracer is held through a general object reference, and reading must restore its concrete
    // class.
    EXPECT_TRUE(back.scanTracerE.get()->is(e18_FAKE_TRACER_ID));
  }
  // A version 1.01 binary stream has no shared data and no tiled method:
  // both keep their values.
  kernel_testing::ByteOutStream out(esm_IO_BINARY);
  // The stream is built by hand: base part, version 101, then the fields. Binary data carries no
  // labels, so this order must match the order in which readData() takes them.
  static_cast<const ebs_Object&>(d).ebs_Object::write(out);
  ebs_version(out, d.pid(), 101, true);
  esm_writeValue(out, d.minDistanceE);
  esm_writeValue(out, d.maxDistanceE);
  esm_writeValue(out, d.quadrantsE);
  esm_writeValue(out, d.scalesPerOctaveE);
  esm_writeValue(out, d.tileSizeE);
  esm_writeValue(out, d.minImageSizeE);
  esm_writeValue(out, d.scanTracerE);
  esm_writeValue(out, d.localTracerE);
  esm_writeValue(out, d.sensitivityE);
  esm_writeValue(out, d.localLoggerE);
  esm_writeValue(out, d.globalLoggerE);
  esm_writeValue(out, d.log2ScaleToDistanceE);
  esm_writeValue(out, d.stageBaseE);
  esm_writeValue(out, d.minStageE);
  esm_writeValue(out, d.sensSclOpE);
  esm_writeValue(out, 31);
  esm_writeValue(out, 32);
  vlf_TiledDetector old;
  // A marker unlike the default 1 shows that reading leaves the field alone rather than resetting
  // it.
  old.tiledMethodE = 7;
  kernel_testing::ByteInStream in(out.bytes(), esm_IO_BINARY);
  old.read(in);
  EXPECT_EQ(old.patchWidthE, 31);
  EXPECT_EQ(old.patchHeightE, 32);
  EXPECT_EQ(old.tiledMethodE, 7);
  EXPECT_TRUE(old.sharedDataE.empty());
  EXPECT_EQ(old.quadrantsE.size(), 4);
  const vlf_TiledDetector keyed =
      readText<vlf_TiledDetector>("vlf_TiledDetector 1.03 { tiled method = 2 patch height = 9 }");
  EXPECT_EQ(keyed.tiledMethodE, 2);
  EXPECT_EQ(keyed.patchHeightE, 9);
  vlf_TiledDetector plain = detector();
  // Equality tests the class alone: a detector with tracers and changed distances still equals a
  // default one.
  EXPECT_TRUE(plain == vlf_TiledDetector());
  // A version above kVersion, 103, is refused even though the block is empty.
  EXPECT_NE(errorText([] { readText<vlf_TiledDetector>("vlf_TiledDetector 1.04 { }"); })
                .find("newer"),
            std::string::npos);
  // Assigning an object of an unrelated class throws, and the message names both classes.
  EXPECT_EQ(errorText([&] { plain = ebs_IntObj(1); }),
            "ert_Error ebs_Object& vlf_TiledDetector::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_IntObj&' into 'vlf_TiledDetector&'");
  // After free() the detector has no tracers and no quadrant flags, so both tracers must be set
  // again before it can scan.
  plain.free();
  EXPECT_TRUE(plain.scanTracerE.empty());
  EXPECT_EQ(plain.quadrantsE.size(), 0);
}

}  // namespace
