/*
 * Turns the carrier's image and landmarks into a face template and stores it back in the carrier.
 * An optional landmark module runs first, then the creator fills a vector that is mapped, cut and
 * perhaps normalised before it is packed as a cue. The carrier's cue entry is replaced only after
 * packing succeeds. One field table drives both writing and reading, so the two directions share
 * labels, order and version limits.
 */
#include "Kernel/common/src/FaceRecognition/AdvancedConverter.h"

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/Converter.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/CompactVec.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/VisualCue/ObjectCue.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Types.h"

namespace {

const char kAdvInProcessSig[] = "void vfr_AdvancedConverter::inProcess() const";

// The stored fields in stream order, with the version that brought each
// (the obsolete flag came with 1.02 but is stored last).
template <class C, class F>
void advFields(C& cnvA, F fieldA) {
  // C is deduced const for writing and non-const for reading. The row order is the stream order,
  // so moving a row breaks stored data.
  fieldA("lm ref =                 ", cnvA.lmRefE, 100);
  fieldA("feature vector creator = ", cnvA.featureVectorCreatorE, 100);
  fieldA("cue mapper ref =         ", cnvA.cueMapperRefE, 100);
  fieldA("out dim =                ", cnvA.outDimE, 100);
  fieldA("cue bits =               ", cnvA.cueBitsE, 100);
  fieldA("cue format id =          ", cnvA.cueFormatIdE, 100);
  fieldA("fermi center =           ", cnvA.fermiCenterE, 100);
  fieldA("fermi factor =           ", cnvA.fermiFactorE, 100);
  fieldA("set confidence =         ", cnvA.setConfidenceE, 101);
  fieldA("normalize vec =          ", cnvA.normalizeVecE, 103);
  fieldA("create object cue =      ", cnvA.createObjectCueE, 103);
  fieldA("create conf cue =        ", cnvA.createConfCueE, 102);
}

}  // namespace

// Copies the settings but not templateIdE, which execute() refills on each use. readData() passes
// through this operator twice, by its working copy and by the final assignment, so a new field
// missing here would be lost on reading.
vfr_AdvancedConverter& vfr_AdvancedConverter::operator=(const vfr_AdvancedConverter& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  lmRefE = cnvA.lmRefE;
  featureVectorCreatorE = cnvA.featureVectorCreatorE;
  cueMapperRefE = cnvA.cueMapperRefE;
  outDimE = cnvA.outDimE;
  cueBitsE = cnvA.cueBitsE;
  cueFormatIdE = cnvA.cueFormatIdE;
  fermiCenterE = cnvA.fermiCenterE;
  fermiFactorE = cnvA.fermiFactorE;
  setConfidenceE = cnvA.setConfidenceE;
  normalizeVecE = cnvA.normalizeVecE;
  createObjectCueE = cnvA.createObjectCueE;
  createConfCueE = cnvA.createConfCueE;
  return *this;
}

void vfr_AdvancedConverter::inProcess() const {
  // An empty reference, or an object that is not a module, skips this step. Otherwise the module's
  // output replaces the carrier, so the image and graph must be fetched afterwards.
  if (const auto* lm = dynamic_cast<const epi_Module*>(lmRefE.get())) {
    lm->in(dcrE);
    dcrE = lm->out();
  }
  const eim_Image& image = dcrE.image(epi_MAIN_BYTE_IMAGE);
  const egp_SpatialGraph& graph = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  const ebs_Object* creatorObject = featureVectorCreatorE.get();
  const auto* creator = creatorObject != nullptr && creatorObject->is(vfr_FEATURE_VECTOR_CREATOR_ID)
                            ? dynamic_cast<const vfr_FeatureVectorCreator*>(creatorObject)
                            : nullptr;
  if (creator == nullptr) {
    throw ert_Error("%s:\nwrong or missing feature vector creator", kAdvInProcessSig);
  }
  ets_FloatVec v;
  const float confidence = creator->process(image, graph, v);
  // Checked before the carrier's entry changes.
  const ebs_Object* mapperObject = cueMapperRefE.get();
  const auto* mapper = dynamic_cast<const ebs_ObjectSet*>(mapperObject);
  if (mapperObject != nullptr && mapper == nullptr) {
    throw ert_Error("%s:\nWrong cue mapper", kAdvInProcessSig);
  }
  evc_FloatCue cue;
  cue.formatIdE = cueFormatIdE;
  // Lowest rank of the Fermi values: these defaults yield to the mapper's entries, and those yield
  // to the fields. With a mapper factor of 7.5, a field of 2 gives 2 and a field of -1 gives 7.5.
  cue.fermiCenterE = 0.0f;
  cue.fermiFactorE = 4.0f;
  if (mapper != nullptr) {
    vfr_applyCueMaps(*mapper, v, kAdvInProcessSig);
    if (const auto* centre = vfr_mapperEntry<ebs_FloatObj>(*mapper, vfr_MAPPER_FERMI_CENTER,
                                                           ebs_FLOAT_OBJ_ID, kAdvInProcessSig)) {
      cue.fermiCenterE = centre->valueE;
    }
    if (const auto* factor = vfr_mapperEntry<ebs_FloatObj>(*mapper, vfr_MAPPER_FERMI_FACTOR,
                                                           ebs_FLOAT_OBJ_ID, kAdvInProcessSig)) {
      cue.fermiFactorE = factor->valueE;
    }
  }
  if (fermiCenterE != -1.0f) cue.fermiCenterE = fermiCenterE;
  if (fermiFactorE != -1.0f) cue.fermiFactorE = fermiFactorE;
  // The order matters: the maps have seen the full vector, and the length is that of the cut one.
  // For (3, 4, 12) the length is 13, but with out dim 2 it is 5. Normalising before the cut would
  // leave a vector shorter than unit length.
  vfr_cutVec(v, outDimE);
  const float length = v.norm();
  if (normalizeVecE) v.normalize();

  ebs_ObjectRef made;
  // Slot 0 holds the vector and slot 1 its length. The float cue prepared above is dropped on this
  // path, so the format id and Fermi values do not reach the object cue.
  if (createObjectCueE) {
    ebs_ObjectSet set;
    set.set(1, ebs_FloatObj(length));
    if (cueBitsE != 32) {
      set.set(0, ets_CompactVec(v, cueBitsE));
    } else {
      set.set(0, v);
    }
    evc_ObjectCue objectCue;
    objectCue.objRefE = set;
    made = objectCue;
  } else {
    cue.vecE = v;
    if (cueBitsE == 32) {
      made = cue;
    } else {
      evc_CompactCue compact;
      compact.create(cue, cueBitsE);
      made = compact;
    }
  }
  // The entry changes only once the template is made: a map or a
  // quantisation that fails must not leave the new image id paired with the
  // previous image's template.
  const int32 imageId = dcrE.imageID();
  // The entry is requested with the id cue's class, which is what the static cast relies on.
  auto& idCue =
      static_cast<evc_IdCue&>(dcrE.set(epi_MAIN_VISUAL_CUE, ebs_classOf<evc_ID_CUE_ID>()));
  idCue.idE = imageId;
  // The swap leaves the entry's former template in made, which releases its reference on return.
  idCue.cueCollectionRefE.swap(made);
  // Reached after the template is stored but before the confidence is set, so a caller that
  // catches this error finds the new template in the carrier.
  if (createConfCueE) {
    throw ert_Error("%s:\ncreateConfCueE no longer suppported", kAdvInProcessSig);
  }
  if (setConfidenceE) dcrE.confidence(confidence);
}

bool vfr_AdvancedConverter::executes(const ebs_String& commandA) const {
  return commandA == vfr_TEMPLATE_ID_COMMAND;
}

ebs_ObjectPtr vfr_AdvancedConverter::execute(const ebs_String& commandA,
                                             const ebs_ObjectList& objectListA) {
  if (!(commandA == vfr_TEMPLATE_ID_COMMAND)) return epi_Module::execute(commandA, objectListA);
  ebs_ObjectPtr id;
  // The returned pointer takes ownership of the new object.
  id.adopt(new ebs_IntObj(cueFormatIdE));
  return id;
}

const void* vfr_AdvancedConverter::execute(const ebs_String& commandA, const void* argPtrA) {
  if (!(commandA == vfr_TEMPLATE_ID_COMMAND)) return epi_Module::execute(commandA, argPtrA);
  // The caller gets the address of a member, so it is valid only while the converter lives, and a
  // later call overwrites the value.
  templateIdE = cueFormatIdE;
  return &templateIdE;
}

esm_OutStream& vfr_AdvancedConverter::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  // Writes each row whatever its version, since the header states the current one.
  advFields(*this, [&](const char* labelA, const auto& valueA, int32) {
    epi_cnv::put(outA, labelA, valueA);
  });
  return outA;
}

esm_InStream& vfr_AdvancedConverter::readData(esm_InStream& inA) {
  // Starting from a copy of this object lets fields newer than the stream keep their present
  // values: a 1.02 stream skips the two 1.03 rows. Assigning at the end leaves the object
  // unchanged when a read throws.
  vfr_AdvancedConverter read(*this);
  read.readModuleHeader(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  advFields(read, [&](const char* labelA, auto& valueA, int32 sinceA) {
    if (version >= sinceA) epi_cnv::get(inA, labelA, valueA);
  });
  *this = read;
  return inA;
}
