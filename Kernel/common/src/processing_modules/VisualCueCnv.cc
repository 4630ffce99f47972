/*
 * Turns the carrier's byte image and spatial graph into one labelled visual cue per run. inProcess
 * calls init first, which resolves the transform, reuses or rebuilds the cached cue objects and
 * checks both carrier entries; the cue is stored in the carrier as the last step. The cached
 * objects are mutable members, since the whole run happens in const methods. writeData and
 * readData store just the module part and the two references.
 */
#include "Kernel/common/src/processing_modules/VisualCueCnv.h"

#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

namespace {

const char kInit[] = "void epi_VisualCueCnv::init() const";

}  // namespace

epi_VisualCueCnv::epi_VisualCueCnv(const epi_VisualCueCnv& cnvA)
    : ert_RefCounter(), ebs_Stored() {
  // Sharing the assignment keeps both ways of copying alike; the working state starts out null, so
  // the first init of the copy builds its own.
  operator=(cnvA);
}

epi_VisualCueCnv& epi_VisualCueCnv::operator=(const epi_VisualCueCnv& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  trafoRefE = cnvA.trafoRefE;
  outCueRefE = cnvA.outCueRefE;
  return *this;
}

void epi_VisualCueCnv::init() const {
  // An empty reference or one to another class throws here.
  trafoRefE.object(ebs_classOf<evc_TRAFO_ID>());
  trafoE = trafoRefE.ptr();
  const evc_Trafo& trafo = *trafoE;

  const ebs_ClassId& imageClass = trafo.cueImagePid();
  if (cueImageE.isNull() || cueImageE->pid().idE != imageClass.idE) {
    cueImageE.create(imageClass);
    // Freeing the identified cue makes the block below run, which also creates a collection to
    // match the new cue image.
    idCueE.free();
  }
  if (idCueE.isNull()) {
    idCueE.create(ebs_classOf<evc_ID_CUE_ID>());
    cueCollectionE.create(cueImageE->cueCollectionPid());
    evc_IdCue& idCue = dynamic_cast<evc_IdCue&>(*idCueE);
    // The model decides the class of the produced collection; its contents are replaced on each
    // run by the assignment in inProcess.
    if (!outCueRefE.empty()) {
      idCue.cueCollectionRefE.copy(
          outCueRefE.object(ebs_classOf<evc_CUE_ID>()));
    } else {
      idCue.cueCollectionRefE.copy(*cueCollectionE);
    }
  }

  // Both entries are class-checked before anything runs on them: another
  // image class or a graph without positions gets a clear error instead of
  // being read as something it is not.
  if (!dcrE.contains(epi_MAIN_BYTE_IMAGE)) {
    throw ert_Error("%s:main byte image missing in data carrier", kInit);
  }
  ebs_Object& image = dcrE.object(epi_MAIN_BYTE_IMAGE);
  eim_ByteImage* byteImage = image.is(eim_BYTE_IMAGE_ID)
                                 ? dynamic_cast<eim_ByteImage*>(&image)
                                 : nullptr;
  if (byteImage == nullptr) {
    throw ert_Error("%s:main byte image is '%s' but must be eim_ByteImage",
                    kInit, image.pid().nameE);
  }
  if (!dcrE.contains(epi_MAIN_SPATIAL_GRAPH)) {
    throw ert_Error("%s:main spatial graph missing in data carrier", kInit);
  }
  const egp_SpatialGraph& graph = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  ege_Cluster2D nodes = graph.clusterXY(ebs_BitField(0xFFFFFFFFu));
  // Set after all checks, so a refused carrier leaves the previous image and nodes in place.
  mainImageE.ptr(byteImage);
  nodesE = nodes;
}

void epi_VisualCueCnv::inProcess() const {
  init();
  trafoE->transform(*mainImageE, *cueImageE);
  cueImageE->extractCues(nodesE,
                         dynamic_cast<evc_CueCollection&>(*cueCollectionE));
  evc_IdCue& idCue = dynamic_cast<evc_IdCue&>(*idCueE);
  // Assigning through evc_Cue keeps the class of the target, so a model of another collection
  // class still receives the extracted cues.
  dynamic_cast<evc_Cue&>(idCue.cueCollectionRefE.object(
      ebs_classOf<evc_CUE_ID>())) = *cueCollectionE;
  // imageID throws when the carrier has no id, so it must come before the set below: the carrier
  // then gets no unlabelled cue.
  idCue.idE = dcrE.imageID();
  dcrE.set(epi_MAIN_VISUAL_CUE, idCue);
}

esm_OutStream& epi_VisualCueCnv::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, false);
  if (outA.text()) outA.write("trafo ref = ");
  trafoRefE.write(outA);
  if (outA.text()) outA.write("\nout cue ref = ");
  outCueRefE.write(outA);
  if (outA.text()) outA.write("\n");
  epi_cnv::putEnd(outA, pid());
  return outA;
}

esm_InStream& epi_VisualCueCnv::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, false);
  ebs_ObjectRef trafo;
  // Starts from the present value because data before 1.01 has no such field and must leave it
  // alone.
  ebs_ObjectRef outCue = outCueRefE;
  epi_cnv::checkLine(inA, "trafo ref =");
  trafo.read(inA);
  if (version >= 102) {
    epi_cnv::checkLine(inA, "out cue ref =");
    outCue.read(inA);
  } else if (version == 101) {
    // The class of the out cue model by name: a default object of it.
    epi_cnv::checkLine(inA, "out cue name =");
    ebs_String name;
    name.readBlock(inA);
    outCue.create(ebs_classId(name.cStr()));
  }
  epi_cnv::getEnd(inA);
  // Both references change only after the end was read, so data that breaks off earlier leaves
  // them as they were.
  trafoRefE.swap(trafo);
  outCueRefE.swap(outCue);
  return inA;
}
