// The 8-bit tile-merge scan read out as row profiles: tile sizes from the
// f area (scaled tiles), the tiling checks, the block choice, both modes,
// the fixed rows of the read-out, and the stored forms.
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/LocalFeature/TiledDetector.h"
#include "Kernel/common/src/NeuralNet/BundledMaxPoolLayer.h"
#include "Kernel/common/src/NeuralNet/HmsTileMergeScanInt8Tracer.h"
#include "Kernel/common/src/NeuralNet/TestNets.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

// Runs the tracer on small synthetic networks whose tile maxima, map offsets and row estimates can
// be worked out by hand.
class HmsTileMergeTest : public ::testing::Test {
 protected:
  void SetUp() override { vin_init(); }
};

// 4 x 4 maxima over a 16 x 16 tile.
ebs_ObjectRef tileNet() {
  // The step equals the 4 x 4 window and 4 * 4 = 16, so the windows cover the tile once without
  // overlap. A tile thus leaves 4 x 4 values in the map, which the map sizes and offsets below
  // rely on.
  vin_BundledMaxPoolLayer pool;
  pool.fBundleE = 1;
  pool.fAreaE = vin_ImageSize(16, 16);
  pool.poolAreaE = vin_ImageSize(4, 4);
  pool.stepE = ets_Int2DVec(4, 4);
  pool.stepsE = vin_ImageSize(4, 4);
  pool.rAreaE = vin_ImageSize(4, 4);
  return pool.convertToInt8();
}

// rowsA rows of three values, each a fixed mix of the 8 x 8 block.
ebs_ObjectRef mergeNet(int32 rowsA) {
  std::vector<std::vector<float>> weights;
  for (int32 k = 0; k < 3 * rowsA; ++k) {
    std::vector<float> w(64);
    // The remainder lies in 0..12, so the weights run from -0.08 to 0.16 with both signs; output k
    // = 0 at i = 5 takes 15 % 13 - 4 = -2, that is -0.04. The factor k + 3 gives the outputs
    // different patterns.
    for (int32 i = 0; i < 64; ++i) w[i] = 0.02f * float((i * (k + 3)) % 13 - 4);
    weights.push_back(w);
  }
  return vin_testing::fullLayer(vin_ImageSize(8, 8), vin_ImageSize(3, rowsA), weights)
      .convertToInt8();
}

eim_ByteImage noise(int32 wA, int32 hA) {
  // The fixed seed makes each call with the same size return the same pixels, so results of
  // separate tracers can be compared.
  std::mt19937 random(9);
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = static_cast<uint8>(random());
  return image;
}

vlf_WayPoint wayPointAt(float xA, float yA) {
  vlf_WayPoint point;
  point.reset(ets_Float2DVec(xA, yA));
  // The angles are distinct and not zero, so a test can tell which of them the read-out replaced.
  point.rollE = 5.0f;
  point.panE = 6.0f;
  point.tiltE = 7.0f;
  return point;
}

vin_HmsTileMergeScanInt8Tracer tracer(bool optimizedA, int32 rowsA = 3,
                                      vin_ImageSize fAreaA = vin_ImageSize()) {
  vin_HmsTileMergeScanInt8Tracer t;
  t.tileNetE = tileNet();
  t.mergeNetE = mergeNet(rowsA);
  t.optimizedTilingE = optimizedA;
  t.fAreaE = fAreaA;
  // So low a threshold rejects no activity here, and the tests see the full read-out.
  t.rejThrE = -100.0f;
  t.update();
  return t;
}

const char kInit[] =
    "ert_Error void vin_HmsTileMergeScanInt8Tracer::initTiling( const eim_ByteImage& srcA, int32 "
    "x0A, int32 y0A, int32 xStepA, int32 yStepA, int32 xStepsA, int32 yStepsA ): ";
const char kEvaluate[] =
    "ert_Error int32 vin_HmsTileMergeScanInt8Tracer::evaluate( const eim_ByteImage& imageA, "
    "vlf_WayPoint& wayPointA ) const";

TEST_F(HmsTileMergeTest, TileSizesAndChecks) {
  const eim_ByteImage image = noise(200, 150);
  vin_HmsTileMergeScanInt8Tracer scaled = tracer(true, 3, vin_ImageSize(24, 24));
  vlf_WayPoint point = wayPointAt(60, 60);
  // In optimized mode evaluate reads the map that initTiling fills, so calling it first is an
  // error.
  EXPECT_EQ(errorText([&] { scaled.evaluate(image, point); }),
            std::string(kEvaluate) + ":\ntiling has not been initialized");
  // x is checked before y: with 16 x 16 both sides are wrong but x is reported, and 24 x 16 gets
  // past it to the y check.
  EXPECT_EQ(errorText([&] { scaled.initTiling(image, 0, 0, 16, 16, 6, 4); }),
            std::string(kInit) + "x-tile mismatch( 24 vs. 16)\n");
  EXPECT_EQ(errorText([&] { scaled.initTiling(image, 0, 0, 24, 16, 6, 4); }),
            std::string(kInit) + "y-tile mismatch( 24 vs. 16)\n");
  scaled.initTiling(image, -12, -12, 24, 24, 6, 4);
  EXPECT_EQ(scaled.tiling().tileSizeE.wE, 24);
  EXPECT_EQ(scaled.tiling().originE.xE, -12);
  // Six steps make seven tiles across, and a tile leaves 4 columns: 7 * 4 = 28.
  EXPECT_EQ(scaled.tiling().mapE.widthE, 28);
  // The tiles are cut from the image scaled by 16 / 24, from (-8, -8).
  eim_ByteImage small;
  vlf_TiledDetector::scale(image, 1.5, small);
  vin_Int8Image tile;
  // One tile in from the corner in both directions, at (8, 8), because the first tile starts
  // outside the image.
  vin_HmsTileMergeScanInt8Tracer::createImage(small, -8 + 16, -8 + 16, vin_ImageSize(16, 16),
                                              tile);
  int32 best = -128;
  // Walks the top left 4 x 4 window of the 16 wide tile: i = 6 is row 1, column 2, value 18. This
  // is the tile net's first maximum.
  for (int32 i = 0; i < 16; ++i) best = std::max<int32>(best, tile.arrPtrE[(i / 4) * 16 + i % 4]);
  // Tile (1, 1) starts 4 rows and 4 columns into the map, at value 4 * 28 + 4 = 116.
  EXPECT_EQ(scaled.tiling().mapE.arrPtrE[4 * 28 + 4], best);

  // Another aspect ratio is refused when the tracer runs.
  vin_HmsTileMergeScanInt8Tracer skewed = tracer(false, 3, vin_ImageSize(24, 20));
  EXPECT_EQ(errorText([&] { skewed.evaluate(image, point); }),
            std::string(kEvaluate) +
                ": f area ( 24, 20) has another aspect ratio than the tile net ( 16, 16)\n");
  EXPECT_EQ(point.stackE.size(), 0);
  skewed.optimizedTilingE = true;
  EXPECT_NE(errorText([&] { skewed.initTiling(image, 0, 0, 24, 20, 2, 2); }).find("aspect"),
            std::string::npos);
  // A merge network cleared since the tiling.
  ebs_ObjectSSet shared;
  shared.set(ebs_String("merge"), *mergeNet(3).get());
  vin_HmsTileMergeScanInt8Tracer named = tracer(true);
  named.mergeNetE = ebs_StringObj(ebs_String("merge"));
  // The name is not resolved yet, so update finds no merge network and initTiling refuses;
  // registerShared supplies it.
  named.update();
  EXPECT_EQ(errorText([&] { named.initTiling(image, 0, 0, 16, 16, 2, 2); }),
            std::string(kInit) + "merge-net missing\n");
  named.registerShared(shared);
  named.initTiling(image, 0, 0, 16, 16, 4, 4);
  // The map stays filled, yet evaluate still needs the merge network and must notice that it has
  // gone.
  named.clearShared(shared);
  EXPECT_EQ(errorText([&] { named.evaluate(image, point); }),
            std::string(kEvaluate) + ": merge-net missing\n");
  EXPECT_EQ(point.stackE.size(), 0);
}

TEST_F(HmsTileMergeTest, BothModesAgreeAtTileCorners) {
  const eim_ByteImage image = noise(200, 150);
  for (const vin_ImageSize& area : {vin_ImageSize(), vin_ImageSize(24, 24)}) {
    // Side of a tile in image pixels; a zero f area means the tile net's own 16.
    const int32 t = area.wE == 0 ? 16 : 24;
    vin_HmsTileMergeScanInt8Tracer eager = tracer(true, 3, area);
    const vin_HmsTileMergeScanInt8Tracer lazy = tracer(false, 3, area);
    // The grid starts one tile outside the image, so its corners fall on multiples of t. The
    // integer quotients give 12 and 9 steps for t = 16, 8 and 6 for t = 24.
    eager.initTiling(image, -t, -t, t, t, 200 / t, 150 / t);
    // Corners of the grid: the block around the way point in both modes.
    for (const auto& corner : {ets_Float2DVec(2 * t, 2 * t), ets_Float2DVec(3 * t, t)}) {
      vlf_WayPoint a = wayPointAt(corner.xE, corner.yE), b = a;
      EXPECT_EQ(eager.evaluate(image, a), 0);
      EXPECT_EQ(lazy.evaluate(image, b), 0);
      EXPECT_EQ(a.activityE, b.activityE) << t;
      EXPECT_EQ(a.posE.xE, b.posE.xE) << t;
      EXPECT_EQ(a.lScaleE, b.lScaleE) << t;
      EXPECT_EQ(a.stackE.size(), 0);
      EXPECT_EQ(b.stackE.size(), 0);
    }
  }
  // A block quotient ending in .5 takes the even column: x = 24 over
  // tiles of 16 from 0 gives 0.5, so column 0 like x = 16.
  vin_HmsTileMergeScanInt8Tracer eager = tracer(true);
  eager.initTiling(image, 0, 0, 16, 16, 8, 6);
  vin_Offset off;
  ASSERT_TRUE(eager.tiling().block(24, 40, vin_ImageSize(8, 8), off));
  EXPECT_EQ(off.xE, 0);
  // 40 / 16 - 1 = 1.5 goes to the even 2, and tile column 2 starts at map column 8.
  ASSERT_TRUE(eager.tiling().block(40, 40, vin_ImageSize(8, 8), off));
  EXPECT_EQ(off.xE, 8);
  // Beyond the tiled area: rejected as it stands.
  vlf_WayPoint outside = wayPointAt(1000, 40);
  EXPECT_EQ(eager.evaluate(image, outside), -1);
  EXPECT_EQ(outside.stageE, 0);
  EXPECT_EQ(outside.activityE, 0.0f);
}

TEST_F(HmsTileMergeTest, ReadOutRows) {
  const eim_ByteImage image = noise(200, 150);
  // Three rows: x, y and log scale; roll, pan and tilt stay.
  const vin_HmsTileMergeScanInt8Tracer three = tracer(false, 3);
  vlf_WayPoint point = wayPointAt(50.0f, 40.0f);
  // Not zero, so setting the log scale and adding to it would give different results.
  point.lScaleE = 0.5f;
  EXPECT_EQ(three.evaluate(image, point), 0);
  EXPECT_EQ(point.rollE, 5.0f);
  EXPECT_EQ(point.panE, 6.0f);
  EXPECT_EQ(point.tiltE, 7.0f);
  // The rows by hand from the same merge output.
  vin_Int8Image out;
  ebs_ObjectStack stack;
  ASSERT_TRUE(vin_int8MergeOnDemand(*three.tileNet(), *three.mergeNet(), image, 50.0f, 40.0f,
                                    vin_ImageSize(16, 16), out, stack, "sig"));
  ets_FloatVec rows;
  // The prior 0.1 has to equal the tracer's ground act, or the estimates and the sum both shift.
  const double s = vin_HmsTracer::estimate(out, 0.0f, 0.1f, rows);
  EXPECT_EQ(point.posE.xE, 50.0f + rows[0]);
  EXPECT_EQ(point.posE.yE, 40.0f + rows[1]);
  EXPECT_EQ(point.lScaleE, rows[2]);  // set, not corrected
  EXPECT_EQ(point.activityE, float(s));
  EXPECT_EQ(point.confidenceE, 1.0f);
  EXPECT_EQ(point.stageE, 1);
  // Seven rows: the seventh is not used; diag shorter than the rows is
  // refused with the way point unchanged.
  vin_HmsTileMergeScanInt8Tracer seven = tracer(false, 7);
  seven.diagE = kernel_testing::make<ets_FloatVec>({1, 1, 1});
  // One way point serves both calls: the refusal leaves it untouched, so the evaluate after diag
  // is emptied starts from the same state.
  vlf_WayPoint before = wayPointAt(50.0f, 40.0f);
  EXPECT_EQ(errorText([&] { seven.evaluate(image, before); }),
            std::string(kEvaluate) + ":\ndiag has 3 values for 7 output rows");
  EXPECT_EQ(before.posE.xE, 50.0f);
  EXPECT_EQ(before.stackE.size(), 0);
  seven.diagE = ets_FloatVec();
  EXPECT_EQ(seven.evaluate(image, before), 0);
  EXPECT_NE(before.tiltE, 7.0f);
  // Tiles of an empty image are zeros at exponent -7.
  vin_Int8Image empty;
  vin_HmsTileMergeScanInt8Tracer::createImage(eim_ByteImage(), 0, 0, vin_ImageSize(3, 2), empty);
  EXPECT_EQ(empty.expE, -7);
  EXPECT_EQ(empty.arrPtrE[5], 0);
}

TEST_F(HmsTileMergeTest, StoredForms) {
  vin_HmsTileMergeScanInt8Tracer t = tracer(false, 3, vin_ImageSize(24, 24));
  t.diagE = kernel_testing::make<ets_FloatVec>({1.0f, 2.0f});
  const std::string written = text(t);
  EXPECT_EQ(written.substr(0, written.find("\ttile net")),
            "vin_HmsTileMergeScanInt8Tracer 1.01\n{\n");
  for (const char* label :
       {"\trej thr =          -100\n", "\toptimized tiling = false\n",
        "\tground act =       0.1\n", "\tf area =           vin_ImageSize"}) {
    EXPECT_NE(written.find(label), std::string::npos) << label;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const auto back = readText<vin_HmsTileMergeScanInt8Tracer>(text(t, kind), kind);
    // Equal text compares the stored fields at once, and the reread merge network is in use
    // without a call of update.
    EXPECT_EQ(text(back), written);
    EXPECT_NE(back.mergeNet(), nullptr);
  }
  // An older binary is made from the new one: the first 101 in the bytes becomes 100, and the f
  // area, written last, is cut off the end by its own stored length.
  std::string binary = text(t, esm_IO_BINARY);
  kernel_testing::ByteOutStream v101(esm_IO_BINARY), v100(esm_IO_BINARY);
  v101.write(int32(101));
  v100.write(int32(100));
  binary.replace(binary.find(v101.bytes()), v101.bytes().size(), v100.bytes());
  binary.resize(binary.size() - text(vin_ImageSize(24, 24), esm_IO_BINARY).size());
  const auto old = readText<vin_HmsTileMergeScanInt8Tracer>(binary, esm_IO_BINARY);
  EXPECT_EQ(old.fAreaE.wE, 0);
  EXPECT_EQ(old.fAreaE.hE, 0);
  EXPECT_FALSE(old.optimizedTilingE);
  // Graph and specs through the class-checked reference.
  EXPECT_NE(errorText([&] {
              egp_SpatialGraph graph;
              t.getRefGraph(graph);
            }),
            "no error");
  egp_SpatialGraph graph;
  graph.addNode();
  t.refGraphE = graph;
  egp_SpatialGraph got;
  t.getRefGraph(got);
  EXPECT_EQ(got.numberOfNodes(), 1);
  t.specsE = graph;
  vlf_Specs specs;
  EXPECT_NE(errorText([&] { t.getSpecs(specs); }), "no error");
  vin_HmsTileMergeScanInt8Tracer other;
  EXPECT_EQ(errorText([&] { other = static_cast<const ebs_Object&>(vin_HmsTracer()); }),
            "ert_Error ebs_Object& vin_HmsTileMergeScanInt8Tracer::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vin_HmsTracer&' into "
            "'vin_HmsTileMergeScanInt8Tracer&'");
  // Assignment keeps the receiver's tiling; a copy starts without one.
  const eim_ByteImage image = noise(64, 64);
  vin_HmsTileMergeScanInt8Tracer tiled = tracer(true);
  tiled.initTiling(image, 0, 0, 16, 16, 2, 2);
  // The assigned tracer has no tiling itself, so ready afterwards shows that the old one survived.
  tiled = tracer(true);
  EXPECT_TRUE(tiled.tiling().ready());
  EXPECT_FALSE(vin_HmsTileMergeScanInt8Tracer(tiled).tiling().ready());
}

}  // namespace
