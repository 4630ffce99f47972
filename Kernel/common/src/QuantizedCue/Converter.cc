/*
 * Turns the carrier's face into a template or a pre-template, or restores the face from a
 * pre-template. inProcess() first picks the source, lets the optional landmark module work on it
 * and collects the result in a Face; the mode then decides what goes back into the carrier dcrE.
 * The parts are held by reference objects and checked when they are used, so a missing one shows
 * up as an error during processing. execute() and readData() change the mode, and a copy or a read
 * goes through operator=.
 */
#include "Kernel/common/src/QuantizedCue/Converter.h"

#include <cctype>
#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/PreCue/SclPreCueCreator.h"
#include "Kernel/common/src/QuantizedCue/Cue.h"
#include "Kernel/common/src/QuantizedCue/Held.h"
#include "Kernel/common/src/QuantizedCue/Quantizer.h"
#include "Kernel/common/src/QuantizedCue/RefDepthGraph.h"
#include "Kernel/common/src/QuantizedCue/Relator.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/SdkPlugins/FeatureVectorCreator.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/PreCue.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"

namespace {

const char kInProcess[] = "void vqc_Converter::inProcess() const";
const char kExecute[] =
    "const void* vqc_Converter::execute( const ebs_String& commandA, const "
    "void* argPtrA )";
const char kTemplateId[] = "get template id";
const char kPreCueMode[] = "set pretemplate mode";

// The face the template or pre-template is made of.
struct Face {
  eim_ByteImage image;
  eim_UVByteImage uv;
  bool hasUv = false;
  egp_SpatialGraph graph;

  // From a carrier holding a byte image and a spatial graph.
  bool take(const epi_CommonDCR& carrierA) {
    // Both failing tests come before the first assignment, so a false result leaves the Face as it
    // was. The class test makes the cast below valid.
    if (!carrierA.contains(epi_MAIN_BYTE_IMAGE) ||
        !carrierA.contains(epi_MAIN_SPATIAL_GRAPH)) {
      return false;
    }
    const eim_Image& img = carrierA.image(epi_MAIN_BYTE_IMAGE);
    if (!img.is(eim_BYTE_IMAGE_ID)) return false;
    image = static_cast<const eim_ByteImage&>(img);
    graph = carrierA.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    // Colour is optional: an absent entry, or one of another class, just leaves hasUv false.
    hasUv = carrierA.contains(epi_MAIN_UV_IMAGE) &&
            carrierA.object(epi_MAIN_UV_IMAGE).is(eim_UV_BYTE_IMAGE_ID);
    if (hasUv) uv = static_cast<const eim_UVByteImage&>(carrierA.object(epi_MAIN_UV_IMAGE));
    return true;
  }
};

}  // namespace

// The copy constructor and readData() both rely on this assignment, so a field left out here would
// be lost on copying and on reading.
vqc_Converter& vqc_Converter::operator=(const vqc_Converter& converterA) {
  if (this == &converterA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(converterA));
  lmRefE = converterA.lmRefE;
  featureVectorCreatorRefE = converterA.featureVectorCreatorRefE;
  qtzRefE = converterA.qtzRefE;
  cueFormatIdE = converterA.cueFormatIdE;
  normRelatorRefE = converterA.normRelatorRefE;
  setConfidenceE = converterA.setConfidenceE;
  preCueModeE = converterA.preCueModeE;
  preCueCreatorE = converterA.preCueCreatorE;
  return *this;
}

void vqc_Converter::inProcess() const {
  const bool hasGraph = dcrE.contains(epi_MAIN_SPATIAL_GRAPH);
  const bool hasImage = dcrE.contains(epi_MAIN_BYTE_IMAGE);
  const bool hasPreCue = dcrE.contains(epi_PRE_CUE);
  const auto* lm = vqc_held<epi_Module>(lmRefE, epi_MODULE_ID);
  Face face;
  // A pre-template is the source when the mode asks for it, or in the other modes when the carrier
  // has neither graph nor image. With a pre-template and only one of those two, modes off and out
  // take the other branch and throw.
  if (preCueModeE == kIn || preCueModeE == kRestore ||
      (hasPreCue && !hasGraph && !hasImage)) {
    if (!hasPreCue) throw ert_Error("%s:\npretemplate expected", kInProcess);
    const evc_PreCue& preCue = dcrE.preCue(epi_PRE_CUE);
    // The unpacked face goes into a carrier of its own, so the landmark module can run on it
    // without altering dcrE.
    epi_CommonDCR scratch;
    eim_ByteImage image;
    preCue.getByteImage(image);
    scratch.set(epi_MAIN_BYTE_IMAGE, image);
    if (preCue.hasUVByteImage()) {
      eim_UVByteImage uv;
      preCue.getUVByteImage(uv);
      scratch.set(epi_MAIN_UV_IMAGE, uv);
    }
    egp_SpatialGraph graph;
    preCue.getGraph(graph);
    scratch.set(epi_MAIN_SPATIAL_GRAPH, graph);
    // Mode out stores cueFormatIdE as the id of a pre-template made after the landmark module ran.
    // An equal id therefore means the graph has already been through that step. With format id 7,
    // a pre-template of id 7 is used as it is and one of id 3 goes through the module first.
    if (preCue.id() != cueFormatIdE && lm != nullptr) {
      lm->in(scratch);
      scratch = lm->out();
    }
    if (!face.take(scratch)) {
      throw ert_Error("%s:\ndata carrier contains no useful information for this module",
                      kInProcess);
    }
  } else {
    if (!hasGraph || !hasImage) {
      throw ert_Error("%s:\ndata carrier contains no useful information for this module",
                      kInProcess);
    }
    if (lm != nullptr) {
      lm->in(dcrE);
      // The module's output replaces the carrier, so its other results stay there for later
      // modules.
      dcrE = lm->out();
    }
    if (!face.take(dcrE)) {
      throw ert_Error("%s:\ndata carrier contains no useful information for this module",
                      kInProcess);
    }
  }

  switch (preCueModeE) {
    case kOut: {
      // Drops a template left from earlier processing, so it is not taken for one belonging to the
      // new pre-template.
      dcrE.remove(epi_MAIN_VISUAL_CUE);
      const auto* creator = vqc_held<evc_PreCueCreator>(preCueCreatorE, evc_PRE_CUE_CREATOR_ID);
      if (creator == nullptr) throw ert_Error("%s:\npre cue creator missing", kInProcess);
      ebs_ObjectRef preCue;
      // The creator names the class of pre-template it fills. The object belongs to the local
      // reference, and the cast throws if it is not an evc_PreCue.
      evc_PreCue& made = dynamic_cast<evc_PreCue&>(preCue.create(creator->preCueId()));
      if (face.hasUv) {
        eim_SegmLCByteImage colour;
        colour.import(face.image, face.uv);
        creator->createPreCue(colour, face.graph, cueFormatIdE, made);
      } else {
        creator->createPreCue(face.image, face.graph, cueFormatIdE, made);
      }
      dcrE.set(epi_PRE_CUE, made);
      break;
    }
    case kRestore:
      // If the landmark module ran above, the restored image and graph are its output rather than
      // the stored ones.
      dcrE.set(epi_MAIN_BYTE_IMAGE, face.image);
      if (face.hasUv) dcrE.set(epi_MAIN_UV_IMAGE, face.uv);
      dcrE.set(epi_MAIN_SPATIAL_GRAPH, face.graph);
      dcrE.remove(epi_MAIN_VISUAL_CUE);
      dcrE.remove(epi_PRE_CUE);
      break;
    // Modes off and in both end here; they differ only in how the source was chosen.
    default:
      makeTemplate(face.image, face.graph);
      break;
  }
}

void vqc_Converter::makeTemplate(const eim_ByteImage& imageA,
                                 const egp_SpatialGraph& graphA) const {
  const auto* fvc = vqc_held<vcv_FeatureVectorCreator>(featureVectorCreatorRefE,
                                                   vcv_FEATURE_VECTOR_CREATOR_ID);
  if (fvc == nullptr) {
    throw ert_Error("%s:\nwrong or missing feature vector creator", kInProcess);
  }
  const auto* qtz = vqc_held<vqc_Quantizer>(qtzRefE, vqc_QUANTIZER_ID);
  if (qtz == nullptr) throw ert_Error("%s:\nwrong or missing vector quantizer", kInProcess);
  ets_FloatVec v;
  const float confidence = fvc->process(imageA, graphA, v);
  vqc_Cue q;
  qtz->map(v, q);
  q.formatIdE = cueFormatIdE;
  q.imageStampE = vfr_imageStamp(imageA, 32000);
  q.invNormE = 1.0f;
  if (!normRelatorRefE.empty()) {
    const auto* rel = vqc_held<vqc_Relator>(normRelatorRefE, vqc_RELATOR_ID);
    if (rel == nullptr) {
      throw ert_Error("%s:\nnormRelatorRefE must be NULL or vqc_Relator", kInProcess);
    }
    // Compares the template with itself to get its squared norm, so the codes must be filled in by
    // now. A result of 16 gives an inverse norm of 0.25, and 0.25 * 0.25 * 16 scales the
    // self-comparison to 1. A result near zero or below keeps the factor 1, which avoids a
    // division by zero or the root of a negative number.
    const float r = rel->rawSim(q, q);
    if (r > 1e-20f) q.invNormE = float(1.0 / std::sqrt(double(r)));
  }
  // The pre-template is removed only once the template is complete, so the errors thrown above do
  // not cost the carrier its source.
  dcrE.remove(epi_PRE_CUE);
  dcrE.set(epi_MAIN_VISUAL_CUE, q);
  if (setConfidenceE) dcrE.set(epi_CONFIDENCE, ebs_FloatObj(confidence));
}

// Must name the same commands that execute() handles itself.
bool vqc_Converter::executes(const ebs_String& commandA) const {
  return commandA == kTemplateId || commandA == kPreCueMode;
}

const void* vqc_Converter::execute(const ebs_String& commandA,
                                   const void* argPtrA) {
  // Gives the address of the member, not a copy: it is valid as long as the converter lives and
  // shows later changes of the id.
  if (commandA == kTemplateId) return &cueFormatIdE;
  if (!(commandA == kPreCueMode)) return epi_Module::execute(commandA, argPtrA);
  // The first seven characters, in lower case; no argument is no mode.
  std::string mode = argPtrA != nullptr ? std::string(static_cast<const char*>(argPtrA)) : "NULL";
  if (argPtrA != nullptr) {
    // Seven characters are the length of "restore", so "RESTORED" is accepted as restore, while
    // "output" matches nothing. The cast to unsigned char is needed because tolower() is undefined
    // for negative values other than EOF.
    if (mode.size() > 7) mode.resize(7);
    for (char& c : mode) c = char(std::tolower(static_cast<unsigned char>(c)));
  }
  // -1 marks an unknown mode, since the valid ones start at 0. The error is thrown before
  // preCueModeE is assigned, so a bad argument leaves the old mode active.
  int32 value = -1;
  if (argPtrA != nullptr) {
    if (mode == "off") value = kOff;
    if (mode == "in") value = kIn;
    if (mode == "out") value = kOut;
    if (mode == "restore") value = kRestore;
  }
  if (value < 0) {
    throw ert_Error(
        "%s:\ncommand = %s\nInvalid argument (%s), \"in\"|\"out\"|\"off\" expected.",
        kExecute, commandA.cStr(), mode.c_str());
  }
  preCueModeE = value;
  // A creator that is already set is kept. This default is made only by the command: setting
  // preCueModeE directly, or reading mode 1 with an empty creator, leads to the missing creator
  // error in inProcess().
  if (value == kOut && preCueCreatorE.empty()) {
    vpt_SclPreCueCreator creator;
    creator.refGraphE = vqc_refDepthGraph();
    creator.refDistanceE = 60.0f;
    creator.refCenterE = ets_Float3DVec(0.0f, -24.0f, 12.0f);
    creator.refWidthE = 200.0f;
    creator.refHeightE = 240.0f;
    creator.sclThrE = 1.2f;
    preCueCreatorE = creator;
  }
  return nullptr;
}

// The order and labels must match readData(), which reads the fields one after another. A new
// field needs a higher kVersion and a version test there.
esm_OutStream& vqc_Converter::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "lm ref =                     ", lmRefE);
  esm_writeAligned(outA, "feature vector creator ref = ", featureVectorCreatorRefE);
  esm_writeAligned(outA, "qtz ref =                    ", qtzRefE);
  esm_writeAligned(outA, "cue format id =              ", cueFormatIdE);
  esm_writeAligned(outA, "norm relator ref =           ", normRelatorRefE);
  esm_writeAligned(outA, "set confidence =             ", setConfidenceE);
  esm_writeAligned(outA, "pre cue mode =               ", preCueModeE);
  esm_writeAligned(outA, "pre cue creator =            ", preCueCreatorE);
  return outA;
}

esm_InStream& vqc_Converter::readData(esm_InStream& inA) {
  // Reads into a copy that is assigned at the end, so an exception on the way leaves this
  // converter unchanged.
  vqc_Converter read(*this);
  read.readModuleHeader(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  esm_readField(inA, "lm ref", read.lmRefE);
  esm_readField(inA, "feature vector creator ref", read.featureVectorCreatorRefE);
  esm_readField(inA, "qtz ref", read.qtzRefE);
  esm_readField(inA, "cue format id", read.cueFormatIdE);
  esm_readField(inA, "norm relator ref", read.normRelatorRefE);
  // Fields an older version lacks take their defaults, also when read into
  // a converter that had them set.
  if (version >= 102) {
    esm_readField(inA, "set confidence", read.setConfidenceE);
  } else {
    read.setConfidenceE = false;
  }
  if (version >= 101) {
    esm_readField(inA, "pre cue mode", read.preCueModeE);
    esm_readField(inA, "pre cue creator", read.preCueCreatorE);
  } else {
    read.preCueModeE = kOff;
    read.preCueCreatorE.free();
  }
  // The mode is a plain integer, and an unknown one would fall into the default case of
  // inProcess() and act like off, so the range is tested before the assignment.
  if (read.preCueModeE < kOff || read.preCueModeE > kRestore) {
    inA.parseError("esm_InStream& vqc_Converter::read( esm_InStream& inA ):\npre cue "
                   "mode %i is none of 0 (off), 1 (out), 2 (in), 3 (restore)",
                   read.preCueModeE);
  }
  *this = read;
  return inA;
}
