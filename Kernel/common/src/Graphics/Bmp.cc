/*
 * Converts between BMP byte streams and egr_Bitmap. Reading takes the 54 header bytes into the
 * object's fields, checks them, loads the palette, skips to the data offset and converts the
 * stored rows into a local bitmap that is swapped into the caller's at the very end. Writing fills
 * the same fields from the bitmap, emits them with a grey palette where needed, then sends the
 * rows bottom-up. Both directions take the padded row length from storedRowBytes. They also share
 * the header fields, so one object cannot serve two calls at the same time.
 */
#include "Kernel/common/src/Graphics/Bmp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Error.h"

namespace {

const char* const kBmpReadSig =
    "void egr_Bmp::read( esm_InStream& inA, egr_Bitmap& bitmapA )";
const char* const kBmpWriteSig =
    "void egr_Bmp::write( esm_OutStream& outA, const egr_Bitmap& bitmapA )";
// 19778 is 0x4D42; stored low byte first it gives 0x42 0x4D, the letters in reading order.
const uint16 kBmpMagic = 19778;  // "BM"
const uint32 kBmpHeaderBytes = 54;


// Bytes of one stored row: its bits rounded up to whole 32-bit words.
int64 storedRowBytes(int64 widthA, int32 depthA) {
  // Three pixels at 24 bits are 72 bits: (72 + 31) / 32 is 3 words, so 12 bytes, of which 9 hold
  // pixels and 3 are alignment. The product is formed in 64 bits, so a large width does not
  // overflow it.
  return (widthA * depthA + 31) / 32 * 4;
}

}  // namespace

// Starts as the header of an empty image. read and write each overwrite all the scalar fields, but
// write leaves paletteE alone.
egr_Bmp::egr_Bmp()
    : typeE(kBmpMagic),
      fileSizeE(0),
      reserved1E(0),
      reserved2E(0),
      dataOffsetE(0),
      infoSizeE(40),
      widthE(0),
      heightE(0),
      planesE(1),
      bitCountE(0),
      compressionE(0),
      imageSizeE(0),
      xResolutionE(0),
      yResolutionE(0),
      colorsUsedE(0),
      colorsImportantE(0) {}

const ebs_ClassId& egr_Bmp::pid() const {
  return ebs_classOf<egr_BMP_ID>();
}

void egr_Bmp::read(esm_InStream& inA, egr_Bitmap& bitmapA) {
  // A stream shorter than the headers throws here with the fields untouched. After this the fields
  // are set before they are checked, so a refused file leaves its own header values in them.
  std::vector<uint8> h = egr_readBytes(inA, kBmpHeaderBytes, kBmpReadSig);
  typeE = egr_getLE16(&h[0]);
  fileSizeE = egr_getLE32(&h[2]);
  reserved1E = egr_getLE16(&h[6]);
  reserved2E = egr_getLE16(&h[8]);
  dataOffsetE = egr_getLE32(&h[10]);
  infoSizeE = egr_getLE32(&h[14]);
  widthE = static_cast<int32>(egr_getLE32(&h[18]));
  heightE = static_cast<int32>(egr_getLE32(&h[22]));
  planesE = egr_getLE16(&h[26]);
  bitCountE = egr_getLE16(&h[28]);
  compressionE = egr_getLE32(&h[30]);
  imageSizeE = egr_getLE32(&h[34]);
  xResolutionE = static_cast<int32>(egr_getLE32(&h[38]));
  yResolutionE = static_cast<int32>(egr_getLE32(&h[42]));
  colorsUsedE = egr_getLE32(&h[46]);
  colorsImportantE = egr_getLE32(&h[50]);

  if (typeE != kBmpMagic) {
    throw esm_Error("%s: wrong magic number, file is not bmp type", kBmpReadSig);
  }
  // The palette is taken to start at byte 54, which is 14 bytes of file header plus exactly 40 of
  // info header; a longer info header would shift it.
  if (infoSizeE != 40) {
    throw esm_Error("%s: wrong size of info header (%d != %d)", kBmpReadSig,
                    static_cast<int>(infoSizeE), 40);
  }
  if (planesE != 1) {
    throw esm_Error("%s: more than one color plane (%d)", kBmpReadSig,
                    static_cast<int>(planesE));
  }
  if (compressionE != 0) {
    throw esm_Error("%s: compressed bitmaps are not supported", kBmpReadSig);
  }
  const int32 depth = bitCountE;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) {
    throw esm_Error(
        "esm_InStream& egr_Bmp::read24Bit( esm_InStream& inA, egr_Bitmap& "
        "bitmapA ): wrong color depth (%d)",
        depth);
  }
  // A negative height stores the rows top-down; INT32_MIN has no positive
  // counterpart and is refused with the other impossible sizes.
  if (widthE <= 0 || heightE == 0 || heightE == INT32_MIN) {
    throw esm_Error("%s: invalid image size %d x %d", kBmpReadSig,
                    static_cast<int>(widthE), static_cast<int>(heightE));
  }
  // The negation on the next line cannot overflow, because INT32_MIN was refused above.
  const bool topDown = heightE < 0;
  const int32 width = widthE, height = topDown ? -heightE : heightE;

  // Palette: colours-used entries when the file gives a count, else the
  // full 2^depth; indices past the stored entries are black.
  int64 entries = 0;
  // A depth of 4 with a colours-used count of 10 reads 40 bytes and leaves entries 10 to 15 black.
  // At 24 bits the count is ignored, and a palette stored there is skipped as part of the gap
  // before the pixels.
  if (depth < 24) {
    int64 full = int64(1) << depth;
    entries = colorsUsedE != 0 ? colorsUsedE : full;
    if (entries > full) {
      throw esm_Error("%s: %u palette entries for a depth of %d bits",
                      kBmpReadSig, colorsUsedE, depth);
    }
    std::vector<uint8> pal = egr_readBytes(inA, 4 * entries, kBmpReadSig);
    // Sized for each index the depth can express, so the row conversion needs no range check on
    // pixel values.
    paletteE.size(static_cast<int32>(full), false);
    for (int64 i = 0; i < full; ++i) {
      // Entries are stored blue, green, red and a fourth byte that is ignored: 10 20 30 00 in hex
      // becomes 0x302010.
      paletteE[i] = i < entries ? (uint32(pal[4 * i + 2]) << 16 |
                                   uint32(pal[4 * i + 1]) << 8 | pal[4 * i])
                                : 0;
    }
  } else {
    paletteE.size(0, false);
  }
  // The pixels start at the data offset, which may leave a gap after the
  // palette; an offset inside the headers is corrupt.
  int64 position = kBmpHeaderBytes + 4 * entries;
  if (dataOffsetE < position) {
    throw esm_Error("%s: data offset %u points into the headers", kBmpReadSig,
                    dataOffsetE);
  }
  // The gap is read and dropped rather than sought over, so this step also works on a stream that
  // cannot seek. A gap of zero reads nothing.
  egr_readBytes(inA, dataOffsetE - position, kBmpReadSig);

  // Grey needs 256 stored entries with equal red, green and blue, in whatever order they come; an
  // inverted ramp qualifies because pixels still go through the palette. A file with 255 grey
  // entries becomes egr_LONG_RGB.
  bool grey = depth == 8 && entries == 256;
  for (int32 i = 0; grey && i < 256; ++i) {
    uint32 p = paletteE[i];
    grey = ((p >> 16) & 0xFF) == (p & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF);
  }

  const int64 stride = storedRowBytes(width, depth);
  const int64 used = grey ? int64(width) : 4 * int64(width);
  egr_Bitmap fresh;
  // Stored row rA into its bitmap row. Every pixel is written; only the
  // alignment bytes after them are cleared, so no row is filled twice.
  auto convertRow = [&](const uint8* in, int32 rA) {
    // For a bottom-up file of height 4, stored row 0 goes to bitmap row 3. The lambda uses the row
    // layout of fresh, so init must come before the first call.
    unsigned char* out = fresh.row(topDown ? rA : height - 1 - rA);
    if (fresh.bytesPerRowE > used) {
      std::memset(out + used, 0, static_cast<size_t>(fresh.bytesPerRowE - used));
    }
    if (grey) {
      for (int32 x = 0; x < width; ++x) out[x] = uint8(paletteE[in[x]]);
      return;
    }
    if (depth == 24) {
      egr_unpackBgr(in, width, out);
      return;
    }
    for (int32 x = 0; x < width; ++x) {
      uint32 v;
      switch (depth) {
        case 8:
          v = paletteE[in[x]];
          break;
        case 4:
          // The high half of a byte is the left pixel: 0xA3 gives entry 10, then entry 3.
          v = paletteE[(x & 1) != 0 ? in[x >> 1] & 15 : in[x >> 1] >> 4];
          break;
        default:
          // The highest bit is the leftmost pixel, so x = 9 reads byte 1 and shifts it right by 6.
          v = paletteE[(in[x >> 3] >> (7 - (x & 7))) & 1];
          break;
      }
      egr_store32(out + 4 * x, v);
    }
  };
  const int64 total = stride * height;
  // A stream that cannot tell its length gives -1 and takes the other branch. Here the bitmap is
  // allocated only once the stream is known to hold all its rows, so a false size in the header
  // does not cost the memory.
  if (egr_bytesLeft(inA) >= total) {
    // The stream holds every row: they go through one row's buffer, which
    // stays in cache, instead of a copy of the whole data.
    fresh.init(grey ? egr_BYTE_GRAY : egr_LONG_RGB, width, height, 2);
    egr_RawBytes row(static_cast<size_t>(stride));
    for (int32 r = 0; r < height; ++r) {
      int64 got = inA.read(row.data(), 1, stride);
      if (got < stride) {
        // The count covers the earlier rows too: a stride of 12 and a stop 5 bytes into row 2
        // reports 29. A negative result from the stream counts as 0.
        throw esm_Error("%s: unexpected end of data after %lld of %lld bytes",
                        kBmpReadSig,
                        static_cast<long long>(stride * r + std::max<int64>(got, 0)),
                        static_cast<long long>(total));
      }
      convertRow(row.data(), r);
    }
  } else {
    // Read first (a short stream fails before the bitmap is made), then
    // convert.
    const egr_RawBytes data = egr_readRawBytes(inA, total, kBmpReadSig);
    fresh.init(grey ? egr_BYTE_GRAY : egr_LONG_RGB, width, height, 2);
    for (int32 r = 0; r < height; ++r) convertRow(data.data() + stride * r, r);
  }
  bitmapA.swap(fresh);
}

void egr_Bmp::write(esm_OutStream& outA, const egr_Bitmap& bitmapA) {
  const bool grey = bitmapA.pixelTypeE == egr_BYTE_GRAY;
  const int32 width = bitmapA.widthE, height = bitmapA.heightE;
  const int32 depth = grey ? 8 : 24;
  const int64 stride = storedRowBytes(width, depth);
  typeE = kBmpMagic;
  // 1078 is the 54 header bytes plus 256 palette entries of 4 bytes.
  dataOffsetE = grey ? 1078 : kBmpHeaderBytes;
  // A colour bitmap 3 wide and 2 high has a stride of 12, giving 24 + 54 = 78 bytes.
  fileSizeE = static_cast<uint32>(stride * height + dataOffsetE);
  reserved1E = reserved2E = 0;
  infoSizeE = 40;
  widthE = width;
  // A positive height declares bottom-up rows, which the descending loop below has to match.
  heightE = height;
  planesE = 1;
  bitCountE = static_cast<uint16>(depth);
  // A colours-used count of zero stands for the full palette, which is also how read takes it.
  compressionE = imageSizeE = colorsUsedE = colorsImportantE = 0;
  xResolutionE = yResolutionE = 0;

  std::vector<uint8> h;
  // The order and widths of these calls are the file layout and must mirror the offsets in read:
  // 14 bytes, then 40.
  egr_putLE16(h, typeE);
  egr_putLE32(h, fileSizeE);
  egr_putLE16(h, reserved1E);
  egr_putLE16(h, reserved2E);
  egr_putLE32(h, dataOffsetE);
  egr_putLE32(h, infoSizeE);
  egr_putLE32(h, static_cast<uint32>(widthE));
  egr_putLE32(h, static_cast<uint32>(heightE));
  egr_putLE16(h, planesE);
  egr_putLE16(h, bitCountE);
  egr_putLE32(h, compressionE);
  egr_putLE32(h, imageSizeE);
  egr_putLE32(h, static_cast<uint32>(xResolutionE));
  egr_putLE32(h, static_cast<uint32>(yResolutionE));
  egr_putLE32(h, colorsUsedE);
  egr_putLE32(h, colorsImportantE);
  if (grey) {
    // Entry 5 becomes 0x050505, stored as 05 05 05 00, so a pixel value is its own grey level.
    for (uint32 i = 0; i < 256; ++i) egr_putLE32(h, i * 0x010101);
  }
  egr_writeBytes(outA, h.data(), static_cast<int64>(h.size()), kBmpWriteSig);
  if (bitmapA.pixelTypeE == egr_BIT_MASK ||
      !egr_validPixelType(bitmapA.pixelTypeE)) {
    throw ert_NotImplementedError("%s: pixel type '%s' not yet implemented",
                                  kBmpWriteSig,
                                  egr_pixelTypeText(bitmapA.pixelTypeE).cStr());
  }
  // A buffer for rows that exist: a bitmap of no rows may be very wide.
  std::vector<uint8> row(height > 0 ? static_cast<size_t>(stride) : 0, 0);
  const bool long32 = bitmapA.pixelTypeE == egr_LONG_RGB ||
                      bitmapA.pixelTypeE == egr_LONG_ARGB;
  // Width 0 gives a stride of 0 and writes no rows. The row buffer starts zeroed and the
  // conversions fill only the pixel bytes, so the alignment bytes go out as zero.
  for (int32 y = height - 1; stride > 0 && y >= 0; --y) {
    const unsigned char* in = bitmapA.row(y);
    if (grey) {
      std::memcpy(row.data(), in, static_cast<size_t>(width));
    } else if (bitmapA.pixelTypeE == egr_LONG_RGB) {
      egr_packBgr(in, width, row.data());
    } else if (long32) {  // the alpha byte is dropped
      for (int32 x = 0; x < width; ++x) {
        uint32 v = egr_load32(in + 4 * x);
        row[3 * x] = uint8(v);
        row[3 * x + 1] = uint8(v >> 8);
        row[3 * x + 2] = uint8(v >> 16);
      }
    } else {
      for (int32 x = 0; x < width; ++x) {
        uint8 r, g, b, a;
        // The other colour types are split pixel by pixel; the alpha result is not stored.
        egr_decompose(bitmapA.pixelTypeE, bitmapA.pixel(x, y), r, g, b, a);
        row[3 * x] = b;
        row[3 * x + 1] = g;
        row[3 * x + 2] = r;
      }
    }
    egr_writeBytes(outA, row.data(), stride, kBmpWriteSig);
  }
}
