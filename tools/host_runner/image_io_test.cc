/*
 * Tests decoding, PNG encoding and file errors of the image reader on bytes built in memory and on
 * small files in the test directory. Two tables drive the PGM/PPM cases and the refusals, with the
 * expected pixels or a piece of the message beside each input. PNG is checked by a round trip
 * through EncodePng and DecodeImage. JPEG input comes from an encoder written here on libjpeg, as
 * the code under test does not write that format.
 */
#include "tools/host_runner/image_io.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace host_runner {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Builds raster bytes from numbers, zero included; a zero inside a string literal would end the
// string when it is converted.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// The scaled cases follow from rounding to nearest: 8 of 15 is (8 x 255 + 7) / 15 = 136, and
// 0x8000 of 65535 is 128. The one-line headers also show that any whitespace separates the
// numbers.
TEST(ImageIoTest, ReadsPgmAndPpm) {
  struct Case {
    const char* name;
    std::string bytes;
    int width, height, channels;
    std::vector<uint8_t> pixels;
  };
  const Case cases[] = {
      {"binary grey", "P5\n3 1\n255\n" + Bytes({0, 128, 255}), 3, 1, 1,
       {0, 128, 255}},
      {"text grey with comments", "P2 # a comment\n2 2\n# more\n255\n1 2\n3 4\n",
       2, 2, 1, {1, 2, 3, 4}},
      {"binary colour", "P6 1 1 255 " + Bytes({10, 20, 30}), 1, 1, 3,
       {10, 20, 30}},
      {"text colour", "P3\n1 1\n255\n7 8 9", 1, 1, 3, {7, 8, 9}},
      // Other ranges scale to 0..255, rounding to nearest.
      {"maxval 15", "P2 3 1 15 0 8 15", 3, 1, 1, {0, 136, 255}},
      {"two bytes a sample", "P5 2 1 65535\n" + Bytes({0xff, 0xff, 0x80, 0x00}),
       2, 1, 1, {255, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    absl::StatusOr<Image> image = DecodeImage(c.bytes);
    ASSERT_TRUE(image.ok()) << image.status();
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->channels, c.channels);
    EXPECT_THAT(image->pixels, ElementsAreArray(c.pixels));
  }
}

// Each case stops at a different check, and the message piece tells which. "P5 3" has no height,
// in "P5 1 1 255" the byte 7 stands where whitespace is due, and "P2 2 1 255 4" leaves two bytes
// where two text samples need at least three.
TEST(ImageIoTest, RefusesBadFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "not a PGM, PPM, PNG or JPEG file"},
      {"unknown", "GIF89a", "not a PGM, PPM, PNG or JPEG file"},
      {"bitmap kind", "P4 1 1\n" + Bytes({0}), "unsupported kind"},
      {"short header", "P5 3", "bad header"},
      {"no separator", "P5 1 1 255" + Bytes({7}), "bad header"},
      {"zero width", "P5 0 1 255 ", "is empty"},
      {"huge", "P5 100000 100000 255 ", "too large"},
      {"too many pixels", "P5 32768 32768 255 ", "too large"},
      {"number overflow", "P5 99999999999 1 255 ", "bad header"},
      {"maxval 0", "P5 1 1 0 " + Bytes({0}), "maxval out of range"},
      {"truncated binary", "P5 2 2 255 " + Bytes({1, 2, 3}), "truncated raster"},
      {"truncated text", "P2 2 1 255 4", "truncated raster"},
      // A header asking for the largest image, without its raster, is
      // refused before any pixel is allocated.
      {"largest image, no raster", "P6 32768 4096 255 " + Bytes({1, 2, 3}),
       "truncated raster"},
      {"largest text image, no raster", "P3 32768 4096 255 1 2 3",
       "truncated raster"},
      {"sample above maxval", "P2 1 1 10 11", "sample above maxval"},
      {"png signature only", "\x89PNG\r\n\x1a\n", "malformed PNG"},
      {"jpeg start only", "\xff\xd8\xff", "malformed JPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    absl::StatusOr<Image> image = DecodeImage(c.bytes);
    ASSERT_FALSE(image.ok());
    EXPECT_THAT(std::string(image.status().message()), HasSubstr(c.message));
  }
}

// The step of 7 makes neighbouring bytes and rows differ: a grey row of 37 bytes starts 37 x 7 mod
// 256 = 3 above the previous one. A shifted row or swapped channels would therefore break the
// comparison.
Image Gradient(int width, int height, int channels) {
  Image image = MakeImage(width, height, channels, 0);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<uint8_t>((i * 7) % 256);
  }
  return image;
}

TEST(ImageIoTest, PngRoundTripAndTruncation) {
  for (int channels : {1, 3}) {
    const Image image = Gradient(37, 11, channels);
    absl::StatusOr<std::string> png = EncodePng(image);
    ASSERT_TRUE(png.ok()) << png.status();
    absl::StatusOr<Image> back = DecodeImage(*png);
    ASSERT_TRUE(back.ok()) << back.status();
    EXPECT_EQ(back->width, 37);
    EXPECT_EQ(back->channels, channels);
    EXPECT_EQ(back->pixels, image.pixels);

    // Half of the file loses pixel data. The closing IEND chunk takes 12 bytes, so cutting 13 also
    // removes the last checksum byte of the chunk before it.
    for (size_t keep : {png->size() / 2, png->size() - 13}) {
      EXPECT_FALSE(DecodeImage(png->substr(0, keep)).ok()) << keep;
    }
  }
  // Four channels are a valid buffer for MakeImage but not a format EncodePng accepts.
  Image rgba = MakeImage(2, 2, 4, 0);
  EXPECT_FALSE(EncodePng(rgba).ok());
}

// JPEG bytes of `image` made with libjpeg itself.
std::string EncodeJpeg(const Image& image) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // With the standard error manager a libjpeg error ends the process, which is acceptable for
  // input the test makes itself.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  // A null buffer of size 0 asks libjpeg to allocate and grow the output; it belongs to the
  // caller, hence the free below.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = image.channels;
  info.in_color_space = image.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The cast only satisfies libjpeg's non-const row type; compression reads the row.
    JSAMPROW row = const_cast<uint8_t*>(image.Row(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  // The pointer and size given to jpeg_mem_dest are final only after this call, so the copy into a
  // string has to follow it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return bytes;
}

// The edge between the greys 90 and 200 lies at column 16, on a block boundary, and the samples
// are taken at columns 2 and 24, well away from it. Compression is lossy, hence the tolerance of
// 3. Half of the file must give an error and not a partly filled picture.
TEST(ImageIoTest, JpegDecodesAndRefusesTruncatedData) {
  for (int channels : {1, 3}) {
    // Flat blocks survive compression almost exactly.
    Image image = MakeImage(32, 16, channels, 90);
    for (int y = 0; y < 16; ++y) {
      // x counts bytes, not pixels: the right half starts at byte 16 for grey and at byte 48 for
      // RGB.
      for (int x = 16 * channels; x < 32 * channels; ++x) image.Row(y)[x] = 200;
    }
    const std::string jpeg = EncodeJpeg(image);
    absl::StatusOr<Image> back = DecodeImage(jpeg);
    ASSERT_TRUE(back.ok()) << back.status();
    EXPECT_EQ(back->width, 32);
    EXPECT_EQ(back->height, 16);
    EXPECT_EQ(back->channels, channels);
    EXPECT_NEAR(back->Row(8)[2 * channels], 90, 3);
    EXPECT_NEAR(back->Row(8)[24 * channels], 200, 3);

    absl::StatusOr<Image> truncated = DecodeImage(jpeg.substr(0, jpeg.size() / 2));
    ASSERT_FALSE(truncated.ok());
    EXPECT_THAT(std::string(truncated.status().message()),
                HasSubstr("malformed JPEG"));
  }
}

// Covers the path that the file functions add to messages: a decoding error, a file that does not
// exist, and failing writes. The bad file ends after its maxval, so its header is valid and its
// raster is empty.
TEST(ImageIoTest, FilesNameThemselvesInErrors) {
  const std::string dir = ::testing::TempDir();
  const std::string good = dir + "/image_io_good.pgm";
  const std::string bad = dir + "/image_io_bad.pgm";
  const std::string out = dir + "/image_io_out.png";
  FILE* f = fopen(good.c_str(), "wb");
  fputs("P2 1 1 255 42", f);
  fclose(f);
  f = fopen(bad.c_str(), "wb");
  fputs("P2 1 1 255", f);
  fclose(f);

  absl::StatusOr<Image> image = ReadImageFile(good);
  ASSERT_TRUE(image.ok());
  EXPECT_THAT(image->pixels, ElementsAre(42));
  ASSERT_TRUE(WritePngFile(*image, out).ok());
  EXPECT_THAT(ReadImageFile(out)->pixels, ElementsAre(42));

  EXPECT_THAT(std::string(ReadImageFile(bad).status().message()),
              HasSubstr(bad + ": malformed PGM/PPM file"));
  EXPECT_THAT(std::string(ReadImageFile(dir + "/none.pgm").status().message()),
              HasSubstr("none.pgm: No such file or directory"));
  // Write failures give the system's reason: a missing directory, and a
  // device that is full.
  EXPECT_THAT(
      std::string(WritePngFile(*image, dir + "/no/such/dir/x.png").message()),
      HasSubstr("x.png: No such file or directory"));
  // /dev/full is a Linux device whose writes fail for lack of space; elsewhere the check is
  // skipped. So small a PNG can sit in stdio's buffer until fclose, which makes this a test of
  // that result as well.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_THAT(std::string(WritePngFile(*image, "/dev/full").message()),
                HasSubstr("/dev/full: No space left on device"));
  }
  remove(good.c_str());
  remove(bad.c_str());
  remove(out.c_str());
}

}  // namespace
}  // namespace host_runner
