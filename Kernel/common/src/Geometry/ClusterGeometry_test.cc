/*
 * Pins down the geometry of the 2D and 3D clusters, mostly on small point sets whose results can
 * be worked out by hand: centre and spread, boxes, convex hull, moves, scalings, turns,
 * differences, picks and a sphere of points. Random hulls are compared with those of the qhull
 * library instead. The moving and scaling calls change the cluster in place and can be chained, so
 * an expected value in those tests builds on the lines before it. Calls with unusable arguments
 * must report an error, and where a copy was kept the cluster must still equal it.
 */
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "gtest/gtest.h"

extern "C" {
#include "libqhull_r/qhull_ra.h"
}

namespace {

using kernel_testing::errorText;

class ClusterGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { ege_init(); }

  static ege_Cluster2D c2(std::vector<ets_Float2DVec> pointsA) {
    ege_Cluster2D c;
    for (const ets_Float2DVec& p : pointsA) c.add(p);
    return c;
  }
  static ege_Cluster3D c3(std::vector<ets_Float3DVec> pointsA) {
    ege_Cluster3D c;
    for (const ets_Float3DVec& p : pointsA) c.add(p);
    return c;
  }
  template <class A>
  static std::vector<typename A::Element> values(const A& aA) {
    // The namespace is needed: a plain values(aA) would find this member again and recurse without
    // end.
    return kernel_testing::values(aA);
  }
  static std::vector<ets_Float2DVec> points(const ert_TmplArr<ets_Float2DVec>& aA) {
    return std::vector<ets_Float2DVec>(aA.arrPtrE, aA.arrPtrE + aA.size());
  }
  static std::vector<ets_Float3DVec> points(const ert_TmplArr<ets_Float3DVec>& aA) {
    return std::vector<ets_Float3DVec>(aA.arrPtrE, aA.arrPtrE + aA.size());
  }
  static void expectRect(const ets_FloatRect& rA, float x0A, float y0A,
                         float x1A, float y1A) {
    EXPECT_EQ(rA.vecMinE.xE, x0A);
    EXPECT_EQ(rA.vecMinE.yE, y0A);
    EXPECT_EQ(rA.vecMaxE.xE, x1A);
    EXPECT_EQ(rA.vecMaxE.yE, y1A);
  }
};

// The indices of the hull vertices of the points as the qhull library finds
// them.
std::set<int> qhullVertices(const std::vector<ets_Float2DVec>& pointsA) {
  // qhull takes x, y, x, y in one flat array, so the id it gives a point is that point's index in
  // pointsA.
  std::vector<coordT> coords;
  for (const ets_Float2DVec& p : pointsA) {
    coords.push_back(p.xE);
    coords.push_back(p.yE);
  }
  qhT qhull;
  qhT* qh = &qhull;
  qh_zero(qh, stderr);
  char command[] = "qhull";
  std::set<int> result;
  // False says that qhull must not free the coordinates, which stay with the vector. On failure
  // the result stays empty, which makes the comparison in the calling test fail.
  if (qh_new_qhull(qh, 2, static_cast<int>(pointsA.size()), coords.data(),
                   False, command, nullptr, stderr) == 0) {
    vertexT* vertex;
    FORALLvertices { result.insert(qh_pointid(qh, vertex->point)); }
  }
  // Frees the long blocks first and then the short ones, also after a failed run. The ids were
  // copied out before, since the vertices die here.
  qh_freeqhull(qh, !qh_ALL);
  int curlong = 0, totlong = 0;
  qh_memfreeshort(qh, &curlong, &totlong);
  return result;
}

TEST_F(ClusterGeometryTest, EmptyAndOnePointClusters) {
  const ege_Cluster2D e2;
  const ege_Cluster3D e3;
  EXPECT_EQ(e2.center(), ets_Float2DVec());
  EXPECT_EQ(e3.center(), ets_Float3DVec());
  EXPECT_EQ(e2.expansion(), 0);
  EXPECT_EQ(e3.expansion(), 0);
  EXPECT_TRUE(e2.covMat() == ets_Float2DMat());
  EXPECT_TRUE(e3.covMat() == ets_Float3DMat());
  expectRect(e2.boundingBox(), 0, 0, 0, 0);
  expectRect(e3.boundingBoxXY(), 0, 0, 0, 0);
  EXPECT_EQ(e2.boundingPolygon().size(), 0);
  EXPECT_EQ(e2.indexArrInside(ets_FloatRect(-1, -1, 1, 1)).size(), 0);
  EXPECT_EQ(e2.indexArrOutside(ets_FloatRect(-1, -1, 1, 1)).size(), 0);
  EXPECT_EQ(e3.indexArrZLarger(-1).size(), 0);
  EXPECT_EQ((e2 - e2).size(), 0);
  EXPECT_EQ(e3.distance2Arr(e3).size(), 0);

  const ege_Cluster2D one = c2({{3, 4}});
  EXPECT_EQ(one.expansion(), 0);
  EXPECT_TRUE(one.covMat() == ets_Float2DMat());
  EXPECT_EQ(points(one.boundingPolygon()), points(one));
}

TEST_F(ClusterGeometryTest, MeasuresSumAboutTheCentre) {
  const ege_Cluster2D pair = c2({{-1, 0}, {1, 0}});
  // The matrix holds plain sums, not divided by the count: (-1)(-1) + 1 * 1 = 2. The expansion is
  // the root of the mean squared distance from the centre, here sqrt((1 + 1) / 2) = 1.
  EXPECT_TRUE(pair.covMat() == ets_Float2DMat(2, 0, 0, 0));
  EXPECT_EQ(pair.expansion(), 1);
  const ege_Cluster2D tri = c2({{0, 0}, {3, 0}, {0, 3}});
  EXPECT_TRUE(tri.covMat() == ets_Float2DMat(6, -3, -3, 6));
  EXPECT_FLOAT_EQ(tri.expansion(), 2);
  const ege_Cluster3D space = c3({{1, 0, -1}, {-1, 2, 1}});
  EXPECT_TRUE(space.covMat() ==
              ets_Float3DMat(2, -2, -2, -2, 2, 2, -2, 2, 2));
  EXPECT_FLOAT_EQ(space.expansion(), std::sqrt(3.0f));

  // The 2D box has the extreme points as corners; the 3D box in x and y
  // truncates each bound toward zero.
  expectRect(tri.boundingBox(), 0, 0, 3, 3);
  // -0.5 becomes 0, -3.2 becomes -3, 2.7 becomes 2 and 1.9 becomes 1, so this box need not enclose
  // the points.
  expectRect(c3({{-0.5f, 1.9f, 0}, {2.7f, -3.2f, 5}}).boundingBoxXY(), 0, -3,
             2, 1);

  // The unit square's box holds only the point at its min corner.
  const ege_Cluster2D square = c2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const ets_FloatRect box = square.boundingBox();
  // Max edges are exclusive: (1, 0) fails on x, (0, 1) on y and (1, 1) on both.
  EXPECT_EQ(values(square.indexArrInside(box)), (std::vector<int32>{0}));
  EXPECT_EQ(values(square.indexArrOutside(box)),
            (std::vector<int32>{1, 2, 3}));
  // The result is sized once and cut, keeping its storage.
  ebs_IntArr out;
  out.shrinkE = true;
  square.indexArrOutside(box, out);
  EXPECT_FALSE(out.shrinkE);
  // Room for all 4 points was taken although 3 indices remain.
  EXPECT_EQ(out.allocatedSizeE, 4);
  EXPECT_EQ(values(c3({{0, 0, 1}, {0, 0, 2}, {0, 0, 3}}).indexArrZLarger(2)),
            (std::vector<int32>{2}));
}

TEST_F(ClusterGeometryTest, HullFollowsTheWrappingRules) {
  // The unit square in index order; an inner point is left out.
  EXPECT_EQ(points(c2({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}})
                       .boundingPolygon()),
            (std::vector<ets_Float2DVec>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  // From the lowest point (of several, the highest index unless point 0 is
  // one) counter-clockwise with y up.
  EXPECT_EQ(points(c2({{1, 1}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {1, 0}})
                       .boundingPolygon()),
            (std::vector<ets_Float2DVec>{{1, 0}, {1, 1}, {0, 1}, {0, 0}}));
  // Degenerate sets keep what the chain gives.
  EXPECT_EQ(points(c2({{0, 0}, {1, 0}}).boundingPolygon()),
            (std::vector<ets_Float2DVec>{{1, 0}}));
  // Both two-point sets come back as a single vertex, so code that uses a hull cannot count on two
  // or more.
  EXPECT_EQ(points(c2({{5, 0}, {0, 0}}).boundingPolygon()),
            (std::vector<ets_Float2DVec>{{5, 0}}));
  // Of points in one direction the highest index is taken: a nearer point
  // of lower index is passed over, a farther one of lower index is visited
  // after the nearer one.
  EXPECT_EQ(points(c2({{0, 0}, {1, 0}, {2, 0}, {2, 2}}).boundingPolygon()),
            (std::vector<ets_Float2DVec>{{0, 0}, {2, 0}, {2, 2}}));
  // (1, 0) has the higher index and is taken first, so a hull may contain a point inside one of
  // its edges.
  EXPECT_EQ(points(c2({{0, 0}, {2, 0}, {1, 0}, {2, 2}}).boundingPolygon()),
            (std::vector<ets_Float2DVec>{{0, 0}, {1, 0}, {2, 0}, {2, 2}}));
}

TEST_F(ClusterGeometryTest, HullAgreesWithQhullOnRandomSets) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-100, 100);
  for (int round = 0; round < 50; ++round) {
    const int n = 3 + round * 4;
    std::vector<ets_Float2DVec> pts;
    for (int i = 0; i < n; ++i) {
      pts.emplace_back(coordinate(random), coordinate(random));
    }
    const ets_FloatPolygon hull = c2(pts).boundingPolygon();
    // The hull returns coordinates, not indices, so its vertices are traced back by exact
    // equality, which works only while they are copied unchanged.
    std::set<int> ours;
    for (int32 k = 0; k < hull.size(); ++k) {
      for (int i = 0; i < n; ++i) {
        if (pts[i].xE == hull[k].xE && pts[i].yE == hull[k].yE) ours.insert(i);
      }
    }
    // A set hides repeats, so a hull that listed a vertex twice would be caught by this size
    // check.
    EXPECT_EQ(static_cast<int32>(ours.size()), hull.size());
    EXPECT_EQ(ours, qhullVertices(pts)) << "round " << round;
    // Counter-clockwise with y up: positive area.
    double area = 0;
    for (int32 k = 0; k < hull.size(); ++k) {
      const ets_Float2DVec& a = hull[k];
      const ets_Float2DVec& b = hull[(k + 1) % hull.size()];
      // Shoelace sum, twice the signed area; the modulo closes the ring from the last vertex to
      // the first. Only the sign is tested, so it is not halved.
      area += double(a.xE) * b.yE - double(b.xE) * a.yE;
    }
    EXPECT_GT(area, 0);
  }
}

TEST_F(ClusterGeometryTest, MovesAndScalings) {
  ege_Cluster2D a = c2({{1, 2}, {3, 4}});
  a.moveX(1).moveY(-2).moveX(0);
  EXPECT_EQ(points(a), (std::vector<ets_Float2DVec>{{2, 0}, {4, 2}}));
  // x' = 3 + 2(x - 3) takes 2 and 4 to 1 and 5; y' = 2 + 0.5(y - 2) takes 0 and 2 to 1 and 2. The
  // centre's other coordinate, 100, must have no effect.
  a.scaleX(2, ets_Float2DVec(3, 100)).scaleY(0.5f, ets_Float2DVec(100, 2));
  EXPECT_EQ(points(a), (std::vector<ets_Float2DVec>{{1, 1}, {5, 2}}));
  a.scale(2, ets_Float2DVec(1, 1));
  EXPECT_EQ(points(a), (std::vector<ets_Float2DVec>{{1, 1}, {9, 3}}));
  ets_Float2DVecArr d;
  d.size(2, false);
  d[0] = ets_Float2DVec(1, 1);
  d[1] = ets_Float2DVec(-1, 2);
  a.move(d);
  EXPECT_EQ(points(a), (std::vector<ets_Float2DVec>{{2, 2}, {8, 5}}));
  a.invMove(d);
  EXPECT_EQ(points(a), (std::vector<ets_Float2DVec>{{1, 1}, {9, 3}}));

  ege_Cluster3D b = c3({{6, 0, 0}, {1, 2, 3}});
  b.scaleX(2, 5);
  EXPECT_EQ(b.arrPtrE[0].xE, 7);
  // After scaleX the points are (7, 0, 0) and (-3, 2, 3). The moves give (6, 1, 1) and (-4, 3, 4);
  // scaling z by 3 and y by 2 about 1 keeps the first and sends the second to (-4, 5, 10).
  b.moveZ(1).moveY(1).moveX(-1).scaleZ(3, 1).scaleY(2, 1);
  EXPECT_EQ(points(b),
            (std::vector<ets_Float3DVec>{{6, 1, 1}, {-4, 5, 10}}));
  b.moveXY(d);
  EXPECT_EQ(points(b), (std::vector<ets_Float3DVec>{{7, 2, 1}, {-5, 7, 10}}));
  ets_Float3DVecArr d3;
  d3.size(2, false);
  d3[0] = ets_Float3DVec(1, 1, 1);
  d3[1] = ets_Float3DVec(0, 0, 2);
  b.move(d3).invMove(d3).invMove(d3);
  EXPECT_EQ(points(b), (std::vector<ets_Float3DVec>{{6, 1, 0}, {-5, 7, 8}}));

  // Arrays that cannot pair every point are refused before anything moves.
  d.size(1, false);
  d3.size(1, false);
  const ege_Cluster3D before = b;
  EXPECT_EQ(errorText([&] { b.moveXY(d); }),
            "ert_RangeError ege_Cluster3D::moveXY( const ets_Float2DVecArr& "
            "arrA ): 1 elements for 2 points");
  EXPECT_NE(errorText([&] { b.move(d3); }), "no error");
  EXPECT_NE(errorText([&] { b.invMove(d3); }), "no error");
  EXPECT_NE(errorText([&] { a.move(d); }), "no error");
  EXPECT_TRUE(b == before);
}

TEST_F(ClusterGeometryTest, RotationsTurnCounterClockwise) {
  const float halfPi = 1.5707964f;
  ege_Cluster2D a = c2({{1, 0}, {3, 1}});
  a.rotate(halfPi, ets_Float2DVec(0, 0));
  // halfPi is only the nearest float, so its cosine is not exactly 0. EXPECT_FLOAT_EQ allows just
  // 4 units in the last place, far too tight near 0, hence the absolute tolerance.
  EXPECT_NEAR(a.arrPtrE[0].xE, 0, 1e-6);
  EXPECT_FLOAT_EQ(a.arrPtrE[0].yE, 1);
  EXPECT_NEAR(a.arrPtrE[1].xE, -1, 1e-6);
  EXPECT_FLOAT_EQ(a.arrPtrE[1].yE, 3);
  struct Case {
    ege_Cluster3D& (ege_Cluster3D::*rotate)(float, const ets_Float3DVec&);
    ets_Float3DVec from, to;
  } cases[] = {
      {&ege_Cluster3D::rotateX, {0, 1, 0}, {0, 0, 1}},
      {&ege_Cluster3D::rotateY, {0, 0, 1}, {1, 0, 0}},
      {&ege_Cluster3D::rotateZ, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    // A centre away from the origin makes the test fail for a turn that ignores its centre
    // argument.
    ege_Cluster3D b = c3({c.from + ets_Float3DVec(1, 2, 3)});
    (b.*c.rotate)(halfPi, ets_Float3DVec(1, 2, 3));
    const ets_Float3DVec got = b.arrPtrE[0] - ets_Float3DVec(1, 2, 3);
    EXPECT_NEAR(got.xE, c.to.xE, 1e-6);
    EXPECT_NEAR(got.yE, c.to.yE, 1e-6);
    EXPECT_NEAR(got.zE, c.to.zE, 1e-6);
  }
  // The general transform maps every point in place.
  ets_Float3DAlt alt;
  alt.setIdentity();
  alt.vecE = ets_Float3DVec(0, 0, 5);
  ege_Cluster3D b = c3({{1, 1, 1}});
  b.transform(alt);
  EXPECT_EQ(b.arrPtrE[0], ets_Float3DVec(1, 1, 6));
}

TEST_F(ClusterGeometryTest, DifferencesAndPicks) {
  const ege_Cluster2D a = c2({{1, 2}, {4, 6}, {0, 0}});
  const ege_Cluster2D b = c2({{0, 0}, {1, 2}, {0, 0}, {9, 9}});
  // The left operand sets the size: b's fourth point is ignored, while b - a below finds too few
  // partners and is refused.
  EXPECT_EQ(points(a - b), (std::vector<ets_Float2DVec>{{1, 2}, {3, 4}, {0, 0}}));
  EXPECT_EQ(values(a.distance2Arr(b)), (std::vector<float>{5, 25, 0}));
  EXPECT_EQ(values(c3({{1, 2, 2}}).distance2Arr(c3({{0, 0, 0}}))),
            (std::vector<float>{9}));
  EXPECT_EQ(errorText([&] { b - a; }),
            "ert_RangeError ege_Cluster2D::operator-( const cluster& clusterA "
            ") const: 3 elements for 4 points");
  EXPECT_NE(errorText([&] { b.distance2Arr(a); }), "no error");

  ege_Cluster2D c = a;
  ebs_IntArr idx;
  idx.add(2);
  idx.add(0);
  // Source and target are the same object. Writing in place would set c[0] to (0, 0) and then read
  // that for index 0, giving (0, 0) twice instead of (1, 2) second.
  c.subCluster(c, idx);
  EXPECT_EQ(points(c), (std::vector<ets_Float2DVec>{{0, 0}, {1, 2}}));
  idx.add(3);
  EXPECT_NE(errorText([&] { c.subCluster(a, idx); }), "no error");
  EXPECT_EQ(points(c), (std::vector<ets_Float2DVec>{{0, 0}, {1, 2}}));

  ege_Cluster3D s = c3({{9, 9, 1}, {9, 9, 2}});
  s.xy(c2({{1, 2}, {3, 4}}));
  EXPECT_EQ(points(s), (std::vector<ets_Float3DVec>{{1, 2, 1}, {3, 4, 2}}));
  EXPECT_EQ(errorText([&] { s.xy(a); }),
            "ert_Error void ege_Cluster3D::xy( const ege_Cluster2D& "
            "cluster2DA ): *this and clusterA differ in size (2 vs. 3)");
}

TEST_F(ClusterGeometryTest, SphereRingsAvoidThePoles) {
  ege_Cluster3D s;
  s.createSphere(10, 1, 1);
  ASSERT_GT(s.size(), 500);
  for (int32 i = 0; i < s.size(); ++i) {
    EXPECT_NEAR(s.arrPtrE[i].norm(), 10, 1e-4);
    EXPECT_FALSE(s.arrPtrE[i] == ets_Float3DVec(0, 10, 0));
  }
  // The first ring lies one latitude step below the pole.
  EXPECT_NEAR(s.arrPtrE[0].yE, 10 * std::cos(0.1), 1e-4);
  // A point distance beyond the circumference gives no ring any point.
  s.createSphere(1, 7, 0.5f);
  EXPECT_EQ(s.size(), 0);
  // Spacings that would divide by zero or never end, and spheres too large
  // for a cluster, are refused before anything changes.
  s.createSphere(1, 1, 1);
  const ege_Cluster3D before = s;
  // NaN needs its own row, as a test like x <= 0 is false for it. The last three rows ask for far
  // more points than an int32 can count: for radius 1e5, the area 4 pi r r divided by both
  // spacings is about 1.3e14.
  for (auto args : std::vector<std::vector<float>>{
           {1, 0, 1}, {1, 1, 0}, {1, -1, 1}, {-1, 1, 1}, {1, 1, std::nanf("")},
           {1e9f, 1, 1}, {1e5f, 1e-3f, 1}, {1, 1e-9f, 1e-9f}}) {
    EXPECT_NE(errorText([&] { s.createSphere(args[0], args[1], args[2]); })
                  .find("ert_RangeError"),
              std::string::npos)
        << args[0] << " " << args[1] << " " << args[2];
    EXPECT_TRUE(s == before);
  }
}

}  // namespace
