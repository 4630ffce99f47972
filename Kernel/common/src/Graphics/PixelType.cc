/*
 * Converts pixel types to and from their names, and pixel values to and from 8-bit colour
 * components. The type's number indexes the name and bit-count tables, so both must follow the
 * enum's order. Streaming a type goes through the same names as egr_string and egr_pixelType, so
 * what one operator writes the other can parse.
 */
#include "Kernel/common/src/Graphics/PixelType.h"

#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char* const kNames[] = {"egr_BIT_MASK",      "egr_BYTE_GRAY",
                              "egr_SHORT_555_RGB", "egr_SHORT_565_RGB",
                              "egr_LONG_RGB",      "egr_LONG_ARGB"};

}  // namespace

int32 egr_bitsPerPixel(egr_PixelType pixelTypeA) {
  static const int32 kBits[] = {1, 8, 16, 16, 32, 32};
  if (!egr_validPixelType(pixelTypeA)) {
    // The message uses egr_pixelTypeText because egr_string would itself throw for an invalid
    // type.
    throw ert_NotImplementedError(
        "int32 egr_bitsPerPixel( egr_PixelType pixelTypeA ): not implemented "
        "for pixel type '%s'",
        egr_pixelTypeText(pixelTypeA).cStr());
  }
  return kBits[pixelTypeA];
}

ebs_String egr_string(egr_PixelType pixelTypeA) {
  if (!egr_validPixelType(pixelTypeA)) {
    throw ert_Error(
        "ebs_String egr_string( egr_PixelType pixelTypeA ): invalid type "
        "number '%i'",
        static_cast<int>(pixelTypeA));
  }
  return ebs_String(kNames[pixelTypeA]);
}

// Never rejects a value: one without a name is given as its decimal number, which makes this
// usable inside error messages.
ebs_String egr_pixelTypeText(egr_PixelType pixelTypeA) {
  if (egr_validPixelType(pixelTypeA)) return ebs_String(kNames[pixelTypeA]);
  ebs_String text;
  text.printf("%i", static_cast<int>(pixelTypeA));
  return text;
}

egr_PixelType egr_pixelType(const ebs_String& stringA) {
  // egr_LONG_ARGB serves as the last index, so a type added after it needs this bound and kNames
  // extended.
  for (int32 i = 0; i <= egr_LONG_ARGB; ++i) {
    if (stringA == kNames[i]) return static_cast<egr_PixelType>(i);
  }
  throw ert_Error(
      "egr_PixelType egr_pixelType( const ebs_String& stringA ): invalid "
      "string '%s'",
      stringA.cStr() != nullptr ? stringA.cStr() : "");
}

esm_OutStream& operator<<(esm_OutStream& outA, egr_PixelType pixelTypeA) {
  return outA.write(egr_string(pixelTypeA).cStr());
}

esm_InStream& operator>>(esm_InStream& inA, egr_PixelType& pixelTypeA) {
  ebs_String word;
  word.readWord(inA);
  // An unknown word throws before the assignment, so pixelTypeA keeps its value although the word
  // has been read.
  pixelTypeA = egr_pixelType(word);
  return inA;
}

void egr_decompose(egr_PixelType pixelTypeA, uint32 pixelA, uint8& redA,
                   uint8& greenA, uint8& blueA, uint8& alphaA) {
  alphaA = 255;
  switch (pixelTypeA) {
    case egr_BIT_MASK:
      redA = greenA = blueA = pixelA != 0 ? 255 : 0;
      return;
    case egr_BYTE_GRAY:
      redA = greenA = blueA = static_cast<uint8>(pixelA);
      return;
    case egr_SHORT_555_RGB:
      // Each 5-bit field moves to the top of its byte and the low bits stay zero, so full red
      // 0x7C00 gives 248, not 255.
      redA = static_cast<uint8>((pixelA >> 7) & 0xF8);
      greenA = static_cast<uint8>((pixelA >> 2) & 0xF8);
      blueA = static_cast<uint8>((pixelA << 3) & 0xFF);
      return;
    case egr_SHORT_565_RGB:
      redA = static_cast<uint8>((pixelA >> 8) & 0xF8);
      // Green has six bits here, hence the wider mask; its maximum 63 becomes 252.
      greenA = static_cast<uint8>((pixelA >> 3) & 0xFC);
      blueA = static_cast<uint8>((pixelA << 3) & 0xFF);
      return;
    case egr_LONG_ARGB:
      alphaA = static_cast<uint8>(pixelA >> 24);
      [[fallthrough]];
    case egr_LONG_RGB:
      redA = static_cast<uint8>(pixelA >> 16);
      greenA = static_cast<uint8>(pixelA >> 8);
      blueA = static_cast<uint8>(pixelA);
      return;
  }
  throw ert_Error(
      "egr_decompose( egr_PixelType pixelTypeA, uint32 pixelA, uint8& redA, "
      "uint8& greenA, uint8& blueA, uint8& alphaA ): unknown pixel type");
}

uint32 egr_compose(egr_PixelType pixelTypeA, uint8 redA, uint8 greenA,
                   uint8 blueA, uint8 alphaA) {
  uint32 r = redA, g = greenA, b = blueA;
  switch (pixelTypeA) {
    case egr_BIT_MASK:
      // The threshold is 128 cubed, compared strictly: gray 128 gives 0 and gray 129 gives 1. One
      // zero component makes the product 0, so pure red also gives 0.
      return r * g * b > 0x200000u ? 1 : 0;
    case egr_BYTE_GRAY:
      // Unweighted mean, rounded down: (255, 0, 0) gives 85.
      return (r + g + b) / 3;
    case egr_SHORT_555_RGB:
      // Low bits are cut off, not rounded: (255, 128, 7) packs to 0x7C00 | 0x200 | 0 = 0x7E00.
      return ((r << 7) & 0x7C00) | ((g & 0xF8) << 2) | (b >> 3);
    case egr_SHORT_565_RGB:
      return ((r << 8) & 0xF800) | ((g & 0xFC) << 3) | (b >> 3);
    case egr_LONG_RGB:
      return r << 16 | g << 8 | b;
    case egr_LONG_ARGB:
      return static_cast<uint32>(alphaA) << 24 | r << 16 | g << 8 | b;
  }
  // A type outside the cases yields 0, whereas egr_decompose throws.
  return 0;
}

ebs_RGBByte egr_rgbByte(egr_PixelType pixelTypeA, uint32 pixelA) {
  uint8 r, g, b, a;
  egr_decompose(pixelTypeA, pixelA, r, g, b, a);
  return ebs_RGBByte(r, g, b);
}
