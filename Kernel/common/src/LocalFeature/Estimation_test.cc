// The two-point pose estimator, the selective graph merger and the tracer
// revisor.
#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/LocalFeature/SelectiveGraphMerger.h"
#include "Kernel/common/src/LocalFeature/TracerRevisor.h"
#include "Kernel/common/src/LocalFeature/TwoPointPoseEstimator.h"
#include "Kernel/common/src/LocalFeature/testing/FakeTracer.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class EstimationTest : public ::testing::Test {
 protected:
  void SetUp() override { e18_init(); }
};

// Nodes (id, x, y, z).
egp_SpatialGraph graph(std::initializer_list<std::initializer_list<float>> nodesA) {
  egp_SpatialGraph g;
  int32 i = 0;
  for (auto node : nodesA) {
    const float* v = node.begin();
    g.addNode();
    g.id(i, static_cast<int32>(v[0]));
    g.position(i, ets_Float3DVec(v[1], v[2], v[3]));
    ++i;
  }
  return g;
}

// A face model: eyes, mouth corners, and a point 10 in front of the nose
// (id 9) and one 10 behind it (id 8), both at the nose's x-y.
egp_SpatialGraph model() {
  return graph({{0, -10, -8, 0}, {1, 10, -8, 0}, {2, -7, 10, 0}, {3, 7, 10, 0},
                {8, 0, 0, -10}, {9, 0, 0, 10}});
}

void expectMat(const ets_Float3DMat& mA, std::initializer_list<float> valuesA, float tolA) {
  const float* v = valuesA.begin();
  const float got[9] = {mA.m00E, mA.m01E, mA.m02E, mA.m10E, mA.m11E,
                        mA.m12E, mA.m20E, mA.m21E, mA.m22E};
  for (int32 i = 0; i < 9; ++i) EXPECT_NEAR(got[i], v[i], tolA) << i;
}

TEST_F(EstimationTest, TwoPointPose) {
  // The located face: the model's x-y, frontal, shifted.
  egp_SpatialGraph located = model();
  for (int32 i = 0; i < located.numberOfNodes(); ++i) {
    located.position(i, ets_Float3DVec(located.position(i).xE + 50, located.position(i).yE + 40, 0));
  }
  vlf_TwoPointPoseEstimator estimator;
  estimator.graph1E = model();
  estimator.graph2E = model();
  estimator.id1E = 8;
  estimator.id2E = 9;
  estimator.sphericZCorrectionE = true;
  ets_Float3DMat pose;
  estimator.process(located, pose);
  expectMat(pose, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-3f);
  // Without correction and one point for both: v = 0, the zero matrix.
  estimator.sphericZCorrectionE = false;
  estimator.id2E = 8;
  pose = ets_Float3DMat(1, 1, 1, 1, 1, 1, 1, 1, 1);
  estimator.process(located, pose);
  expectMat(pose, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0f);
  // The image forms end in the graph form.
  estimator.sphericZCorrectionE = true;
  estimator.id2E = 9;
  expectMat(estimator.poseMat(located), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-3f);

  const std::string sig =
      "ert_Error void vlf_TwoPointPoseEstimator::process( const egp_SpatialGraph& "
      "graphA, ets_Float3DMat& outPoseMatA ) const:\n";
  vlf_TwoPointPoseEstimator empty;
  EXPECT_EQ(errorText([&] { empty.process(located, pose); }), sig + "missing or incorrect graph 1");
  empty.graph1E = model();
  EXPECT_EQ(errorText([&] { empty.process(located, pose); }), sig + "missing or incorrect graph 2");
  estimator.id1E = 42;
  EXPECT_EQ(errorText([&] { estimator.process(located, pose); }),
            sig + "graph 1 has no node with id 42");

  const std::string stored = text(estimator);
  EXPECT_NE(stored.find("\nid 1 =                 42\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\nspheric z correction = true\n"), std::string::npos);
  const vlf_TwoPointPoseEstimator back = roundTrip(estimator, esm_IO_BINARY);
  EXPECT_EQ(back.id2E, 9);
  EXPECT_TRUE(back.sphericZCorrectionE);
  EXPECT_EQ(errorText([&] { estimator = ebs_IntObj(1); }),
            "ert_Error ebs_Object& vlf_TwoPointPoseEstimator::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'ebs_IntObj&' into "
            "'vlf_TwoPointPoseEstimator&'");
}

TEST_F(EstimationTest, SelectiveMerge) {
  egp_SpatialGraph g1 = graph({{1, 0, 0, 0}, {2, 10, 0, 0}, {3, 20, 0, 0}});
  egp_SpatialGraph g2 = graph({{3, 20, 10, 0}, {2, 10, 10, 0}, {4, 40, 10, 0}, {5, 50, 10, 0}});
  g2.principalMatE = ets_Float3DMat(3, 0, 0, 0, 3, 0, 0, 0, 3);
  vlf_SelectiveGraphMerger merger;
  for (int32 id : {1, 2, 5}) merger.idArr1E.add(id);  // 5 is not in g1
  for (int32 id : {2, 4}) merger.idArr2E.add(id);
  const struct {
    float node, mat;
    float y2;  // node 2's blended y
    float m;   // the matrix diagonal
  } cases[] = {{0, 0, 0, 1}, {1, 1, 10, 3}, {0.5f, 0.25f, 5, 1.5f}};
  for (const auto& c : cases) {
    merger.nodeBalanceE = c.node;
    merger.matBalanceE = c.mat;
    const egp_SpatialGraph out = merger.merge(g1, g2);
    ASSERT_EQ(out.numberOfNodes(), 3);
    EXPECT_EQ(out.id(0), 1);
    EXPECT_EQ(out.id(1), 2);
    EXPECT_EQ(out.id(2), 4);  // g2's own node last, as it was
    EXPECT_EQ(out.position(0).yE, 0.0f);
    EXPECT_EQ(out.position(1).yE, c.y2);
    EXPECT_EQ(out.position(2).xE, 40.0f);
    EXPECT_EQ(out.principalMatE.m00E, c.m);
    EXPECT_EQ(out.principalMatE.m01E, 0.0f);
  }
  vlf_SelectiveGraphMerger none;
  none.matBalanceE = 1;
  egp_SpatialGraph out = g1;
  none.merge(out, g2, out);  // the result may be an input
  EXPECT_EQ(out.numberOfNodes(), 0);
  EXPECT_EQ(out.principalMatE.m11E, 3.0f);

  const std::string stored = text(merger);
  EXPECT_NE(stored.find("\nmat balance =  0.25\nnode balance = 0.5\n"), std::string::npos) << stored;
  vlf_SelectiveGraphMerger partial;
  partial.matBalanceE = 0.75f;
  kernel_testing::ByteInStream in("vlf_SelectiveGraphMerger 1.00 node balance = 0.1", esm_IO_ASCII);
  partial.read(in);
  EXPECT_EQ(partial.matBalanceE, 0.75f);
  EXPECT_EQ(partial.nodeBalanceE, 0.1f);
  const vlf_SelectiveGraphMerger back = roundTrip(merger, esm_IO_BINARY);
  EXPECT_EQ(back.idArr1E.size(), 3);
  EXPECT_EQ(back.matBalanceE, 0.25f);
}

// A dark 80 x 60 image with one bright pixel at (xA, yA).
eim_ByteImage planted(int32 xA, int32 yA) {
  eim_ByteImage im(80, 60, false);
  im.init(10);
  im.pixels()[yA * 80 + xA] = 250;
  return im;
}

// The fake tracer's eyes placed around (40, 33): its patch centre.
egp_SpatialGraph tracked() { return graph({{0, 35, 30, 0}, {1, 45, 30, 0}}); }

vlf_TracerRevisor revisor(int32 stagesA) {
  e18_FakeTracer main;
  main.stagesE = stagesA;
  vlf_TracerRevisor r;
  r.mainTracerE = main;
  return r;
}

TEST_F(EstimationTest, TracerRevisor) {
  // Confidence 3 at stage 2: 0.5, whatever the post tracer adds.
  vlf_TracerRevisor r = revisor(2);
  e18_FakeTracer post;
  post.stagesE = 7;
  r.postTracerE = post;
  egp_SpatialGraph out;
  EXPECT_FLOAT_EQ(r.process(planted(40, 33), tracked(), out), 0.5f);
  ASSERT_EQ(out.numberOfNodes(), 2);
  EXPECT_NEAR(out.position(0).xE, 35, 1e-3f);
  EXPECT_NEAR(out.position(1).yE, 30, 1e-3f);
  EXPECT_NEAR(out.principalMatE.m00E, 1, 1e-6f);

  // Rejected (target far away): with min stage -1 the face is lost and the
  // output untouched; at stage = min stage it counts, and c = -distance is
  // returned as it is.
  vlf_TracerRevisor strict = revisor(2);
  const egp_SpatialGraph before = graph({{7, 1, 2, 3}});
  out = before;
  EXPECT_EQ(strict.process(planted(70, 10), tracked(), out), -1.0f);
  ASSERT_EQ(out.numberOfNodes(), 1);
  EXPECT_EQ(out.id(0), 7);
  strict.minStageE = 0;
  const float c = strict.process(planted(50, 33), tracked(), out);
  EXPECT_NEAR(c, -10.0f, 1e-3f);  // 10 patch pixels away (c / (1 + c) would be 1.11)

  eim_FloatImage floats(10, 10, false);
  EXPECT_EQ(errorText([&] { r.process(floats, tracked(), out); }),
            "ert_Error float vtr_Revisor::process( const eim_Image& imageA, const "
            "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const:imageA "
            "(eim_FloatImage) must be eim_ByteImage\n");
  EXPECT_FALSE(r.setSensitivity(0.7f));
  vlf_TracerRevisor wrong;
  wrong.mainTracerE = ebs_IntObj(3);
  EXPECT_NE(errorText([&] { wrong.registerShared(ebs_IntObj(1)); }).find("not a vlf_Tracer"),
            std::string::npos);
  r.registerShared(ebs_IntObj(1));
  r.clearShared(ebs_IntObj(1));

  r.minStageE = 3;
  EXPECT_NE(text(r).find("\n\tmin stage =       3\n}"), std::string::npos) << text(r);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_TracerRevisor back = roundTrip(r, kind);
    EXPECT_EQ(back.minStageE, 3);
    EXPECT_TRUE(back.postTracerE.get()->is(e18_FAKE_TRACER_ID));
  }
  EXPECT_EQ(readText<vlf_TracerRevisor>("vlf_TracerRevisor 1.00 { min stage = 4 }").minStageE, 4);
  EXPECT_TRUE(r == vlf_TracerRevisor());
}

}  // namespace
