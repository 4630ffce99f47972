/*
 * Tests the integral colour patch, its buffer and the patch size, along with small helper
 * functions for coordinates, confidence and overlap. Box sums are compared with sums taken pixel
 * by pixel, using a separate computation of the four channel values. The squared tables are
 * deliberately driven past 2^32 to show that differences of wrapped cells still give exact sums.
 * The remaining tests use small hand-worked cases, exact error texts and round trips through both
 * stream kinds.
 */
#include "Kernel/common/src/ColorDetector/Patch.h"

#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/ColorDetector/Functions.h"
#include "Kernel/common/src/ColorDetector/PatchSize.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class PatchTest : public ::testing::Test {
 protected:
  void SetUp() override { vcf_init(); }

  // The four channel values of a pixel as the builders compute them.
  static void channels(const ebs_RGBByte& pA, vcf_ColorFormat formatA,
                       uint64 outA[4]) {
    if (formatA == vcf_YRGB) {
      // The weights add up to 65536 and 32768 is half of that, so the shift rounds to nearest and
      // white stays 255. Pure red gives 5029748 >> 16 = 76.
      outA[0] = (19596u * pA.rE + 38469u * pA.gE + 7471u * pA.bE + 32768u) >> 16;
      outA[1] = pA.rE;
      outA[2] = pA.gE;
      outA[3] = pA.bE;
      return;
    }
    unsigned char y = 0;
    ebs_UVByte uv;
    ebs_yuvByte(pA, y, uv);
    outA[0] = y;
    outA[1] = uv.uE;
    outA[2] = uv.vE;
    outA[3] = 0;
  }
};

TEST_F(PatchTest, OneRedPixel) {
  // One pixel needs 2 x 2 cells of four channels, 16 values, and only the last cell is not zero.
  // Its squares are 76 * 76 = 5776 and 255 * 255 = 65025.
  eim_RGBByteImage image(1, 1, false);
  image.pixels()[0] = ebs_RGBByte(255, 0, 0);
  vcf_Patch patch;
  vcf_PatchBuf buf;
  patch.create(image, vcf_YRGB, buf);
  EXPECT_EQ(patch.intWidthE, 8);
  const std::vector<int32> lin(buf.linE.arrPtrE, buf.linE.arrPtrE + 16);
  const std::vector<int32> sqr(buf.sqrE.arrPtrE, buf.sqrE.arrPtrE + 16);
  EXPECT_EQ(lin, (std::vector<int32>{0, 0, 0, 0, 0, 0, 0, 0,  //
                                     0, 0, 0, 0, 76, 255, 0, 0}));
  EXPECT_EQ(sqr, (std::vector<int32>{0, 0, 0, 0, 0, 0, 0, 0,  //
                                     0, 0, 0, 0, 5776, 65025, 0, 0}));
}

TEST_F(PatchTest, BoxSumsMatchNaiveSumsAlsoWhereTheTablesWrap) {
  // 300 x 300 bright pixels: the squared tables pass 2^32 and wrap, while
  // every box below 66051 pixels still sums exactly.
  const int32 w = 300, h = 300;
  eim_RGBByteImage image(w, h, false);
  std::mt19937 gen(5);
  for (int32 i = 0; i < w * h; ++i) {
    image.pixels()[i] = ebs_RGBByte(static_cast<uint8>(200 + gen() % 56),
                                    static_cast<uint8>(gen() % 256),
                                    static_cast<uint8>(150 + gen() % 106));
  }
  for (vcf_ColorFormat format : {vcf_YRGB, vcf_YUV0}) {
    vcf_Patch patch;
    vcf_PatchBuf buf;
    patch.create(image, format, buf);
    if (format == vcf_YRGB) {
      // Red alone sums to at least w h 200^2 squared: less means wrapped.
      const uint32* last = patch.sqrE + 4 * (w + 1) * (h + 1) - 4;
      // The true red sum is near 4.68e9, so about 0.39e9 remains after wrapping, well below the
      // bound of 3.6e9.
      EXPECT_LT(last[1], uint64(w) * h * 200 * 200);
    }
    for (int32 trial = 0; trial < 40; ++trial) {
      // At most 200 x 200 = 40000 pixels, whose squares sum to no more than 2.6e9 and so fit in
      // uint32.
      const int32 bw = 1 + gen() % 200, bh = 1 + gen() % 200;
      patch.xE = gen() % (w - bw + 1);
      patch.yE = gen() % (h - bh + 1);
      // The sums start from the pointers and ignore xE and yE, so moving a patch means moving both
      // together: four values per column and intWidthE per row.
      patch.linE = buf.lin() + 4 * patch.xE + patch.intWidthE * patch.yE;
      patch.sqrE = buf.sqr() + 4 * patch.xE + patch.intWidthE * patch.yE;
      // Summed in 64 bits, so the reference itself cannot wrap.
      uint64 sums[4] = {0, 0, 0, 0}, squares[4] = {0, 0, 0, 0};
      for (int32 y = patch.yE; y < patch.yE + bh; ++y) {
        for (int32 x = patch.xE; x < patch.xE + bw; ++x) {
          uint64 v[4];
          channels(image.pixels()[y * w + x], format, v);
          for (int32 c = 0; c < 4; ++c) {
            sums[c] += v[c];
            squares[c] += v[c] * v[c];
          }
        }
      }
      for (int32 c = 0; c < 4; ++c) {
        ASSERT_EQ(patch.linSum(c, 0, 0, bw, bh), sums[c]) << format << c;
        ASSERT_EQ(patch.sqrSum(c, 0, 0, bw, bh), squares[c]) << format << c;
      }
    }
  }
}

TEST_F(PatchTest, DeviationSlackAndRefusals) {
  eim_RGBByteImage image(2, 1, false);
  image.pixels()[0] = ebs_RGBByte(0, 9, 1);
  image.pixels()[1] = ebs_RGBByte(2, 9, 1);
  vcf_Patch patch;
  vcf_PatchBuf buf;
  patch.create(image, vcf_YRGB, buf);
  // Red 0 and 2: n = 2, S1 = 2, S2 = 4, so 2 / sqrt(2 * 4 - 4) = 1.
  EXPECT_FLOAT_EQ(patch.explicitInvDev(1), 1.0f);
  // Green is 9 in both pixels: 2 * 162 - 18 * 18 = 0, the flat case.
  EXPECT_EQ(patch.explicitInvDev(2), 0.0f);
  EXPECT_EQ(patch.slack(), 0);
  // slack() uses only the position and the source size, so these can be set without building
  // tables to match. The nearest edge is the bottom one, 10 - 1 - 7 = 2.
  patch.imgWidthE = patch.imgHeightE = 10;
  patch.xE = 3;
  patch.yE = 7;
  EXPECT_EQ(patch.slack(), 2);

  const std::string signature =
      "ert_Error void vcf_Patch::create( const eim_Image& patchA, "
      "vcf_ColorFormat formatA, vcf_PatchBuf& bufA ):\n";
  // A byte image is refused although the format is valid; the next call has a valid image and a
  // bad format.
  EXPECT_EQ(errorText([&] {
              patch.create(eim_ByteImage(2, 2, false), vcf_YRGB, buf);
            }),
            signature + "unsupported image type eim_ByteImage");
  EXPECT_EQ(errorText([&] { patch.create(image, vcf_NO_FORMAT, buf); }),
            signature + "unsupported destination format '1000'");
  // A patch read from a stream has no tables to sum.
  const vcf_Patch read = roundTrip(patch, esm_IO_ASCII);
  EXPECT_EQ(read.xE, 3);
  EXPECT_EQ(read.linE, nullptr);
  // The null pointer left by reading is reported as an error instead of being followed.
  EXPECT_NE(errorText([&] { read.explicitInvDev(0); }).find(
                "the patch has no integral tables"),
            std::string::npos);
}

TEST_F(PatchTest, StoredForms) {
  vcf_Patch patch;
  patch.widthE = 24;
  patch.imgHeightE = 7;
  EXPECT_EQ(text(patch),
            "vcf_Patch 1.00\nwidth =     24\nheight =    0\nimg width = 0\n"
            "img height = 7\nint width = 0\nx =         0\ny =         0\n");
  EXPECT_EQ(text(vcf_PatchSize(3, 4)),
            "vcf_PatchSize 1.00\nwidth =  3\nheight = 4\n");
  const vcf_PatchSize shortForm = readText<vcf_PatchSize>("( 24, 24 )");
  EXPECT_EQ(shortForm.widthE, 24);
  EXPECT_EQ(shortForm.heightE, 24);
  vcf_PatchBuf buf;
  buf.size(3);
  // Kept as -1 in the int32 array; all 32 bits have to survive both stored forms.
  buf.lin()[2] = 0xFFFFFFFFu;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(roundTrip(buf, kind).lin()[2], 0xFFFFFFFFu);
    EXPECT_EQ(roundTrip(vcf_PatchSize(5, 6), kind).heightE, 6);
    EXPECT_EQ(roundTrip(patch, kind).imgHeightE, 7);
  }
}

TEST_F(PatchTest, ByteCoordinatesAndModuleFunctions) {
  uint8 x = 2, y = 4;
  // Mirroring gives 10 - 3 - 2 = 5 for x and 10 - 3 - 4 = 3 for y.
  vcf_mirrorX(&x, 3, 10);
  EXPECT_EQ(x, 5);
  vcf_mirrorY(&y, 3, 10);
  EXPECT_EQ(y, 3);
  x = 12;
  vcf_mirrorX(&x, 3, 10);
  // 10 - 3 - 12 = -5, which is 251 modulo 256.
  EXPECT_EQ(x, 251);  // 8-bit arithmetic wraps
  x = 2, y = 4;
  // A right turn maps (x, y) to (10 - 3 - y, x), here (3, 2); the left turn below maps it to (y,
  // 10 - 3 - x), here (4, 5).
  vcf_rotateRight(&x, &y, 3, 10);
  EXPECT_EQ(std::make_pair(int(x), int(y)), std::make_pair(3, 2));
  x = 2, y = 4;
  vcf_rotateLeft(&x, &y, 3, 10);
  EXPECT_EQ(std::make_pair(int(x), int(y)), std::make_pair(4, 5));

  EXPECT_EQ(vcf_logit(0), 0.0);
  EXPECT_DOUBLE_EQ(vcf_logit(1.5), -vcf_logit(-1.5));
  // vcf_logit(x) equals tanh(x / 2), so it is odd and saturates at -1 and 1.
  EXPECT_DOUBLE_EQ(vcf_logit(2.0), std::tanh(1.0));
  EXPECT_EQ(vcf_logit(1e6), 1.0);
  EXPECT_EQ(vcf_logit(-1e6), -1.0);

  const vcf_PatchSize size(10, 20);
  const ets_Float3DVec a(0, 0, 1), b(5, 0, 1), far(50, 50, 1);
  EXPECT_EQ(vcf_overlap(a, a, size), 1.0f);
  EXPECT_EQ(vcf_overlap(a, far, size), 0.0f);
  // Boxes of 10 x 20 shifted by 5 share 100 of 200 pixels. The result is 0.5, so the shared area
  // is not divided by the union, which would give 1/3.
  EXPECT_EQ(vcf_overlap(a, b, size), 0.5f);
  // Scale 0 makes both boxes empty; the result is 0, not the NaN of 0 / 0.
  EXPECT_EQ(vcf_overlap(ets_Float3DVec(0, 0, 0), ets_Float3DVec(0, 0, 0), size),
            0.0f);
  vde_DetInfo info;
  info.ulsE = ets_Float3DVec(10, 20, 2);
  // The corner plus half the scaled size: 10 + 2 * 24 / 2 = 34 and 20 + 2 * 30 / 2 = 50.
  const ets_Float2DVec centre = vcf_center(info, 24, 30);
  EXPECT_EQ(centre.xE, 34.0f);
  EXPECT_EQ(centre.yE, 50.0f);
}

}  // namespace
