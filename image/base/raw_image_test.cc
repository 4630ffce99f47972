/*
 * Exercises the checked multiplication, the pixel access of SimpleImage through views on local
 * arrays, and the two owning image kinds. Much of it is about ownership and failure: saved pixel
 * pointers tell a moved buffer from a copied one, and after a refused call the image is inspected
 * for its earlier state. Log captures record the errors of the calls made while they are alive,
 * and programming errors are expected to end the process with a given message.
 */
#include "image/base/raw_image.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "base/vlog_is_on.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "image/base/safe_int_ops.h"
#include "image/base/simple_image.h"

namespace image_base {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// 46340 squared is 2147395600, while 46341 squared would pass the limit of 2147483647. -65536 *
// 32768 is exactly the smallest int32, and the same product with a positive sign is one too large.
// The -7 shows that a refusal leaves the output alone.
TEST(SafeMultiplyTest, RefusesProductsBeyondInt32) {
  int32_t product = -7;
  EXPECT_TRUE(util_intops::SafeMultiply(46340, 46340, &product));
  EXPECT_EQ(product, 2147395600);
  EXPECT_TRUE(util_intops::SafeMultiply(-65536, 32768, &product));
  EXPECT_EQ(product, std::numeric_limits<int32_t>::min());
  product = -7;
  EXPECT_FALSE(util_intops::SafeMultiply(65536, 32768, &product));
  EXPECT_FALSE(util_intops::SafeMultiply(-100000, 100000, &product));
  EXPECT_EQ(product, -7);
}

TEST(SimpleImageTest, ChannelTables) {
  EXPECT_EQ(SimpleImage::NumberOfChannels(SimpleImage::COLORSPACE_NONE), 0);
  EXPECT_EQ(SimpleImage::NumberOfChannels(SimpleImage::GRAYSCALE_ALPHA), 2);
  EXPECT_EQ(SimpleImage::NumberOfChannels(SimpleImage::DIGITAL_YUV), 3);
  EXPECT_EQ(SimpleImage::NumberOfChannels(SimpleImage::BGRA), 4);
  // RGBA and BGRA both have four channels, so the way back from a count has to settle on one of
  // them: BGRA does not survive a trip through its channel count.
  EXPECT_EQ(SimpleImage::ColorspaceFromChannels(4), SimpleImage::RGBA);
  EXPECT_DEATH(SimpleImage::NumberOfChannels(
                   SimpleImage::COLORSPACE_NUM_ENUMERATION_VALUES),
               "Invalid colorspace value: 7");
  EXPECT_DEATH(SimpleImage::ColorspaceFromChannels(5),
               "Invalid number of channels: 5");
}

TEST(SimpleImageTest, PixelAccessAndBounds) {
  uint8_t pixels[2 * 2 * 3] = {};
  SimpleImageView view(pixels, 2, 2, SimpleImage::RGB);
  EXPECT_TRUE(view.IsValid());
  view.SetValue(1, 1, 2, 42);
  // Pixels are stored row by row with interleaved channels: (x + y * width) * channels + channel
  // gives (1 + 1 * 2) * 3 + 2 = 11, the last byte.
  EXPECT_EQ(pixels[(1 + 1 * 2) * 3 + 2], 42);
  EXPECT_EQ(view.GetValue(1, 1, 2), 42);
  view.SetValue(1, 1, 3, 99);  // Not a channel: nothing changes.
  EXPECT_EQ(pixels[11], 42);

  const uint8_t colour[3] = {1, 2, 3};
  view.SetAllPixels(3, colour);
  uint8_t out[3] = {};
  view.GetPixel(1, 0, 3, out);
  EXPECT_THAT(out, ElementsAre(1, 2, 3));
  EXPECT_TRUE(view.SetAllValuesInChannel(0, 9));
  EXPECT_FALSE(view.SetAllValuesInChannel(3, 9));
  EXPECT_THAT(pixels, ElementsAre(9, 2, 3, 9, 2, 3, 9, 2, 3, 9, 2, 3));

  EXPECT_FALSE(view.CheckBoundsXY(2, 0));
  EXPECT_FALSE(view.CheckBoundsXY(0, -1));
  EXPECT_TRUE(view.CheckBoundsXY(1, 1));
  EXPECT_DEATH(view.GetValue(2, 0, 0), "x < width\\(\\)");
  // Reading a channel that does not exist is fatal, whereas the write to channel 3 above was
  // merely ignored.
  EXPECT_DEATH(view.GetValue(0, 0, 3), "Bounds check failed.");
  EXPECT_DEATH(view.SetPixel(0, 0, 4, colour), "Size mismatch.");

  // Views with sizes that cannot describe memory are not valid.
  EXPECT_FALSE(SimpleImageView(pixels, -2, -2, SimpleImage::RGB).IsValid());
  // The sizes ask for 40 billion bytes, far beyond what 32-bit arithmetic can count.
  EXPECT_FALSE(
      SimpleImageView(pixels, 100000, 100000, SimpleImage::RGBA).IsValid());
  EXPECT_FALSE(SimpleImageView(nullptr, 2, 2, SimpleImage::RGB).IsValid());
}

TEST(SimpleImageTest, CopyChannelFromTo) {
  uint8_t rgb_pixels[] = {1, 2, 3, 4, 5, 6};
  uint8_t grey_pixels[] = {0, 0};
  SimpleImageView rgb(rgb_pixels, 2, 1, SimpleImage::RGB);
  SimpleImageView grey(grey_pixels, 2, 1, SimpleImage::GRAYSCALE);
  // Channel 2 of the source goes to channel 0 of the target, picking the third byte of each pixel:
  // 3 and 6.
  EXPECT_TRUE(grey.CopyChannelFromTo(rgb, 2, 0));
  EXPECT_THAT(grey_pixels, ElementsAre(3, 6));
  EXPECT_FALSE(grey.CopyChannelFrom(rgb, 1));  // Grey has no channel 1.

  uint8_t small_pixels[1] = {};
  SimpleImageView small(small_pixels, 1, 1, SimpleImage::GRAYSCALE);
  base::testing::ScopedLogCapture capture;
  // Unlike a missing channel, a size mismatch is expected to log, and ElementsAre also rules out a
  // second error.
  EXPECT_FALSE(small.CopyChannelFromTo(rgb, 0, 0));
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre("Image sizes don't match."));
}

TEST(SimpleImageTest, EqualsReportsEachDifference) {
  uint8_t left_pixels[] = {1, 2, 3, 4, 5, 6};
  uint8_t right_pixels[] = {1, 2, 3, 4, 50, 6};
  SimpleImageView left(left_pixels, 2, 1, SimpleImage::RGB);
  SimpleImageView right(right_pixels, 2, 1, SimpleImage::RGB);
  SimpleImageView same(left_pixels, 2, 1, SimpleImage::RGB);
  SimpleImageView other_space(left_pixels, 2, 1, SimpleImage::DIGITAL_YUV);
  EXPECT_TRUE(left.Equals(same));
  // Both views share the very same bytes, so the colorspace alone makes them unequal.
  EXPECT_FALSE(left.Equals(other_space));

  // The list of differences is read at verbosity 2, so the level is raised for this one comparison
  // and put back before the assertions. Byte 4 differs, which is pixel 1, channel 1: 4 = 1 * 3 +
  // 1.
  base::SetVLOGLevel("simple_image", 2);
  base::testing::ScopedLogCapture capture;
  EXPECT_FALSE(left.Equals(right));
  base::SetVLOGLevel("simple_image", 0);
  EXPECT_THAT(capture.Messages(),
              Contains(HasSubstr("Differing elements (x,y,channel: lhs, "
                                 "rhs): (1,0,1: 5, 50) ")));

  EXPECT_EQ(left.DebugString(true),
            "Width: 2, height: 1, colorspace: 3; pixel values: 1 2 3 4 5 6 ");
}

TEST(RawImageTest, ResizeKeepsOrReallocates) {
  RawImage image;
  EXPECT_FALSE(image.IsValid());
  ASSERT_TRUE(image.Resize(2, 2, SimpleImage::RGB));
  image.SetAllValues(7);
  const uint8_t* buffer = image.pixels();
  ASSERT_TRUE(image.Resize(2, 2, SimpleImage::RGB));
  // An unchanged request must keep both the address and the contents, so callers may repeat Resize
  // without losing pixels.
  EXPECT_EQ(image.pixels(), buffer);
  EXPECT_EQ(image.GetValue(1, 1, 2), 7);
  // Same channel count, other colorspace: a new buffer.
  ASSERT_TRUE(image.Resize(2, 2, SimpleImage::DIGITAL_YUV));
  // The addresses are sure to differ because Resize allocates the new buffer while the old one is
  // still held.
  EXPECT_NE(image.pixels(), buffer);
  EXPECT_EQ(image.colorspace(), SimpleImage::DIGITAL_YUV);

  // Too large an image is refused and changes nothing.
  base::testing::ScopedLogCapture capture;
  EXPECT_FALSE(image.Resize(100000, 100000, SimpleImage::RGBA));
  EXPECT_EQ(image.width(), 2);
  EXPECT_EQ(image.colorspace(), SimpleImage::DIGITAL_YUV);
  EXPECT_EQ(capture.Messages(google::ERROR).size(), 1u);

  // RawImage treats non-positive sizes as a programming error, in contrast to the too large size
  // above, which returns false.
  EXPECT_DEATH(image.Resize(0, 2, SimpleImage::RGB), "Width must be positive.");
  EXPECT_DEATH(image.Resize(2, -1, SimpleImage::RGB),
               "Height must be positive.");
  EXPECT_DEATH(image.Resize(2, 2, SimpleImage::COLORSPACE_NONE),
               "Invalid colorspace.");
}

TEST(RawImageTest, SetAdoptsOrRefuses) {
  base::testing::ScopedLogCapture capture;
  RawImage image;
  // Refused buffers are freed (the leak checker would see them otherwise).
  EXPECT_FALSE(image.Set(0, 0, SimpleImage::GRAYSCALE, new uint8_t[4]));
  EXPECT_FALSE(image.Set(-2, -2, SimpleImage::GRAYSCALE, new uint8_t[4]));
  EXPECT_FALSE(image.Set(100000, 100000, SimpleImage::RGBA, new uint8_t[4]));
  // The order of the messages follows the three calls. The last one is matched in part because its
  // full text includes the sizes and the byte limit.
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre("Zero size but non-nullptr pixel data.",
                          "Negative dimension.", HasSubstr("exceeds")));
  // Zero sizes are accepted when there are no pixels to go with them.
  EXPECT_TRUE(image.Set(0, 0, SimpleImage::GRAYSCALE, nullptr));

  uint8_t* pixels = new uint8_t[6]{1, 2, 3, 4, 5, 6};
  // Three pixels of two channels use all 6 values. The same address afterwards proves adoption
  // without a copy, and channel 1 of pixel 2 is byte 2 * 2 + 1 = 5, holding 6.
  ASSERT_TRUE(image.Set(3, 1, SimpleImage::GRAYSCALE_ALPHA, pixels));
  EXPECT_EQ(image.pixels(), pixels);
  EXPECT_EQ(image.GetValue(2, 0, 1), 6);
  uint8_t* released = image.Release();
  EXPECT_EQ(released, pixels);
  EXPECT_EQ(image.pixels(), nullptr);
  EXPECT_EQ(image.width(), 0);
  // Release ended the image's ownership, so the test has to free the array itself.
  delete[] released;
}

TEST(RawImageTest, SetRefusesANonEmptyImageWithoutPixels) {
  // An image that claims pixels it does not have would be read through a
  // null pointer by the first GetValue or copy.
  base::testing::ScopedLogCapture capture;
  uint8_t* pixels = new uint8_t[3]{7, 8, 9};
  RawImage image;
  ASSERT_TRUE(image.Set(1, 1, SimpleImage::RGB, pixels));
  // Null pixels are refused before the old buffer is replaced, so `pixels` is still owned by the
  // image and may be compared below.
  EXPECT_FALSE(image.Set(2, 2, SimpleImage::RGB, nullptr));
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre("Non-zero size but nullptr pixel data."));
  // The image keeps what it had.
  EXPECT_EQ(image.pixels(), pixels);
  EXPECT_EQ(image.width(), 1);
  EXPECT_EQ(image.GetValue(0, 0, 2), 9);
}

TEST(RawImageTest, CopyAndSetFromImage) {
  uint8_t pixels[] = {1, 2, 3, 4};
  SimpleImageView view(pixels, 2, 2, SimpleImage::GRAYSCALE);
  RawImage copy;
  ASSERT_TRUE(copy.CopyFrom(view));
  EXPECT_TRUE(copy.Equals(view));
  EXPECT_NE(copy.pixels(), pixels);

  // An invalid source clears the target.
  SimpleImageView invalid(nullptr, 2, 2, SimpleImage::GRAYSCALE);
  RawImage cleared;
  ASSERT_TRUE(cleared.Resize(1, 1, SimpleImage::RGB));
  // Clearing counts as success, so a true result does not promise that the image has pixels.
  EXPECT_TRUE(cleared.CopyFrom(invalid));
  EXPECT_EQ(cleared.colorspace(), SimpleImage::COLORSPACE_NONE);
  EXPECT_EQ(cleared.pixels(), nullptr);

  // RawImage to RawImage moves the buffer.
  const uint8_t* buffer = copy.pixels();
  RawImage target;
  target.SetFromImage(&copy);
  EXPECT_EQ(target.pixels(), buffer);
  EXPECT_EQ(copy.pixels(), nullptr);
  EXPECT_EQ(copy.colorspace(), SimpleImage::COLORSPACE_NONE);
  // The statement runs in a child process, so `target` keeps its content here for the copy that
  // follows.
  EXPECT_DEATH(target.SetFromImage(&target), "Can't set the image to this.");

  // Across kinds the content is copied and the source cleared.
  RawImageString text;
  text.SetFromImage(&target);
  // The four values have gone from the view to `copy`, by move to `target` and by copy to `text`,
  // and still equal the view.
  EXPECT_TRUE(text.Equals(view));
  EXPECT_EQ(target.pixels(), nullptr);
  // String to string swaps the string (long enough to live on the heap).
  ASSERT_TRUE(text.Resize(8, 8, SimpleImage::GRAYSCALE));
  // The 64 characters matter: a short string may sit inside the string object, where a swap would
  // change the address and the pointer comparison below would fail.
  text.SetAllValues(5);
  RawImageString other_text;
  const uint8_t* text_pixels = text.pixels();
  other_text.SetFromImage(&text);
  EXPECT_EQ(other_text.pixels(), text_pixels);
  EXPECT_EQ(other_text.width(), 8);
  EXPECT_EQ(other_text.GetValue(7, 7, 0), 5);
  EXPECT_EQ(text.pixels(), nullptr);
}

TEST(RawImageStringTest, SwapInAndOut) {
  RawImageString image;
  ASSERT_TRUE(image.Resize(2, 1, SimpleImage::GRAYSCALE));
  base::testing::ScopedLogCapture capture;

  // A string one byte short, two negative sizes whose product would match,
  // and a product that does not fit are all refused.
  std::string short_bytes(5, 'x');
  // 2 x 1 pixels of RGB need 6 bytes, one more than given.
  EXPECT_FALSE(image.SwapIn(&short_bytes, 2, 1, SimpleImage::RGB));
  std::string six(6, 'x');
  EXPECT_FALSE(image.SwapIn(&six, -2, -1, SimpleImage::RGB));
  EXPECT_FALSE(image.SwapIn(&six, 100000, 100000, SimpleImage::RGBA));
  EXPECT_EQ(capture.Messages(google::ERROR).size(), 3u);
  // SwapIn sets the new colorspace before its checks, so this shows that each refusal put the old
  // one back.
  EXPECT_EQ(image.colorspace(), SimpleImage::GRAYSCALE);
  EXPECT_EQ(image.width(), 2);
  EXPECT_EQ(six, "xxxxxx");

  std::string bytes = "abcdef";
  ASSERT_TRUE(image.SwapIn(&bytes, 2, 1, SimpleImage::RGB));
  // Pixel 1 starts at byte 1 * 3, the 'd'.
  EXPECT_EQ(image.GetValue(1, 0, 0), 'd');
  EXPECT_EQ(bytes.size(), 2u);  // The image's previous pixels.

  std::string out;
  int width = 0;
  SimpleImage::Colorspace colorspace = SimpleImage::COLORSPACE_NONE;
  // The height is not asked for, which covers the null output.
  image.SwapOut(&out, &width, nullptr, &colorspace);
  EXPECT_EQ(out, "abcdef");
  EXPECT_EQ(width, 2);
  EXPECT_EQ(colorspace, SimpleImage::RGB);
  EXPECT_EQ(image.pixels(), nullptr);
  EXPECT_EQ(image.colorspace(), SimpleImage::COLORSPACE_NONE);

  // The string-backed kind reports bad sizes by returning false where RawImage would end the
  // process.
  EXPECT_FALSE(image.Resize(0, 1, SimpleImage::RGB));
  EXPECT_FALSE(image.Resize(1, 1, SimpleImage::COLORSPACE_NONE));
  EXPECT_THAT(capture.Messages(google::ERROR),
              Contains("Invalid image dimensions or colorspace."));
}

}  // namespace
}  // namespace image_base
