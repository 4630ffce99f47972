#ifndef KERNEL_COMMON_SRC_TOOLKIT_CARRIERTEMPLATES_H_
#define KERNEL_COMMON_SRC_TOOLKIT_CARRIERTEMPLATES_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/VisualCue/Cue.h"
#include "Kernel/common/src/VisualCue/PreCue.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"

// The template and pre-template transfer that the toolkit's vtk_DCR and the
// face SDK's DataCarrier share. Kernel errors pass through; each handle
// turns absences and short buffers into its own failure texts.
namespace vtk_carrier {

// The carried template: the cue under epi_MAIN_VISUAL_CUE, the cue an
// evc_IdCue wraps in its place; null without one. An object that is no cue
// (or an id cue holding none) is the kernel's class error.
const evc_Cue* carriedCue(const epi_CommonDCR& dcrA);
// The template's flat form in bytes (4 per word); a cue that announces a
// size no int32 can count throws.
int32 templateBytes(const evc_Cue& cueA);

// The carried pre-template, class-checked; null without one.
const evc_PreCue* carriedPreCue(const epi_CommonDCR& dcrA);
// Writes the pre-cue's binary object stream into the caller's block of
// capacityA bytes and returns the bytes written; a block too small is the
// stream's "attempt to write beyond end of stream".
int64 writePreCue(const evc_PreCue& preCueA, void* blockA, int64 capacityA);
// Reads one kernel object (by its class id) from a binary object stream of
// the caller's bytes into freshA, which must be empty.
void readObject(const void* bytesA, int64 countA, ebs_ObjectRef& freshA);
// Stores what a read gave as the carrier's pre-template (an empty reference
// removes it). Reads go to a fresh reference first, so a failed one leaves
// the carried pre-template as it was.
void storePreTemplate(epi_CommonDCR& dcrA, ebs_ObjectRef& freshA);

}  // namespace vtk_carrier

#endif  // KERNEL_COMMON_SRC_TOOLKIT_CARRIERTEMPLATES_H_
