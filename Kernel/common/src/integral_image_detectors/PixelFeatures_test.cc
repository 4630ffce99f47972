/*
 * Checks the three pixel features against scores worked out by hand, then against each other's two
 * input routes, a window inside an image and a sample. Storage is tested last: a written and
 * reread feature must produce the same text, and text whose sizes disagree must be refused without
 * touching the receiving feature. Hand-made cases use tiny windows, so each expected number can be
 * followed through the threshold, the bin or the weight bytes.
 */
#include "Kernel/common/src/integral_image_detectors/PixelFeatures.h"

#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"
#include "Kernel/common/src/integral_image_detectors/Sample.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class PixelFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override { vpf_init(); }
};

// Gives the values a named, changeable vector, which create needs because it takes a non-const
// reference.
ets_FloatVec vec(const std::vector<float>& valuesA) {
  ets_FloatVec out;
  out.size(int32(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) out[int32(i)] = valuesA[i];
  return out;
}

TEST_F(PixelFeaturesTest, PixelVoteCountsBrighterPixels) {
  vpf_PixelFeature f;
  f.init(3, 2);
  for (int32 i = 0; i < 6; ++i) f.set(i, 0.0f, 1.0f);
  // The sum 590 over 6 pixels gives the mean; with threshold 0 just 200 and 250 lie above it.
  const uint8 window[6] = {10, 200, 30, 40, 250, 60};
  // Mean 98.3: two pixels brighter, four not.
  EXPECT_EQ(f.activity(window, 3), 2.0f - 4.0f);
  // Every normalised value is 0, which is not strictly above the threshold 0, so all six votes are
  // negative.
  const uint8 flat[6] = {7, 7, 7, 7, 7, 7};
  EXPECT_EQ(f.activity(flat, 3), -6.0f);
  // Index 6 is the first one past the 3 x 2 pixels.
  EXPECT_NE(errorText([&] { f.set(6, 0, 0); }), "no error");
}

TEST_F(PixelFeaturesTest, NdpBinsRoundHalvesToEvenAndClamp) {
  vpf_NdpFeature f;
  // With thr -2 and fac 1 the bin is simply v + 2 before rounding and clamping.
  f.init(1, 1, 4, -2.0f, 1.0f);
  ebs_FloatArr table;
  for (float v : {10.0f, 20.0f, 30.0f, 40.0f}) table.add(v);
  f.set(0, table);
  // Mean and inverse deviation are passed in directly, because a single pixel has no spread from
  // which a chosen v could arise.
  struct Case {
    uint8 p;
    float avg, invDev, expected;
  } cases[] = {
      {1, 4, 1.0f, 10},   // v = -3: bin -1, clamped to 0
      {5, 4, 0.5f, 30},   // v = 0.5: 2.5 goes to bin 2
      {14, 4, 1.0f, 40},  // v = 10: clamped to bin 3
      {4, 4, 1.0f, 30},   // v = 0: bin 2
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.activity(&c.p, 1, c.avg, c.invDev), c.expected) << int(c.p);
  }
}

TEST_F(PixelFeaturesTest, LogisticWeightsAreBytesAboveTheSmallest) {
  // Four evenly spaced weights over a range of 3, scaled by 256 / 3: the last one reaches 256 and
  // is held at 255.
  ets_FloatVec weights = vec({0, 1, 2, 3});
  vpf_LogisticFeature f(weights, 0.25f, 2.0f, 2, 2);
  EXPECT_EQ(std::vector<int>(f.dataE.arrPtrE, f.dataE.arrPtrE + 4),
            (std::vector<int>{0, 85, 170, 255}));
  EXPECT_FLOAT_EQ(f.ffcE, 3.0f / 256.0f);
  // The byte sum is 0 + 85 + 170 + 255 = 510, scaled by the step.
  EXPECT_FLOAT_EQ(f.sumE, 3.0f / 256.0f * 510.0f);
  // A constant window: invDev 0, so post fac * logit(-thr).
  const uint8 flat[4] = {9, 9, 9, 9};
  EXPECT_FLOAT_EQ(f.activity(flat, 2), float(2.0 * vpf_logit(-0.25)));

  // 15 weights for 4 x 4 = 16 pixels.
  ets_FloatVec fifteen = vec(std::vector<float>(15, 1.0f));
  EXPECT_EQ(errorText([&] { f.create(fifteen, 0, 1, 4, 4); }),
            "ert_Error void vpf_LogisticFeature::create( ets_FloatVec& vecA, "
            "float thrA, int32 patchWidthA, int32 patchHeightA ):\nVector "
            "size mismatch");
  // The failed create must have left the earlier 2 x 2 feature in place.
  EXPECT_EQ(f.patchWidth(), 2);

  // A constant vector: weight 0 throughout, the activity logit(-thr) alone.
  ets_FloatVec constant = vec(std::vector<float>(4, 5.0f));
  f.create(constant, 0.5f, 1.0f, 2, 2);
  EXPECT_EQ(f.ffcE, 0.0f);
  EXPECT_EQ(f.sumE, 0.0f);
  // Strongly varying pixels on purpose: with step and sum both 0 the window cannot influence the
  // result.
  const uint8 window[4] = {0, 255, 10, 90};
  EXPECT_FLOAT_EQ(f.activity(window, 2), float(vpf_logit(-0.5)));
}

TEST_F(PixelFeaturesTest, WindowInsideAnImageScoresAsTheSample) {
  std::mt19937 rng(2);
  vpf_PixelFeature pixel;
  pixel.init(5, 4);
  vpf_NdpFeature ndp;
  ndp.init(5, 4, 6, -1.0f, 2.0f);
  std::vector<float> w;
  for (int32 i = 0; i < 20; ++i) {
    // Thresholds are -1 to 1 in halves and weights whole numbers from 0 to 6, so the sums are
    // exact in float.
    pixel.set(i, float(int32(rng() % 5)) / 2 - 1, float(int32(rng() % 7)));
    ebs_FloatArr table;
    // Whole numbers from -5 to 5, again exactly summable.
    for (int32 b = 0; b < 6; ++b) table.add(float(int32(rng() % 11)) - 5);
    ndp.set(i, table);
    w.push_back(float(int32(rng() % 13)) - 6);
  }
  ets_FloatVec weights = vec(w);
  const vpf_LogisticFeature logistic(weights, 0.1f, 1.5f, 5, 4);
  std::vector<uint8> image(17 * 9);
  for (uint8& p : image) p = uint8(rng());
  // Column 6, row 3 of a 17 x 9 image; the 5 x 4 window has other pixels on every side, so a wrong
  // row step would read foreign values.
  const uint8* window = image.data() + 3 * 17 + 6;
  vpf_Sample sample;
  sample.create(window, 17, 5, 4);
  for (const vpf_Feature* f :
       std::vector<const vpf_Feature*>{&pixel, &ndp, &logistic}) {
    SCOPED_TRACE(f->pid().nameE);
    // Compared exactly and not within a tolerance, as both routes must do the same arithmetic in
    // the same order.
    EXPECT_EQ(f->activity(window, 17), f->activity(sample));
  }
}

TEST_F(PixelFeaturesTest, WeightImageAndStoredForms) {
  kernel_testing::TempDir dir;
  ets_FloatVec weights = vec({0, 1, 2, 3, 4, 5});
  // Three pixels wide, while BMP pads its rows to multiples of 4 bytes, so padding that leaked
  // into the pixels would be seen.
  const vpf_LogisticFeature logistic(weights, 0, 1, 3, 2);
  const std::string file = dir.file("weights.bmp");
  logistic.writeImage(file.c_str());
  eim_ByteImage back;
  back.read(file.c_str());
  ASSERT_EQ(back.size(), 6);
  for (int32 i = 0; i < 6; ++i) EXPECT_EQ(back.pixels()[i], logistic.dataE[i]);

  vpf_NdpFeature ndp;
  ndp.init(2, 1, 3, 0.5f, 1.5f);
  vpf_PixelFeature pixel;
  pixel.init(2, 2);
  // One nonzero entry at the last pixel, so the arrays are not uniform when they are stored.
  pixel.set(3, 0.5f, 2.0f);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    for (const ebs_Object* o :
         std::vector<const ebs_Object*>{&logistic, &ndp, &pixel}) {
      const std::string stored = kernel_testing::text(*o, kind);
      kernel_testing::ByteInStream in(stored, kind);
      ebs_ObjectPtr read(in);
      // Comparing the rewritten text covers all stored fields at once, without a comparison
      // written for each class.
      EXPECT_EQ(kernel_testing::text(*read, kind), stored) << o->pid().nameE;
    }
  }
  // Arrays that do not fit the window are refused; the feature stays.
  struct Case {
    const ebs_Object* object;
    std::string from, to;
  } cases[] = {
      {&ndp, "h size =       3", "h size =       4"},
      {&ndp, "h size =       3", "h size =       0"},
      // Sizes whose product overflows 64 bits.
      {&ndp, "h size =       3", "h size =       2147483647"},
      {&pixel, "patch width =  2", "patch width =  3"},
      {&logistic, "patch height = 2", "patch height = 3"},
  };
  for (const Case& c : cases) {
    std::string text = kernel_testing::text(*c.object);
    // This case needs a huge patch as well: 2000000000^2 = 4 * 10^18 still fits 64 bits, and
    // multiplying by the h size would not.
    if (c.to == "h size =       2147483647") {
      text.replace(text.find("patch width =  2"), 16,
                   "patch width =  2000000000");
      text.replace(text.find("patch height = 1"), 16,
                   "patch height = 2000000000");
    }
    const size_t at = text.find(c.from);
    // Without this a changed label would leave the text unaltered and the case would test nothing.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    kernel_testing::ByteInStream in(text, esm_IO_ASCII);
    ebs_ObjectPtr kept;
    // Created with the class of the case and given its contents before the read, so there is a
    // valid state that the failed read could spoil.
    kept.create(c.object->pid());
    *kept = *c.object;
    EXPECT_NE(errorText([&] { kept->read(in); }), "no error") << c.to;
    EXPECT_EQ(kernel_testing::text(*kept), kernel_testing::text(*c.object));
  }
}

}  // namespace
