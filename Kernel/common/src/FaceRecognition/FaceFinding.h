#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_FACEFINDING_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_FACEFINDING_H_

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"

class egp_SpatialGraph;

// What the face finders share: the roll and region commands, the turned
// work images of a slant search, the placing of reference graphs on a
// detection and the delivery of one face.

// The argument block of a command; a command without one is a range fault
// (signatureA names the module's execute).
template <class T>
const T* vfr_commandArguments(const void* argPtrA, const ebs_String& commandA,
                              const char* signatureA) {
  if (argPtrA == nullptr) {
    throw ert_RangeError("%s:\ncommand '%s' needs arguments", signatureA,
                         commandA.cStr());
  }
  return static_cast<const T*>(argPtrA);
}

// The slant search of a finder: rotations start, start + step, ... (steps of
// them, degrees); 0 steps or less means none.
struct vfr_SlantSearch {
  float& startE;
  float& stepE;
  int32& stepsE;

  // "set roll" (one float r: -r .. r) and "set roll step range" (step,
  // range); false for any other command. A failed command changes nothing.
  bool execute(const ebs_String& commandA, const void* argPtrA,
               const char* signatureA);
  // The search -rangeA .. rangeA in the current steps.
  void cover(float rangeA);
};

// The fields the generic and the bit-image finder store first: the
// detector (since 1.00) and the three slant fields (since 1.01), with their
// labels as written.
template <class M, class F>
void vfr_finderHeadFields(M& finderA, F fieldA) {
  fieldA("detector =  ", finderA.detectorE, 100);
  fieldA("slant start angle deg = ", finderA.slantStartAngleDegE, 101);
  fieldA("slant step angle deg =  ", finderA.slantStepAngleDegE, 101);
  fieldA("slant steps =           ", finderA.slantStepsE, 101);
}

// "set region" (four int32) into regionA; false for any other command.
bool vfr_regionCommand(const ebs_String& commandA, const void* argPtrA,
                       const char* signatureA, ets_IntRect& regionA);

// The carrier's main byte image (another class throws).
const eim_ByteImage& vfr_mainByteImage(const epi_CommonDCR& dcrA,
                                       const char* signatureA);

// One step of a slant search: workA becomes imageA turned by angleA
// (radians; a copy below 0.0001), and the transform from image to work
// image is returned.
ets_Float2DAlt vfr_turnStep(const eim_ByteImage& imageA, eim_ByteImage& workA,
                            float angleA);
// A window found in the work image brought back into the image: its centre
// moves through the inverse of toWorkA, its size stays.
ets_Float3DVec vfr_unturnedWindow(const ets_Float3DVec& ulsA,
                                  const ets_Float2DAlt& toWorkA, int32 widthA,
                                  int32 heightA);

// graphA (a reference graph) scaled by the window's scale, moved to its
// corner and, when angleA (radians) is not 0, turned by it about the
// window's centre.
void vfr_placeGraph(egp_SpatialGraph& graphA, const ets_Float3DVec& ulsA,
                    float angleA, int32 widthA, int32 heightA);

// One face into the carrier: a fresh entry set sharing the saved input's
// objects, the confidence (act + 1) / 2, the window's box, the ready flag
// act > 0 and the graph as main and toolkit graph.
void vfr_deliverFace(epi_CommonDCR& dcrA, const ebs_ObjectSet& savedA,
                     float actA, const ets_Float3DVec& ulsA, int32 widthA,
                     int32 heightA, const egp_SpatialGraph& graphA);

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_FACEFINDING_H_
