#ifndef KERNEL_COMMON_SRC_GABORCUE_SPCKERNEL_H_
#define KERNEL_COMMON_SRC_GABORCUE_SPCKERNEL_H_

#include "Kernel/common/src/Basic/Complex.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/GaborCue/ClassRegistry.h"
#include "Kernel/common/src/Image/ShortImage.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// One Gabor kernel as small 16-bit real and imaginary taps, applied at the
// coarsest pyramid level where its frequency stays at or below about pi/2,
// with the tables that turn a response found at the coarse position back to
// the exact one. Built from the Gabor parameters, never stored: write and
// read refuse after the class header.
//
// Tap (row r, column c) of an s x s kernel (s odd, h = (s - 1) / 2) belongs
// to the offset x = h - c, y = r - h.
class egc_SpcKernel : public ebs_Stored<egc_SpcKernel, egc_SPC_KERNEL_ID> {
 public:
  ets_Float2DVec kE;  // wave vector at full resolution
  float sigmaE = 0.0f;
  float precisionE = 0.0f;
  int32 imageWidthE = 0;  // width of the finest level it was built for
  int32 levelE = 0;       // pyramid level L it runs on
  int32 maxLevelE = 0;
  float scaleE = 0.0f;  // turns a 16-bit dot product back into a response
  eim_ShortImage realE;
  eim_ShortImage imagE;
  ebs_ComplexArr xPhaseE;  // 2^L entries: exp(i kx (i - c0))
  ebs_ComplexArr yPhaseE;  // 2^L entries: exp(-i ky (i - c0))

  egc_SpcKernel() {}
  egc_SpcKernel(const egc_SpcKernel& kernelA) : ert_RefCounter(), ebs_Stored() {
    operator=(kernelA);
  }
  explicit egc_SpcKernel(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_SpcKernel() override {}
  using ebs_Stored::operator=;

  virtual egc_SpcKernel& operator=(const egc_SpcKernel& kernelA);
  // Equal k (within the vector tolerance) and exactly equal scalars.
  bool operator==(const ebs_Object& objectA) const override;
  // Releases taps and tables and zeroes the scalars; k stays.
  void free() override;

  // Builds the kernel for an image of width imageWidthA using at most level
  // maxLevelA; nothing happens when it was built with the same arguments.
  // A zero sigma or k, or a width <= 0, throws ert_RangeError and leaves the
  // kernel as it was.
  void create(const ets_Float2DVec& kA, float sigmaA, float precisionA,
              int32 imageWidthA, int32 maxLevelA);
  int32 size() const { return realE.width(); }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_SPCKERNEL_H_
