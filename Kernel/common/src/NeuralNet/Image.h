#ifndef KERNEL_COMMON_SRC_NEURALNET_IMAGE_H_
#define KERNEL_COMMON_SRC_NEURALNET_IMAGE_H_

#include <limits>

#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/NeuralNet/ImageOps.h"
#include "Kernel/common/src/Tensor/Vec.h"

// The float network image: an eim_FloatImage (stored in its form under
// vin_Image's class id) with the windows of ImageOps.h, views onto float
// vectors, whole-image arithmetic and the scaled accumulations ("move") of
// the float layers. A view (refFromVec) refers to a vector's values without
// owning them; the vector must outlive it.
class vin_Image : public eim_FloatImage,
                  public vin_ImageOps<vin_Image, float, double> {
 public:
  static constexpr const char* kName = "vin_Image";
  typedef vin_ImageOps<vin_Image, float, double> Ops;

  vin_Image() {}
  vin_Image(int32 wA, int32 hA) { eim_FloatImage::size(wA, hA); }
  vin_Image(int32 wA, int32 hA, float valueA) { init(wA, hA, valueA); }
  explicit vin_Image(const vin_ImageSize& sizeA) { eim_FloatImage::size(sizeA.wE, sizeA.hE); }
  vin_Image(const vin_ImageSize& sizeA, float valueA) { init(sizeA, valueA); }
  vin_Image(const vin_Image& imageA) : vin_Image() { operator=(imageA); }
  explicit vin_Image(const ebs_Object& objectA) : vin_Image() { operator=(objectA); }
  ~vin_Image() override {}

  const ebs_ClassId& pid() const override;
  using eim_FloatImage::operator=;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  using eim_FloatImage::operator==;
  void free() override;

  virtual vin_Image& operator=(const vin_Image& imageA);
  using eim_FloatImage::operator*;
  // Float dot product with the other image's first values (this image's
  // count).
  virtual float operator*(const vin_Image& imageA) const;
  using eim_FloatImage::operator+=;
  using eim_FloatImage::operator-=;
  // Value-wise; the value counts must agree.
  virtual vin_Image& operator+=(const vin_Image& imageA);
  virtual vin_Image& operator-=(const vin_Image& imageA);

  using eim_FloatImage::init;
  void init(int32 wA, int32 hA, float valueA) {
    eim_FloatImage::size(wA, hA);
    init(valueA);
  }
  void init(const vin_ImageSize& sizeA, float valueA) { init(sizeA.wE, sizeA.hE, valueA); }
  using eim_FloatImage::size;

  // ---- vectors
  void copyToVec(ets_FloatVec& vecA) const;
  void refToVec(ets_FloatVec& vecA);
  void appendToVec(ets_FloatVec& vecA) const;
  void readFromVec(const ets_FloatVec& vecA, int32 startA);
  vin_Image& copyFromVec(int32 wA, int32 hA, const ets_FloatVec& vecA);
  vin_Image& refFromVec(int32 wA, int32 hA, ets_FloatVec& vecA);
  vin_Image& refFromVec(const vin_ImageSize& sizeA, ets_FloatVec& vecA) {
    return refFromVec(sizeA.wE, sizeA.hE, vecA);
  }

  // ---- statistics
  float norm2() const;
  void normalize(float targetA);
  bool hasNan() const;

  // ---- windows (ImageOps.h); the dot products return float
  using Ops::arr;
  using Ops::checkContains;
  using Ops::contains;
  using Ops::getSubImage;
  using Ops::imageSize;
  using Ops::insert;
  using Ops::max;
  using Ops::maxPos;
  using Ops::min;
  using Ops::minPos;
  using eim_FloatImage::max;
  using eim_FloatImage::min;
  float dotPrd(const vin_Offset& offA, const vin_Image& kernelA) const {
    return static_cast<float>(Ops::dotPrd(offA, kernelA));
  }
  float dotPrd(const vin_Offset& offA, const ets_Int2DVec& stepA,
               const vin_Image& kernelA) const {
    return static_cast<float>(Ops::dotPrd(offA, stepA, kernelA));
  }

  // ---- scaled accumulation (this += xA * other over a window; nothing for
  // xA == 0; no check, no clipping)
  void move(const vin_Image& imageA, float xA);
  void move(const vin_Offset& offA, const vin_Image& imageA, float xA);
  void move(const vin_Offset& offA, const ets_Int2DVec& stepA,
            const vin_Image& imageA, float xA);
  void move(const vin_Offset& offA, const ets_Int2DVec& stepA, int32 nA,
            const vin_Image& imageA, float xA);
  void move(const vin_Image& imageA, const vin_Offset& offA, float xA);
  void move(const vin_Image& imageA, const vin_Offset& offA,
            const ets_Int2DVec& stepA, int32 nA, float xA);
  void move(const vin_Image& imageA, const vin_Offset& offA,
            const ets_Int2DVec& stepA, float xA);

  // What ImageOps.h needs.
  static float rowDot(const float* aA, const float* bA, int32 nA);
  static float lowest() { return -std::numeric_limits<float>::max(); }
  static float highest() { return std::numeric_limits<float>::max(); }
  void copyMeta(vin_Image&) const {}
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_IMAGE_H_
