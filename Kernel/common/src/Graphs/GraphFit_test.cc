/*
 * Checks pairing, fitting, similarity, pose angles and the least-squares matrix on small landmark
 * graphs, plus the stored forms of the fit and metric classes. Where a fit is tested, the target
 * is made by sending a base graph through a known transform, and the fit has to give that
 * transform back. Some targets also have their node order reversed, which shows that pairing goes
 * by id and not by index. Error cases compare the complete message, so rewording a message in the
 * library breaks these tests.
 */
#include "Kernel/common/src/Graphs/GraphFit.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class GraphFitTest : public ::testing::Test {
 protected:
  void SetUp() override { egp_init(); }

  // Nodes with the given ids at the given positions.
  static egp_SpatialGraph graph(std::vector<std::pair<int32, ets_Float3DVec>> nodesA) {
    egp_SpatialGraph g;
    g.numberOfNodes(int32(nodesA.size()));
    for (size_t i = 0; i < nodesA.size(); ++i) {
      g.id(int32(i), nodesA[i].first);
      g.position(int32(i), nodesA[i].second);
    }
    return g;
  }
  // Index equals id for 0 to 4; index 5 holds id -1, whose far position would visibly spoil a fit
  // that let it in.
  static egp_SpatialGraph face() {
    return graph({{0, {0, 0, 1}}, {1, {4, 0, 0}}, {2, {0, 5, -1}},
                  {3, {3, 3, 2}}, {4, {-2, 1, 0.5f}}, {-1, {100, 100, 100}}});
  }
  // The graph with every position mapped by altA (ids and order kept).
  static egp_SpatialGraph mapped(const egp_SpatialGraph& gA, const ets_Float3DAlt& altA) {
    egp_SpatialGraph out(gA);
    for (int32 i = 0; i < out.numberOfNodes(); ++i) {
      out.position(i, altA * gA.position(i));
    }
    return out;
  }
  // Node i moves to index n - 1 - i: with the six nodes of face, id 0 goes from index 0 to index
  // 5. Only ids and positions are carried over.
  static egp_SpatialGraph reversed(const egp_SpatialGraph& gA) {
    std::vector<std::pair<int32, ets_Float3DVec>> nodes;
    for (int32 i = gA.numberOfNodes() - 1; i >= 0; --i) {
      nodes.push_back({gA.id(i), gA.position(i)});
    }
    return graph(nodes);
  }
  // Walks each matrix as nine consecutive floats starting at m00E, so it depends on the entries
  // being laid out without gaps; k in a failure message is the offset.
  static void expectNear(const ets_Float3DMat& aA, const ets_Float3DMat& bA, float tolA) {
    const float* a = &aA.m00E;
    const float* b = &bA.m00E;
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(a[k], b[k], tolA) << k;
  }
};

TEST_F(GraphFitTest, PairingByCommonNonNegativeIds) {
  egp_SpatialGraph src = face();
  egp_SpatialGraph dst = reversed(face());
  dst.id(0, -1);  // the node at (100, 100, 100) stays out; so does id 4
  ebs_IntArr si, di;
  egp_commonNodes(src, dst, si, di);
  EXPECT_EQ(kernel_testing::values(si), (std::vector<int32>{0, 1, 2, 3, 4}));
  // Source index k meets destination index 5 - k, so id 0 pairs 0 with 5 and id 4 pairs 4 with 1.
  EXPECT_EQ(kernel_testing::values(di), (std::vector<int32>{5, 4, 3, 2, 1}));
  // Destination index 1 held id 4. Renamed to 40 it has no partner in the source, and five pairs
  // become four.
  dst.id(1, 40);
  egp_commonNodes(src, dst, si, di);
  EXPECT_EQ(si.size(), 4);
  // No common id: identity fits and no similarity.
  const egp_SpatialGraph other = graph({{7, {1, 1, 1}}, {8, {2, 3, 4}}});
  const ets_Float2DAlt none = egp_float2DAlt(src, other, ets_RIGID);
  EXPECT_EQ(none.matE.m00E, 1.0f);
  EXPECT_EQ(none.vecE.xE, 0.0f);
  EXPECT_EQ(egp_float3DAlt(src, other, ets_LINEAR).matE.m11E, 1.0f);
  EXPECT_EQ(egp_sim(src, other), 0.0f);
}

TEST_F(GraphFitTest, FitsAndMapsFollowTheSourceOrder) {
  const egp_SpatialGraph src = face();
  ets_Float3DAlt truth;
  truth.setRigid(1.5f, 0.3f, 0.4f, ets_Float3DVec());
  truth.vecE = ets_Float3DVec(2, -1, 3);
  const egp_SpatialGraph dst = reversed(mapped(src, truth));
  const ets_Float3DAlt fit3 = egp_float3DAlt(src, dst, ets_RIGID);
  expectNear(fit3.matE, truth.matE, 1e-4f);
  const ets_Float2DAlt fit2 = egp_float2DAlt(src, dst, ets_LINEAR);
  // Exact equality is meant: the pairs come in source order, so both calls work on the same
  // numbers in the same sequence, whatever the destination's order.
  EXPECT_TRUE(fit2.matE == egp_float2DAlt(src, mapped(src, truth), ets_LINEAR).matE);
  // Both std-fit modes with three dimensions, and the pose from 2D.
  expectNear(egp_StdRigidFit().alt(src, dst).matE, truth.matE, 1e-4f);
  const ets_Float3DAlt pose = egp_StdRigidFit(false, true).alt(src, dst);
  EXPECT_TRUE(pose.matE == egp_rigidAlt2DFit(src, dst).matE);
  // Plane fit lifted to 3D: z scaled like x and y.
  ets_Float3DAlt flat;
  flat.setIdentity();
  flat.matE.setRotationZ(0.5f);
  // The factor 2 also reaches m22E, so the lifted fit must return 2 there although the x-y data
  // say nothing about z.
  flat.matE = flat.matE * 2.0f;
  const ets_Float3DAlt lifted = egp_StdRigidFit(true, true).alt(src, reversed(mapped(src, flat)));
  expectNear(lifted.matE, flat.matE, 1e-4f);
  EXPECT_EQ(errorText([&] { egp_StdRigidFit(true, false).alt(src, dst); }),
            "ert_Error ets_Float3DAlt egp_StdRigidFit::alt( const egp_SpatialGraph& "
            "srcA, const egp_SpatialGraph& dstA ) const:\nlimitSrcToXYE && "
            "!limitDstToXYE is not implemented");
  // RBF maps from the paired nodes hit the destination's nodes.
  const ege_RBFMap2D m2 = egp_rbfMap2D(src, dst, ets_RIGID, ege_RBF_LINEAR);
  EXPECT_LT((m2.map(src.position(3).xy()) - (truth * src.position(3)).xy()).norm(), 1e-3);
  const ege_RBFMap3D m3 = egp_rbfMap3D(src, dst, ets_LINEAR, ege_RBF_HAIRY_AUTO);
  EXPECT_LT((m3.map(src.position(1)) - truth * src.position(1)).norm(), 1e-3);
}

TEST_F(GraphFitTest, Similarity) {
  const egp_SpatialGraph g = face();
  EXPECT_EQ(egp_sim(g, g), 1.0f);
  // Moved by the smaller expansion: rms equals e.
  const float e = g.clusterXY(ebs_BitField(0x80000000u)).subCluster(
                       g.clusterXY(ebs_BitField(0x80000000u)),
                       kernel_testing::make<ebs_IntArr>({0, 1, 2, 3, 4}))
                      .expansion();
  ets_Float3DAlt move;
  move.setIdentity();
  // The offset has length e, since 0.36 + 0.64 = 1, so each pair is e apart and the result is e /
  // (e + e) = 0.5. A shift leaves the expansion unchanged, so swapping the arguments gives the
  // same value.
  move.vecE = ets_Float3DVec(e * 0.6f, e * 0.8f, 0);
  EXPECT_NEAR(egp_sim(g, mapped(g, move)), 0.5f, 1e-5);
  EXPECT_NEAR(egp_sim(mapped(g, move), g), 0.5f, 1e-5);
  const egp_SpatialGraph one = graph({{2, {0, 0, 0}}});
  EXPECT_EQ(egp_sim(g, one), 0.0f);
  // Both nodes share x-y and differ in z alone, so the smaller expansion is 0 despite two pairs.
  const egp_SpatialGraph stacked = graph({{0, {1, 1, 0}}, {1, {1, 1, 5}}});
  EXPECT_EQ(egp_sim(stacked, g), 0.0f);
  // The metric class: spatial graphs only.
  egp_StdGraphMetric metric;
  EXPECT_EQ(metric(g, g), 1.0f);
  egp_RawGraph raw;
  EXPECT_EQ(errorText([&] { metric.sim(raw, g); }),
            "ert_Error float egp_StdGraphMetric::sim( const egp_Graph& graph1A, "
            "const egp_Graph& graph2A ) const:\nboth graphs must be egp_SpatialGraph");
}

TEST_F(GraphFitTest, PoseAngles) {
  egp_SpatialGraph g = face();
  // Normalising columns of lengths 3, 2 and 5 leaves the identity, hence angles of exactly 0.
  g.principalMatE = ets_Float3DMat(3, 0, 0, 0, 2, 0, 0, 0, 5);  // lengths only
  EXPECT_EQ(egp_theta(g), 0.0f);
  EXPECT_EQ(egp_phi(g), 0.0f);
  EXPECT_EQ(egp_slant(g), 0.0f);
  egp_SpatialGraph tilted = g;
  tilted.principalMatE.setRotationXY(0.7f, 0.4f);
  EXPECT_NEAR(egp_theta(tilted), 0.4f, 1e-5);
  EXPECT_NEAR(egp_phi(tilted), 0.7f, 1e-5);
  EXPECT_NEAR(egp_theta(tilted, tilted), 0.0f, 1e-3);
  // g adds only column lengths, which normalisation removes, so the full tilt of 0.4 remains.
  EXPECT_NEAR(egp_theta(tilted, g), 0.4f, 1e-5);
  tilted.principalMatE = tilted.principalMatE * 4.0f;
  EXPECT_NEAR(egp_theta(tilted), 0.4f, 1e-5);
}

TEST_F(GraphFitTest, TransformMatrix) {
  // Without the far node, which would dominate the scatter.
  const egp_SpatialGraph src = graph({{0, {0, 0, 1}}, {1, {4, 0, 0}}, {2, {0, 5, -1}},
                                      {3, {3, 3, 2}}, {4, {-2, 1, 0.5f}}});
  ets_Float3DAlt rot;
  rot.setRigid(1, 0.3f, 0.9f, ets_Float3DVec(1, 1, 1));
  // Both point sets are centred first, so the translation part of rot has no influence and only
  // its matrix comes back.
  expectNear(egp_transformMat(src, mapped(src, rot), false), rot.matE, 1e-4f);
  ets_Float3DAlt shift;
  shift.setIdentity();
  shift.vecE = ets_Float3DVec(5, 6, 7);
  ets_Float3DMat id;
  id.setIdentity();
  expectNear(egp_transformMat(src, mapped(src, shift), false), id, 1e-5f);
  // Onto a flat target: completion gives a third column orthogonal to the
  // others with their mean squared length.
  ets_Float3DAlt squash;
  squash.setIdentity();
  squash.matE = rot.matE;
  squash.matE.m20E = squash.matE.m21E = squash.matE.m22E = 0;
  const egp_SpatialGraph flat = mapped(src, squash);
  const ets_Float3DMat plain = egp_transformMat(src, flat, false);
  // The third row fits the target's z to the source; that z is 0 for each node, so the row
  // vanishes.
  EXPECT_LT(std::fabs(plain.m22E), 1e-20f);
  const ets_Float3DMat done = egp_transformMat(src, flat, true);
  const ets_Float3DVec c0 = done.xCol(), c1 = done.yCol(), c2 = done.zCol();
  EXPECT_NE(c2.zE, 0.0f);
  EXPECT_NEAR(c2 * c0, 0, 1e-4);
  EXPECT_NEAR(c2 * c1, 0, 1e-4);
  EXPECT_NEAR(c2.norm2(), (c0.norm2() + c1.norm2()) / 2, 1e-4);
  // A flat source has a singular scatter: the zero matrix, also completed.
  const egp_SpatialGraph planar = mapped(src, squash);
  EXPECT_TRUE(egp_transformMat(planar, src, false) == ets_Float3DMat());
  // The first two rows are zero as well, so completion has nothing to build a third column from.
  EXPECT_TRUE(egp_transformMat(planar, planar, true) == ets_Float3DMat());
  // Sizes: arrays must match; the second graph may be longer.
  ets_Float3DVecArr four, five;
  four.size(4, false);
  five.size(5, false);
  const std::string sizeText =
      "ert_Error egp_transformMat(): position arrays have different size";
  EXPECT_EQ(errorText([&] { egp_transformMat(four, five, false); }), sizeText);
  const egp_SpatialGraph shorter =
      graph({{0, {0, 0, 1}}, {1, {4, 0, 0}}, {2, {0, 5, -1}}, {3, {3, 3, 2}}});
  // Each of the five source nodes needs a partner at its own index, and the target has only four.
  // The other way round, the fifth target node is ignored.
  EXPECT_EQ(errorText([&] { egp_transformMat(src, shorter, false); }), sizeText);
  EXPECT_EQ(errorText([&] { egp_transformMat(shorter, src, false); }), "no error");
}

TEST_F(GraphFitTest, StoredForms) {
  egp_StdRigidFit fit(true, false);
  EXPECT_EQ(kernel_testing::text(fit),
            "egp_StdRigidFit 1.00\nlimit src to xy = true\nlimit dst to xy = false\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const egp_StdRigidFit back = kernel_testing::roundTrip(fit, kind);
    EXPECT_TRUE(back.limitSrcToXYE);
    EXPECT_FALSE(back.limitDstToXYE);
  }
  // limitDstToXYE starts as true, the opposite of its default, so a read that reset the flags
  // would be noticed.
  egp_StdRigidFit kept(false, true);
  kernel_testing::ByteInStream in("egp_StdRigidFit 1.00\n", esm_IO_ASCII);
  kept.read(in);
  EXPECT_TRUE(kept.limitDstToXYE);  // no labels: flags unchanged
  EXPECT_EQ(kernel_testing::text(egp_StdGraphMetric()), "egp_StdGraphMetric 1.00\n");
  // This compiles because the converting assignment takes an ebs_Object; the class mismatch shows
  // only at run time.
  EXPECT_EQ(errorText([&] { fit = egp_StdGraphMetric(); }),
            "ert_Error ebs_Object& egp_StdRigidFit::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'egp_StdGraphMetric&' into "
            "'egp_StdRigidFit&'");
  EXPECT_TRUE(egp_StdGraphMetric() == egp_StdGraphMetric());
  ebs_ObjectPtr made;
  made.create(ebs_classOf<egp_STD_RIGID_FIT_ID>());
  EXPECT_NE(dynamic_cast<egp_StdRigidFit*>(made.ptr()), nullptr);
}

}  // namespace
