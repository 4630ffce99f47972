#ifndef KERNEL_COMMON_SRC_IMAGE_INTIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_INTIMAGE_H_

#include "Kernel/common/src/Basic/Types.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImagePtr.h"

// The image of signed 32-bit pixels (work and bit images of the scanners and
// detectors). Sums, differences and products wrap in two's complement; a
// float is truncated toward zero (beyond int32 or NaN: INT32_MIN).
class eim_IntImage
    : public eim_PixelImage<eim_IntImage, int, eim_INT_IMAGE_ID, eim_INT_IMAGE> {
 public:
  // Area-rescaling scratch image: never copied, compared or stored.
  eim_ImagePtr scratchE;

  eim_IntImage() {}
  eim_IntImage(int widthA, int heightA, bool shrinkA);
  eim_IntImage(const eim_IntImage& imageA);
  explicit eim_IntImage(const eim_Image& imageA);
  explicit eim_IntImage(const ebs_Object& objectA);
  ~eim_IntImage() override {}

  static ebs_Version version() { return ebs_Version(100); }
  void rawInit() {}

  using eim_Image::operator=;
  eim_Image& operator=(const eim_Image& imageA) override;
  eim_IntImage& operator=(const eim_IntImage& imageA) {
    operator=(static_cast<const eim_Image&>(imageA));
    return *this;
  }
  bool operator==(const eim_Image& imageA) const override;
  bool operator==(const eim_IntImage& imageA) const;
  using eim_Image::operator==;

  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;
  eim_IntImage operator+(const eim_Image& imageA) const;
  eim_IntImage operator-(const eim_Image& imageA) const;
  eim_IntImage operator*(const eim_Image& imageA) const;
  eim_Image& operator+=(int valueA);
  eim_Image& operator*=(float factorA);
  eim_IntImage operator+(int valueA) const;
  eim_IntImage operator*(float factorA) const;
  void init(int valueA);

  int max() const;
  int min() const;
  void range(int& minValueA, int& maxValueA) const;

  // One component of a complex or amplitude-phase image, truncated toward
  // zero; an empty source only warns; the image is resized before a refused
  // conversion type or source.
  void copy(ebs_CmplConvType typeA, const eim_Image& imageA);
  // Section copies with the source's nearest edge repeated outside it.
  void copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  void copy(int32 xA, int32 yA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  void copy(int32 xA, int32 yA, const eim_Image& imageA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  using eim_Image::copy;

  // Halving, then bilinear interpolation; returns the section represented.
  ets_IntRect rescale(const eim_Image& imageA, const ets_IntRect& sectionA,
                      int32 widthA, int32 heightA) override;
  ets_IntRect rescale(const eim_Image& imageA, int32 widthA,
                      int32 heightA) override;
  // The halving steps: the scratch image's columns (rows) halved while they
  // are at least twice the target; returns the columns (rows) dropped.
  int sampleWidthDown(int widthA);
  int sampleHeightDown(int heightA);
  // (a + b) / 2 of the 32-bit sum, truncated toward zero.
  static void sampleWidthDownBy2(const eim_IntImage& srcA, eim_IntImage& dstA);
  // trunc(float(a + b) * 0.5): the sum rounded to 24 bits first.
  static void sampleHeightDownBy2(const eim_IntImage& srcA,
                                  eim_IntImage& dstA);

  // Turned by angleA (radians) about (x, y), read periodically.
  void rotate(const eim_Image& imageA, float angleA, int32 xA,
              int32 yA) override;
  void rotate(const eim_Image& imageA, float angleA,
              const ets_Int2DVec& centerA) override;
  void mirrorX() override;
  void mirrorY() override;

  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;

 private:
  template <class Op>
  void combine(const eim_Image& imageA, const char* signatureA,
               const char* unknownA, Op opA);
  eim_IntImage& scratch();
};

#endif  // KERNEL_COMMON_SRC_IMAGE_INTIMAGE_H_
