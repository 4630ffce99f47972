#ifndef KERNEL_COMMON_SRC_NEURALNET_IMAGEOPS_H_
#define KERNEL_COMMON_SRC_NEURALNET_IMAGEOPS_H_

#include <algorithm>
#include <string>

#include "Kernel/common/src/NeuralNet/Region.h"
#include "Kernel/common/src/Runtime/Error.h"

// The geometry the float and the 8-bit network images share, over their
// row-major grid of T (value (x, y) at y width + x): containment, windows,
// strided channel-bundle windows, insertion, dot products with kernels and
// window extrema. Self is an eim_TmplImage<T> and gives kName (its class
// name), rowDot(a, b, n) (the row dot product in AccA), lowest() and
// highest() (the start values of the maximum and minimum searches) and
// copyMeta(out) (what a sub-image takes over besides the values).
template <class Self, class T, class AccA>
class vin_ImageOps {
 public:
  vin_ImageSize imageSize() const { return vin_ImageSize(self().widthE, self().heightE); }
  bool contains(const vin_Offset& offA, const vin_ImageSize& areaA) const {
    return imageSize().contains(offA, areaA);
  }
  void checkContains(const char* signatureA, const vin_Offset& offA,
                     const vin_ImageSize& areaA) const {
    if (!contains(offA, areaA)) {
      throw ert_Error(
          "%s:\noffset (%i,%i) and area (%i,%i) does not fit into image (%i,%i)",
          signatureA, offA.xE, offA.yE, areaA.wE, areaA.hE, self().widthE,
          self().heightE);
    }
  }
  void checkContains(const vin_Offset& offA, const vin_ImageSize& areaA) const {
    checkContains(signature("void ", "::checkContains( const vin_Offset& "
                                     "offsetA, const vin_ImageSize& areaA ) const")
                      .c_str(),
                  offA, areaA);
  }
  const T* arr(const vin_Offset& offA, const vin_ImageSize&) const {
    return at(offA.xE, offA.yE);
  }
  T* arr(const vin_Offset& offA, const vin_ImageSize&) {
    return const_cast<T*>(at(offA.xE, offA.yE));
  }

  void getSubImage(const vin_Offset& offA, const vin_ImageSize& sizeA,
                   Self& outA) const {
    checkContains(signature("void ", "::getSubImage( const vin_Offset& offsetA, "
                                     "const vin_ImageSize& sizeA, " +
                                         std::string(Self::kName) +
                                         "& imageA ) const")
                      .c_str(),
                  offA, sizeA);
    outA.size(sizeA.wE, sizeA.hE);
    self().copyMeta(outA);
    for (int32 r = 0; r < sizeA.hE; ++r) {
      std::copy(at(offA.xE, offA.yE + r), at(offA.xE, offA.yE + r) + sizeA.wE,
                outA.arrPtrE + int64(r) * sizeA.wE);
    }
  }
  // Bundle (j, i) of the output, bundleA values, from (off.x + j bundle
  // step.x, off.y + i step.y); the covering window must fit.
  void getSubImage(const vin_Offset& offA, const ets_Int2DVec& stepA,
                   const vin_ImageSize& sizeA, int32 bundleA, Self& outA) const {
    // Computed wide: a negative step or bundle, or a window beyond int32,
    // never fits (the area named is then the wrapped one).
    const int64 coverW = ((int64(sizeA.wE) - 1) * stepA.xE + 1) * bundleA;
    const int64 coverH = (int64(sizeA.hE) - 1) * stepA.yE + 1;
    const vin_ImageSize cover(static_cast<int32>(coverW), static_cast<int32>(coverH));
    const std::string sig =
        signature("void ", "::getSubImage( const vin_Offset& offsetA, const "
                           "ets_Int2DVec& stepA, const vin_ImageSize& sizeA, "
                           "int32 xBundleA, " +
                               std::string(Self::kName) + "& imageA ) const");
    if (stepA.xE < 0 || stepA.yE < 0 || bundleA < 0 || coverW > 0x7fffffff ||
        coverH > 0x7fffffff) {
      throw ert_Error(
          "%s:\noffset (%i,%i) and area (%i,%i) does not fit into image (%i,%i)",
          sig.c_str(), offA.xE, offA.yE, cover.wE, cover.hE, self().widthE,
          self().heightE);
    }
    checkContains(sig.c_str(), offA, cover);
    outA.size(bundleA * sizeA.wE, sizeA.hE);
    self().copyMeta(outA);
    for (int32 i = 0; i < sizeA.hE; ++i) {
      for (int32 j = 0; j < sizeA.wE; ++j) {
        const T* from = at(offA.xE + j * bundleA * stepA.xE, offA.yE + i * stepA.yE);
        std::copy(from, from + bundleA,
                  outA.arrPtrE + int64(i) * outA.widthE + int64(j) * bundleA);
      }
    }
  }
  void insert(const vin_Offset& offA, const Self& imageA) {
    for (int32 r = 0; r < imageA.heightE; ++r) {
      std::copy(imageA.arrPtrE + int64(r) * imageA.widthE,
                imageA.arrPtrE + int64(r + 1) * imageA.widthE,
                const_cast<T*>(at(offA.xE, offA.yE + r)));
    }
  }
  AccA dotPrd(const vin_Offset& offA, const Self& kernelA) const {
    AccA sum = 0;
    for (int32 r = 0; r < kernelA.heightE; ++r) {
      sum += Self::rowDot(kernelA.arrPtrE + int64(r) * kernelA.widthE,
                          at(offA.xE, offA.yE + r), kernelA.widthE);
    }
    return sum;
  }
  AccA dotPrd(const vin_Offset& offA, const ets_Int2DVec& stepA,
              const Self& kernelA) const {
    AccA sum = 0;
    for (int32 i = 0; i < kernelA.heightE; ++i) {
      for (int32 j = 0; j < kernelA.widthE; ++j) {
        sum += static_cast<AccA>(kernelA.arrPtrE[int64(i) * kernelA.widthE + j]) *
               static_cast<AccA>(*at(offA.xE + j * stepA.xE, offA.yE + i * stepA.yE));
      }
    }
    return sum;
  }

  // Window extrema: the first value strictly beyond the start value and
  // every earlier kept one; its absolute position, (0, 0) for none.
  T max(const vin_Region& regionA) const { return max(regionA.offsetE, regionA.sizeE); }
  T min(const vin_Region& regionA) const {
    return extreme(regionA.offsetE, vin_Offset(1, 1), regionA.sizeE, false, nullptr);
  }
  vin_Offset maxPos(const vin_Region& regionA) const {
    return maxPos(regionA.offsetE, regionA.sizeE);
  }
  vin_Offset minPos(const vin_Region& regionA) const {
    vin_Offset pos;
    extreme(regionA.offsetE, vin_Offset(1, 1), regionA.sizeE, false, &pos);
    return pos;
  }
  T max(const vin_Offset& offA, const vin_ImageSize& sizeA) const {
    return extreme(offA, vin_Offset(1, 1), sizeA, true, nullptr);
  }
  vin_Offset maxPos(const vin_Offset& offA, const vin_ImageSize& sizeA) const {
    vin_Offset pos;
    extreme(offA, vin_Offset(1, 1), sizeA, true, &pos);
    return pos;
  }
  T max(const vin_Offset& offA, const ets_Int2DVec& stepA,
        const vin_ImageSize& sizeA) const {
    return extreme(offA, stepA, sizeA, true, nullptr);
  }
  vin_Offset maxPos(const vin_Offset& offA, const ets_Int2DVec& stepA,
                    const vin_ImageSize& sizeA) const {
    vin_Offset pos;
    extreme(offA, stepA, sizeA, true, &pos);
    return pos;
  }

 protected:
  const Self& self() const { return static_cast<const Self&>(*this); }
  const T* at(int64 xA, int64 yA) const {
    return self().arrPtrE + yA * self().widthE + xA;
  }
  static std::string signature(const char* returnA, const std::string& restA) {
    return std::string(returnA) + Self::kName + restA;
  }
  T extreme(const vin_Offset& offA, const ets_Int2DVec& stepA,
            const vin_ImageSize& sizeA, bool maxA, vin_Offset* posA) const {
    T best = maxA ? Self::lowest() : Self::highest();
    vin_Offset pos(0, 0);
    for (int32 i = 0; i < sizeA.hE; ++i) {
      for (int32 j = 0; j < sizeA.wE; ++j) {
        const int32 x = offA.xE + j * stepA.xE;
        const int32 y = offA.yE + i * stepA.yE;
        const T v = *at(x, y);
        if (maxA ? v > best : v < best) {
          best = v;
          pos = vin_Offset(x, y);
        }
      }
    }
    if (posA != nullptr) *posA = pos;
    return best;
  }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_IMAGEOPS_H_
