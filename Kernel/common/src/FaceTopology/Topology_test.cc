/*
 * Checks the shape model's scaling, energy, linear systems, transform, node selection and storage.
 * Small hand-made models give exact numbers, while synthetic ones with differing pair precisions
 * exercise the full matrices. The checks rest on one rule: the energy measures how far the node
 * differences stray from the model's, so it vanishes at the model's own positions. Refused calls
 * are also checked for leaving the object as it was.
 */
#include "Kernel/common/src/FaceTopology/Topology.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/FaceTopology/testing/SyntheticFace.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Two nodes with ids 3 and 8 lie 5 apart (3-4-5 triangle), and their single pair has the identity
// as precision, so expected values can be worked out by hand. SetUp refills the pair before each
// test.
class TopologyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vtp_init();
    pair_.idArrE = make<ebs_IntArr>({3, 8});
    pair_.posVecE = make<ets_FloatVec>({0, 0, 0, 3, 4, 0});
    pair_.precVecE = make<ets_FloatVec>({1, 0, 0, 1, 0, 1});
  }
  vtp_Topology pair_;
};

TEST_F(TopologyTest, ScaleToReferenceDistance) {
  vtp_Topology t(pair_);
  // The ids 3 and 8 are to end up 10 apart, so the factor is 10 / 5 = 2: (3, 4, 0) becomes (6, 8,
  // 0), and the precision is divided by 2^2 = 4.
  t.scale(vde_RefDistance(3, 8, 10));
  EXPECT_FLOAT_EQ(t.posVecE[3], 6);
  EXPECT_FLOAT_EQ(t.posVecE[4], 8);
  EXPECT_FLOAT_EQ(t.posVecE[5], 0);
  EXPECT_FLOAT_EQ(t.precVecE[0], 0.25f);
  EXPECT_FLOAT_EQ(t.precVecE[1], 0);
  EXPECT_FLOAT_EQ(t.precVecE[3], 0.25f);
  EXPECT_FLOAT_EQ(t.precVecE[5], 0.25f);

  const std::string before = text(pair_);
  vtp_Topology missing(pair_);
  EXPECT_EQ(errorText([&] { missing.scale(vde_RefDistance(3, 9, 10)); }),
            "ert_Error void vtp_Topology::scale( const vde_RefDistance& "
            "refDistanceA ):\nrefernce nodes (3,9) not found");
  vtp_Topology same(pair_);
  // With both nodes at the origin their distance is 0, so no factor exists. Like the missing id 9,
  // this has to be refused before anything is changed, which the text comparisons below confirm.
  same.posVecE[3] = same.posVecE[4] = 0;
  const std::string sameBefore = text(same);
  EXPECT_NE(errorText([&] { same.scale(vde_RefDistance(3, 8, 10)); })
                .find("coincide"),
            std::string::npos);
  EXPECT_EQ(text(missing), before);
  EXPECT_EQ(text(same), sameBefore);
}

TEST_F(TopologyTest, EnergyAndPrecision) {
  EXPECT_EQ(pair_.error(pair_.posVecE), 0);
  ets_FloatVec moved(pair_.posVecE);
  // Moving the second node by 1 in x changes the pair difference by (1, 0, 0), so the energy is 1
  // * 1^2 = 1.
  moved[3] += 1;
  EXPECT_FLOAT_EQ(pair_.error(moved), 1);
  EXPECT_EQ(pair_.precision(), 0);  // log det I
  vtp_Topology flat(pair_);
  flat.precVecE[5] = 0;  // singular: adds nothing
  EXPECT_EQ(flat.precision(), 0);
  // The determinant is 1 * 1 * e^2, whose logarithm is 2.
  flat.precVecE[5] = std::exp(2.0f);
  EXPECT_FLOAT_EQ(flat.precision(), 2);
  EXPECT_EQ(errorText([&] { pair_.error(make<ets_FloatVec>({1, 2})); }),
            "ert_Error float vtp_Topology::error( const ets_FloatVec& pA ) "
            "const:\npA has incorrect size");
}

// At the model's own positions each pair term is at its minimum, so they solve A p = b without any
// solver being needed. This ties each matrix to its right-hand side: a sign or pair-order mismatch
// between them would break the equality.
TEST_F(TopologyTest, ModelConfigurationSolvesBothSystems) {
  const vtp_Topology t = vtp_testing::syntheticTopology(7);
  ets_FloatMat a;
  ets_FloatVec b;
  t.createTensionMat(a);
  t.createTensionVec(b);
  const ets_FloatVec ap = a * t.posVecE;
  ASSERT_EQ(ap.size(), 21);
  for (int32 i = 0; i < 21; ++i) EXPECT_NEAR(ap[i], b[i], 1e-4) << i;

  ets_FloatMat m;
  ets_FloatVec x, y, z, all;
  t.createIsotropicMat(m);
  t.createIsotropicVec(x, y, z);
  t.createIsotropicVec(all);
  ets_FloatVec px, py, pz;
  // The isotropic matrix has one row per node, so the interleaved positions are split by axis
  // before multiplying.
  for (int32 i = 0; i < 7; ++i) {
    px.add(t.posVecE[3 * i]);
    py.add(t.posVecE[3 * i + 1]);
    pz.add(t.posVecE[3 * i + 2]);
  }
  const ets_FloatVec mx = m * px, my = m * py, mz = m * pz;
  for (int32 i = 0; i < 7; ++i) {
    EXPECT_NEAR(mx[i], x[i], 1e-4);
    EXPECT_NEAR(my[i], y[i], 1e-4);
    EXPECT_NEAR(mz[i], z[i], 1e-4);
    // The single-vector form interleaves the axes as x, y, z per node; y of node i belongs at 3i +
    // 1.
    EXPECT_EQ(all[3 * i + 1], y[i]);
  }
}

TEST_F(TopologyTest, TransformKeepsTheEnergyOfTransformedConfigurations) {
  vtp_Topology t = vtp_testing::syntheticTopology(5);
  ets_FloatVec p(t.posVecE);
  // The model itself has energy 0 before and after, which would prove little, so the nodes are
  // displaced first.
  for (int32 i = 0; i < p.size(); ++i) p[i] += 0.3f * std::sin(float(i));
  const float before = t.error(p);
  // The matrix is deliberately not a rotation: it stretches and shears, so the precisions have to
  // change with its inverse on both sides for the energy to survive.
  const ets_Float3DMat m(1.2f, 0.3f, 0, -0.2f, 0.9f, 0.1f, 0, 0.4f, 1.1f);
  t.transform(m);
  ets_FloatVec q(p);
  for (int32 i = 0; i < 5; ++i) {
    const ets_Float3DVec v =
        m * ets_Float3DVec(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    q[3 * i] = v.xE;
    q[3 * i + 1] = v.yE;
    q[3 * i + 2] = v.zE;
  }
  EXPECT_NEAR(t.error(q), before, 1e-3 * before);
}

TEST_F(TopologyTest, SubTopologyAndGraph) {
  vtp_Topology three;
  three.idArrE = make<ebs_IntArr>({1, 2, 3});
  three.posVecE = make<ets_FloatVec>({0, 0, 0, 5, 5, 5, 4, 2, 6});
  // pairs (1,0), (2,0), (2,1)
  three.precVecE = make<ets_FloatVec>(
      {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3});
  vtp_Topology sub;
  // The request is unordered and repeats id 3; the result has each id once, in the source's order.
  // Nodes (0, 0, 0) and (4, 2, 6) are centred on their mean (2, 1, 3), giving (-2, -1, -3) and (2,
  // 1, 3). The remaining pair is (2,0) of the source, hence precision 2.
  sub.subTopology(three, make<ebs_IntArr>({3, 1, 3}));
  ASSERT_EQ(sub.size(), 2);
  EXPECT_EQ(sub.idArrE[0], 1);
  EXPECT_EQ(sub.idArrE[1], 3);
  const float expectPos[] = {-2, -1, -3, 2, 1, 3};
  for (int32 i = 0; i < 6; ++i) EXPECT_EQ(sub.posVecE[i], expectPos[i]);
  ASSERT_EQ(sub.precVecE.size(), 6);
  EXPECT_EQ(sub.precVecE[0], 2);

  // The graph form keeps positions as stored, without centring.
  const egp_SpatialGraph g = three.graph();
  ASSERT_EQ(g.numberOfNodes(), 3);
  EXPECT_EQ(g.id(2), 3);
  EXPECT_EQ(g.position(2).zE, 6);
  EXPECT_EQ(vtp_Topology().graph().numberOfNodes(), 0);
}

TEST_F(TopologyTest, StoredFormsRoundTripAndSizesAreChecked) {
  const vtp_Topology t = vtp_testing::syntheticTopology(4);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(t, kind), kind), text(t, kind));
  }
  EXPECT_NE(text(pair_).find("pos vec =  "), std::string::npos);
  const char* bad[] = {
      // 2 nodes need 6 position floats
      "vtp_Topology 1.00 { id arr = ebs_IntArr size = 2 ( 1, 2 ) pos vec = "
      "ets_FloatVec size = 3 ( 0, 0, 0 ) prec vec = ets_FloatVec size = 6 ( "
      "1, 0, 0, 1, 0, 1 ) }",
      // and 6 precision floats
      "vtp_Topology 1.00 { id arr = ebs_IntArr size = 2 ( 1, 2 ) pos vec = "
      "ets_FloatVec size = 6 ( 0, 0, 0, 1, 1, 1 ) prec vec = ets_FloatVec "
      "size = 5 ( 1, 0, 0, 1, 0 ) }"};
  for (const char* b : bad) {
    // Reading goes into a filled object, so a partly applied read would show as a changed text.
    vtp_Topology kept(pair_);
    EXPECT_NE(errorText([&] {
                kernel_testing::ByteInStream in(b);
                kept.read(in);
              }).find("vtp_Topology: "),
              std::string::npos);
    EXPECT_EQ(text(kept), text(pair_));
  }
}

}  // namespace
