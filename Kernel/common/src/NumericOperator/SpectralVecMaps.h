#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_SPECTRALVECMAPS_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_SPECTRALVECMAPS_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/GaborCue/FFT2D.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"

// Two more vector maps both the operator and the quantised-template modules
// carry (instantiated as vop_ and vqc_ twins, like VecMapTemplates.h).

// Projection on a sub space given by the rows of a matrix (ets_FloatMat or
// ets_CompactMat), plus an adjustment vector. With into sub space the
// output is the coefficients, one dot product of the input with each row;
// without it the input minus its components along the rows (each
// coefficient taken against the input itself). A non-empty adj vec is then
// added (it must have the output's size). Every row must have the input's
// length, and the sub space must be set.
//
// Stored form 1.01: "sub space =      ", "into sub space = ", "adj vec =
// " (the vector as a complete object); 1.00 also has "sub space dim =",
// which must be -1.
template <uint32 IdA>
class vop_PrjVecMapT : public vop_VecMapFrame<vop_PrjVecMapT<IdA>, IdA> {
 public:
  ebs_ObjectRef subSpaceE;
  bool intoSubSpaceE = true;
  ets_FloatVec adjVecE;

  vop_PrjVecMapT() {}
  vop_PrjVecMapT(const vop_PrjVecMapT& mapA)
      : ert_RefCounter(), vop_VecMapFrame<vop_PrjVecMapT, IdA>() {
    operator=(mapA);
  }
  explicit vop_PrjVecMapT(const ebs_Object& objectA) { this->operator=(objectA); }
  void rawInit() { intoSubSpaceE = true; }
  using vop_VecMapFrame<vop_PrjVecMapT, IdA>::operator=;
  virtual vop_PrjVecMapT& operator=(const vop_PrjVecMapT& mapA) {
    if (this == &mapA) return *this;
    subSpaceE = mapA.subSpaceE;
    intoSubSpaceE = mapA.intoSubSpaceE;
    adjVecE = mapA.adjVecE;
    return *this;
  }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The input read as a w x h grey image (square when width is -1), faded
// towards its mean outside a central disc, Fourier transformed, and the
// radius-weighted magnitudes of the frequencies with f min <= radius < f
// max (radians per pixel, pi at half the sampling rate) over the upper half
// of the centred spectrum, as a unit vector. The input must fill the image
// exactly; the transform wants a square power-of-two side of 8 or more.
//
// Stored form 1.00: "width = " (only when not -1 in text), "f min = ", "f
// max = ".
template <uint32 IdA>
class vop_Fd2AbsVecMapT : public vop_VecMapFrame<vop_Fd2AbsVecMapT<IdA>, IdA> {
 public:
  int32 widthE = -1;
  float fMinE = 0.0f;
  float fMaxE = 3.1415927f;

  vop_Fd2AbsVecMapT() {}
  vop_Fd2AbsVecMapT(const vop_Fd2AbsVecMapT& mapA)
      : ert_RefCounter(), vop_VecMapFrame<vop_Fd2AbsVecMapT, IdA>() {
    operator=(mapA);
  }
  explicit vop_Fd2AbsVecMapT(const ebs_Object& objectA) { this->operator=(objectA); }
  using vop_VecMapFrame<vop_Fd2AbsVecMapT, IdA>::operator=;
  // The settings only; the work data stays.
  virtual vop_Fd2AbsVecMapT& operator=(const vop_Fd2AbsVecMapT& mapA) {
    widthE = mapA.widthE;
    fMinE = mapA.fMinE;
    fMaxE = mapA.fMaxE;
    return *this;
  }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Kept between calls, never stored or copied.
  mutable egc_FFT2D fftE;
  mutable eim_FloatImage imageE;
  mutable eim_FloatImage magnitudeE;
  mutable ets_FloatVec resultE;
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_SPECTRALVECMAPS_H_
