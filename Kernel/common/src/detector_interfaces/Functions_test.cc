/*
 * Checks the pose, rigid-matrix, box-vector, overlap, cluster and graph functions of the detector
 * interfaces against values worked out by hand or built from plain rotation products. The helpers
 * rx, ry and rz supply reference rotations, and the two expectNear overloads compare results
 * element by element. Several pose checks go from angles to a matrix and back, since that trip
 * must hold under either convention. The later tests build small parallel arrays and graphs whose
 * outcome follows from a few numbers, and the error tests look at the text of the thrown message.
 */
#include "Kernel/common/src/detector_interfaces/Functions.h"

#include <cmath>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// SetUp runs before each test, so vde_init() is called again and again when the tests share one
// process and has to tolerate that.
class PoseFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override { vde_init(); }
};

const vde_EulerConvention kConventions[] = {vde_EULER_CONVENTION_0,
                                            vde_EULER_CONVENTION_1};

// The nine elements are laid out row by row, so a reported element i is row i / 3, column i % 3;
// element 5 is m12E. The tolerance is absolute, and 0 demands equal values.
void expectNear(const ets_Float3DMat& aA, const ets_Float3DMat& bA,
                float tolA) {
  const float a[9] = {aA.m00E, aA.m01E, aA.m02E, aA.m10E, aA.m11E,
                      aA.m12E, aA.m20E, aA.m21E, aA.m22E};
  const float b[9] = {bA.m00E, bA.m01E, bA.m02E, bA.m10E, bA.m11E,
                      bA.m12E, bA.m20E, bA.m21E, bA.m22E};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], tolA) << "element " << i;
}

// Angles are compared as plain numbers without wrapping, so 180 and -180 count as 360 apart.
// Expected poses must therefore name the very triple the function returns.
void expectNear(const ets_Float3DVec& aA, const ets_Float3DVec& bA, float tolA) {
  EXPECT_NEAR(aA.xE, bA.xE, tolA);
  EXPECT_NEAR(aA.yE, bA.yE, tolA);
  EXPECT_NEAR(aA.zE, bA.zE, tolA);
}

// Rx, Ry, Rz as right-handed rotations by degrees.
ets_Float3DMat rx(double dA) {
  const double t = dA * M_PI / 180;
  // The constructor takes the elements row by row. Column 1 shows the direction of the turn: at
  // 90° it is (0, 0, 1), so y goes to z.
  return ets_Float3DMat(1, 0, 0, 0, cos(t), -sin(t), 0, sin(t), cos(t));
}
ets_Float3DMat ry(double dA) {
  const double t = dA * M_PI / 180;
  // The minus sign sits in the lower left here, opposite to rx and rz, because a right-handed turn
  // about y takes z to x: at 90° column 2 is (1, 0, 0).
  return ets_Float3DMat(cos(t), 0, sin(t), 0, 1, 0, -sin(t), 0, cos(t));
}
ets_Float3DMat rz(double dA) {
  const double t = dA * M_PI / 180;
  // At 90° column 0 is (0, 1, 0), so x goes to y.
  return ets_Float3DMat(cos(t), -sin(t), 0, sin(t), cos(t), 0, 0, 0, 1);
}

TEST_F(PoseFunctionsTest, ConventionsAreTheirRotationProducts) {
  const ets_Float3DVec pose(10, 20, 30);
  const ets_Float3DMat m0 = vde_poseMat(pose, vde_EULER_CONVENTION_0);
  const ets_Float3DMat m1 = vde_poseMat(pose, vde_EULER_CONVENTION_1);
  // The x and y angles enter with a minus sign, the z angle as it is. The conventions differ only
  // in the order of the two inner factors: x is applied first in convention 0, y first in
  // convention 1.
  expectNear(m0, rz(30) * ry(-20) * rx(-10), 1e-6f);
  expectNear(m1, rz(30) * rx(-10) * ry(-20), 1e-6f);
  // Keeps the two checks above from passing with one shared formula: m01 is about -0.441 in
  // convention 0 and -0.492 in convention 1.
  EXPECT_GT(std::fabs(m0.m01E - m1.m01E), 0.01f);
  for (vde_EulerConvention c : kConventions) {
    expectNear(vde_poseMat(ets_Float3DVec(0, 0, 0), c),
               ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1), 0);
    expectNear(vde_poseVec(vde_poseMat(pose, c), c), pose, 1e-4f);
  }
}

TEST_F(PoseFunctionsTest, SingularAnglesAreNudged) {
  // A tilt of 90° (and one of 120°) shrinks by 0.01 %; a pan of 120° does not.
  const ets_Float3DVec up =
      vde_poseVec(vde_poseMat(ets_Float3DVec(90, 0, 0), vde_EULER_CONVENTION_0),
                  vde_EULER_CONVENTION_0);
  // 90 * 0.9999 = 89.991. The tolerance is nine times smaller than the nudge of 0.009, so an angle
  // left at 90 would fail.
  EXPECT_NEAR(up.xE, 89.991f, 1e-3f);
  expectNear(vde_poseMat(ets_Float3DVec(120, 0, 0), vde_EULER_CONVENTION_0),
             rx(-119.988), 1e-6f);
  expectNear(vde_poseMat(ets_Float3DVec(0, 120, 0), vde_EULER_CONVENTION_0),
             ry(-120), 1e-6f);
  // Beyond ±90° the equivalent triple comes back.
  expectNear(vde_poseVec(vde_poseMat(ets_Float3DVec(120, 20, 10),
                                     vde_EULER_CONVENTION_0),
                         vde_EULER_CONVENTION_0),
             ets_Float3DVec(-60.012f, 160, -170), 1e-3f);
  // Two triples describe the same rotation: the middle angle a becomes 180 - a and the outer two
  // shift by 180. In convention 1 the middle one is the tilt, so 119.988, 20, 10 comes back as
  // 60.012, -160, -170. In convention 0 it is the pan, which gives 160 there and a tilt of 119.988
  // - 180 = -60.012. Either way the returned tilt lies within ±90°.
  expectNear(vde_poseVec(vde_poseMat(ets_Float3DVec(120, 20, 10),
                                     vde_EULER_CONVENTION_1),
                         vde_EULER_CONVENTION_1),
             ets_Float3DVec(60.012f, -160, -170), 1e-3f);
}

// With m22 at 0 (tilt or pan at ±90°, possibly in gimbal lock) the angles
// must still give the matrix back.
TEST_F(PoseFunctionsTest, AnglesAtVanishingM22GiveTheMatrixBack) {
  // In both products m22 is cos(tilt) * cos(pan), so either angle at ±90° makes it vanish. Gimbal
  // lock needs the middle factor at ±90°: the pan in convention 0, the tilt in convention 1. Then
  // only a sum or difference of the outer angles is determined.
  const ets_Float3DMat cases[] = {
      rz(25) * ry(-90) * rx(-40),   // convention 0, gimbal lock (pan 90)
      rz(-15) * ry(90) * rx(30),    // pan -90
      rz(30) * ry(-20) * rx(-90),   // tilt 90, not locked
      rz(10) * rx(-90) * ry(-35),   // convention 1, gimbal lock
      rz(50) * rx(90) * ry(60),     // tilt -90
      rz(40) * rx(-20) * ry(-90),   // convention 1, pan 90, not locked
  };
  for (const ets_Float3DMat& m : cases) {
    // Each matrix is taken apart under both conventions, whichever product built it.
    for (vde_EulerConvention c : kConventions) {
      ets_Float3DMat exact(m);
      // cos(M_PI / 2) comes out near 6e-17 rather than 0, so the element is set by hand to meet
      // the exact zero.
      exact.m22E = 0;
      // The angles themselves are not compared, because in gimbal lock many triples give the same
      // matrix; only the rebuilt matrix is a fair check.
      const ets_Float3DVec pose = vde_poseVec(exact, c);
      // The nudges of poseMat move angles at ±90° by at most 0.018°.
      expectNear(vde_poseMat(pose, c), exact, 1e-3f);
      ets_FloatVec rigid = vde_floatVec(pose);
      rigid.add(3.0f);
      ets_Float3DMat scaled(exact);
      scaled *= 3.0f;
      const ets_FloatVec back = vde_rigidVec(scaled, c);
      // The elements are three times larger here, and so is the tolerance.
      expectNear(vde_rigidMat(back, c), scaled, 3e-3f);
      EXPECT_NEAR(back[3], 3.0f, 1e-4f);
    }
  }
}

TEST_F(PoseFunctionsTest, RigidFormsAndMirroring) {
  ets_FloatVec rigid = vde_floatVec(ets_Float3DVec(0, 0, 0));
  rigid.add(2.0f);
  rigid.add(99.0f);  // beyond the fourth value: ignored
  const ets_Float3DMat twice = vde_rigidMat(rigid, vde_EULER_CONVENTION_0);
  expectNear(twice, ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2), 0);
  // Reading back under the other convention is fine, since zero angles give the identity in both.
  const ets_FloatVec back = vde_rigidVec(twice, vde_EULER_CONVENTION_1);
  ASSERT_EQ(back.size(), 4);
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[2], 0);
  EXPECT_NEAR(back[3], 2.0f, 1e-6f);
  // A matrix with determinant -1 mirrors and so is no scaled rotation. The scale slot then reports
  // NaN instead of an error being thrown.
  EXPECT_TRUE(std::isnan(
      vde_rigidVec(ets_Float3DMat(-1, 0, 0, 0, 1, 0, 0, 0, 1),
                   vde_EULER_CONVENTION_0)[3]));

  const ets_Float3DMat m = vde_poseMat(ets_Float3DVec(10, 20, 30),
                                       vde_EULER_CONVENTION_0);
  // Mirroring in x keeps turns about x and reverses those about y and z, hence the expected pose
  // 10, -20, -30.
  ets_Float3DMat mirrored(m);
  vde_mirrorPoseMat(mirrored);
  expectNear(mirrored,
             vde_poseMat(ets_Float3DVec(10, -20, -30), vde_EULER_CONVENTION_0),
             1e-6f);
  vde_mirrorPoseMat(mirrored);
  // With tolerance 0 the second mirroring must restore each element exactly, so the function may
  // not introduce rounding.
  expectNear(mirrored, m, 0);
  ets_Float3DMat panned(m);
  // Only the pan changes sign here, while the z angle stays at 30; vde_mirrorPoseMat reverses
  // both.
  vde_mirrorPanAngle(panned, vde_EULER_CONVENTION_0);
  expectNear(vde_poseVec(panned, vde_EULER_CONVENTION_0),
             ets_Float3DVec(10, -20, 30), 1e-4f);
}

TEST_F(PoseFunctionsTest, Refusals) {
  const auto two = static_cast<vde_EulerConvention>(2);
  const ets_Float3DMat m;
  // The message is compared in full, so the signature in it and the reason are both part of what
  // callers may see.
  EXPECT_EQ(errorText([&] { vde_poseMat(ets_Float3DVec(0, 0, 0), two); }),
            "ert_Error ets_Float3DMat vde_poseMat( const ets_Float3DVec& "
            "poseVecA, vde_EulerConvention conventionA ):\nunhandled "
            "convention '2'");
  EXPECT_EQ(errorText([&] { vde_poseVec(m, two); }),
            "ert_Error ets_Float3DVec vde_poseVec( const ets_Float3DMat& "
            "poseMatA, vde_EulerConvention conventionA ):\nunhandled "
            "convention '2'");
  // vde_rigidVec reports the bad convention under its own signature, not under that of
  // vde_poseVec.
  EXPECT_EQ(errorText([&] { vde_rigidVec(m, two); }),
            "ert_Error ets_FloatVec vde_rigidVec( const ets_Float3DMat& "
            "rigidMatA, vde_EulerConvention conventionA ):\nunhandled "
            "convention '2'");
  // A pose converts to three values, one short of the scale that vde_rigidMat needs as the fourth.
  const ets_FloatVec three = vde_floatVec(ets_Float3DVec(1, 2, 3));
  EXPECT_EQ(errorText([&] { vde_rigidMat(three, vde_EULER_CONVENTION_0); }),
            "ert_Error ets_Float3DMat vde_rigidMat( const ets_FloatVec& "
            "rigidVecA, vde_EulerConvention conventionA ):\nrigidVecA.size() "
            "< 4");
}

TEST_F(PoseFunctionsTest, BoxVectors) {
  // The centre lies (size - 1) / 2 pattern pixels from the upper left corner, times the scale: 10
  // + 2 * 12 = 34 and 20 + 2 * 15 = 50. The third value is the scale and stays.
  const ets_Float3DVec centre = vde_convertRdsVec(ets_Float3DVec(10, 20, 2), 25, 31);
  expectNear(centre, ets_Float3DVec(34, 50, 2), 0);
  expectNear(vde_convertUlsVec(centre, 25, 31), ets_Float3DVec(10, 20, 2), 0);
  ets_Float2DAlt alt;
  // Determinant 4 means a linear factor of 2, so scale 4 becomes 2. The position then moves by the
  // new scale times vecE: 10 - 2 * 3 = 4 and 20 - 2 * 4 = 12.
  alt.matE = ets_Float2DMat(2, 0, 0, 2);
  alt.vecE = ets_Float2DVec(3, 4);
  expectNear(vde_convertUlsVec(ets_Float3DVec(10, 20, 4), alt),
             ets_Float3DVec(4, 12, 2), 0);
  alt.matE = ets_Float2DMat(0, 1, 1, 0);  // determinant -1: scale kept
  // With the scale still 4 the same rule gives 10 - 4 * 3 = -2 and 20 - 4 * 4 = 4.
  expectNear(vde_convertUlsVec(ets_Float3DVec(10, 20, 4), alt),
             ets_Float3DVec(-2, 4, 4), 0);
  // Missing values read as 0: all three for an empty vector, the third for one of two values.
  EXPECT_EQ(vde_float3DVec(ets_FloatVec()).xE, 0);
  ets_FloatVec two;
  two.add(5.0f);
  two.add(6.0f);
  expectNear(vde_float3DVec(two), ets_Float3DVec(5, 6, 0), 0);
  ets_Int2DVecArr ints;
  for (int i = 0; i < 3; ++i) vde_add(ints, ets_Int2DVec(i, -i));
  EXPECT_EQ(ints.size(), 3);
  // Three additions leave room for four, so the storage grows ahead of the size.
  EXPECT_EQ(ints.allocatedSize(), 4);
  EXPECT_EQ(ints[2].yE, -2);
}

// Boxes of a 10 x 10 pattern at scale 1.
struct Entries {
  // The four arrays are parallel: index i means the same box in each, and add() extends them
  // together. A box is its upper left x, y and its scale.
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  ebs_FloatArr extra;
  ebs_IntArr tags;
  Entries& add(float xA, float yA, float actA) {
    vde_add(uls, ets_Float3DVec(xA, yA, 1));
    act.add(actA);
    // Tied to the activation, so a test can tell whether this value moved along with its box.
    extra.add(actA * 10);
    // The size before the addition, so a box's tag is its original index and still names it after
    // a removal.
    tags.add(tags.size());
    return *this;
  }
};

TEST_F(PoseFunctionsTest, ParallelOverlapRemovalAndClusters) {
  Entries e;
  // Two pairs far apart: boxes 0 and 1 share 5 x 10 pixels, boxes 2 and 3 share 8 x 8 of their
  // 100. Across the pairs nothing overlaps.
  e.add(0, 0, 0.2f).add(5, 0, 0.9f).add(30, 0, 0.5f).add(32, 2, 0.7f);
  Entries kept = e;
  // No overlap exceeds 1, so all four boxes stay and the order is untouched.
  EXPECT_EQ(vde_removeOverlaps(1.0f, 10, 10, kept.uls, kept.act, kept.extra,
                               kept.tags),
            4);
  EXPECT_EQ(kept.tags[0], 0);
  EXPECT_EQ(kept.act[0], 0.2f);
  // Now the stronger box of each pair survives: 0.9 with tag 1 and 0.7 with tag 3, and the other
  // arrays shrink in step.
  EXPECT_EQ(vde_removeOverlaps(0.1f, 10, 10, kept.uls, kept.act, kept.extra,
                               kept.tags),
            2);
  EXPECT_EQ(kept.tags.size(), 2);
  EXPECT_EQ(kept.tags[0], 1);
  EXPECT_EQ(kept.tags[1], 3);
  EXPECT_EQ(kept.extra[1], 7.0f);
  EXPECT_EQ(kept.uls.size(), 2);

  ebs_IntArr index, sizes;
  // index lists the boxes cluster by cluster, the strongest first, and sizes tells where each
  // cluster ends: 1, 0 and then 3, 2.
  EXPECT_EQ(vde_cluster(0.1f, 10, 10, e.uls, e.act, index, sizes), 2);
  EXPECT_EQ(sizes.size(), 2);
  EXPECT_EQ(sizes[0], 2);
  EXPECT_EQ(index[0], 1);
  EXPECT_EQ(index[1], 0);
  EXPECT_EQ(index[2], 3);
  EXPECT_EQ(index[3], 2);
  EXPECT_EQ(vde_cluster(1.5f, 10, 10, e.uls, e.act, index, sizes), 4);
  EXPECT_EQ(sizes[3], 1);

  // Parallel arrays of different lengths are refused before anything moves.
  Entries shorter = e;
  shorter.act.size(3, true);
  EXPECT_NE(errorText([&] {
              vde_removeOverlaps(0.1f, 10, 10, shorter.uls, shorter.act);
            }).find("actArrA has 3 entries for 4 boxes"),
            std::string::npos);
  EXPECT_EQ(shorter.uls.size(), 4);
  EXPECT_NE(errorText([&] {
              vde_cluster(0.1f, 10, 10, shorter.uls, shorter.act, index, sizes);
            }).find("actArrA has 3 entries for 4 boxes"),
            std::string::npos);
}

egp_SpatialGraph graphOf(std::initializer_list<ets_Float3DVec> positionsA,
                         int32 firstIdA = 0) {
  egp_SpatialGraph graph;
  int32 id = firstIdA;
  for (const ets_Float3DVec& p : positionsA) {
    graph.addNode();
    // addNode() appends, so the new node is the last one; ids count up from firstIdA in the order
    // of the positions.
    graph.id(graph.numberOfNodes() - 1, id++);
    graph.position(graph.numberOfNodes() - 1, p);
  }
  return graph;
}

TEST_F(PoseFunctionsTest, GraphDistanceMergeAndDefragment) {
  // The distance ignores z: x and y differ by 3 and 4, giving 5, where all three axes would give
  // about 7.07.
  const egp_SpatialGraph g0 = graphOf({{0, 0, 5}, {3, 4, 0}});
  EXPECT_EQ(vde_refDistance(g0, 0, 1), 5.0f);
  EXPECT_EQ(vde_refDistance(g0, 1, 1), -1.0f);
  // -1 marks a distance that does not exist, be it a node to itself or an id the graph lacks.
  EXPECT_EQ(vde_refDistance(g0, 0, 9), -1.0f);

  ebs_ObjectList graphs;
  graphs.add(g0);
  graphs.add(graphOf({{100, 100, 100}}));
  graphs.add(graphOf({{2, 2, 2}, {5, 6, 0}, {7, 7, 7}}));
  ebs_FloatArr weights;
  weights.add(0.9f);
  weights.add(0.5f);
  weights.add(0.8f);
  egp_SpatialGraph merged;
  // Graph 1, at 0.5 against the best 0.9, is left out, which its far-off node at 100 would reveal.
  // The result is the mean of the weights used: (0.9 + 0.8) / 2.
  EXPECT_NEAR(vde_mergeGraphs(graphs, weights, 0.2f, merged), 0.85f, 1e-6f);
  ASSERT_EQ(merged.numberOfNodes(), 3);
  // Node positions are weighted means over the graphs that have the node: (0.9 * 0 + 0.8 * 2) /
  // 1.7, about 0.94.
  EXPECT_NEAR(merged.position(0).xE, (0.8f * 2) / 1.7f, 1e-5f);
  EXPECT_NEAR(merged.position(1).yE, (0.9f * 4 + 0.8f * 6) / 1.7f, 1e-5f);
  EXPECT_EQ(merged.id(2), 2);
  EXPECT_EQ(merged.position(2).zE, 7.0f);  // graph 2's node alone

  // Held, so a copy cannot take the old object's place in memory.
  const ebs_ObjectPtr first = graphs.objectPtr(0);
  const ebs_ObjectPtr last = graphs.objectPtr(2);
  vde_defragment(graphs, 2);
  EXPECT_EQ(graphs.size(), 3);
  EXPECT_EQ(&graphs.object(0), first.ptr());
  // The last object is replaced by a copy at another address while object 0 stays where it was;
  // the check below shows that the contents came along.
  EXPECT_NE(&graphs.object(2), last.ptr());
  EXPECT_EQ(static_cast<const egp_SpatialGraph&>(graphs.object(2)).position(1).yE,
            6.0f);
}

}  // namespace
