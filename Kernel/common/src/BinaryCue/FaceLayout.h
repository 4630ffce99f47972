#ifndef KERNEL_COMMON_SRC_BINARYCUE_FACELAYOUT_H_
#define KERNEL_COMMON_SRC_BINARYCUE_FACELAYOUT_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"

// What the module's converters share: the landmark module run first, the
// rejection of small or doubtful faces, and the normalised face layout.

// With a module in lmRefA: it is given the carrier, and the carrier becomes
// a copy of its output carrier.
void vfh_runLandmarks(const ebs_ObjectRef& lmRefA, epi_CommonDCR& dcrA);
// True, with the visual cue removed, when the carrier's confidence is below
// minConfidenceA or its graph's eye distance below minEyeDistanceA (each -1
// for no test; equal values pass).
bool vfh_rejected(epi_CommonDCR& dcrA, float minConfidenceA, float minEyeDistanceA);

// The reference graph laid out over a normalised face image, with the work
// members a converter reuses from call to call (never stored or copied).
class vfh_FaceLayout {
 public:
  egp_SpatialGraph graphE;  // G, the reference in face-image coordinates
  ege_RBFMap2D rbfE;
  eim_ByteImage faceE;      // F

  // G becomes the referenced graph ("%s:\nno reference graph" when there is
  // none or it is no spatial graph). sigA is the converter's signature.
  void start(const char* sigA, const ebs_ObjectRef& refGraphA);
  // G scaled about the mean of its nodes by eyeDistanceA / its own eye
  // distance ("%s:\nreference graph has no eye nodes").
  void scaleToEyes(const char* sigA, float eyeDistanceA);
  // G bent onto the landmarks: a copy of them through the rigid fit (with
  // mirror) of the landmarks onto G, a thin-plate map from G onto that copy,
  // and G's nodes moved through the map. Returns the fit.
  ets_Float2DAlt bend(const egp_SpatialGraph& landmarksA);
  // The patch layout: the box of the nodes selected by maskA widened by
  // half the patch width becomes the face image; with warpA the image is
  // pulled through a linear radial-basis map from G onto the landmarks,
  // otherwise aligned rigidly with a border of half a patch and G bent onto
  // the landmarks. Returns the selected nodes' positions, in node order.
  ege_Cluster2D patches(const char* sigA, const eim_Image& imageA,
                        const egp_SpatialGraph& landmarksA, ebs_BitField maskA,
                        int32 patchWidthA, bool warpA);
};

// A face image of bwA x bhA pixels must be at most 2048 x 2048 pixels in
// area (a graph whose eyes almost coincide would ask for billions of
// pixels), else "%s:\nno face image of %g x %g pixels".
void vfh_checkFaceSize(const char* sigA, float bwA, float bhA);

#endif  // KERNEL_COMMON_SRC_BINARYCUE_FACELAYOUT_H_
