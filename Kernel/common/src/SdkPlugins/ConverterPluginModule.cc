/*
 * Passes carriers to a host through one callback and collects finished templates through another.
 * init must supply the host and callbacks before the module runs. inProcess sends a copy of the
 * input, moved by an optional image transform, and counts it in pendingE. outProcess fetches one
 * template per counted input, wraps it as an SDK cue and publishes it with its score. The stored
 * form holds only the transform and the header setting, so a module read back still needs init.
 */
#include "Kernel/common/src/SdkPlugins/ConverterPluginModule.h"

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"
#include "Kernel/common/src/processing_modules/Types.h"

namespace {

const int32 kConverterPluginVersionG = 100;
const char kInProcessG[] = "void vcv_ConverterPluginModule::inProcess() const";
const char kOutProcessG[] = "void vcv_ConverterPluginModule::outProcess() const";

// toA refers to fromA's objects through an entry set of its own, with
// fromA's ready flag: its entries can be replaced without touching fromA.
void sharedCopy(epi_CommonDCR& toA, const epi_CommonDCR& fromA) {
  toA = fromA;
  const bool ready = fromA.ready();
  toA.free();
  const ebs_ObjectSet& set = fromA.entries();
  for (int32 i = 0; i < set.size(); ++i) {
    // Inserted by pointer: an object altered in place through toA would change for fromA too, so
    // callers remove a slot before setting it.
    toA.insert(static_cast<uint32>(set.ids()[i]), set.at(i).ptr());
  }
  toA.ready(ready);
}

}  // namespace

vcv_ConverterPluginModule& vcv_ConverterPluginModule::operator=(
    const vcv_ConverterPluginModule& moduleA) {
  if (this == &moduleA) return *this;
  // The copy talks to the same host, but pendingE is not copied: carriers already handed over stay
  // counted in the module that sent them.
  epi_Module::operator=(moduleA);
  imageTrafoRefE = moduleA.imageTrafoRefE;
  compactHeaderE = moduleA.compactHeaderE;
  hostE = moduleA.hostE;
  dcrCallbackE = moduleA.dcrCallbackE;
  cueCallbackE = moduleA.cueCallbackE;
  return *this;
}

void vcv_ConverterPluginModule::init(void* hostA, vcv_DcrCallback dcrA,
                                     vcv_CueCallback cueA) {
  // The pointers are kept as given. A null host or carrier callback makes inProcess throw, and a
  // null cue callback makes outProcess throw.
  hostE = hostA;
  dcrCallbackE = dcrA;
  cueCallbackE = cueA;
}

vcv_SdkCue vcv_ConverterPluginModule::createCue(int32 idA,
                                                const ebs_ByteArr& dataA) const {
  vcv_SdkCue cue;
  cue.data(vcv_sdkTemplate(
      idA, dataA, compactHeaderE,
      "vcv_SdkCue vcv_ConverterPluginModule::createCue( int32 idA, const "
      "ebs_ByteArr& dataA ) const"));
  return cue;
}

void vcv_ConverterPluginModule::inProcess() const {
  if (hostE == nullptr || dcrCallbackE == nullptr) {
    throw ert_Error(
        "%s:\nThis plugin has no connection to a parent implementation.",
        kInProcessG);
  }
  // The transform's results replace entries in this copy, so the module's input in dcrE keeps its
  // own image and graph.
  epi_CommonDCR local;
  sharedCopy(local, dcrE);
  if (!imageTrafoRefE.empty()) {
    const ebs_Object* held = imageTrafoRefE.get();
    const vde_ImageTrafo* trafo =
        held->is(vde_IMAGE_TRAFO_ID) ? dynamic_cast<const vde_ImageTrafo*>(held)
                                     : nullptr;
    if (trafo == nullptr) {
      throw ert_Error("%s:\nwrong image trafo object attached (%s)",
                      kInProcessG, held->pid().nameE);
    }
    if (!local.contains(epi_MAIN_SPATIAL_GRAPH)) {
      throw ert_Error("%s:\ndata carrier has no graph", kInProcessG);
    }
    // A copy, because the slot is removed below while the UV image still has to be transformed
    // with the original graph, not the moved one.
    const egp_SpatialGraph graph(local.spatialGraph(epi_MAIN_SPATIAL_GRAPH));
    if (!local.contains(epi_MAIN_BYTE_IMAGE)) {
      throw ert_Error("%s:\ndata carrier has no image", kInProcessG);
    }
    eim_ByteImage image;
    egp_SpatialGraph moved;
    trafo->process(local.image(epi_MAIN_BYTE_IMAGE), graph, image, moved);
    // The slots are removed before they are set again, so the new values do not land in objects
    // shared with the input. The toolkit graph is replaced as well, to keep it in line with the
    // moved image.
    for (uint32 id : {epi_MAIN_BYTE_IMAGE, epi_MAIN_SPATIAL_GRAPH,
                      epi_TOOLKIT_GRAPH}) {
      local.remove(id);
    }
    local.set(epi_MAIN_BYTE_IMAGE, image);
    local.set(epi_MAIN_SPATIAL_GRAPH, moved);
    local.set(epi_TOOLKIT_GRAPH, moved);
    if (local.contains(epi_MAIN_UV_IMAGE)) {
      eim_UVByteImage uv;
      trafo->process(local.image(epi_MAIN_UV_IMAGE), graph, uv);
      local.remove(epi_MAIN_UV_IMAGE);
      local.set(epi_MAIN_UV_IMAGE, uv);
    }
  }
  dcrCallbackE(hostE, local);
  // Counted only after the callback returns, so a carrier whose callback throws is not waited for.
  ++pendingE;
}

void vcv_ConverterPluginModule::outProcess() const {
  if (cueCallbackE == nullptr) {
    throw ert_Error("%s:\ncue callback not set", kOutProcessG);
  }
  // Nothing is owed by the host: the output is emptied and marked not ready, and the callback is
  // not called.
  if (pendingE < 1) {
    outputE.free();
    outputE.ready(false);
    return;
  }
  epi_CommonDCR next;
  // dcrE holds the latest input, so its entries are carried over only when one input is pending.
  // After two inputs the first output has just the template and score (pendingE is 2), and the
  // second also carries the entries of dcrE (pendingE is 1).
  if (pendingE == 1) sharedCopy(next, dcrE);
  int32 id = 0;
  ebs_ByteArr body;
  // If the callback itself throws, pendingE and outputE are unchanged, so the template can be
  // asked for again.
  const float s = cueCallbackE(hostE, &id, &body);
  // Entries of the input that the output replaces are removed first, so
  // that writing them never changes the input's objects.
  vcv_SdkCue cue;
  try {
    cue = createCue(id, body);
  } catch (...) {
    // The host has handed its template over: the slot is used up, and the
    // output stays as it was.
    --pendingE;
    throw;
  }
  for (uint32 slot : {epi_PRE_CUE, epi_MAIN_VISUAL_CUE, epi_CONFIDENCE}) {
    next.remove(slot);
  }
  // Assigned only after the cue has been made, so a failure above leaves the previous output
  // whole.
  outputE = next;
  outputE.set(epi_MAIN_VISUAL_CUE, cue);
  outputE.set(epi_CONFIDENCE, ebs_FloatObj(s));
  outputE.ready(true);
  --pendingE;
}

esm_OutStream& vcv_ConverterPluginModule::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kConverterPluginVersionG, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "image trafo ref = ", imageTrafoRefE);
  esm_writeAligned(outA, "compact header = ", compactHeaderE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vcv_ConverterPluginModule::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  ebs_version(inA, pid(), kConverterPluginVersionG, true);
  // Read into locals that start from the present values and are stored only after the whole block
  // is read, so a failure inside it changes neither setting.
  ebs_ObjectRef trafo = imageTrafoRefE;
  bool compact = compactHeaderE;
  esm_readKeyedBlock(inA, {esm_key("image trafo ref", trafo),
                           esm_key("compact header", compact)});
  imageTrafoRefE.swap(trafo);
  compactHeaderE = compact;
  return inA;
}
