/*
 * Checks rigid and node fits against answers known in advance. Detections come from projecting a
 * synthetic model through a chosen matrix, so a rigid fit has to return that matrix, while the
 * node fits are compared with the same energies minimised independently by dense Eigen solves.
 * Static fits take the model directly; member fits read it from topologyE, which has to be set
 * first. The remaining checks cover failure values, refusals, scaling to a face and the stored
 * forms.
 */
#include "Kernel/common/src/FaceTopology/TopologyFit.h"

#include <Eigen/Dense>
#include <cfloat>
#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/FaceTopology/testing/SyntheticFace.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::roundTrip;
using kernel_testing::text;
using vtp_testing::projected;
using vtp_testing::syntheticTopology;

// Angles are in radians. The wrapper returns the matrix by value so that turns can be multiplied
// within one expression.
ets_Float3DMat rotX(float aA) {
  ets_Float3DMat m;
  m.setRotationX(aA);
  return m;
}
ets_Float3DMat rotY(float aA) {
  ets_Float3DMat m;
  m.setRotationY(aA);
  return m;
}
ets_Float3DMat rotZ(float aA) {
  ets_Float3DMat m;
  m.setRotationZ(aA);
  return m;
}
ets_Float3DMat identity() { return ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1); }

// Compares entry by entry, so a failure names the row and column: entry 5 is m12E. A tolerance of
// 0 demands exact equality, which the tests use where the identity is assigned and not computed.
void expectMatNear(const ets_Float3DMat& aA, const ets_Float3DMat& bA,
                   float tolA) {
  const float a[] = {aA.m00E, aA.m01E, aA.m02E, aA.m10E, aA.m11E,
                     aA.m12E, aA.m20E, aA.m21E, aA.m22E};
  const float b[] = {bA.m00E, bA.m01E, bA.m02E, bA.m10E, bA.m11E,
                     bA.m12E, bA.m20E, bA.m21E, bA.m22E};
  for (int32 i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], tolA) << "entry " << i;
}

// The model is a member, so it is built anew for each test and before SetUp runs vtp_init. Being
// const, it can serve as the reference after a fit has used it. Twelve nodes give ids 100 to 111,
// 36 coordinates and 66 node pairs.
class TopologyFitTest : public ::testing::Test {
 protected:
  void SetUp() override { vtp_init(); }
  const vtp_Topology model_ = syntheticTopology(12);
};

// The projection drops z, so the depth part of the pose has to be recovered from x and y alone. A
// product applies its rightmost factor first: rotX(a) * rotY(a) turns about y, then x.
TEST_F(TopologyFitTest, RigidFitRecoversTurnsAndScale) {
  const float a = float(M_PI / 6);
  struct Case {
    const char* name;
    ets_Float3DMat m;
  } cases[] = {
      {"x", rotX(a)},
      {"y", rotY(a)},
      {"z", rotZ(a)},
      {"y then x", rotX(a) * rotY(a)},
      {"x y z", rotZ(a) * rotY(-a) * rotX(a)},
      {"scaled", ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shift of (320, 240) has no place in a 3x3 pose, so the fit must cancel it; otherwise it
    // would distort the recovered matrix.
    const vtp_Detection d = projected(model_, c.m, ets_Float2DVec(320, 240));
    ets_Float3DMat rigid;
    const float value = vtp_TopologyFit::fit(model_, d, 10, rigid);
    expectMatNear(rigid, c.m, 2e-3f);
    EXPECT_NEAR(value, 0, 1e-2);
  }

  // process brings the scaled fit back to a rotation.
  vtp_TopologyFit fit;
  fit.topologyE = model_;
  egp_SpatialGraph twice = model_.graph();
  // Doubling the model and moving it by (50, 60) gives a rigid fit of 2 times the identity, with
  // determinant 8. Bringing the determinant to 1 divides out the 2, so the expected pose is the
  // plain identity.
  for (int32 i = 0; i < twice.numberOfNodes(); ++i) {
    twice.position(i) = twice.position(i) * 2.0f + ets_Float3DVec(50, 60, 0);
  }
  ets_Float3DMat pose;
  fit.process(twice, pose);
  expectMatNear(pose, identity(), 2e-3f);
  egp_SpatialGraph turned = model_.graph();
  const ets_Float3DMat r = rotY(a);
  for (int32 i = 0; i < turned.numberOfNodes(); ++i) {
    turned.position(i) = r * turned.position(i);
  }
  fit.process(turned, pose);
  expectMatNear(pose, r, 2e-3f);
  // Unlike process, rigidMat keeps the scale; here the graph has the model's own size, so the
  // scale is 1.
  expectMatNear(fit.rigidMat(model_.graph()), identity(), 1e-3f);
}

TEST_F(TopologyFitTest, RigidFitWithoutDetectionsOrIterations) {
  // The fives stand for stale content: they show whether a call writes the identity or leaves the
  // matrix alone. Without detections the static fit reports failure and still writes the identity.
  ets_Float3DMat rigid(5, 5, 5, 5, 5, 5, 5, 5, 5);
  const vtp_Detection none(model_.idArrE);
  EXPECT_EQ(vtp_TopologyFit::fit(model_, none, 10, rigid), FLT_MAX);
  expectMatNear(rigid, identity(), 0);

  const vtp_Detection d = projected(model_, rotX(0.3f), ets_Float2DVec());
  // A negative count behaves like zero: no step runs, so the objective is 0 and the call counts as
  // a success even though detections are present.
  for (int32 iterations : {0, -3}) {
    rigid = ets_Float3DMat(5, 5, 5, 5, 5, 5, 5, 5, 5);
    EXPECT_EQ(vtp_TopologyFit::fit(model_, d, iterations, rigid), 0);
    expectMatNear(rigid, identity(), 0);
  }

  // The graph form leaves its outputs alone when the rigid fit fails.
  vtp_TopologyFit fit;
  fit.topologyE = model_;
  egp_SpatialGraph g = model_.graph();
  const std::string before = text(g);
  rigid = ets_Float3DMat(5, 5, 5, 5, 5, 5, 5, 5, 5);
  EXPECT_EQ(fit.fit(none, rigid, g), FLT_MAX);
  EXPECT_EQ(text(g), before);
  EXPECT_EQ(rigid.m00E, 5);
}

// The energies the node fits minimise, solved with Eigen: the model energy
// plus each detection's (p - det)^T P (p - det); node 0 is held at z = 0
// (and at x = y = 0 without detections).
Eigen::VectorXd eigenTension(const vtp_Topology& tA, const vtp_Detection& dA) {
  const int n = tA.size();
  // Setting the gradient of the energy to zero gives a linear system a * p = b with three rows per
  // node. A pair term (p_i - p_j - d)^T P (p_i - p_j - d) adds P to both diagonal blocks,
  // subtracts it from both off-diagonal ones, and puts +P d and -P d on the right side.
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(3 * n, 3 * n);
  Eigen::VectorXd b = Eigen::VectorXd::Zero(3 * n);
  int k = 0;
  for (int i = 1; i < n; ++i) {
    for (int j = 0; j < i; ++j, ++k) {
      // Pairs are stored in the order (1,0), (2,0), (2,1), (3,0) and so on, six floats each: xx,
      // xy, xz, yy, yz, zz. Pair (2,1) has k = 2 and starts at float 12. The loops must keep this
      // order for k to match.
      const float* q = &tA.precVecE[6 * k];
      Eigen::Matrix3d p;
      p << q[0], q[1], q[2], q[1], q[3], q[4], q[2], q[4], q[5];
      Eigen::Vector3d d(tA.posVecE[3 * i] - tA.posVecE[3 * j],
                        tA.posVecE[3 * i + 1] - tA.posVecE[3 * j + 1],
                        tA.posVecE[3 * i + 2] - tA.posVecE[3 * j + 2]);
      a.block<3, 3>(3 * i, 3 * i) += p;
      a.block<3, 3>(3 * j, 3 * j) += p;
      a.block<3, 3>(3 * i, 3 * j) -= p;
      a.block<3, 3>(3 * j, 3 * i) -= p;
      b.segment<3>(3 * i) += p * d;
      b.segment<3>(3 * j) -= p * d;
    }
  }
  for (int i = 0; i < n; ++i) {
    const ets_FloatVec& l = dA.detArrE[i];
    // A detection takes five floats: x, y and the precision entries xx, xy, yy. A node may have
    // several or none; the loop then adds several terms or nothing.
    for (int c = 0; c + 5 <= l.size(); c += 5) {
      Eigen::Matrix2d p;
      p << l[c + 2], l[c + 3], l[c + 3], l[c + 4];
      a.block<2, 2>(3 * i, 3 * i) += p;
      b.segment<2>(3 * i) += p * Eigen::Vector2d(l[c], l[c + 1]);
    }
  }
  // Pair terms see only differences and detections only x and y, so moving all nodes in depth
  // costs nothing and the matrix would be singular. This adds z_0^2, which picks the solution with
  // z_0 = 0 without changing the shape. The detections settle x and y.
  a(2, 2) += 1;
  return a.fullPivLu().solve(b);
}

TEST_F(TopologyFitTest, TensionFitMatchesTheEnergyMinimum) {
  vtp_Detection d = projected(model_, rotY(0.2f), ets_Float2DVec(10, -5));
  d.resetId(103);
  d.addPrec(4, 7, 8, 0.5f, 0.1f, 2);  // a second, anisotropic detection
  ets_FloatVec p;
  const float value = vtp_TopologyFit::fit(model_, d, p);
  const Eigen::VectorXd ref = eigenTension(model_, d);
  ASSERT_EQ(p.size(), 36);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(p[i], ref[i], 2e-3) << i;
  // The returned value is the model energy alone, without the detection terms that also shaped p.
  // The tolerance grows with the value.
  EXPECT_NEAR(value, model_.error(p), 1e-3f * (1 + value));

  // Without detections: the model with node 0 at the origin, energy 0.
  const vtp_Detection none(model_.idArrE);
  EXPECT_NEAR(vtp_TopologyFit::fit(model_, none, p), 0, 1e-3);
  for (int i = 0; i < 36; ++i) {
    // Index i % 3 selects the same axis of node 0: for i = 7, the y of node 2 is compared after
    // subtracting the y of node 0.
    EXPECT_NEAR(p[i], model_.posVecE[i] - model_.posVecE[i % 3], 1e-3) << i;
  }
  ets_FloatVec q;
  EXPECT_NEAR(vtp_TopologyFit::isotropicFit(model_, none, q), 0, 1e-3);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(q[i], p[i], 1e-3) << i;
}

TEST_F(TopologyFitTest, IsotropicFitMatchesTheEnergyMinimum) {
  vtp_Detection d = projected(model_, rotX(0.25f), ets_Float2DVec(-3, 4));
  // The weights differ in x and y, so the averaging matters: this entry counts as (3 + 1) / 2 = 2
  // in both axes.
  d.addPrec(2, 1, 1, 3, 0, 1);
  ets_FloatVec p;
  vtp_TopologyFit::isotropicFit(model_, d, p);
  // Per axis: sum over pairs of m_ij (p_i - p_j - (pos_i - pos_j))^2 plus
  // each detection's weight times (p - det)^2 in x and y.
  const int n = model_.size();
  // With one scalar per pair the axes separate, so a single n x n matrix serves three right-hand
  // columns.
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
  Eigen::MatrixXd rhs = Eigen::MatrixXd::Zero(n, 3);
  int k = 0;
  for (int i = 1; i < n; ++i) {
    for (int j = 0; j < i; ++j, ++k) {
      const float* q = &model_.precVecE[6 * k];
      // The weight is a third of the trace. For pair (1,0) of the synthetic model the diagonal is
      // 0.07, 0.091 and 0.049, which gives 0.07.
      const double w = (q[0] + q[3] + q[5]) / 3.0;
      m(i, i) += w;
      m(j, j) += w;
      m(i, j) -= w;
      m(j, i) -= w;
      for (int c = 0; c < 3; ++c) {
        const double dd = model_.posVecE[3 * i + c] - model_.posVecE[3 * j + c];
        rhs(i, c) += w * dd;
        rhs(j, c) -= w * dd;
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    const ets_FloatVec& l = d.detArrE[i];
    for (int c = 0; c + 5 <= l.size(); c += 5) {
      const double w = (l[c + 2] + l[c + 4]) / 2.0;
      // The shared matrix makes this weight act on z too. Column 2 gets no detection term, so z is
      // pulled towards 0, which also fixes the depth that the pairs leave open.
      m(i, i) += w;
      rhs(i, 0) += w * l[c];
      rhs(i, 1) += w * l[c + 1];
    }
  }
  const Eigen::MatrixXd ref = m.fullPivLu().solve(rhs);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[3 * i + c], ref(i, c), 2e-3);
  }
}

TEST_F(TopologyFitTest, CombinedFitsAndRefusals) {
  vtp_TopologyFit fit;
  const vtp_Detection d = projected(model_, rotY(0.3f), ets_Float2DVec(5, 5));
  ets_Float3DMat rigid;
  ets_FloatVec p;
  egp_SpatialGraph g;
  // With topologyE unset, the error carries the signature of the overload that was called, so the
  // whole text is compared.
  EXPECT_EQ(errorText([&] { fit.fit(d, rigid, g); }),
            "ert_Error float vtp_TopologyFit::fit( const vtp_Detection& "
            "detectionA, ets_Float3DMat& rigidA, egp_SpatialGraph& graphA ) "
            "const:\ninvalid topology");
  EXPECT_EQ(errorText([&] { fit.fit(d, rigid, p); }),
            "ert_Error float vtp_TopologyFit::fit( const vtp_Detection& "
            "detectionA, ets_Float3DMat& rigidA, ets_FloatVec& pA ) "
            "const:\ninvalid topology");
  EXPECT_EQ(errorText([&] { fit.rigidMat(d); }),
            "ert_Error ets_Float3DMat vtp_TopologyFit::rigidMat( const "
            "vtp_Detection& detectionA ) const:\ninvalid topology");
  // An object of another class is refused like an unset one; the text also names the failed
  // conversion.
  fit.topologyE = ebs_IntObj(3);
  EXPECT_NE(errorText([&] { fit.fit(d, rigid, g); })
                .find("cannot convert class 'ebs_IntObj&' into 'vtp_Topology&'"),
            std::string::npos);
  EXPECT_NE(errorText([&] { fit.fit(d, p); }).find("invalid topology"),
            std::string::npos);

  fit.topologyE = model_;
  // The rigid fit turns the model first, so the node fit has almost nothing left to bend and the
  // energy stays near 0.
  const float value = fit.fit(d, rigid, g);
  EXPECT_LT(value, 1e-2f);
  expectMatNear(rigid, rotY(0.3f), 2e-3f);
  ASSERT_EQ(g.numberOfNodes(), model_.size());
  EXPECT_EQ(g.id(5), model_.idArrE[5]);
  EXPECT_NEAR(g.position(5).xE, d.pos(5).xE, 1e-2);
  EXPECT_NEAR(fit.fit(d, rigid, p), value, 1e-4);

  // The same ids in another order are refused: nodes and detections are paired by index, so 101
  // would be fitted to the data of 100.
  vtp_Detection permuted(make<ebs_IntArr>({101, 100}));
  vtp_Topology two;
  two.idArrE = make<ebs_IntArr>({100, 101});
  two.posVecE = make<ets_FloatVec>({0, 0, 0, 1, 0, 0});
  two.precVecE = make<ets_FloatVec>({1, 0, 0, 1, 0, 1});
  EXPECT_EQ(errorText([&] { vtp_TopologyFit::fit(two, permuted, p); }),
            "ert_Error float vtp_TopologyFit::fit( const vtp_Topology& "
            "topologyA, const vtp_Detection& detectionA, ets_FloatVec& pA "
            "):\nid arrays do not match");
  // Two empty id arrays do match, so this reaches the separate check for emptiness.
  EXPECT_EQ(errorText([&] {
              vtp_TopologyFit::fit(vtp_Topology(), vtp_Detection(), 3, rigid);
            }),
            "ert_Error float vtp_TopologyFit::fit( const vtp_Topology& "
            "topologyA, const vtp_Detection& detectionA, int32 iterationsA, "
            "ets_Float3DMat& rigidA ):\nid array is empty");
}

// Doubling lengths has to quarter the precisions, so that a pair's energy stays the same: (2d)^2 *
// P / 4 = d^2 * P.
TEST_F(TopologyFitTest, InitScalesToTheFaceAndStoredFormsRoundTrip) {
  vtp_TopologyFit fit;
  egp_SpatialGraph twice = model_.graph();
  for (int32 i = 0; i < twice.numberOfNodes(); ++i) {
    twice.position(i) = twice.position(i) * 2.0f;
  }
  fit.init(model_, twice);
  const vtp_Topology& scaled =
      dynamic_cast<const vtp_Topology&>(*fit.topologyE.get());
  for (int32 i = 0; i < 9; ++i) {
    EXPECT_NEAR(scaled.posVecE[i], 2 * model_.posVecE[i], 1e-3);
    EXPECT_NEAR(scaled.precVecE[i], model_.precVecE[i] / 4, 1e-5);
  }

  // These values differ from the defaults 1, 10 and false, so a field lost in storage would show
  // up. Comparing the texts also covers the topology and the standard deviation.
  fit.defaultStdDevE = 2.5f;
  fit.rigidIterationsE = 4;
  fit.isotropicFitE = true;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtp_TopologyFit back = roundTrip(fit, kind);
    EXPECT_EQ(back.rigidIterationsE, 4);
    EXPECT_TRUE(back.isotropicFitE);
    EXPECT_EQ(text(back, kind), text(fit, kind));
  }
  EXPECT_NE(text(fit).find("rigid iterations = 4"), std::string::npos);
}

}  // namespace
