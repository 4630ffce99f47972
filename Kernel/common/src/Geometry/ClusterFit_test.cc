/*
 * Tests the transforms fitted between two point clusters that pair by index, in 2D, in 3D and from
 * 3D points to their 2D images. Typically random source points go through a known transform to
 * give the targets, and the fit must carry the sources onto them within a tolerance. Where too few
 * points make the fit fall back to a simpler kind, the two requests are compared exactly instead.
 * Degenerate input, such as empty, collinear or flat clusters, has its own expected result, and
 * refused input is checked by its full error text.
 */
#include <Eigen/Geometry>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class ClusterFitTest : public ::testing::Test {
 protected:
  void SetUp() override { ege_init(); }
  // gtest builds a new fixture for each test, so each one starts from this seed and draws the same
  // points whichever tests ran before.
  std::mt19937 rng{41};

  ege_Cluster2D random2D(int nA) {
    std::uniform_real_distribution<float> u(-10, 10);
    ege_Cluster2D c;
    // The two draws are constructor arguments, whose order of evaluation C++ leaves open, so
    // coordinates may differ between compilers. Expectations must come from the drawn points, not
    // from fixed numbers.
    for (int i = 0; i < nA; ++i) c.add(ets_Float2DVec(u(rng), u(rng)));
    return c;
  }
  // zSpreadA is the half-width of the z range: 10 keeps the full -10 to 10, 5 would give -5 to 5,
  // and 0 puts the points in the plane z = 0. The z draw is taken even then, so x and y do not
  // depend on the spread.
  ege_Cluster3D random3D(int nA, float zSpreadA = 10) {
    std::uniform_real_distribution<float> u(-10, 10);
    ege_Cluster3D c;
    for (int i = 0; i < nA; ++i) {
      c.add(ets_Float3DVec(u(rng), u(rng), u(rng) * zSpreadA / 10));
    }
    return c;
  }
  template <class C, class A>
  static C mapped(const C& cA, const A& altA) {
    C out(cA);
    for (int32 i = 0; i < out.size(); ++i) altA.map(cA[i], out[i]);
    return out;
  }
  // Every point of srcA maps onto dstA's within tolA.
  template <class C, class A>
  static void expectMapsOnto(const A& altA, const C& srcA, const C& dstA,
                             float tolA) {
    // The loop runs over srcA, so dstA needs at least as many points. A NaN distance fails as
    // well, because the less-than comparison is then false.
    for (int32 i = 0; i < srcA.size(); ++i) {
      typename C::Element p;
      altA.map(srcA[i], p);
      EXPECT_LT((p - dstA[i]).norm(), tolA) << i;
    }
  }
  // Copying the six floats into plain arrays keeps padding out of the comparison. memcmp is
  // stricter than == on zeros: 0 and -0 count as different.
  static bool sameBits(const ets_Float2DAlt& aA, const ets_Float2DAlt& bA) {
    const float a[6] = {aA.matE.m00E, aA.matE.m01E, aA.matE.m10E,
                        aA.matE.m11E, aA.vecE.xE,   aA.vecE.yE};
    const float b[6] = {bA.matE.m00E, bA.matE.m01E, bA.matE.m10E,
                        bA.matE.m11E, bA.vecE.xE,   bA.vecE.yE};
    return std::memcmp(a, b, sizeof a) == 0;
  }
  // Reads the nine matrix floats in one go from m00E, which relies on them lying next to each
  // other in memory. The translation is compared with ==, where 0 and -0 are equal and a NaN never
  // matches.
  static bool sameBits(const ets_Float3DAlt& aA, const ets_Float3DAlt& bA) {
    return std::memcmp(&aA.matE.m00E, &bA.matE.m00E, 9 * sizeof(float)) == 0 &&
           aA.vecE.xE == bA.vecE.xE && aA.vecE.yE == bA.vecE.yE &&
           aA.vecE.zE == bA.vecE.zE;
  }
};

TEST_F(ClusterFitTest, SimilarityKindsRecoverARotatedScaledMovedCopy2D) {
  const ege_Cluster2D src = random2D(12);
  ets_Float2DAlt truth;
  truth.setRigid(2.0f, float(M_PI / 6), ets_Float2DVec());
  truth.vecE = ets_Float2DVec(5, -3);
  const ege_Cluster2D dst = mapped(src, truth);
  for (ets_AltType kind :
       {ets_RIGID, ets_RIGID_L2, ets_RIGID_MIRROR, ets_RIGID_MIRROR_L2, ets_LINEAR}) {
    const ets_Float2DAlt fit = src.alt(dst, kind);
    SCOPED_TRACE(ets_string(kind).cStr());
    EXPECT_NEAR(fit.matE.m00E, 2 * std::cos(M_PI / 6), 1e-4);
    EXPECT_NEAR(fit.matE.m10E, 2 * std::sin(M_PI / 6), 1e-4);
    expectMapsOnto(fit, src, dst, 1e-3f);
  }
  const ets_Float2DAlt scale = src.alt(dst, ets_TRANS_SCALE);
  // This kind has no rotation, and turning a set leaves its spread about the centre unchanged. The
  // ratio of spreads is therefore still 2, where a least-squares scale without rotation would be 2
  // cos 30° = 1.732.
  EXPECT_NEAR(scale.matE.m00E, 2, 1e-5);
  EXPECT_EQ(scale.matE.m01E, 0.0f);
  EXPECT_EQ(scale.matE.m10E, 0.0f);
  EXPECT_NEAR(scale.matE.m11E, 2, 1e-5);
  const ets_Float2DAlt trans = src.alt(dst, ets_TRANS);
  EXPECT_LT((trans.vecE - (dst.center() - src.center())).norm(), 1e-6);
}

TEST_F(ClusterFitTest, LeastSquaresSimilarityEqualsUmeyama) {
  const ege_Cluster2D src = random2D(30);
  ege_Cluster2D dst(src);
  std::normal_distribution<float> noise(0, 0.5f);
  ets_Float2DAlt truth;
  truth.setRigid(1.5f, -0.7f, ets_Float2DVec(1, 2));
  for (int32 i = 0; i < dst.size(); ++i) {
    truth.map(src[i], dst[i]);
    dst[i] += ets_Float2DVec(noise(rng), noise(rng));
  }
  Eigen::Matrix2Xd a(2, src.size()), b(2, src.size());
  for (int32 i = 0; i < src.size(); ++i) {
    a.col(i) << src[i].xE, src[i].yE;
    b.col(i) << dst[i].xE, dst[i].yE;
  }
  const Eigen::Matrix3d ref = Eigen::umeyama(a, b, true);
  const ets_Float2DAlt fit = src.alt(dst, ets_RIGID_L2);
  EXPECT_NEAR(fit.matE.m00E, ref(0, 0), 1e-4);
  EXPECT_NEAR(fit.matE.m01E, ref(0, 1), 1e-4);
  EXPECT_NEAR(fit.matE.m10E, ref(1, 0), 1e-4);
  EXPECT_NEAR(fit.matE.m11E, ref(1, 1), 1e-4);
  EXPECT_NEAR(fit.vecE.xE, ref(0, 2), 1e-3);
  EXPECT_NEAR(fit.vecE.yE, ref(1, 2), 1e-3);
  // With noise the spread-ratio scale of ets_RIGID differs.
  const ets_Float2DAlt rigid = src.alt(dst, ets_RIGID);
  // In 2D the determinant is the scale squared. The least-squares scale equals the spread ratio
  // times a correlation of at most 1, so with noisy pairs it comes out smaller.
  EXPECT_GT(rigid.matE.det(), fit.matE.det());
}

TEST_F(ClusterFitTest, MirroredCopyNeedsAMirrorKind) {
  const ege_Cluster2D src = random2D(8);
  ege_Cluster2D dst(src);
  for (int32 i = 0; i < dst.size(); ++i) dst[i].xE = -dst[i].xE;
  for (ets_AltType kind : {ets_RIGID_MIRROR, ets_RIGID_MIRROR_L2}) {
    const ets_Float2DAlt fit = src.alt(dst, kind);
    EXPECT_LT(fit.matE.det(), 0) << kind;
    expectMapsOnto(fit, src, dst, 1e-3f);
  }
  EXPECT_GT(src.alt(dst, ets_RIGID).matE.det(), 0);

  // 3D: a full-rank mirrored set keeps its reflection.
  const ege_Cluster3D src3 = random3D(10);
  ege_Cluster3D dst3(src3);
  for (int32 i = 0; i < dst3.size(); ++i) dst3[i].xE = -dst3[i].xE;
  const ets_Float3DAlt fit3 = src3.alt(dst3, ets_RIGID);
  // In 3D ets_RIGID itself returns the reflection, unlike in 2D, so the sign of the determinant
  // follows the data. With scale 1 it is -1.
  EXPECT_NEAR(fit3.matE.det(), -1, 1e-4);
  expectMapsOnto(fit3, src3, dst3, 1e-3f);
}

TEST_F(ClusterFitTest, KindFollowsThePointCount2D) {
  // Each row says that a request for asked with n points must give the same bits as a request for
  // used. One pair fixes just a translation; two pairs fix turn, scale and move in 2D, but neither
  // a mirror nor the six coefficients of a linear map with translation.
  struct Case {
    int n;
    ets_AltType asked, used;
  } cases[] = {{1, ets_TRANS_SCALE, ets_TRANS},  {1, ets_RIGID, ets_TRANS},
               {1, ets_RIGID_MIRROR, ets_TRANS}, {1, ets_LINEAR, ets_TRANS},
               {2, ets_LINEAR, ets_RIGID},       {2, ets_RIGID_MIRROR, ets_RIGID},
               {2, ets_TRANS_SCALE, ets_TRANS_SCALE}, {3, ets_RIGID_MIRROR, ets_RIGID_MIRROR},
               {4, ets_LINEAR, ets_LINEAR}};
  for (const Case& c : cases) {
    const ege_Cluster2D src = random2D(c.n), dst = random2D(c.n);
    EXPECT_TRUE(sameBits(src.alt(dst, c.asked), src.alt(dst, c.used)))
        << c.n << " " << c.asked;
  }
  // Three points with a shear: the linear fit is exact, the rigid one not.
  const ege_Cluster2D src = random2D(3);
  ets_Float2DAlt shear;
  shear.matE = ets_Float2DMat(1, 0.5f, 0, 1);
  const ege_Cluster2D dst = mapped(src, shear);
  expectMapsOnto(src.alt(dst, ets_LINEAR), src, dst, 1e-3f);
  EXPECT_FALSE(sameBits(src.alt(dst, ets_LINEAR), src.alt(dst, ets_RIGID)));
  // One point: every kind moves it onto the other, the least-squares kinds
  // through the identity matrix of the vanishing spread.
  const ege_Cluster2D one = random2D(1), other = random2D(1);
  for (ets_AltType kind : {ets_TRANS, ets_RIGID_L2, ets_RIGID_MIRROR_L2}) {
    const ets_Float2DAlt fit = one.alt(other, kind);
    EXPECT_EQ(fit.matE.m00E, 1.0f);
    EXPECT_EQ(fit.matE.m01E, 0.0f);
    expectMapsOnto(fit, one, other, 1e-5f);
  }
  // No points: the identity for any kind; otherwise the unhandled kind.
  const ets_Float2DAlt none = ege_Cluster2D().alt(ege_Cluster2D(), ets_TRANS_SCALE_XYZ);
  EXPECT_EQ(none.matE.m00E, 1.0f);
  EXPECT_EQ(errorText([&] { one.alt(other, ets_TRANS_SCALE_XYZ); }),
            "ert_Error ets_Float2DAlt ege_Cluster2D::alt( const ege_Cluster2D& "
            "clusterA, ets_AltType altTypeA ) const: altType "
            "'ets_TRANS_SCALE_XYZ' is not handled");
  EXPECT_EQ(errorText([&] { one.alt(random2D(2), ets_TRANS); }),
            "ert_Error ets_Float2DAlt ege_Cluster2D::alt( const ege_Cluster2D& "
            "clusterA, ets_AltType altTypeA ) const: clusterA.size() = '2' "
            "differs from size() = '1' ");
  // Collinear source (equal y): the singular linear system keeps the
  // identity matrix.
  ege_Cluster2D line;
  // All y equal the centre's 2, so the second moments containing y are 0 and the 2 x 2 moment
  // matrix has determinant 0.
  for (float x : {0.0f, 1.0f, 3.0f, 4.0f}) line.add(ets_Float2DVec(x, 2));
  const ets_Float2DAlt flat = line.alt(random2D(4), ets_LINEAR);
  EXPECT_EQ(flat.matE.m00E, 1.0f);
  EXPECT_EQ(flat.matE.m10E, 0.0f);
}

TEST_F(ClusterFitTest, KindFollowsThePointCount3D) {
  // Two pairs in 3D leave the turn about their joining line open, so rigid and linear requests
  // drop to ets_TRANS_SCALE. Three pairs give 9 equations, too few for the 12 unknowns of a linear
  // map with translation, which therefore becomes rigid.
  struct Case {
    int n;
    ets_AltType asked, used;
  } cases[] = {{1, ets_LINEAR, ets_TRANS},     {1, ets_RIGID, ets_TRANS},
               {1, ets_TRANS_SCALE, ets_TRANS}, {2, ets_LINEAR, ets_TRANS_SCALE},
               {2, ets_RIGID, ets_TRANS_SCALE}, {3, ets_LINEAR, ets_RIGID},
               {4, ets_LINEAR, ets_LINEAR}};
  for (const Case& c : cases) {
    const ege_Cluster3D src = random3D(c.n), dst = random3D(c.n);
    EXPECT_TRUE(sameBits(src.alt(dst, c.asked), src.alt(dst, c.used)))
        << c.n << " " << c.asked;
  }
  const ege_Cluster3D one = random3D(1), other = random3D(1);
  // Per-axis scales of one point are 0: everything maps onto its point.
  const ets_Float3DAlt xyz = one.alt(other, ets_TRANS_SCALE_XYZ);
  EXPECT_EQ(xyz.matE.m00E, 0.0f);
  // With a zero matrix the result is the translation alone, so an arbitrary point such as (7, 8,
  // 9) must land on other[0]. One point does not turn this kind into ets_TRANS as it does
  // ets_TRANS_SCALE.
  EXPECT_LT((xyz * ets_Float3DVec(7, 8, 9) - other[0]).norm(), 1e-5);
  EXPECT_EQ(errorText([&] { one.alt(other, ets_RIGID_L2); }),
            "ert_Error ets_Float3DAlt ege_Cluster3D::alt( const ege_Cluster3D& "
            "clusterA, ets_AltType altTypeA ) const: altType 'ets_RIGID_L2' is "
            "not handled");
  EXPECT_EQ(errorText([&] { one.alt(random3D(3), ets_TRANS); }),
            "ert_Error ets_Float3DAlt ege_Cluster3D::alt( const ege_Cluster3D& "
            "clusterA, ets_AltType altTypeA ) const: clusterA.size() = '3' "
            "differs from size() = '1' ");
}

TEST_F(ClusterFitTest, RigidAndLinearRecoverSpatialTransforms) {
  const ege_Cluster3D src = random3D(15);
  ets_Float3DAlt truth;
  truth.matE.setRotationXY(0.4f, 0.9f);
  truth.matE = truth.matE * 2.0f;
  truth.vecE = ets_Float3DVec(1, -2, 3);
  const ege_Cluster3D dst = mapped(src, truth);
  const ets_Float3DAlt rigid = src.alt(dst, ets_RIGID);
  EXPECT_NEAR(rigid.matE.det(), 8, 1e-3);
  expectMapsOnto(rigid, src, dst, 1e-3f);
  ets_Float3DAlt general;
  general.matE = ets_Float3DMat(1, 0.3f, 0, -0.2f, 2, 0.1f, 0.5f, 0, 0.7f);
  const ege_Cluster3D sheared = mapped(src, general);
  expectMapsOnto(src.alt(sheared, ets_LINEAR), src, sheared, 1e-3f);
  // Flat source: the singular system falls back to the spread ratio.
  ege_Cluster3D flat = random3D(6, 0);
  for (int32 i = 0; i < flat.size(); ++i) flat[i].zE = 2;
  const ets_Float3DAlt fallback = flat.alt(mapped(flat, truth), ets_LINEAR);
  // The truth turns and scales by 2. The fallback keeps the scale, because turning does not change
  // the spread, but it has no rotation, hence 2 on the diagonal and 0 beside it.
  EXPECT_NEAR(fallback.matE.m00E, 2, 1e-4);
  EXPECT_EQ(fallback.matE.m01E, 0.0f);
  EXPECT_NEAR(fallback.matE.m22E, 2, 1e-4);
}

TEST_F(ClusterFitTest, RankDeficientRigidFitsAreRotations) {
  // Three points and coplanar sets: K has rank two, so the third direction
  // must come from the other two, never from rounding noise.
  std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
  for (int trial = 0; trial < 200; ++trial) {
    // A fixed triangle (a nearly collinear one would test the decomposition's
    // precision, not the rank rule) or eight random points of a plane.
    ege_Cluster3D src = random3D(8, 0);
    // Even trials cut the eight points to three and overwrite them; odd trials keep the random
    // plane.
    if (trial % 2 == 0) {
      src.size(3);
      src[0] = ets_Float3DVec(0, 0, 0);
      src[1] = ets_Float3DVec(6, 1, 0);
      src[2] = ets_Float3DVec(2, 5, 0);
    }
    ets_Float3DAlt tilt;
    tilt.matE.setRotationXY(angle(rng), angle(rng));
    src = mapped(src, tilt);  // a plane in a random direction
    ets_Float3DAlt truth;
    truth.matE.setRotationXY(angle(rng), angle(rng));
    truth.matE = truth.matE * 1.5f;
    truth.vecE = ets_Float3DVec(4, 0, -1);
    const ege_Cluster3D dst = mapped(src, truth);
    const ets_Float3DAlt fit = src.alt(dst, ets_RIGID);
    // 1.5 cubed is 3.375. The sign matters: combined with a reflection through the plane, the
    // transform would move flat points just as well, so the distance check alone could not tell
    // the two apart. ASSERT ends the test at the first bad trial.
    ASSERT_NEAR(fit.matE.det(), 1.5f * 1.5f * 1.5f, 1e-2) << trial;
    expectMapsOnto(fit, src, dst, 2e-3f);
  }
}

TEST_F(ClusterFitTest, PoseFromProjectedPoints) {
  // A flat source onto its own projection: identity and (0, 0, -z0).
  ege_Cluster3D flat = random3D(7, 0);
  for (int32 i = 0; i < flat.size(); ++i) flat[i].zE = 4.5f;
  const ets_Float3DAlt same = ege_rigidAlt(flat, ege_Cluster2D(flat));
  ets_Float3DMat id;
  id.setIdentity();
  for (int c = 0; c < 9; ++c) {
    EXPECT_NEAR((&same.matE.m00E)[c], (&id.m00E)[c], 1e-5) << c;
  }
  // The move brings the plane z = 4.5 to z = 0, since a 2D image holds no depth.
  EXPECT_LT((same.vecE - ets_Float3DVec(0, 0, -4.5f)).norm(), 1e-5);
  EXPECT_TRUE(sameBits(same, ege_rigidAlt(flat, ege_Cluster2D(flat))));

  // A turned and scaled solid: the first two rows of the transform return.
  const ege_Cluster3D src = random3D(20);
  ets_Float3DAlt truth;
  truth.matE.setRotationXY(0.3f, 0.5f);
  truth.matE = truth.matE * 1.25f;
  truth.vecE = ets_Float3DVec(10, 20, 30);
  const ege_Cluster2D image(mapped(src, truth));
  const ets_Float3DAlt pose = ege_rigidAlt(src, image);
  EXPECT_NEAR(pose.matE.det(), 1.25 * 1.25 * 1.25, 1e-3);
  for (int32 i = 0; i < src.size(); ++i) {
    // Only x and y are compared: the image has lost the depth, so the truth's z move of 30 cannot
    // come back.
    EXPECT_LT(((pose * src[i]).xy() - image[i]).norm(), 1e-3) << i;
  }

  // Points on the x axis: nothing fixes the rows, the matrix is zero.
  ege_Cluster3D axis;
  for (float x : {-1.0f, 0.0f, 2.0f}) axis.add(ets_Float3DVec(x, 0, 0));
  ege_Cluster2D target;
  for (float x : {1.0f, 2.0f, 6.0f}) target.add(ets_Float2DVec(x, 7));
  const ets_Float3DAlt degenerate = ege_rigidAlt(axis, target);
  EXPECT_TRUE(degenerate.matE == ets_Float3DMat());
  // With a zero matrix the translation is the target's centre: x is (1 + 2 + 6) / 3 = 3, y is 7
  // throughout, and z is 0.
  EXPECT_LT((degenerate.vecE - ets_Float3DVec(3, 7, 0)).norm(), 1e-5);

  EXPECT_EQ(errorText([&] { ege_rigidAlt(axis, ege_Cluster2D()); }),
            "ert_Error ets_Float3DAlt ege_rigidAlt( const ege_Cluster3D& srcA, "
            "const ege_Cluster2D& dstA ):\ncluster-sizes differ");
}

}  // namespace
