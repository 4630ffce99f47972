// The tile-merge scan tracers: the tile cuts, the tiling checks and the
// mosaic, the block choice, the per-way-point mode against the precomputed
// one, networks by name, the refusals that leave the way point as it was,
// and the stored forms.
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/NeuralNet/BundledMaxPoolLayer.h"
#include "Kernel/common/src/NeuralNet/TestNets.h"
#include "Kernel/common/src/NeuralNet/TileMergeScanTracer.h"
#include "Kernel/common/src/Runtime/Simd.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

// Runs vin_init before each test, ahead of any network built in the test body.
class TileMergeScanTest : public ::testing::Test {
 protected:
  void SetUp() override { vin_init(); }
};

// A tile network: 4 x 4 maxima over a tile of 16 x 16 (r area 4 x 4).
vin_BundledMaxPoolLayer tileNet() {
  vin_init();
  vin_BundledMaxPoolLayer pool;
  // Pools of 4 x 4 with a step of 4 do not overlap: 16 / 4 = 4 of them fit each way, so each
  // output value depends on its own 16 pixels.
  pool.fBundleE = 1;
  pool.fAreaE = vin_ImageSize(16, 16);
  pool.poolAreaE = vin_ImageSize(4, 4);
  pool.stepE = ets_Int2DVec(4, 4);
  pool.stepsE = vin_ImageSize(4, 4);
  pool.rAreaE = vin_ImageSize(4, 4);
  return pool;
}

// A merge network over mergeA: output 0 is a fixed mix of all 64 values
// (the activity), output 1 the block's top-left value.
vin_FullLayer mergeNet(vin_ImageSize mergeA = vin_ImageSize(8, 8)) {
  std::vector<float> mix(mergeA.wE * mergeA.hE), corner(mix.size(), 0.0f);
  // The weights run from -0.25 to 0.25 and differ between any 11 consecutive inputs (i = 0, 1, 2
  // give -0.25, 0.1, -0.1), so tiles put in the wrong place would show in the activity.
  for (size_t i = 0; i < mix.size(); ++i) mix[i] = 0.05f * float(int(i * 7 % 11) - 5);
  corner[0] = 1.0f;
  return vin_testing::fullLayer(mergeA, vin_ImageSize(2, 1), {mix, corner});
}

// The fixed seed is set anew on each call, so two calls of the same size give the same image and
// failures can be repeated.
eim_ByteImage noise(int32 wA, int32 hA) {
  std::mt19937 random(4);
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = static_cast<uint8>(random());
  return image;
}

vlf_WayPoint wayPointAt(float xA, float yA) {
  vlf_WayPoint point;
  point.reset(ets_Float2DVec(xA, yA));
  return point;
}

vin_TileMergeScanTracer floatTracer() {
  vin_TileMergeScanTracer tracer;
  tracer.tileNetE = tileNet();
  tracer.mergeNetE = mergeNet();
  tracer.actIndexE = 0;
  // Far below what the mix can reach: 64 inputs of about 1 in size with weights up to 0.25 sum to
  // 16 at most, so this threshold lets way points pass.
  tracer.rejThrE = -100.0f;
  return tracer;
}

vin_TileMergeScanInt8Tracer int8Tracer(bool optimizedA) {
  vin_TileMergeScanInt8Tracer tracer;
  tracer.tileNetE = tileNet().convertToInt8();
  tracer.mergeNetE = mergeNet().convertToInt8();
  tracer.actIndexE = 0;
  tracer.rejThrE = -100.0f;
  tracer.optimizedTilingE = optimizedA;
  // Needed after setting the references by hand; until then tileNet() and mergeNet() do not see
  // the new networks.
  tracer.update();
  return tracer;
}

// Ends in ": " because the tiling checks put their message straight after the signature.
const char kFloatTiling[] =
    "ert_Error void vin_TileMergeScanTracer::initTiling( const eim_ByteImage& srcA, int32 x0A, "
    "int32 y0A, int32 xStepA, int32 yStepA, int32 xStepsA, int32 yStepsA ): ";
const char kInt8Tiling[] =
    "ert_Error void vin_TileMergeScanInt8Tracer::initTiling( const eim_ByteImage& srcA, int32 "
    "x0A, int32 y0A, int32 xStepA, int32 yStepA, int32 xStepsA, int32 yStepsA ): ";
// Stops before the colon, since evaluate continues with a line break for some errors and with a
// space for others.
const char kInt8Evaluate[] =
    "ert_Error int32 vin_TileMergeScanInt8Tracer::evaluate( const eim_ByteImage& imageA, "
    "vlf_WayPoint& wayPointA ) const";

// Walks the tiling from its refusals to its contents: no map yet, wrong steps, a wrong merge area,
// then a good grid whose map is compared with maxima taken directly from the image.
TEST_F(TileMergeScanTest, TilingChecksAndMosaic) {
  const eim_ByteImage image = noise(160, 128);
  vin_TileMergeScanTracer f = floatTracer();
  vin_TileMergeScanInt8Tracer q = int8Tracer(true);
  vlf_WayPoint point = wayPointAt(40, 40);
  EXPECT_EQ(errorText([&] { f.evaluate(image, point); }),
            "ert_Error int32 vin_TileMergeScanTracer::evaluate( const eim_ByteImage& imageA, "
            "vlf_WayPoint& wayPointA ) const:\ntiling has not been initialized");
  EXPECT_EQ(errorText([&] { q.evaluate(image, point); }),
            std::string(kInt8Evaluate) + ":\ntiling has not been initialized");

  // Each case breaks one rule for a 16 x 16 tile with 4 x 4 outputs; the last has a merge height
  // of 6 where 2 * 4 = 8 is required.
  struct Case {
    int32 xStep, yStep;
    vin_ImageSize merge;
    const char* error;
  } cases[] = {
      {12, 16, vin_ImageSize(8, 8), "x-tile mismatch( 16 vs. 12)\n"},
      {16, 15, vin_ImageSize(8, 8), "y-tile mismatch( 16 vs. 15)\n"},
      {16, 16, vin_ImageSize(8, 6), "tile-merge area mismatch\n"},
  };
  for (const Case& c : cases) {
    f.mergeNetE = mergeNet(c.merge);
    q.mergeNetE = mergeNet(c.merge).convertToInt8();
    // Without this the 8-bit tracer would go on checking the merge network of the case before.
    q.update();
    EXPECT_EQ(errorText([&] { f.initTiling(image, 0, 0, c.xStep, c.yStep, 9, 7); }),
              std::string(kFloatTiling) + c.error);
    EXPECT_EQ(errorText([&] { q.initTiling(image, 0, 0, c.xStep, c.yStep, 9, 7); }),
              std::string(kInt8Tiling) + c.error);
  }
  f.mergeNetE = mergeNet();
  q = int8Tracer(true);
  // The step counts name the last tile, so 9 and 7 mean 10 x 8 tiles of 16 pixels, which cover the
  // 160 x 128 image exactly.
  f.initTiling(image, 0, 0, 16, 16, 9, 7);
  q.initTiling(image, 0, 0, 16, 16, 9, 7);
  for (const vin_ImageSize& size :
       {vin_ImageSize(f.tiling().mapE.widthE, f.tiling().mapE.heightE),
        vin_ImageSize(q.tiling().mapE.widthE, q.tiling().mapE.heightE)}) {
    // Ten tiles of 4 outputs each give 40 columns, and eight give 32 rows.
    EXPECT_EQ(size.wE, 40);
    EXPECT_EQ(size.hE, 32);
  }
  // Taking a maximum keeps the exponent of the input, so the map carries the -7 of the tile cut.
  EXPECT_EQ(q.tiling().mapE.expE, -7);
  // Map value (4 i + a, 4 j + b): the maximum of that 4 x 4 pool of tile
  // (i, j).
  for (int32 y = 0; y < 32; y += 3) {
    // Steps of 5 and 3 share no factor with the 4 outputs of a tile, so the samples reach every
    // pool column and row while moving across the tiles.
    for (int32 x = 0; x < 40; x += 5) {
      int32 best = 0;
      for (int32 r = 0; r < 4; ++r) {
        for (int32 c = 0; c < 4; ++c) {
          // With the grid at the image's origin, map value x covers pixels 4 x .. 4 x + 3: x = 5
          // is pool 1 of tile 1 and starts at 16 + 4 = 20.
          best = std::max<int32>(best, image.arrPtrE[(4 * y + r) * 160 + 4 * x + c]);
        }
      }
      // Scaling the grey values keeps their order, so the maximum may be taken on raw pixels and
      // converted afterwards.
      ASSERT_EQ(f.tiling().mapE.arrPtrE[y * 40 + x], (float(best) - 128.0f) * 0.0078f);
      ASSERT_EQ(q.tiling().mapE.arrPtrE[y * 40 + x], best - 128);
    }
  }

  // Missing and float networks in the 8-bit tracer.
  vin_TileMergeScanInt8Tracer bare;
  // The flag is true by default, so the call gets past the early return and reaches the network
  // check.
  EXPECT_EQ(errorText([&] { bare.initTiling(image, 0, 0, 16, 16, 1, 1); }),
            std::string(kInt8Tiling) + "tile-net missing\n");
  bare.tileNetE = tileNet();
  bare.update();
  // The reference holds a network, but a float one, which is not taken into use by this tracer.
  EXPECT_EQ(bare.tileNet(), nullptr);
  bare.optimizedTilingE = false;
  bare.initTiling(image, 0, 0, 16, 16, 1, 1);  // nothing happens
  EXPECT_FALSE(bare.tiling().ready());
  // With the flag off the missing tiling is no error, so the missing network is the first thing
  // reported.
  EXPECT_EQ(errorText([&] { bare.evaluate(image, point); }),
            std::string(kInt8Evaluate) + ": tile-net missing\n");
  // A float tracer without merge network: the reference's own error.
  vin_TileMergeScanTracer noMerge = floatTracer();
  noMerge.mergeNetE.free();
  EXPECT_NE(errorText([&] { noMerge.initTiling(image, 0, 0, 16, 16, 1, 1); }), "no error");
}

// Checks which tiles a position selects, ties included, and that positions without a full block
// reject the way point without altering its activity or stage.
TEST_F(TileMergeScanTest, BlockChoiceAndBlocksOutsideTheMap) {
  const eim_ByteImage image = noise(160, 128);
  vin_TileMergeScanTracer f = floatTracer();
  // The grid starts one tile before the image, so its first row and column are warped tiles and
  // block index 0 belongs to positions around 0.
  f.initTiling(image, -16, -16, 16, 16, 9, 7);
  const vin_ImageSize merge(8, 8);
  // (x + 16 - 16) / 16: 1.5 and 2.5 go to 2 (ties to even), 2.5625 to 3.
  const struct {
    // The expected offset is the rounded index times the 4 outputs of a tile: 41 / 16 = 2.5625
    // goes to 3, so 12; 8 / 16 = 0.5 goes to the even 0.
    float x;
    int32 fOffX;
  } cases[] = {{24, 8}, {40, 8}, {41, 12}, {8, 0}, {23.9f, 4}};
  for (const auto& c : cases) {
    vin_Offset off;
    ASSERT_TRUE(f.tiling().block(c.x, 40, merge, off)) << c.x;
    EXPECT_EQ(off.xE, c.fOffX) << c.x;
    // y = 40 gives 2.5, which rounds to 2, so the row offset is 2 * 4 = 8 in each case.
    EXPECT_EQ(off.yE, 8);
    // Output 1 is the window's top-left map value.
    vlf_WayPoint point = wayPointAt(c.x, 40);
    EXPECT_EQ(f.evaluate(image, point), 0);
    EXPECT_EQ(point.stageE, 1);
  }
  // Blocks leaving the map (before the first tile, past the last, no
  // number) are rejected as they stand, nothing read.
  vin_TileMergeScanInt8Tracer q = int8Tracer(true);
  q.initTiling(image, -16, -16, 16, 16, 9, 7);
  // -9 / 16 rounds to -1, before the map; 150 / 16 = 9.375 rounds to 9, and 9 * 4 + 8 = 44 passes
  // the width of 40. The last two fail the range test before any rounding.
  for (float x : {-9.0f, 150.0f, 1e30f, NAN}) {
    for (const vlf_Tracer* t : {static_cast<const vlf_Tracer*>(&f),
                                static_cast<const vlf_Tracer*>(&q)}) {
      vlf_WayPoint point = wayPointAt(x, 40);
      // A value other than the initial one, so that a reset would be noticed as well as an added
      // increment.
      point.activityE = 0.5f;
      EXPECT_EQ(t->evaluate(image, point), -1) << x;
      EXPECT_EQ(point.activityE, 0.5f);
      EXPECT_EQ(point.stageE, 0);
      EXPECT_EQ(point.stackE.size(), 0);
    }
  }
}

// Rebuilds the on-demand result by hand, then requires the tracer without a tiling and the one
// with a matching tiling to give the same activity.
TEST_F(TileMergeScanTest, PerWayPointModeCutsTheFourTilesAroundIt) {
  const eim_ByteImage image = noise(160, 128);
  vin_TileMergeScanInt8Tracer lazy = int8Tracer(false);
  vin_TileMergeScanInt8Tracer eager = int8Tracer(true);
  // Tiles at (84, 44), (100, 44), (84, 60), (100, 60), by hand.
  const auto& tile = *lazy.tileNet();
  const auto& merge = *lazy.mergeNet();
  ebs_ObjectStack stack;
  vin_Int8Image in, mergeIn(vin_ImageSize(8, 8), 0, 0), out(vin_ImageSize(2, 1), 0, 0);
  // The position (100.5, 60.5) used below rounds to (100, 60), and one tile of 16 less gives the
  // first corner, (84, 44).
  const int32 corners[][2] = {{84, 44}, {100, 44}, {84, 60}, {100, 60}};
  for (int32 k = 0; k < 4; ++k) {
    vin_TileMergeScanInt8Tracer::createImage(image, corners[k][0], corners[k][1],
                                             vin_ImageSize(16, 16), in);
    // k % 2 picks the column and k / 2 the row of the block, in units of the 4 tile outputs; this
    // must agree with the order of the corners above.
    tile.fwdMap(vin_Offset(0, 0), vin_Offset(k % 2 * 4, k / 2 * 4), in, mergeIn, stack);
  }
  merge.fwdMap(mergeIn, out, stack);
  ets_FloatVec expected;
  out.copyToVec(expected);

  vlf_WayPoint point = wayPointAt(100.5f, 60.5f);
  EXPECT_EQ(lazy.evaluate(image, point), 0);
  // Exact equality is right here, as both sides run the same 8-bit networks on the same cuts.
  EXPECT_EQ(point.activityE, expected[0]);
  EXPECT_EQ(point.stackE.size(), 0);
  // The precomputed mode on a grid through those corners agrees.
  eager.initTiling(image, 4, 12, 16, 16, 8, 6);
  // On the grid starting at (4, 12) the position selects tile 5 across, (100.5 - 4 - 16) / 16 =
  // 5.03, and tile 2 down, 2.03; these start at 84 and 44, the same corners as above.
  vlf_WayPoint same = wayPointAt(100.5f, 60.5f);
  EXPECT_EQ(eager.evaluate(image, same), 0);
  EXPECT_EQ(same.activityE, point.activityE);
  EXPECT_EQ(same.confidenceE, point.confidenceE);

  // Near the border the tiles repeat the edge; a rejecting threshold.
  lazy.rejThrE = 100.0f;
  // The block starts at (3 - 16, 2 - 16) = (-13, -14), so three of its four tiles reach outside
  // the image. The -1 comes from the threshold, not from the position.
  vlf_WayPoint border = wayPointAt(3, 2);
  EXPECT_EQ(lazy.evaluate(image, border), -1);
  EXPECT_EQ(border.stageE, 0);
  // Here the -1 has the other cause: the position is refused before a network runs.
  vlf_WayPoint nan = wayPointAt(NAN, 2);
  EXPECT_EQ(lazy.evaluate(image, nan), -1);
}

// Compares both kinds of tile cut with the source pixels, inside the image, across its border and
// for an image without pixels.
TEST_F(TileMergeScanTest, TileCuts) {
  const eim_ByteImage image = noise(20, 10);
  vin_Int8Image cut;
  // Columns -2 .. 2 should read 0, 0, 0, 1, 2 and rows -1 .. 2 should read 0, 0, 1, 2.
  vin_TileMergeScanInt8Tracer::createImage(image, -2, -1, vin_ImageSize(5, 4), cut);
  EXPECT_EQ(cut.expE, -7);
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 5; ++c) {
      const int32 x = std::max(c - 2, 0), y = std::max(r - 1, 0);
      ASSERT_EQ(cut.arrPtrE[r * 5 + c], image.arrPtrE[y * 20 + x] - 128) << c << "," << r;
    }
  }
  vin_TileMergeScanInt8Tracer::createImage(eim_ByteImage(), 3, 3, vin_ImageSize(2, 2), cut);
  EXPECT_EQ(cut.sizeE, 4);
  for (int32 i = 0; i < 4; ++i) EXPECT_EQ(cut.arrPtrE[i], 0);

  // Float: inside copied, outside warped (an integral shift keeps the
  // pixels inside the image), at every vector level of the warp.
  for (int level = ert_SIMD_PORTABLE; level <= ert_cpuSimdLevel(); ++level) {
    ert_ScopedSimdLevel cap(static_cast<ert_SimdLevel>(level));
    vin_TileMergeScanTracer f;
    vin_Image tile;
    f.createImage(image, 3, 2, vin_ImageSize(4, 4), tile);
    // Element 5 of a tile 4 wide is column 1, row 1, so it shows pixel (3 + 1, 2 + 1) = (4, 3).
    EXPECT_EQ(tile.arrPtrE[5], (float(image.arrPtrE[3 * 20 + 4]) - 128.0f) * 0.0078f);
    // Columns 17 .. 20 pass the width of 20 and the rows start at -2, which forces the warp;
    // column 1, row 2 still falls on the real pixel (18, 0).
    f.createImage(image, 17, -2, vin_ImageSize(4, 4), tile);
    EXPECT_EQ(tile.widthE, 4);
    EXPECT_EQ(tile.arrPtrE[2 * 4 + 1], (float(image.arrPtrE[0 * 20 + 18]) - 128.0f) * 0.0078f)
        << level;
    // Just the size is checked, since the values outside an image are the warp's own choice.
    f.createImage(eim_ByteImage(), 0, 0, vin_ImageSize(3, 3), tile);
    EXPECT_EQ(tile.sizeE, 9);
  }
}

// Errors thrown by evaluate must leave activity, status and stack as they were. The second half
// follows a merge network held by name through registering and clearing shared sets.
TEST_F(TileMergeScanTest, RefusalsLeaveTheWayPoint) {
  const eim_ByteImage image = noise(160, 128);
  vin_TileMergeScanInt8Tracer q = int8Tracer(true);
  q.initTiling(image, 0, 0, 16, 16, 9, 7);
  // The merge network has two outputs, so 1 is the last valid index and 2 the first one refused.
  q.actIndexE = 2;
  vlf_WayPoint point = wayPointAt(50, 50);
  point.activityE = 0.25f;
  EXPECT_EQ(errorText([&] { q.evaluate(image, point); }),
            std::string(kInt8Evaluate) +
                ":\nact index 2 is outside the network output (2 values)");
  EXPECT_EQ(point.activityE, 0.25f);
  EXPECT_EQ(point.statusE, 0);
  EXPECT_EQ(point.stackE.size(), 0);
  // A shared merge network cleared since the tiling.
  ebs_ObjectSSet shared;
  shared.set(ebs_String("merge"), *mergeNet().convertToInt8().get());
  q.actIndexE = 0;
  // The reference now holds a name instead of a network, and update() finds nothing to use until a
  // set with that name is registered.
  q.mergeNetE = ebs_StringObj(ebs_String("merge"));
  q.update();
  EXPECT_EQ(errorText([&] { q.evaluate(image, point); }),
            std::string(kInt8Evaluate) + ": merge-net missing\n");
  EXPECT_EQ(point.stackE.size(), 0);
  q.registerShared(shared);
  // The addresses are compared because the tracer uses the set's own object, not a copy; the set
  // must therefore outlive its use or be cleared first.
  EXPECT_EQ(q.mergeNet(), &shared.object(ebs_String("merge")));
  // The map made at the start still serves, as the tile network has not changed since.
  EXPECT_EQ(q.evaluate(image, point), 0);
  // A float network under the name leaves the network in use as it was.
  ebs_ObjectSSet floats;
  floats.set(ebs_String("merge"), mergeNet());
  q.registerShared(floats);
  EXPECT_EQ(q.mergeNet(), &shared.object(ebs_String("merge")));
  // Clearing a set whose network is not in use must not drop the one that is.
  q.clearShared(floats);
  EXPECT_NE(q.mergeNet(), nullptr);
  q.clearShared(shared);
  EXPECT_EQ(q.mergeNet(), nullptr);
  // Copies hold the fields, not the tiling.
  const vin_TileMergeScanInt8Tracer copy(int8Tracer(true));
  EXPECT_FALSE(copy.tiling().ready());
  // The copy constructor goes through the assignment and its update(), so the copy has its
  // networks ready without a further call.
  EXPECT_NE(copy.mergeNet(), nullptr);
}

// Covers text and binary round trips of both tracers, older and newer versions, an unknown label,
// and the errors of a foreign class or absent references.
TEST_F(TileMergeScanTest, StoredForms) {
  vin_TileMergeScanInt8Tracer q = int8Tracer(false);
  // Fields are moved off their defaults so that a round trip that lost one would show.
  q.actIndexE = 1;
  q.rejThrE = 0.5f;
  const std::string written = text(q);
  EXPECT_EQ(written.substr(0, written.find("\ttile net")), "vin_TileMergeScanInt8Tracer 1.01\n{\n");
  for (const char* line : {"\tact index =     1\n", "\trej thr =       0.5\n",
                           "\toptimized tiling = false\n", "\tvec map =       ebs_ObjectRef to NULL"}) {
    EXPECT_NE(written.find(line), std::string::npos) << line;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const auto back = readText<vin_TileMergeScanInt8Tracer>(text(q, kind), kind);
    EXPECT_EQ(text(back), written);
    // Equal text proves the references alone; this shows that reading also put the network into
    // use.
    EXPECT_NE(back.tileNet(), nullptr);
  }
  // Binary 1.00 ends before "optimized tiling", which stays true.
  std::string binary = text(q, esm_IO_BINARY);
  // Makes 1.00 data out of 1.01 data: the bytes of the version number are found and replaced, then
  // the bytes of the flag are cut off the end, which works because the flag is written last.
  kernel_testing::ByteOutStream v101(esm_IO_BINARY), v100(esm_IO_BINARY);
  v101.write(int32(101));
  v100.write(int32(100));
  binary.replace(binary.find(v101.bytes()), v101.bytes().size(), v100.bytes());
  kernel_testing::ByteOutStream flag(esm_IO_BINARY);
  flag.write(false);
  binary.resize(binary.size() - flag.bytes().size());
  const auto old = readText<vin_TileMergeScanInt8Tracer>(binary, esm_IO_BINARY);
  // The written tracer had false, so true can only be the value of the tracer that was read into.
  EXPECT_TRUE(old.optimizedTilingE);
  EXPECT_EQ(old.actIndexE, 1);

  const vin_TileMergeScanTracer f = floatTracer();
  const std::string floatText = text(f);
  EXPECT_EQ(floatText.find("optimized"), std::string::npos);
  // The class name has 23 characters; the space and "1.00" make 28.
  EXPECT_EQ(floatText.substr(0, 28), "vin_TileMergeScanTracer 1.00");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(readText<vin_TileMergeScanTracer>(text(f, kind), kind)), floatText);
  }
  std::string newer = floatText;
  newer.replace(newer.find("1.00"), 4, "1.01");
  // The float tracer knows no version after 1.00, so a higher number must be refused.
  EXPECT_NE(errorText([&] { readText<vin_TileMergeScanTracer>(newer); }), "no error");
  std::string unknown = floatText;
  unknown.replace(unknown.find("act index"), 9, "act indices");
  // The reader stops at a label it does not know and then looks for the end of the block, hence
  // this wording.
  EXPECT_NE(errorText([&] { readText<vin_TileMergeScanTracer>(unknown); }).find("'}' expected"),
            std::string::npos);
  vin_TileMergeScanTracer other;
  // The cast selects the general assignment, which compares classes at run time; the two tracers
  // share a base template but do not convert into each other.
  EXPECT_EQ(errorText([&] { other = static_cast<const ebs_Object&>(q); }),
            "ert_Error ebs_Object& vin_TileMergeScanTracer::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vin_TileMergeScanInt8Tracer&' into "
            "'vin_TileMergeScanTracer&'");
  egp_SpatialGraph graph;
  EXPECT_EQ(errorText([&] { f.getRefGraph(graph); }),
            "ert_Error void vin_TileMergeScanTracer::getRefGraph( egp_SpatialGraph& graphA ) "
            "const:\nno ref graph specified");
  vlf_Specs specs;
  EXPECT_EQ(errorText([&] { q.getSpecs(specs); }),
            "ert_Error void vin_TileMergeScanInt8Tracer::getSpecs( vlf_Specs& specsA ) "
            "const:\nno specs specified");
}

}  // namespace
