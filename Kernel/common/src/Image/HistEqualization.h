#ifndef KERNEL_COMMON_SRC_IMAGE_HISTEQUALIZATION_H_
#define KERNEL_COMMON_SRC_IMAGE_HISTEQUALIZATION_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Image/ImageTrafo.h"
#include "Kernel/common/src/Tensor/Polygon.h"
#include "Kernel/common/src/Tensor/Rect.h"

class eim_ByteImage;

// Spreads the grey levels of a byte image over 0 .. 255 through the
// cumulative histogram of the whole image, of a rectangle or of the pixels
// inside a polygon; the mapping always applies to every pixel. No settings.
//
// The region histograms clip the region's max corner to (width - 1,
// height - 1) while the region stays half-open, so a region reaching the
// right or bottom border leaves the last column or row out of the count;
// stored model data were made that way. A region without pixels gives an
// all-zero mapping and so a black image.
class eim_HistEqualization : public eim_ImageTrafo {
 public:
  eim_HistEqualization() {}
  eim_HistEqualization(const eim_HistEqualization& otherA)
      : ert_RefCounter(), eim_ImageTrafo(otherA) {}
  explicit eim_HistEqualization(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~eim_HistEqualization() override {}

  const ebs_ClassId& pid() const override;
  // Any equalisation (nothing to copy); other classes throw ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  eim_ImageTrafo& operator=(const eim_ImageTrafo& trafoA) override {
    operator=(static_cast<const ebs_Object&>(trafoA));
    return *this;
  }
  eim_HistEqualization& operator=(const eim_HistEqualization&) {
    return *this;
  }
  bool operator==(const eim_HistEqualization&) const { return true; }
  using eim_ImageTrafo::operator==;

  // 256 counts over the image, a rectangle (a section wholly outside the
  // image counts nothing) or the pixel positions inside a polygon.
  void histogram(const eim_ByteImage& imageA, ebs_IntArr& histA) const;
  void histogram(const eim_ByteImage& imageA, const ets_IntRect& rectA,
                 ebs_IntArr& histA) const;
  void histogram(const eim_ByteImage& imageA, const ets_FloatPolygon& polygonA,
                 ebs_IntArr& histA) const;
  // out[i] = floor(255 * share of counted pixels <= in[i]); out must have
  // in's size.
  void equalizeHisto(const eim_ByteImage& inA, const ebs_IntArr& histA,
                     eim_ByteImage& outA) const;
  // Byte images only (ert_Error naming the first other type, nothing
  // changed); the input and the output may be the same image. A zero
  // rectangle or a polygon of area 0 gives an unchanged copy.
  void equalize(const eim_Image& inA, eim_Image& outA) const;
  void equalize(const eim_Image& inA, const ets_IntRect& rectA,
                eim_Image& outA) const;
  void equalize(const eim_Image& inA, const ets_FloatPolygon& polygonA,
                eim_Image& outA) const;
  void equalize(eim_Image& imageA) const { equalize(imageA, imageA); }
  void equalize(eim_Image& imageA, const ets_IntRect& rectA) const {
    equalize(imageA, rectA, imageA);
  }

  bool supports(const ebs_ClassId& inA, const ebs_ClassId& outA) const override;
  void process(const eim_Image& inA, eim_Image& outA) const override {
    equalize(inA, outA);
  }
  using eim_ImageTrafo::process;

  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;

 private:
  // The type test, the sizing of the output and the mapping of a copy of
  // the input through the histogram countA makes.
  template <class Count>
  void equalizeWith(const eim_Image& inA, eim_Image& outA,
                    const char* signatureA, Count countA) const;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_HISTEQUALIZATION_H_
