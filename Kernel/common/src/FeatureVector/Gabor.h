#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_GABOR_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_GABOR_H_

#include "Kernel/common/src/Basic/Complex.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FeatureVector/ClassRegistry.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// The Gabor response at a sub-pixel point of a grey image: the image
// correlated with the plane wave of wave vector k (radians per pixel) under
// a Gaussian envelope exp(-a d^2 / 2), a = |k|^2 / sigma^2 (so its width is
// tied to the wavelength), over the disc where the envelope exceeds 1 /
// precision, with the disc's mean grey value removed and scaled by a. Pixel
// (i, j) stands at its centre (i + 0.5, j + 0.5); the image is never
// interpolated. A zero sigma or wave vector, a precision of 1 or less and a
// window off the image give (0, 0).
//
// vfv_Gabor computes it in integer fixed point: a 256-entry sine table
// stepped by a 16-bit phase, separable envelope weights from a 1024-entry
// Gaussian table per column and row (not per pixel), an integer disc test
// and 64-bit sums. The tables are built by init() (or by the first
// response) and never stored or copied: the stored form is the class header
// and the version 1.00, and a copy starts unbuilt. The scratch weights are
// rewritten by every response: one bank serves one caller at a time.
class vfv_Gabor : public ebs_Stored<vfv_Gabor, vfv_GABOR_ID> {
 public:
  static constexpr int32 kVersion = 100;

  vfv_Gabor() {}
  vfv_Gabor(const vfv_Gabor&) : ert_RefCounter(), ebs_Stored() {}
  explicit vfv_Gabor(const ebs_Object& objectA) { operator=(objectA); }
  ~vfv_Gabor() override {}
  using ebs_Stored::operator=;
  // Copies nothing: the target keeps its own tables.
  virtual vfv_Gabor& operator=(const vfv_Gabor&) { return *this; }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfv_GABOR_ID);
  }
  using ebs_Object::operator!=;
  // Releases the tables and the scratch weights; the bank is unbuilt.
  void free() override;

  // Builds the tables once.
  void init() { build(); }
  bool initialized() const { return initializedE; }
  // S[i] = rnd(1024 sin(2 pi i / 256)) and G[i] = rnd(1024 exp(-((i - 512) /
  // 128)^2)).
  const ebs_ShortArr& sineTable() const { return sineE; }
  const ebs_ShortArr& gaussTable() const { return gaussE; }

  // The response at posA for kA, sigmaA and ln(precision).
  ebs_Complex response(const eim_ByteImage& imageA, const ets_Float2DVec& posA,
                       const ets_Float2DVec& kA, float sigmaA,
                       float lnPrecisionA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void build() const;

  mutable ebs_ShortArr sineE;
  mutable ebs_ShortArr gaussE;
  mutable ebs_ShortArr colWeightE;
  mutable ebs_ShortArr rowWeightE;
  mutable bool initializedE = false;
};

// The same response in floating point, the envelope and the wave stepped
// from pixel to pixel by recurrences; it takes the precision itself.
ebs_Complex vfv_gaborResponse(const eim_ByteImage& imageA,
                              const ets_Float2DVec& posA,
                              const ets_Float2DVec& kA, float sigmaA,
                              float precisionA);
// The reference: the exponential and the wave evaluated at every pixel.
ebs_Complex vfv_gaborResponseSlow(const eim_ByteImage& imageA,
                                  const ets_Float2DVec& posA,
                                  const ets_Float2DVec& kA, float sigmaA,
                                  float precisionA);

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_GABOR_H_
