/*
 * Tests the two graph operations on small hand-made graphs: placing nodes at weighted sums of
 * others, and projecting a landmark graph onto a shape model. graphOf and insert build the inputs,
 * and results are read back by node index or through a lookup by id. The shape tests share a
 * fixture whose mean shape is the reference graph itself, so an input that is only shifted must
 * come back where it was. Refusals are compared by their error text, and both classes also go
 * through the text and binary stored forms.
 */
#include "Kernel/common/src/NumericOperator/GraphMaps.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Nodes get the indices 0, 1, ... in list order, independent of their ids; the tests rely on this
// when they read position(2) for the third node.
egp_SpatialGraph graphOf(const std::vector<std::pair<int32, ets_Float3DVec>>& nodesA) {
  egp_SpatialGraph g;
  for (const auto& n : nodesA) {
    // The count is taken before addNode, so it is the index of the node about to be added.
    const int32 i = g.numberOfNodes();
    g.addNode();
    g.id(i, n.first);
    g.position(i, n.second);
  }
  return g;
}

// {keyA: {weights}}.
void insert(ebs_ObjectISet& setA, int32 keyA,
            const std::vector<std::pair<int32, double>>& weightsA) {
  // The inner set maps a source node id to its weight; the sum is neither required nor made to be
  // 1.
  ebs_ObjectISet weights;
  for (const auto& w : weightsA) weights.set(w.first, ebs_DoubleObj(w.second));
  setA.set(keyA, weights);
}

class GraphMapsTest : public ::testing::Test {
 protected:
  // vop_init runs before each test body; a derived fixture that overrides SetUp has to call this
  // one itself.
  void SetUp() override { vop_init(); }
};

TEST_F(GraphMapsTest, NodeInsertionPlacesAndMovesNodes) {
  const egp_SpatialGraph g = graphOf({{1, {0, 0, 0}}, {2, {2, 4, 6}}});
  vop_InsertNodesGraphOp op;
  egp_SpatialGraph out;
  op.map(g, out);
  EXPECT_EQ(out.numberOfNodes(), 2);  // nothing to insert

  // Half of (0, 0, 0) plus half of (2, 4, 6) is (1, 2, 3), exact in float, hence the exact
  // comparisons.
  insert(op.nodeParamE, 100, {{1, 0.5}, {2, 0.5}});
  op.map(g, out);
  ASSERT_EQ(out.numberOfNodes(), 3);
  EXPECT_EQ(out.id(2), 100);
  EXPECT_EQ(out.position(2).xE, 1.0f);
  EXPECT_EQ(out.position(2).yE, 2.0f);
  EXPECT_EQ(out.position(2).zE, 3.0f);

  // A later entry uses the node an earlier one placed; an existing id moves.
  vop_InsertNodesGraphOp chain;
  insert(chain.nodeParamE, 100, {{2, 1.0}});
  insert(chain.nodeParamE, 101, {{100, 2.0}});
  // Id 1 exists already, so only 100 and 101 add nodes and the count goes from 2 to 4. With node 2
  // at (2, 4, 6), node 101 gets z = 2 * 6 = 12 and node 1 gets y = -4.
  insert(chain.nodeParamE, 1, {{2, -1.0}});
  chain.map(g, out);
  ASSERT_EQ(out.numberOfNodes(), 4);
  EXPECT_EQ(out.position(out.index(101)).zE, 12.0f);
  EXPECT_EQ(out.position(out.index(1)).yE, -4.0f);

  vop_InsertNodesGraphOp missing;
  // Node 1 is present and node 9 is not; the error names both the absent source and the entry
  // being placed.
  insert(missing.nodeParamE, 7, {{1, 1.0}, {9, 1.0}});
  EXPECT_EQ(errorText([&] { missing.map(g, out); }),
            "ert_Error void vop_InsertNodesGraphOp::modify( egp_SpatialGraph& "
            "graphA ) const:\nnode 9 of the weights for node 7 is not in the graph");
  vop_InsertNodesGraphOp notASet;
  // An integer stands where a set of weights is expected, so the failure comes from the cast and
  // not from a node lookup.
  notASet.nodeParamE.set(5, ebs_IntObj(1));
  EXPECT_NE(errorText([&] { notASet.map(g, out); }).find("cannot cast 'ebs_IntObj&'"),
            std::string::npos);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vop_InsertNodesGraphOp back = kernel_testing::roundTrip(op, kind);
    back.map(g, out);
    ASSERT_EQ(out.numberOfNodes(), 3);
    EXPECT_EQ(out.position(2).yE, 2.0f);
  }
}

// A five-node face-like reference with an edge, and an orthonormal basis
// (a Householder reflection) of its ten shape coordinates.
class EigenShapeTest : public GraphMapsTest {
 protected:
  void SetUp() override {
    GraphMapsTest::SetUp();
    reference = graphOf({{0, {10, 10, 1}}, {1, {30, 10, 2}}, {2, {20, 22, 3}},
                         {3, {12, 34, 4}}, {4, {28, 35, 5}}});
    // A single edge is enough to show later that the edges of the result come from the reference
    // and not from the input.
    reference.connect(0, 1);
    map.refGraphE = reference;
    map.avgE.size(10, false);
    for (int32 i = 0; i < 5; ++i) {
      // The mean interleaves x and y per node: node 2 at (20, 22) fills elements 4 and 5.
      map.avgE[2 * i] = reference.position(i).xE;
      map.avgE[2 * i + 1] = reference.position(i).yE;
    }
    double u[10], norm2 = 0;
    for (int32 i = 0; i < 10; ++i) norm2 += (u[i] = 1.0 + 0.3 * i) * u[i];
    map.eigenMatE.size(10, 10);
    for (int32 r = 0; r < 10; ++r) {
      for (int32 c = 0; c < 10; ++c) {
        map.eigenMatE.arrPtrE[r][c] = float((r == c ? 1.0 : 0.0) - 2 * u[r] * u[c] / norm2);
      }
    }
  }
  egp_SpatialGraph reference;
  vop_EigenShapeMap map;
};

// subDimE is still -1 here, so all ten modes take part and the projection should change nothing
// beyond rounding; the tolerances allow for the float arithmetic.
TEST_F(EigenShapeTest, CompleteBasisReturnsTheShapeWithTheReferenceNodes) {
  egp_SpatialGraph out;
  map.map(reference, out);
  ASSERT_EQ(out.numberOfNodes(), 5);
  for (int32 i = 0; i < 5; ++i) {
    EXPECT_NEAR(out.position(i).xE, reference.position(i).xE, 1e-3);
    EXPECT_NEAR(out.position(i).yE, reference.position(i).yE, 1e-3);
  }
  // A moved and shifted input (no z, one node missing, no edges) comes back
  // in its own frame with the reference's nodes, edges and z.
  egp_SpatialGraph moved = graphOf({{0, {110, 60, 0}}, {1, {130, 60, 0}},
                                    {2, {120, 72, 0}}, {4, {128, 85, 0}}});
  // The input is the reference shifted by (100, 50) without node 3. That node, at (12, 34) in the
  // reference, is therefore expected at (112, 84), with the reference's z of 4.
  map.map(moved, out);
  ASSERT_EQ(out.numberOfNodes(), 5);
  EXPECT_EQ(out.numberOfEdges(), 1);
  EXPECT_NEAR(out.position(0).xE, 110, 1e-2);
  EXPECT_NEAR(out.position(3).xE, 112, 1e-2);  // placed by the shift
  EXPECT_NEAR(out.position(3).yE, 84, 1e-2);
  EXPECT_EQ(out.position(3).zE, 4.0f);

  // Only the first mode kept: a shape off the mean loses its other modes.
  egp_SpatialGraph bent = reference;
  bent.position(2, ets_Float3DVec(24, 25, 3));
  map.map(bent, out);
  // The result with all modes is kept for comparison, as the next run changes only subDimE. The
  // test asks that the two differ, not for a particular position.
  const float full = out.position(2).xE;
  map.subDimE = 1;
  map.map(bent, out);
  EXPECT_NE(out.position(2).xE, full);
  // Five nodes need 2 * 5 = 10 mean values. This comes last because it leaves the fixture's map
  // unusable.
  map.avgE.size(8, true);
  EXPECT_NE(errorText([&] { map.map(bent, out); }).find("do not have twice the mean graph's 5 nodes"),
            std::string::npos);
}

TEST_F(EigenShapeTest, StoredForm) {
  // A value other than the default -1 shows that the field is really stored.
  map.subDimE = 3;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vop_EigenShapeMap back = kernel_testing::roundTrip(map, kind);
    EXPECT_EQ(back.subDimE, 3);
    EXPECT_EQ(back.eigenMatE.height(), 10);
    EXPECT_EQ(back.refGraphE.numberOfNodes(), 5);
  }
  EXPECT_NE(kernel_testing::text(map).find("\neigen mat = "), std::string::npos);
}

}  // namespace
