#ifndef KERNEL_COMMON_SRC_GABORCUE_FFT2D_H_
#define KERNEL_COMMON_SRC_GABORCUE_FFT2D_H_

#include "Kernel/common/src/Basic/Complex.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImagePtr.h"

// Radix-2 Fourier transforms of square images whose width is a power of two
// (at least 8), forward into a centred spectrum scaled by 1/N^2 (row r the
// vertical frequency r - N/2, column c the horizontal c - N/2) and back
// from one, unscaled. Tables and buffers are built once per width and kept;
// they are working state, so one object serves one caller at a time. Not a
// stored class, and not copyable.
class egc_FFT2D {
 public:
  egc_FFT2D() {}
  egc_FFT2D(const egc_FFT2D&);
  egc_FFT2D& operator=(const egc_FFT2D&);
  void rawInit() { widthE = 0; }

  int32 width() const { return widthE; }
  // Builds the tables for widthA (widths from 8 on must be powers of two);
  // a refused width leaves the previous one in place.
  void width(int32 widthA) const;

  void transformFwd(const eim_Image& inA, eim_Image& outA) const {
    imageTrafo(inA, outA, false);
  }
  void transformBwd(const eim_Image& inA, eim_Image& outA) const {
    imageTrafo(inA, outA, true);
  }
  // An empty outA first receives a complex image.
  void transformFwd(const eim_ImagePtr& inA, eim_ImagePtr& outA) const;
  void transformBwd(const eim_ImagePtr& inA, eim_ImagePtr& outA) const;
  // The size checks of imageTrafo, with its texts, without any change:
  // widths from 8 on a power of two, positive, square, at least 8.
  static void checkSize(const eim_Image& inImageA);
  // Byte, float, complex or magnitude-and-phase images in and out; outA
  // becomes N x N (byte and float outputs take the magnitudes).
  void imageTrafo(const eim_Image& inImageA, eim_Image& outImageA,
                  bool reverseA) const;

  // N x N row-major; inA and outA may be the same array.
  void trafo2d(const ebs_Complex* inA, ebs_Complex* outA) const;
  void revTrafo2d(const ebs_Complex* inA, ebs_Complex* outA) const;
  // N values from inA at steps of strideA into outA (another array).
  void trafo1d(const ebs_Complex* inA, ebs_Complex* outA, int32 strideA,
               float scaleA) const;
  void revTrafo1d(const ebs_Complex* inA, ebs_Complex* outA,
                  int32 strideA) const;

 private:
  mutable int32 widthE = 0;
  mutable ebs_ComplexArr trigE;      // N/2 entries exp(i m 2 pi / N)
  mutable ebs_IntArr bitRevE;        // N entries
  mutable ebs_ComplexArr workE;      // N x N, between the two passes
  mutable ebs_ComplexArr resultE;    // N x N, for non-complex outputs

  // The butterflies after loading: forwardA picks the rotation and the
  // last stage's order.
  void butterflies(ebs_Complex* outA, bool forwardA) const;
  void twoPasses(const ebs_Complex* inA, ebs_Complex* outA, bool reverseA) const;
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_FFT2D_H_
