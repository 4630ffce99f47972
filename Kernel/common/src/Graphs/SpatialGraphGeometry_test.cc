/*
 * Checks how egp_SpatialGraph moves, warps, lays out and draws its nodes by comparing the results
 * with coordinates that can be worked out by hand. The tests build small graphs through the
 * fixture, run an operation and compare positions within a small tolerance, because rotations and
 * divisions round. Several operations take a group mask, and some also take a source graph whose
 * positions are read in place of the target's own. Graphs are often reused from one step to the
 * next, so many expected values depend on the statements before them. Drawing is observed through
 * recorded graphics calls, and failures through error texts and collected warnings.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// A node is selected when its group field shares a bit with the mask, so this mask selects every
// node whose field is not zero.
const ebs_BitField kAll(0xffffffffu);

// SetUp runs before each test, so egp_init is called repeatedly within one run and has to tolerate
// that.
class SpatialGraphGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { egp_init(); }

  // The node count is set first because position() addresses existing nodes. Ids, group fields and
  // axes keep their defaults, and there are no edges.
  static egp_SpatialGraph graph(std::vector<ets_Float3DVec> positionsA) {
    egp_SpatialGraph g;
    g.numberOfNodes(int32(positionsA.size()));
    for (size_t i = 0; i < positionsA.size(); ++i) g.position(int32(i), positionsA[i]);
    return g;
  }
  // Compares by the length of the difference vector, so the tolerance covers x, y and z together.
  // A NaN coordinate fails too, since no comparison with NaN is true.
  static void expectAt(const egp_SpatialGraph& gA, int32 iA, ets_Float3DVec pA,
                       float tolA = 1e-5f) {
    EXPECT_LT((gA.position(iA) - pA).norm(), tolA)
        << iA << ": " << gA.position(iA).xE << " " << gA.position(iA).yE << " "
        << gA.position(iA).zE;
  }
  // Writes edges as "A-B" in stored order, so a test pins down the direction of an edge and its
  // place in the list as well as its presence.
  static std::vector<std::string> edges(const egp_SpatialGraph& gA) {
    std::vector<std::string> out;
    for (int32 e = 0; e < gA.numberOfEdges(); ++e) {
      out.push_back(std::to_string(gA.edge(e).indexAE) + "-" +
                    std::to_string(gA.edge(e).indexBE));
    }
    return out;
  }
};

TEST_F(SpatialGraphGeometryTest, ScalingsAndRotationsFollowThePrincipalRule) {
  egp_SpatialGraph g = graph({{1, 1, 1}, {2, 0, 0}});
  g.principalMatE.setRotationZ(0.3f);
  const ets_Float3DMat p = g.principalMatE;
  g.scale(2, ets_Float3DVec(), kAll);
  expectAt(g, 0, {2, 2, 2});
  expectAt(g, 1, {4, 0, 0});
  EXPECT_TRUE(g.principalMatE == ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2) * p);
  // A mask that misses a node: the others move, the axes stay.
  g.groupBF(1, ebs_BitField(0x80000001u));
  const ets_Float3DMat before = g.principalMatE;
  // Only node 1 carries bit 0. A positive quarter turn about z takes +x to +y, so (4, 0, 0)
  // becomes (0, 4, 0) while node 0 stays.
  g.rotateZ(M_PI / 2, ets_Float3DVec(), ebs_BitField(1));
  expectAt(g, 0, {2, 2, 2});
  expectAt(g, 1, {0, 4, 0});
  EXPECT_TRUE(g.principalMatE == before);
  // An empty graph counts as all selected.
  egp_SpatialGraph empty;
  empty.scaleX(3, ets_Float3DVec(), empty, kAll);
  EXPECT_TRUE(empty.principalMatE == ets_Float3DMat(3, 0, 0, 0, 1, 0, 0, 0, 1));
  // Rotations about each axis through a centre, and with a source graph.
  const egp_SpatialGraph src = graph({{1, 0, 5}});
  egp_SpatialGraph r = src;
  r.rotateZ(M_PI / 2, ets_Float3DVec(), kAll);
  expectAt(r, 0, {0, 1, 5});
  // The positions come from src and not from the result of the previous turn. Relative to the
  // centre, (1, 0, 5) is (1, 0, 1); the turn about x gives (1, -1, 0), and adding the centre back
  // gives (1, -1, 4).
  r.rotateX(M_PI / 2, ets_Float3DVec(0, 0, 4), src, kAll);
  expectAt(r, 0, {1, -1, 4});
  r.rotateY(M_PI / 2, ets_Float3DVec(), src, kAll);
  expectAt(r, 0, {5, 0, -1});
  // Only the distance from the centre is scaled: y = 1 + (3 - 1) * 2 = 5.
  r.scaleY(2, ets_Float3DVec(0, 1, 0), graph({{1, 3, 5}}), kAll);
  expectAt(r, 0, {1, 5, 5});
  double f = 0.5;
  egp_SpatialGraph h = graph({{0, 0, 0}, {4, 0, 0}});
  // The operator scales about the graph's own centre, here (2, 0, 0), so node 1 goes to 2 + 2 *
  // 0.5 = 3 and not to 2.
  h *= f;
  expectAt(h, 1, {3, 0, 0});
  // A source with fewer nodes is refused before anything moves.
  EXPECT_EQ(errorText([&] { h.scale(2, ets_Float3DVec(), src, kAll); }).rfind(
                "ert_RangeError", 0),
            0u);
  expectAt(h, 1, {3, 0, 0});
}

TEST_F(SpatialGraphGeometryTest, TransformsByMatrixAltAndMaps) {
  egp_SpatialGraph g = graph({{1, 2, 3}, {-1, 0, 2}});
  ets_Float3DMat m(0, -1, 0, 1, 0, 0, 0, 0, 2);
  // The vector is the fixed centre, not a shift. Node 0 lies at (0, 1, 2) from it, the matrix
  // turns that into (-1, 0, 4), and adding the centre gives (0, 1, 5).
  g.transform(m, ets_Float3DVec(1, 1, 1), kAll);
  expectAt(g, 0, {0, 1, 5});
  EXPECT_TRUE(g.principalMatE == m);
  ets_Float3DAlt t;
  t.setIdentity();
  t.vecE = ets_Float3DVec(1, 1, 1);
  egp_SpatialGraph other = graph({{5, 5, 5}, {6, 6, 6}, {7, 7, 7}});
  g.transform(t, other, kAll);  // raw parts differ: g becomes a copy first
  EXPECT_EQ(g.numberOfNodes(), 3);
  expectAt(g, 2, {8, 8, 8});
  // XY maps set z to 0; the axes keep the z of their columns.
  g.principalMatE = ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1);
  ets_Float2DAlt shift;
  shift.setIdentity();
  shift.vecE = ets_Float2DVec(10, 0);
  // Each column of the axes is mapped like a point, shift included, so the first column (1, 0, 0)
  // becomes (11, 0, 0).
  g.transformXY(shift, kAll);
  expectAt(g, 0, {16, 6, 0});
  EXPECT_EQ(g.principalMatE.m22E, 1.0f);
  EXPECT_EQ(g.principalMatE.m00E, 11.0f);
  // A 3D map applies to the positions and the axes' columns.
  g.transform(static_cast<const ets_VectorMap3D&>(t), kAll);
  expectAt(g, 0, {17, 7, 1});
}

TEST_F(SpatialGraphGeometryTest, RescalingBetweenSectionAndTarget) {
  const egp_SpatialGraph src = graph({{60, 45, 4}});
  egp_SpatialGraph g;
  // The section is 100 x 50 and the target 200 x 100, a factor of 2. Hence x = (60 - 10) * 2, y =
  // (45 - 20) * 2, and z doubles without an offset. invRescale undoes these steps.
  g.rescale(src, ets_IntRect(10, 20, 110, 70), 200, 100);
  expectAt(g, 0, {100, 50, 8});
  egp_SpatialGraph back;
  back.invRescale(g, ets_IntRect(10, 20, 110, 70), 200, 100);
  expectAt(back, 0, {60, 45, 4});
}

TEST_F(SpatialGraphGeometryTest, WarpsCarryTheReferenceDeformation) {
  const egp_SpatialGraph src = graph({{0, 0, 1}, {2, 1, 2}, {5, 5, 3}});
  const egp_SpatialGraph ref = graph({{1, 1, 0}, {3, 1, 0}, {1, 4, 0}});
  // One selected pair: a translation of the whole copy.
  egp_SpatialGraph warped = graph({{2, 3, 0}, {0, 0, 0}, {9, 9, 0}});
  egp_SpatialGraph ref1 = ref;
  ref1.groupBF(0, ebs_BitField(0x80000004u));
  egp_SpatialGraph g;
  // The mask is looked up in the reference graph; warped has no node in group 4. The pair at node
  // 0 moves by (1, 2), so source node 2 goes from (5, 5) to (6, 7) and keeps its z of 3.
  g.warpSimilarXY(src, ref1, warped, ebs_BitField(4));
  expectAt(g, 2, {6, 7, 3});
  // Two pairs turned by 90 degrees and scaled by 2: an exact similarity.
  ets_Float3DAlt sim;
  sim.matE = ets_Float3DMat(0, -2, 0, 2, 0, 0, 0, 0, 1);
  sim.vecE = ets_Float3DVec(3, -1, 0);
  egp_SpatialGraph ref2 = graph({{1, 1, 0}, {3, 1, 0}});
  egp_SpatialGraph warped2 = ref2;
  warped2.transform(sim, kAll);
  // Two point pairs give four equations for the four unknowns of a plane similarity (angle, scale
  // and two shifts), so the fit has no residual and can be compared with sim directly.
  g.warpSimilarXY(src, ref2, warped2, kAll);
  for (int32 i = 0; i < 3; ++i) {
    ets_Float3DVec expected = sim * src.position(i);
    expected.zE = src.position(i).zE;
    expectAt(g, i, expected, 1e-4f);
  }
  // General warps: a node on a reference position lands on its warped one.
  egp_SpatialGraph bent = ref;
  bent.position(2, ets_Float3DVec(0, 5, 1));
  // The XY form keeps the z of the source, 0 here, while warpSimilar below also carries the
  // reference's change in z and ends at 1.
  g.warpSimilarXY(ref, ref, bent, kAll);
  expectAt(g, 2, {0, 5, 0}, 1e-3f);
  g.warpSimilar(ref, ref, bent, kAll);
  expectAt(g, 2, {0, 5, 1}, 1e-3f);
  // Collinear references warn and keep the identity matrix.
  const egp_SpatialGraph line = graph({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  egp_SpatialGraph lineMoved = line;
  lineMoved += ets_Float3DVec(1, 2, 0);
  kernel_testing::WarningCollector warnings;
  // With the matrix left at identity only the common shift (1, 2) remains, which takes (5, 5, 3)
  // to (6, 7, 3).
  g.warpSimilarXY(src, line, lineMoved, kAll);
  EXPECT_EQ(warnings.texts,
            std::vector<std::string>{"egp_SpatialGraph::warpSimilar(): refGraph is degenerate"});
  expectAt(g, 2, {6, 7, 3}, 1e-4f);
  EXPECT_EQ(errorText([&] { g.warpSimilar(src, ref, graph({{0, 0, 0}}), kAll); }),
            "ert_Error egp_SpatialGraph::warpSimilarXY(): refGraph and "
            "warpedRefGraph have different topologies");
}

TEST_F(SpatialGraphGeometryTest, PrincipalAxesOperations) {
  egp_SpatialGraph g = graph({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  g.principalMatE = ets_Float3DMat(2, 0, 0, 0, 0, 3, 0, -4, 0);
  // The result is the transpose of the axes with their lengths divided out: the columns (2, 0, 0),
  // (0, 0, -4) and (0, 3, 0) become unit rows.
  const ets_Float3DMat iso = g.transPrincipalIso();
  EXPECT_TRUE(iso == ets_Float3DMat(1, 0, 0, 0, 0, -1, 0, 1, 0));
  egp_SpatialGraph turned = g;
  turned.rotateZ(0.5, ets_Float3DVec(), kAll);
  egp_SpatialGraph fresh = turned;
  fresh.principalMatE.setIdentity();
  // The axes are recovered from positions alone: fresh has the turned nodes but identity axes, and
  // g supplies the unturned nodes together with their axes.
  fresh.determinePrincipalMat(g, false);
  for (int k = 0; k < 9; ++k) {
    EXPECT_NEAR((&fresh.principalMatE.m00E)[k], (&turned.principalMatE.m00E)[k], 1e-5);
  }
  float mxx = 0, mxy = 0, mxz = 0, myy = 0, myz = 0;
  // The sums are added to, not overwritten. A last argument of 0 gives weight 1; with 1, a point
  // at distance 1 counts by exp(-1), so mxx grows from 1 to about 1.368.
  g.accumulateMoments(mxx, mxy, mxz, myy, myz, 1, 2, 0, ets_Float3DVec(), 0);
  EXPECT_EQ(mxx, 1.0f);
  EXPECT_EQ(mxy, 2.0f);
  EXPECT_EQ(myy, 4.0f);
  g.accumulateMoments(mxx, mxy, mxz, myy, myz, 1, 0, 0, ets_Float3DVec(), 1);
  EXPECT_FLOAT_EQ(mxx, 1 + std::exp(-1.0f));
}

TEST_F(SpatialGraphGeometryTest, GridsAndPolygons) {
  egp_SpatialGraph g;
  // Nodes are numbered row by row, so node 5 is column 2 of row 1. Each node is joined to its left
  // neighbour first and then to the one in the previous row, which fixes the edge order below.
  g.create(0, 0, 3, 2, 1, 1, true);
  ASSERT_EQ(g.numberOfNodes(), 6);
  expectAt(g, 5, {2, 1, 0});
  EXPECT_EQ(edges(g),
            (std::vector<std::string>{"1-0", "2-1", "3-0", "4-3", "4-1", "5-4", "5-2"}));
  // One column and five rows: x stays at the left side of the rectangle, and y runs from 3 to 9 in
  // steps of 1.5.
  g.create(1, 5, ets_FloatRect(2, 3, 8, 9), false);
  expectAt(g, 4, {2, 9, 0});
  EXPECT_EQ(g.numberOfEdges(), 0);
  // Bad counts and spacings are refused before the graph changes.
  for (auto call : std::vector<std::function<void()>>{
           [&] { g.create(0, 0, -1, 2, 1, true); },
           [&] { g.create(0, 0, 70000, 70000, 1, true); },
           [&] { g.create(ets_FloatPolygon(), 0, egp_STRUCTURE_GRID, true); }}) {
    EXPECT_EQ(errorText(call).rfind("ert_RangeError", 0), 0u);
    EXPECT_EQ(g.numberOfNodes(), 5);
  }
  // A contour of circumference 10 with spacing 3: three nodes, 10/3 apart.
  ets_FloatPolygon square;
  square.size(4, false);
  square[0] = ets_Float2DVec(0, 0);
  square[1] = ets_Float2DVec(2.5f, 0);
  square[2] = ets_Float2DVec(2.5f, 2.5f);
  square[3] = ets_Float2DVec(0, 2.5f);
  g.create(square, 3, egp_STRUCTURE_CONTOUR, true);
  ASSERT_EQ(g.numberOfNodes(), 3);
  // Node 1 lies 10/3 along the contour: 2.5 along the bottom side and the remaining 0.83 up the
  // right side. The last edge closes the ring.
  expectAt(g, 1, {2.5f, 10.0f / 3 - 2.5f, 0});
  EXPECT_EQ(edges(g), (std::vector<std::string>{"0-1", "1-2", "2-0"}));
  // A grid inside the square's box, moved onto its centre.
  g.create(square, 1, egp_STRUCTURE_GRID, false);
  EXPECT_EQ(g.numberOfNodes(), 9);
  EXPECT_LT((g.center(kAll) - ets_Float3DVec(1.25f, 1.25f, 0)).norm(), 1e-5);
  // Two points: empty, axes untouched; unknown layouts throw.
  g.principalMatE = ets_Float3DMat();
  ets_FloatPolygon two;
  two.size(2, false);
  two[0] = ets_Float2DVec(0, 0);
  two[1] = ets_Float2DVec(1, 1);
  g.create(two, 1, egp_STRUCTURE_GRID, true);
  EXPECT_EQ(g.numberOfNodes(), 0);
  EXPECT_TRUE(g.principalMatE == ets_Float3DMat());
  EXPECT_EQ(errorText([&] { g.create(square, 1, egp_StructureType(3), true); }),
            "ert_Error egp_SpatialGraph::selected structuire type is not handeled");
}

TEST_F(SpatialGraphGeometryTest, Drawing) {
  egp_SpatialGraph g;
  g.create(0, 0, 2, 2, 10, 10, true);
  g.groupBF(0, ebs_BitField(0x80000001u));
  g.groupBF(1, ebs_BitField(0x80000002u));
  g.groupBF(2, ebs_BitField(0xC0000000u));
  kernel_testing::RecordingGraphics target;
  // Edges are drawn before points, so the points stay on top. Node 3 has no group beyond the
  // default and is drawn green; the other three each show the colour of their extra bit.
  g.paint(target, 5, 6);
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"color 0 64 192", "line 15 6 5 6", "line 5 16 5 6",
                                      "line 15 16 5 16", "line 15 16 15 6",
                                      "color 255 0 0", "point 5 6 1",
                                      "color 255 255 0", "point 15 6 1",
                                      "color 255 0 255", "point 5 16 1",
                                      "color 0 255 0", "point 15 16 1"}));
  target.calls.clear();
  // The last pixel of the box maps to the last pixel of the target: x is scaled by 100 / 10 and y
  // by 55 / 10, which puts node 3 at (100, 55).
  g.paint(target, 0, 0, 101, 56);  // a box of 11 x 11 pixels
  EXPECT_EQ(target.calls[1], "line 100 0 0 0");
  EXPECT_EQ(target.calls.back(), "point 100 55 2");
  target.calls.clear();
  g.displayPrincipalAxes(0, 0, target);
  EXPECT_EQ(target.calls[0], "color 255 0 0");
  EXPECT_EQ(target.calls[1], "line 5 5 37 5");
  // Nothing for an empty graph or a box without width.
  target.calls.clear();
  egp_SpatialGraph().paint(target, 0, 0);
  kernel_testing::WarningCollector warnings;
  // Both nodes share x = 1, so the box is one pixel wide and has no extent to stretch. The call
  // warns and draws nothing.
  graph({{1, 0, 0}, {1, 9, 0}}).paint(target, 0, 0, 50, 50);
  EXPECT_TRUE(target.calls.empty());
  ASSERT_EQ(warnings.texts.size(), 1u);
  EXPECT_EQ(warnings.texts[0],
            "egp_SpatialGraph::paint( const egr_Graphics&, int32, int32, int32, bool "
            "): width (1) or height (10) of bounding box illegal, unable to expand");
}

}  // namespace
