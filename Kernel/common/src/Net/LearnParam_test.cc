/*
 * Pins down the stored text, the ASCII and binary round trips and the conversion errors of the
 * net's parameter classes, and the rule by which a training ends. The expected strings are
 * compared character by character, so a changed label, blank or version number in a writer fails
 * here. The three tests on stored forms call enn_init() before they write or read; the one on
 * terminate() works on plain values and does without it.
 */
#include "Kernel/common/src/Net/LearnParam.h"

#include <string>

#include "Kernel/common/src/Net/TrainParam.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

TEST(EnnLearnParam, StoredFormAndConversions) {
  enn_init();
  enn_MlpLearnParam param;
  EXPECT_EQ(text(param),
            "enn_MlpLearnParam enn_LearnParam version = 1.00 \n"
            "enn_MlpLearnParam version = 1.00 \n"
            "learn factor =     0.01\n"
            "decay factor =    0\n"
            "momentum factor = 0\n");
  // All three factors are sums of powers of two, which float holds exactly and a short decimal
  // text can give back, so both stream kinds can be compared with ==.
  enn_MlpLearnParam set(0.5f, 0.25f, 0.125f);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(set, kind) == set);
  }
  // Only the momentum differs (0 against 0.125), so an equality that left that factor out would be
  // caught.
  EXPECT_FALSE(enn_MlpLearnParam(0.5f, 0.25f, 0.0f) == set);

  // A plain base cannot become back-propagation factors; the other way
  // round copies nothing.
  enn_LearnParam base;
  EXPECT_EQ(errorText([&] { param = static_cast<const ebs_Object&>(base); }),
            "ert_Error ebs_Object& enn_MlpLearnParam::operator=( const "
            "ebs_Object& objectA ): cannot convert class 'enn_LearnParam&' "
            "into 'enn_MlpLearnParam&'");
  EXPECT_EQ(errorText([&] { base = static_cast<const ebs_Object&>(set); }),
            "no error");
  // The base part's version 1.01 lies above the 1.00 that is written, and reading must fail on it.
  // A position of 0 means the message starts with the error class.
  EXPECT_EQ(errorText([] {
              readText<enn_MlpLearnParam>(
                  "enn_MlpLearnParam enn_LearnParam version = 1.01 \n");
            }).find("ert_Error"),
            0u);
}

TEST(EnnTrainParam, TerminateRule) {
  // Limits and state go in pairs: noImprove with stale, maxEpochs with epoch, minError with error.
  // An epoch or stale count equal to its limit still goes on, and -1 switches either limit off.
  struct Case {
    int32 noImprove, maxEpochs;
    float minError;
    int32 epoch;
    float error;
    int32 stale;
    bool stop;
  } cases[] = {
      {50, 100, 0.0f, 101, 1.0f, 0, true},   // past max epochs
      {50, 100, 0.0f, 100, 1.0f, 50, false},  // both limits reached, not passed
      {50, 100, 0.0f, 1, 1.0f, 51, true},    // too long without improvement
      {50, 100, 0.1f, 1, 0.05f, 0, true},    // below the error
      {-1, -1, 0.1f, 100000, 1.0f, 100000, false},  // limits off
      {-1, -1, 0.1f, 1, 0.01f, 0, true},
  };
  for (const Case& c : cases) {
    enn_TrainParam param(c.noImprove, c.maxEpochs, c.minError);
    EXPECT_EQ(param.terminate(c.epoch, c.error, c.stale), c.stop)
        << c.epoch << " " << c.error << " " << c.stale;
  }
}

TEST(EnnTrainParam, StoredFormsAndOlderVersion) {
  enn_init();
  enn_TrainParam param(7, 9, 0.5f);
  // Both values differ from the defaults 0.25 and true, so the read of the 1.00 form below shows
  // whether they were left alone.
  param.testFractionE = 0.5f;
  param.shuffleE = false;
  EXPECT_EQ(text(enn_TrainParam()),
            "enn_TrainParam enn_TrainParam version = 1.01\n"
            "no improve epochs = 50\n"
            "max epochs =        100\n"
            "min error =         0\n"
            "test fraction =     0.25\n"
            "shuffle =           true\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(param, kind) == param);
  }
  // 1.00 ends after the min error: the rest stays as it was.
  ByteInStream old(
      "enn_TrainParam enn_TrainParam version = 1.00\n"
      "no improve epochs = 1\nmax epochs = 2\nmin error = 3\n");
  param.read(old);
  EXPECT_EQ(param.noImproveEpochsE, 1);
  EXPECT_EQ(param.maxEpochsE, 2);
  EXPECT_EQ(param.minErrorE, 3.0f);
  EXPECT_EQ(param.testFractionE, 0.5f);
  EXPECT_FALSE(param.shuffleE);
}

TEST(EnnActivityScheme, StoredFormAndEquality) {
  enn_init();
  enn_ActivityScheme scheme;
  scheme.posDistanceE = 1.5f;
  scheme.positionsE = 3;
  EXPECT_EQ(text(scheme),
            "enn_ActivityScheme enn_ActivityScheme version = 1.00\n"
            "pos distance =    1.5\n"
            "neg distance =    0\n"
            "pattern type =    0\n"
            "positions =        3\n"
            "border distance = 0\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(scheme, kind) == scheme);
  }
  EXPECT_FALSE(enn_ActivityScheme() == scheme);
  EXPECT_EQ(errorText([&] {
              scheme = static_cast<const ebs_Object&>(enn_TrainParam());
            }),
            "ert_Error ebs_Object& enn_ActivityScheme::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'enn_TrainParam&' "
            "into 'enn_ActivityScheme&'");
}

}  // namespace
