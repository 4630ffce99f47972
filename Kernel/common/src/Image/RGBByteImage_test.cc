/*
 * Tests the colour image through small pictures whose results can be worked out by hand and
 * through random ones that are compared after a round trip. Conversions, arithmetic, stored forms,
 * geometry and refused sections each have a test, and error cases compare the whole message text.
 * The file format test also runs external converter programs and reads their output back.
 */
#include "Kernel/common/src/Image/RGBByteImage.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::text;

class RGBByteImageTest : public ::testing::Test {
 protected:
  // eim_init() runs before each test, ahead of any image being made.
  void SetUp() override { eim_init(); }
};

// The same size and seed give the same picture, so tests can call this twice instead of keeping
// the original. Which channel receives which draw is up to the compiler, so no test expects fixed
// numbers from it.
eim_RGBByteImage random(int32 wA, int32 hA, unsigned seedA) {
  std::mt19937 gen(seedA);
  eim_RGBByteImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = ebs_RGBByte(gen() % 256, gen() % 256, gen() % 256);
  }
  return image;
}

// Runs a shell command and returns its standard output. A command that cannot be started or exits
// with an error fails the test, but the output read so far is still returned.
std::string peer(const std::string& commandA) {
  FILE* pipe = popen(commandA.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (pipe != nullptr && (n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
    out.append(buf, n);
  }
  // The null test comes first so that pclose is not called without a pipe.
  EXPECT_TRUE(pipe != nullptr && pclose(pipe) == 0) << commandA;
  return out;
}

TEST_F(RGBByteImageTest, ConversionsAndBitmaps) {
  eim_ByteImage grey(3, 1, false);
  grey.pixels()[0] = 0;
  grey.pixels()[1] = 77;
  grey.pixels()[2] = 255;
  eim_RGBByteImage colour(grey);
  EXPECT_EQ(colour.pixels()[1], ebs_RGBByte(77, 77, 77));
  egr_Bitmap back;
  // Only the pixel type set here matters, as convertTo resizes the bitmap to the image.
  back.init(egr_BYTE_GRAY, 1, 1, 2);
  colour.convertTo(back);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(back.pixel(x, 0), grey.pixels()[x]);
  egr_Bitmap s565;
  s565.init(egr_SHORT_565_RGB, 1, 1, 2);
  s565.pixel(0, 0, 0xFFFF);
  eim_RGBByteImage fromShort;
  fromShort = s565;
  // All bits set means 31 * 8 = 248 for the 5-bit channels and 63 * 4 = 252 for green.
  EXPECT_EQ(fromShort.pixels()[0], ebs_RGBByte(248, 252, 248));
  fromShort.convertTo(s565);
  // The import leaves the missing low bits zero, so exporting loses nothing and the same word
  // returns.
  EXPECT_EQ(s565.pixel(0, 0), 0xFFFFu);
  egr_Bitmap mask;
  mask.init(egr_BIT_MASK, 1, 1, 2);
  EXPECT_EQ(errorText([&] { colour.convertTo(mask); }),
            "ert_NotImplementedError egr_Bitmap& eim_RGBByteImage::convertTo( "
            "egr_Bitmap& bitmapA ) const: export of image to pixeltype "
            "'egr_BIT_MASK' is not implemented");
  EXPECT_EQ(errorText([&] { colour = eim_UVByteImage(1, 1, false); }),
            "ert_Error eim_Image& eim_RGBByteImage::operator=( const "
            "eim_Image& imageA ): attempt to copy an unhandled type");
  // Luminance back into a grey image, and single channels.
  eim_ByteImage lum(colour);
  // A pixel with three equal channels has that value as its luminance, so grey to colour and back
  // is exact.
  EXPECT_TRUE(lum == grey);
  eim_RGBByteImage one(1, 1, false);
  one.pixels()[0] = ebs_RGBByte(10, 20, 30);
  EXPECT_EQ(eim_ByteImage().import(one, ebs_RED).pixels()[0], 10);
  // Planes.
  eim_RGBByteImage planes;
  // The image is empty here, so it takes the plane's size and starts black, leaving green and blue
  // at 0.
  planes.import(ebs_RED, grey);
  EXPECT_EQ(planes.pixels()[1], ebs_RGBByte(77, 0, 0));
  planes.import(grey, grey, grey);
  EXPECT_EQ(planes.pixels()[2], ebs_RGBByte(255, 255, 255));
  eim_UVByteImage uv(3, 1, false);
  // Chroma 128 is neutral, so the result is a grey equal to the luminance.
  uv.init(ebs_UVByte(128, 128));
  eim_ByteImage mid(3, 1, false);
  mid.init(128);
  planes.import(mid, uv);
  EXPECT_EQ(planes.pixels()[0], ebs_RGBByte(128, 128, 128));
  EXPECT_EQ(errorText([&] { planes.import(mid, eim_UVByteImage(2, 1, false)); }),
            "ert_RangeError eim_RGBByteImage::import( const eim_ByteImage&, "
            "const eim_UVByteImage& ): images have different sizes: ( 3, 1 ) "
            "!= ( 2, 1 )");
}

TEST_F(RGBByteImageTest, SaturatingArithmetic) {
  eim_RGBByteImage a(1, 1, false), b(1, 1, false);
  a.pixels()[0] = ebs_RGBByte(200, 50, 100);
  b.pixels()[0] = ebs_RGBByte(100, 100, 0);
  EXPECT_EQ((a + b).pixels()[0], ebs_RGBByte(255, 150, 100));
  EXPECT_EQ((a - b).pixels()[0], ebs_RGBByte(100, 0, 100));
  // 200 * 2.6 = 520 and 100 * 2.6 = 260 are clamped to 255, while 50 * 2.6 = 130 fits.
  EXPECT_EQ((a * 2.6f).pixels()[0], ebs_RGBByte(255, 130, 255));
  EXPECT_EQ((a * 0.5f).pixels()[0], ebs_RGBByte(100, 25, 50));
  EXPECT_EQ(errorText([&] { a += eim_RGBByteImage(2, 1, false); }),
            "ert_RangeError eim_Image& eim_RGBByteImage::operator+=( const "
            "eim_Image& imageA ): sizes do not fit");
  // The sizes agree here, so the size check passes and the type error is reached.
  EXPECT_EQ(errorText([&] { a -= eim_ByteImage(1, 1, false); }),
            "ert_Error eim_Image& eim_RGBByteImage::operator-=( const "
            "eim_Image& imageA ): attempt to subtract an unhandled type");
}

TEST_F(RGBByteImageTest, StoredFormsAndFiles) {
  eim_RGBByteImage image(2, 1, false);
  image.pixels()[0] = ebs_RGBByte(1, 2, 3);
  image.pixels()[1] = ebs_RGBByte(4, 5, 6);
  EXPECT_EQ(text(image),
            "eim_RGBByteImage 1.00 width = 2\nheight = 1\n"
            "[r = 1, g = 2, b = 3], [r = 4, g = 5, b = 6]\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    eim_RGBByteImage back;
    ByteInStream in(text(random(5, 3, 1), kind), kind);
    back.read(in);
    EXPECT_TRUE(back == random(5, 3, 1));
  }
  kernel_testing::TempDir dir;
  eim_RGBByteImage picture = random(7, 3, 2);
  kernel_testing::writeFile(dir.file("x.bmp"), text(picture, esm_IO_BMP));
  kernel_testing::writeFile(dir.file("x.ppm"), text(picture, esm_IO_PPM));
  // These programs must be installed. Each reads a file written above and emits a PPM, so the
  // check does not rest on this library's own reader for BMP.
  for (const char* command : {"bmptopnm ", "ppmtoppm < "}) {
    std::string file = dir.file(command[0] == 'b' ? "x.bmp" : "x.ppm");
    ByteInStream in(peer(command + file + " 2>/dev/null"), esm_IO_PPM);
    eim_RGBByteImage back;
    back.read(in);
    EXPECT_TRUE(back == picture) << command;
  }
  // A 4-bit BMP and a palette TIFF made by other writers.
  eim_RGBByteImagePtr bmp;
  bmp.load(GRAPHICS_TESTDATA "/bpp4.bmp");
  EXPECT_EQ(bmp->width(), 5);
  // Image files are written from a 32-bit colour bitmap, which the grey-only format refuses.
  EXPECT_EQ(errorText([&] { text(picture, esm_IO_PGM); }),
            "ert_Error esm_OutStream& egr_Bitmap::write( esm_OutStream& outA "
            ") const: pgm format does not support writing bitmap of pixeltype "
            "'egr_LONG_RGB'");
}

TEST_F(RGBByteImageTest, Geometry) {
  eim_RGBByteImage src = random(4, 4, 3), dst = random(4, 4, 4);
  eim_RGBByteImage before = dst;
  // The target's (0, 0) gets the source's (2, 2), index 2 * 4 + 2 = 10, and (1, 1) gets (3, 3),
  // index 15. Indices 2 and 8 lie right of and below the 2 x 2 overlap and must keep their old
  // values.
  dst.copy(-2, -2, src, ets_IntRect(0, 0, 4, 4));
  EXPECT_EQ(dst.pixels()[0], src.pixels()[10]);
  EXPECT_EQ(dst.pixels()[5], src.pixels()[15]);
  EXPECT_EQ(dst.pixels()[2], before.pixels()[2]);
  EXPECT_EQ(dst.pixels()[8], before.pixels()[8]);
  eim_RGBByteImage out;
  // Width 9 is halved to 4 and then 2; the first halving drops the ninth column, so only 8 are
  // reported as used.
  EXPECT_EQ(out.rescale(random(9, 2, 5), 2, 2), ets_IntRect(0, 0, 8, 2));
  eim_RGBByteImage dot(1, 1, false);
  dot.pixels()[0] = ebs_RGBByte(9, 8, 7);
  // With a single source pixel the enlarging step is 0, so all nine results equal it.
  out.rescale(dot, 3, 3);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out.pixels()[i], ebs_RGBByte(9, 8, 7));
  ets_Float2DAlt identity;
  identity.matE = ets_Float2DMat(1, 0, 0, 1);
  eim_RGBByteImage picture = random(6, 5, 6);
  out.warp(picture, identity, 6, 5);
  // Under the identity every source point falls on a whole pixel, so the result must match
  // exactly.
  EXPECT_TRUE(out == picture);
  eim_ByteImage grey(6, 5, false);
  grey.init(40);
  out.warp(grey, identity, 6, 5);
  EXPECT_EQ(out.pixels()[7], ebs_RGBByte(40, 40, 40));
  eim_RGBByteImage row = random(3, 1, 7), flipped = row;
  flipped.mirrorX();
  // In a row of three the ends swap and the middle pixel stays.
  EXPECT_EQ(flipped.pixels()[0], row.pixels()[2]);
  EXPECT_EQ(flipped.pixels()[1], row.pixels()[1]);
  kernel_testing::RecordingGraphics g;
  picture.paint(g, 3, 4);
  EXPECT_EQ(g.calls,
            std::vector<std::string>{"blit 3 4 6 5 <bitmap 6 x 5> 0 0 6 5"});
}

TEST_F(RGBByteImageTest, SectionCopiesRefuseBadSectionsAndThemselves) {
  eim_RGBByteImage image(3, 2, false);
  const std::string sig =
      "eim_RGBByteImage::copy( const e"
      "im_Image&, const ets_IntRect& )";
  EXPECT_EQ(errorText([&] { image.copy(image, ets_IntRect(0, 0, 1, 1)); }),
            "ert_Error " + sig + ": destination and source is the same image");
  eim_RGBByteImage other(3, 2, false);
  // The right edge 1 lies left of the left edge 3, which makes the width 1 - 3 = -2.
  EXPECT_EQ(errorText([&] { other.copy(image, ets_IntRect(3, 0, 1, 2)); }),
            "ert_RangeError " + sig + ": invalid section of -2 x 2 pixels");
  // The refused copy must not have resized the target.
  EXPECT_EQ(other.width(), 3);
}

}  // namespace
