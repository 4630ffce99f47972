/*
 * Chains converter modules over one carrier and gathers the template each leaves into a single
 * fused cue. The carrier passes from module to module, and because they all leave their result in
 * the same slot, each template is taken out before the next module runs. The fused cue replaces
 * the last template only after the whole list has succeeded.
 */
#include "Kernel/common/src/FaceRecognition/FusedConverter.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FusedCue.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Types.h"

vfr_FusedConverter& vfr_FusedConverter::operator=(const vfr_FusedConverter& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  converterListE = cnvA.converterListE;
  return *this;
}

void vfr_FusedConverter::inProcess() const {
  const char* const signature = "void vfr_FusedConverter::inProcess() const";
  evc_IdCue made;
  // Taken before the loop, since each converter's output replaces the carrier.
  made.idE = dcrE.imageID();
  vfr_FusedCue fused;
  fused.cueArrE.size(converterListE.size());
  for (int32 i = 0; i < converterListE.size(); ++i) {
    const ebs_Object* held = converterListE[i].get();
    const epi_Module* module = dynamic_cast<const epi_Module*>(held);
    if (module == nullptr) {
      throw ert_Error("%s:\nconverter %i (%s) is no module", signature, i,
                      held != nullptr ? held->pid().nameE : "NULL");
    }
    module->in(dcrE);
    dcrE = module->out();
    const ebs_Object& left = dcrE.object(epi_MAIN_VISUAL_CUE);
    // A converter may leave its template bare or wrapped in an id cue; the wrapper is removed so
    // that the fused cue holds plain cues.
    const auto* idCue = left.is(evc_ID_CUE_ID) ? dynamic_cast<const evc_IdCue*>(&left) : nullptr;
    const ebs_Object* sub = idCue != nullptr ? idCue->cueCollectionRefE.get() : &left;
    if (sub == nullptr || !sub->is(evc_CUE_ID)) {
      throw ert_Error("%s:\nconverter %i left no template", signature, i);
    }
    fused.cueArrE[i] = *sub;
  }
  made.cueCollectionRefE = fused;
  dcrE.set(epi_MAIN_VISUAL_CUE, made);
}

esm_OutStream& vfr_FusedConverter::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "converter list = ", converterListE);
  return outA;
}

esm_InStream& vfr_FusedConverter::readData(esm_InStream& inA) {
  // Reads into a copy, so an exception part way leaves this object unchanged. The order of the
  // reads has to match writeData.
  vfr_FusedConverter read(*this);
  read.readModuleHeader(inA);
  ebs_version(inA, pid(), kVersion, true);
  esm_readField(inA, "converter list", read.converterListE);
  *this = read;
  return inA;
}
