#ifndef KERNEL_COMMON_SRC_IMAGE_SEP2DCONVOLUTION_H_
#define KERNEL_COMMON_SRC_IMAGE_SEP2DCONVOLUTION_H_

#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/ImageTrafo.h"
#include "Kernel/common/src/Tensor/Vec.h"

// Filters a float image with a separable kernel: the x kernel along the
// rows, then the y kernel along the columns, each applied as a correlation
// centred on its middle tap and cut (not renormalised) at the borders. A
// kernel longer than its side gives zeros. The kernels (odd lengths) are the
// only settings; the row-pass result lives in the object between the passes.
class eim_Sep2DConvolution : public eim_ImageTrafo {
 public:
  ets_FloatVec xKernelE;
  ets_FloatVec yKernelE;
  mutable eim_FloatImage workE;

  eim_Sep2DConvolution() {}
  eim_Sep2DConvolution(const eim_Sep2DConvolution& otherA);
  explicit eim_Sep2DConvolution(const ebs_Object& objectA);
  ~eim_Sep2DConvolution() override {}

  const ebs_ClassId& pid() const override;
  using eim_ImageTrafo::operator=;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual eim_Sep2DConvolution& operator=(const eim_Sep2DConvolution& otherA);
  // Not implemented: throws ert_NotImplementedError.
  bool operator==(const ebs_Object& objectA) const override;
  void free() override;

  // Odd lengths only (ert_Error otherwise, the kernel kept).
  void xKernel(const ets_FloatVec& kernelA);
  void yKernel(const ets_FloatVec& kernelA);
  // Both passes; inA and outA may be the same image. A kernel that was never
  // set throws ert_Error.
  void convolve(const eim_FloatImage& inA, eim_FloatImage& outA) const;
  void xConvolve(const eim_FloatImage& inA, eim_FloatImage& outA) const;
  void yConvolve(const eim_FloatImage& inA, eim_FloatImage& outA) const;

  bool supports(const ebs_ClassId& inA, const ebs_ClassId& outA) const override;
  void process(const eim_Image& inA, eim_Image& outA) const override;
  using eim_ImageTrafo::process;

  // Kernels of even or zero length are refused on reading, the kernels kept.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_SEP2DCONVOLUTION_H_
