/*
 * Checks the pixel-type helpers against tables of expected values: names, bit counts, stream
 * output and input, splitting a pixel into channels and building one from them. Refused values go
 * through errorText, whose whole result is compared, so a changed error class or wording fails a
 * test. The tests share no state and can run in any order.
 */
#include "Kernel/common/src/Graphics/PixelType.h"

#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;

TEST(PixelTypeTest, NamesBitsAndTheirRefusals) {
  struct Row {
    egr_PixelType type;
    const char* name;
    int32 bits;
  } rows[] = {{egr_BIT_MASK, "egr_BIT_MASK", 1},
              {egr_BYTE_GRAY, "egr_BYTE_GRAY", 8},
              {egr_SHORT_555_RGB, "egr_SHORT_555_RGB", 16},
              {egr_SHORT_565_RGB, "egr_SHORT_565_RGB", 16},
              {egr_LONG_RGB, "egr_LONG_RGB", 32},
              {egr_LONG_ARGB, "egr_LONG_ARGB", 32}};
  for (const Row& r : rows) {
    EXPECT_EQ(std::string(egr_string(r.type).cStr()), r.name);
    EXPECT_EQ(egr_pixelType(ebs_String(r.name)), r.type);
    EXPECT_EQ(egr_bitsPerPixel(r.type), r.bits);
    ByteOutStream out(esm_IO_BINARY);
    out << r.type;
    EXPECT_EQ(out.bytes(), r.name);  // no quotes, no terminator
    // Leading blanks must be skipped, and reading must stop at the blank before "rest".
    ByteInStream in(std::string("  ") + r.name + " rest");
    egr_PixelType read = egr_BIT_MASK;
    in >> read;
    EXPECT_EQ(read, r.type);
  }
  // 6 is the first value past the last enumerator; the enum's fixed underlying type makes the cast
  // well defined.
  EXPECT_EQ(errorText([] { egr_string(static_cast<egr_PixelType>(6)); }),
            "ert_Error ebs_String egr_string( egr_PixelType pixelTypeA ): "
            "invalid type number '6'");
  EXPECT_EQ(errorText([] { egr_pixelType(ebs_String("egr_long_rgb")); }),
            "ert_Error egr_PixelType egr_pixelType( const ebs_String& stringA "
            "): invalid string 'egr_long_rgb'");
  EXPECT_EQ(errorText([] { egr_bitsPerPixel(static_cast<egr_PixelType>(9)); }),
            "ert_NotImplementedError int32 egr_bitsPerPixel( egr_PixelType "
            "pixelTypeA ): not implemented for pixel type '9'");
}

// Widening leaves the low bits zero, so a full 5-bit field gives 31 << 3 = 248 and a full 6-bit
// one 63 << 2 = 252, not 255. Bits outside the layout, such as bit 15 of a 555 pixel, must be
// ignored.
TEST(PixelTypeTest, DecomposeWidensByShiftOnly) {
  struct Row {
    egr_PixelType type;
    uint32 pixel;
    uint8 r, g, b, a;
  } rows[] = {
      {egr_BIT_MASK, 1, 255, 255, 255, 255},
      {egr_BIT_MASK, 0, 0, 0, 0, 255},
      {egr_BYTE_GRAY, 0x1A7F, 0x7F, 0x7F, 0x7F, 255},
      {egr_SHORT_555_RGB, 0x7FFF, 248, 248, 248, 255},
      {egr_SHORT_555_RGB, 0x8000 | (3 << 10) | (5 << 5) | 7, 24, 40, 56, 255},
      {egr_SHORT_565_RGB, 0xFFFF, 248, 252, 248, 255},
      {egr_LONG_RGB, 0xAB123456, 0x12, 0x34, 0x56, 255},
      {egr_LONG_ARGB, 0xAB123456, 0x12, 0x34, 0x56, 0xAB},
  };
  for (const Row& row : rows) {
    uint8 r, g, b, a;
    egr_decompose(row.type, row.pixel, r, g, b, a);
    EXPECT_EQ(r, row.r) << row.type;
    EXPECT_EQ(g, row.g) << row.type;
    EXPECT_EQ(b, row.b) << row.type;
    EXPECT_EQ(a, row.a) << row.type;
  }
  EXPECT_EQ(egr_rgbByte(egr_SHORT_565_RGB, 0xFFFF), ebs_RGBByte(248, 252, 248));
  EXPECT_EQ(errorText([] {
              uint8 r, g, b, a;
              egr_decompose(static_cast<egr_PixelType>(7), 0, r, g, b, a);
            }),
            "ert_Error egr_decompose( egr_PixelType pixelTypeA, uint32 "
            "pixelA, uint8& redA, uint8& greenA, uint8& blueA, uint8& alphaA "
            "): unknown pixel type");
}

TEST(PixelTypeTest, Compose) {
  EXPECT_EQ(egr_compose(egr_BIT_MASK, 128, 128, 128, 0), 0u);
  // One more unit of red sets the bit. egr_gray rounds both this colour and the one above to 128,
  // so that value could not tell them apart.
  EXPECT_EQ(egr_compose(egr_BIT_MASK, 129, 128, 128, 0), 1u);
  // The plain mean, 61 / 3 rounded down, is expected here; egr_gray would give 18.
  EXPECT_EQ(egr_compose(egr_BYTE_GRAY, 10, 20, 31, 0), 20u);
  EXPECT_EQ(egr_compose(egr_SHORT_555_RGB, 255, 255, 255, 0), 0x7FFFu);
  EXPECT_EQ(egr_compose(egr_SHORT_565_RGB, 255, 255, 255, 0), 0xFFFFu);
  // The smallest value that survives in each field: 1 << 11 | 1 << 5 | 1 = 0x0821.
  EXPECT_EQ(egr_compose(egr_SHORT_565_RGB, 0x08, 0x04, 0x08, 0), 0x0821u);
  EXPECT_EQ(egr_compose(egr_LONG_RGB, 1, 2, 3, 9), 0x010203u);
  EXPECT_EQ(egr_compose(egr_LONG_ARGB, 1, 2, 3, 9), 0x09010203u);
  EXPECT_EQ(egr_compose(static_cast<egr_PixelType>(6), 1, 2, 3, 9), 0u);
  // Composing what decompose gave returns the pixel for every 565 value.
  for (uint32 p = 0; p < 0x10000; p += 97) {
    // The round trip is exact because composing drops just the low bits that decomposing filled
    // with zeros. The step of 97 samples 676 of the 65536 values.
    uint8 r, g, b, a;
    egr_decompose(egr_SHORT_565_RGB, p, r, g, b, a);
    EXPECT_EQ(egr_compose(egr_SHORT_565_RGB, r, g, b, a), p);
  }
}

}  // namespace
