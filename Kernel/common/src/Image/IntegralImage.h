#ifndef KERNEL_COMMON_SRC_IMAGE_INTEGRALIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_INTEGRALIMAGE_H_

#include "Kernel/common/src/Basic/Types.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImagePtr.h"

// The images of signed integer pixels T (int32, int16), one code for both:
// sums, differences and products wrap in two's complement at T's width; a
// float is truncated toward zero to int32 (beyond int32 or NaN: INT32_MIN)
// and then keeps T's low bits. Self supplies what differs:
//   static bool withSource(const eim_Image&, bool sectionCopyA, F f):
//     calls f with the source's pixel block when the operation takes the
//     source's type (sectionCopyA: for a section copy);
//   bool assignOther(const eim_Image&): assignment from further types;
//   static T halveWidth(T, T), halveHeight(T, T): one pair of a halving;
//   static void refuseNoSection(): a section copy that shares nothing;
//   static const char* copySectionSignature(): its signature in texts.
template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
class eim_IntegralImage : public eim_PixelImage<Self, T, IdA, TypeA> {
 public:
  // Area-rescaling scratch image: never copied, compared or stored.
  eim_ImagePtr scratchE;

  using eim_PixelImage<Self, T, IdA, TypeA>::eim_PixelImage;
  eim_IntegralImage() {}
  eim_IntegralImage(const eim_IntegralImage&)
      : ert_RefCounter(), eim_PixelImage<Self, T, IdA, TypeA>() {}

  static ebs_Version version() { return ebs_Version(100); }
  void rawInit() {}

  using eim_Image::operator=;
  eim_Image& operator=(const eim_Image& imageA) override;
  Self& operator=(const Self& imageA) {
    operator=(static_cast<const eim_Image&>(imageA));
    return static_cast<Self&>(*this);
  }
  bool operator==(const Self& imageA) const;
  using eim_PixelImage<Self, T, IdA, TypeA>::operator==;

  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;
  Self operator+(const eim_Image& imageA) const;
  Self operator-(const eim_Image& imageA) const;
  Self operator*(const eim_Image& imageA) const;
  eim_Image& operator+=(T valueA);
  eim_Image& operator*=(float factorA);
  Self operator+(T valueA) const;
  Self operator*(float factorA) const;
  void init(T valueA);

  T max() const;
  T min() const;
  void range(T& minValueA, T& maxValueA) const;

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
  static void sampleWidthDownBy2(const Self& srcA, Self& dstA);
  static void sampleHeightDownBy2(const Self& srcA, Self& dstA);

  // Turned by angleA (radians) about (x, y), read periodically.
  void rotate(const eim_Image& imageA, float angleA, int32 xA,
              int32 yA) override;
  void rotate(const eim_Image& imageA, float angleA,
              const ets_Int2DVec& centerA) override;
  void mirrorX() override;
  void mirrorY() override;

  esm_OutStream& write(esm_OutStream& outA) const override;
  // All or nothing.
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;

  // A value as a pixel: its low bits.
  static T narrow(int32 vA) { return static_cast<T>(vA); }

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
  static const char* name() { return ebs_classOf<IdA>().nameE; }
  Self& scratch();

 private:
  template <class Op>
  void combine(const eim_Image& imageA, const char* signatureA,
               const char* unknownA, Op opA);
};

#endif  // KERNEL_COMMON_SRC_IMAGE_INTEGRALIMAGE_H_
