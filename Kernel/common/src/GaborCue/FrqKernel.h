#ifndef KERNEL_COMMON_SRC_GABORCUE_FRQKERNEL_H_
#define KERNEL_COMMON_SRC_GABORCUE_FRQKERNEL_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/GaborCue/ClassRegistry.h"
#include "Kernel/common/src/GaborCue/FFT2D.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/Image/ComplexImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Tensor/Rect.h"

// One Gabor kernel in the frequency domain: a kw x kw window of the N x N
// centred spectrum around its wave vector (kw a power of two of at least
// N/8 holding the envelope), the kernel's response sampled on it, and the
// frequency of the window's centre (the k offset) by which the inverse
// transform of the window comes out demodulated. Spectrum column x holds
// the frequency (x - N/2) 2 pi/N, row r the frequency (N/2 - r) 2 pi/N.
//
// Stored form 1.00: "kernel =", "k =", "sigma =", "precision =",
// "k offset =", "width exp =", "section =", "image width =".
class egc_FrqKernel : public ebs_Stored<egc_FrqKernel, egc_FRQ_KERNEL_ID> {
 public:
  ets_Float2DVec kE;
  float sigmaE = 0.0f;
  float precisionE = 0.0f;
  int32 imageWidthE = 0;
  eim_FloatImage kernelE;
  ets_Float2DVec kOffsetE;
  int32 widthExpE = 0;  // log2 kw
  ets_IntRect sectionE;  // columns [min x, max x), rows [min y, max y)

  egc_FrqKernel() {}
  egc_FrqKernel(const egc_FrqKernel& kernelA) : ert_RefCounter(), ebs_Stored() {
    operator=(kernelA);
  }
  explicit egc_FrqKernel(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_FrqKernel() override {}
  using ebs_Stored::operator=;

  virtual egc_FrqKernel& operator=(const egc_FrqKernel& kernelA);
  void free() override;
  // A zero k or sigma, or a width <= 0, throws ert_RangeError; the window,
  // offset and samples then keep their previous values.
  void create(const ets_Float2DVec& kA, float sigmaA, float precisionA,
              int32 imageWidthA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The responses of all kernels of a bank over a whole square image: one
// forward FFT of the image, then per kernel its window times its samples
// and an inverse FFT of the window alone, which gives the response on a
// grid reduced by N / kw, demodulated by the kernel's k offset. Never
// stored.
class egc_FrqTrafo : public ebs_Stored<egc_FrqTrafo, egc_FRQ_TRAFO_ID> {
 public:
  int32 imageWidthE = 0;
  ert_TmplArr<egc_FrqKernel> kernelsE;
  // Entry e serves width 2^e and sets its tables up on first use.
  mutable ert_TmplArr<egc_FFT2D> fftE;
  mutable eim_ComplexImage workE;

  egc_FrqTrafo() {}
  egc_FrqTrafo(const egc_FrqTrafo& trafoA) : ert_RefCounter(), ebs_Stored() {
    operator=(trafoA);
  }
  explicit egc_FrqTrafo(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_FrqTrafo() override {}
  using ebs_Stored::operator=;

  // Width and kernels; the copy gets fresh FFT objects.
  virtual egc_FrqTrafo& operator=(const egc_FrqTrafo& trafoA);
  void free() override;

  void create(const egc_GaborParam& gaborParamA, int32 imageWidthA);
  // The centred spectrum of inImageA, scaled by 1/N^2; another width than
  // the transform's throws ert_Error.
  void createFrqImage(const eim_Image& inImageA, eim_ComplexImage& frqImageA) const;
  // Kernel kernelIndexA's reduced, demodulated response into outImageA
  // (kw x kw; magnitudes for byte and float images).
  void rawTransform(int32 kernelIndexA, eim_ComplexImage& frqImageA,
                    eim_Image& outImageA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void freshFfts();
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_FRQKERNEL_H_
