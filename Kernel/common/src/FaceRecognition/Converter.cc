/*
 * Implements the conversion of a face image with landmarks into a template cue, along with the
 * converter's commands, assignment and stored form. inProcess() optionally runs a landmarker, lets
 * the mutable member alignE align the face, enhance it and extract the jets, and then wraps the
 * jets as they are, as a magnitude cue or as a complex cue. The cue builders read what alignE
 * holds at that moment, so they depend on the alignment steps having run first. The cue mapper, an
 * object set with integer keys, steers the magnitude cue alone. Writing and reading share one
 * field list, which keeps both in the same order.
 */
#include "Kernel/common/src/FaceRecognition/Converter.h"

#include <algorithm>

#include "Kernel/common/src/Basic/Complex.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/SimilarityMaps/ImageProjector.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/FaceRecognition/ModuleFields.h"

namespace {

// These texts open the error messages and are compared literally by the tests. The last two name
// no method of the class; they only label the refusal of obsolete mappers in magnitudeCue().
const char kCnvInProcessSig[] = "void vfr_Converter::inProcess() const";
const char kCnvCreateCueSig[] =
    "ebs_ObjectRef vfr_Converter::createCue( const ebs_ObjectSet& mapperA, "
    "const ets_FloatVec& vecA ) const";
const char kCnvCscSig[] =
    "ebs_ObjectRef vfr_Converter::createCscCue( const ebs_ObjectCollection& "
    "mapArrA, const ets_FloatVec& vecA ) const";
const char kCnvCpsSig[] =
    "ebs_ObjectRef vfr_Converter::createCpsCue( const ebs_ObjectCollection& "
    "mapArrA, const ets_FloatVec& vecA ) const";

// The stored fields in stream order, each with the version that brought it.
struct CnvFields {
  // A template over the converter type, so that the same list serves a const converter when
  // writing and a mutable one when reading.
  template <class Cnv, class Step>
  void operator()(Cnv& cnvA, Step stepA) const {
    // The numbers follow the version that added a field, not its position. When reading 1.05,
    // steps marked 106 or higher are skipped and those fields keep their values. A new field needs
    // a raised kVersion as its number, and a line in operator= as well.
    stepA("lm ref =            ", cnvA.lmRefE, 108);
    stepA("ref graph =         ", cnvA.refGraphRefE, 100);
    stepA("scale factor =      ", cnvA.scaleFactorE, 100);
    stepA("work width =        ", cnvA.workWidthE, 100);
    stepA("hist equalization = ", cnvA.histEqualizationE, 100);
    stepA("gabor param =       ", cnvA.gaborParamE, 100);
    stepA("create abs float cue = ", cnvA.createAbsFloatCueE, 101);
    stepA("create cpl float cue = ", cnvA.createCplFloatCueE, 101);
    stepA("sub space dim = ", cnvA.subSpaceDimE, 102);
    stepA("cue bits = ", cnvA.cueBitsE, 104);
    stepA("cue format id overlay = ", cnvA.cueFormatIdOverlayE, 105);
    stepA("cue mapper ref = ", cnvA.cueMapperRefE, 103);
    stepA("center graph = ", cnvA.centerGraphE, 106);
    stepA("image projector ref = ", cnvA.imageProjectorRefE, 107);
    stepA("ipj sub dim = ", cnvA.ipjSubDimE, 109);
  }
};

// The mapper entry under keyA as a T; null when absent. An entry of another
// class throws.
}  // namespace

const char vfr_TEMPLATE_ID_COMMAND[] = "get template id";

void vfr_applyCueMaps(const ebs_ObjectSet& mapperA, ets_FloatVec& vecA, const char* signatureA) {
  const auto* maps = vfr_mapperEntry<ebs_ObjectCollection>(mapperA, vfr_MAPPER_MAPS,
                                                           ebs_OBJECT_COLLECTION_ID, signatureA);
  if (maps == nullptr) return;
  for (int32 i = 0; i < maps->size(); ++i) {
    // A stored collection may hold empty references: named NULL below.
    const ebs_Object* element = maps->objectPtr(i).ptr();
    // dynamic_cast on its own would also give null for a wrong class; the null test comes first
    // because is() is called on the element.
    const auto* map = element != nullptr && element->is(ets_VECTOR_MAP_ID)
                          ? dynamic_cast<const ets_VectorMap*>(element)
                          : nullptr;
    if (map == nullptr) {
      throw ert_Error("%s:\nmap %i of the cue mapper is a '%s', not a vector map", signatureA, i,
                      element == nullptr ? "NULL" : element->pid().nameE);
    }
    // Each map writes to a separate vector, since it still reads vecA meanwhile. Sizes may change
    // on the way: 40 components through a map that drops two and one that keeps 30 become 38, then
    // 30. If a later map throws, vecA has already passed the earlier ones.
    ets_FloatVec mapped;
    map->map(vecA, mapped);
    vecA = mapped;
  }
}

void vfr_cutVec(ets_FloatVec& vecA, int32 dimA) {
  // A limit at or above the present size changes nothing: 30 components cut to 12 give 12, cut to
  // 100 they stay 30.
  if (dimA != -1 && dimA < vecA.size()) vecA = vecA.subVec(dimA, 0);
}

vfr_Converter::vfr_Converter() {}

vfr_Converter::vfr_Converter(const vfr_Converter& cnvA)
    : vfr_Converter() {
  // Virtual, but called during construction it resolves to this class's own operator=.
  operator=(cnvA);
}

vfr_Converter::vfr_Converter(const ebs_Object& objectA) : vfr_Converter() {
  operator=(objectA);
}

vfr_Converter& vfr_Converter::operator=(const vfr_Converter& cnvA) {
  if (this == &cnvA) return *this;
  // The fields are listed by hand, and readData() relies on this list twice: a field left out here
  // would be lost after reading. The work members alignE and templateIdE stay as they are.
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  lmRefE = cnvA.lmRefE;
  refGraphRefE = cnvA.refGraphRefE;
  scaleFactorE = cnvA.scaleFactorE;
  workWidthE = cnvA.workWidthE;
  histEqualizationE = cnvA.histEqualizationE;
  gaborParamE = cnvA.gaborParamE;
  createAbsFloatCueE = cnvA.createAbsFloatCueE;
  createCplFloatCueE = cnvA.createCplFloatCueE;
  subSpaceDimE = cnvA.subSpaceDimE;
  cueBitsE = cnvA.cueBitsE;
  cueFormatIdOverlayE = cnvA.cueFormatIdOverlayE;
  cueMapperRefE = cnvA.cueMapperRefE;
  centerGraphE = cnvA.centerGraphE;
  imageProjectorRefE = cnvA.imageProjectorRefE;
  ipjSubDimE = cnvA.ipjSubDimE;
  return *this;
}

void vfr_Converter::collectivate() {
  if (!refGraphRefE.empty()) refGraphRefE.get()->collectivate();
  if (!cueMapperRefE.empty()) cueMapperRefE.get()->collectivate();
}

int32 vfr_Converter::cueFormatId() const {
  int32 id = cueFormatIdOverlayE;
  // The cast gives null for an empty reference as well as for another class, so both leave the
  // plain overlay. Format bits of a wrong class are likewise ignored here, whereas createCue()
  // throws for them. Example: overlay 3 and bits 0x100 give 0x103.
  const auto* mapper = dynamic_cast<const ebs_ObjectSet*>(cueMapperRefE.get());
  if (mapper != nullptr && mapper->contains(vfr_MAPPER_FORMAT_BITS)) {
    const auto* bits =
        dynamic_cast<const ebs_IntObj*>(&mapper->object(vfr_MAPPER_FORMAT_BITS));
    if (bits != nullptr) id |= bits->valueE;
  }
  return id;
}

bool vfr_Converter::executes(const ebs_String& commandA) const {
  return commandA == vfr_TEMPLATE_ID_COMMAND;
}

ebs_ObjectPtr vfr_Converter::execute(const ebs_String& commandA,
                                     const ebs_ObjectList& objectListA) {
  if (!(commandA == vfr_TEMPLATE_ID_COMMAND)) return epi_Module::execute(commandA, objectListA);
  ebs_ObjectPtr id;
  // Each call makes a new object, while the overload below hands out the address of a member.
  id.adopt(new ebs_IntObj(cueFormatId()));
  return id;
}

const void* vfr_Converter::execute(const ebs_String& commandA,
                                   const void* argPtrA) {
  if (!(commandA == vfr_TEMPLATE_ID_COMMAND)) return epi_Module::execute(commandA, argPtrA);
  // Kept in a member so that the returned address stays valid after the call; the next such call
  // overwrites the value.
  templateIdE = cueFormatId();
  return &templateIdE;
}

ebs_ObjectRef vfr_Converter::createCue(const ets_FloatVec& vecA) const {
  // Used when there is no mapper. Cue bits, sub space dim and the format overlay have no effect on
  // this path.
  evc_FloatCue cue;
  cue.vecE = vecA;
  cue.vecE.normalize();
  return ebs_ObjectRef(cue);
}

ebs_ObjectRef vfr_Converter::createCue(const ebs_ObjectSet& mapperA,
                                       const ets_FloatVec& vecA) const {
  ets_FloatVec vec = vecA;
  vfr_applyCueMaps(mapperA, vec, kCnvCreateCueSig);
  evc_FloatCue cue;
  if (const auto* centre = vfr_mapperEntry<ebs_FloatObj>(mapperA, vfr_MAPPER_FERMI_CENTER,
                                                         ebs_FLOAT_OBJ_ID, kCnvCreateCueSig)) {
    cue.fermiCenterE = centre->valueE;
  }
  if (const auto* factor = vfr_mapperEntry<ebs_FloatObj>(mapperA, vfr_MAPPER_FERMI_FACTOR,
                                                         ebs_FLOAT_OBJ_ID, kCnvCreateCueSig)) {
    cue.fermiFactorE = factor->valueE;
  }
  // The cut works on the mapped components and has to come before normalize(), or the kept part
  // would be shorter than unit length.
  vfr_cutVec(vec, subSpaceDimE);
  cue.vecE = vec;
  cue.vecE.normalize();
  cue.formatIdE = cueFormatIdOverlayE;
  if (const auto* bits = vfr_mapperEntry<ebs_IntObj>(mapperA, vfr_MAPPER_FORMAT_BITS,
                                                     ebs_INT_OBJ_ID, kCnvCreateCueSig)) {
    cue.formatIdE |= bits->valueE;
  }
  // Any other bit count goes to the compact cue, which refuses values below 2 or above 16.
  if (cueBitsE == 32) return ebs_ObjectRef(cue);
  evc_CompactCue compact;
  compact.create(cue, cueBitsE);
  return ebs_ObjectRef(compact);
}

// Reads the image and graph held in alignE, so it may only run after inProcess() has aligned the
// face.
ets_FloatVec vfr_Converter::projectorVec() const {
  ets_FloatVec p;
  const ebs_Object* held = imageProjectorRefE.get();
  if (held == nullptr) return p;
  if (const auto* projector = dynamic_cast<const vfs_ImageProjector*>(held)) {
    projector->project(alignE.imageE, alignE.refE, p);
    p.normalize();
  } else if (const auto* projectors = dynamic_cast<const ebs_ObjectCollection*>(held)) {
    for (int32 i = 0; i < projectors->size(); ++i) {
      const ebs_Object* held = projectors->objectPtr(i).ptr();
      const auto* element = dynamic_cast<const vfs_ImageProjector*>(held);
      if (element == nullptr) {
        throw ert_Error("%s:\nimage projector %i is a '%s', not a vfs_ImageProjector",
                        kCnvInProcessSig, i, held == nullptr ? "NULL" : held->pid().nameE);
      }
      ets_FloatVec part;
      element->project(alignE.imageE, alignE.refE, part);
      // Each part is scaled by itself, so every projector carries the same weight whatever the
      // range of its output.
      part.normalize();
      const int32 at = p.size();
      // Grows the vector and keeps what it already holds. Two projectors of 64 components take it
      // from 0 to 64 to 128; a later cut to 70 keeps the first whole and 6 components of the
      // second.
      p.size(at + part.size(), true);
      std::copy(part.arrPtrE, part.arrPtrE + part.size(), p.arrPtrE + at);
    }
  } else {
    return p;  // another class contributes nothing
  }
  vfr_cutVec(p, ipjSubDimE);
  return p;
}

ebs_ObjectRef vfr_Converter::magnitudeCue() const {
  const ebs_Object* mapperObject = cueMapperRefE.get();
  const auto* mapper = dynamic_cast<const ebs_ObjectSet*>(mapperObject);
  // An empty reference is allowed and means no mapper; an object of another class is an error.
  if (mapperObject != nullptr && mapper == nullptr) {
    throw ert_Error("%s:\nWrong cue mapper", kCnvInProcessSig);
  }
  if (mapper != nullptr && mapper->contains(vfr_MAPPER_OBSOLETE)) {
    // The kind only selects the signature in the message: 2 names the one, and another value or a
    // missing kind names the other. Both are refused.
    const auto* kind = mapper->contains(vfr_MAPPER_OBSOLETE_KIND)
                           ? dynamic_cast<const ebs_IntObj*>(
                                 &mapper->object(vfr_MAPPER_OBSOLETE_KIND))
                           : nullptr;
    throw ert_Error("%s:\nfunction is no longer supported",
                    kind != nullptr && kind->valueE == 2 ? kCnvCscSig : kCnvCpsSig);
  }
  // The jet magnitudes come first and the projector components follow, for example 40 + 64 = 104.
  const ets_FloatVec v = alignE.magnitudes(projectorVec());
  return mapper == nullptr ? createCue(v) : createCue(*mapper, v);
}

ebs_ObjectRef vfr_Converter::complexCue() const {
  const egc_APhHomCueArr& jets = alignE.jetArrE;
  const int32 coefficients = jets.arrE.size();
  evc_FloatCue cue;
  // Real and imaginary parts alternate, so coefficient 3 sits at positions 6 and 7. Mapper and
  // projectors take no part in this cue.
  cue.vecE.size(2 * coefficients, false);
  for (int32 i = 0; i < coefficients; ++i) {
    const ebs_AbsPhase& c = jets.arrE[i];
    cue.vecE[2 * i] = c.real();
    cue.vecE[2 * i + 1] = c.imag();
  }
  cue.vecE.normalize();
  return ebs_ObjectRef(cue);
}

void vfr_Converter::inProcess() const {
  // An empty reference or an object that is no module skips this step. The landmarker's output
  // replaces the carrier, so the image id, image and landmarks below must be read after it.
  if (const auto* lm = dynamic_cast<const epi_Module*>(lmRefE.get())) {
    lm->in(dcrE);
    dcrE = lm->out();
  }
  const int32 imageId = dcrE.imageID();
  const egp_SpatialGraph& reference =
      vfr_FaceAlignment::reference(refGraphRefE, kCnvInProcessSig);
  const eim_ByteImage& image =
      vfr_FaceAlignment::byteImage(dcrE.image(epi_MAIN_BYTE_IMAGE), kCnvInProcessSig);
  const egp_SpatialGraph& landmarks = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  // The alignE calls build on each other and keep this order: prepare the graph, warp the image,
  // enhance it, then take the jets.
  alignE.prepare(reference, scaleFactorE, centerGraphE, workWidthE, landmarks,
                 kCnvInProcessSig);
  alignE.alignAffine(image, landmarks, workWidthE, workWidthE, true);
  alignE.enhance(false, histEqualizationE);
  alignE.extractJets(gaborParamE);
  // The magnitude cue wins when both flags are set; with neither, the template is the jet array
  // itself.
  ebs_ObjectRef made = createAbsFloatCueE   ? magnitudeCue()
                       : createCplFloatCueE ? complexCue()
                                            : ebs_ObjectRef(alignE.jetArrE);
  // Stored last: a failure above leaves the carrier's entry as it was.
  auto& idCue = static_cast<evc_IdCue&>(
      dcrE.set(epi_MAIN_VISUAL_CUE, ebs_classOf<evc_ID_CUE_ID>()));
  idCue.idE = imageId;
  // Swapping hands the finished template to the entry without another copy.
  idCue.cueCollectionRefE.swap(made);
}

esm_OutStream& vfr_Converter::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  vfr_putFields(outA, *this, CnvFields());
  return outA;
}

esm_InStream& vfr_Converter::readData(esm_InStream& inA) {
  // Read into a copy, so that a failure leaves the converter as it was.
  vfr_Converter read(*this);
  read.readModuleHeader(inA);
  // Refuses streams newer than kVersion. Fields that an older stream lacks keep the values this
  // converter had before the read, because the reading object began as its copy.
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vfr_getFields(inA, version, read, CnvFields());
  *this = read;
  return inA;
}
