/*
 * Keeps an image as one block of padded rows and provides pixel access, scaling, type conversion
 * and streaming for it. Apart from swap(), geometry is set in init(), which validates the size,
 * sizes the block and derives row length and clip rectangle; assignment, resizing, import() and
 * reading all go through it. pixel() then hides the layout of the current type behind a uint32,
 * which conversion, colour scaling and the text form build on. Since init() replaces the old
 * contents, import() and readObject() check or gather their input before calling it.
 */
#include "Kernel/common/src/Graphics/Bitmap.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Error.h"
#include "Kernel/common/src/Stream/Functions.h"

namespace {

const int32 kBitmapVersion = 100;

// Bytes per row: the row's bit length rounded up to a multiple of 8 * 2^e
// bits. In 64 bits: the caller checks the result against int32.
int64 rowBytes(int64 bitsPerPixelA, int64 widthA, int32 exponentA) {
  // The unit is in bits. With 1 bit per pixel, width 33 and exponent 2 it is 32, so (33 + 31) / 32
  // * 32 / 8 gives 8 bytes; width 32 gives 4. Width 0 gives 0.
  int64 unit = int64(8) << exponentA;
  return (bitsPerPixelA * widthA + unit - 1) / unit * unit / 8;
}

// Truncation toward zero that never leaves int64 (NaN gives 0).
int64 truncated(double valueA) {
  // NaN is the one value that differs from itself. The limits below lie just inside 2^63, because
  // casting a double outside the int64 range is undefined; infinities end up there too.
  if (!(valueA == valueA)) return 0;
  if (valueA >= 9.2e18) return INT64_MAX;
  if (valueA <= -9.2e18) return INT64_MIN;
  return static_cast<int64>(valueA);
}

// Multiplies modulo 2^64 and keeps the low bits, so an overflowing component wraps instead of
// saturating: 200 * 2 under mask 0xFF gives 400 - 256 = 144. A negative factor wraps the same way:
// 1 * -1 under mask 31 gives 31.
uint32 scaled(uint32 componentA, int64 factorA, uint32 maskA) {
  return static_cast<uint32>((static_cast<uint64>(componentA) *
                              static_cast<uint64>(factorA)) &
                             maskA);
}

// Conversion of one pixel value for import(); false for a pair that has no
// conversion.
bool convertible(egr_PixelType fromA, egr_PixelType toA, bool alphaA) {
  // Must list exactly the pairs that convert() handles, since convert() does not check its
  // arguments. The entries from a type to itself serve a change of alignment exponent alone. Byte
  // gray and ARGB are no targets here; the colour-plus-mask import() builds ARGB.
  switch (toA) {
    case egr_BIT_MASK:
      return fromA == egr_BYTE_GRAY || fromA == egr_LONG_RGB ||
             (fromA == egr_LONG_ARGB && alphaA);
    case egr_SHORT_555_RGB:
      return fromA == egr_SHORT_555_RGB;
    case egr_SHORT_565_RGB:
      return fromA == egr_BIT_MASK || fromA == egr_BYTE_GRAY ||
             fromA == egr_SHORT_565_RGB || fromA == egr_LONG_RGB ||
             fromA == egr_LONG_ARGB;
    case egr_LONG_RGB:
      return egr_validPixelType(fromA);
    default:
      return false;
  }
}

// Keeps the top 5, 6 and 5 bits of the gray value for red, green and blue: 0x80 gives 0x8000 |
// 0x0400 | 0x0010 = 0x8410, and 0xFF gives 0xFFFF.
uint32 grayTo565(uint32 gA) {
  return ((gA & 0xF8) << 8) | ((gA & 0xFC) << 3) | (gA >> 3);
}

// Relies on convertible() having accepted the pair; the default branches stand for the one type
// left over. With alphaA an ARGB source contributes its alpha byte as a gray or mask value and its
// colour is ignored.
uint32 convert(egr_PixelType fromA, egr_PixelType toA, bool alphaA,
               uint32 vA) {
  switch (toA) {
    case egr_BIT_MASK:
      if (fromA == egr_BYTE_GRAY) return vA != 0;
      // The top byte of an RGB pixel carries no colour, so it must not make a black pixel count as
      // set.
      if (fromA == egr_LONG_RGB) return (vA & 0xFFFFFF) != 0;
      return vA > 0xFFFFFF;  // egr_LONG_ARGB with the alpha flag
    case egr_SHORT_555_RGB:
      return vA;
    case egr_SHORT_565_RGB:
      switch (fromA) {
        case egr_BIT_MASK:
          return vA != 0 ? 0xFFFF : 0;
        case egr_BYTE_GRAY:
          return grayTo565(vA);
        case egr_SHORT_565_RGB:
          return vA;
        case egr_LONG_ARGB:
          if (alphaA) return grayTo565(vA >> 24);
          [[fallthrough]];
        default:  // egr_LONG_RGB
          // Each shift moves the top bits of an 8-bit component straight to their 565 place; the
          // low 3, 2 and 3 bits are lost.
          return ((vA >> 8) & 0xF800) | ((vA >> 5) & 0x07E0) |
                 ((vA >> 3) & 0x001F);
      }
    default:  // egr_LONG_RGB
      switch (fromA) {
        case egr_BIT_MASK:
          return vA != 0 ? 0xFFFFFF : 0;
        case egr_BYTE_GRAY:
          return vA * 0x010101;
        case egr_SHORT_555_RGB:
          // The components move to the top of their bytes and the low bits stay zero, so full 555
          // white becomes 0xF8F8F8, not 0xFFFFFF.
          return (((vA >> 10) & 31) << 19) | (((vA >> 5) & 31) << 11) |
                 ((vA & 31) << 3);
        case egr_SHORT_565_RGB:
          // Green has 6 bits here and is shifted by 10 rather than 11, so full white becomes
          // 0xF8FCF8.
          return (((vA >> 11) & 31) << 19) | (((vA >> 5) & 63) << 10) |
                 ((vA & 31) << 3);
        case egr_LONG_ARGB:
          return alphaA ? (vA >> 24) * 0x010101 : vA;
        default:  // egr_LONG_RGB
          return vA;
      }
  }
}

}  // namespace

// An empty bitmap that already has a type and an alignment: size() called on it keeps 32-bit RGB
// and rows padded to 4 bytes. The bits per pixel stay 0 until the first init().
egr_Bitmap::egr_Bitmap()
    : widthE(0),
      heightE(0),
      pixelTypeE(egr_LONG_RGB),
      alignExpE(2),
      bytesPerRowE(0),
      bitsPerPixelE(0),
      clipX0E(0),
      clipY0E(0),
      clipX1E(0),
      clipY1E(0) {}

// Delegates first, so that operator=() works on initialized fields and the destructor still runs
// should the assignment throw.
egr_Bitmap::egr_Bitmap(const egr_Bitmap& bitmapA) : egr_Bitmap() {
  operator=(bitmapA);
}

egr_Bitmap::~egr_Bitmap() {}

// The clip rectangle is not copied: init() resets it to the whole bitmap. Equal type, width,
// height and exponent give equal row lengths, so the block can be copied in one piece, padding
// included.
egr_Bitmap& egr_Bitmap::operator=(const egr_Bitmap& bitmapA) {
  if (this == &bitmapA) return *this;
  init(bitmapA.pixelTypeE, bitmapA.widthE, bitmapA.heightE, bitmapA.alignExpE);
  if (sizeE > 0) std::memcpy(arrPtrE, bitmapA.arrPtrE, sizeE);
  return *this;
}

const ebs_ClassId& egr_Bitmap::pid() const {
  return ebs_classOf<egr_BITMAP_ID>();
}

ebs_Version egr_Bitmap::version() { return ebs_Version(kBitmapVersion); }

// All checks come before the first change, so a refused size leaves the bitmap as it was. The
// pixel values are not cleared; a caller that needs zeros calls clearPixels() afterwards.
void egr_Bitmap::init(egr_PixelType typeA, int widthA, int heightA,
                      int exponentA) {
  int32 bits = egr_bitsPerPixel(typeA);
  if (widthA < 0 || heightA < 0 || exponentA < 0 ||
      exponentA > kMaxAlignExp) {
    throw ert_RangeError(
        "void egr_Bitmap::init( egr_PixelType typeA, int widthA, int heightA, "
        "int exponentA ): invalid size %i x %i or alignment exponent %i",
        widthA, heightA, exponentA);
  }
  int64 stride = rowBytes(bits, widthA, exponentA);
  // Tested in two steps in 64 bits: once the stride fits int32, its product with an int height
  // cannot overflow int64.
  if (stride > INT32_MAX || stride * heightA > INT32_MAX) {
    throw ert_RangeError(
        "void egr_Bitmap::init( egr_PixelType typeA, int widthA, int heightA, "
        "int exponentA ): bitmap of %i x %i pixels is too large",
        widthA, heightA);
  }
  ert_TmplArr<unsigned char>::size(static_cast<int32>(stride * heightA), false);
  pixelTypeE = typeA;
  widthE = widthA;
  heightE = heightA;
  alignExpE = exponentA;
  bitsPerPixelE = bits;
  bytesPerRowE = static_cast<int32>(stride);
  clipRect(0, 0, widthA, heightA);
}

// Uses dataA itself as the pixel block instead of copying it. The buffer must hold the padded row
// length times the height, laid out with the given exponent.
void egr_Bitmap::init(unsigned char* dataA, egr_PixelType typeA, int widthA,
                      int heightA, int exponentA) {
  init(typeA, widthA, heightA, exponentA);
  // Saved before deletePtrs() releases the block that the call above sized, then set again for the
  // caller's buffer.
  int32 bytes = sizeE;
  deletePtrs();
  arrPtrE = dataA;
  sizeE = bytes;
}

// Changes the layout without converting any pixel; import() is the way to keep the picture. The
// same type is a no-op, so the contents and the clip rectangle then survive.
void egr_Bitmap::pixelType(egr_PixelType typeA) {
  if (typeA != pixelTypeE) init(typeA, widthE, heightE, alignExpE);
}

// A new size does not keep the picture, since the row length may change under the old bytes; it
// also resets the clip rectangle.
void egr_Bitmap::size(int widthA, int heightA) {
  if (widthA != widthE || heightA != heightE) {
    init(pixelTypeE, widthA, heightA, alignExpE);
  }
}

// Coordinates are not checked against the bitmap or the clip rectangle; the caller must keep them
// in range.
uint32 egr_Bitmap::pixel(int xA, int yA) const {
  const unsigned char* r = row(yA);
  switch (pixelTypeE) {
    case egr_BIT_MASK:
      // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, shifted right by
      // 5.
      return (r[xA >> 3] >> (7 - (xA & 7))) & 1;
    case egr_BYTE_GRAY:
      return r[xA];
    case egr_SHORT_555_RGB:
    case egr_SHORT_565_RGB: {
      uint16 v;
      // memcpy does not require the address to be aligned for the wider type, and the 64-bit
      // offset cannot overflow for a large x. The value is in the machine's own byte order.
      std::memcpy(&v, r + 2 * int64(xA), 2);
      return v;
    }
    case egr_LONG_RGB:
    case egr_LONG_ARGB: {
      uint32 v;
      std::memcpy(&v, r + 4 * int64(xA), 4);
      return v;
    }
  }
  return 0;
}

// The counterpart of the getter, equally unchecked. For a mask any nonzero value sets the bit; the
// narrower types keep the low 8 or 16 bits.
void egr_Bitmap::pixel(int xA, int yA, uint32 valueA) {
  unsigned char* r = row(yA);
  switch (pixelTypeE) {
    case egr_BIT_MASK: {
      unsigned char bit = static_cast<unsigned char>(0x80 >> (xA & 7));
      if (valueA != 0) {
        r[xA >> 3] |= bit;
      } else {
        r[xA >> 3] &= static_cast<unsigned char>(~bit);
      }
      return;
    }
    case egr_BYTE_GRAY:
      r[xA] = static_cast<unsigned char>(valueA);
      return;
    case egr_SHORT_555_RGB:
    case egr_SHORT_565_RGB: {
      uint16 v = static_cast<uint16>(valueA);
      std::memcpy(r + 2 * int64(xA), &v, 2);
      return;
    }
    case egr_LONG_RGB:
    case egr_LONG_ARGB:
      std::memcpy(r + 4 * int64(xA), &valueA, 4);
      return;
  }
}

bool egr_Bitmap::transparent(int xA, int yA) const {
  // Below 0x1000000 the alpha byte is 0; a partly transparent pixel with alpha 1 already counts as
  // opaque.
  if (pixelTypeE == egr_LONG_ARGB) return pixel(xA, yA) < 0x1000000;
  if (pixelTypeE == egr_BIT_MASK) return pixel(xA, yA) == 0;
  return false;
}

// True as soon as one pixel of the half-open range, x1A and y1A excluded, is fully transparent.
// The range is clamped to the bitmap, and an empty one gives false.
bool egr_Bitmap::transparent(int x0A, int y0A, int x1A, int y1A) const {
  if (pixelTypeE != egr_LONG_ARGB && pixelTypeE != egr_BIT_MASK) return false;
  int x0 = x0A < 0 ? 0 : x0A, y0 = y0A < 0 ? 0 : y0A;
  int x1 = x1A > widthE ? widthE : x1A, y1 = y1A > heightE ? heightE : y1A;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (transparent(x, y)) return true;
    }
  }
  return false;
}

// Stored as given, without clamping; the pixel accessors here do not consult it.
void egr_Bitmap::clipRect(int x0A, int y0A, int x1A, int y1A) {
  clipX0E = x0A;
  clipY0E = y0A;
  clipX1E = x1A;
  clipY1E = y1A;
}

// Compares the raw block, so differing padding bytes make two bitmaps unequal even when their
// pixels agree. The clip rectangle does not take part.
bool egr_Bitmap::operator==(const egr_Bitmap& bitmapA) const {
  if (widthE != bitmapA.widthE || heightE != bitmapA.heightE ||
      pixelTypeE != bitmapA.pixelTypeE || alignExpE != bitmapA.alignExpE ||
      sizeE != bitmapA.sizeE) {
    return false;
  }
  return sizeE == 0 || std::memcmp(arrPtrE, bitmapA.arrPtrE, sizeE) == 0;
}

egr_Bitmap& egr_Bitmap::operator*=(float factorA) {
  switch (pixelTypeE) {
    case egr_BIT_MASK:
      // A mask has no brightness to scale: a factor below 0.5 inverts whole bytes, padding
      // included, and others, NaN among them, change nothing.
      if (factorA < 0.5f) {
        for (int32 i = 0; i < sizeE; ++i) {
          arrPtrE[i] = static_cast<unsigned char>(~arrPtrE[i]);
        }
      }
      return *this;
    case egr_BYTE_GRAY:
      for (int32 y = 0; y < heightE; ++y) {
        unsigned char* r = row(y);
        for (int32 x = 0; x < widthE; ++x) {
          // The fractional factor counts here, unlike for the colour types, and the result wraps:
          // 200 * 1.5 = 300 is stored as 44.
          r[x] = static_cast<unsigned char>(truncated(r[x] * factorA) & 0xFF);
        }
      }
      return *this;
    case egr_SHORT_555_RGB:
    case egr_SHORT_565_RGB:
    case egr_LONG_RGB:
    case egr_LONG_ARGB:
      break;
    default:
      throw ert_Error(
          "egr_Bitmap& egr_Bitmap::operator*=( float factorA ): unknown pixel "
          "type ");
  }
  // Colour types: each component times the factor's integer part, kept
  // within its own field so that it never spills into its neighbour.
  int64 f = truncated(factorA);
  for (int32 y = 0; y < heightE; ++y) {
    for (int32 x = 0; x < widthE; ++x) {
      uint32 p = pixel(x, y), v;
      switch (pixelTypeE) {
        case egr_SHORT_555_RGB:
          v = scaled((p >> 10) & 31, f, 31) << 10 |
              scaled((p >> 5) & 31, f, 31) << 5 | scaled(p & 31, f, 31);
          break;
        case egr_SHORT_565_RGB:
          v = scaled((p >> 11) & 31, f, 31) << 11 |
              scaled((p >> 5) & 63, f, 63) << 5 | scaled(p & 31, f, 31);
          break;
        default:
          v = scaled((p >> 16) & 0xFF, f, 0xFF) << 16 |
              scaled((p >> 8) & 0xFF, f, 0xFF) << 8 |
              scaled(p & 0xFF, f, 0xFF);
          // Alpha is carried over unscaled; without this the pixel would become fully transparent.
          if (pixelTypeE == egr_LONG_ARGB) v |= p & 0xFF000000u;
          break;
      }
      pixel(x, y, v);
    }
  }
  return *this;
}

void egr_Bitmap::import(const egr_Bitmap& sourceA, egr_PixelType typeA,
                        int exponentA, bool alphaA) {
  // Taken before the convertibility test, so a type that is no conversion target can still be
  // copied with an unchanged exponent. alphaA has no effect on this path.
  if (sourceA.pixelTypeE == typeA && sourceA.alignExpE == exponentA) {
    operator=(sourceA);
    return;
  }
  if (!convertible(sourceA.pixelTypeE, typeA, alphaA)) {
    throw ert_NotImplementedError(
        "import( const egr_Bitmap&, egr_PixelType, int32, bool ): conversion "
        "of bitmap from type '%s' to '%s' not implemented",
        egr_pixelTypeText(sourceA.pixelTypeE).cStr(),
        egr_pixelTypeText(typeA).cStr());
  }
  // init() would destroy the pixels still to be read, so the source is copied first. The nested
  // call sees a different object and therefore recurses no further.
  if (&sourceA == this) {
    egr_Bitmap copy(sourceA);
    import(copy, typeA, exponentA, alphaA);
    return;
  }
  init(typeA, sourceA.widthE, sourceA.heightE, exponentA);
  for (int32 y = 0; y < heightE; ++y) {
    for (int32 x = 0; x < widthE; ++x) {
      pixel(x, y, convert(sourceA.pixelTypeE, typeA, alphaA,
                          sourceA.pixel(x, y)));
    }
  }
}

void egr_Bitmap::import(const egr_Bitmap& colorA, const egr_Bitmap& alphaMaskA,
                        egr_PixelType typeA, int exponentA) {
  if (colorA.widthE != alphaMaskA.widthE ||
      colorA.heightE != alphaMaskA.heightE) {
    throw ert_RangeError(
        "import( const egr_Bitmap&, const egr_Bitmap&, egr_PixelType, int32 "
        "): color and alpha bitmaps have different sizes: [ %d x %d ] != [ %d "
        "x %d ]",
        colorA.widthE, colorA.heightE, alphaMaskA.widthE, alphaMaskA.heightE);
  }
  // One combination is supported: 32-bit RGB colour with a byte gray mask into ARGB. Both this
  // test and the size test precede init(), so a refusal leaves the destination intact.
  if (typeA != egr_LONG_ARGB || colorA.pixelTypeE != egr_LONG_RGB ||
      alphaMaskA.pixelTypeE != egr_BYTE_GRAY) {
    throw ert_NotImplementedError(
        "import( const egr_Bitmap&, const egr_Bitmap&, egr_PixelType, int32 "
        "): import of color pixel type '%s' and alpha pixel type '%s' into "
        "destination pixel type '%s' not implemented",
        egr_pixelTypeText(colorA.pixelTypeE).cStr(),
        egr_pixelTypeText(alphaMaskA.pixelTypeE).cStr(),
        egr_pixelTypeText(typeA).cStr());
  }
  // Either source may be this bitmap; both are copied, which covers the two cases with one path.
  if (&colorA == this || &alphaMaskA == this) {
    egr_Bitmap color(colorA), alpha(alphaMaskA);
    import(color, alpha, typeA, exponentA);
    return;
  }
  init(typeA, colorA.widthE, colorA.heightE, exponentA);
  for (int32 y = 0; y < heightE; ++y) {
    for (int32 x = 0; x < widthE; ++x) {
      // The colour's top byte is masked off so that it cannot mix with the alpha shifted in from
      // the mask.
      pixel(x, y, (colorA.pixel(x, y) & 0xFFFFFF) |
                      (alphaMaskA.pixel(x, y) << 24));
    }
  }
}

void egr_Bitmap::free() { deletePtrs(); }

// Zeroes padding as well as pixels. The size test keeps a null block of an empty bitmap away from
// memset.
void egr_Bitmap::clearPixels() {
  if (sizeE > 0) std::memset(arrPtrE, 0, sizeE);
}

bool egr_Bitmap::supportedExtension(const ebs_String& nameA) {
  // cStr() can yield null, which is replaced by an empty text before the call.
  return ebs_imageExtension(nameA.cStr() != nullptr ? nameA.cStr() : "");
}

// Exchanges the blocks without copying pixels. The allocation and ownership fields must travel
// with their pointer, and a field added to the class has to be added here too.
void egr_Bitmap::swap(egr_Bitmap& bitmapA) {
  std::swap(arrPtrE, bitmapA.arrPtrE);
  std::swap(sizeE, bitmapA.sizeE);
  std::swap(allocatedSizeE, bitmapA.allocatedSizeE);
  std::swap(shrinkE, bitmapA.shrinkE);
  std::swap(ownDataE, bitmapA.ownDataE);
  std::swap(widthE, bitmapA.widthE);
  std::swap(heightE, bitmapA.heightE);
  std::swap(pixelTypeE, bitmapA.pixelTypeE);
  std::swap(alignExpE, bitmapA.alignExpE);
  std::swap(bytesPerRowE, bitmapA.bytesPerRowE);
  std::swap(bitsPerPixelE, bitmapA.bitsPerPixelE);
  std::swap(clipX0E, bitmapA.clipX0E);
  std::swap(clipY0E, bitmapA.clipY0E);
  std::swap(clipX1E, bitmapA.clipX1E);
  std::swap(clipY1E, bitmapA.clipY1E);
}

void egr_Bitmap::writeObject(esm_OutStream& outA) const {
  if (!egr_validPixelType(pixelTypeE)) {
    throw ert_Error(
        "esm_OutStream& egr_Bitmap::write( esm_OutStream& outA ) const: cannot "
        "write pixel array of type '%s'",
        egr_pixelTypeText(pixelTypeE).cStr());
  }
  // The binary form stores the block as it lies in memory, padding included; the text form below
  // writes pixel values row by row. readObject() expects the same order in both.
  if (!outA.text()) {
    version().write(outA);
    outA.write(widthE);
    outA.write(heightE);
    outA.write(static_cast<int32>(pixelTypeE));
    outA.write(alignExpE);
    egr_writeBytes(outA, arrPtrE, sizeE,
                   "esm_OutStream& egr_Bitmap::write( esm_OutStream& outA ) "
                   "const");
    return;
  }
  outA.write("egr_Bitmap version = ");
  version().write(outA);
  esm_endl(outA);
  outA.write("width =              ");
  outA.write(widthE);
  esm_endl(outA);
  outA.write("height =             ");
  outA.write(heightE);
  esm_endl(outA);
  outA.write("pixel type =         ");
  outA << pixelTypeE;
  esm_endl(outA);
  outA.write("alignment exponent = ");
  outA.write(alignExpE);
  esm_endl(outA);
  outA.write("array =              ");
  for (int32 y = 0; y < heightE; ++y) {
    for (int32 x = 0; x < widthE; ++x) {
      outA.write(pixel(x, y));
      outA.write(" ");
    }
    esm_endl(outA);
  }
}

void egr_Bitmap::readObject(esm_InStream& inA) {
  static const char* const kSig =
      "esm_InStream& egr_Bitmap::read( esm_InStream& inA )";
  ebs_Version stored;
  int32 width = 0, height = 0, type = 0, exponent = 0;
  if (inA.text()) {
    inA.check("egr_Bitmap version =");
    stored.read(inA);
    // Checked before the fields that follow, so a layout from a newer version is not interpreted
    // as this one.
    version().checkNewer(stored, ebs_classOf<egr_BITMAP_ID>());
    inA.check("width =");
    inA.read(width);
    inA.check("height =");
    inA.read(height);
    inA.check("pixel type =");
    egr_PixelType named;
    inA >> named;
    type = named;
    inA.check("alignment exponent =");
    inA.read(exponent);
    inA.check("array =");
  } else {
    stored.read(inA);
    version().checkNewer(stored, ebs_classOf<egr_BITMAP_ID>());
    inA.read(width);
    inA.read(height);
    inA.read(type);
    inA.read(exponent);
  }
  egr_PixelType pixelType = static_cast<egr_PixelType>(type);
  // Comes first because the row length below needs the bits per pixel of a known type.
  if (!egr_validPixelType(pixelType)) {
    throw ert_Error("%s: cannot read pixel array of type '%s'", kSig,
                    egr_pixelTypeText(pixelType).cStr());
  }
  // The exponent has to be bounded before rowBytes() shifts by it, and negative sizes would defeat
  // the size limits.
  if (width < 0 || height < 0 || exponent < 0 || exponent > 5) {
    inA.parseError("%s: invalid bitmap size %i x %i or alignment exponent %i",
                   kSig, width, height, exponent);
  }
  int64 stride = rowBytes(egr_bitsPerPixel(pixelType), width, exponent);
  // The sizes init refuses are refused before the block is read: their byte
  // count can lie beyond int64.
  if (stride > INT32_MAX || stride * height > INT32_MAX) {
    inA.parseError("%s: bitmap of %i x %i pixels is too large", kSig, width,
                   height);
  }
  if (!inA.text()) {
    // The pixel block arrives before anything is allocated for it.
    std::vector<uint8> bytes = egr_readBytes(inA, stride * height, kSig);
    // The bitmap is untouched until here. init() derives the same row length from the same values,
    // so sizeE matches the number of bytes read.
    init(pixelType, width, height, exponent);
    if (sizeE > 0) std::memcpy(arrPtrE, bytes.data(), sizeE);
    return;
  }
  // Text: the values are gathered first; each takes at least one byte of
  // the stream, so the list grows only with what the stream really holds.
  std::vector<uint32> values;
  int64 count = int64(width) * height;
  for (int64 i = 0; i < count; ++i) {
    esm_cws(inA);
    int32 digits = 0;
    uint64 value = inA.readIntegerAscii(nullptr, &digits);
    // Tells a missing number from a genuine 0, which has one digit.
    if (digits == 0) inA.parseError("%s: pixel value expected", kSig);
    values.push_back(static_cast<uint32>(value));
  }
  init(pixelType, width, height, exponent);
  // The text holds no padding, and init() leaves the block unset; zeroing gives the padding a
  // defined value for operator==().
  clearPixels();
  // A bitmap without columns may still claim two billion rows: walking them
  // would cost seconds for a few bytes of input.
  if (count == 0) return;
  int64 i = 0;
  for (int32 y = 0; y < height; ++y) {
    for (int32 x = 0; x < width; ++x) pixel(x, y, values[i++]);
  }
}
