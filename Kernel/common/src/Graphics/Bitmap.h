#ifndef KERNEL_COMMON_SRC_GRAPHICS_BITMAP_H_
#define KERNEL_COMMON_SRC_GRAPHICS_BITMAP_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphics/PixelType.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Stream/IOType.h"

// The kernel's plain pixel buffer, through which every image travels to and
// from image files. Rows are stored top row first, each padded to a multiple
// of 2^alignExpE bytes; the array's owner flag decides whether the bitmap
// frees the pixels (a bitmap may adopt a caller's block).
//
// Not a kernel object: egr_BitmapObj is its registered wrapper.
class egr_Bitmap : public ert_TmplArr<unsigned char> {
 public:
  int32 widthE;
  int32 heightE;
  egr_PixelType pixelTypeE;
  int32 alignExpE;     // rows padded to a multiple of 2^alignExpE bytes
  int32 bytesPerRowE;  // row stride
  int32 bitsPerPixelE;
  int32 clipX0E, clipY0E, clipX1E, clipY1E;  // drawing clip, max exclusive

  // Largest alignment exponent init accepts (rows padded to 64 KiB).
  static const int32 kMaxAlignExp = 16;

  egr_Bitmap();
  egr_Bitmap(const egr_Bitmap& bitmapA);
  virtual ~egr_Bitmap();
  egr_Bitmap& operator=(const egr_Bitmap& bitmapA);

  // The class entry of egr_Bitmap in the graphics table.
  virtual const ebs_ClassId& pid() const;
  // Sets type, size and alignment, sizes the pixel array to bytes per row x
  // height (pixel contents unspecified) and resets the clip rectangle.
  // ert_RangeError for a negative size, an exponent outside 0 to
  // kMaxAlignExp, or an array beyond 2^31 - 1 bytes; nothing changes then.
  virtual void init(egr_PixelType typeA, int widthA, int heightA,
                    int exponentA);
  // The same over the caller's block of bytes per row x height bytes, which
  // the bitmap never frees.
  virtual void init(unsigned char* dataA, egr_PixelType typeA, int widthA,
                    int heightA, int exponentA);
  // By stream kind: the object form (text and binary kinds) or an image
  // file (TIFF, BMP, PGM, PPM); the other kinds are refused.
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  // Reads all or nothing: a failed read leaves the bitmap as it was.
  virtual esm_InStream& read(esm_InStream& inA);

  static ebs_Version version();

  int32 width() const { return widthE; }
  int32 height() const { return heightE; }
  egr_PixelType pixelType() const { return pixelTypeE; }
  int32 alignExp() const { return alignExpE; }
  int32 bytesPerRow() const { return bytesPerRowE; }
  int32 bitsPerPixel() const { return bitsPerPixelE; }
  unsigned char* row(int32 yA) { return arrPtrE + int64(yA) * bytesPerRowE; }
  const unsigned char* row(int32 yA) const {
    return arrPtrE + int64(yA) * bytesPerRowE;
  }

  // init() with the new type (or size) when it differs.
  void pixelType(egr_PixelType typeA);
  using ert_TmplArr<unsigned char>::size;
  void size(int widthA, int heightA);

  // Pixel value; coordinates are not checked. 0 (and no change) for an
  // invalid type.
  uint32 pixel(int xA, int yA) const;
  void pixel(int xA, int yA, uint32 valueA);
  // Alpha 0 (egr_LONG_ARGB) or bit 0 (egr_BIT_MASK); false for other types.
  bool transparent(int xA, int yA) const;
  // Some pixel of [x0, x1) x [y0, y1), cut to the bitmap, is transparent.
  bool transparent(int x0A, int y0A, int x1A, int y1A) const;
  void clipRect(int x0A, int y0A, int x1A, int y1A);

  // Same size, type and exponent and all pixel bytes, padding included.
  bool operator==(const egr_Bitmap& bitmapA) const;
  bool operator!=(const egr_Bitmap& bitmapA) const {
    return !operator==(bitmapA);
  }
  // Scales the pixel values in place (see the .cc for the rule per type).
  egr_Bitmap& operator*=(float factorA);

  // This bitmap becomes the source converted to the type and alignment.
  void import(const egr_Bitmap& sourceA, egr_PixelType typeA, int exponentA,
              bool alphaA);
  // An egr_LONG_ARGB bitmap from an egr_LONG_RGB colour bitmap and an
  // egr_BYTE_GRAY alpha bitmap of the same size.
  void import(const egr_Bitmap& colorA, const egr_Bitmap& alphaMaskA,
              egr_PixelType typeA, int exponentA);

  void free();
  // Every byte of the pixel array 0, padding included: what the readers
  // start from, so that a bitmap read from a file compares by its pixels.
  void clearPixels();

  // The file name's last extension is "eim", "tif", "tiff" or "bmp"
  // (any case).
  static bool supportedExtension(const ebs_String& nameA);

  // The file, its kind detected.
  void read(const char* fileA);
  void write(const char* fileA, esm_IOType kindA) const;
  // TIFF writer; lzwA is refused.
  esm_OutStream& writeTiff(esm_OutStream& outA, bool lzwCmprA) const;
  // Always refused: there is no JPEG writer.
  esm_OutStream& writeJpg(esm_OutStream& outA, int32 qualityA) const;

  // Exchanges everything with bitmapA (pixels, ownership and fields).
  void swap(egr_Bitmap& bitmapA);

  // ---- drawing (Drawing.cc). fillA is a raw pixel value of this bitmap's
  // type. The shapes draw inside the clip rectangle (cut to the bitmap) on
  // 8-, 16- and 32-bit bitmaps; other depths warn and draw nothing.
  virtual void drawPixel(int xA, int yA, uint32 fillA);
  // Both end points included.
  virtual void drawLine(int x1A, int y1A, int x2A, int y2A, uint32 fillA);
  // The outline with corner pixels (x, y) and (x + w - 1, y + h - 1).
  virtual void drawRect(int xA, int yA, int widthA, int heightA, uint32 fillA);
  virtual void fillRect(int xA, int yA, int widthA, int heightA, uint32 fillA);
  // The ellipse inscribed in the rectangle.
  virtual void drawOval(int xA, int yA, int widthA, int heightA, uint32 fillA);
  virtual void fillOval(int xA, int yA, int widthA, int heightA, uint32 fillA);
  // Moves the block by (dx, dy) inside the clip rectangle; overlaps are
  // handled. Whole-byte depths only.
  virtual void move(int xA, int yA, int widthA, int heightA, int dxA, int dyA);
  // The source rectangle (sx, sy, sw, sh) into the rectangle (x, y, w, h):
  // blit interpolates (converting the source with import first), fastblit
  // picks pixels and converts each. Rectangles are cut to both bitmaps, so
  // nothing is read or written outside them.
  virtual void blit(int xA, int yA, int widthA, int heightA,
                    const egr_Bitmap& sourceA, int sxA, int syA, int swA,
                    int shA);
  virtual void fastblit(int xA, int yA, int widthA, int heightA,
                        const egr_Bitmap& sourceA, int sxA, int syA, int swA,
                        int shA);

 private:
  void writeObject(esm_OutStream& outA) const;
  void readObject(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GRAPHICS_BITMAP_H_
