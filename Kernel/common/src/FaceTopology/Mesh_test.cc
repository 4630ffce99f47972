/*
 * Exercises the mesh on a small square whose expected results can be worked out by hand. Each test
 * copies or queries the fixture's square and checks queries, transforms, edits, the edge sort or
 * the stored form. Whole meshes are compared through text(), their stored form, because operator==
 * holds for any two meshes and would prove nothing. Failures are checked through errorText, mostly
 * against the full message.
 */
#include "Kernel/common/src/FaceTopology/Mesh.h"

#include <cfloat>
#include <string>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vtp_init();
    // A 10 x 10 square of two front-facing triangles sharing the edge 0-2;
    // nodes 1 and 3 mirror each other.
    const float xy[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int32 i = 0; i < 4; ++i) {
      square_.posArrE.size(i + 1, true);
      // The z values 0 to 3 tilt the nodes out of one plane, so results that involve depth differ
      // from purely flat ones.
      square_.posArrE[i] = ets_Float3DVec(xy[i][0], xy[i][1], float(i));
      // The ids are 20, 21, -1 and 23: node 2 is left without one to reach the branches that skip
      // such nodes.
      square_.idArrE.add(i == 2 ? -1 : 20 + i);
      square_.symMapE.add(i == 1 ? 3 : i == 3 ? 1 : -1);
    }
    square_.triagArrE.size(2, false);
    square_.triagArrE[0] = ets_Int3DVec(0, 1, 2);
    square_.triagArrE[1] = ets_Int3DVec(0, 2, 3);
  }
  vtp_Mesh square_;
};

TEST_F(MeshTest, EmptyAndBackFacingMeshes) {
  const vtp_Mesh empty;
  const ets_Float2DVec p(1, 1);
  EXPECT_EQ(empty.center().xE, 0);
  EXPECT_EQ(empty.expansion(), 0);
  EXPECT_EQ(empty.nearestPosIndex(p), -1);
  EXPECT_EQ(empty.insideTriagIndex(p), -1);
  EXPECT_EQ(empty.nearestTriagIndex(p), -1);
  // (0, 1) is the fixed answer for a mesh without triangles, although this one has no nodes
  // either.
  EXPECT_EQ(empty.longestEdge().xE, 0);
  EXPECT_EQ(empty.longestEdge().yE, 1);
  ets_Float3DVec lo, hi;
  empty.getBoundingBox(lo, hi);
  EXPECT_EQ(lo.yE, FLT_MAX);
  EXPECT_EQ(hi.zE, -FLT_MAX);

  // (8, 2) lies below the diagonal from node 0 to node 2, on the side of triangle 0.
  EXPECT_EQ(square_.insideTriagIndex(ets_Float2DVec(8, 2)), 0);
  EXPECT_EQ(square_.nearestPosIndex(ets_Float2DVec(9, 1)), 1);
  // The centroid of triangle 1 is near (3.3, 6.7), at squared distance 3.6; that of triangle 0,
  // near (6.7, 3.3), is at 43.6.
  EXPECT_EQ(square_.nearestTriagIndex(ets_Float2DVec(2, 8)), 1);
  vtp_Mesh away(square_);
  // Swapping the last two corners reverses the winding, so both triangles now face away and the
  // point queries must find nothing.
  away.triagArrE[0] = ets_Int3DVec(0, 2, 1);
  away.triagArrE[1] = ets_Int3DVec(0, 3, 2);
  EXPECT_EQ(away.insideTriagIndex(ets_Float2DVec(8, 2)), -1);
  EXPECT_EQ(away.nearestPosIndex(ets_Float2DVec(8, 2)), -1);
  EXPECT_EQ(away.nearestTriagIndex(ets_Float2DVec(8, 2)), -1);
}

TEST_F(MeshTest, QueriesOverTheSquare) {
  EXPECT_FLOAT_EQ(square_.center().xE, 5);
  EXPECT_FLOAT_EQ(square_.center().zE, 1.5f);
  // The diagonal has squared length 100 + 100 + 4 = 204. The second triangle holds it as (0, 2),
  // but a tie does not replace the first find.
  const ets_Int2DVec longest = square_.longestEdge();
  EXPECT_EQ(longest.xE, 2);  // (c, a) of the first triangle, the diagonal
  EXPECT_EQ(longest.yE, 0);
  // Nodes 0 and 1 are 10 apart in x and 1 in z, hence 100 + 1.
  EXPECT_FLOAT_EQ(square_.distance(20, 21), std::sqrt(101.0f));
  EXPECT_EQ(errorText([&] { square_.distance(99, 21); }),
            "ert_Error float vtp_Mesh::distance( int32 id1A, int32 id2A ) "
            "const:\nid1 (99) not in mesh");
  EXPECT_EQ(errorText([&] { square_.distance(20, 98); }),
            "ert_Error float vtp_Mesh::distance( int32 id1A, int32 id2A ) "
            "const:\nid2 (98) not in mesh");
  // Nodes 0 and 2 have no mirror node, so the call fails; the sevens show that the output is then
  // left alone.
  ets_Int3DVec opposite(7, 7, 7);
  EXPECT_FALSE(square_.getOppositeTriag(0, opposite));
  EXPECT_EQ(opposite.xE, 7);

  const egp_SpatialGraph named = square_.spatialGraph(false);
  // Node 2 has no id and is left out.
  EXPECT_EQ(named.numberOfNodes(), 3);
  EXPECT_EQ(named.numberOfEdges(), 0);
  const egp_SpatialGraph full = square_.spatialGraph(true);
  EXPECT_EQ(full.numberOfNodes(), 4);
  EXPECT_EQ(full.id(2), -1);
  EXPECT_EQ(full.numberOfEdges(), 5);  // the shared diagonal once

  // Normals of a flat mesh all point along z, so the projective centre's
  // system is singular in z; a tilted pyramid has a proper apex point.
  vtp_Mesh pyramid;
  const float pts[5][3] = {
      {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {5, 5, -5}};
  pyramid.posArrE.size(5, false);
  for (int32 i = 0; i < 5; ++i) {
    pyramid.posArrE[i] = ets_Float3DVec(pts[i][0], pts[i][1], pts[i][2]);
    pyramid.idArrE.add(i);
    pyramid.symMapE.add(-1);
  }
  pyramid.triagArrE.size(4, false);
  pyramid.triagArrE[0] = ets_Int3DVec(0, 1, 4);
  pyramid.triagArrE[1] = ets_Int3DVec(1, 2, 4);
  pyramid.triagArrE[2] = ets_Int3DVec(2, 3, 4);
  pyramid.triagArrE[3] = ets_Int3DVec(3, 0, 4);
  // By symmetry the lines along the four normals meet on the axis x = y = 5. The first starts at
  // (5, 5/3, -5/3) in direction (0, 1, 1) and reaches that axis at z = 5/3.
  const ets_Float3DVec pc = pyramid.projectiveCenter();
  EXPECT_NEAR(pc.xE, 5, 1e-3);
  EXPECT_NEAR(pc.yE, 5, 1e-3);
}

TEST_F(MeshTest, TransformsAndThePrincipalTransform) {
  vtp_Mesh m(square_);
  m.move(ets_Float3DVec(1, 2, 3));
  EXPECT_EQ(m.principalAltE.vecE.yE, 2);
  EXPECT_EQ(m.posArrE[1].xE, 11);
  const ets_Float3DVec c = m.center();
  // A quarter turn about z combined with a scale of 2, taken about the centroid so that the
  // centroid stays where it is.
  m.transform(ets_Float3DMat(0, -2, 0, 2, 0, 0, 0, 0, 2), &c);
  EXPECT_EQ(m.principalAltE.matE.m01E, -2);
  EXPECT_FLOAT_EQ(m.center().xE, c.xE);
  // Turn and scale were applied about the centroid and are undone about it, so node 1 returns to
  // (11, 2), where move had put it.
  m.principalReset();
  EXPECT_NEAR(m.principalAltE.matE.m00E, 1, 1e-5);
  EXPECT_NEAR(m.principalAltE.matE.m01E, 0, 1e-5);
  EXPECT_NEAR(m.posArrE[1].xE, 11, 1e-4);
  EXPECT_NEAR(m.posArrE[1].yE, 2, 1e-4);
  const ets_Float3DMat before = m.principalAltE.matE;
  // The cast selects the overload for general vector maps. Passed as a matrix, the same values
  // would go to the matrix overload, which changes the principal transform.
  m.transform(static_cast<const ets_VectorMap3D&>(
                  ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2)),
              nullptr);
  EXPECT_TRUE(m.principalAltE.matE == before);
  EXPECT_NEAR(m.posArrE[1].xE, 22, 1e-4);
}

TEST_F(MeshTest, WarpPairsNodesByIdEvenWhenIdsRepeat) {
  egp_SpatialGraph g;
  const int32 ids[] = {20, 21, 23};
  // The mesh nodes with ids 20, 21 and 23 at twice the size, starting from (100, 100). Mesh node 2
  // has no id and is carried along by the map without taking part in the fit.
  const float xy[3][2] = {{100, 100}, {120, 100}, {100, 120}};
  for (int32 i = 0; i < 3; ++i) {
    g.addNode();
    g.id(i, ids[i]);
    g.position(i) = ets_Float3DVec(xy[i][0], xy[i][1], 0);
  }
  g.principalMatE = ets_Float3DMat(0, 1, 0, -1, 0, 0, 0, 0, 1);
  vtp_Mesh m(square_);
  for (int32 i = 0; i < 4; ++i) m.posArrE[i].zE = 0;  // a similarity fits
  m.warpTo(g);
  EXPECT_NEAR(m.posArrE[0].xE, 100, 1e-2);
  EXPECT_NEAR(m.posArrE[1].xE, 120, 1e-2);
  EXPECT_NEAR(m.posArrE[3].yE, 120, 1e-2);
  EXPECT_TRUE(m.principalAltE.matE == g.principalMatE);
  // The mean x of the three graph nodes: (100 + 120 + 100) / 3.
  EXPECT_NEAR(m.principalAltE.vecE.xE, 320.0f / 3, 1e-3);

  // Every mesh node carrying id 20: more pairs than graph nodes.
  vtp_Mesh same(square_);
  // All four nodes pair with the same graph node, so no placement is expected; the test only asks
  // that the warp completes with the nodes intact.
  for (int32 i = 0; i < 4; ++i) same.idArrE[i] = 20;
  same.warpTo(g);
  EXPECT_EQ(same.size(), 4);
}

TEST_F(MeshTest, SplittingAndAddingTriangles) {
  vtp_Mesh shared(square_);
  // Both triangles hold the diagonal, so both are split and two triangles become four. The kept
  // halves stay in slots 0 and 1, and the copies follow from slot 2.
  shared.splitEdge(ets_Int2DVec(0, 2), ets_Float3DVec(5, 5, 0), 77);
  EXPECT_EQ(shared.size(), 5);
  EXPECT_EQ(shared.triagArrE.size(), 4);
  EXPECT_EQ(shared.idArrE[4], 77);
  EXPECT_EQ(shared.symMapE[4], -1);
  EXPECT_TRUE(shared.triagArrE[0] == ets_Int3DVec(4, 1, 2));
  EXPECT_TRUE(shared.triagArrE[2] == ets_Int3DVec(0, 1, 4));
  vtp_Mesh border(square_);
  // Only triangle 0 holds this border edge, so one triangle is added.
  border.splitEdge(ets_Int2DVec(0, 1), ets_Float3DVec(5, 0, 0), -1);
  EXPECT_EQ(border.size(), 5);
  EXPECT_EQ(border.triagArrE.size(), 3);
  vtp_Mesh unused(square_);
  // Nodes 1 and 3 are joined by no edge: the node is still added, but no triangle changes.
  unused.splitEdge(ets_Int2DVec(1, 3), ets_Float3DVec(5, 5, 0), -1);
  EXPECT_EQ(unused.size(), 5);
  EXPECT_EQ(unused.triagArrE.size(), 2);

  vtp_Mesh split(square_);
  split.splitTriag(0, ets_Float3DVec(7, 3, 0), 5);
  EXPECT_TRUE(split.triagArrE[0] == ets_Int3DVec(4, 1, 2));
  EXPECT_TRUE(split.triagArrE[2] == ets_Int3DVec(0, 4, 2));
  EXPECT_TRUE(split.triagArrE[3] == ets_Int3DVec(0, 1, 4));

  // A point at a triangle's centroid splits it; at an edge midpoint, that
  // edge.
  vtp_Mesh refined(square_);
  EXPECT_TRUE(refined.addNode(ets_Float2DVec(20.0f / 3, 10.0f / 3)));
  EXPECT_EQ(refined.triagArrE.size(), 4);
  EXPECT_EQ(refined.idArrE[4], -1);
  vtp_Mesh atEdge(square_);
  // (10, 5) is nearest to triangle 0, at squared distance 13.9 from its centroid and 0 from the
  // midpoint of edge (1, 2). That edge is on the border, so only one triangle is added.
  EXPECT_TRUE(atEdge.addNode(ets_Float2DVec(10, 5)));
  EXPECT_EQ(atEdge.triagArrE.size(), 3);
  EXPECT_FALSE(vtp_Mesh().addNode(ets_Float2DVec(1, 1)));

  vtp_Mesh same(square_);
  // Both points lie in triangle 0, which shares all three corners with itself, so there is no gap
  // to close.
  EXPECT_FALSE(
      same.addTriangle(ets_Float2DVec(8, 2), ets_Float2DVec(9, 1), 3));
  EXPECT_EQ(text(same), text(square_));
  // From triangle 0 out through its border edge (1, 2).
  vtp_Mesh grown(square_);
  EXPECT_TRUE(
      grown.addTriangle(ets_Float2DVec(8, 4), ets_Float2DVec(16, 4), 9));
  ASSERT_EQ(grown.size(), 5);
  // The new triangle runs from 2 to 1 while triangle 0 runs from 1 to 2, so both face the viewer.
  EXPECT_TRUE(grown.triagArrE[2] == ets_Int3DVec(4, 2, 1));
  EXPECT_EQ(grown.idArrE[4], 9);
  EXPECT_FLOAT_EQ(grown.posArrE[4].xE, 16);
  EXPECT_GT(grown.triangle(2).surfaceVec().zE, 0);

  // Far positions: the crossing test must not overflow int32.
  vtp_Mesh far;
  far.posArrE.size(3, false);
  // 3e9 and the 4e9 used below both exceed the largest int32, 2147483647.
  far.posArrE[0] = ets_Float3DVec(-3e9f, -3e9f, 0);
  far.posArrE[1] = ets_Float3DVec(3e9f, -3e9f, 0);
  far.posArrE[2] = ets_Float3DVec(0, 3e9f, 0);
  for (int32 i = 0; i < 3; ++i) {
    far.idArrE.add(i);
    far.symMapE.add(-1);
  }
  far.triagArrE.size(1, false);
  far.triagArrE[0] = ets_Int3DVec(0, 1, 2);
  EXPECT_TRUE(far.addTriangle(ets_Float2DVec(0, 0), ets_Float2DVec(4e9f, 0), 5));
  ASSERT_EQ(far.triagArrE.size(), 2);
  EXPECT_TRUE(far.triagArrE[1] == ets_Int3DVec(3, 2, 1));

  const ets_Int3DVec t012(0, 1, 2);
  EXPECT_TRUE(vtp_Mesh::commonSurface(t012, ets_Int3DVec(0, 2, 3)));
  // Both triangles run from 1 to 2, so they face opposite ways across that edge.
  EXPECT_FALSE(vtp_Mesh::commonSurface(t012, ets_Int3DVec(1, 2, 5)));
  EXPECT_EQ(errorText([&] {
              vtp_Mesh::commonSurface(t012, ets_Int3DVec(3, 4, 5));
            }),
            "ert_Error bool vtp_Mesh::commonSurface( const ets_Int3DVec& t1A, "
            "const ets_Int3DVec& t2A ):\ntriangles (0,1,2) and (3,4,5) have no "
            "common edge");
  EXPECT_TRUE(square_.outside(ets_Int2DVec(0, 1)));
  EXPECT_FALSE(square_.outside(ets_Int2DVec(2, 0)));
  // No triangle holds (1, 3), which counts as outside just like a border edge.
  EXPECT_TRUE(square_.outside(ets_Int2DVec(1, 3)));
}

TEST_F(MeshTest, RemovingNodesAndMirrorPairs) {
  vtp_Mesh m(square_);
  EXPECT_FALSE(m.removeNode(4));
  EXPECT_FALSE(m.removeNode(-1));
  // Node 1 takes triangle 0 with it; the remaining (0, 2, 3) has its 3 renamed to 1.
  ASSERT_TRUE(m.removeNode(1));
  EXPECT_EQ(m.size(), 3);
  ASSERT_EQ(m.triagArrE.size(), 1);
  // The former last node 3 now sits at index 1.
  EXPECT_TRUE(m.triagArrE[0] == ets_Int3DVec(0, 2, 1));
  EXPECT_EQ(m.idArrE[1], 23);
  // Its partner was the removed node: no partner now.
  EXPECT_EQ(m.symMapE[1], -1);

  // Removing the last node moves nothing into its place, so the mirror entry that named it has to
  // be cleared, not renamed.
  vtp_Mesh last(square_);
  ASSERT_TRUE(last.removeNode(3));
  EXPECT_EQ(last.symMapE[1], -1);  // named the removed last node

  vtp_Mesh s(square_);
  s.setSymmetric(0, 2);
  EXPECT_EQ(s.symMapE[0], 2);
  EXPECT_EQ(s.symMapE[2], 0);
  // Passing -1 as the other node dissolves the pair on both sides, although node 3 is not
  // mentioned.
  s.setSymmetric(1, -1);
  EXPECT_EQ(s.symMapE[1], -1);
  EXPECT_EQ(s.symMapE[3], -1);
  const std::string before = text(s);
  // 4 is one past the last node and -2 is below the -1 that stands for no node; each call must be
  // refused as a whole.
  s.setSymmetric(0, 4);
  s.setSymmetric(-2, 1);
  EXPECT_EQ(text(s), before);
}

TEST_F(MeshTest, SortedEdgesAndLookUp) {
  ets_Int2DVecArr edges;
  // (0, 2) occurs twice and several pairs share their first node, so both ties and the second key
  // are tested.
  const int32 pairs[][2] = {
      {3, 1}, {0, 2}, {3, 0}, {1, 1}, {0, 2}, {2, 5}, {0, 1}};
  edges.size(7, false);
  for (int32 i = 0; i < 7; ++i) edges[i] = ets_Int2DVec(pairs[i][0], pairs[i][1]);
  vtp_Mesh::quickSort(edges, 0, edges.size());
  for (int32 i = 1; i < 7; ++i) {
    const ets_Int2DVec &a = edges[i - 1], &b = edges[i];
    EXPECT_TRUE(a.xE < b.xE || (a.xE == b.xE && a.yE <= b.yE));
  }
  for (int32 i = 0; i < 7; ++i) {
    // Compares the edges and not the indices, because for the repeated (0, 2) the look-up returns
    // the last of the equal entries.
    EXPECT_TRUE(edges[vtp_Mesh::getIndex(edges, edges[i])] == edges[i]);
  }
  const std::string sig =
      "ert_Error int32 vtp_Mesh::getIndex( const ets_Int2DVecArr& edgeArrA, "
      "const ets_Int2DVec& edgeA ):\n";
  // (9, 9) sorts after every entry, so the search stops at the last one and the comparison there
  // fails.
  EXPECT_EQ(errorText([&] { vtp_Mesh::getIndex(edges, ets_Int2DVec(9, 9)); }),
            sig + "edge (9, 9) not found.");
  EXPECT_EQ(errorText([] {
              vtp_Mesh::getIndex(ets_Int2DVecArr(), ets_Int2DVec());
            }),
            sig + "edge array is empty.");
}

TEST_F(MeshTest, StoredFormsRoundTripAndDisagreeingArraysAreRefused) {
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(square_, kind), kind), text(square_, kind));
  }
  const std::string stored = text(square_);
  EXPECT_EQ(stored.substr(0, 14), "vtp_Mesh 1.00\n");
  EXPECT_NE(stored.find("triag arr =     "), std::string::npos);
  // A block without keys is accepted and leaves a new mesh as it was.
  EXPECT_EQ(text(readText<vtp_Mesh>("vtp_Mesh 1.00 { }")), text(vtp_Mesh()));
  EXPECT_NE(errorText([] { readText<vtp_Mesh>("vtp_Mesh 1.00 { what = 1 }"); })
                .find("'}' expected"),
            std::string::npos);

  const std::string pos =
      "pos arr = ets_Float3DVecArr size = 2 ( ( 0, 0, 0 ), ( 1, 1, 1 ) ) ";
  // Each text breaks one rule for a mesh of two nodes: one id for two positions, a mirror entry 2,
  // and a triangle corner 2, where the highest valid index is 1.
  const std::string bad[] = {
      "vtp_Mesh 1.00 { " + pos + "id arr = ebs_IntArr size = 1 ( 5 ) }",
      "vtp_Mesh 1.00 { " + pos +
          "id arr = ebs_IntArr size = 2 ( 5, 6 ) sym map = ebs_IntArr size = "
          "2 ( -1, 2 ) }",
      "vtp_Mesh 1.00 { " + pos +
          "id arr = ebs_IntArr size = 2 ( 5, 6 ) sym map = ebs_IntArr size = "
          "2 ( -1, -1 ) triag arr = ets_Int3DVecArr size = 1 ( ( 0, 1, 2 ) ) }",
  };
  for (const std::string& b : bad) {
    vtp_Mesh kept(square_);
    // The prefix belongs to the messages of checkArrays, so it shows that the text was parsed and
    // then refused for its content.
    EXPECT_NE(errorText([&] {
                kernel_testing::ByteInStream in(b);
                kept.read(in);
              }).find("vtp_Mesh: "),
              std::string::npos)
        << b;
    // The square must come through every failed read unchanged.
    EXPECT_EQ(text(kept), stored);
  }
  vtp_Mesh m;
  // The cast calls the assignment that takes a general object, which still reaches the mesh's
  // override because it is virtual.
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(m) = ebs_IntArr(); }),
            "ert_Error ebs_Object& vtp_Mesh::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_IntArr&' into 'vtp_Mesh&'");
}

}  // namespace
