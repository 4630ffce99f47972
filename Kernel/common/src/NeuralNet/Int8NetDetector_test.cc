// The 8-bit network landmark detector: its sample, the 8-bit input image,
// the per-node estimate against a centroid and covariance computed here,
// the detections of a synthetic blob, the refusals and the stored form.
#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/NeuralNet/ClinActInt8Layer.h"
#include "Kernel/common/src/NeuralNet/Int8NetDetector.h"
#include "Kernel/common/src/NeuralNet/TestNets.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class Int8NetDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { vin_init(); }
};

egp_SpatialGraph graphOf(const std::vector<std::pair<int32, ets_Float3DVec>>& nodesA) {
  egp_SpatialGraph g;
  for (const auto& n : nodesA) {
    const int32 i = g.numberOfNodes();
    g.addNode();
    g.id(i, n.first);
    g.position(i, n.second);
  }
  return g;
}

// The face: eyes (ids 0, 1) 16 pixels apart, the landmark (id 2) below.
egp_SpatialGraph faceGraph(float dxA, float dyA) {
  return graphOf({{0, ets_Float3DVec(24 + dxA, 24 + dyA, 0)},
                  {1, ets_Float3DVec(40 + dxA, 24 + dyA, 0)},
                  {2, ets_Float3DVec(32 + dxA, 28 + dyA, 0)}});
}

// A 3 x 3 white square on black, centred at (xA, yA).
eim_ByteImage blobImage(int32 xA, int32 yA) {
  eim_ByteImage image;
  image.size(64, 64);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = 0;
  for (int32 y = yA - 1; y <= yA + 1; ++y) {
    for (int32 x = xA - 1; x <= xA + 1; ++x) image.arrPtrE[y * 64 + x] = 255;
  }
  return image;
}

// Detects ids idsA with the identity network (the sample itself is the map
// of each node, in a bundle of idsA.size() channels).
vin_Int8NetDetector detector(const std::vector<int32>& idsA, float refDistanceA = 16) {
  vin_Int8NetDetector d;
  d.refGraphE = graphOf({{0, ets_Float3DVec(-8, 0, 0)},
                         {1, ets_Float3DVec(8, 0, 0)},
                         {2, ets_Float3DVec(0, 4, 0)},
                         {5, ets_Float3DVec(3, -6, 0)}});
  d.refDistanceE.init(0, 1, refDistanceA);
  vin_ClinActInt8Layer identity;
  identity.rAreaE = vin_ImageSize(24, 24);
  d.netE = identity;
  for (int32 id : idsA) {
    d.idArrE.add(id);
    d.altArrE.add(ets_Float2DAlt().setIdentity());
  }
  return d;
}

vtp_Detection record(std::vector<int32> idsA) {
  ebs_IntArr ids;
  for (int32 id : idsA) ids.add(id);
  return vtp_Detection(ids);
}

vin_Int8Image mapOf(int32 wA, int32 hA, int32 expA, signed char valueA) {
  return vin_Int8Image(vin_ImageSize(wA, hA), valueA, expA);
}

TEST_F(Int8NetDetectorTest, EstimatePriorAndWeights) {
  ets_Float2DVec pos;
  ets_Float3DVec prec;
  // At or below zero act everywhere: the prior alone.
  const vin_Int8Image low = mapOf(4, 3, -7, -128);  // -1.0
  EXPECT_EQ(vin_Int8NetDetector::estimate(low, 1, 0, ets_Float2DVec(2, 1), -0.6f, 0.6f, 2.5f,
                                          4.0f, 3.0f, &pos, &prec),
            2.5f);
  EXPECT_EQ(pos.xE, 2.0f);
  EXPECT_EQ(pos.yE, 1.0f);
  EXPECT_EQ(prec.xE, 0.75f);  // precision / prior variance
  EXPECT_EQ(prec.yE, 0.75f);
  EXPECT_EQ(prec.zE, 0.0f);
  // Without prior weight nothing weighs: mean (0, 0), zero precision.
  EXPECT_EQ(vin_Int8NetDetector::estimate(low, 1, 0, ets_Float2DVec(2, 1), -0.6f, 0.6f, 0.0f,
                                          4.0f, 3.0f, &pos, &prec),
            0.0f);
  EXPECT_EQ(pos.xE, 0.0f);
  EXPECT_EQ(prec.xE, 0.0f);
  EXPECT_EQ(prec.yE, 0.0f);

  // Stored zeros with the defaults 0.6 / -0.6 weigh 0.6 k each, k = 9 / 16
  // / 1.2; their centroid is the map's centre.
  const double k = 9.0 / (16.0 * static_cast<double>(0.6f - -0.6f));
  const float each = static_cast<float>(0.6f * k);
  EXPECT_NEAR(each, 0.28125f, 1e-6f);
  const vin_Int8Image zeros = mapOf(5, 3, 0, 0);
  EXPECT_FLOAT_EQ(vin_Int8NetDetector::estimate(zeros, 1, 0, ets_Float2DVec(), -0.6f, 0.6f, 0,
                                                1, 1, &pos, nullptr),
                  15 * each);
  EXPECT_FLOAT_EQ(pos.xE, 2.0f);
  EXPECT_FLOAT_EQ(pos.yE, 1.0f);
  // One pixel above zero act alone: position there, no spread, no precision.
  vin_Int8Image single = mapOf(5, 3, -7, -128);
  *single.arr(vin_Offset(3, 2), vin_ImageSize()) = 77;
  EXPECT_GT(vin_Int8NetDetector::estimate(single, 1, 0, ets_Float2DVec(), -0.6f, 0.6f, 0, 1, 1,
                                          &pos, &prec),
            0.0f);
  EXPECT_FLOAT_EQ(pos.xE, 3.0f);
  EXPECT_FLOAT_EQ(pos.yE, 2.0f);
  EXPECT_EQ(prec.xE, 0.0f);
  EXPECT_EQ(prec.yE, 0.0f);
  EXPECT_EQ(prec.zE, 0.0f);
}

TEST_F(Int8NetDetectorTest, EstimateAgainstCentroidAndCovariance) {
  // Two channels in a bundle of width 7: 3 map columns, the last value of
  // each row unread. Channel 1 holds a few values above zero act.
  vin_Int8Image map = mapOf(7, 4, -6, -64);  // -1.0
  const int32 cells[][3] = {{0, 1, 50}, {2, 1, 20}, {1, 3, 63}, {2, 0, 10}};
  for (const auto& cell : cells) {
    *map.arr(vin_Offset(cell[0] * 2 + 1, cell[1]), vin_ImageSize()) =
        static_cast<signed char>(cell[2]);
  }
  *map.arr(vin_Offset(6, 2), vin_ImageSize()) = 127;  // past the last column
  const float zero = -0.2f, one = 0.8f, prior = 0.5f, variance = 2.0f, precision = 1.5f;
  const ets_Float2DVec expected(1.5f, 2.0f);
  // The weighted centroid and covariance, computed here in double.
  const double k = 9.0 / (16.0 * (one - zero));
  double s = prior, sx = prior * 1.5, sy = prior * 2.0;
  double sxx = prior * (1.5 * 1.5 + variance), sxy = prior * 3.0, syy = prior * (4 + variance);
  for (const auto& cell : cells) {
    const double a = cell[2] / 64.0 - zero;
    const double w = a > 0 ? a * k : 0;
    s += w;
    sx += cell[0] * w;
    sy += cell[1] * w;
    sxx += cell[0] * cell[0] * w;
    sxy += cell[0] * cell[1] * w;
    syy += cell[1] * cell[1] * w;
  }
  const double mx = sx / s, my = sy / s;
  const double cxx = sxx / s - mx * mx, cxy = sxy / s - mx * my, cyy = syy / s - my * my;
  const double det = cxx * cyy - cxy * cxy;
  ets_Float2DVec pos;
  ets_Float3DVec prec;
  EXPECT_NEAR(vin_Int8NetDetector::estimate(map, 2, 1, expected, zero, one, prior, variance,
                                            precision, &pos, &prec),
              s, 1e-5);
  EXPECT_NEAR(pos.xE, mx, 1e-5);
  EXPECT_NEAR(pos.yE, my, 1e-5);
  EXPECT_NEAR(prec.xE, precision * cyy / det, 1e-4);
  EXPECT_NEAR(prec.yE, precision * cxx / det, 1e-4);
  EXPECT_NEAR(prec.zE, -precision * cxy / det, 1e-4);
  // A map narrower than the bundle (here none at all) leaves the prior.
  EXPECT_EQ(vin_Int8NetDetector::estimate(mapOf(0, 3, 0, 0), 2, 1, expected, zero, one, prior,
                                          variance, precision, &pos, nullptr),
            prior);
  EXPECT_EQ(pos.xE, 1.5f);
  EXPECT_EQ(vin_Int8NetDetector::estimate(mapOf(1, 3, 0, 0), 2, 0, expected, zero, one, prior,
                                          variance, precision, &pos, nullptr),
            prior);
  // Mend: a map the bundle does not hold is refused.
  EXPECT_NE(errorText([&] {
              vin_Int8NetDetector::estimate(map, 2, 2, expected, zero, one, prior, variance,
                                            precision, nullptr, nullptr);
            }).find("map 2 of 2 does not exist"),
            std::string::npos);
}

TEST_F(Int8NetDetectorTest, InputImage) {
  eim_ByteImage sample;
  sample.size(4, 3);
  for (int32 i = 0; i < 12; ++i) sample.arrPtrE[i] = static_cast<uint8>(i * 23);
  vin_Int8Image image;
  vin_Int8NetDetector::createFImage(sample, 1, 1, vin_ImageSize(3, 2), image);
  EXPECT_EQ(image.expE, -7);
  EXPECT_EQ(std::vector<int>(image.arrPtrE, image.arrPtrE + 6),
            (std::vector<int>{5 * 23 - 128, 6 * 23 - 128, 7 * 23 - 128, 9 * 23 - 128,
                              10 * 23 - 128, 11 * 23 - 128}));
  const std::string message =
      "ert_Error vin_Int8Image& vin_NetDetector::createFImage( const eim_ByteImage& sampleA, "
      "int32 xOffsA, int32 yOffsA, const vin_ImageSize& sizeA, vin_Int8Image& fImageA ):\n"
      "offset ";
  EXPECT_EQ(errorText([&] {
              vin_Int8NetDetector::createFImage(sample, -1, 0, vin_ImageSize(2, 2), image);
            }),
            message + "(-1,0) out of range");
  EXPECT_EQ(errorText([&] {
              vin_Int8NetDetector::createFImage(sample, 0, 0, vin_ImageSize(5, 3), image);
            }),
            message + "(0,0) out of range");
  EXPECT_EQ(errorText([&] {
              vin_Int8NetDetector::createFImage(sample, 0, 2, vin_ImageSize(4, 2), image);
            }),
            message + "(0,2) out of range");
}

TEST_F(Int8NetDetectorTest, SampleFrame) {
  const vin_Int8NetDetector d = detector({2, 5});
  eim_ByteImage sample;
  ege_Cluster2D cluster;
  const egp_SpatialGraph graph = faceGraph(0, 0);
  const ets_Float2DAlt alt = d.createSample(blobImage(32, 28), graph, vin_ImageSize(24, 20),
                                            ets_Float2DMat(1, 0, 0, 1), sample, cluster);
  ASSERT_EQ(sample.widthE, 24);
  ASSERT_EQ(sample.heightE, 20);
  ASSERT_EQ(cluster.size(), 2);
  // Node 5 is not in the graph: it sits at the reference graph's place.
  EXPECT_NEAR(cluster[1].xE - cluster[0].xE, 3, 1e-4);
  EXPECT_NEAR(cluster[1].yE - cluster[0].yE, -10, 1e-4);
  // The detected nodes are centred in the sample.
  EXPECT_NEAR(cluster[0].xE + cluster[1].xE, 24, 1e-4);
  EXPECT_NEAR(cluster[0].yE + cluster[1].yE, 20, 1e-4);
  const ets_Float2DVec mapped = alt * ets_Float2DVec(32, 28);
  EXPECT_NEAR(mapped.xE, cluster[0].xE, 1e-4);
  EXPECT_NEAR(mapped.yE, cluster[0].yE, 1e-4);
  EXPECT_EQ(sample.arrPtrE[static_cast<int32>(mapped.yE) * 24 + static_cast<int32>(mapped.xE)],
            255);
  const vin_Image wrong;
  EXPECT_EQ(errorText([&] {
              d.createSample(wrong, graph, vin_ImageSize(4, 4), ets_Float2DMat(1, 0, 0, 1),
                             sample, cluster);
            }),
            "ert_Error ets_Float2DAlt vin_Int8NetDetector::createSample( const eim_Image& "
            "imageA, const egp_SpatialGraph& graphA, const vin_ImageSize& sizeA, const "
            "ets_Float2DMat& matA, eim_ByteImage& sampleA, ege_Cluster2D& clusterA ) "
            "const:\nimageA (vin_Image) must be eim_ByteImage");
}

TEST_F(Int8NetDetectorTest, BlobLandmarkFollowsWholePixelShifts) {
  for (float refDistance : {16.0f, 24.0f}) {
    const vin_Int8NetDetector d = detector({2}, refDistance);
    vtp_Detection found = record({7, 2});
    const float total = d.process(blobImage(32, 28), faceGraph(0, 0), found);
    d.process(blobImage(35, 30), faceGraph(3, 2), found);
    ASSERT_EQ(found.detArrE[1].size(), 10);
    ASSERT_EQ(found.detArrE[0].size(), 0);
    const float* a = found.detArrE[1].arrPtrE;
    const float* b = a + 5;
    EXPECT_NEAR(a[0], 32, 0.05) << refDistance;
    EXPECT_NEAR(a[1], 28, 0.05);
    EXPECT_NEAR(b[0] - a[0], 3, 1e-3);
    EXPECT_NEAR(b[1] - a[1], 2, 1e-3);
    for (int32 i = 2; i < 5; ++i) EXPECT_NEAR(b[i], a[i], 1e-3 * std::fabs(a[i]) + 1e-5);
    if (refDistance != 16.0f) continue;
    // At scale 1 the map is the image around the landmark: nine pixels of
    // 127/128 and the unit prior at the centre.
    const double k = 9.0 / (16.0 * static_cast<double>(0.6f - -0.6f));
    const double w = static_cast<float>((127 / 128.0f + 0.6f) * k);
    const double s = 1 + 9 * w;
    const double variance = (1 + 6 * w) / s;
    EXPECT_NEAR(total, s, 1e-3);
    EXPECT_NEAR(a[2], 1 / variance, 1e-3);
    EXPECT_NEAR(a[3], 0, 1e-4);
    EXPECT_NEAR(a[4], 1 / variance, 1e-3);
  }
}

TEST_F(Int8NetDetectorTest, TurnedFaceGivesTheSameLandmark) {
  // The face turned by 90 degrees in the image about the landmark: the
  // sample is cut upright, so the position maps back to the blob and the
  // (isotropic) precision is the upright one.
  const vin_Int8NetDetector d = detector({2});
  egp_SpatialGraph turned = faceGraph(0, 0);
  for (int32 i = 0; i < turned.numberOfNodes(); ++i) {
    const ets_Float3DVec p = turned.position(i);
    turned.position(i, ets_Float3DVec(32 - (p.yE - 28), 28 + (p.xE - 32), 0));
  }
  vtp_Detection found = record({2});
  d.process(blobImage(32, 28), faceGraph(0, 0), found);
  d.process(blobImage(32, 28), turned, found);
  ASSERT_EQ(found.detArrE[0].size(), 10);
  const float* a = found.detArrE[0].arrPtrE;
  const float* b = a + 5;
  EXPECT_NEAR(b[0], 32, 0.05);
  EXPECT_NEAR(b[1], 28, 0.05);
  EXPECT_NEAR(b[2], a[2], 1e-3);
  EXPECT_NEAR(b[3], 0, 1e-3);
  EXPECT_NEAR(b[4], a[4], 1e-3);
}

TEST_F(Int8NetDetectorTest, Refusals) {
  const std::string sig =
      "ert_Error float vin_Int8NetDetector::process( const eim_Image& imageA, const "
      "egp_SpatialGraph& graphA, vtp_Detection& detectionA ) const:\n";
  const eim_ByteImage image = blobImage(32, 28);
  const egp_SpatialGraph graph = faceGraph(0, 0);
  // A node id missing from the record: the nodes before it stay.
  vin_Int8NetDetector d = detector({2, 0, 1});
  vtp_Detection found = record({2, 1});
  EXPECT_EQ(errorText([&] { d.process(image, graph, found); }),
            sig + "node id '0' not part of topology\n");
  EXPECT_EQ(found.detArrE[0].size(), 5);
  EXPECT_EQ(found.detArrE[1].size(), 0);
  // Mend: too few maps, maps of another class, no reference graph: refused
  // before the record changes.
  found.reset();
  d.altArrE.size(2);
  EXPECT_EQ(errorText([&] { d.process(image, graph, found); }),
            sig + "alt arr holds 2 maps for 3 node ids");
  d.altArrE.add(vin_ImageSize(1, 1));
  EXPECT_EQ(errorText([&] { d.process(image, graph, found); }),
            sig + "alt arr entry 2 (vin_ImageSize) is no ets_Float2DAlt");
  d.altArrE.arrPtrE[2] = ets_Float2DAlt();  // the zero map
  EXPECT_EQ(errorText([&] { d.process(image, graph, found); }),
            sig + "alt arr entry 2 cannot be inverted");
  d.altArrE.arrPtrE[2] = ets_Float2DAlt().setIdentity();
  d.refGraphE.free();
  EXPECT_EQ(errorText([&] { d.process(image, graph, found); }), sig + "no ref graph specified");
  EXPECT_EQ(found.detectionsE, 0);
  // The reference graph must measure the reference distance.
  d = detector({2});
  d.refDistanceE.init(0, 9, 16);
  EXPECT_NE(errorText([&] { d.process(image, graph, found); })
                .find("cannot measure the ref distance of nodes 0 and 9"),
            std::string::npos);
  d.netE.free();
  EXPECT_NE(errorText([&] { d.process(image, graph, found); }).find("no object is referenced"),
            std::string::npos);
  EXPECT_EQ(found.detectionsE, 0);
}

TEST_F(Int8NetDetectorTest, StoredFormAndSettings) {
  vin_Int8NetDetector d = detector({2, 5});
  d.nameE = ebs_String("blob");
  d.oneActE = 0.5f;
  d.filterWarpCoordAdjustE = true;
  const std::string form = text(d);
  const std::string head = "vin_Int8NetDetector 1.01\n{\n\tname = \"blob\"\n\tpose estimator =  "
                           "ebs_ObjectRef to NULL \n\tref graph =       ebs_ObjectRef to "
                           "egp_SpatialGraph";
  EXPECT_EQ(form.substr(0, head.size()), head);
  for (const char* line :
       {"\n\tref distance =    vde_RefDistance 1.00", "\n\tnet =             ebs_ObjectRef to "
        "vin_ClinActInt8Layer", "\n\tone act =         0.5\n\tzero act =        -0.6\n\tid arr "
        "=          ebs_IntArr", "\n\talt arr =         ebs_ObjectArr",
        "\n\tinput std dev =   1\n\tinput activity =  1\n\tprecision =       1\n\tallow "
        "mirroring = false\n\tfilter warp coord adjust = true\n}\n"}) {
    EXPECT_NE(form.find(line), std::string::npos) << line;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(d, kind)), form);
  }
  // Version 1.00 binary data ends after allow mirroring.
  std::string old = text(d, esm_IO_BINARY);
  const int32 v100 = 100;
  ASSERT_EQ(old.compare(6, 4, std::string("\x65\0\0\0", 4)), 0);
  old.replace(6, 4, reinterpret_cast<const char*>(&v100), 4);
  old.erase(old.size() - 1);
  const vin_Int8NetDetector older = readText<vin_Int8NetDetector>(old, esm_IO_BINARY);
  EXPECT_FALSE(older.filterWarpCoordAdjustE);
  EXPECT_EQ(older.oneActE, 0.5f);
  EXPECT_EQ(older.nodes(), 2);
  EXPECT_EQ(older.id(1), 5);
  // An index outside "id arr" is refused, not read.
  for (int32 i : {-1, 2}) {
    EXPECT_EQ(errorText([&] { older.id(i); }),
              "ert_RangeError int32 vin_Int8NetDetector::id( int32 indexA ) const:\nindex " +
                  std::to_string(i) + " is outside the 2 node ids");
  }
  const vin_Int8NetDetector partial = readText<vin_Int8NetDetector>(
      "vin_Int8NetDetector 1.01 { precision = 2 allow mirroring = true }");
  EXPECT_EQ(partial.precisionE, 2.0f);
  EXPECT_TRUE(partial.allowMirroring());
  EXPECT_EQ(partial.zeroActE, -0.6f);
  EXPECT_NE(errorText([] { readText<vin_Int8NetDetector>("vin_Int8NetDetector 1.01 { x = 1 }"); })
                .find("'}' expected"),
            std::string::npos);
  EXPECT_NE(errorText([] { readText<vin_Int8NetDetector>("vin_Int8NetDetector 1.02 { }"); })
                .find("newer"),
            std::string::npos);

  // Settings from a string-keyed set; absent keys and other fields kept.
  ebs_ObjectSSet settings;
  settings.set(ebs_String("input std dev"), ebs_DoubleObj(2.5));
  settings.set(ebs_String("allow mirroring"), ebs_BoolObj(true));
  settings.set(ebs_String("one act"), ebs_FloatObj(9));
  d = settings;
  EXPECT_EQ(d.inputStdDevE, 2.5f);
  EXPECT_TRUE(d.allowMirroring());
  EXPECT_EQ(d.inputActivityE, 1.0f);
  EXPECT_EQ(d.oneActE, 0.5f);
  EXPECT_EQ(errorText([&] { d = vin_ImageSize(); }),
            "ert_Error ebs_Object& vin_Int8NetDetector::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vin_ImageSize&' into 'vin_Int8NetDetector&'");
  vtp_Detector& base = d;
  base = partial;
  EXPECT_EQ(d.precisionE, 2.0f);
  EXPECT_EQ(d.nodes(), 0);
}

}  // namespace
