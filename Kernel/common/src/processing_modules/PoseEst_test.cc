#include "Kernel/common/src/processing_modules/PoseEst.h"

#include <Eigen/Dense>

#include <cmath>
#include <string>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// A non-planar 3D model: eight landmarks with ids 10, 11, ...
egp_SpatialGraph model() {
  const float p[8][3] = {{-30, -20, 5}, {30, -20, 5},  {0, 0, 25},  {-20, 30, 0},
                         {20, 30, 0},   {0, -40, -5}, {-45, 0, -20}, {45, 0, -20}};
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 8; ++i) {
    graph.addNode();
    graph.id(i, 10 + i);
    graph.position(i, ets_Float3DVec(p[i][0], p[i][1], p[i][2]));
  }
  return graph;
}

// scale * Rz(a) * Ry(b) * Rx(c).
ets_Float3DMat pose(float sA, float aA, float bA, float cA) {
  const double ca = std::cos(aA), sa = std::sin(aA), cb = std::cos(bA),
               sb = std::sin(bA), cc = std::cos(cA), sc = std::sin(cA);
  return ets_Float3DMat(
      sA * ca * cb, sA * (ca * sb * sc - sa * cc), sA * (ca * sb * cc + sa * sc),
      sA * sa * cb, sA * (sa * sb * sc + ca * cc), sA * (sa * sb * cc - ca * sc),
      -sA * sb, sA * cb * sc, sA * cb * cc);
}

// The model's image under mA, shifted by (100, 80), with noiseA added to
// node k's x as (k % 3 - 1) * noiseA; node order reversed so that list
// positions differ from the model's.
egp_SpatialGraph image(const ets_Float3DMat& mA, float noiseA = 0) {
  const egp_SpatialGraph ref = model();
  egp_SpatialGraph graph;
  for (int32 k = 7; k >= 0; --k) {
    const ets_Float3DVec& p = ref.position(k);
    const int32 i = graph.numberOfNodes();
    graph.addNode();
    graph.id(i, ref.id(k));
    graph.position(i, ets_Float3DVec(
                          100 + mA.m00E * p.xE + mA.m01E * p.yE + mA.m02E * p.zE +
                              (k % 3 - 1) * noiseA,
                          80 + mA.m10E * p.xE + mA.m11E * p.yE + mA.m12E * p.zE, 7));
  }
  return graph;
}

ets_Int3DVecArr triangles(std::initializer_list<ets_Int3DVec> listA) {
  ets_Int3DVecArr arr;
  arr.size(int32(listA.size()), false);
  int32 i = 0;
  for (const ets_Int3DVec& t : listA) arr[i++] = t;
  return arr;
}

epi_PoseEst estimator(const ets_Int3DVecArr& trianglesA) {
  epi_PoseEst module;
  // Runs on every frame, also one not yet approved by a detector.
  module.processApprovedOnlyE = false;
  ebs_ObjectFRef ref;
  ref.ptr() = ebs_ObjectPtr(model().clone());
  module.referenceGraphFRef(ref);
  module.triangleArr(trianglesA);
  return module;
}

const ets_Float3DMat& run(const epi_PoseEst& moduleA, epi_CommonDCR& carrierA,
                          const egp_SpatialGraph& graphA) {
  carrierA.set(epi_MAIN_SPATIAL_GRAPH, graphA);
  moduleA.in(carrierA);
  return carrierA.spatialGraph(epi_MAIN_SPATIAL_GRAPH).principalMatE;
}

void expectNear(const ets_Float3DMat& aA, const ets_Float3DMat& bA, float tolA,
                int32 entriesA = 9) {
  const float a[9] = {aA.m00E, aA.m01E, aA.m02E, aA.m10E, aA.m11E,
                      aA.m12E, aA.m20E, aA.m21E, aA.m22E};
  const float b[9] = {bA.m00E, bA.m01E, bA.m02E, bA.m10E, bA.m11E,
                      bA.m12E, bA.m20E, bA.m21E, bA.m22E};
  for (int32 i = 0; i < entriesA; ++i) EXPECT_NEAR(a[i], b[i], tolA) << "entry " << i;
}

// The image rows of the least-squares map between the centred point sets,
// computed here with Eigen (the completed third row is the graph library's).
ets_Float3DMat eigenFit(const egp_SpatialGraph& refA, const egp_SpatialGraph& imgA) {
  const int32 n = refA.numberOfNodes();
  Eigen::MatrixXd from(n, 3), to(n, 2);
  for (int32 i = 0; i < n; ++i) {
    const ets_Float3DVec& p = refA.position(i);
    const ets_Float3DVec& q = imgA.position(imgA.index(refA.id(i)));
    from.row(i) << p.xE, p.yE, p.zE;
    to.row(i) << q.xE, q.yE;
  }
  from.rowwise() -= from.colwise().mean();
  to.rowwise() -= to.colwise().mean();
  const Eigen::MatrixXd x = from.colPivHouseholderQr().solve(to);  // 3x2
  Eigen::Vector3d r0 = x.col(0), r1 = x.col(1);
  return ets_Float3DMat(r0(0), r0(1), r0(2), r1(0), r1(1), r1(2), 0, 0, 0);
}

class PoseEstTest : public ::testing::Test {
 protected:
  void SetUp() override { epi_init(); }
};

TEST_F(PoseEstTest, NoiseFreeScaledRotationComesBack) {
  const ets_Int3DVecArr tris = triangles({{0, 1, 2}, {3, 4, 5}, {6, 7, 2}});
  const ets_Float3DMat truth = pose(1.7f, 0.2f, -0.35f, 0.25f);
  const epi_PoseEst module = estimator(tris);
  epi_CommonDCR carrier;
  expectNear(run(module, carrier, image(truth)), truth, 2e-3f);
  // Prepared data serve a second frame of another pose.
  const ets_Float3DMat other = pose(0.8f, -0.4f, 0.3f, -0.1f);
  expectNear(run(module, carrier, image(other)), other, 2e-3f);
}

TEST_F(PoseEstTest, EqualDeviationsKeepTheUnmirroredHypothesis) {
  // A flat model: a pose and its mirror in depth project alike, so both
  // hypotheses of the triangle score the same and the first one stays.
  egp_SpatialGraph flat = model();
  for (int32 i = 0; i < 8; ++i) flat.position(i).zE = 0;
  epi_PoseEst module = estimator(triangles({{0, 1, 3}, {1, 4, 0}}));
  ebs_ObjectFRef ref;
  ref.ptr() = ebs_ObjectPtr(flat.clone());
  module.referenceGraphFRef(ref);
  const ets_Float3DMat truth = pose(1.1f, 0.2f, 0.4f, -0.3f);
  egp_SpatialGraph img;
  for (int32 i = 0; i < 8; ++i) {
    const ets_Float3DVec& p = flat.position(i);
    img.addNode();
    img.id(i, flat.id(i));
    img.position(i, ets_Float3DVec(truth.m00E * p.xE + truth.m01E * p.yE,
                                   truth.m10E * p.xE + truth.m11E * p.yE, 0));
  }
  epi_CommonDCR carrier;
  const ets_Float3DMat got = run(module, carrier, img);
  // The unmirrored completion has a non-negative depth row start in the
  // first triangle's own plane: S = T * F^T with F its frontal matrix.
  ets_Float3DMat f;
  epi_PoseEst::computeFrontalMatrix(
      f,
      ets_Float3DVec(flat.position(1).xE - flat.position(0).xE,
                     flat.position(1).yE - flat.position(0).yE, 0),
      ets_Float3DVec(flat.position(3).xE - flat.position(0).xE,
                     flat.position(3).yE - flat.position(0).yE, 0));
  const float s20 = got.m20E * f.m00E + got.m21E * f.m01E + got.m22E * f.m02E;
  EXPECT_GE(s20, 0.0f);
  // Rows 1 and 2 are the true pose's in either case.
  expectNear(got, truth, 2e-3f, 2);
  EXPECT_NEAR(got.m10E, truth.m10E, 2e-3f);
  EXPECT_NEAR(got.m11E, truth.m11E, 2e-3f);
}

TEST_F(PoseEstTest, MeanModeAveragesAndFallsBackOverTheLimit) {
  const ets_Float3DMat truth = pose(1.2f, 0.1f, 0.3f, -0.2f);
  epi_PoseEst module = estimator(triangles({{0, 1, 2}, {3, 4, 5}, {6, 7, 2}}));
  module.maxAvgNodeDevE = 1.0f;
  epi_CommonDCR carrier;
  // Noise-free: every unmirrored hypothesis is exact, the mean is the pose.
  expectNear(run(module, carrier, image(truth)), truth, 2e-3f);
  // Every hypothesis beyond a tiny limit: the least-squares fallback.
  module.maxAvgNodeDevE = 1e-6f;
  const egp_SpatialGraph noisy = image(truth, 3.0f);
  expectNear(run(module, carrier, noisy), eigenFit(model(), noisy), 1e-3f, 6);
}

TEST_F(PoseEstTest, NoUsableTriangleFallsBackToTheFit) {
  const ets_Float3DMat truth = pose(1.0f, 0.3f, 0.0f, 0.1f);
  epi_PoseEst module = estimator(triangles({{0, 1, 2}}));
  module.selectGroupBfE = ebs_BitField(0x2u);  // no node is in group 2
  const egp_SpatialGraph noisy = image(truth, 2.0f);
  epi_CommonDCR carrier;
  expectNear(run(module, carrier, noisy), eigenFit(model(), noisy), 1e-3f, 6);
}

TEST_F(PoseEstTest, AnotherInputNodeListRebuildsTheLookup) {
  const ets_Float3DMat truth = pose(1.5f, -0.2f, 0.2f, 0.1f);
  const epi_PoseEst module = estimator(triangles({{0, 1, 2}, {3, 4, 5}}));
  epi_CommonDCR carrier;
  run(module, carrier, image(truth));
  // Same node count, other order and one id unknown to the model: the
  // lookup built for the first graph would pair the wrong nodes.
  egp_SpatialGraph shuffled = image(truth);
  egp_SpatialGraph moved;
  for (int32 i = 0; i < 8; ++i) {
    const int32 from = (i + 3) % 8;
    moved.addNode();
    moved.id(i, shuffled.id(from));
    moved.position(i, shuffled.position(from));
  }
  moved.id(7, 99);  // drops model node (list position of id 99 is none)
  expectNear(run(module, carrier, moved), truth, 2e-3f);
  // Fewer nodes than the first graph: no read past them.
  egp_SpatialGraph few;
  for (int32 i = 0; i < 6; ++i) {
    few.addNode();
    few.id(i, shuffled.id(i + 2));
    few.position(i, shuffled.position(i + 2));
  }
  expectNear(run(module, carrier, few), truth, 2e-3f);
}

TEST_F(PoseEstTest, RefusalsAndPreparationErrorsRepeat) {
  epi_CommonDCR carrier;
  const egp_SpatialGraph img = image(pose(1, 0, 0, 0));
  struct Case {
    ets_Int3DVecArr tris;
    const char* message;
  } cases[] = {
      {ets_Int3DVecArr(), "ert_RangeError void epi_PoseEst::linearRansacInit() "
                          "const: cannot apply RANSAC algorithm because "
                          "triangle array is empty"},
      {triangles({{0, 1, 8}}), "triangle 0 names node 8, but the reference "
                               "graph has 8 nodes"},
      {triangles({{0, 1, 1}}), "because vectors are colinear"},
  };
  for (const Case& c : cases) {
    const epi_PoseEst module = estimator(c.tris);
    for (int32 runs = 0; runs < 2; ++runs) {
      carrier.set(epi_MAIN_SPATIAL_GRAPH, img);
      EXPECT_NE(errorText([&] { module.in(carrier); }).find(c.message),
                std::string::npos)
          << c.message << " run " << runs;
    }
  }
  epi_PoseEst module = estimator(triangles({{0, 1, 2}}));
  module.outGraphIdE = epi_MAIN_IMAGE_INFO;
  carrier.set(epi_MAIN_SPATIAL_GRAPH, img);
  EXPECT_NE(errorText([&] { module.in(carrier); })
                .find("void epi_PoseEst::inProcess() const: cannot write result "
                      "to graph object of type 'epi_MAIN_IMAGE_INFO'"),
            std::string::npos);
  epi_PoseEst empty;
  empty.processApprovedOnlyE = false;
  EXPECT_NE(errorText([&] { empty.in(carrier); })
                .find("no reference graph specified, or file '' not accessible"),
            std::string::npos);
}

TEST_F(PoseEstTest, StoredFormRoundTripsAndReadsOlderData) {
  epi_PoseEst module = estimator(triangles({{0, 1, 2}, {3, 4, 5}}));
  module.maxAvgNodeDevE = 2.5f;
  module.evalGroupBfE = ebs_BitField(0x5u);
  const std::string stored = text(module);
  EXPECT_NE(stored.find("epi_PoseEst version =            2.02 \n"), std::string::npos)
      << stored;
  EXPECT_NE(stored.find("maximal average node deviation = "), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const epi_PoseEst back = roundTrip(module, kind);
    EXPECT_EQ(text(back, kind), text(module, kind)) << kind;
    EXPECT_TRUE(back == module) << kind;
  }
  epi_PoseEst other(module);
  other.maxAvgNodeDevE = 2.0f;
  EXPECT_FALSE(other == module);
  // 2.01 holds a dropped "trafo threshold =" before the deviation.
  std::string old = stored;
  old.replace(old.find("2.02"), 4, "2.01");
  old.insert(old.find("maximal average"), "trafo threshold = 0.75\n");
  const epi_PoseEst back = kernel_testing::readText<epi_PoseEst>(old);
  EXPECT_EQ(back.maxAvgNodeDevE, 2.5f);
  EXPECT_EQ(text(back), stored);
  // Newer data is refused.
  std::string newer = stored;
  newer.replace(newer.find("2.02"), 4, "2.03");
  EXPECT_FALSE(errorText([&] { kernel_testing::readText<epi_PoseEst>(newer); }).empty());
  // The pointer loads the class.
  kernel_testing::ByteInStream in(stored, esm_IO_ASCII);
  epi_PoseEstPtr ptr;
  ptr.load(in);
  ASSERT_NE(ptr.ptr(), nullptr);
  EXPECT_EQ(text(*ptr.ptr()), stored);
}

}  // namespace
