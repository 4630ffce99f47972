/*
 * Declares the rectangular and the polar complex image. Both derive from eim_PixelImage, which is
 * given the class itself, its pixel type, a class id and an image type tag; code that receives a
 * plain eim_Image uses that tag to find the pixel type. Assignment from eim_Image converts between
 * the forms. The rectangular image offers sums, differences and products, the polar one products
 * and mirroring. The using declarations keep base overloads visible that the members declared here
 * would otherwise hide.
 */
#ifndef KERNEL_COMMON_SRC_IMAGE_COMPLEXIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_COMPLEXIMAGE_H_

#include "Kernel/common/src/Basic/Complex.h"
#include "Kernel/common/src/Basic/Phase.h"
#include "Kernel/common/src/Basic/Types.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImagePtr.h"

// The image of complex pixels (frequency-domain data). Equality is
// ebs_Complex's relative tolerance; products are complex products.
class eim_ComplexImage
    : public eim_PixelImage<eim_ComplexImage, ebs_Complex,
                            eim_COMPLEX_IMAGE_ID, eim_COMPLEX_IMAGE> {
 public:
  // Starts without pixels: max and min then warn and return 0, while range throws.
  eim_ComplexImage() {}
  using eim_PixelImage::eim_PixelImage;
  // Construction from another image goes through operator=, so an unsupported source throws with
  // that operator's text.
  EIM_PIXEL_IMAGE_CONVERSIONS(eim_ComplexImage)
  ~eim_ComplexImage() override {}

  // Shows up as 1.00 behind the class name in the text form.
  static ebs_Version version() { return ebs_Version(100); }
  void rawInit() {}

  using eim_Image::operator=;
  // Byte, float, complex and amplitude-phase sources.
  eim_Image& operator=(const eim_Image& imageA) override;
  // With a tolerance equality is not transitive: a chain of equal neighbours can have unequal
  // ends.
  bool operator==(const eim_ComplexImage& imageA) const;
  using eim_Image::operator==;

  // The in-place forms throw on differing sizes or an unsupported type and leave the pixels as
  // they were.
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;
  eim_ComplexImage operator+(const eim_Image& imageA) const;
  eim_ComplexImage operator-(const eim_Image& imageA) const;
  // Can differ from *= in the sign of a zero when the operand is a byte image.
  eim_ComplexImage operator*(const eim_Image& imageA) const;
  eim_Image& operator+=(ebs_Complex cA);
  eim_Image& operator*=(ebs_Complex cA);
  eim_ComplexImage operator+(ebs_Complex cA) const;
  eim_ComplexImage operator*(ebs_Complex cA) const;
  void init(ebs_Complex cA);

  // Statistics of one component (real, imaginary, magnitude).
  float max(ebs_CmplConvType typeA) const;
  float min(ebs_CmplConvType typeA) const;
  // The outputs are written only on success; an empty image throws.
  void range(ebs_CmplConvType typeA, float& minValueA, float& maxValueA) const;

  void copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  // The position is in this image, the section in the source; without a shared area this throws.
  void copy(int32 xA, int32 yA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  void copy(int32 xA, int32 yA, const eim_Image& imageA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  using eim_Image::copy;

  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;

 private:
  // Defined in the source file, so it can be used only there.
  template <class Op>
  void combine(const eim_Image& imageA, const char* signatureA,
               const char* unknownA, Op opA);
};

// (re, -im): the sign bit of the imaginary part inverted.
eim_ComplexImage eim_conj(const eim_ComplexImage& imageA);

// The image of complex pixels in polar form (magnitude and 16-bit phase);
// products multiply magnitudes and add phases with 16-bit wrap-around.
class eim_AbsPhaseImage
    : public eim_PixelImage<eim_AbsPhaseImage, ebs_AbsPhase,
                            eim_ABS_PHASE_IMAGE_ID, eim_ABS_PHASE_IMAGE> {
 public:
  eim_AbsPhaseImage() {}
  using eim_PixelImage::eim_PixelImage;
  EIM_PIXEL_IMAGE_CONVERSIONS(eim_AbsPhaseImage)
  ~eim_AbsPhaseImage() override {}

  static ebs_Version version() { return ebs_Version(100); }
  void rawInit() {}

  using eim_Image::operator=;
  // Takes the same source types as the complex image. The phase is held in 16 bits, so going from
  // complex to polar and back need not restore the exact values.
  eim_Image& operator=(const eim_Image& imageA) override;
  bool operator==(const eim_AbsPhaseImage& imageA) const;
  using eim_Image::operator==;

  // Only the product is overridden; += and -= with an image stay those of the base class.
  eim_Image& operator*=(const eim_Image& imageA) override;
  eim_AbsPhaseImage operator*(const eim_Image& imageA) const;
  eim_Image& operator*=(ebs_AbsPhase valueA);
  eim_AbsPhaseImage operator*(ebs_AbsPhase valueA) const;
  void init(ebs_AbsPhase valueA);

  float max(ebs_CmplConvType typeA) const;
  float min(ebs_CmplConvType typeA) const;
  // Unlike the complex image, an empty one gives 0 for both outputs and a warning.
  void range(ebs_CmplConvType typeA, float& minValueA, float& maxValueA) const;

  void copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  // A section that misses this image only warns.
  void copy(int32 xA, int32 yA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  void copy(int32 xA, int32 yA, const eim_Image& imageA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  using eim_Image::copy;
  void mirrorX() override;
  void mirrorY() override;

  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_COMPLEXIMAGE_H_
