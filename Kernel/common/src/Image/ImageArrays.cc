/*
 * Builds new image arrays by element-wise arithmetic on float, complex and amplitude-phase arrays.
 * Operators that take a second array first run checkOther and then hand a lambda to each, which
 * sizes a result and fills it image by image. Operators that take a single value skip the check,
 * since no second length is involved. Amplitude-phase arrays have products only, and adding or
 * subtracting another array in place throws.
 */
#include "Kernel/common/src/Image/ImageArrays.h"

#include "Kernel/common/src/Runtime/Error.h"

// The result takes its length from the left array: with 2 images on the left and 5 on the right,
// images 0 and 1 are combined and the rest ignored, while 5 on the left and 2 on the right throws
// before a result is made.
#define EIM_ARRAY_OP(ArrA, OpA, SigA)                                        \
  ArrA ArrA::operator OpA(const eim_ImgPtrArr& arrA) const {                 \
    checkOther(arrA, SigA);                                                  \
    return each([&](const auto& imageA, int32 iA) {                          \
      return imageA OpA *arrA[iA];                                           \
    });                                                                      \
  }

EIM_ARRAY_OP(eim_FltImgArr, +, "eim_FltImgArr eim_FltImgArr::operator+( const eim_ImgPtrArr& ) const")
EIM_ARRAY_OP(eim_FltImgArr, -, "eim_FltImgArr eim_FltImgArr::operator-( const eim_ImgPtrArr& ) const")
EIM_ARRAY_OP(eim_FltImgArr, *, "eim_FltImgArr eim_FltImgArr::operator*( const eim_ImgPtrArr& ) const")
EIM_ARRAY_OP(eim_CmplImgArr, +, "eim_CmplImgArr eim_CmplImgArr::operator+( const eim_ImgPtrArr& ) const")
EIM_ARRAY_OP(eim_CmplImgArr, -, "eim_CmplImgArr eim_CmplImgArr::operator-( const eim_ImgPtrArr& ) const")
EIM_ARRAY_OP(eim_CmplImgArr, *, "eim_CmplImgArr eim_CmplImgArr::operator*( const eim_ImgPtrArr& ) const")
EIM_ARRAY_OP(eim_AbsPhsImgArr, *, "eim_AbsPhsImgArr eim_AbsPhsImgArr::operator*( const eim_ImgPtrArr& ) const")

#undef EIM_ARRAY_OP

eim_FltImgArr eim_FltImgArr::operator+(float valueA) const {
  return each([&](const eim_FloatImage& imageA, int32) { return imageA + valueA; });
}

eim_FltImgArr eim_FltImgArr::operator*(float factorA) const {
  return each([&](const eim_FloatImage& imageA, int32) { return imageA * factorA; });
}

eim_CmplImgArr eim_CmplImgArr::operator+(const ebs_Complex& cA) const {
  return each([&](const eim_ComplexImage& imageA, int32) { return imageA + cA; });
}

eim_CmplImgArr eim_CmplImgArr::operator*(const ebs_Complex& cA) const {
  return each([&](const eim_ComplexImage& imageA, int32) { return imageA * cA; });
}

eim_AbsPhsImgArr eim_AbsPhsImgArr::operator*(const ebs_AbsPhase& valueA) const {
  return each(
      [&](const eim_AbsPhaseImage& imageA, int32) { return imageA * valueA; });
}

// Hides the += inherited from eim_ImgPtrArr for calls made on this type, which would otherwise run
// image by image.
const eim_ImgPtrArr& eim_AbsPhsImgArr::operator+=(const eim_ImgPtrArr&) {
  throw ert_NotImplementedError(
      "const eim_ImgPtrArr& eim_AbsPhsImgArr::operator+=( const eim_ImgPtrArr& "
      "): not defined for AbsPhase");
}

const eim_ImgPtrArr& eim_AbsPhsImgArr::operator-=(const eim_ImgPtrArr&) {
  throw ert_NotImplementedError(
      "const eim_ImgPtrArr& eim_AbsPhsImgArr::operator-=( const eim_ImgPtrArr& "
      "): not defined for AbsPhase");
}
