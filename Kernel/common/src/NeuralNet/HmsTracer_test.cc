// The row-profile tracer: the row estimate, the read-out into the way
// point, the sample (direct, cropped and rescaled, warped), float and
// 8-bit networks, networks by name, refusals that leave the way point as
// it was, and the stored forms with their older binary versions.
#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/LocalFeature/TiledDetector.h"
#include "Kernel/common/src/NeuralNet/HmsTracer.h"
#include "Kernel/common/src/NeuralNet/RlinActInt8Layer.h"
#include "Kernel/common/src/NeuralNet/TestNets.h"
#include "Kernel/common/src/Runtime/Simd.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

class HmsTracerTest : public ::testing::Test {
 protected:
  void SetUp() override { vin_init(); }
};

// The estimate by its definition.
double byHand(const std::vector<float>& rowA, float zeroA, float groundA, float& eA) {
  const int32 w = static_cast<int32>(rowA.size());
  double sw = groundA, swx = 0;
  for (int32 j = 0; j < w; ++j) {
    // Computed from the index where the tracer adds up steps. For widths 2, 3 and 5 the steps are
    // 2, 1 and 0.5, exact in binary, so both give the same positions and the results can be
    // compared for equality.
    const double x = w > 1 ? -1.0 + j * (2.0 / (w - 1)) : 0.0;
    const float v = std::max(0.0f, rowA[j] - zeroA);
    sw += v;
    swx += x * v;
  }
  eA = sw > 0 ? float(swx / sw) : float(swx);
  return sw;
}

TEST_F(HmsTracerTest, RowEstimates) {
  // In the second case -1 is clipped to weight 0, leaving 0.25, 0.5 and 0.25 at -1, 0.5 and 1: the
  // weighted positions add up to 0.25 and the weights, with the prior, to 1.1, so the estimate is
  // about 0.227.
  struct Case {
    std::vector<float> row;
    float zero, ground, estimate;
  } cases[] = {
      {{0.0f, 0.0f, 0.5f}, 0.0f, 0.1f, float(0.5 / 0.6)},
      {{0.25f, 0.0f, -1.0f, 0.5f, 0.25f}, 0.0f, 0.1f, float((-0.25 + 0.25 + 0.25) / 1.1)},
      {{0.2f, 0.3f, 0.1f}, 0.3f, 0.1f, 0.0f},  // nothing above zero act: the prior
      {{0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},         // no weight at all
      {{0.75f}, 0.0f, 0.1f, 0.0f},              // one column
  };
  for (const Case& c : cases) {
    const int32 w = static_cast<int32>(c.row.size());
    // Row 0 stays empty and the case goes into row 1, which also tests the offset of a second row.
    vin_Image image(w, 2, 0.0f);
    for (int32 j = 0; j < w; ++j) image.arrPtrE[w + j] = c.row[j];
    ets_FloatVec rows;
    float e = 0;
    const double s = vin_HmsTracer::estimate(image, c.zero, c.ground, rows);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_NEAR(rows[1], c.estimate, 1e-6);
    float zeroRow;
    EXPECT_EQ(s, byHand(c.row, c.zero, c.ground, e) +
                     byHand(std::vector<float>(w, 0.0f), c.zero, c.ground, zeroRow));
    EXPECT_EQ(rows[1], e);
    EXPECT_EQ(rows[0], 0.0f);
    // 8-bit values count as q 2^e.
    vin_Int8Image q(vin_ImageSize(w, 2), 0, -2);
    for (int32 j = 0; j < w; ++j) *q[w + j] = static_cast<signed char>(std::lround(c.row[j] * 4));
    ets_FloatVec qRows;
    EXPECT_EQ(vin_HmsTracer::estimate(q, c.zero, c.ground, qRows), s);
    EXPECT_EQ(qRows[1], rows[1]);
  }
}

// A grey image with one bright pixel.
eim_ByteImage spot(int32 xA, int32 yA) {
  // The background of 128 becomes 0 in a sample and the pixel lies 100 steps above it, so one
  // weight stands out.
  eim_ByteImage image;
  image.size(60, 40);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = 128;
  image.arrPtrE[yA * 60 + xA] = 228;
  return image;
}

vlf_WayPoint wayPointAt(float xA, float yA) {
  vlf_WayPoint point;
  point.reset(ets_Float2DVec(xA, yA));
  return point;
}

// A tracer of the identity network over a 5 x 3 sample.
vin_HmsTracer identityTracer() {
  vin_HmsTracer tracer;
  tracer.netE = vin_testing::identityLayer(vin_ImageSize(5, 3));
  // netE was set directly, so the network must be taken into use here.
  tracer.update();
  return tracer;
}

TEST_F(HmsTracerTest, ReadOutMovesTheWayPoint) {
  // Sample corner (20, 10) for the way point (22.5, 11.5); the spot is
  // sample (4, 0): row 0 estimate 0.78 / 0.88, rows 1 and 2 at 0.
  const eim_ByteImage image = spot(24, 10);
  const float bright = 100 * 0.0078f;
  const float e0 = float(double(bright) / (0.1 + double(bright)));
  // The row weights with one prior each: 0.88 + 0.1 + 0.1 = 1.08.
  const double s = 0.1 + double(bright) + 0.1 + 0.1;
  vin_HmsTracer tracer = identityTracer();
  // Row 0 serves x and the log scale, row 2 with estimate 0 leaves y in place, and -1 skips roll.
  tracer.netRowIdxArrE = kernel_testing::make<ebs_IntArr>({0, 2, 0, -1});
  tracer.wpaSclE = 0.5f;
  vlf_WayPoint point = wayPointAt(22.5f, 11.5f);
  point.rollE = 7.0f;
  point.panE = 3.0f;
  point.activityE = 0.25f;
  EXPECT_EQ(tracer.evaluate(image, point), 0);
  EXPECT_EQ(point.posE.xE, 22.5f + e0);
  EXPECT_EQ(point.posE.yE, 11.5f);
  EXPECT_EQ(point.lScaleE, e0);
  EXPECT_EQ(point.rollE, 7.0f);  // -1: untouched
  EXPECT_EQ(point.panE, 3.0f);   // beyond the entries: untouched
  // 0.5 * 1.08 + 0.25 = 0.79: the way point's earlier activity is kept.
  EXPECT_EQ(point.activityE, float(0.5 * s + 0.25));
  EXPECT_EQ(point.confidenceE, 1.0f);  // rej thr 0: +1 per call
  EXPECT_EQ(point.stageE, 1);
  EXPECT_EQ(point.stackE.size(), 0);

  // Six rows with diag and offs; rej thr above the activity.
  tracer.netRowIdxArrE = kernel_testing::make<ebs_IntArr>({1, 1, 0, 0, 0, 2, 0});
  tracer.diagE = kernel_testing::make<ets_FloatVec>({2.0f, 1.0f, 1.0f});
  // Row 0 becomes 2 * e0, row 1 becomes 0 + 0.5 and row 2 becomes 0 - 1.
  tracer.offsE = kernel_testing::make<ets_FloatVec>({0.0f, 0.5f, -1.0f});
  tracer.rejThrE = 4.0f;
  point = wayPointAt(22.5f, 11.5f);
  // 0.54 does not exceed 4, so the point is rejected and its stage stays 0, yet the rows have
  // moved it: x = 22.5 + 0.5.
  EXPECT_EQ(tracer.evaluate(image, point), -1);
  EXPECT_EQ(point.posE.xE, 23.0f);
  EXPECT_EQ(point.lScaleE, 2 * e0);
  EXPECT_EQ(point.rollE, 2 * e0);
  EXPECT_EQ(point.panE, 2 * e0);
  EXPECT_EQ(point.tiltE, -1.0f);
  EXPECT_EQ(point.confidenceE, float(0.5 * s) / 4.0f);
  EXPECT_EQ(point.stageE, 0);
  // Warp input corrects log scale and roll.
  tracer.warpInputE = true;
  point = wayPointAt(22.5f, 11.5f);
  point.lScaleE = 0.125f;
  point.rollE = 10.0f;
  tracer.evaluate(image, point);
  EXPECT_NE(point.lScaleE, 0.0f);
  EXPECT_EQ(point.stackE.size(), 0);
}

TEST_F(HmsTracerTest, Samples) {
  eim_ByteImage image = spot(24, 10);
  // Neighbours differ by 7 modulo 251, so a sample off by a pixel would not match.
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = static_cast<uint8>(i * 7 % 251);
  vin_HmsTracer tracer;
  vin_Image sample;
  // Direct: corner rint(22.5 - 2.5) = 20, rint(11.5 - 1.5) = 10.
  tracer.createImage(image, wayPointAt(22.5f, 11.5f), vin_ImageSize(5, 3), sample);
  // Sample (2, 1) is image pixel (22, 11), index 682: 4774 % 251 = 5, so the value is -123 *
  // 0.0078, about -0.96.
  EXPECT_EQ(sample.arrPtrE[1 * 5 + 2], (float(image.arrPtrE[11 * 60 + 22]) - 128) * 0.0078f);
  // The crop leaves the image: a translation warp by c - p (integral here,
  // so the pixels inside come through as they are), at every vector level
  // of the warp.
  vin_Int8Image q;
  for (int level = ert_SIMD_PORTABLE; level <= ert_cpuSimdLevel(); ++level) {
    ert_ScopedSimdLevel cap(static_cast<ert_SimdLevel>(level));
    tracer.createImage(image, wayPointAt(1.5f, 11.5f), vin_ImageSize(5, 3), q);
    EXPECT_EQ(q.expE, -7);
    // The shift is (2.5, 1.5) - (1.5, 11.5) = (1, -10), which carries image pixel (2, 11) to
    // sample (3, 1).
    EXPECT_EQ(q.arrPtrE[1 * 5 + 3], image.arrPtrE[11 * 60 + 2] - 128) << level;
  }
  // f area 10 x 6: the crop at (rint(22.5 - 5), rint(11.5 - 3)) = (18, 8)
  // rescaled by 2.
  tracer.fAreaE = vin_ImageSize(10, 6);
  tracer.createImage(image, wayPointAt(22.5f, 11.5f), vin_ImageSize(5, 3), q);
  eim_ByteImage section, expected;
  section.copy(image, ets_IntRect(18, 8, 28, 14));
  vlf_TiledDetector::scale(section, 2.0, expected);
  ASSERT_EQ(expected.sizeE, 15);
  for (int32 i = 0; i < 15; ++i) EXPECT_EQ(q.arrPtrE[i], expected.arrPtrE[i] - 128) << i;
  // Another aspect ratio is refused.
  tracer.fAreaE = vin_ImageSize(10, 5);
  EXPECT_NE(errorText([&] {
              tracer.createImage(image, wayPointAt(22.5f, 11.5f), vin_ImageSize(5, 3), q);
            }).find("f area (10,5) has another aspect ratio than the network input (5,3)"),
            std::string::npos);
  // An empty image gives a sample of zeros.
  tracer.fAreaE = vin_ImageSize(10, 6);
  tracer.createImage(eim_ByteImage(), wayPointAt(2, 2), vin_ImageSize(5, 3), q);
  EXPECT_EQ(q.sizeE, 15);
  EXPECT_EQ(q.arrPtrE[7], 0);
}

TEST_F(HmsTracerTest, RefusalsLeaveTheWayPoint) {
  const eim_ByteImage image = spot(24, 10);
  const std::string sig =
      "ert_Error int32 vin_HmsTracer::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& "
      "wayPointA ) const:\n";
  // Each spoil function breaks one setting of a fresh tracer, so a case cannot affect the next.
  // Those that change netE call update, or the old network would stay in use.
  struct Case {
    const char* error;
    void (*spoil)(vin_HmsTracer&);
  } cases[] = {
      {"missing network", [](vin_HmsTracer& t) { t.netE.free(); t.update(); }},
      {"invalid network", [](vin_HmsTracer& t) { t.netE = vin_ImageSize(5, 3); t.update(); }},
      {"diag has 2 values for 3 output rows",
       [](vin_HmsTracer& t) { t.diagE = kernel_testing::make<ets_FloatVec>({1, 1}); }},
      {"offs has 1 values for 3 output rows",
       [](vin_HmsTracer& t) { t.offsE = kernel_testing::make<ets_FloatVec>({1}); }},
      {"net row idx arr entry 3 is outside the network output (3 values)",
       [](vin_HmsTracer& t) { t.netRowIdxArrE = kernel_testing::make<ebs_IntArr>({0, 3}); }},
      {"net row idx arr entry -2 is outside the network output (3 values)",
       [](vin_HmsTracer& t) { t.netRowIdxArrE = kernel_testing::make<ebs_IntArr>({-2}); }},
  };
  for (const Case& c : cases) {
    vin_HmsTracer tracer = identityTracer();
    c.spoil(tracer);
    vlf_WayPoint point = wayPointAt(22.5f, 11.5f);
    // The whole text must match, which also shows that the refusal came from evaluate and not from
    // the sample.
    EXPECT_EQ(errorText([&] { tracer.evaluate(image, point); }), sig + c.error);
    EXPECT_EQ(point.posE.xE, 22.5f);
    EXPECT_EQ(point.activityE, 0.0f);
    EXPECT_EQ(point.confidenceE, 0.0f);
    EXPECT_EQ(point.stackE.size(), 0);
  }
  vin_HmsTracer tracer = identityTracer();
  // The ratio is checked while the sample is cut, after evaluate has put scratch on the stack; the
  // message carries the signature of createImage, so just a part is compared.
  tracer.fAreaE = vin_ImageSize(10, 5);
  vlf_WayPoint point = wayPointAt(22.5f, 11.5f);
  EXPECT_NE(errorText([&] { tracer.evaluate(image, point); }).find("another aspect ratio"),
            std::string::npos);
  EXPECT_EQ(point.stackE.size(), 0);
}

TEST_F(HmsTracerTest, Int8NetworkByName) {
  const eim_ByteImage image = spot(24, 10);
  vin_RlinActInt8Layer identity;
  identity.rAreaE = vin_ImageSize(5, 3);
  ebs_ObjectSSet shared;
  shared.set(ebs_String("rows"), identity);
  vin_HmsTracer tracer;
  tracer.netE = ebs_StringObj(ebs_String("rows"));
  tracer.netRowIdxArrE = kernel_testing::make<ebs_IntArr>({0});
  tracer.update();
  // A name alone gives no network until a shared set holding it is registered.
  EXPECT_EQ(tracer.netInUse(), nullptr);
  tracer.registerShared(shared);
  vlf_WayPoint point = wayPointAt(22.5f, 11.5f);
  EXPECT_EQ(tracer.evaluate(image, point), 0);
  // 100 at exponent -7.
  EXPECT_EQ(point.posE.xE, 22.5f + float(100 / 128.0 / (0.1 + 100 / 128.0)));
  EXPECT_EQ(point.stackE.size(), 0);
  const vin_HmsTracer copy(tracer);  // names are resolved anew
  EXPECT_EQ(copy.netInUse(), nullptr);
  tracer.clearShared(shared);
  EXPECT_EQ(tracer.netInUse(), nullptr);
}

TEST_F(HmsTracerTest, StoredForms) {
  vin_HmsTracer tracer = identityTracer();
  tracer.diagE = kernel_testing::make<ets_FloatVec>({2.0f, 1.0f, 1.0f});
  tracer.netRowIdxArrE = kernel_testing::make<ebs_IntArr>({0, 1, -1});
  tracer.rejThrE = 0.5f;
  // Both later fields differ from their defaults, so their loss in the older forms shows.
  tracer.fAreaE = vin_ImageSize(10, 6);
  tracer.filterWarpCoordAdjustE = true;
  const std::string written = text(tracer);
  EXPECT_EQ(written.substr(0, written.find("\twarp")), "vin_HmsTracer 1.02\n{\n");
  for (const char* label :
       {"\twarp input =      false\n", "\tone act =         1\n", "\tground act =      0.1\n",
        "\trej thr =         0.5\n", "\tf area =          vin_ImageSize",
        "\tfilter warp coord adjust = true\n"}) {
    EXPECT_NE(written.find(label), std::string::npos) << label;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const auto back = readText<vin_HmsTracer>(text(tracer, kind), kind);
    EXPECT_EQ(text(back), written);
    // The network is held directly, so what is in use is the very object in netE; reading has
    // already called update.
    EXPECT_EQ(back.netInUse(), back.netE.get());
  }
  // Binary 1.00 and 1.01: without f area and the flag, or the flag alone.
  const std::string binary = text(tracer, esm_IO_BINARY);
  kernel_testing::ByteOutStream v102(esm_IO_BINARY);
  v102.write(int32(102));
  // The trailing fields are measured by writing them alone, since their stored length is what must
  // be cut.
  kernel_testing::ByteOutStream one(esm_IO_BINARY);
  one.write(true);
  const size_t area = text(vin_ImageSize(10, 6), esm_IO_BINARY).size();
  for (int32 version : {100, 101}) {
    kernel_testing::ByteOutStream v(esm_IO_BINARY);
    v.write(int32(version));
    std::string old = binary;
    old.replace(old.find(v102.bytes()), v102.bytes().size(), v.bytes());
    // The flag comes last and the f area before it, so 1.01 loses the flag and 1.00 both.
    old.resize(old.size() - one.bytes().size() - (version == 100 ? area : 0));
    const auto back = readText<vin_HmsTracer>(old, esm_IO_BINARY);
    EXPECT_FALSE(back.filterWarpCoordAdjustE);
    EXPECT_EQ(back.fAreaE.wE, version == 100 ? 0 : 10);
    EXPECT_EQ(back.rejThrE, 0.5f);
  }
  std::string unknown = written;
  // An unknown label ends the list of keys, so the reader looks for the closing brace and fails
  // there.
  unknown.replace(unknown.find("one act"), 7, "two act");
  EXPECT_NE(errorText([&] { readText<vin_HmsTracer>(unknown); }).find("'}' expected"),
            std::string::npos);
  vin_HmsTracer other;
  EXPECT_EQ(errorText([&] { other = static_cast<const ebs_Object&>(vin_NetTracer()); }),
            "ert_Error ebs_Object& vin_HmsTracer::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vin_NetTracer&' into 'vin_HmsTracer&'");
  egp_SpatialGraph graph;
  // No reference graph was set, so asking for it is an error.
  EXPECT_NE(errorText([&] { tracer.getRefGraph(graph); }).find("is not available"),
            std::string::npos);
}

}  // namespace
