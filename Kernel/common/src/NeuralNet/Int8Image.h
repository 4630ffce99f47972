#ifndef KERNEL_COMMON_SRC_NEURALNET_INT8IMAGE_H_
#define KERNEL_COMMON_SRC_NEURALNET_INT8IMAGE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/ImageOps.h"
#include "Kernel/common/src/Tensor/Vec.h"

class vin_Image;

// The 8-bit network image: a grid of signed bytes with one binary exponent
// expE, value q standing for q * 2^expE. The windows are those of
// ImageOps.h (the dot products in int32); statistics use the raw values.
//
// Stored form, short version header 1.00: text "{", "width =  ",
// "height = ", "exp =    " and one line per row of "% 4i " values, "}";
// binary int32 width, height and exponent, then the raw bytes. The text
// reader repeats passes up to "}": width and height (each optional) size
// the grid, an optional exponent, then width x height integers (each keeps
// its low 8 bits); a pass that takes nothing is "'}' expected". Negative
// sizes and w x h beyond int32 are refused before anything is allocated.
class vin_Int8Image
    : public ebs_Stored<vin_Int8Image, vin_INT8_IMAGE_ID>,
      public eim_TmplImage<signed char>,
      public vin_ImageOps<vin_Int8Image, signed char, int32> {
 public:
  static constexpr const char* kName = "vin_Int8Image";
  typedef vin_ImageOps<vin_Int8Image, signed char, int32> Ops;

  int32 expE = 0;

  vin_Int8Image() {}
  vin_Int8Image(const vin_Int8Image& imageA)
      : ert_RefCounter(), ebs_Stored(), eim_TmplImage<signed char>(), Ops() {
    operator=(imageA);
  }
  vin_Int8Image(const vin_ImageSize& sizeA, signed char valueA, int32 expA) {
    init(sizeA, valueA, expA);
  }
  explicit vin_Int8Image(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_Int8Image() override {}

  // An 8-bit image is copied, a float image converted by create(image).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Same sides, exponent and values.
  bool operator==(const ebs_Object& objectA) const override;
  using ebs_Object::operator!=;
  void free() override { eim_TmplImage<signed char>::free(); }

  virtual vin_Int8Image& operator=(const vin_Int8Image& imageA);
  virtual vin_Int8Image& operator=(const vin_Image& imageA);
  // int32 dot product with the other image's first values.
  virtual int32 operator*(const vin_Int8Image& imageA) const;
  virtual const signed char* operator[](int32 indexA) const { return arrPtrE + indexA; }
  virtual signed char* operator[](int32 indexA) { return arrPtrE + indexA; }

  // ---- filling and sizing
  using eim_TmplImage<signed char>::size;
  void size(const vin_ImageSize& sizeA) { size(sizeA.wE, sizeA.hE); }
  void init(signed char valueA, int32 expA);
  void init(int32 wA, int32 hA, signed char valueA, int32 expA) {
    size(wA, hA);
    init(valueA, expA);
  }
  void init(const vin_ImageSize& sizeA, signed char valueA, int32 expA) {
    init(sizeA.wE, sizeA.hE, valueA, expA);
  }

  // ---- conversion
  // Every value v becomes v * 2^-expA rounded half to even and saturated to
  // [-128, 127] (NaN gives 0).
  void create(const vin_Image& imageA, int32 expA);
  // The smallest exponent at which the largest magnitude fits 127; an
  // all-zero or empty image takes -7, an infinite value throws.
  void create(const vin_Image& imageA);
  void copyToVec(ets_FloatVec& vecA) const;

  // ---- statistics (raw values)
  int32 norm2() const;
  // The whole grid: from 127 (-128), so an empty grid gives 127 (-128).
  signed char min() const;
  signed char max() const;
  using Ops::max;
  using Ops::maxPos;
  using Ops::min;
  using Ops::minPos;

  // ---- windows
  using Ops::arr;
  using Ops::checkContains;
  using Ops::contains;
  using Ops::dotPrd;
  using Ops::getSubImage;
  using Ops::imageSize;
  using Ops::insert;
  // The window widened to int16, size.w values per row (no check).
  void getSubImage(const vin_Offset& offA, const vin_ImageSize& sizeA,
                   int16* outA) const;
  // outA[c], c < nA: the largest value of channel c over the sizeA bundles
  // of nA values from offA (bundle (j, i) at (off.x + j nA, off.y + i)).
  void maxBundle(const vin_Offset& offA, int32 nA, const vin_ImageSize& sizeA,
                 signed char* outA) const;
  void maxBundle2x2(const vin_Offset& offA, int32 nA, signed char* outA) const;
  void maxBundle3x3(const vin_Offset& offA, int32 nA, signed char* outA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  // What ImageOps.h needs.
  static int32 rowDot(const signed char* aA, const signed char* bA, int32 nA);
  static signed char lowest() { return -128; }
  static signed char highest() { return 127; }
  void copyMeta(vin_Int8Image& outA) const { outA.expE = expE; }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_INT8IMAGE_H_
