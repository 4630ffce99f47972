/*
 * Checks the motion corrector by feeding it frames by hand: graphOf builds the nodes, frame puts
 * them with a time stamp into a data carrier, and step runs the module and hands back the graph it
 * left there. The corrector keeps its history in its own state between calls, so the order of the
 * step calls is part of each check, and the graph from one step is usually the input of the next.
 * Small trackers with a known motion make the expected momenta computable by hand or with Eigen.
 */
#include "Kernel/common/src/processing_modules/MotionCor.h"

#include <Eigen/Dense>

#include <string>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/ModuleList.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// A tracker that moves every node by a fixed shift, or node i by
// shift * (i + 1) * (x position) when linear: a motion that varies over the
// image plane.
class ShiftTracker : public epi_Module {
 public:
  ets_Float3DVec shiftE;
  explicit ShiftTracker(const ets_Float3DVec& shiftA) : shiftE(shiftA) {
    processApprovedOnlyE = false;
  }
  void inProcess() const override {
    egp_SpatialGraph& graph = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
      // A reference into the carrier's own graph, so the corrector finds the moved nodes there
      // once this step returns.
      ets_Float3DVec& p = graph.position(i);
      p = ets_Float3DVec(p.xE + shiftE.xE, p.yE + shiftE.yE, p.zE + shiftE.zE);
    }
  }
};

egp_SpatialGraph graphOf(int32 nA) {
  egp_SpatialGraph graph;
  for (int32 i = 0; i < nA; ++i) {
    graph.addNode();
    graph.id(i, i);
    // For six nodes x is 10, 17, 24, 31, 38, 45 and y is 20, 23, 32, 32, 23, 20. The bend keeps
    // the nodes off one line, which the fit of a linear field needs.
    graph.position(i, ets_Float3DVec(10.0f + 7 * i, 20.0f + 3 * (i * i % 5), 1));
  }
  return graph;
}

epi_MotionCor corrector(const ets_Float3DVec& shiftA) {
  epi_MotionCor module;
  module.processApprovedOnlyE = false;
  // Half of the last motion is carried over: a tracker shift of 4 gives a momentum of 2.
  module.factorE = 0.5f;
  ebs_ObjectPtr tracker;
  tracker.adopt(new ShiftTracker(shiftA));
  module.processModuleRefE.ptr() = tracker;
  return module;
}

// The image info goes in as well because the corrector refuses a carrier without it. With the
// default time all frames have the same stamp.
epi_CommonDCR frame(const egp_SpatialGraph& graphA, double timeA = 0) {
  epi_CommonDCR carrier;
  eim_ImageInfo info;
  info.acquisitionTimeE = ebs_Time(timeA, true);
  carrier.set(epi_MAIN_IMAGE_INFO, info);
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graphA);
  return carrier;
}

// Runs the module on a frame holding graphA; the corrected graph.
egp_SpatialGraph step(const epi_MotionCor& moduleA, const egp_SpatialGraph& graphA,
                      double timeA = 0) {
  // The graph is returned as a copy, since the carrier ends with this call. What must last until
  // the next frame lives in moduleA, although it is passed as const.
  epi_CommonDCR carrier = frame(graphA, timeA);
  moduleA.in(carrier);
  return carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
}

float xOf(const egp_SpatialGraph& gA, int32 iA) { return gA.position(iA).xE; }

class MotionCorTest : public ::testing::Test {
 protected:
  // Runs before each test, so epi_init is called several times in one process.
  void SetUp() override { epi_init(); }
};

// A momentum needs the motion between two frames, so frame 3 is the first that can be moved before
// tracking.
TEST_F(MotionCorTest, PredictsFromTheThirdFrameOnAndOnlyTheSelectedNodes) {
  const epi_MotionCor module = [] {
    epi_MotionCor m = corrector(ets_Float3DVec(4, -2, 1));
    m.selectGroupBfE = ebs_BitField(0x1u);
    return m;
  }();
  egp_SpatialGraph g = graphOf(4);
  // Node 1 gets bit 0x2, which shares nothing with the module's mask 0x1, so it is tracked but not
  // predicted.
  for (int32 i = 0; i < 4; ++i) g.groupBF(i, ebs_BitField(i == 1 ? 0x2u : 0x1u));
  const egp_SpatialGraph g1 = step(module, g);
  EXPECT_FLOAT_EQ(xOf(g1, 0), xOf(g, 0) + 4);  // tracked only
  const egp_SpatialGraph g2 = step(module, g1);
  EXPECT_FLOAT_EQ(xOf(g2, 0), xOf(g, 0) + 8);  // still no prediction
  // Momentum 0.5 * (4, -2, 1) moves the selected nodes before tracking.
  epi_CommonDCR carrier = frame(g2);
  // Called directly and not through step, because the image info in the carrier is checked too.
  module.in(carrier);
  const egp_SpatialGraph& g3 = carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  // Two tracked frames give 8, the momentum adds 0.5 * 4 = 2 and the third tracking 4, together
  // 14. In y the sum is -4 - 1 - 2 = -7, in z it is 2 + 0.5 + 1 = 3.5.
  EXPECT_FLOAT_EQ(xOf(g3, 0), xOf(g, 0) + 14);
  EXPECT_FLOAT_EQ(g3.position(0).yE, g.position(0).yE - 7);
  EXPECT_FLOAT_EQ(g3.position(0).zE, g.position(0).zE + 3.5f);
  EXPECT_FLOAT_EQ(xOf(g3, 1), xOf(g, 1) + 12);  // not predicted
  // The mask has all bits set, so the box must span the unselected node 1 as well.
  EXPECT_EQ(carrier.imageInfo(epi_MAIN_IMAGE_INFO).boundingBoxE,
            g3.boundingBoxXY(ebs_BitField(0xFFFFFFFFu)));
  // A new sequence starts over.
  module.reset();
  EXPECT_FLOAT_EQ(xOf(step(module, g), 0), xOf(g, 0) + 4);
}

TEST_F(MotionCorTest, TimeScalingOnlyForStrictlyRisingTimes) {
  struct Case {
    double t3;
    float expectedShift;  // of node 0 at frame 3, relative to the input
  } cases[] = {{4.0, 4 + 2 * 2}, {2.0, 4 + 2}, {1.5, 4 + 2}};
  for (const Case& c : cases) {
    // A new corrector for each case, so that no stamps or momenta carry over.
    epi_MotionCor module = corrector(ets_Float3DVec(4, 0, 0));
    module.useTimeStampsE = true;
    const egp_SpatialGraph g1 = step(module, graphOf(3), 1.0);
    const egp_SpatialGraph g2 = step(module, g1, 2.0);
    const egp_SpatialGraph g3 = step(module, g2, c.t3);
    EXPECT_FLOAT_EQ(xOf(g3, 0) - xOf(g2, 0), c.expectedShift) << c.t3;
  }
}

TEST_F(MotionCorTest, Refusals) {
  const epi_MotionCor module = corrector(ets_Float3DVec(1, 0, 0));
  // Two frames of four nodes leave four stored momenta, which the five-node frame below cannot be
  // matched to.
  const egp_SpatialGraph g2 = step(module, step(module, graphOf(4)));
  epi_CommonDCR carrier = frame(graphOf(5));
  EXPECT_NE(errorText([&] { module.in(carrier); })
                .find("epi_MotionCor::applyMomenta(): incoming graph has 5 nodes, "
                      "but size of stored momentum array is 4 "),
            std::string::npos);
  epi_MotionCor other = corrector(ets_Float3DVec(1, 0, 0));
  other.outGraphIdE = epi_TEMP_SPATIAL_GRAPH;
  carrier = frame(graphOf(4));
  EXPECT_NE(errorText([&] { other.in(carrier); })
                .find("void epi_MotionCor::initDCR() const: cannot write result to "
                      "graph object of type 'epi_TEMP_SPATIAL_GRAPH'"),
            std::string::npos);
  epi_MotionCor bare;
  bare.processApprovedOnlyE = false;
  EXPECT_NE(errorText([&] { bare.in(carrier); })
                .find("cannot do motion correction, no tracking module accessible "),
            std::string::npos);
  epi_CommonDCR noInfo;
  noInfo.set(epi_MAIN_SPATIAL_GRAPH, graphOf(2));
  // This module has no tracker either, so getting this message shows that the image info is
  // checked before the tracker.
  EXPECT_NE(errorText([&] { bare.in(noInfo); })
                .find("void epi_MotionCor::initDCR() const: input image info "
                      "'epi_MAIN_IMAGE_INFO' not found in data carrier"),
            std::string::npos);
}

// A tracker whose motion is linear over the image plane: node at (x, y)
// moves by (0.1 x + 2, -0.05 y + 0.02 x - 1).
class FieldTracker : public epi_Module {
 public:
  FieldTracker() { processApprovedOnlyE = false; }
  void inProcess() const override {
    egp_SpatialGraph& graph = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
      ets_Float3DVec& p = graph.position(i);
      // The new vector is built from the old p before the assignment, so the y part uses the
      // unmoved x. The 0.3 changes sign from node to node, which keeps the motion from being
      // purely linear.
      p = ets_Float3DVec(p.xE + 0.1f * p.xE + 2 + (i % 2 ? 0.3f : -0.3f),
                         p.yE - 0.05f * p.yE + 0.02f * p.xE - 1, p.zE + i);
    }
  }
};

TEST_F(MotionCorTest, CollectiveMotionIsTheLeastSquaresField) {
  epi_MotionCor module;
  module.processApprovedOnlyE = false;
  module.estCollectiveMotionE = true;
  // With factor 1 the stored momentum is the fitted motion itself and can be compared unscaled.
  module.factorE = 1.0f;
  ebs_ObjectPtr tracker;
  tracker.adopt(new FieldTracker());
  module.processModuleRefE.ptr() = tracker;
  const egp_SpatialGraph g = graphOf(6);
  const egp_SpatialGraph g1 = step(module, g);
  step(module, g1);
  // The measured momenta of frame 2, fitted with Eigen: mean plus the
  // least-squares linear map of the centred positions onto the residuals.
  const int32 n = 6;
  Eigen::MatrixXd d(n, 2), m(n, 3);
  FieldTracker field;
  epi_CommonDCR moved = frame(g1);
  // Moves the same input as the second step with the same tracker, which gives the measured motion
  // apart from the corrector.
  field.in(moved);
  const egp_SpatialGraph& after = moved.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  for (int32 i = 0; i < n; ++i) {
    d.row(i) << g1.position(i).xE, g1.position(i).yE;
    const ets_Float3DVec a = after.position(i), b = g1.position(i);
    m.row(i) << a.xE - b.xE, a.yE - b.yE, a.zE - b.zE;
  }
  const Eigen::RowVector3d mean = m.colwise().mean();
  // With centred positions the constant part of the fit is just the mean motion, so a 2x2 linear
  // part is all that is left to solve for.
  d.rowwise() -= d.colwise().mean();
  const Eigen::MatrixXd r = m.leftCols(2).rowwise() - mean.leftCols(2);
  const Eigen::MatrixXd a = d.colPivHouseholderQr().solve(r);  // 2x2
  const Eigen::MatrixXd expected = (d * a).rowwise() + mean.leftCols(2);
  for (int32 i = 0; i < n; ++i) {
    const ets_Float3DVec& got = module.stateE.momentumArrE[i];
    EXPECT_NEAR(got.xE, expected(i, 0), 1e-3) << i;
    EXPECT_NEAR(got.yE, expected(i, 1), 1e-3) << i;
    // The depth is not fitted: each node gets the mean, here (0 + 1 + 2 + 3 + 4 + 5) / 6 = 2.5.
    EXPECT_NEAR(got.zE, mean(2), 1e-4) << i;
  }
  // Nodes on one line leave no field to fit: the measured momenta stay.
  epi_MotionCor line = corrector(ets_Float3DVec(2, 1, 0));
  line.estCollectiveMotionE = true;
  egp_SpatialGraph flat = graphOf(3);
  // With y = 5 at each node the centred y is 0 and the 2x2 system is singular. The shift (2, 1)
  // times the factor 0.5 gives the expected (1, 0.5).
  for (int32 i = 0; i < 3; ++i) flat.position(i, ets_Float3DVec(float(i), 5, 0));
  step(line, step(line, flat));
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(line.stateE.momentumArrE[i].xE, 1.0f) << i;
    EXPECT_FLOAT_EQ(line.stateE.momentumArrE[i].yE, 0.5f) << i;
  }
}

TEST_F(MotionCorTest, StoredFormsAndSearch) {
  e29_init();
  epi_MotionCor module;
  module.factorE = 0.75f;
  module.useTimeStampsE = true;
  module.estCollectiveMotionE = true;
  module.processModuleRefE.ptr() = ebs_ObjectPtr(e29_FakeModule(7, 0.5f).clone());
  const std::string stored = text(module);
  EXPECT_NE(stored.find("epi_MotionCor version =  2.03 \n"), std::string::npos)
      << stored;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(module, kind), kind), text(module, kind)) << kind;
  }
  EXPECT_TRUE(roundTrip(module, esm_IO_ASCII) == module);
  kernel_testing::ByteInStream in(stored, esm_IO_ASCII);
  epi_MotionCorPtr ptr;
  ptr.load(in);
  ASSERT_NE(ptr.ptr(), nullptr);
  EXPECT_EQ(text(*ptr.ptr()), stored);
  // 2.02 text carries a dropped motion model line.
  std::string old = stored;
  // Were a search string absent, std::string would throw out_of_range here, so a changed text
  // layout cannot slip through.
  old.replace(old.find("2.03"), 4, "2.02");
  old.insert(old.find("factor ="), "motion correction mode = epi_FLX_MOMENTUM\n");
  EXPECT_EQ(text(readText<epi_MotionCor>(old)), stored);
  // The state on its own.
  epi_MotionCorState state;
  state.seqCountE = 2;
  state.timeQE = 1.5;
  state.inSpatialGraphE = graphOf(3);
  state.momentumArrE.size(3, false);
  for (int32 i = 0; i < 3; ++i) state.momentumArrE[i] = ets_Float3DVec(i, 1, 0);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const epi_MotionCorState back = roundTrip(state, kind);
    EXPECT_EQ(text(back, kind), text(state, kind));
    // prevPosArrE was left empty before writing, so its three entries must come from the graph on
    // reading. The size is asserted first because the next line indexes the array.
    ASSERT_EQ(back.prevPosArrE.size(), 3);
    EXPECT_EQ(back.prevPosArrE[2], state.inSpatialGraphE.position(2));
  }
  // The search looks inside the corrector's tracking module.
  epi_ModuleList list;
  list.add(module);
  const ebs_ClassId& fake = ebs_classOf<e29_FAKE_MODULE_ID>();
  // The last argument counts matches from 0: the single fake module is found at 0, and 1 gives
  // null.
  const epi_ModulePtr found = epi_recSearchModulePtr(list, fake, 0);
  ASSERT_FALSE(found.isNull());
  EXPECT_EQ(dynamic_cast<const e29_FakeModule&>(*found).tagE, 7);
  EXPECT_TRUE(epi_recSearchModulePtr(list, fake, 1).isNull());
}

}  // namespace
