#ifndef KERNEL_COMMON_SRC_BINARYCUE_CONVERTER_H_
#define KERNEL_COMMON_SRC_BINARYCUE_CONVERTER_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/BinaryCue/FaceLayout.h"
#include "Kernel/common/src/GaborCue/FFT2D.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Tensor/VecArr.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Turns the carrier's face into a SIV template of ring-filtered patch
// spectra: the reference graph, scaled to the eye distance, lays out a
// normalised face (the image warped onto it, or rigidly aligned with the
// reference bent onto the landmarks); a square patch around each selected
// landmark gives the frequency-weighted magnitudes of its spectrum inside
// the landmark's ring, post-processed (mean, length, maps, cut); the
// vectors become bit cues, float vectors or compact vectors with thresholds
// and weights from the equal error rates. The carrier then holds an
// evc_IdCue with its image id and the template (or the bit-vector-array
// cue made from it). Faces below the minimum confidence or eye distance
// lose their visual cue instead.
//
// Stored form: the module part, version 1.08 (short header), then the
// twenty-four parameters; older versions hold fewer (see readData).
class vfh_Converter : public ebs_Stored<vfh_Converter, vfh_CONVERTER_ID, epi_Module> {
 public:
  static const int32 kVersion = 108;

  ebs_ObjectRef lmRefE;
  ebs_ObjectRef refGraphE;
  float eyeDistanceE = 0.0f;
  int32 patchWidthE = 0;
  int32 patchBitE = 0;
  bool warpImageE = true;
  ebs_ObjectRef fMinE;  // ebs_FloatObj or ebs_FloatArr per landmark
  ebs_ObjectRef fMaxE;
  ebs_ObjectRef uniMapE;
  ebs_ObjectRef vectorMapArrE;
  ebs_ObjectRef eerE;
  ebs_ObjectRef thrE;
  ebs_ObjectRef regionAnalyzerE;
  int32 subDimE = -1;
  int32 cueVectorsE = -1;
  bool zeroAvgE = false;
  bool normalizeE = true;
  int32 cueBitsE = 0;
  int32 cueFormatIdE = 0;
  float fermiCenterE = 0.5f;
  float fermiFactorE = 4.0f;
  float minEyeDistanceE = -1.0f;
  float minConfidenceE = -1.0f;
  bool createBitVecArrCueE = false;

  vfh_Converter() {}
  vfh_Converter(const vfh_Converter& cnvA);
  explicit vfh_Converter(const ebs_Object& objectA);
  ~vfh_Converter() override {}
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vfh_Converter& operator=(const vfh_Converter& cnvA);

  void inProcess() const override;

  // The per-landmark values: the single value of an ebs_FloatObj, element
  // iA of an ebs_FloatArr (a shorter array throws), or 0 (2 pi for fMax)
  // without one.
  float fMin(int32 indexA) const;
  float fMax(int32 indexA) const;
  float thr(int32 indexA) const;
  float eer(int32 indexA) const;
  // The frequencies of the spectrum positions landmark iA keeps, in
  // component order.
  ebs_FloatArr frqArr(int32 indexA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vfh_FaceLayout layoutE;
  mutable eim_FloatImage patchE;
  mutable eim_FloatImage spectrumE;
  egc_FFT2D fftE;
  mutable ets_FloatVecArr vecArrE;
};

#endif  // KERNEL_COMMON_SRC_BINARYCUE_CONVERTER_H_
