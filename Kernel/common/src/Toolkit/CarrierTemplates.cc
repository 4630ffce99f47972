/*
 * Moves templates and pre-templates between a carrier and the caller's memory. carriedCue and
 * carriedPreCue find the object, and templateBytes or writePreCue then size or serialise it. In
 * the other direction readObject fills a fresh reference that storePreTemplate puts into the
 * carrier, in that order.
 */
#include "Kernel/common/src/Toolkit/CarrierTemplates.h"

#include <cstdint>

#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "Kernel/common/src/Toolkit/CarrierQueries.h"
#include "Kernel/common/src/VisualCue/IdCue.h"

namespace vtk_carrier {

const evc_Cue* carriedCue(const epi_CommonDCR& dcrA) {
  if (held(dcrA, epi_MAIN_VISUAL_CUE) == nullptr) return nullptr;
  const ebs_Object& object =
      dcrA.entries()
          .objectRef(static_cast<int32>(epi_MAIN_VISUAL_CUE))
          .object(ebs_classOf<evc_CUE_ID>());
  // Tested before the plain cast so that the caller gets the wrapped cue, not the wrapper.
  if (object.is(evc_ID_CUE_ID)) {
    return &dynamic_cast<const evc_IdCue&>(object).cue(
        "const evc_Cue* vtk_carrier::carriedCue( const epi_CommonDCR& dcrA )");
  }
  return &dynamic_cast<const evc_Cue&>(object);
}

int32 templateBytes(const evc_Cue& cueA) {
  const int64 words = cueA.exportArrSize();
  // The largest accepted count is 536870911 words, or 2147483644 bytes; one word more exceeds
  // INT32_MAX.
  if (words < 0 || 4 * words > INT32_MAX) {
    throw ert_Error("%s:\n'%s' announces %lli template words",
                    "int32 vtk_carrier::templateBytes( const evc_Cue& cueA )",
                    cueA.pid().nameE, static_cast<long long>(words));
  }
  return static_cast<int32>(4 * words);
}

const evc_PreCue* carriedPreCue(const epi_CommonDCR& dcrA) {
  if (held(dcrA, epi_PRE_CUE) == nullptr) return nullptr;
  return &dcrA.preCue(epi_PRE_CUE);
}

int64 writePreCue(const evc_PreCue& preCueA, void* blockA, int64 capacityA) {
  esm_OutMemStream out(blockA, capacityA, esm_IO_BINARY);
  preCueA.write(out);
  return out.size();
}

void readObject(const void* bytesA, int64 countA, ebs_ObjectRef& freshA) {
  // A negative count is read as an empty block.
  esm_InMemStream in(bytesA, countA < 0 ? 0 : countA, esm_IO_BINARY);
  freshA.read(in);
}

void storePreTemplate(epi_CommonDCR& dcrA, ebs_ObjectRef& freshA) {
  if (freshA.empty()) {
    dcrA.remove(epi_PRE_CUE);
    return;
  }
  // Swapping hands the object over without a copy and leaves freshA with what the slot held.
  dcrA.set(epi_PRE_CUE).swap(freshA);
}

}  // namespace vtk_carrier
