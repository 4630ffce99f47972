// The network tracer: its sample cut (direct and warped), the float and
// 8-bit networks, the vector map, the activity step, position, scale and
// angle outputs with their limits, the stage rule, networks by name, and
// its stored form.
#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/NeuralNet/NetTracer.h"
#include "Kernel/common/src/NeuralNet/RlinActInt8Layer.h"
#include "Kernel/common/src/NeuralNet/TestNets.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using vin_testing::byteImage;

class NetTracerTest : public ::testing::Test {
 protected:
  void SetUp() override { vin_init(); }
};

// A float network over a (4, 4) window whose result row is valuesE
// whatever the input; it can be told to fail.
class ConstNet : public vin_Net {
 public:
  explicit ConstNet(std::vector<float> valuesA)
      : valuesE(valuesA), rAreaE(static_cast<int32>(valuesA.size()), 1) {}
  const vin_ImageSize& fArea() const override { return fAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  void fwdMap(const vin_Offset&, const vin_Offset& rOffA, const vin_Image& inA,
              vin_Image& outA) const override {
    if (failE) throw ert_Error("const net fails");
    EXPECT_EQ(inA.widthE, 4);
    for (size_t i = 0; i < valuesE.size(); ++i) {
      *outA.arr(vin_Offset(rOffA.xE + static_cast<int32>(i), rOffA.yE), rAreaE) = valuesE[i];
    }
  }
  float minWeight() const override { return 0; }
  float maxWeight() const override { return 0; }
  bool hasNan() const override { return false; }
  std::vector<float> valuesE;
  vin_ImageSize fAreaE = vin_ImageSize(4, 4);
  vin_ImageSize rAreaE;
  bool failE = false;
};

// Doubles every value.
class DoubleMap : public ets_VectorMap {
 public:
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override {
    outA.size(inA.size(), false);
    for (int32 i = 0; i < inA.size(); ++i) outA[i] = 2 * inA[i];
  }
};

// Puts an object into a reference as it is (the test classes are not
// registered, so they cannot be cloned).
template <class T>
T& hold(ebs_ObjectRef& refA, T* objectA) {
  ebs_ObjectPtr ptr;
  ptr.adopt(objectA);
  refA.ptr(ptr);
  return *objectA;
}

uint8 pattern(int32 xA, int32 yA) { return static_cast<uint8>((xA * 3 + yA * 7) % 256); }
uint8 ramp(int32 xA, int32) { return static_cast<uint8>(20 + 2 * xA); }

vlf_WayPoint wayPointAt(float xA, float yA) {
  vlf_WayPoint point;
  point.reset(ets_Float2DVec(xA, yA));
  return point;
}

TEST_F(NetTracerTest, DirectCut) {
  const eim_ByteImage image = byteImage(100, 80, pattern);
  const vin_NetTracer tracer;
  // Corners round(38.5) = 38 and round(28.5) = 28 (ties to even); 49.5
  // gives round(37.5) = 38 too.
  for (float x : {50.5f, 49.5f}) {
    vin_Image sample;
    tracer.createImage(image, wayPointAt(x, 40.5f), vin_ImageSize(24, 24), sample);
    vin_Int8Image sample8;
    tracer.createImage(image, wayPointAt(x, 40.5f), vin_ImageSize(24, 24), sample8);
    ASSERT_EQ(sample.widthE, 24);
    ASSERT_EQ(sample.heightE, 24);
    EXPECT_EQ(sample8.expE, -7);
    for (int32 r = 0; r < 24; ++r) {
      for (int32 c = 0; c < 24; ++c) {
        const uint8 p = pattern(38 + c, 28 + r);
        ASSERT_EQ(sample.arrPtrE[r * 24 + c], (float(p) - 128.0f) * 0.0078f) << c << "," << r;
        ASSERT_EQ(sample8.arrPtrE[r * 24 + c], int(p) - 128);
      }
    }
  }
}

TEST_F(NetTracerTest, WarpedCuts) {
  const eim_ByteImage image = byteImage(60, 40, ramp);
  vin_NetTracer tracer;
  vin_Int8Image sample;
  // Past the left border without warp input: the image shifted by the
  // unrounded offset -1.5, resampled (ramp 2 per pixel: 2 (c - 1.5) + 20).
  tracer.createImage(image, wayPointAt(10.5f, 20.0f), vin_ImageSize(24, 24), sample);
  for (int32 c = 2; c < 24; ++c) EXPECT_NEAR(sample.arrPtrE[5 * 24 + c] + 128, 17 + 2 * c, 1);
  // Warp input, log scale log10(2): twice the region, halved (4 per pixel).
  tracer.warpInputE = true;
  vlf_WayPoint point = wayPointAt(30.0f, 20.0f);
  point.lScaleE = 0.30103f;
  tracer.createImage(image, point, vin_ImageSize(8, 8), sample);
  for (int32 c = 1; c < 8; ++c) {
    EXPECT_NEAR(sample.arrPtrE[3 * 8 + c] - sample.arrPtrE[3 * 8 + c - 1], 4, 1) << c;
  }
  EXPECT_NEAR(sample.arrPtrE[3 * 8 + 4] + 128, ramp(30, 0), 1);
  // Roll 90: the image's x runs down the sample's rows, reversed.
  point.lScaleE = 0;
  point.rollE = 90;
  tracer.createImage(image, point, vin_ImageSize(8, 8), sample);
  for (int32 r = 1; r < 8; ++r) {
    EXPECT_NEAR(sample.arrPtrE[r * 8 + 2] - sample.arrPtrE[(r - 1) * 8 + 2], -2, 1) << r;
    EXPECT_EQ(sample.arrPtrE[r * 8 + 2], sample.arrPtrE[r * 8 + 5]);
  }
}

// The way point's values after one evaluation of a constant output.
struct Outcome {
  int32 status, stage;
  float x, y, activity, confidence, lScale, roll, tilt, pan;
};

Outcome run(const vin_NetTracer& tracerA, vlf_WayPoint pointA, const eim_ByteImage& imageA) {
  const int32 status = tracerA.evaluate(imageA, pointA);
  EXPECT_EQ(status, pointA.statusE);
  EXPECT_EQ(pointA.stackE.size(), 0);
  return Outcome{pointA.statusE, pointA.stageE, pointA.posE.xE, pointA.posE.yE,
                 pointA.activityE, pointA.confidenceE, pointA.lScaleE, pointA.rollE,
                 pointA.tiltE, pointA.panE};
}

TEST_F(NetTracerTest, OutputsLimitsAndStages) {
  const eim_ByteImage image = byteImage(40, 40, pattern);
  vin_NetTracer tracer;
  ConstNet& net = hold(tracer.netE, new ConstNet({-0.5f, 2, 2, 3, 1, -0.15f, 0.95f, 0.85f}));
  tracer.update();
  vlf_WayPoint start = wayPointAt(20, 20);
  start.lScaleE = 0.5f;
  start.rollE = 10;
  start.confidenceE = 1;

  // All indices -1: only the stage moves, and only while alive.
  Outcome o = run(tracer, start, image);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.stage, 1);
  EXPECT_EQ(o.x, 20.0f);
  EXPECT_EQ(o.activity, 0.0f);
  EXPECT_EQ(o.confidence, 1.0f);
  vlf_WayPoint dead = start;
  dead.statusE = -1;
  o = run(tracer, dead, image);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.stage, 0);

  // Activity -0.5 over rej thr -1: d = 0.5, alive, confidence + 1.5; a
  // dead way point comes back to life.
  tracer.actIndexE = 0;
  o = run(tracer, dead, image);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.activity, -0.5f);
  EXPECT_EQ(o.confidence, 2.5f);
  EXPECT_EQ(o.stage, 1);
  tracer.rejThrE = 0;  // d = -0.5: rejected, confidence + 1 / 1.5
  o = run(tracer, start, image);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.confidence, 1.0f + static_cast<float>(1.0 / 1.5));
  EXPECT_EQ(o.stage, 0);
  tracer.actIndexE = -1;

  // Trans limit 3: (2, 2) keeps (8 <= 9), (3, 1) rejects (10 > 9); both move.
  tracer.transLimitE = 3;
  tracer.xIndexE = 1;
  tracer.yIndexE = 2;
  o = run(tracer, start, image);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.x, 22.0f);
  EXPECT_EQ(o.y, 22.0f);
  tracer.xIndexE = 3;
  tracer.yIndexE = 4;
  o = run(tracer, start, image);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.x, 23.0f);
  EXPECT_EQ(o.y, 21.0f);
  EXPECT_EQ(o.stage, 0);
  tracer.xIndexE = -1;  // one index alone moves nothing
  o = run(tracer, start, image);
  EXPECT_EQ(o.x, 20.0f);
  EXPECT_EQ(o.status, 0);

  // Log scale -0.15 against limit 0.1: rejected, still written (absolute
  // without warp input, an increment with it); roll alike.
  tracer.lScaleIndexE = 5;
  tracer.lScaleLimitE = 0.1f;
  o = run(tracer, start, image);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.lScale, -0.15f);
  tracer.lScaleLimitE = 0.2f;
  tracer.warpInputE = true;
  net.fAreaE = vin_ImageSize(4, 4);
  o = run(tracer, start, image);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.lScale, 0.5f - 0.15f);
  tracer.lScaleIndexE = -1;
  tracer.rollIndexE = 5;
  tracer.rollLimitE = 0.1f;
  o = run(tracer, start, image);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.roll, 10.0f - 0.15f);
  tracer.warpInputE = false;
  tracer.rollIndexE = -1;

  // Tilt and pan are absolute; no limit.
  tracer.tiltIndexE = 3;
  tracer.panIndexE = 0;
  o = run(tracer, start, image);
  EXPECT_EQ(o.tilt, 3.0f);
  EXPECT_EQ(o.pan, -0.5f);
  EXPECT_EQ(o.status, 0);

  // Roll consistency 0.9: 0.95 keeps, 0.85 rejects; a negative limit skips.
  tracer.cosRollLimitE = 0.9f;
  tracer.cosRollIndexE = 6;
  EXPECT_EQ(run(tracer, start, image).status, 0);
  tracer.cosRollIndexE = 7;
  EXPECT_EQ(run(tracer, start, image).status, -1);
  tracer.cosRollLimitE = -1;
  EXPECT_EQ(run(tracer, start, image).status, 0);

  // The vector map sees the network's output first: 2 * -0.5.
  tracer.cosRollIndexE = -1;
  tracer.actIndexE = 0;
  tracer.rejThrE = -1.5f;
  hold(tracer.vecMapE, new DoubleMap());
  o = run(tracer, start, image);
  EXPECT_EQ(o.activity, -1.0f);
  EXPECT_EQ(o.status, 0);
}

TEST_F(NetTracerTest, ErrorsLeaveTheWayPoint) {
  const eim_ByteImage image = byteImage(40, 40, pattern);
  vin_NetTracer tracer;
  const std::string sig =
      "ert_Error int32 vin_NetTracer::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& "
      "wayPointA ) const:\n";
  vlf_WayPoint point = wayPointAt(20, 20);
  point.activityE = 0.5f;
  EXPECT_EQ(errorText([&] { tracer.evaluate(image, point); }), sig + "missing network");
  EXPECT_EQ(errorText([&] { tracer.sampleSize(); }),
            "ert_Error vlf_PatchSize vin_NetTracer::sampleSize() const:\nno network specified");
  tracer.netE = vin_Image(2, 2);
  tracer.update();
  EXPECT_EQ(errorText([&] { tracer.evaluate(image, point); }), sig + "invalid network");
  EXPECT_EQ(tracer.sampleSize().widthE, 0);

  ConstNet& net = hold(tracer.netE, new ConstNet({1, 2}));
  tracer.update();
  // Mend: indices beyond the output and a map that is none are refused
  // before anything changes.
  tracer.actIndexE = 2;
  EXPECT_EQ(errorText([&] { tracer.evaluate(image, point); }),
            sig + "act index 2 is outside the network output (2 values)");
  tracer.actIndexE = -1;
  tracer.xIndexE = 0;
  tracer.yIndexE = -7;
  EXPECT_EQ(errorText([&] { tracer.evaluate(image, point); }),
            sig + "y index -7 is outside the network output (2 values)");
  tracer.yIndexE = 1;
  tracer.cosRollIndexE = 5;  // not used without a limit
  vlf_WayPoint spare(point);
  tracer.evaluate(image, spare);
  tracer.cosRollLimitE = 0.5f;
  EXPECT_NE(errorText([&] { tracer.evaluate(image, point); }).find("cos roll index 5"),
            std::string::npos);
  tracer.cosRollIndexE = -1;
  tracer.vecMapE = ebs_StringObj(ebs_String("no map"));
  EXPECT_EQ(errorText([&] { tracer.evaluate(image, point); }),
            sig + "vec map (ebs_StringObj) is no ets_VectorMap");
  tracer.vecMapE.free();
  net.failE = true;
  EXPECT_EQ(errorText([&] { tracer.evaluate(image, point); }), "ert_Error const net fails");
  // Scratch objects went back on every exit; the way point is unchanged.
  EXPECT_EQ(point.stackE.size(), 0);
  EXPECT_EQ(point.posE.xE, 20.0f);
  EXPECT_EQ(point.posE.yE, 20.0f);
  EXPECT_EQ(point.activityE, 0.5f);
  EXPECT_EQ(point.stageE, 0);
  net.failE = false;
  EXPECT_EQ(tracer.evaluate(image, point), 0);
  EXPECT_EQ(point.posE.xE, 21.0f);
}

TEST_F(NetTracerTest, Int8NetworkAndSharedNetworks) {
  const eim_ByteImage image = byteImage(100, 80, pattern);
  vin_RlinActInt8Layer identity;
  identity.rAreaE = vin_ImageSize(24, 24);
  ebs_ObjectSSet shared;
  shared.set(ebs_String("face"), identity);

  vin_NetTracer tracer;
  tracer.netE = ebs_StringObj(ebs_String("face"));
  tracer.update();
  tracer.actIndexE = 25;  // sample (1, 1): pattern(39, 29)
  const std::string missing =
      "ert_Error int32 vin_NetTracer::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& "
      "wayPointA ) const:\nmissing network";
  vlf_WayPoint point = wayPointAt(50.5f, 40.5f);
  EXPECT_EQ(errorText([&] { tracer.evaluate(image, point); }), missing);
  EXPECT_EQ(tracer.sampleSize().widthE, 0);
  ebs_ObjectSSet other;
  other.set(ebs_String("eyes"), identity);
  tracer.registerShared(other);
  EXPECT_EQ(errorText([&] { tracer.evaluate(image, point); }), missing);
  tracer.registerShared(shared);
  EXPECT_EQ(tracer.netInUse(), &shared.object(ebs_String("face")));
  EXPECT_EQ(tracer.sampleSize().widthE, 24);
  EXPECT_EQ(tracer.sampleSize().heightE, 24);
  // rlin keeps the non-negative values: (p - 128) / 128.
  const int32 p = pattern(39, 29);
  EXPECT_EQ(tracer.evaluate(image, point), 0);
  EXPECT_EQ(point.activityE, std::max(0, p - 128) / 128.0f);
  tracer.clearShared(other);  // another set's network is not dropped
  EXPECT_NE(tracer.netInUse(), nullptr);
  tracer.clearShared(shared);
  EXPECT_EQ(errorText([&] { tracer.evaluate(image, point); }), missing);
  // A held network is in use from the start; copies use their own clone.
  tracer.netE = identity;
  tracer.update();
  EXPECT_EQ(tracer.sampleSize().widthE, 24);
  const vin_NetTracer copy(tracer);
  EXPECT_EQ(copy.netInUse(), copy.netE.get());
  EXPECT_NE(copy.netInUse(), tracer.netInUse());
  copy.evaluate(image, point);
  tracer.free();
  EXPECT_EQ(tracer.netInUse(), nullptr);
  EXPECT_TRUE(tracer.netE.empty());
}

TEST_F(NetTracerTest, GraphSpecsAndStoredForm) {
  vin_NetTracer tracer;
  egp_SpatialGraph graph;
  EXPECT_EQ(errorText([&] { tracer.getRefGraph(graph); }),
            "ert_Error void vin_NetTracer::getRefGraph( egp_SpatialGraph& graphA ) const:\nno "
            "ref graph specified");
  vlf_Specs specs;
  EXPECT_EQ(errorText([&] { tracer.getSpecs(specs); }),
            "ert_Error void vin_NetTracer::getSpecs( vlf_Specs& specsA ) const:\nno specs "
            "specified");
  graph.addNode();
  graph.id(0, 7);
  graph.position(0, ets_Float3DVec(1, 2, 3));
  tracer.refGraph(graph);
  specs.rollE = 15;
  tracer.specs(specs);
  EXPECT_EQ(tracer.refGraph().id(0), 7);
  EXPECT_EQ(tracer.specs().rollE, 15.0f);

  tracer.warpInputE = true;
  tracer.netE = vin_testing::identityLayer(vin_ImageSize(2, 2));
  tracer.actIndexE = 1;
  tracer.xIndexE = 2;
  tracer.yIndexE = 3;
  tracer.rejThrE = 0.25f;
  tracer.transLimitE = 4;
  tracer.cosRollIndexE = 0;
  tracer.cosRollLimitE = 0.5f;
  tracer.update();
  const std::string form = text(tracer);
  const std::string head = "vin_NetTracer 1.00\n{\n\twarp input =     true\n\tnet =            "
                           "ebs_ObjectRef to vin_RlinActLayer 1.00\n";
  EXPECT_EQ(form.substr(0, head.size()), head);
  for (const char* line :
       {"\n\tvec map =        ebs_ObjectRef to NULL \n",
        "\n\tref graph ref =  ebs_ObjectRef to egp_SpatialGraph",
        "\n\tspecs ref =      ebs_ObjectRef to vlf_Specs",
        "\n\tact index =      1\n\tx index =        2\n\ty index =        3\n\tl scale index =  "
        "-1\n\troll index =     -1\n\ttilt index =     -1\n\tpan index =      -1\n\trej thr =  "
        "      0.25\n\ttrans limit =    4\n\tl scale limit =  -1\n\troll limit =     -1\n\tcos "
        "roll index = 0\n\tcos roll limit = 0.5\n}\n"}) {
    EXPECT_NE(form.find(line), std::string::npos) << line;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_NetTracer back = roundTrip(tracer, kind);
    EXPECT_EQ(text(back), form);
    // Reading brings the network into use.
    EXPECT_EQ(back.netInUse(), back.netE.get());
    EXPECT_EQ(back.sampleSize().widthE, 2);
  }
  const vin_NetTracer partial = readText<vin_NetTracer>(
      "vin_NetTracer 1.00 { pan index = 4 rej thr = 2 net = ebs_ObjectRef to ebs_StringObj "
      "\"shared\" }");
  EXPECT_EQ(partial.panIndexE, 4);
  EXPECT_EQ(partial.rejThrE, 2.0f);
  EXPECT_EQ(partial.actIndexE, -1);
  EXPECT_EQ(partial.netInUse(), nullptr);
  EXPECT_NE(errorText([] { readText<vin_NetTracer>("vin_NetTracer 1.00 { act = 1 }"); })
                .find("'}' expected"),
            std::string::npos);
  EXPECT_NE(errorText([] { readText<vin_NetTracer>("vin_NetTracer 1.01 { }"); }).find("newer"),
            std::string::npos);
  vin_NetTracer target;
  EXPECT_EQ(errorText([&] { target = vin_Image(); }),
            "ert_Error ebs_Object& vin_NetTracer::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vin_Image&' into 'vin_NetTracer&'");
  vlf_Tracer& base = target;
  base = tracer;
  EXPECT_EQ(text(target), form);
  EXPECT_EQ(target.netInUse(), target.netE.get());
}

}  // namespace
