/*
 * Checks the rigid and rigid-planar pose filters: the fit against an independent solution, the
 * smoothing arithmetic, degenerate input and both stream forms. The cases pose one small model
 * graph, run process or predict on it, and compare the output graph and the values left in
 * channelE. A filter without scalar filters serves as the yardstick for a filtered one, because
 * its channels are the raw fit. Each case calls vtr_init before it builds a filter.
 */
#include <cmath>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tracker/Functions.h"
#include "Kernel/common/src/Tracker/Range.h"
#include "Kernel/common/src/Tracker/RigidFilter.h"
#include "Kernel/common/src/Tracker/RigidPlanarFilter.h"
#include "Kernel/common/src/Tracker/testing/Frames.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

using vtr_testing::graphOf;

// A face-like model, not centred and not flat.
egp_SpatialGraph model() {
  // The nodes' mean is about (20, 18.2, 2.3), so a skipped centring step would show in the
  // results.
  return graphOf({{10, 10, 2}, {30, 10, 2}, {20, 20, 8}, {12, 32, 1},
                  {28, 32, 1}, {20, 5, 0}});
}

// The model turned, scaled and moved, with a little noise.
egp_SpatialGraph measured(const ets_Float3DVec& anglesA, float scaleA,
                          const ets_Float3DVec& shiftA) {
  egp_SpatialGraph g = model();
  const ets_Float3DMat r = vde_poseMat(anglesA, vde_EULER_CONVENTION_1);
  for (int32 i = 0; i < g.numberOfNodes(); ++i) {
    // Gives -0.1, 0, 0.1, -0.05, 0.05 and -0.1 for the six nodes: repeatable noise that keeps the
    // fit from being exact. It is added after the scaling, so its size does not depend on scaleA.
    const float wobble = 0.05f * static_cast<float>((i * 7) % 5 - 2);
    g.position(i, r * g.position(i) * scaleA + shiftA +
                      ets_Float3DVec(wobble, -wobble, wobble));
  }
  return g;
}

// These start values keep the filter's gains to simple fractions, which the confidence test below
// works out by hand.
vtr_KalmanScalarFilter kalman() {
  vtr_KalmanScalarFilter k;
  k.pInitE = ets_Float3DVec(1, 1, 0);
  k.rE = 1;
  return k;
}

template <class F>
F withAllFilters(F filterA) {
  // Each channel gets a filter of its own; a shared one would mix the tracks of different
  // channels.
  for (ebs_ObjectRef& f : filterA.filterE) f = kalman();
  return filterA;
}

// With no scalar filters process passes the measured channels straight to pose, so the output can
// be held against a similarity solved by other code.
TEST(RigidFilterTest, WithoutScalarFiltersTheOutputIsTheLeastSquaresPose) {
  vtr_init();
  vtr_RigidFilter f;
  f.refGraphE = model();
  const egp_SpatialGraph in = measured(ets_Float3DVec(10, -20, 15), 1.7f,
                                       ets_Float3DVec(200, 120, 30));
  egp_SpatialGraph out;
  EXPECT_EQ(f.process(0.8f, 1.0, in, out), 0.8f);

  // The reference: Eigen's least-squares similarity of the centred model.
  const egp_SpatialGraph ref = model();
  const ets_Float3DVec c = ref.center(vtr_allNodesG);
  const int n = ref.numberOfNodes();
  Eigen::Matrix3Xd src(3, n), dst(3, n);
  for (int i = 0; i < n; ++i) {
    const ets_Float3DVec p = ref.position(i) - c;
    src.col(i) << p.xE, p.yE, p.zE;
    dst.col(i) << in.position(i).xE, in.position(i).yE, in.position(i).zE;
  }
  const Eigen::Matrix4d t = Eigen::umeyama(src, dst, true);
  const Eigen::Matrix3d cr = t.topLeftCorner<3, 3>();
  // cr is a rotation times the scale, so its determinant is the scale cubed and dividing by the
  // cube root leaves the rotation.
  const double scale = std::cbrt(cr.determinant());
  const Eigen::Matrix3d r = cr / scale;
  // The filter uses the exponent 0.333, not 1/3. Near scale 1.7 the two differ by about 0.0009,
  // which over an offset of 10 already exceeds the 2e-3 tolerance below.
  const double outScale = std::pow(scale * scale * scale, 0.333f);
  ASSERT_EQ(out.numberOfNodes(), n);
  for (int i = 0; i < n; ++i) {
    // The z shift is 0 because pose drops the fitted depth, although the input was moved by 30.
    const Eigen::Vector3d expected =
        outScale * r * src.col(i) + Eigen::Vector3d(t(0, 3), t(1, 3), 0);
    EXPECT_NEAR(out.position(i).xE, expected.x(), 2e-3) << i;
    EXPECT_NEAR(out.position(i).yE, expected.y(), 2e-3) << i;
    EXPECT_NEAR(out.position(i).zE, expected.z(), 2e-3) << i;
  }
  EXPECT_NEAR(std::exp(f.channelE[vtr_RigidFilter::SCALE]), outScale, 1e-4);
  // Roll is in degrees here; the tolerance leaves room for the noise.
  EXPECT_NEAR(f.channelE[vtr_RigidFilter::ROLL], 15, 0.2);
}

TEST(RigidFilterTest, PredictBeforeProcessGivesTheCentredReference) {
  vtr_init();
  vtr_RigidFilter f = withAllFilters(vtr_RigidFilter());
  f.refGraphE = model();
  egp_SpatialGraph out;
  EXPECT_EQ(f.predict(3.0, out), 0);
  const ets_Float3DVec c = out.center(vtr_allNodesG);
  EXPECT_NEAR(c.xE, 0, 1e-5);
  EXPECT_NEAR(c.yE, 0, 1e-5);
  EXPECT_NEAR(c.zE, 0, 1e-5);
  // Nodes 0 and 1 lie at x 10 and 30, so a gap of 20 shows that the reference was moved but
  // neither scaled nor turned.
  EXPECT_NEAR(out.position(1).xE - out.position(0).xE, 20, 1e-5);

  vtr_RigidFilter none;
  EXPECT_EQ(errorText([&] { none.predict(0.0, out); }),
            "ert_Error float vtr_RigidFilter::predict( double timeA, "
            "egp_SpatialGraph& outGraphA ) const:\nreference graph missing");
  // out is both input and output here; the missing reference throws before either is used.
  EXPECT_EQ(errorText([&] { none.process(1, 0.0, out, out); }),
            "ert_Error float vtr_RigidFilter::process( float confidenceA, "
            "double timeStampA, const egp_SpatialGraph& inGraphA, "
            "egp_SpatialGraph& outGraphA ) const:\nreference graph missing");
}

// Each step of a filtered track: the first frame after a reset is the
// exact fit, later frames are smoothed with the weight smoothness / c, and
// setSmoothness restarts the filters.
TEST(RigidFilterTest, FiltersStartAfreshAndWeighByConfidence) {
  vtr_init();
  vtr_RigidFilter f = withAllFilters(vtr_RigidFilter());
  f.refGraphE = model();
  vtr_RigidFilter plain;
  plain.refGraphE = model();
  // The two frames differ only by 10 in x and carry the same noise, so X is the one channel that
  // has to move.
  const egp_SpatialGraph a = measured(ets_Float3DVec(0, 0, 0), 1, ets_Float3DVec(100, 100, 0));
  const egp_SpatialGraph b = measured(ets_Float3DVec(0, 0, 0), 1, ets_Float3DVec(110, 100, 0));
  egp_SpatialGraph out, fit;
  f.process(1, 0.0, a, out);
  plain.process(1, 0.0, a, fit);
  EXPECT_NEAR(vtr_plainSim(out, fit), 1, 1e-5);

  // x: p00' = 2, s = w + 2; c = 0.5 doubles the weight to 2.
  const float x0 = f.channelE[vtr_RigidFilter::X];
  f.process(0.5f, 1.0, b, out);
  plain.process(0.5f, 1.0, b, fit);
  const float measuredX = plain.channelE[vtr_RigidFilter::X];
  // The gain is 2 / (2 + 2) = 0.5, so a measured step of 10 moves the filtered x by 5.
  EXPECT_NEAR(f.channelE[vtr_RigidFilter::X], x0 + 0.5f * (measuredX - x0), 1e-3);
  // Predicting two frames on follows the filtered rate; it changes nothing.
  egp_SpatialGraph ahead;
  EXPECT_EQ(f.predict(3.0, ahead), 0.5f);
  // The rate's gain is 1 / 4, so the step of 10 gives a rate of 2.5, and going from time 1 to time
  // 3 adds 5.
  EXPECT_NEAR(ahead.center(vtr_allNodesG).xE,
              f.channelE[vtr_RigidFilter::X] + 2 * 0.25f * (measuredX - x0), 1e-3);

  f.setSmoothness(2);
  EXPECT_TRUE(f.resetPendingE);
  // Confidence 0 makes the weight the smoothness itself. After the restart frame a comes back as
  // measured, with no pull from the earlier track.
  f.process(0.0f, 2.0, a, out);
  plain.process(0.0f, 2.0, a, fit);
  EXPECT_NEAR(vtr_plainSim(out, fit), 1, 1e-5);
}

TEST(RigidFilterTest, DegenerateFitFeedsNoFilter) {
  vtr_init();
  vtr_RigidFilter f = withAllFilters(vtr_RigidFilter());
  f.refGraphE = model();
  egp_SpatialGraph out;
  // All nodes on one point: determinant 0.
  const egp_SpatialGraph collapsed = graphOf(std::vector<ets_Float3DVec>(6, {5, 5, 5}));
  f.process(1, 0.0, collapsed, out);  // nothing to start from yet
  // Were the flag cleared by a failed fit, the next good frame would not restart the filters.
  EXPECT_TRUE(f.resetPendingE);
  EXPECT_NEAR(out.center(vtr_allNodesG).xE, 0, 1e-5);

  const egp_SpatialGraph good = measured(ets_Float3DVec(5, 5, 5), 1.2f, ets_Float3DVec(50, 60, 0));
  f.process(1, 1.0, good, out);
  egp_SpatialGraph predicted;
  // Taken before the bad frames and for the same time 2.0, so it is what both of them have to
  // reproduce.
  f.predict(2.0, predicted);
  egp_SpatialGraph broken = good;
  // One NaN coordinate makes the fit non-finite, a different way to be refused than the zero
  // determinant of the collapsed graph.
  broken.position(2).xE = std::nanf("");
  egp_SpatialGraph viaCollapsed, viaBroken;
  EXPECT_EQ(f.process(0.7f, 2.0, collapsed, viaCollapsed), 0.7f);
  f.process(1, 2.0, broken, viaBroken);
  for (int32 i = 0; i < 6; ++i) {
    vtr_KalmanScalarFilter& k = static_cast<vtr_KalmanScalarFilter&>(*f.filterE[i].get());
    EXPECT_TRUE(std::isfinite(k.valueE)) << i;
    // The time of the good frame shows that no update at 2.0 reached the filter, which a finite
    // value alone would not prove.
    EXPECT_EQ(k.lastTimeE, 1.0) << i;
  }
  EXPECT_NEAR(vtr_plainSim(viaCollapsed, predicted), 1, 1e-5);
  EXPECT_NEAR(vtr_plainSim(viaBroken, predicted), 1, 1e-5);
}

TEST(RigidPlanarFilterTest, QuarterTurnIsMeasuredInRadiansAndDepthScales) {
  vtr_init();
  vtr_RigidPlanarFilter f;
  f.refGraphE = model();
  egp_SpatialGraph in = model();
  in.rotateZ(std::acos(-1.0) / 2, in.center(vtr_allNodesG), vtr_allNodesG);
  in.scale(2, vtr_allNodesG);
  egp_SpatialGraph out;
  f.process(1, 0.0, in, out);
  // A quarter turn is pi / 2: the planar roll is in radians, the rigid filter's in degrees.
  EXPECT_NEAR(f.channelE[vtr_RigidPlanarFilter::ROLL], 1.5707964f, 1e-5);
  const float s = std::exp(f.channelE[vtr_RigidPlanarFilter::SCALE]);
  // Doubling both axes gives a 2D determinant of 4, and the channel holds the log of 4^0.333, so s
  // is about 1.587.
  EXPECT_NEAR(s, std::pow(4.0f, 0.333f), 1e-4);
  egp_SpatialGraph centred = model();
  centred.move(ets_Float3DVec() - centred.center(vtr_allNodesG), vtr_allNodesG);
  for (int32 i = 0; i < out.numberOfNodes(); ++i) {
    EXPECT_NEAR(out.position(i).zE, centred.position(i).zE * s, 1e-4) << i;
    // Output offsets from the centre are s / 2 times the input's, so the difference is s / 2 - 1,
    // about -0.21, of each offset.
    EXPECT_NEAR(out.position(i).xE - in.position(i).xE,
                (s / 2 - 1) * (in.position(i).xE - in.center(vtr_allNodesG).xE), 1e-3);
  }
}

TEST(PoseFilterStreamTest, FormsVersionsAndRefusals) {
  vtr_init();
  vtr_RigidFilter f = withAllFilters(vtr_RigidFilter());
  f.refGraphE = model();
  // One empty slot covers the NULL form and shows that an unfiltered channel stays so after
  // reading.
  f.filterE[vtr_RigidFilter::PAN].free();
  f.smoothnessE = 0.25f;
  const std::string t = text(f);
  for (const char* line :
       {"vtr_RigidFilter 1.01\nref graph =    ebs_ObjectRef to egp_SpatialGraph",
        "\nx filter =     ebs_ObjectRef to vtr_KalmanScalarFilter",
        "\nscale filter = ebs_ObjectRef", "\nroll filter =  ebs_ObjectRef",
        "\npan filter =   ebs_ObjectRef to NULL", "\ntilt filter =  ebs_ObjectRef",
        "\nsmoothness = 0.25\n"}) {
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  }
  EXPECT_LT(t.find("roll filter"), t.find("pan filter"));
  EXPECT_LT(t.find("pan filter"), t.find("tilt filter"));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtr_RigidFilter back = roundTrip(f, kind);
    // Compared in binary for both kinds, so a float that lost digits in the text form would show.
    EXPECT_EQ(text(back, esm_IO_BINARY), text(f, esm_IO_BINARY));
    EXPECT_TRUE(back.filterE[vtr_RigidFilter::PAN].empty());
    EXPECT_FALSE(back.filterE[vtr_RigidFilter::TILT].empty());
  }

  // Version 1.00: text as 1.01, binary with a second version word.
  std::string old = t;
  // find stops at the first match, which is the filter's own version, ahead of the objects nested
  // in it.
  old.replace(old.find("1.01"), 4, "1.00");
  EXPECT_EQ(readText<vtr_RigidFilter>(old).smoothnessE, 0.25f);
  const std::string bin = text(f, esm_IO_BINARY);
  // The version 101 as a little-endian word. The length is given because the zero bytes would
  // otherwise end the string.
  const std::string v101("\x65\0\0\0", 4);
  const size_t at = bin.find(v101);
  ASSERT_NE(at, std::string::npos);
  std::string bin100 = bin;
  // The header now says 100 and the old word follows it, so readData has to take the extra word
  // before the graph.
  bin100.replace(at, 4, std::string("\x64\0\0\0", 4) + v101);
  const vtr_RigidFilter fromOld = readText<vtr_RigidFilter>(bin100, esm_IO_BINARY);
  EXPECT_EQ(text(fromOld, esm_IO_BINARY), bin);

  // Another class where a scalar filter belongs.
  vtr_RigidFilter wrong;
  // Assigning and writing accept this object; the refusal comes on reading.
  wrong.filterE[vtr_RigidFilter::X] = vtr_Range(0, 1);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_NE(errorText([&] { readText<vtr_RigidFilter>(text(wrong, kind), kind); })
                  .find("the x filter is a vtr_Range, not a vtr_ScalarFilter"),
              std::string::npos);
  }

  vtr_RigidPlanarFilter planar = withAllFilters(vtr_RigidPlanarFilter());
  const std::string pt = text(planar);
  // The reference graph was left empty: a filter that cannot process yet can still be stored.
  EXPECT_NE(pt.find("vtr_RigidPlanarFilter 1.00\nref graph =    ebs_ObjectRef to NULL"), std::string::npos) << pt;
  EXPECT_NE(pt.find("\nroll filter =  ebs_ObjectRef"), std::string::npos);
  EXPECT_EQ(pt.find("pan filter"), std::string::npos);
  EXPECT_EQ(text(roundTrip(planar, esm_IO_BINARY), esm_IO_BINARY),
            text(planar, esm_IO_BINARY));
}

}  // namespace
