/*
 * Checks the decibel results against sums worked out by hand, on images small enough to follow
 * byte by byte. The cases cover identical and empty images, padded rows, alpha weighting and the
 * fatal argument checks. Pixel vectors must outlive the images, which only point into them.
 */
#include "image/wimage/wimage_util.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"

namespace {

using Image = WImage<unsigned char>;

TEST(WImageUtilTest, IdenticalImagesGiveTheCap) {
  std::vector<unsigned char> pixels = {1, 2, 3, 4, 5, 6};
  Image a(pixels.data(), 2, 1, 3, 6);
  EXPECT_EQ(WImageUtil::PSNR(a, a), 108.13080360867912);
  EXPECT_EQ(WImageUtil::AlphaWeightedPSNR(a, a, 2), 108.13080360867912);
  // No row is read, so the null data is never dereferenced, and the zero sum selects the fixed
  // answer.
  Image empty(nullptr, 0, 0, 1, 0);
  EXPECT_EQ(WImageUtil::PSNR(empty, empty), 108.13080360867912);
}

TEST(WImageUtilTest, RowsAreAddressedThroughEachImagesOwnStep) {
  // 2x2 grey. a is packed; b has 3 padding bytes a row that must be ignored.
  std::vector<unsigned char> pa = {10, 20, 30, 40};
  std::vector<unsigned char> pb = {10, 22, 99, 99, 99, 30, 37, 99, 99, 99};
  Image a(pa.data(), 2, 2, 1, 2);
  // With a step of 5, row 1 starts at pb[5], the value 30. Using the step of a for both would read
  // 99 there.
  Image b(pb.data(), 2, 2, 1, 5);
  // Squared differences 0 + 4 + 0 + 9 = 13 over 4 samples.
  EXPECT_DOUBLE_EQ(WImageUtil::PSNR(a, b), 10 * std::log10(65025 / (13 / 4.0)));
  // Squaring drops the sign of each difference, so the order of the arguments must not matter.
  EXPECT_DOUBLE_EQ(WImageUtil::PSNR(b, a), WImageUtil::PSNR(a, b));
}

TEST(WImageUtilTest, AlphaWeighting) {
  struct Case {
    std::vector<unsigned char> a, b;  // one pixel: colour, alpha
    double sum;
  };
  const std::vector<Case> cases = {
      {{100, 255}, {50, 255}, 2500},  // opaque: plain difference
      {{100, 0}, {50, 0}, 0},         // transparent: colour ignored
      {{100, 255}, {100, 0}, 100.0 * 100 + 255.0 * 255},
      // 0.2 * 200 == 0.4 * 100: only the alpha bytes differ.
      {{200, 51}, {100, 102}, 51.0 * 51},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The cases are const while Image takes a mutable pointer, hence the copies.
    std::vector<unsigned char> pa = cases[i].a, pb = cases[i].b;
    Image a(pa.data(), 1, 1, 2, 2);
    Image b(pb.data(), 1, 1, 2, 2);
    const double sum = cases[i].sum;
    // The mean is over 2 samples, since alpha counts as one beside the colour.
    const double expected =
        sum == 0 ? 108.13080360867912 : 10 * std::log10(65025 / (sum / 2));
    EXPECT_NEAR(WImageUtil::AlphaWeightedPSNR(a, b, 1), expected, 1e-9) << i;
  }
}

TEST(WImageUtilDeathTest, MismatchedImagesAndBadAlphaChannel) {
  std::vector<unsigned char> pixels(16, 0);
  Image a(pixels.data(), 2, 2, 1, 2);
  Image b(pixels.data(), 2, 2, 2, 4);
  // The parentheses are escaped because EXPECT_DEATH matches a regular expression.
  EXPECT_DEATH(WImageUtil::PSNR(a, b),
               "Incompatible images for PSNR computation: \\(Width: 2 vs. 2\\) "
               "\\(Height: 2 vs. 2\\) \\(Channels: 1 vs. 2\\)");
  EXPECT_DEATH(WImageUtil::AlphaWeightedPSNR(a, b, 0),
               "Incompatible images for alpha-weighted PSNR computation.");
  // An image with 2 channels has indices 0 and 1, so 2 is the first invalid one.
  EXPECT_DEATH(WImageUtil::AlphaWeightedPSNR(b, b, 2),
               "Invalid alpha_channel parameter: 2");
  EXPECT_DEATH(WImageUtil::AlphaWeightedPSNR(b, b, -1),
               "Invalid alpha_channel parameter: -1");
}

}  // namespace
