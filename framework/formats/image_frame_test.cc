/*
 * Checks how image frames lay out, own, copy and refuse pixel memory. Pixels mostly go in through
 * CopyPixelData at one alignment and come out packed through CopyToBuffer, so a copy that mixed up
 * the row steps of source and target would show. Broken preconditions, such as a bad alignment or
 * a short buffer, end the process and are checked as death tests. Sizes and source steps that
 * cannot be used are logged instead and leave the frame empty, which a log capture counts.
 */
#include "framework/formats/image_frame.h"

#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "framework/packet.h"
#include "framework/type_map.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "image/base/raw_image.h"
#include "image/base/simple_image.h"

namespace plenthar {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Pixel values that differ in every byte position.
std::vector<uint8_t> Ramp(size_t size) {
  // Values start at 1, so a byte left at zero never passes for one of the first 255. They repeat
  // after 256 bytes; the ramps used here have at most 30.
  std::vector<uint8_t> values(size);
  std::iota(values.begin(), values.end(), uint8_t{1});
  return values;
}

TEST(ImageFrameTest, DefaultFrameIsEmpty) {
  ImageFrame frame;
  EXPECT_EQ(frame.Format(), ImageFormat::UNKNOWN);
  EXPECT_EQ(frame.Width(), 0);
  EXPECT_EQ(frame.Height(), 0);
  EXPECT_EQ(frame.WidthStep(), 0);
  EXPECT_EQ(frame.PixelData(), nullptr);
  // Without pixels both queries answer false, even for alignment 1, which every address would
  // meet.
  EXPECT_FALSE(frame.IsContiguous());
  EXPECT_FALSE(frame.IsAligned(1));
}

// One frame layout with the row step it must get: the packed row rounded up to the next multiple
// of `alignment`.
struct WidthStepCase {
  ImageFormat::Format format;
  int width;
  int alignment;
  int width_step;
  bool contiguous;
};

TEST(ImageFrameTest, WidthStepFollowsAlignment) {
  // SRGB 5 wide packs to 15 bytes and goes up to 16; SRGBA64 3 wide takes 3 * 4 * 2 = 24 and goes
  // up to 32. A frame is contiguous where the rounding adds nothing, as for SBGRA 4 wide, whose 16
  // bytes already fit.
  const WidthStepCase kCases[] = {
      {ImageFormat::GRAY8, 640, 4, 640, true},
      {ImageFormat::GRAY8, 642, 4, 644, false},
      {ImageFormat::SRGB, 5, 16, 16, false},
      {ImageFormat::SRGBA64, 3, 16, 32, false},
      {ImageFormat::SRGB, 5, 1, 15, true},
      {ImageFormat::VEC32F1, 3, 1, 12, true},
      {ImageFormat::GRAY16, 7, 8, 16, false},
      {ImageFormat::SBGRA, 4, 16, 16, true},
  };
  for (const WidthStepCase& c : kCases) {
    SCOPED_TRACE(ImageFormat::Format_Name(c.format) + " width " +
                 std::to_string(c.width) + " alignment " +
                 std::to_string(c.alignment));
    ImageFrame frame(c.format, c.width, 480, c.alignment);
    EXPECT_EQ(frame.WidthStep(), c.width_step);
    EXPECT_EQ(frame.IsContiguous(), c.contiguous);
    EXPECT_TRUE(frame.IsAligned(c.alignment));
    ASSERT_NE(frame.PixelData(), nullptr);
    // Every byte, padding included, is writable (checked under ASan).
    frame.SetToZero();
    // The buffer spans the height times the row step. For GRAY8 642 wide the last byte is 480 *
    // 644 - 1 = 309119, which lies in the padding of the last row.
    EXPECT_EQ(frame.PixelData()[480 * c.width_step - 1], 0);
  }
}

TEST(ImageFrameTest, DefaultAndGlAlignments) {
  // Without an alignment argument rows are rounded to 16, so three grey bytes take 16; the GL
  // boundary rounds them to 4.
  EXPECT_EQ(ImageFrame(ImageFormat::GRAY8, 3, 2).WidthStep(), 16);
  ImageFrame gl(ImageFormat::GRAY8, 3, 2,
                ImageFrame::kGlDefaultAlignmentBoundary);
  EXPECT_EQ(gl.WidthStep(), 4);
}

TEST(ImageFrameDeathTest, InvalidAlignmentsAndFormats) {
  // Alignments must be powers of two. 0 gets its own case because the common n & (n - 1) test lets
  // it through.
  EXPECT_DEATH(ImageFrame(ImageFormat::GRAY8, 4, 4, 3),
               "IsValidAlignmentNumber\\(alignment_boundary\\)");
  EXPECT_DEATH(ImageFrame(ImageFormat::GRAY8, 4, 4, 0),
               "IsValidAlignmentNumber\\(alignment_boundary\\)");
  EXPECT_DEATH(ImageFrame(ImageFormat::UNKNOWN, 4, 4),
               "ImageFormat::UNKNOWN != format_");
  EXPECT_DEATH(ImageFrame(ImageFormat::YCBCR420P, 4, 4), "Invalid format.");
  // 12 is not a valid format number, as FormatNames shows, so the lookup dies rather than return a
  // count.
  EXPECT_DEATH(ImageFrame::NumberOfChannelsForFormat(
                   static_cast<ImageFormat::Format>(12)),
               "Invalid format.");
  ImageFrame frame(ImageFormat::GRAY8, 4, 4);
  EXPECT_DEATH(frame.IsAligned(6),
               "IsValidAlignmentNumber\\(alignment_boundary\\)");
}

TEST(ImageFrameTest, FormatTables) {
  // `depth` is in bytes per channel, so a pixel takes `channels` * `depth` bytes: 3 * 2 = 6 for
  // SRGB48.
  struct Row {
    ImageFormat::Format format;
    int channels;
    int depth;
  };
  const Row kRows[] = {
      {ImageFormat::SRGB, 3, 1},    {ImageFormat::SRGBA, 4, 1},
      {ImageFormat::GRAY8, 1, 1},   {ImageFormat::GRAY16, 1, 2},
      {ImageFormat::SRGB48, 3, 2},  {ImageFormat::SRGBA64, 4, 2},
      {ImageFormat::VEC32F1, 1, 4}, {ImageFormat::LAB8, 3, 1},
      {ImageFormat::SBGRA, 4, 1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(ImageFormat::Format_Name(row.format));
    EXPECT_EQ(ImageFrame::NumberOfChannelsForFormat(row.format), row.channels);
    EXPECT_EQ(ImageFrame::ByteDepthForFormat(row.format), row.depth);
    EXPECT_EQ(ImageFrame::ChannelSizeForFormat(row.format), row.depth);
  }
}

TEST(ImageFrameTest, FormatNames) {
  EXPECT_TRUE(ostrevin::ImageFormat_Format_IsValid(11));
  EXPECT_FALSE(ostrevin::ImageFormat_Format_IsValid(12));
  EXPECT_EQ(ostrevin::ImageFormat_Format_Name(ImageFormat::SBGRA), "SBGRA");
  // A number without a name gives an empty string and does not end the process.
  EXPECT_EQ(ostrevin::ImageFormat_Format_Name(12), "");
  ImageFormat::Format value = ImageFormat::UNKNOWN;
  EXPECT_TRUE(ostrevin::ImageFormat_Format_Parse("GRAY8", &value));
  EXPECT_EQ(value, 3);
  // Parsing is case-sensitive, and a failed parse leaves its output alone: `value` keeps the 3
  // from the call before.
  EXPECT_FALSE(ostrevin::ImageFormat_Format_Parse("gray8", &value));
  EXPECT_EQ(value, 3);
}

TEST(ImageFrameTest, PaddedCopyRoundTripsThroughPackedBuffer) {
  // 3 x 2 RGB pixels in rows 10 bytes apart: one byte of junk per row.
  const int kWidth = 3;
  const int kHeight = 2;
  const int kSourceStep = 10;
  // 0xEE lies outside the ramp's 1 to 18, so a junk byte that slips into the copy cannot pass for
  // a pixel.
  std::vector<uint8_t> source(kSourceStep * kHeight, 0xEE);
  const std::vector<uint8_t> pixels = Ramp(kWidth * kHeight * 3);
  for (int row = 0; row < kHeight; ++row) {
    // A packed row is 3 * 3 = 9 bytes, so row 1 goes from offset 9 of the ramp to offset 10 of the
    // source.
    std::copy(pixels.begin() + row * 9, pixels.begin() + (row + 1) * 9,
              source.begin() + row * kSourceStep);
  }
  ImageFrame frame;
  frame.CopyPixelData(ImageFormat::SRGB, kWidth, kHeight, kSourceStep,
                      source.data(), ImageFrame::kDefaultAlignmentBoundary);
  EXPECT_EQ(frame.WidthStep(), 16);
  EXPECT_FALSE(frame.IsContiguous());

  std::vector<uint8_t> packed(pixels.size());
  // Rows lie 16 bytes apart in the frame and 9 apart in `packed`, so 7 bytes must be skipped after
  // each row.
  frame.CopyToBuffer(packed.data(), static_cast<int>(packed.size()));
  EXPECT_THAT(packed, ElementsAreArray(pixels));

  // The same pixels through a copy at another alignment, and back in.
  ImageFrame copy;
  copy.CopyFrom(frame, 1);
  EXPECT_TRUE(copy.IsContiguous());
  ImageFrame from_packed;
  // This overload takes no source step and reads the rows as packed; the 4 is the alignment, which
  // rounds 9 up to 12.
  from_packed.CopyPixelData(ImageFormat::SRGB, kWidth, kHeight, packed.data(),
                            4);
  EXPECT_EQ(from_packed.WidthStep(), 12);
  std::vector<uint8_t> again(pixels.size());
  from_packed.CopyToBuffer(again.data(), static_cast<int>(again.size()));
  EXPECT_THAT(again, ElementsAreArray(pixels));
  copy.CopyToBuffer(again.data(), static_cast<int>(again.size()));
  EXPECT_THAT(again, ElementsAreArray(pixels));
}

TEST(ImageFrameTest, WideElementBuffers) {
  // 300 and 65535 need both bytes of an element, so a copy of half of each would show.
  const uint16_t grey16[] = {1, 2, 300, 65535};
  ImageFrame frame16;
  frame16.CopyPixelData(ImageFormat::GRAY16, 2, 2,
                        reinterpret_cast<const uint8_t*>(grey16), 16);
  uint16_t out16[4] = {};
  // The size counts elements, not bytes: 4 values for 2 x 2 pixels, whatever the padding in the
  // frame.
  frame16.CopyToBuffer(out16, 4);
  EXPECT_THAT(out16, ElementsAreArray(grey16));

  const float floats[] = {0.5f, -1.0f, 3.25f};
  ImageFrame frame32;
  frame32.CopyPixelData(ImageFormat::VEC32F1, 3, 1,
                        reinterpret_cast<const uint8_t*>(floats), 1);
  float out32[3] = {};
  frame32.CopyToBuffer(out32, 3);
  EXPECT_THAT(out32, ElementsAreArray(floats));
}

TEST(ImageFrameDeathTest, CopyToBufferRefusesShortOrMistypedBuffers) {
  // The buffer needs the packed 3 * 2 * 3 = 18 elements, although the frame's two padded rows span
  // 32 bytes.
  ImageFrame frame(ImageFormat::SRGB, 3, 2);
  frame.SetToZero();
  std::vector<uint8_t> buffer(18);
  frame.CopyToBuffer(buffer.data(), 18);  // Exactly enough.
  EXPECT_DEATH(frame.CopyToBuffer(buffer.data(), 17),
               "data_size <= buffer_size");
  // The size must be compared as a signed number; as an unsigned one, -1 would be huge and pass.
  EXPECT_DEATH(frame.CopyToBuffer(buffer.data(), -1),
               "data_size <= buffer_size");
  EXPECT_DEATH(frame.CopyToBuffer(static_cast<uint8_t*>(nullptr), 18),
               "buffer");
  ImageFrame grey16(ImageFormat::GRAY16, 2, 2);
  // Four elements would fit into 18, so only the mismatch between one-byte elements and two-byte
  // channels can end this call.
  EXPECT_DEATH(grey16.CopyToBuffer(buffer.data(), 18), "1 == ByteDepth\\(\\)");
  uint16_t wide[6];
  // Six elements are also fewer than the 18 needed, so the expected message fixes that the depth
  // is checked before the size.
  EXPECT_DEATH(frame.CopyToBuffer(wide, 6), "2 == ByteDepth\\(\\)");
}

TEST(ImageFrameTest, PaddingAreasRepeatTheLastPixel) {
  // SRGB 5 wide at 16: one padding byte, too small for a pixel.
  ImageFrame rgb(ImageFormat::SRGB, 5, 2);
  std::vector<uint8_t> packed = Ramp(5 * 2 * 3);
  rgb.CopyPixelData(ImageFormat::SRGB, 5, 2, packed.data(), 16);
  // Rows hold 15 pixel bytes, so bytes 15 and 31 are the padding. Junk goes in first, so that a
  // zero afterwards must have been written by SetAlignmentPaddingAreas.
  rgb.MutablePixelData()[15] = 0xAB;
  rgb.MutablePixelData()[31] = 0xAB;
  rgb.SetAlignmentPaddingAreas();
  EXPECT_EQ(rgb.PixelData()[15], 0);
  EXPECT_EQ(rgb.PixelData()[31], 0);
  EXPECT_EQ(rgb.PixelData()[14], packed[14]);

  // SRGBA 3 wide at 16: four padding bytes take one copy of the last pixel.
  ImageFrame rgba(ImageFormat::SRGBA, 3, 1);
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  rgba.CopyPixelData(ImageFormat::SRGBA, 3, 1, pixels, 16);
  rgba.SetAlignmentPaddingAreas();
  EXPECT_THAT(std::vector<uint8_t>(rgba.PixelData() + 12, rgba.PixelData() + 16),
              ElementsAreArray({9, 10, 11, 12}));

  // GRAY8 3 wide at 8: five copies of the last pixel, nothing left over.
  ImageFrame grey(ImageFormat::GRAY8, 3, 1, 8);
  const uint8_t grey_pixels[] = {7, 8, 9};
  grey.CopyPixelData(ImageFormat::GRAY8, 3, 1, grey_pixels, 8);
  grey.SetAlignmentPaddingAreas();
  EXPECT_THAT(std::vector<uint8_t>(grey.PixelData(), grey.PixelData() + 8),
              ElementsAreArray({7, 8, 9, 9, 9, 9, 9, 9}));
}

TEST(ImageFrameTest, MoveAndRelease) {
  ImageFrame source(ImageFormat::GRAY8, 6, 3, 4);
  // The address tells a handed-over buffer from a copied one.
  const uint8_t* pixels = source.PixelData();
  ImageFrame target(ImageFormat::SRGB, 2, 2);  // Its buffer is freed.
  target = std::move(source);
  EXPECT_EQ(target.PixelData(), pixels);
  EXPECT_EQ(target.Format(), ImageFormat::GRAY8);
  EXPECT_EQ(target.WidthStep(), 8);
  // A moved-from frame must equal a default one; stale sizes beside a null buffer would mislead
  // its next user.
  EXPECT_EQ(source.Format(), ImageFormat::UNKNOWN);
  EXPECT_EQ(source.Width(), 0);
  EXPECT_EQ(source.WidthStep(), 0);
  EXPECT_EQ(source.PixelData(), nullptr);

  ImageFrame moved(std::move(target));
  EXPECT_EQ(moved.PixelData(), pixels);
  // Release gives up the buffer but keeps the size and row step, so the caller can still read the
  // layout of what it now owns.
  auto released = moved.Release();
  EXPECT_EQ(released.get(), pixels);
  EXPECT_EQ(moved.PixelData(), nullptr);
  EXPECT_EQ(moved.Width(), 6);
  EXPECT_EQ(moved.Height(), 3);
  EXPECT_EQ(moved.WidthStep(), 8);
  EXPECT_FALSE(moved.IsContiguous());
}

TEST(ImageFrameTest, AdoptionUsesTheCallersDeleter) {
  int deletions = 0;
  uint8_t storage[12] = {};
  {
    // Five pixels in 6-byte rows leave one byte of padding, and two such rows fill the 12 bytes of
    // `storage`.
    ImageFrame frame(ImageFormat::GRAY8, 5, 2, 6, storage,
                     [&deletions](uint8_t*) { ++deletions; });
    EXPECT_EQ(frame.PixelData(), storage);
    EXPECT_FALSE(frame.IsContiguous());
    // Adopting another buffer frees the first through its own deleter.
    frame.AdoptPixelData(ImageFormat::GRAY8, 2, 2, 2,
                         static_cast<uint8_t*>(std::malloc(4)),
                         ImageFrame::PixelDataDeleter::kFree);
    EXPECT_EQ(deletions, 1);
  }
  // The count stays at 1: the frame's end frees the malloc buffer with its own deleter and must
  // not run the first one again.
  EXPECT_EQ(deletions, 1);
  // kNone leaves the stack array to the test; any freeing deleter would be an error here.
  ImageFrame caller_owned(ImageFormat::GRAY8, 3, 4, 3, storage,
                          ImageFrame::PixelDataDeleter::kNone);
  EXPECT_TRUE(caller_owned.IsContiguous());
}

TEST(ImageFrameDeathTest, AdoptionChecksTheWidthStep) {
  uint8_t storage[16];
  // Adoption takes the row step as given. Three SRGB pixels need 9 bytes, so rows 8 bytes apart
  // would overlap.
  EXPECT_DEATH(ImageFrame(ImageFormat::SRGB, 3, 1, 8, storage,
                          ImageFrame::PixelDataDeleter::kNone),
               "width_step_ >= width \\* NumberOfChannels\\(\\) \\* "
               "ByteDepth\\(\\)");
  EXPECT_DEATH(ImageFrame(ImageFormat::UNKNOWN, 3, 1, 9, storage,
                          ImageFrame::PixelDataDeleter::kNone),
               "ImageFormat::UNKNOWN != format_");
}

TEST(ImageFrameTest, OversizedAndNegativeFramesAreRefused) {
  struct Case {
    ImageFormat::Format format;
    int width;
    int height;
    const char* error;
  };
  const char kTooLarge[] = "needs more than 2147483647 bytes.";
  // The SRGBA64 case comes to about 2^65 bytes, more than 64 bits hold, so a plain 64-bit product
  // would wrap. The one-row GRAY8 case goes from 0x7fffffff up to 0x80000000 at alignment 16, one
  // byte past the limit.
  const Case kCases[] = {
      {ImageFormat::SRGBA, 100000, 100000, kTooLarge},  // 40 GB.
      {ImageFormat::SRGBA64, 0x7fffffff, 0x7fffffff, kTooLarge},
      // The row fits, its padding does not.
      {ImageFormat::GRAY8, 0x7fffffff, 1, kTooLarge},
      {ImageFormat::GRAY8, -1, 10, "Negative image frame size: -1 x 10."},
      {ImageFormat::GRAY8, 10, -1, "Negative image frame size: 10 x -1."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(ImageFrame::ValidateSize(c.format, c.width, c.height, 16).code(),
              absl::StatusCode::kInvalidArgument);
    // A new capture for each case, so that exactly one error is expected from each constructor.
    base::testing::ScopedLogCapture capture;
    ImageFrame frame(c.format, c.width, c.height);
    EXPECT_EQ(frame.PixelData(), nullptr);
    EXPECT_EQ(frame.Format(), ImageFormat::UNKNOWN);
    EXPECT_EQ(frame.Width(), 0);
    EXPECT_EQ(frame.Height(), 0);
    EXPECT_THAT(capture.Messages(google::ERROR),
                ElementsAreArray({HasSubstr(c.error)}));
  }
  EXPECT_TRUE(ImageFrame::ValidateSize(ImageFormat::GRAY8, 640, 480, 4).ok());
  // ValidateSize returns an error for a bad format or alignment, where the constructor ends the
  // process.
  EXPECT_FALSE(ImageFrame::ValidateSize(ImageFormat::YCBCR420P, 4, 4, 4).ok());
  EXPECT_FALSE(ImageFrame::ValidateSize(ImageFormat::GRAY8, 4, 4, 3).ok());
}

TEST(ImageFrameTest, RefusedCopiesTouchNoPixels) {
  base::testing::ScopedLogCapture capture;
  const uint8_t pixels[8] = {};
  // The frame starts with pixels, so the first refusal also shows that the old buffer is dropped,
  // not kept.
  ImageFrame frame(ImageFormat::GRAY8, 4, 2);
  // Negative and too short source steps, a null source, and a size whose
  // product does not fit.
  frame.CopyPixelData(ImageFormat::GRAY8, 4, 2, -4, pixels, 16);
  EXPECT_EQ(frame.PixelData(), nullptr);
  frame.CopyPixelData(ImageFormat::GRAY8, 4, 2, 3, pixels, 16);
  EXPECT_EQ(frame.PixelData(), nullptr);
  frame.CopyPixelData(ImageFormat::GRAY8, 4, 2, nullptr, 16);
  EXPECT_EQ(frame.PixelData(), nullptr);
  frame.CopyPixelData(ImageFormat::SRGBA, 100000, 100000, pixels, 16);
  EXPECT_EQ(frame.PixelData(), nullptr);
  EXPECT_EQ(capture.Messages(google::ERROR).size(), 4u);

  // A refused adoption frees the buffer it was given.
  int deletions = 0;
  uint8_t storage[4];
  // The buffer belongs to the frame from the call on, even if the call is refused, so the caller
  // must not free it again.
  frame.AdoptPixelData(ImageFormat::GRAY8, -2, 2, 2, storage,
                       [&deletions](uint8_t*) { ++deletions; });
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(frame.PixelData(), nullptr);
  // The row step is right for 100000 SRGBA pixels; only the total of 40 GB is refused.
  frame.AdoptPixelData(ImageFormat::SRGBA, 100000, 100000, 400000, storage,
                       [&deletions](uint8_t*) { ++deletions; });
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(frame.PixelData(), nullptr);
}

TEST(ImageFrameTest, SelfCopyChangesOnlyThePadding) {
  ImageFrame frame;
  const std::vector<uint8_t> pixels = Ramp(5 * 3);
  frame.CopyPixelData(ImageFormat::GRAY8, 5, 3, pixels.data(), 16);
  // Source and target are one object, so the old buffer must outlive the copy from 16-byte to
  // 5-byte rows.
  frame.CopyFrom(frame, 1);
  EXPECT_EQ(frame.WidthStep(), 5);
  EXPECT_THAT(std::vector<uint8_t>(frame.PixelData(), frame.PixelData() + 15),
              ElementsAreArray(pixels));
}

TEST(ImageFrameTest, RawImageInterchange) {
  image_base::RawImage raw;
  ASSERT_TRUE(raw.Resize(3, 2, image_base::SimpleImage::RGB));
  const std::vector<uint8_t> pixels = Ramp(18);
  std::copy(pixels.begin(), pixels.end(), raw.pixels());

  ImageFrame frame;
  frame.CopyFromSimpleImage(raw);
  EXPECT_EQ(frame.Format(), ImageFormat::SRGB);
  EXPECT_EQ(frame.WidthStep(), 16);

  image_base::RawImage back;
  frame.CopyToResizeableImage(&back);
  EXPECT_TRUE(back.Equals(raw));

  // Taken before the adoption, which leaves `raw` without a buffer. The same address afterwards
  // proves that no pixels were copied, and the row step stays at the raw image's packed 9 bytes.
  const uint8_t* buffer = raw.pixels();
  ImageFrame adopted;
  adopted.AdoptRawImage(&raw);
  EXPECT_EQ(adopted.PixelData(), buffer);
  EXPECT_EQ(adopted.WidthStep(), 9);
  EXPECT_TRUE(adopted.IsContiguous());
  EXPECT_EQ(raw.pixels(), nullptr);
  EXPECT_EQ(raw.colorspace(), image_base::SimpleImage::COLORSPACE_NONE);

  EXPECT_EQ(ImageFrame::SimpleImageColorspace(ImageFormat::SBGRA),
            image_base::SimpleImage::BGRA);
  EXPECT_EQ(ImageFrame::ImageFrameFormat(image_base::SimpleImage::GRAYSCALE),
            ImageFormat::GRAY8);
}

TEST(ImageFrameDeathTest, RawImageInterchangeNeedsMatchingLayouts) {
  // LAB8 has three one-byte channels like SRGB, but an equal pixel size is not enough: it has no
  // matching colorspace.
  EXPECT_DEATH(ImageFrame::SimpleImageColorspace(ImageFormat::LAB8),
               "Invalid format.");
  EXPECT_DEATH(
      ImageFrame::ImageFrameFormat(image_base::SimpleImage::DIGITAL_YUV),
      "Can't convert SimpleImage format.");
  ImageFrame grey16(ImageFormat::GRAY16, 2, 2);
  image_base::RawImage raw;
  EXPECT_DEATH(grey16.CopyToResizeableImage(&raw), "1 == ByteDepth\\(\\)");
}

TEST(ImageFrameTest, TravelsInPacketsUnderItsRegisteredName) {
  const std::string* name = OstrevinTypeString<ImageFrame>();
  ASSERT_NE(name, nullptr);
  // The registered name says ostrevin although the class lives in plenthar, so it cannot be
  // derived from the C++ namespace.
  EXPECT_EQ(*name, "::ostrevin::ImageFrame");

  // The arguments reach the frame's constructor: the default alignment would give a row step of 16
  // instead of 4.
  Packet packet = MakePacket<ImageFrame>(ImageFormat::GRAY8, 4, 2,
                                         ImageFrame::kGlDefaultAlignmentBoundary)
                      .At(Timestamp(7));
  ASSERT_TRUE(packet.ValidateAsType<ImageFrame>().ok());
  EXPECT_EQ(packet.Get<ImageFrame>().WidthStep(), 4);
  EXPECT_EQ(packet.RegisteredTypeName(), "::ostrevin::ImageFrame");
}

}  // namespace
}  // namespace plenthar
