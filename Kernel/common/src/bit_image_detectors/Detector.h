#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_DETECTOR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_DETECTOR_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"

// Base of the bit-image face detectors: they report windows as
// (x, y, scale) vectors (the upper-left corner in input pixels) with an
// activity, from a whole image or by verifying given windows. The
// detection-list forms of the detector interface are not theirs: they
// throw "... is not handled in <class>" for every image.
class vbf_Detector
    : public ebs_Stored<vbf_Detector, vbf_DETECTOR_ID, vde_Detector> {
 public:
  vbf_Detector() {}
  vbf_Detector(const vbf_Detector& detectorA)
      : ert_RefCounter(), ebs_Stored(detectorA) {}
  ~vbf_Detector() override {}

  using ebs_Stored::operator=;
  // True for any bit-image detector.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vbf_DETECTOR_ID);
  }
  using vde_Detector::process;
  int32 process(const eim_Image& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;

  virtual vbf_Detector& operator=(const vbf_Detector&) { return *this; }
  // The windows found in the image; at least one (the best failed
  // candidate, with a confidence of 0 or less, when nothing is accepted).
  virtual int32 process(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                        ebs_FloatArr& actArrA) const;
  // The given windows that pass, in the order of their (rising) scales.
  virtual int32 process(const eim_ByteImage& imageA,
                        const ets_Float3DVecArr& inUlsArrA,
                        ets_Float3DVecArr& outUlsArrA,
                        ebs_FloatArr& outActArrA) const;

  // Nothing beyond the class header.
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_DETECTOR_H_
