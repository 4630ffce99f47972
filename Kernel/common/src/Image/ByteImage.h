#ifndef KERNEL_COMMON_SRC_IMAGE_BYTEIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_BYTEIMAGE_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Types.h"
#include "Kernel/common/src/Graphics/Bitmap.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImagePtr.h"

class eim_FloatImage;
class eim_RGBByteImage;
class eim_SegmLCByteImage;
class eim_ShortImage;

// The kernel's 8-bit grey image, its main image type. Pixel arithmetic
// wraps modulo 256; float results are truncated toward zero first (a value
// beyond int32 or NaN gives 0).
class eim_ByteImage : public eim_PixelImage<eim_ByteImage, unsigned char,
                                            eim_BYTE_IMAGE_ID, eim_BYTE_IMAGE> {
 public:
  // Version of the stored object form (1.01).
  static const int32 kVersion = 101;

  // How the pixels are stored in binary object streams.
  eim_CompressionType compressionTypeE = eim_4x4_PATCH;
  // Work buffer of rescaling: never copied, compared or stored.
  eim_ImagePtr rescaleImageE;

  eim_ByteImage();
  // widthA x heightA, pixels not initialised.
  using eim_PixelImage::eim_PixelImage;
  EIM_PIXEL_IMAGE_CONVERSIONS(eim_ByteImage)
  ~eim_ByteImage() override {}

  // Compression type 2; nothing else.
  void rawInit();

  // An image, a pre-image or a bitmap object; anything else throws.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Converts by the source's image type.
  eim_Image& operator=(const eim_Image& imageA) override;
  // One channel (blue, green, red) or the luminance (gray) of a colour
  // image; another colour type takes only the size.
  eim_ByteImage& import(const eim_RGBByteImage& imageA, ebs_ColorType colorA);
  // One component of a complex or amplitude-phase image scaled from
  // [min, max] to 0..255 (modulo 256, not clamped).
  eim_ByteImage& import(const eim_Image& imageA, ebs_CmplConvType typeA,
                        float minA, float maxA);
  // One component truncated toward zero, modulo 256 (no scaling); an empty
  // source only warns.
  void copy(ebs_CmplConvType typeA, const eim_Image& imageA);
  // The luminance plane.
  eim_ByteImage& import(const eim_SegmLCByteImage& imageA);
  // trunc((v - min) * 255 / (max - min)) modulo 256; all 0 when min equals
  // max.
  eim_ByteImage& import(const eim_FloatImage& imageA, float minA, float maxA);
  eim_ByteImage& import(const eim_ShortImage& imageA, float minA, float maxA);
  // The bitmap's grey values.
  eim_ByteImage& operator=(const egr_Bitmap& bitmapA);
  // Into the pixel type the caller set in bitmapA.
  egr_Bitmap& convertTo(egr_Bitmap& bitmapA) const override;

  bool operator==(const eim_ByteImage& imageA) const;
  using eim_Image::operator==;

  // Largest, smallest pixel; on an empty image a warning and 0.
  unsigned char max() const;
  unsigned char min() const;
  // Both; on an empty image a warning and the outputs unchanged.
  void range(unsigned char& loA, unsigned char& hiA) const;
  void init(unsigned char valueA);

  // Per pixel with a byte image of the same size; the size is checked
  // before the operand's type.
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;
  eim_ByteImage operator+(const eim_Image& imageA) const;
  eim_ByteImage operator-(const eim_Image& imageA) const;
  eim_ByteImage operator*(const eim_Image& imageA) const;
  eim_ByteImage& operator+=(unsigned char valueA);
  eim_ByteImage operator+(unsigned char valueA) const;
  eim_ByteImage& operator*=(float factorA);
  eim_ByteImage operator*(float factorA) const;

  // ---- geometry: sources may be this image (they are copied first).
  // The section of the source with its min corner at (x, y); the source's
  // nearest edge repeats outside it; this image keeps its size.
  void copy(int32 xA, int32 yA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  void copy(int32 xA, int32 yA, const eim_Image& imageA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA) override;
  // This image becomes the section (refused from this image itself).
  void copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  using eim_Image::copy;
  // Halving, then bilinear interpolation; returns the part of the section
  // used.
  ets_IntRect rescale(const eim_Image& imageA, const ets_IntRect& sectionA,
                      int32 widthA, int32 heightA) override;
  ets_IntRect rescale(const eim_Image& imageA, int32 widthA,
                      int32 heightA) override;
  // Turned by angleA (radians) about (x, y), read periodically.
  void rotate(const eim_Image& imageA, float angleA, int32 xA,
              int32 yA) override;
  void rotate(const eim_Image& imageA, float angleA,
              const ets_Int2DVec& centerA) override;
  // widthA x heightA through the inverse of altA, edges repeated.
  eim_Image& warp(const eim_Image& imageA, const ets_Float2DAlt& altA,
                  int32 widthA, int32 heightA) override;
  // widthA x heightA; mapA gives each target pixel's source point.
  eim_Image& warpInverse(const eim_Image& imageA, const ets_VectorMap2D& mapA,
                         int32 widthA, int32 heightA);
  void mirrorX() override;
  void mirrorY() override;

  // Draws the pixels (no copy) with their top-left corner at (x, y).
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  // Rescaled to widthA x heightA first.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  using eim_Image::paint;

  // By stream kind: image files through egr_Bitmap (TIFF, BMP, ... PGM),
  // otherwise the object form. Reading is all or nothing.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;
  // The 4x4-patch pixel form (sides up to 32767).
  esm_OutStream& writeCompressed(esm_OutStream& outA) const;
  esm_InStream& readCompressed(esm_InStream& inA);

 private:
  void writeObject(esm_OutStream& outA) const;
  void readObject(esm_InStream& inA);
  template <class Op>
  eim_Image& combine(const eim_Image& imageA, const char* signatureA,
                     const char* unknownA, Op opA);
  // Each pixel the source pixel's low 8 bits.
  template <class Source>
  void lowBytes(const Source& imageA);
  template <class Source>
  eim_ByteImage& importScaled(const Source& imageA, float minA, float maxA);
};

class eim_IntImage;
class eim_RGBByteImage;

// Labels the 8-connected components of the nonzero pixels: labelsA gets
// each pixel's label (0 background, components numbered from 1 in decreasing
// order of their last pixel in raster order), countsA the pixels per label.
// Returns the number of labels, background included.
int32 eim_findCluster(const eim_ByteImage& imageA, eim_IntImage& labelsA,
                      ebs_IntArr& countsA);

// Counted pointer to a byte image; never null after construction.
class eim_ByteImagePtr : public eim_TypedPtr<eim_ByteImage, eim_BYTE_IMAGE_ID> {
 public:
  using eim_TypedPtr::eim_TypedPtr;
  // Null empties the pointer; a byte image is held; anything else throws.
  eim_ByteImagePtr& operator=(ebs_Object* byteImageCPtrA);
  eim_ByteImagePtr& operator=(const eim_ByteImagePtr& ptrA) {
    eim_TypedPtr::operator=(ptrA);
    return *this;
  }
};

#endif  // KERNEL_COMMON_SRC_IMAGE_BYTEIMAGE_H_
