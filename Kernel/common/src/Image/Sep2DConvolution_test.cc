/*
 * These tests run small images through the filter and compare exact float results, which works
 * because most inputs are short binary fractions or whole numbers. They also check the refusals,
 * by error text and by the kernels that remain, and the stored form in text and binary. The
 * helpers vec, floats and pixels turn value lists into kernels and images and back.
 */
#include "Kernel/common/src/Image/Sep2DConvolution.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class Sep2DConvolutionTest : public ::testing::Test {
 protected:
  void SetUp() override { eim_init(); }
};

// An empty list gives a kernel of length zero, which the refusal test needs.
ets_FloatVec vec(std::vector<float> valuesA) {
  ets_FloatVec v;
  v.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) v[static_cast<int32>(i)] = valuesA[i];
  return v;
}

// The values repeat until the image is full, so a single value makes a constant image. The list
// must not be empty, as its size is the divisor.
eim_FloatImage floats(int32 wA, int32 hA, std::vector<float> valuesA) {
  eim_FloatImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = valuesA[i % valuesA.size()];
  }
  return image;
}

std::vector<float> pixels(const eim_FloatImage& imageA) {
  return std::vector<float>(imageA.pixels(), imageA.pixels() + imageA.size());
}

TEST_F(Sep2DConvolutionTest, KernelsAreCutAtTheBorders) {
  eim_Sep2DConvolution conv;
  conv.xKernel(vec({0.25f, 0.5f, 0.25f}));
  conv.yKernel(vec({1.0f}));
  eim_FloatImage out;
  conv.convolve(floats(3, 1, {4, 8, 4}), out);
  // The middle pixel is 1 + 4 + 1 = 6. The left one loses its first tap and gets 0.5 * 4 + 0.25 *
  // 8 = 4; dividing by the remaining weight 0.75 would have given about 5.33.
  EXPECT_EQ(pixels(out), (std::vector<float>{4, 6, 4}));

  // A correlation, not mirrored: tap t weighs the pixel t - h to the right.
  conv.xKernel(vec({0, 0, 0, 0, 1, 0, 0}));
  conv.yKernel(vec({0, 0, 2}));
  eim_FloatImage image = floats(8, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 30, 40,
                                       50, 60, 70, 80, 100, 200, 300, 400, 500,
                                       600, 700, 800});
  conv.convolve(image, out);
  // Tap 4 of seven looks one column to the right, and tap 2 of three looks one row down with
  // weight 2. The first output is thus 2 * 20 = 40, while the last column and the last row have
  // nothing to look at and become 0.
  EXPECT_EQ(pixels(out), (std::vector<float>{40, 60, 80, 100, 120, 140, 160, 0,
                                             400, 600, 800, 1000, 1200, 1400,
                                             1600, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // In place.
  conv.convolve(image, image);
  EXPECT_EQ(pixels(image), pixels(out));

  // Kernels longer than a side give zeros.
  conv.yKernel(vec({1, 1, 1, 1, 1}));
  // Five taps exceed the 3 rows, so the column pass gives the zeros. Below, nine taps exceed the 8
  // columns, and the single y tap keeps the zeros of the row pass.
  conv.convolve(floats(8, 3, {5}), out);
  EXPECT_EQ(pixels(out), std::vector<float>(24, 0.0f));
  conv.xKernel(vec({1, 1, 1, 1, 1, 1, 1, 1, 1}));
  conv.yKernel(vec({1}));
  conv.convolve(floats(8, 3, {5}), out);
  EXPECT_EQ(pixels(out), std::vector<float>(24, 0.0f));
}

TEST_F(Sep2DConvolutionTest, InteriorSumsGroupTapsByFour) {
  // Seven taps: one group of four, a pair and a single tap, in float.
  eim_Sep2DConvolution conv;
  // Floats near 1e8 are 8 apart, so adding 1 to 1e8 is lost and the first group comes to 1 instead
  // of 2. The total is 1 + 0.75 + 3 = 4.75, where exact arithmetic would give 5.75.
  const std::vector<float> k = {1e8f, 1.0f, -1e8f, 1.0f, 0.5f, 0.25f, 3.0f};
  conv.xKernel(vec(k));
  conv.yKernel(vec({1}));
  eim_FloatImage out;
  conv.xConvolve(floats(7, 1, {1}), out);
  float group = k[0] + k[1] + k[2] + k[3];
  float expected = 0.0f;
  expected += group;
  expected += k[4] + k[5];
  expected += k[6];
  // With 7 columns and 7 taps, column 3 is the only one where every tap falls inside the row.
  EXPECT_EQ(out.pixels()[3], expected);
}

TEST_F(Sep2DConvolutionTest, RefusalsKeepTheKernels) {
  eim_Sep2DConvolution conv;
  eim_FloatImage out;
  EXPECT_NE(errorText([&] { conv.convolve(floats(2, 2, {1}), out); })
                .find("kernel not set"),
            std::string::npos);
  // This valid kernel is the one that must survive the refused calls, as checked by its size and
  // value below.
  conv.xKernel(vec({2}));
  for (const std::vector<float>& bad : {std::vector<float>{}, {1, 2}}) {
    EXPECT_EQ(errorText([&] { conv.xKernel(vec(bad)); }),
              "ert_Error eim_Sep2DConvolution::xKernel( const ets_FloatVec& ): "
              "illegal kernel size.\n");
  }
  EXPECT_EQ(errorText([&] { conv.yKernel(vec({1, 2, 3, 4})); }),
            "ert_Error eim_Sep2DConvolution::yKernel( const ets_FloatVec& ): "
            "illegal kernel size.\n");
  EXPECT_EQ(conv.xKernelE.size(), 1);
  EXPECT_EQ(conv.xKernelE[0], 2.0f);

  eim_ByteImage grey(2, 2, false);
  EXPECT_EQ(errorText([&] { conv.process(grey, out); }),
            "ert_Error void eim_Sep2DConvolution::process( const eim_Image& "
            "inImageA, eim_Image& outImageA ) const:inImageA (eim_ByteImage) "
            "must be eim_FloatImage\n");
  EXPECT_EQ(errorText([&] { conv.process(out, grey); }),
            "ert_Error void eim_Sep2DConvolution::process( const eim_Image& "
            "inImageA, eim_Image& outImageA ) const:outImageA (eim_ByteImage) "
            "must be eim_FloatImage\n");
  EXPECT_EQ(errorText([&] { (void)(conv == static_cast<const ebs_Object&>(conv)); }),
            "ert_NotImplementedError eim_Sep2DConvolution::operator==( const "
            "ebs_Object& objectA ) const\n");
}

TEST_F(Sep2DConvolutionTest, StoredFormHoldsBothKernels) {
  eim_Sep2DConvolution conv;
  conv.xKernel(vec({0.25f, 0.5f, 0.25f}));
  conv.yKernel(vec({-1.5f}));
  EXPECT_EQ(text(conv),
            "eim_Sep2DConvolution 1.00\nx kernel = ebs_FloatArr size = 3 ( "
            "0.25, 0.5, 0.25 )\ny kernel = ebs_FloatArr size = 1 ( -1.5 )\n");
  // Text forms are compared because operator== throws for this class.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    eim_Sep2DConvolution back = roundTrip(conv, kind);
    EXPECT_EQ(text(back, kind), text(conv, kind));
  }
  // Even and empty kernels are refused on reading; the kernels stay.
  ByteInStream in(
      "eim_Sep2DConvolution 1.00\nx kernel = ebs_FloatArr size = 2 ( 1, 1 "
      ")\ny kernel = ebs_FloatArr size = 0 ( )\n",
      esm_IO_ASCII);
  // The stream holds lengths 2 and 0, both refused, and the x kernel of three taps set above must
  // still be there.
  EXPECT_NE(errorText([&] { conv.read(in); }).find("illegal kernel size"),
            std::string::npos);
  EXPECT_EQ(conv.xKernelE.size(), 3);
}

}  // namespace
