#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_PATCHFUNCTIONS_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_PATCHFUNCTIONS_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

class vde_DetInfo;

// What the patch cascades of the detector libraries share: the atoms'
// byte coordinates under mirroring and quarter turns, the logistic squash
// of their confidences, the centre of a detection and the pose range a
// cascade was trained for.

// The top-left coordinate of a box of extentA inside a patch of sizeA after
// mirroring the patch along that axis: sizeA - extentA - x, in 8-bit
// arithmetic (results wrap modulo 256).
void vde_patchMirror(uint8* positionA, uint8 extentA, int32 sizeA);
// A quarter turn clockwise in image coordinates: (x, y) becomes
// (sizeA - extentA - y, x), extentA the box's height, sizeA the patch's.
void vde_patchRotateRight(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA);
// A quarter turn counter-clockwise: (x, y) becomes (y, sizeA - extentA - x),
// extentA the box's width, sizeA the patch's.
void vde_patchRotateLeft(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA);
// (1 - e^-x) / (1 + e^-x) = tanh(x / 2), the exponential always below 1 so
// that it stays finite for any x.
double vde_logit(double xA);
// The centre of a widthA x heightA pattern placed at a detection's upper
// left corner and scale, in single precision.
ets_Float2DVec vde_patchCenter(const vde_DetInfo& infoA, int32 widthA,
                               int32 heightA);

// The pose a cascade was trained for (degrees): the centre of its tilt, pan
// and roll ranges, the tolerated deviations around them, and the
// translation and scale tolerances.
struct vde_PoseRange {
  float tiltE = 0;
  float panE = 0;
  float rollE = 0;
  float tiltDevE = 0;
  float panDevE = 0;
  float rollDevE = 0;
  float transDevE = 0;
  float scaleDevE = 0;

  // Length in degrees of the overlap of [startA, startA + rangeA] with
  // [roll - roll dev, roll + roll dev], both starts wrapped into
  // [-180, 180] (the ends are not); negative when they do not meet.
  float rollOverlap(float startA, float rangeA) const;
  // The pose within the deviations widened by marginA (the roll difference
  // is not wrapped).
  bool inside(float tiltA, float panA, float rollA, float marginA) const;
  // Adds to the roll and wraps it into [-180, 180].
  void rotate(float angleA);
  // The range of the left-right mirrored cascade: pan and roll negated.
  void mirrorX();
  // The range of the upside-down mirrored cascade.
  void mirrorY();

  // The eight values as aligned labelled fields ("tilt =      " ...
  // "scale dev = "); reading takes them whole before any changes.
  void writeFields(esm_OutStream& outA) const;
  void readFields(esm_InStream& inA);
};

// The anchors of the detectors' angle maps (source and target angles).
// Written as "src arr = " and "dst arr = " (binary the two arrays); a text
// may instead hold "anchor list:", pairs "<src> -> <dst>" and
// "end_of_list". Read into the arrays given (nothing else checked).
void vde_writeAngleAnchors(esm_OutStream& outA, const ebs_FloatArr& srcA,
                           const ebs_FloatArr& dstA);
void vde_readAngleAnchors(esm_InStream& inA, ebs_FloatArr& srcA, ebs_FloatArr& dstA,
                          const char* signatureA);

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_PATCHFUNCTIONS_H_
