#ifndef KERNEL_COMMON_SRC_IMAGE_FLOATIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_FLOATIMAGE_H_

#include "Kernel/common/src/Basic/Types.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImagePtr.h"

// The image of 32-bit float pixels: the working format of filtering,
// resampling and grey-value arithmetic (single precision throughout).
class eim_FloatImage : public eim_PixelImage<eim_FloatImage, float,
                                             eim_FLOAT_IMAGE_ID, eim_FLOAT_IMAGE> {
 public:
  // Rescaling scratch image: never copied, compared or stored.
  eim_ImagePtr scratchE;

  eim_FloatImage() {}
  using eim_PixelImage::eim_PixelImage;
  EIM_PIXEL_IMAGE_CONVERSIONS(eim_FloatImage)
  ~eim_FloatImage() override {}

  static ebs_Version version() { return ebs_Version(100); }
  void rawInit() {}

  using eim_Image::operator=;
  // Byte, float, int (and the complex-valued kinds' magnitudes).
  eim_Image& operator=(const eim_Image& imageA) override;
  // Exact: NaN never equals, +0 equals -0.
  bool operator==(const eim_FloatImage& imageA) const;
  using eim_Image::operator==;

  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;
  eim_FloatImage operator+(const eim_Image& imageA) const;
  eim_FloatImage operator-(const eim_Image& imageA) const;
  eim_FloatImage operator*(const eim_Image& imageA) const;
  eim_Image& operator+=(float valueA);
  eim_Image& operator*=(float factorA);
  eim_FloatImage operator+(float valueA) const;
  eim_FloatImage operator*(float factorA) const;
  void init(float valueA);
  // One component of a complex or amplitude-phase image (copy refuses an
  // empty source; both resize before refusing a conversion type).
  void copy(ebs_CmplConvType typeA, const eim_Image& imageA);
  void import(const eim_Image& imageA, ebs_CmplConvType typeA);
  // a - b pixel by pixel, for images of one size.
  void difference(const eim_FloatImage& aA, const eim_FloatImage& bA);

  float max() const;
  float min() const;
  void range(float& minValueA, float& maxValueA) const;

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
  static void sampleWidthDownBy2(const eim_FloatImage& srcA,
                                 eim_FloatImage& dstA);
  static void sampleHeightDownBy2(const eim_FloatImage& srcA,
                                  eim_FloatImage& dstA);
  void rotate(const eim_Image& imageA, float angleA, int32 xA,
              int32 yA) override;
  void rotate(const eim_Image& imageA, float angleA,
              const ets_Int2DVec& centerA) override;
  eim_Image& warp(const eim_Image& imageA, const ets_Float2DAlt& altA,
                  int32 widthA, int32 heightA) override;
  eim_Image& warpInverse(const eim_Image& imageA, const ets_VectorMap2D& mapA,
                         int32 widthA, int32 heightA);
  void mirrorX() override;
  void mirrorY() override;
  // Scaled from min-max to 0-255 and painted as a byte image.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  using eim_Image::paint;

  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;

 private:
  template <class Op>
  void combine(const eim_Image& imageA, const char* signatureA,
               const char* unknownA, Op opA);
  eim_FloatImage& scratch();
};

#endif  // KERNEL_COMMON_SRC_IMAGE_FLOATIMAGE_H_
