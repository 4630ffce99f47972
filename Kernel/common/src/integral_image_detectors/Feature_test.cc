/*
 * Checks how samples, features and sequences work together when a window of bytes is scored. Small
 * patches with known statistics are turned into samples, scored through a corner feature, then
 * through sequences whose members are summed stage by stage against thresholds. The fixture runs
 * its set-up before each test, and the helpers below build sequences whose partial sums can be
 * followed by hand. Refusals are checked through their error text, and several tests also confirm
 * that a refused call left the object as it was.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/StdStream.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"
#include "Kernel/common/src/integral_image_detectors/Sample.h"
#include "Kernel/common/src/integral_image_detectors/Sequence.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class FeatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    esm_init();
    e27_init();
  }
  // Widens the bytes to int, so that a failed comparison prints numbers and not characters.
  static std::vector<int> bytes(const vpf_Sample& sampleA) {
    return std::vector<int>(sampleA.dataE.arrPtrE,
                            sampleA.dataE.arrPtrE + sampleA.dataE.size());
  }
};

TEST_F(FeatureTest, SampleStatisticsAndVectorConversion) {
  // 2 x 2 inside rows of 3 bytes.
  const unsigned char rows[6] = {0, 0, 9, 255, 255, 9};
  vpf_Sample sample;
  sample.create(rows, 3, 2, 2);
  EXPECT_EQ(bytes(sample), (std::vector<int>{0, 0, 255, 255}));
  // The third byte of each row is skipped by the step of 3. That leaves 0, 0, 255, 255: mean 510 /
  // 4 = 127.5, mean square 32512.5, variance 32512.5 - 16256.25 = 16256.25, deviation 127.5.
  EXPECT_EQ(sample.avgE, 127.5f);
  EXPECT_FLOAT_EQ(sample.invDevE, 1.0f / 127.5f);

  const unsigned char flat[4] = {7, 7, 7, 7};
  sample.create(flat, 2, 2, 2);
  EXPECT_EQ(sample.avgE, 7.0f);
  EXPECT_EQ(sample.invDevE, 0.0f);
  ets_FloatVec vec;
  sample.getVec(vec);
  // With an inverse deviation of 0 the normalised vector is all zeros, not a division by zero.
  EXPECT_EQ(std::vector<float>(vec.arrPtrE, vec.arrPtrE + vec.size()),
            std::vector<float>(4, 0.0f));

  ets_FloatVec values;
  values.size(4, false);
  const float v[4] = {-1, 0, 1, 3};
  for (int32 i = 0; i < 4; ++i) values[i] = v[i];
  sample.create(values, 2, 2);
  // The value range -1 to 3 is stretched to 0 to 255, a factor of 63.75: 0 gives 63.75 and 1 gives
  // 127.5, both cut down to whole bytes.
  EXPECT_EQ(bytes(sample), (std::vector<int>{0, 63, 127, 255}));
  // The statistics belong to the bytes after cutting: (0 + 63 + 127 + 255) / 4 = 111.25.
  EXPECT_EQ(sample.avgE, 111.25f);

  for (int32 i = 0; i < 4; ++i) values[i] = 2.5f;
  sample.create(values, 2, 2);
  // Equal values span no range, so there is no factor to stretch them by; the bytes come out as 0.
  EXPECT_EQ(bytes(sample), std::vector<int>(4, 0));
  EXPECT_EQ(sample.invDevE, 0.0f);

  // Four values cannot fill a 3 x 2 patch. The refusal has to come before the sample changes, so
  // it still holds its four bytes.
  EXPECT_NE(errorText([&] { sample.create(values, 3, 2); }), "no error");
  EXPECT_EQ(sample.dataE.size(), 4);
}

TEST_F(FeatureTest, FeatureScoresASampleAsTheSameBytesInAnImage) {
  std::vector<uint8> image(9 * 7);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8(i * 53 % 241);
  const e27_CornerFeature feature(4, 3, 2.0f, 0.25f);
  // Starts at column 3 of row 2. A 4 x 3 window there ends at column 6 of row 4, inside the 9 x 7
  // image.
  const uint8* window = image.data() + 2 * 9 + 3;
  vpf_Sample sample;
  sample.create(window, 9, 4, 3);
  EXPECT_EQ(feature.activity(sample), feature.activity(window, 9));
  // 0.25 is the feature's bias. Were the score the bias alone, the equality above would hold
  // whatever bytes were read.
  EXPECT_NE(feature.activity(sample), 0.25f);

  vpf_Sample small;
  small.create(window, 9, 3, 3);
  // 3 x 3 gives 9 bytes where the feature needs 12; the message states both sizes.
  EXPECT_EQ(
      errorText([&] { feature.activity(small); }),
      "ert_Error float vpf_Feature::activity( const vpf_Sample& sampleA ) "
      "const:\nsample of 9 bytes for a 4 x 3 patch");

  // A constant window has no deviation.
  const std::vector<uint8> flat(16, 40);
  // Both start at values other than the expected ones, so the checks prove that the call writes
  // them.
  float avg = 0, invDev = 1;
  vpf_windowStats(flat.data(), 4, 4, 4, avg, invDev);
  EXPECT_EQ(avg, 40.0f);
  EXPECT_EQ(invDev, 0.0f);
}

TEST_F(FeatureTest, UnsupportedOperationsNameTheClass) {
  e27_CornerFeature feature;
  const uint32 table[4] = {};
  EXPECT_FALSE(feature.hasGraph());
  EXPECT_FALSE(feature.supportsRoll());
  const std::string head = "ert_Error ";
  // Each case pairs a call with its complete message. The wording is not uniform: the summed-area
  // overload puts the class name in quotes, and the rotations and mirrors begin with a capital.
  // The comparison is exact, so a change to either breaks this test.
  struct Case {
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {[&] { feature.graph(); },
       "const egp_SpatialGraph& vpf_Feature::graph() const:\nfunction is not "
       "implemented in e27_CornerFeature"},
      {[&] { feature.activity(table, 2, 1.0f); },
       "float vpf_Feature::activity( const uint32* iPatchA, int32 iWidthA, "
       "float invDevA ) const:\nfunction is not implemented in "
       "'e27_CornerFeature'"},
      {[&] { feature.rotateRight90(); },
       "void vpf_Feature::rotateRight90():\nFunction is not implemented in "
       "e27_CornerFeature"},
      {[&] { feature.rotateLeft90(); },
       "void vpf_Feature::rotateLeft90():\nFunction is not implemented in "
       "e27_CornerFeature"},
      {[&] { feature.mirrorX(); },
       "void vpf_Feature::mirrorX():\nFunction is not implemented in "
       "e27_CornerFeature"},
      {[&] { feature.mirrorY(); },
       "void vpf_Feature::mirrorY():\nFunction is not implemented in "
       "e27_CornerFeature"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorText(c.call), head + c.text);
}

// Members that score their bias alone.
vpf_Sequence sequence(const std::vector<float>& biasesA) {
  vpf_Sequence out;
  for (float bias : biasesA) out.add(e27_CornerFeature(2, 2, 0.0f, bias));
  return out;
}

// An empty list gives an array of length 0, which the sequence tests use for "no thresholds".
void setArr(ebs_FloatArr& arrA, const std::vector<float>& valuesA) {
  arrA.size(int32(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) arrA[int32(i)] = valuesA[i];
}

// Members are added one at a time and the partial sum is compared with that stage's thresholds, if
// it has them. A sum below the rejection threshold, or at least the acceptance threshold, ends the
// run with the sum so far. For biases 1, 2, -4 the partial sums are 1, 3, -1; a stop at stage 1,
// counted from 0, therefore returns 3 and never adds the -4.
TEST_F(FeatureTest, SequenceStagesRejectAcceptOrSum) {
  const uint8 patch[4] = {1, 2, 3, 4};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // Either threshold list may be shorter than the member list; stages past its end run on
    // without that decision.
    std::vector<float> biases, acc, rej;
    // The normalised values follow from how the run ended. Rejection at 3 against 5 gives exp(-2)
    // - 1.5, about -1.36; acceptance at 3 against 2.5 gives 1.5 - exp(-0.5), about 0.89; running
    // to the end gives half of vpf_logit(-1), about -0.23.
    float plain, normalized;
  } cases[] = {
      {"empty", {}, {}, {}, 0.0f, 0.0f},
      {"no thresholds: the sum",
       {1, 2, -4},
       {},
       {},
       -1.0f,
       float(vpf_logit(-1.0) * 0.5)},
      {"rej equal to the sum does not reject; acc equal accepts",
       {1, 2, -4},
       {1},
       {1},
       1.0f,
       0.5f},
      {"rejected at stage 1",
       {1, 2, -4},
       {},
       {-10, 5},
       3.0f,
       float(std::exp(3.0f - 5.0f)) - 1.0f - 0.5f},
      {"accepted at stage 1",
       {1, 2, -4},
       {100, 2.5f},
       {-10, -10},
       3.0f,
       1.0f - float(std::exp(2.5f - 3.0f)) + 0.5f},
      {"a NaN stage decides nothing",
       {1, 2, -4},
       {nan},
       {nan},
       -1.0f,
       float(vpf_logit(-1.0) * 0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vpf_Sequence s = sequence(c.biases);
    setArr(s.accThrArrE, c.acc);
    setArr(s.rejThrArrE, c.rej);
    EXPECT_EQ(s.activity(patch, 2), c.plain);
    s.normalizedOutputE = true;
    EXPECT_EQ(s.activity(patch, 2), c.normalized);
  }
  // The three bands of normalised output.
  vpf_Sequence s = sequence({1, 2, -4});
  s.normalizedOutputE = true;
  setArr(s.rejThrArrE, {-10, 5});
  // Rejected at stage 1, where the sum 3 lies below 5. The thresholds are then exchanged so that
  // the same members end by acceptance at the first stage, and last with no decision at all.
  EXPECT_LT(s.activity(patch, 2), -0.5f);
  setArr(s.rejThrArrE, {});
  setArr(s.accThrArrE, {1});
  EXPECT_GE(s.activity(patch, 2), 0.5f);
  setArr(s.accThrArrE, {});
  EXPECT_GT(s.activity(patch, 2), -0.5f);
  EXPECT_LT(s.activity(patch, 2), 0.5f);
}

TEST_F(FeatureTest, SequenceTakesMembersOfOneSizeOnly) {
  vpf_Sequence s;
  s.add(e27_CornerFeature(20, 20, 1, 0));
  // The first member sets the patch size that later members have to match.
  EXPECT_EQ(s.patchWidth(), 20);
  EXPECT_EQ(errorText([&] { s.add(e27_CornerFeature(24, 24, 1, 0)); }),
            "ert_Error void vpf_Sequence::add( const vpf_Feature& featureA ):\n"
            "incorrect patch size in featureA");
  EXPECT_EQ(s.featureArrE.size(), 1);

  // Stored forms: round trips, and members of another size refused.
  s.add(e27_CornerFeature(20, 20, 2, 1));
  setArr(s.accThrArrE, {0.5f});
  s.normalizedOutputE = true;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const std::string stored = kernel_testing::text(s, kind);
    const vpf_Sequence back =
        kernel_testing::readText<vpf_Sequence>(stored, kind);
    // Storing the object that was read back must give the same text again, in both stream kinds.
    EXPECT_EQ(kernel_testing::text(back, kind), stored);
    EXPECT_EQ(back.featureArrE.size(), 2);
  }
  std::string text = kernel_testing::text(s);
  const size_t at = text.find("patch width =  20");
  ASSERT_NE(at, std::string::npos);
  // The new text is also 17 characters long, so nothing behind it shifts. Only the first width
  // found changes, and it then disagrees with the sizes stored beside it.
  text.replace(at, 17, "patch width =  16");
  // Holds one 2 x 2 member before the failing read and must still hold just that afterwards.
  vpf_Sequence kept = sequence({3});
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream in(text, esm_IO_ASCII);
              kept.read(in);
            }),
            "no error");
  EXPECT_EQ(kept.patchWidth(), 2);
  EXPECT_EQ(kept.featureArrE.size(), 1);
}

TEST_F(FeatureTest, SampleImagesAreGreyBitmaps) {
  kernel_testing::TempDir dir;
  std::vector<uint8> patch(100, 0);
  // The spike sits in the last column of the last row. Width 10 is no multiple of four, so bitmap
  // rows carry padding; a slip in row order or padding would move the spike.
  patch[99] = 255;
  vpf_Sample sample;
  sample.create(patch.data(), 10, 10, 10);
  const std::string raw = dir.file("raw.bmp");
  const std::string vec = dir.file("vec.bmp");
  sample.writeRawImage(raw.c_str(), 10, 10);
  sample.writeVecImage(vec.c_str(), 10, 10);
  eim_ByteImage rawBack, vecBack;
  rawBack.read(raw.c_str());
  vecBack.read(vec.c_str());
  ASSERT_EQ(rawBack.size(), 100);
  EXPECT_EQ(rawBack.pixels()[99], 255);
  EXPECT_EQ(rawBack.pixels()[0], 0);
  // The spike normalises to about 9.9: clamped to 255; the rest to about
  // -0.1: 128 - 3.
  ASSERT_EQ(vecBack.size(), 100);
  EXPECT_EQ(vecBack.pixels()[99], 255);
  EXPECT_EQ(vecBack.pixels()[0], 124);
  // 10 x 9 asks for 90 pixels while the sample holds 100 bytes.
  EXPECT_NE(errorText([&] { sample.writeRawImage(raw.c_str(), 10, 9); }),
            "no error");
}

}  // namespace
