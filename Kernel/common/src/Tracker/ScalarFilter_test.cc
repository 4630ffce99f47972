/*
 * Exercises the Kalman scalar filter through its public fields, so covariances and rate are
 * checked as well as the returned value. Small steps are worked by hand, copying and streaming are
 * shown to carry the configuration without the state, and a long random run is compared with an
 * independent OpenCV filter. Tests that want a measurement adopted as the start call reset()
 * first, since a new filter already counts as initialised at time 0.
 */
#include "Kernel/common/src/Tracker/ScalarFilter.h"

#include <limits>
#include <random>
#include <string>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tracker/OpenCvOracles.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Sets the configuration alone; the returned filter has zero state and has not been reset.
vtr_KalmanScalarFilter filter(ets_Float3DVec pInitA, ets_Float3DVec qA,
                              float rA) {
  vtr_KalmanScalarFilter f;
  f.pInitE = pInitA;
  f.qE = qA;
  f.rE = rA;
  return f;
}

TEST(KalmanScalarFilterTest, FirstUpdateAfterResetIsTheMeasurement) {
  vtr_KalmanScalarFilter f = filter(ets_Float3DVec(4, 5, 6), ets_Float3DVec(1, 1, 1), 2);
  f.reset();
  // The marker is the lowest finite float widened to double, hence the exact decimal value.
  EXPECT_EQ(f.lastTimeE, -3.4028234663852886e+38);
  EXPECT_EQ(f.update(5.0, 2.5f), 2.5f);
  EXPECT_EQ(f.p00E, 4);
  EXPECT_EQ(f.p11E, 5);
  EXPECT_EQ(f.p01E, 6);
  // The first update sets the rate to 0, so the prediction stays at 2.5 however far ahead it
  // looks.
  EXPECT_EQ(f.predict(6.0), 2.5f);
}

TEST(KalmanScalarFilterTest, ConstantVelocityStep) {
  vtr_KalmanScalarFilter f = filter(ets_Float3DVec(1, 1, 0), ets_Float3DVec(), 1);
  f.reset();
  f.update(0.0, 0.0f);
  // The prediction is 0, so the innovation is 1 and the results are the gains themselves: 2/3 for
  // the value and 1/3 for the rate.
  EXPECT_NEAR(f.update(1.0, 1.0f), 2.0f / 3, 1e-7);
  EXPECT_NEAR(f.rateE, 1.0f / 3, 1e-7);
  // p00' = 2, p01' = 1, p11' = 1, s = 3.
  EXPECT_NEAR(f.p00E, 2 - 4.0f / 3, 1e-6);
  EXPECT_NEAR(f.p01E, 1 - 2.0f / 3, 1e-6);
  EXPECT_NEAR(f.p11E, 1 - 1.0f / 3, 1e-6);
  // Three time units on from 1.0 at a rate of 1/3 add 1 to the value.
  EXPECT_NEAR(f.predict(4.0), 2.0f / 3 + 1.0f, 1e-6);

  // A heavier weight trusts the measurement less.
  vtr_KalmanScalarFilter heavy = filter(ets_Float3DVec(1, 1, 0), ets_Float3DVec(), 1);
  heavy.reset();
  heavy.update(0.0, 0.0f);
  // The weight multiplies r alone: s = 4 * 1 + 2 = 6, so the gain falls from 2/3 to 2/6.
  EXPECT_NEAR(heavy.update(1.0, 1.0f, 4.0f), 2.0f / 6, 1e-7);
}

TEST(KalmanScalarFilterTest, ZeroInnovationVarianceKeepsThePrediction) {
  vtr_KalmanScalarFilter f;  // all zero: s = 0, gain 0
  f.reset();
  f.update(0.0, 3.0f);
  // The innovation is 10 - 3 = 7, but a gain of 0 discards it and the value stays at 3.
  EXPECT_EQ(f.update(1.0, 10.0f), 3.0f);
  // Never reset: the first update is an ordinary step from zero state.
  vtr_KalmanScalarFilter fresh = filter(ets_Float3DVec(1, 1, 0), ets_Float3DVec(), 0);
  // The initial covariance of 1 is never loaded here, because time 0 is not negative; with q and r
  // zero, s is 0 and the 7 is ignored.
  EXPECT_EQ(fresh.update(2.0, 7.0f), 0.0f);
  EXPECT_EQ(fresh.lastTimeE, 2.0);
}

TEST(KalmanScalarFilterTest, CopiesTakeTheConfigurationAndKeepTheirState) {
  vtr_KalmanScalarFilter a = filter(ets_Float3DVec(1, 2, 3), ets_Float3DVec(4, 5, 6), 7);
  a.reset();
  a.update(1.0, 9.0f);
  const vtr_KalmanScalarFilter copy(a);
  EXPECT_EQ(copy.rE, 7);
  EXPECT_EQ(copy.qE.yE, 5);
  EXPECT_EQ(copy.valueE, 0);
  EXPECT_EQ(copy.lastTimeE, 0.0);
  vtr_KalmanScalarFilter b;
  b.valueE = 4;
  static_cast<vtr_ScalarFilter&>(b) = a;  // the converting assignment
  EXPECT_EQ(b.pInitE.zE, 3);
  // Assignment through the base reference reaches the same configuration copy, so the planted
  // value of 4 survives.
  EXPECT_EQ(b.valueE, 4);
  EXPECT_EQ(errorText([&] { b = static_cast<const ebs_Object&>(egp_SpatialGraph()); }),
            "ert_Error ebs_Object& vtr_KalmanScalarFilter::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'egp_SpatialGraph&' "
            "into 'vtr_KalmanScalarFilter&'");
}

TEST(KalmanScalarFilterTest, StoredFormsKeepTheConfigurationOnly) {
  vtr_init();
  vtr_KalmanScalarFilter f = filter(ets_Float3DVec(1, 2, 0.5f), ets_Float3DVec(0.25f, 3, 0), 1.5f);
  f.reset();
  f.update(0.0, 8.0f);
  const std::string t = text(f);
  EXPECT_NE(t.find("vtr_KalmanScalarFilter 1.00\np init = "), std::string::npos) << t;
  EXPECT_NE(t.find("\nq =      "), std::string::npos) << t;
  EXPECT_NE(t.find("\nr =      1.5\n"), std::string::npos) << t;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtr_KalmanScalarFilter back = roundTrip(f, kind);
    EXPECT_EQ(back.pInitE.zE, 0.5f);
    EXPECT_EQ(back.qE.yE, 3);
    EXPECT_EQ(back.rE, 1.5f);
    EXPECT_EQ(back.valueE, 0);
  }
  // A version above the one the class knows has to be refused, not read as 1.00.
  std::string newer = t;
  newer.replace(newer.find("1.00"), 4, "1.01");
  EXPECT_NE(errorText([&] { readText<vtr_KalmanScalarFilter>(newer); }), "no error");
}

// cv::KalmanFilter with the transition of each step's interval and the
// measurement noise of each step's weight.
TEST(KalmanScalarFilterTest, AgreesWithOpenCvOverRandomUpdates) {
  // The diagonal noise terms are qx and qy and the covariance term is qz, the same order as the
  // filter's x, y and z.
  const float p0 = 2, p1 = 0.5f, p01 = 0.1f;
  const float qx = 0.01f, qy = 0.02f, qz = 0.001f, r = 0.3f;
  vtr_KalmanScalarFilter f = filter(ets_Float3DVec(p0, p1, p01), ets_Float3DVec(qx, qy, qz), r);
  f.reset();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> step(0.01f, 0.2f);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::uniform_real_distribution<float> weight(0.5f, 3.0f);
  double t = 0;
  float truth = 0;
  const float z0 = 1.0f;
  EXPECT_EQ(f.update(t, z0), z0);
  // The oracle starts from the adopted first measurement and the initial covariance, which is the
  // filter's state after its first update.
  vtr_oracle::Kalman kf(z0, p0, p1, p01, qx, qy, qz);
  for (int i = 0; i < 1000; ++i) {
    const float dt = step(rng);
    t += dt;
    truth += 0.5f * dt;
    const float z = truth + 0.3f * noise(rng);
    const float w = weight(rng);
    const float mine = f.update(t, z, w);
    // The oracle has no weight or clock of its own, so it receives the interval and the already
    // scaled noise w * r.
    kf.update(dt, z, w * r);
    ASSERT_NEAR(mine, kf.value(), 1e-4) << "step " << i;
    ASSERT_NEAR(f.rateE, kf.rate(), 1e-4) << "step " << i;
    ASSERT_NEAR(f.p00E, kf.p00(), 1e-4) << "step " << i;
  }
}

}  // namespace
