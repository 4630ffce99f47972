/*
 * Tests the roll estimator with a fake feature that logs each evaluation as a pair of entry and
 * quarter turns to the right, and returns the score set for that pair. With n entries there are 4n
 * roll indices, 90 / n degrees apart; index i stands for entry i % n turned i / n times. The tests
 * compare the log as well as the angles, so they also fix which rolls are evaluated and in what
 * order.
 */
#include "Kernel/common/src/integral_image_detectors/RollEstimator.h"

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/integral_image_detectors/SatScanner.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using Turn = std::pair<int32, int32>;

class RollEstimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e27_init();
    // The log and the scores are static state of the fake feature, so entries left by one test
    // would show up in the next.
    e27_TurnFeature::log().clear();
    e27_TurnFeature::scores().clear();
  }
  static vpf_RollEstimator estimator(int32 nA) {
    vpf_RollEstimator out;
    for (int32 i = 0; i < nA; ++i) out.featureArrE.add(e27_TurnFeature(i));
    return out;
  }
  uint32 satE[9] = {};
};

TEST_F(RollEstimatorTest, EvaluatesTheRollsInsideTheIntervalByQuarterTurns) {
  const vpf_RollEstimator three = estimator(3);
  // Rolls -30, 0, 30 (indices 11, 0, 1); 11 is entry 2 turned left once.
  e27_TurnFeature::scores()[{2, 3}] = 5.0f;
  float act = 0;
  EXPECT_EQ(three.angleDeg(satE, 3, 1.0f, 0.0f, 70.0f, &act), -30.0f);
  EXPECT_EQ(act, 5.0f);
  EXPECT_EQ(e27_TurnFeature::log(),
            (std::vector<Turn>{{0, 0}, {1, 0}, {2, 3}}));
  // +-30 lie exactly half of 60 away: not evaluated.
  e27_TurnFeature::log().clear();
  EXPECT_EQ(three.angleDeg(satE, 3, 1.0f, 0.0f, 60.0f, nullptr), 0.0f);
  EXPECT_EQ(e27_TurnFeature::log(), (std::vector<Turn>{{0, 0}}));
  // 180 is reported as -180: entry 0 turned right twice, 10 degrees from 170.
  e27_TurnFeature::log().clear();
  // Two entries give 8 rolls, 45 degrees apart. The interval reaches 20 degrees to either side of
  // 170: 135 is 35 away and drops out, while 180 is 10 away and is index 4, entry 0 with two
  // turns.
  EXPECT_EQ(estimator(2).angleDeg(satE, 3, 1.0f, 170.0f, 40.0f, &act), -180.0f);
  EXPECT_EQ(e27_TurnFeature::log(), (std::vector<Turn>{{0, 2}}));
  // Index 6 is 6 * 30 = 180 and index 7 is 210; both are brought down by 360.
  EXPECT_EQ(three.rollDeg(6), -180.0f);
  EXPECT_EQ(three.rollDeg(7), -150.0f);
}

TEST_F(RollEstimatorTest, FirstOfEqualMaximaAndEmptyCases) {
  const vpf_RollEstimator three = estimator(3);
  e27_TurnFeature::scores()[{1, 0}] = 2.0f;
  e27_TurnFeature::scores()[{2, 3}] = 2.0f;
  // 30 is index 1 and -30 is index 11; at equal scores the roll evaluated first is kept.
  EXPECT_EQ(three.angleDeg(satE, 3, 1.0f, 0.0f, 70.0f, nullptr), 30.0f);
  // Three entries have the indices 0 to 11, so 12 and -1 lie just outside.
  EXPECT_EQ(three.activity(12, satE, 3, 1.0f), 0.0f);
  EXPECT_EQ(three.activity(-1, satE, 3, 1.0f), 0.0f);
  // Entry 1 turned right twice, then left once (index 10).
  e27_TurnFeature::log().clear();
  three.activity(7, satE, 3, 1.0f);
  three.activity(10, satE, 3, 1.0f);
  EXPECT_EQ(e27_TurnFeature::log(), (std::vector<Turn>{{1, 2}, {1, 3}}));
  // No roll in the interval, and no features at all: roll 0, the lowest
  // activity, nothing evaluated (an empty estimator scores 0).
  float act = 0;
  e27_TurnFeature::log().clear();
  EXPECT_EQ(three.angleDeg(satE, 3, 1.0f, 15.0f, 0.0f, &act), 0.0f);
  EXPECT_EQ(act, -FLT_MAX);
  const vpf_RollEstimator empty;
  EXPECT_EQ(empty.angleDeg(satE, 3, 1.0f, 0.0f, 360.0f, &act), 0.0f);
  EXPECT_EQ(act, -FLT_MAX);
  EXPECT_EQ(empty.activity(0, satE, 3, 1.0f), 0.0f);
  EXPECT_TRUE(e27_TurnFeature::log().empty());
}

TEST_F(RollEstimatorTest, StoredFormRoundTripsAndTakesOnlyFeatures) {
  const vpf_RollEstimator three = estimator(3);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const std::string stored = kernel_testing::text(three, kind);
    const auto read = kernel_testing::readText<vpf_RollEstimator>(stored, kind);
    EXPECT_EQ(read.featureArrE.size(), 3);
    EXPECT_EQ(kernel_testing::text(read, kind), stored);
  }
  EXPECT_NE(kernel_testing::text(three).find("feature arr = "),
            std::string::npos);
  vpf_RollEstimator odd = estimator(1);
  // The second entry is no feature, so reading the text must fail; that the target still has its 2
  // entries shows a failed read changes nothing.
  odd.featureArrE.add(vpf_SatScanner());
  vpf_RollEstimator kept = estimator(2);
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream in(kernel_testing::text(odd),
                                              esm_IO_ASCII);
              kept.read(in);
            }),
            "no error");
  EXPECT_EQ(kept.featureArrE.size(), 2);
  EXPECT_NE(errorText([&] { kept = vpf_SatScanner(); }).find(
                "cannot convert class"),
            std::string::npos);
}

}  // namespace
