#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_MODULEOUTPUT_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_MODULEOUTPUT_H_

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"

class eim_Image;

// What the detector and tracker modules share in handling their carriers
// and commands.

// The image a working set offers: the main byte image, or luminance and
// chroma together when colourA is set and a chroma image is there (holderA
// keeps the combined image alive). A main image that is no image throws
// "<signatureA>:\nepi_MAIN_BYTE_IMAGE holds '<class>', which is no image".
const eim_Image& vde_moduleImage(const ebs_ObjectSet& setA, bool colourA,
                                 ebs_ObjectPtr& holderA,
                                 const char* signatureA);

// Gives dcrA an entry set of its own holding the working set's objects
// (shared), a copy of the image info, and none of the per-face entries
// (confidence, box, pose, main and toolkit graph), so that writing a face
// changes neither the caller's carrier nor an earlier output.
void vde_freshOutput(epi_CommonDCR& dcrA, const ebs_ObjectSet& workingSetA);

// The values at argPtrA; a command without them is refused rather than read
// through a null pointer.
template <class T>
const T* vde_commandArguments(const void* argPtrA, const ebs_String& commandA,
                              const char* signatureA) {
  if (argPtrA == nullptr) {
    throw ert_Error("%s:\ncommand '%s' needs arguments", signatureA,
                    commandA.cStr());
  }
  return static_cast<const T*>(argPtrA);
}

// x when x > y, else y.
inline float vde_larger(float xA, float yA) { return xA > yA ? xA : yA; }

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_MODULEOUTPUT_H_
