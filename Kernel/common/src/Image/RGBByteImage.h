#ifndef KERNEL_COMMON_SRC_IMAGE_RGBBYTEIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_RGBBYTEIMAGE_H_

#include "Kernel/common/src/Basic/Colour.h"
#include "Kernel/common/src/Basic/Types.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImagePtr.h"

class eim_ByteImage;
class eim_UVByteImage;
class eim_SegmLCByteImage;

// The 24-bit colour image: one ebs_RGBByte (red, green, blue) per pixel.
// Arithmetic saturates per byte; image files go through LONG_RGB bitmaps.
class eim_RGBByteImage
    : public eim_PixelImage<eim_RGBByteImage, ebs_RGBByte,
                            eim_RGB_BYTE_IMAGE_ID, eim_RGB_BYTE_IMAGE> {
 public:
  // Rescaling scratch image: never copied, compared or stored.
  eim_ImagePtr scratchE;

  eim_RGBByteImage() {}
  using eim_PixelImage::eim_PixelImage;
  EIM_PIXEL_IMAGE_CONVERSIONS(eim_RGBByteImage)
  ~eim_RGBByteImage() override {}

  void rawInit() {}
  // Colour, grey and luminance-chrominance sources.
  eim_Image& operator=(const eim_Image& imageA) override;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Every bitmap pixel type (alpha ignored); the image is resized first.
  eim_RGBByteImage& operator=(const egr_Bitmap& bitmapA);
  // Into the pixel type the caller set (all but the bit mask).
  egr_Bitmap& convertTo(egr_Bitmap& bitmapA) const override;
  bool operator==(const eim_RGBByteImage& imageA) const;
  using eim_Image::operator==;

  // Saturating per byte, with a colour image of the same size (the size is
  // checked before the type).
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_RGBByteImage operator+(const eim_Image& imageA) const;
  eim_RGBByteImage operator-(const eim_Image& imageA) const;
  eim_RGBByteImage& operator+=(ebs_RGBByte valueA);
  eim_RGBByteImage operator+(ebs_RGBByte valueA) const;
  // trunc(b * factor) per byte, clamped to 0..255.
  eim_RGBByteImage& operator*=(float factorA);
  eim_RGBByteImage operator*(float factorA) const;
  using eim_Image::operator*=;
  void init(ebs_RGBByte valueA);

  // One channel from a grey plane (into a (0, 0, 0) image of the plane's
  // size when this one is empty).
  void import(ebs_ColorType colorA, const eim_ByteImage& planeA);
  // From red, green and blue planes of one size.
  void import(const eim_ByteImage& redA, const eim_ByteImage& greenA,
              const eim_ByteImage& blueA);
  // From a luminance plane and a chroma plane of one size.
  void import(const eim_ByteImage& lumA, const eim_UVByteImage& uvA);

  // ---- geometry
  void copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  void copy(int32 xA, int32 yA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  void copy(int32 xA, int32 yA, const eim_Image& imageA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  using eim_Image::copy;
  ets_IntRect rescale(const eim_Image& imageA, const ets_IntRect& sectionA,
                      int32 widthA, int32 heightA) override;
  ets_IntRect rescale(const eim_Image& imageA, int32 widthA,
                      int32 heightA) override;
  int sampleWidthDown(int widthA);
  int sampleHeightDown(int heightA);
  static void sampleWidthDownBy2(const eim_RGBByteImage& srcA,
                                 eim_RGBByteImage& dstA);
  static void sampleHeightDownBy2(const eim_RGBByteImage& srcA,
                                  eim_RGBByteImage& dstA);
  // A colour or grey source.
  eim_Image& warp(const eim_Image& imageA, const ets_Float2DAlt& altA,
                  int32 widthA, int32 heightA) override;
  eim_Image& warpInverse(const eim_Image& imageA, const ets_VectorMap2D& mapA,
                         int32 widthA, int32 heightA);
  void mirrorX() override;
  void mirrorY() override;
  void paint(const egr_Graphics& graphicsA) const;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  using eim_Image::paint;

  // Image files through a LONG_RGB bitmap; otherwise the object form (read
  // all or nothing).
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;

 private:
  template <class Op>
  void combine(const eim_Image& imageA, const char* signatureA,
               const char* unknownA, Op opA);
  eim_RGBByteImage& scratch();
  // Each pixel from its luminance and the chroma pixel covering it.
  void fromLc(const eim_SegmLCByteImage& imageA);
};

class eim_RGBByteImagePtr
    : public eim_TypedPtr<eim_RGBByteImage, eim_RGB_BYTE_IMAGE_ID> {
 public:
  using eim_TypedPtr::eim_TypedPtr;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_RGBBYTEIMAGE_H_
