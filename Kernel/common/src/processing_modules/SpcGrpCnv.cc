/*
 * Moves an output model by the similarity fitted between a reference model and the carrier's
 * graph. inProcess first makes sure that the input graph and both models are there, then copies
 * what it still needs from the carrier graph, and only then writes the output slot, which may be
 * the same one. The stored form has a fixed field order shared by writeData and readData, with a
 * separate path for models in older versions.
 */
#include "Kernel/common/src/processing_modules/SpcGrpCnv.h"

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char kSpcSig[] = "void epi_SpcGrpCnv::inProcess() const: ";

const char kSpcInGraph[] = "in spatial graph id =   ";
const char kSpcOutGraph[] = "out spatial graph id =  ";
const char kSpcOutInfo[] = "out image info id =     ";
const char kSpcReference[] = "input reference graph = ";
const char kSpcOutput[] = "output graph =          ";

// The model behind a reference, loaded when needed; it must be a spatial
// graph of exactly that class.
ebs_ObjectPtr model(const ebs_ObjectFRef& refA, const char* nameA) {
  // Stays null for an empty reference and for a failed load alike, so both end in the same "cannot
  // access" message.
  ebs_Object* object = nullptr;
  if (!refA.empty()) {
    try {
      object = refA.ptr().get();
    } catch (const ert_Error&) {
      object = nullptr;
    }
  }
  if (object == nullptr) {
    throw ert_Error("%scannot access %s", kSpcSig, nameA);
  }
  // inProcess turns the result into a graph with static_cast, which is valid only because other
  // classes are turned away here.
  if (object->pid().idE != egp_SPATIAL_GRAPH_ID) {
    throw ert_Error("%s%s ( type '%s' ) has to be a spatial graph", kSpcSig,
                    nameA, object->pid().nameE);
  }
  return ebs_ObjectPtr(object);
}

// Stored forms 2.00 and older: the label without "=" and the older form of
// a file-referenced object.
void readOldModel(esm_InStream& inA, const char* labelA, ebs_ObjectFRef& refA) {
  // A label is expected in text streams only; in a binary stream the model is read straight away.
  if (inA.text()) inA.check(labelA);
  ebs_ObjectFRPtr read;
  ebs_read_deprecated(inA, read);
  refA.ptr() = read;
}

}  // namespace

// Input and output name the same slot by default, so the result replaces the input graph. Both
// model references start empty, and inProcess throws until they are set.
epi_SpcGrpCnv::epi_SpcGrpCnv()
    : inSpatialGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outSpatialGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO) {
  processApprovedOnlyE = false;
}

epi_SpcGrpCnv& epi_SpcGrpCnv::operator=(const epi_SpcGrpCnv& cnvA) {
  if (this == &cnvA) return *this;
  // The base operator copies the module part. A field added to this class needs its own line
  // below, or copies will lack it.
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  outputGraphE = cnvA.outputGraphE;
  inputReferenceGraphE = cnvA.inputReferenceGraphE;
  inSpatialGraphIdE = cnvA.inSpatialGraphIdE;
  outSpatialGraphIdE = cnvA.outSpatialGraphIdE;
  outImageInfoIdE = cnvA.outImageInfoIdE;
  return *this;
}

void epi_SpcGrpCnv::collectivate() {
  outputGraphE.ptr().collectivate();
  inputReferenceGraphE.ptr().collectivate();
}

void epi_SpcGrpCnv::inProcess() const {
  // Tested before the models are resolved, so a missing input graph is reported without loading
  // either of them.
  if (!dcrE.contains(inSpatialGraphIdE)) {
    throw ert_Error("%sinput graph '%s' not found in data carrier", kSpcSig,
                    epi_name(inSpatialGraphIdE));
  }
  const ebs_ObjectPtr output = model(outputGraphE, "output graph");
  const ebs_ObjectPtr reference =
      model(inputReferenceGraphE, "input reference graph");
  // Held: the output slot may be the carrier graph's own.
  const ebs_ObjectPtr graphHold =
      dcrE.entries().objectPtr(static_cast<int32>(inSpatialGraphIdE));
  const egp_SpatialGraph& graph = dcrE.spatialGraph(inSpatialGraphIdE);
  auto& out = static_cast<egp_SpatialGraph&>(
      dcrE.set(outSpatialGraphIdE, ebs_classOf<egp_SPATIAL_GRAPH_ID>()));
  // Copied by value: when input and output are the same slot, graph and out are one object, and
  // the axes must outlast the writing of out.
  const ets_Float3DMat axes = graph.principalMatE;
  // The carrier graph's positions are read before out is written, also
  // when out is the carrier graph itself.
  const egp_SpatialGraph carried(graph);
  // Example: reference nodes (0,0), (10,0), (0,10) and carrier nodes (0,0), (20,0), (0,20) give a
  // scale of 2, so an output model node at (5,7) lands at (10,14). Reference and carrier graph are
  // paired node by node and must match; the output model may have another number of nodes.
  out.warpSimilarXY(static_cast<const egp_SpatialGraph&>(*output),
                    static_cast<const egp_SpatialGraph&>(*reference), carried,
                    ebs_BitField(0xFFFFFFFFu));
  // Set after the warp, so that the axes of the carrier graph are the ones that remain in the
  // result.
  out.principalMatE = axes;
  // The image info is optional. Its box and polygon come from the moved graph, so this step has to
  // follow the warp.
  if (dcrE.contains(outImageInfoIdE)) {
    eim_ImageInfo& info = dcrE.imageInfo(outImageInfoIdE);
    info.boundingBoxE = out.boundingBoxXY(ebs_BitField(0xFFFFFFFFu));
    info.boundingPolygonE = out.boundingPolygonXY();
  }
}

esm_OutStream& epi_SpcGrpCnv::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  epi_cnv::putVersion(outA, pid(), kVersion);
  epi_cnv::put(outA, kSpcInGraph, inSpatialGraphIdE);
  epi_cnv::put(outA, kSpcOutGraph, outSpatialGraphIdE);
  epi_cnv::put(outA, kSpcOutInfo, outImageInfoIdE);
  epi_cnv::put(outA, kSpcReference, inputReferenceGraphE);
  epi_cnv::put(outA, kSpcOutput, outputGraphE);
  epi_cnv::putEnd(outA, pid());
  return outA;
}

esm_InStream& epi_SpcGrpCnv::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  const int32 version = epi_cnv::getVersion(inA, pid(), kVersion);
  epi_cnv::get(inA, kSpcInGraph, inSpatialGraphIdE);
  epi_cnv::get(inA, kSpcOutGraph, outSpatialGraphIdE);
  epi_cnv::get(inA, kSpcOutInfo, outImageInfoIdE);
  // 201 stands for version 2.01. A stored 2.00 gives 200 and takes the other branch, which reads
  // the models in the same order, reference first.
  if (version >= 201) {
    epi_cnv::get(inA, kSpcReference, inputReferenceGraphE);
    epi_cnv::get(inA, kSpcOutput, outputGraphE);
  } else {
    readOldModel(inA, "input reference graph", inputReferenceGraphE);
    readOldModel(inA, "output graph", outputGraphE);
  }
  epi_cnv::getEnd(inA);
  return inA;
}
