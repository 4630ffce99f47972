#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_FACEALIGNMENT_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_FACEALIGNMENT_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Vec.h"

// The face normalisation of the processing modules (template converter,
// quality filter, live check), on the creators' one: the reference graph R
// is scaled by a stored factor about its centre (and optionally centred in
// the square work image) instead of to an eye distance; then the creators'
// affine alignment and equalisation run, and jets are taken at R's nodes.
// Work state one module owns (one caller at a time).
class vfr_FaceAlignment : public vfr_FaceNorm {
 public:
  // The largest work image: beyond it a model's side length would only
  // test the allocator.
  static const int32 kMaxWorkWidth = 4096;

  egc_APhSpcCueImg cueImageE;
  egc_APhHomCueArr jetArrE;

  // The reference graph a module holds: refA must hold an egp_SpatialGraph
  // (else ert_Error with signatureA in front).
  static const egp_SpatialGraph& reference(const ebs_ObjectRef& refA,
                                           const char* signatureA);
  // The carrier's image as a byte image (else ert_Error).
  static const eim_ByteImage& byteImage(const eim_Image& imageA,
                                        const char* signatureA);

  // R from referenceA: scaled by scaleA about its centre, centred on the
  // work image when centreA. A work width outside [1, kMaxWorkWidth], or
  // fewer than two node ids R shares with landmarksA, throw ert_Error.
  void prepare(const egp_SpatialGraph& referenceA, float scaleA, bool centreA,
               int32 workWidthA, const egp_SpatialGraph& landmarksA,
               const char* signatureA);
  // The jets at R's nodes.
  void extractJets(const egc_GaborParam& paramA);
  // The jets' magnitudes in array order, followed by extraA, as a unit
  // vector.
  ets_FloatVec magnitudes(const ets_FloatVec& extraA = ets_FloatVec()) const;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_FACEALIGNMENT_H_
