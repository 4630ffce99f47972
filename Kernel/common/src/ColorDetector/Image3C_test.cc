/*
 * Checks vcf_Image3C, a tile of three bytes per pixel filled from an image: plain copying, grey
 * borders, shrinking, enlarging, refusals, integral tables, conversions and the stored form. The
 * fixture builds small images whose pixel values follow from their position, so that a wrong
 * offset shows up as a wrong byte. Expected bytes are worked out by hand or by plain loops, except
 * in the random test, where the tile made at the portable SIMD level is the reference for the
 * faster ones. Refused calls are checked by their error text and by the target keeping its old
 * state.
 */
#include "Kernel/common/src/ColorDetector/Image3C.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Runtime/Simd.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// The text of an error thrown by create starts with this: the exception's class, the signature and
// a line break. The tests append only the reason.
const std::string kCreate =
    "ert_Error ets_Float3DVec vcf_Image3C::create( const eim_Image& imageA, "
    "int32 levelA, int32 originXA, int32 originYA, const ets_IntRect& rectA, "
    "float scaleA, vcf_ColorFormat formatA, float softeningA, ebs_IntArr& "
    "rowBufferA ):\n";

class Image3CTest : public ::testing::Test {
 protected:
  // Runs before each test, so vcf_init() is called many times in one process and has to bear that.
  void SetUp() override { vcf_init(); }

  // Luminance x + 10 y, u 100 + x, v 50 + y.
  static eim_SegmLCByteImage ramp(int32 wA, int32 hA) {
    // The third argument is log2SizeRatio; 0 gives chroma one entry per luminance pixel, so the
    // same index y * wA + x serves both planes.
    eim_SegmLCByteImage image(wA, hA, 0, false);
    for (int32 y = 0; y < hA; ++y) {
      for (int32 x = 0; x < wA; ++x) {
        // The cast would wrap above 255, but the largest ramp used here, 10 x 8, ends at 9 + 70 =
        // 79.
        image.yImagePtrE->pixels()[y * wA + x] = static_cast<uint8>(x + 10 * y);
        image.uvImagePtrE->pixels()[y * wA + x] =
            ebs_UVByte(static_cast<uint8>(100 + x), static_cast<uint8>(50 + y));
      }
    }
    return image;
  }
  static eim_SegmLCByteImage uniform(int32 wA, int32 hA, uint8 valueA) {
    eim_SegmLCByteImage image(wA, hA, 0, false);
    image.init(valueA, ebs_UVByte(valueA, valueA));
    return image;
  }
  static std::vector<int> bytes(const vcf_Image3C& imageA, int32 xA,
                                int32 yA) {
    // Widened to int so that expected values can be written as plain int lists.
    const uint8* p = imageA.pixel(xA, yA);
    return {p[0], p[1], p[2]};
  }
  static ets_Float3DVec create(vcf_Image3C& targetA,
                               const eim_Image& imageA, int32 levelA,
                               int32 originXA, int32 originYA,
                               const ets_IntRect& rectA, float scaleA,
                               float softeningA = 0) {
    // A new row buffer for each call, so that no result can depend on what an earlier call left in
    // it.
    ebs_IntArr buffer;
    return targetA.create(imageA, levelA, originXA, originYA, rectA, scaleA,
                          vcf_YUV0, softeningA, buffer);
  }
};

// Level 1 and scale 2 match, so no resampling is needed. The rectangle's corner (104, 56) lies (4,
// 6) from the origin (100, 50), which halved is image pixel (2, 3); its 8 x 8 extent halved is a 4
// x 4 tile. Hence the 2 + x and 3 + y in the expected bytes.
TEST_F(Image3CTest, SameSizeCopiesTheRegion) {
  const eim_SegmLCByteImage image = ramp(10, 8);
  vcf_Image3C tile;
  // The image is the input halved, its pixel (0, 0) the input's (100, 50).
  const ets_Float3DVec at =
      create(tile, image, 1, 100, 50, ets_IntRect(104, 56, 112, 64), 2);
  // create returns the tile's top-left corner in input coordinates, with the scale as the third
  // component.
  EXPECT_EQ(std::vector<float>({at.xE, at.yE, at.zE}),
            std::vector<float>({104, 56, 2}));
  ASSERT_EQ(tile.widthE, 4);
  ASSERT_EQ(tile.heightE, 4);
  EXPECT_EQ(tile.colorFormatE, vcf_YUV_BYTES);
  for (int32 y = 0; y < 4; ++y) {
    for (int32 x = 0; x < 4; ++x) {
      EXPECT_EQ(bytes(tile, x, y),
                (std::vector<int>{2 + x + 10 * (3 + y), 102 + x, 53 + y}));
    }
  }
}

TEST_F(Image3CTest, BordersBeyondTheImage) {
  const eim_SegmLCByteImage image = ramp(10, 8);
  vcf_Image3C tile;
  // The rectangle starts 8 columns left of the image, so tile columns 0 to 7 lie outside and
  // column 8 is image column 0. With softening 0 the outside is grey 128 at once, without a fade.
  const ets_Float3DVec at =
      create(tile, image, 0, 0, 0, ets_IntRect(-8, 0, 4, 4), 1.0f);
  EXPECT_EQ(at.xE, -8.0f);
  EXPECT_EQ(at.yE, 0.0f);
  ASSERT_EQ(tile.widthE, 12);
  for (int32 y = 0; y < 4; ++y) {
    for (int32 x = 0; x < 8; ++x) {
      EXPECT_EQ(bytes(tile, x, y), (std::vector<int>{128, 128, 128}));
    }
    EXPECT_EQ(bytes(tile, 8, y)[0], 10 * y);
  }

  // Soft borders fade from the picture towards grey, one step a row.
  const eim_SegmLCByteImage flat = uniform(4, 4, 77);
  // Softening 1 keeps the full edge value however far out: row 0 lies two rows above the picture
  // and is still 77.
  create(tile, flat, 0, 0, 0, ets_IntRect(0, -2, 4, 4), 1.0f, 1.0f);
  for (int32 x = 0; x < 4; ++x) {
    EXPECT_EQ(bytes(tile, x, 0), (std::vector<int>{77, 77, 77}));
  }
  // Softening 0.5 halves the distance from grey with each row. One row out gives 128 - 51 / 2 =
  // 102.5, stored as 102; two rows out give 128 - 51 / 4 = 115.25, stored as 115. Tile row 2 is
  // the picture's first row and stays 77.
  create(tile, flat, 0, 0, 0, ets_IntRect(0, -2, 4, 4), 1.0f, 0.5f);
  EXPECT_EQ(bytes(tile, 0, 1), (std::vector<int>{102, 102, 102}));
  EXPECT_EQ(bytes(tile, 2, 0), (std::vector<int>{115, 115, 115}));
  EXPECT_EQ(bytes(tile, 2, 2), (std::vector<int>{77, 77, 77}));
}

TEST_F(Image3CTest, ShrinkingAveragesAndEnlargingInterpolates) {
  const eim_SegmLCByteImage image = ramp(8, 4);
  vcf_Image3C tile;
  // Each tile pixel covers a 2 x 2 block of the image. For tile pixel (0, 0) the luminances 0, 1,
  // 10 and 11 sum to 22, and (22 + 2) >> 2 = 6.
  create(tile, image, 0, 0, 0, ets_IntRect(0, 0, 8, 4), 2.0f);
  ASSERT_EQ(tile.widthE, 4);
  ASSERT_EQ(tile.heightE, 2);
  for (int32 y = 0; y < 2; ++y) {
    for (int32 x = 0; x < 4; ++x) {
      std::vector<int> expected(3, 0);
      for (int32 k = 0; k < 3; ++k) {
        int sum = 0;
        for (int32 dy = 0; dy < 2; ++dy) {
          for (int32 dx = 0; dx < 2; ++dx) {
            const int32 i = (2 * y + dy) * 8 + 2 * x + dx;
            sum += k == 0 ? image.yImagePtrE->pixels()[i]
                   : k == 1 ? image.uvImagePtrE->pixels()[i].uE
                            : image.uvImagePtrE->pixels()[i].vE;
          }
        }
        // Adding 2 before the shift rounds the mean of four to the nearest integer, with halves
        // going up.
        expected[k] = (sum + 2) >> 2;
      }
      EXPECT_EQ(bytes(tile, x, y), expected) << x << "," << y;
    }
  }

  // Doubling a flat region keeps it flat; doubling a ramp keeps it rising.
  create(tile, uniform(5, 5, 90), 0, 0, 0, ets_IntRect(0, 0, 5, 5), 0.5f);
  ASSERT_EQ(tile.widthE, 10);
  // The step of 3 looks at the first byte, the luminance, of all 10 x 10 pixels.
  for (int32 i = 0; i < 100; ++i) EXPECT_EQ(tile.dataE[3 * i], 90);
  create(tile, image, 0, 0, 0, ets_IntRect(0, 0, 8, 4), 0.5f);
  ASSERT_EQ(tile.widthE, 16);
  // Byte 1 is u, which grows with the column alone, so any row would do. Equal neighbours are
  // allowed because 16 columns share 8 source values.
  for (int32 x = 1; x < 16; ++x) {
    EXPECT_GE(tile.pixel(x, 3)[1], tile.pixel(x - 1, 3)[1]);
  }
  // The outermost columns keep the source's edge values, 100 + 0 and 100 + 7; interpolation must
  // not pull in grey from beyond the image.
  EXPECT_EQ(tile.pixel(0, 0)[1], 100);
  EXPECT_EQ(tile.pixel(15, 0)[1], 107);
}

// Enlarging random frames by random factors, regions inside and past the
// frame: the vector path gives the plain loops' bytes (the portable level
// runs them as first written).
TEST_F(Image3CTest, EnlargingAtEveryLevelMatchesThePlainLoops) {
  // The fixed seed repeats the same random sequence on each run, so a reported trial number can be
  // reproduced.
  std::mt19937 gen(168);
  int compared = 0;
  for (int trial = 0; trial < 30; ++trial) {
    const int32 w = 1 + int32(gen() % 90), h = 1 + int32(gen() % 40);
    eim_SegmLCByteImage image(w, h, 0, false);
    for (int32 i = 0; i < w * h; ++i) {
      image.yImagePtrE->pixels()[i] = uint8(gen());
      image.uvImagePtrE->pixels()[i] = ebs_UVByte(uint8(gen()), uint8(gen()));
    }
    // Trial 0 covers the unscaled case; the others draw a factor from 0.05 to just under 1, which
    // enlarges.
    const float scale = trial == 0 ? 1.0f : 0.05f + 0.95f * float(gen() % 1000) / 1000.0f;
    // The corner may lie up to 3 pixels before the frame or 2 past its last edge, so borders are
    // covered on each side.
    const int32 x0 = int32(gen() % (w + 6)) - 3, y0 = int32(gen() % (h + 6)) - 3;
    const ets_IntRect rect(x0, y0, x0 + 1 + int32(gen() % (w + 4)),
                           y0 + 1 + int32(gen() % (h + 4)));
    vcf_Image3C plain;
    ets_Float3DVec at;
    std::string refused;
    {
      // The cap holds only to the end of this block, so the reference is made by the portable
      // loops and the later tiles are not.
      ert_ScopedSimdLevel cap(ert_SIMD_PORTABLE);
      refused = errorText([&] { at = create(plain, image, 0, 0, 0, rect, scale, 0.5f); });
    }
    if (refused != "no error") continue;  // a rectangle giving no tile
    // Stops at the level this CPU supports. On a machine offering only the portable level the loop
    // does not run, yet the trial still counts below.
    for (int level = ert_SIMD_SSE2; level <= ert_cpuSimdLevel(); ++level) {
      ert_ScopedSimdLevel cap(static_cast<ert_SimdLevel>(level));
      vcf_Image3C tile;
      // The same frame, rectangle and softening as the reference; the returned corner and scale
      // must agree as well as the bytes.
      EXPECT_EQ(create(tile, image, 0, 0, 0, rect, scale, 0.5f), at);
      ASSERT_EQ(tile.widthE, plain.widthE);
      ASSERT_EQ(tile.heightE, plain.heightE);
      ASSERT_EQ(std::vector<uint8>(tile.dataE.arrPtrE, tile.dataE.arrPtrE + tile.dataE.size()),
                std::vector<uint8>(plain.dataE.arrPtrE, plain.dataE.arrPtrE + plain.dataE.size()))
          << "trial " << trial << " level " << level << " scale " << scale;
    }
    ++compared;
  }
  // Guards against a test that passes because nearly all rectangles were refused: at least 20 of
  // the 30 must give a tile.
  EXPECT_GE(compared, 20);
}

TEST_F(Image3CTest, RefusalsComeFirstAndChangeNothing) {
  vcf_Image3C tile;
  // Gives the tile a known size, so that the checks at the end can tell whether a refused call
  // touched it.
  tile.size(2, 2);
  ebs_IntArr buffer;
  const ets_IntRect rect(0, 0, 4, 4);
  eim_RGBByteImage colour(4, 4, false);
  // Both the format and the image type are unsuitable here; the message shows that the format is
  // checked first.
  EXPECT_EQ(errorText([&] {
              tile.create(colour, 0, 0, 0, rect, 1, vcf_YRGB, 0, buffer);
            }),
            kCreate + "unhandled color format");
  EXPECT_EQ(errorText([&] {
              tile.create(colour, 0, 0, 0, rect, 1, vcf_YUV0, 0, buffer);
            }),
            kCreate + "unhandled image format");
  const eim_SegmLCByteImage half(4, 4, 1, false);
  EXPECT_EQ(errorText([&] {
              tile.create(half, 0, 0, 0, rect, 1, vcf_YUV0, 0, buffer);
            }),
            kCreate +
                "the chroma of the image is not at full resolution "
                "(log2SizeRatio = 1)");
  const eim_SegmLCByteImage image = ramp(4, 4);
  // NaN fails every ordered comparison, so a plain test for scale <= 0 would let it through; it is
  // tried along with infinity for that reason.
  for (float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
    EXPECT_NE(errorText([&] {
                tile.create(image, 0, 0, 0, rect, scale, vcf_YUV0, 0, buffer);
              }).find("is not positive and finite"),
              std::string::npos)
        << scale;
  }
  EXPECT_NE(errorText([&] {
              tile.create(image, 0, 0, 0, rect, 1, vcf_YUV0,
                          std::numeric_limits<float>::quiet_NaN(), buffer);
            }).find("softeningA = nan is outside [0,1]"),
            std::string::npos);
  // At scale 1 this asks for 1048576 columns, which is refused rather than allocated.
  EXPECT_NE(errorText([&] {
              tile.create(image, 0, 0, 0, ets_IntRect(0, 0, 1 << 20, 4), 1,
                          vcf_YUV0, 0, buffer);
            }).find("gives no tile"),
            std::string::npos);
  // Still the 2 x 2 tile without a format from the start, after all the refusals above.
  EXPECT_EQ(tile.widthE, 2);
  EXPECT_EQ(tile.colorFormatE, vcf_NO_FORMAT);
}

TEST_F(Image3CTest, IntegralTablesOfTheBytes) {
  vcf_Image3C tile;
  create(tile, ramp(5, 3), 0, 0, 0, ets_IntRect(0, 0, 5, 3), 1);
  eim_IntImage lin, sqr;
  tile.createIntImages(lin, sqr);
  // Four channels for each of 5 + 1 columns make 24 values a row, and 3 + 1 rows include the zero
  // row on top.
  EXPECT_EQ(lin.widthE, 24);
  EXPECT_EQ(lin.heightE, 4);
  vcf_Patch patch;
  vcf_PatchBuf buf;
  tile.getPatch(patch, buf);
  EXPECT_EQ(patch.intWidthE, 24);
  // createIntImages and getPatch must fill identical tables, one into images and the other into
  // the patch buffer. The patch only points into buf, so buf has to outlive the sums below.
  EXPECT_EQ(std::vector<int32>(lin.pixels(), lin.pixels() + lin.size()),
            std::vector<int32>(buf.linE.arrPtrE,
                               buf.linE.arrPtrE + buf.linE.size()));
  EXPECT_EQ(std::vector<int32>(sqr.pixels(), sqr.pixels() + sqr.size()),
            std::vector<int32>(buf.sqrE.arrPtrE,
                               buf.sqrE.arrPtrE + buf.sqrE.size()));
  // u = 100 + x over all 15 pixels; channel 3 stays 0.
  EXPECT_EQ(patch.linSum(1, 0, 0, 5, 3), 3u * (100 + 101 + 102 + 103 + 104));
  EXPECT_EQ(patch.linSum(3, 0, 0, 5, 3), 0u);
}

TEST_F(Image3CTest, ConversionsAndStoredForm) {
  eim_RGBByteImage colour(2, 1, false);
  colour.pixels()[0] = ebs_RGBByte(1, 2, 3);
  colour.pixels()[1] = ebs_RGBByte(4, 5, 6);
  vcf_Image3C tile;
  // The cast selects the general assignment from ebs_Object, which picks the conversion by the
  // object's class at run time. RGB bytes are taken over as they are, without a format.
  tile = static_cast<const ebs_Object&>(colour);
  EXPECT_EQ(bytes(tile, 1, 0), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(tile.colorFormatE, vcf_NO_FORMAT);
  tile = static_cast<const ebs_Object&>(ramp(3, 2));
  EXPECT_EQ(bytes(tile, 2, 1), (std::vector<int>{12, 102, 51}));
  EXPECT_EQ(errorText([&] {
              tile = static_cast<const ebs_Object&>(
                  eim_SegmLCByteImage(4, 4, 1, false));
            }),
            "ert_Error ebs_Object& vcf_Image3C::operator=( const ebs_Object& "
            "objectA ):\neim_SegmLCByteImage::log2SizeRatio != 0");
  EXPECT_EQ(errorText([&] {
              tile = static_cast<const ebs_Object&>(eim_ByteImage(2, 2, false));
            }),
            "ert_Error ebs_Object& vcf_Image3C::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'eim_ByteImage&' into "
            "'vcf_Image3C&'");

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcf_Image3C back = roundTrip(tile, kind);
    EXPECT_EQ(bytes(back, 2, 1), (std::vector<int>{12, 102, 51}));
  }
  std::string written = text(tile);
  // The data stays at 3 x 3 x 2 = 18 bytes while 3 x 3 pixels need 27, so the reader has to notice
  // the mismatch.
  written.replace(written.find("height = 2"), 10, "height = 3");
  vcf_Image3C target;
  EXPECT_NE(errorText([&] { target = readText<vcf_Image3C>(written); })
                .find("data holds 18 bytes, not 3 for each of 3 x 3 pixels"),
            std::string::npos);
  // No pixels, but integral tables of 200000 x 1 cells.
  vcf_Image3C wide;
  std::string line = text(wide);
  // With height 0 the empty data matches the pixel count, so only the limit on the sides can
  // refuse this one.
  line.replace(line.find("width =  0"), 10, "width =  199999");
  EXPECT_NE(errorText([&] { target = readText<vcf_Image3C>(line); })
                .find("not 3 for each of 199999 x 0 pixels (at most 65536 x "
                      "65536)"),
            std::string::npos);
  // Both failed reads left the target as it was constructed.
  EXPECT_EQ(target.widthE, 0);

  kernel_testing::TempDir dir;
  const std::string file = dir.file("tile.txt");
  tile.writeImage(file.c_str(), esm_IO_ASCII);
  eim_SegmLCByteImage back;
  back.read(file.c_str());
  EXPECT_EQ(back.width(), 3);
  // Index 5 is pixel (2, 1) in rows of 3, the same pixel checked above, now read back through the
  // image class.
  EXPECT_EQ(back.yImagePtrE->pixels()[5], 12);
  EXPECT_EQ(back.uvImagePtrE->pixels()[5].uE, 102);
}

}  // namespace
