/*
 * Exercises the block codec vpi_Jpv and its vpi_JpvParam: table building, stored forms, exact raw
 * bytes, lossy round trips and refusal of damaged input. A raw stream is the width and height as
 * little-endian 32-bit words, then one record per 8 x 8 block. The fixed byte lists pin that
 * layout, while synthetic images from face() feed the tests that compare pixels or sizes. encode
 * and decode add Huffman coding around the raw form, so malformed blocks are handed straight to
 * rawDecode.
 */
#include "Kernel/common/src/PreImage/Jpv.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/PreImage/ByteCoders.h"
#include "Kernel/common/src/PreImage/JpvParam.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using ::testing::HasSubstr;

class JpvTest : public ::testing::Test {
 protected:
  // Runs before each test, so vpi_init() must tolerate repeated calls in one process.
  void SetUp() override { vpi_init(); }
};

// Widened to int so that a failed comparison prints numbers, not characters.
std::vector<int> values(const ebs_ByteArr& arrA) {
  return std::vector<int>(arrA.arrPtrE, arrA.arrPtrE + arrA.size());
}

ebs_ByteArr bytes(const std::vector<int>& valuesA) {
  ebs_ByteArr arr(static_cast<int32>(valuesA.size()));
  for (size_t i = 0; i < valuesA.size(); ++i) arr[int32(i)] = uint8(valuesA[i]);
  return arr;
}

// A smooth face-like crop: a bright ellipse with shading and a little
// texture on a darker background.
eim_ByteImage face(int32 widthA, int32 heightA) {
  eim_ByteImage image(widthA, heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      const double dx = (x - widthA / 2.0) / (widthA / 2.5);
      const double dy = (y - heightA / 2.0) / (heightA / 2.2);
      const double inside = dx * dx + dy * dy < 1 ? 1 : 0;
      // Stays between 60 - 15 = 45 and 60 + 110 + 20 + 15 = 205, so the cast to uint8 cannot wrap.
      const double v = 60 + 110 * inside + 20 * std::sin(x * 0.3) * inside +
                       15 * std::cos(y * 0.2);
      image.pixels()[y * widthA + x] = uint8(std::lround(v));
    }
  }
  return image;
}

// Needs two images of equal size; for empty ones the result is 0 / 0, a NaN.
double rms(const eim_ByteImage& aA, const eim_ByteImage& bA) {
  double sum = 0;
  for (int32 i = 0; i < aA.size(); ++i) {
    const double d = double(aA.pixels()[i]) - bA.pixels()[i];
    sum += d * d;
  }
  return std::sqrt(sum / aA.size());
}

// The expected steps fit floor + factor * (row + column), with base added at index 0 only: 10 + 40
// = 50, 10 + 7 = 17 for both neighbours, and 10 + 7 * 14 = 108 in the last corner. The inverse is
// 65536 / step rounded down, so 65536 / 50 gives 1310.
TEST_F(JpvTest, ParamTablesScalingAndStoredForm) {
  vpi_JpvParam param;
  ebs_IntArr q, inv;
  param.createTbl(q);
  param.createInvTbl(inv);
  EXPECT_EQ(q[0], 50);
  EXPECT_EQ(inv[0], 1310);
  EXPECT_EQ(q[1], 17);
  EXPECT_EQ(q[8], 17);
  EXPECT_EQ(q[63], 108);
  EXPECT_EQ(inv[63], 65536 / 108);
  // The contrast factor scales factor and base only; 0 leaves rint(floor).
  vpi_JpvParam doubled = param * 2.0f;
  EXPECT_EQ(doubled.factorE, 14.0f);
  EXPECT_EQ(doubled.baseE, 80.0f);
  EXPECT_EQ(doubled.floorE, 10.0f);
  (param * 0.0f).createTbl(q);
  for (int32 i = 0; i < 64; ++i) ASSERT_EQ(q[i], 10) << i;
  param.floorE = 10.5f;  // ties to even
  param.baseE = 0;
  param.createTbl(q);
  EXPECT_EQ(q[0], 10);

  EXPECT_EQ(text(vpi_JpvParam()),
            "vpi_JpvParam vpi_JpvParam version = 1.00\n"
            "floor =  10\nfactor = 7\nbase =   40\nradius = 100\n"
            "out down exp = 0\n");
  // With floor and base changed above, four of the five fields now differ from their defaults, so
  // a field lost in storage breaks the equality.
  param.radiusE = 80;
  param.outDownExpE = 2;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(param, kind) == param);
    vpi_Jpv codec(param);
    EXPECT_TRUE(roundTrip(codec, kind).paramE == param);
  }
  EXPECT_THAT(text(vpi_Jpv()),
              HasSubstr("version = 1.00\nparam = vpi_JpvParam"));
}

TEST_F(JpvTest, RefusesParametersThatCannotCode) {
  eim_ByteImage image = face(16, 16);
  ebs_ByteArr out;
  // A floor of -20 still gives a positive first step (-20 + 40), but the next one is -20 + 7 =
  // -13.
  vpi_JpvParam negative;
  negative.floorE = -20;
  vpi_JpvParam shift;
  shift.outDownExpE = 31;
  vpi_JpvParam nan;
  nan.factorE = std::nanf("");
  for (const vpi_JpvParam& param : {negative, shift, nan}) {
    EXPECT_THAT(errorText([&] { vpi_Jpv(param).encode(image, out); }),
                HasSubstr("invalid vpi_JpvParam"));
  }
}

TEST_F(JpvTest, OnePixelCodesAsOneBlock) {
  eim_ByteImage pixel(1, 1, false);
  pixel.pixels()[0] = 228;
  vpi_Jpv codec;
  ebs_ByteArr raw;
  codec.rawEncode(pixel, raw);
  // Size 1 x 1, then header 0x81 0x7F for one high and one low byte. Pixel 228 lies 100 above mid
  // grey; over 64 samples that is 6400, or 128 steps of 50. 128 does not fit a signed byte, so it
  // splits into 1 * 256 - 128, and each part is stored plus 0x80.
  EXPECT_EQ(values(raw),
            (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0, 0x81, 0x7F, 0x81, 0x00}));
  eim_ByteImage back;
  codec.rawDecode(raw, back);
  ASSERT_EQ(back.widthE, 1);
  ASSERT_EQ(back.heightE, 1);
  EXPECT_EQ(back.pixels()[0], 228);
}

TEST_F(JpvTest, UniformMidGreyStoresEmptyBlocks) {
  eim_ByteImage grey(24, 17, false);
  grey.init(128);
  vpi_Jpv codec;
  ebs_ByteArr raw;
  codec.rawEncode(grey, raw);
  // 24 x 17 rounds up to 3 x 3 blocks, and a block with both lists empty is just its two header
  // bytes.
  ASSERT_EQ(raw.size(), 8 + 2 * 3 * 3);
  for (int32 i = 8; i < raw.size(); ++i) EXPECT_EQ(raw[i], 0x80) << i;
  ebs_ByteArr coded;
  codec.encode(grey, coded);
  eim_ByteImage back;
  codec.decode(coded, back);
  EXPECT_TRUE(back.samePixels(grey));
}

TEST_F(JpvTest, BlockByteListsInZigzagOrder) {
  vpi_Jpv codec;
  // 3 and -1 at zigzag position 1: high list empty, low list 2 long.
  for (const std::vector<int>& block :
       {std::vector<int>{0x80, 0x7E, 0x83, 0x80},
        std::vector<int>{0x80, 0x7E, 0x7F, 0x80}}) {
    eim_ByteImage tile(8, 8, false);
    EXPECT_EQ(codec.decodeBlock(0, 0, tile.pixels(), 0, 0, 8, 8, bytes(block)),
              0);
    ebs_ByteArr again;
    EXPECT_EQ(codec.encodeBlock(0, 0, tile.pixels(), 0, 0, 8, 8, again), 0);
    EXPECT_EQ(values(again), block);
  }
  // A mean far outside the sample range is clamped into the pixels.
  eim_ByteImage tile(8, 8, false);
  // High 1 and low 0x34 - 0x80 = -76 give 256 - 76 = 180 steps of 50. Spread over 64 samples, 9000
  // is about 141 above 128, hence 255 everywhere; the negated value below ends at 0.
  EXPECT_EQ(codec.decodeBlock(0, 0, tile.pixels(), 0, 0, 8, 8,
                              bytes({0x81, 0x7F, 0x81, 0x34})),
            50 * 180);
  EXPECT_EQ(tile.max(), 255);
  EXPECT_EQ(tile.min(), 255);
  EXPECT_EQ(codec.decodeBlock(0, 0, tile.pixels(), 0, 0, 8, 8,
                              bytes({0x81, 0x7F, 0x7F, 0xCC})),
            -50 * 180);
  EXPECT_EQ(tile.max(), 0);
}

TEST_F(JpvTest, GreyAndChromaRoundTrips) {
  vpi_Jpv codec;
  for (auto [w, h] :
       {std::pair<int32, int32>{64, 80}, {9, 9}, {0, 0}, {3, 0}, {1, 13}}) {
    // Labels a failure with both sides in one number: 64 x 80 shows as 64080.
    SCOPED_TRACE(w * 1000 + h);
    eim_ByteImage image = face(w, h);
    ebs_ByteArr coded;
    codec.encode(image, coded);
    eim_ByteImage back;
    codec.decode(coded, back);
    ASSERT_EQ(back.widthE, w);
    ASSERT_EQ(back.heightE, h);
    // Without pixels rms() yields NaN, which would fail the comparison.
    if (w * h > 0) {
      EXPECT_LT(rms(image, back), 6.0);
    }

    eim_UVByteImage chroma(w, h, false);
    for (int32 i = 0; i < chroma.size(); ++i) {
      chroma.pixels()[i] =
          ebs_UVByte(image.pixels()[i] / 2 + 60, 200 - image.pixels()[i] / 3);
    }
    codec.encode(chroma, coded);
    // The decoded chroma data opens with the length of the U stream, which is at least 8 because
    // that stream starts with its own size words.
    EXPECT_EQ(vpi_int32Decode(vpi_huffmanDecode(coded).arrPtrE, 1) >= 8, true);
    eim_UVByteImage uvBack;
    codec.decode(coded, uvBack);
    ASSERT_EQ(uvBack.widthE, w);
    ASSERT_EQ(uvBack.heightE, h);
    for (int32 i = 0; i < chroma.size(); ++i) {
      ASSERT_NEAR(uvBack.pixels()[i].uE, chroma.pixels()[i].uE, 20) << i;
      ASSERT_NEAR(uvBack.pixels()[i].vE, chroma.pixels()[i].vE, 20) << i;
    }
  }
}

TEST_F(JpvTest, OnlyBlocksOutsideTheEllipseLoseDetail) {
  eim_ByteImage image = face(64, 64);
  std::mt19937 rng(4);
  for (int32 i = 0; i < image.size(); ++i) {
    // Noise gives the blocks fine detail for the coarser setting to remove. The sum is at most 127
    // + 99 = 226, so it fits a byte, and the fixed seed makes each run identical.
    image.pixels()[i] = uint8(image.pixels()[i] / 2 + rng() % 100);
  }
  vpi_JpvParam fine, coarse;
  coarse.outDownExpE = 3;
  eim_ByteImage a, b;
  ebs_ByteArr coded;
  vpi_Jpv(fine).encode(image, coded);
  vpi_Jpv(fine).decode(coded, a);
  vpi_Jpv(coarse).encode(image, coded);
  vpi_Jpv(coarse).decode(coded, b);
  auto block = [](const eim_ByteImage& imgA, int32 bxA, int32 byA) {
    std::vector<int> px;
    for (int32 y = 0; y < 8; ++y) {
      for (int32 x = 0; x < 8; ++x) {
        px.push_back(imgA.pixels()[(8 * byA + y) * 64 + 8 * bxA + x]);
      }
    }
    return px;
  };
  // Measured from the image centre to the block centre, block (4, 0) gives (4/32)^2 + (28/32)^2 =
  // 0.78, inside the unit ellipse, while a corner block gives 1.53.
  EXPECT_EQ(block(a, 3, 3), block(b, 3, 3));  // centre
  EXPECT_EQ(block(a, 4, 0), block(b, 4, 0));  // top middle, inside
  EXPECT_NE(block(a, 0, 0), block(b, 0, 0));  // corner
  EXPECT_NE(block(a, 7, 7), block(b, 7, 7));
}

TEST_F(JpvTest, ImagesWithoutPixelsHoldNoBlocks) {
  // One side 0 and the other near 2^31: nothing to walk or to allocate
  // (a walk over the long side took seconds and 200 MB of work rows).
  vpi_Jpv codec;
  eim_ByteImage out;
  codec.rawDecode(bytes({0x76, 0x70, 0x69, 0x5F, 0, 0, 0, 0}), out);
  EXPECT_EQ(out.widthE, 0x5F697076);
  EXPECT_EQ(out.heightE, 0);
  codec.rawDecode(bytes({0, 0, 0, 0, 0, 0, 0x7a, 0x7d}), out);
  EXPECT_EQ(out.heightE, 0x7d7a0000);
  ebs_ByteArr raw;
  // With no blocks to code, the output is the size words alone.
  codec.rawEncode(out, raw);
  EXPECT_EQ(values(raw), (std::vector<int>{0, 0, 0, 0, 0, 0, 0x7a, 0x7d}));
  // At the largest int32 width, adding 7 to round up to whole blocks would overflow 32 bits.
  codec.rawDecode(bytes({0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0}), out);
  EXPECT_EQ(out.widthE, 0x7fffffff);
}

TEST_F(JpvTest, ExtremeRadiiKeepTheEllipseRule) {
  // A radius far past the image puts every block inside; a negative one
  // (squared) as well; 0 puts every block outside.
  eim_ByteImage image = face(40, 32);
  vpi_JpvParam plain, huge, none;
  huge.radiusE = 0x7fffffff;
  huge.outDownExpE = 3;
  none.radiusE = 0;
  none.outDownExpE = 3;
  ebs_ByteArr a, b;
  // The default exponent 0 treats inside and outside blocks alike, so this stream is the reference
  // for "no block outside". Matching it with exponent 3 shows that the huge radius left none out.
  vpi_Jpv(plain).rawEncode(image, a);
  vpi_Jpv(huge).rawEncode(image, b);
  EXPECT_TRUE(a == b);
  huge.radiusE = -0x7fffffff;
  vpi_Jpv(huge).rawEncode(image, b);
  EXPECT_TRUE(a == b);
  vpi_Jpv(none).rawEncode(image, b);
  EXPECT_LT(b.size(), a.size());
}

TEST_F(JpvTest, RefusesMalformedRawStreams) {
  vpi_Jpv codec;
  eim_ByteImage out;
  struct Case {
    std::vector<int> raw;
    const char* error;
  };
  // The third size, 16384 x 16384, would need 2048 * 2048 blocks of at least two bytes, but only
  // one block follows. Header 0xC1 asks for 65 entries where a block has 64, and 0x81 in second
  // place would be a length of -1. In the last case the first block of a 9 x 1 image is sound and
  // the second promises two bytes that are not there.
  const Case cases[] = {
      {{1, 0, 0}, "holds no image size"},
      {{0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 0x80, 0x80},
       "invalid image size -1 x 1"},
      {{0, 0x40, 0, 0, 0, 0x40, 0, 0, 0x80, 0x80}, "invalid image size"},
      {{1, 0, 0, 0, 1, 0, 0, 0, 0xC1, 0x80}, "header 193 128 out of range"},
      {{1, 0, 0, 0, 1, 0, 0, 0, 0x80, 0x81}, "header 128 129 out of range"},
      {{1, 0, 0, 0, 1, 0, 0, 0, 0x81, 0x7F, 0x81}, "data past the end"},
      {{9, 0, 0, 0, 1, 0, 0, 0, 0x80, 0x80, 0x81, 0x7F}, "data past the end"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(errorText([&] { codec.rawDecode(bytes(c.raw), out); }),
                HasSubstr(c.error));
  }
  EXPECT_THAT(errorText([&] { codec.rawDecode(bytes(cases[5].raw), out); }),
              HasSubstr("vpi_Jpv::rawDecode( const ebs_ByteArr& inA, "
                        "eim_ByteImage& imageA ) const:\n"));
  // U and V planes of different sizes.
  std::vector<int> joined = {0x8C, 0x80, 0x80, 0x80,  // U stream: 12 bytes
                             1,    0,    0,    0,    1,    0,
                             0,    0,    0x80, 0x80, 0x80, 0x80};
  // Everything after the 12 U bytes is the V stream, here 2 x 1 with one empty block. Both planes
  // decode by themselves, so only the comparison of their sizes can refuse the pair.
  for (int v : {2, 0, 0, 0, 1, 0, 0, 0, 0x80, 0x80}) joined.push_back(v);
  ebs_ByteArr coded;
  vpi_huffmanEncode(bytes(joined), coded);
  eim_UVByteImage uv;
  EXPECT_THAT(errorText([&] { codec.decode(coded, uv); }),
              HasSubstr("U plane 1 x 1 and V plane 2 x 1 differ in size"));
}

TEST_F(JpvTest, CutAndFlippedStreamsFailCleanly) {
  vpi_Jpv codec;
  ebs_ByteArr coded;
  codec.encode(face(24, 24), coded);
  eim_ByteImage out;
  // Every proper prefix, the empty one included, must be refused.
  for (int32 size = 0; size < coded.size(); ++size) {
    ebs_ByteArr cut(size);
    for (int32 i = 0; i < size; ++i) cut[i] = coded[i];
    EXPECT_NE(errorText([&] { codec.decode(cut, out); }), "no error") << size;
  }
  // Flipped bits in the raw stream (past the Huffman checksum) decode or
  // fail, inside the buffers (the sanitizer builds check that).
  ebs_ByteArr raw;
  codec.rawEncode(face(24, 24), raw);
  // One bit per byte, cycling through the bit positions. The size words are hit too: byte 0 turns
  // width 24 into 25, byte 3 adds 2^27 to it.
  for (int32 i = 0; i < raw.size(); ++i) {
    ebs_ByteArr flipped(raw);
    flipped[i] ^= uint8(1 << (i % 8));
    const std::string error = errorText([&] { codec.rawDecode(flipped, out); });
    if (error == "no error") {
      EXPECT_EQ(out.widthE * out.heightE, out.size());
    }
  }
}

}  // namespace
