/*
 * Converts a carrier's image and graph into a template, a pre-template, or back again, as the
 * process mode says. inProcess first picks a source, either the carrier itself or a local one
 * unpacked from a pre-template, and runs the optional landmark and scorer modules on it. It then
 * writes the result for the mode into the carrier. execute changes the mode or reports the
 * template id between runs. writeData and readData keep the settings in a versioned form whose
 * field order both must share.
 */
#include "Kernel/common/src/SdkPlugins/ConverterModule.h"

#include <cctype>
#include <string>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/SdkPlugins/FeatureVectorCreator.h"
#include "Kernel/common/src/VisualCue/PreCue.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Types.h"

namespace {

const char kCmInProcessSig[] = "void vcv_ConverterModule::inProcess() const";
const char kCmExecuteSig[] =
    "const void* vcv_ConverterModule::execute( const ebs_String& commandA, const void* argPtrA )";
const char kCmTemplateId[] = "get template id";
const char kCmSetMode[] = "set pretemplate mode";

// The object of refA as class T registered as idA; null when empty; another
// class throws textA with its name.
template <class T>
const T* held(const ebs_ObjectRef& refA, uint32 idA, const char* signatureA, const char* textA) {
  // textA needs two %s places: the signature goes into the first and the class name found into the
  // second.
  const ebs_Object* object = refA.get();
  if (object == nullptr) return nullptr;
  const T* typed = object->is(idA) ? dynamic_cast<const T*>(object) : nullptr;
  if (typed == nullptr) throw ert_Error(textA, signatureA, object->pid().nameE);
  return typed;
}

const evc_PreCueCreator* preCueCreator(const ebs_ObjectRef& refA, const char* signatureA) {
  return held<evc_PreCueCreator>(refA, evc_PRE_CUE_CREATOR_ID, signatureA,
                                 "%s:\nincorrect precue creator '%s'\n");
}

// Runs moduleA on carrierA; the carrier's confidence afterwards.
float runOn(const epi_Module& moduleA, epi_CommonDCR& carrierA) {
  // The carrier is replaced by the module's output, so a later module sees what an earlier one
  // changed, such as a new graph.
  moduleA.in(carrierA);
  carrierA = moduleA.out();
  return carrierA.confidence();
}

const epi_Module* module(const ebs_ObjectRef& refA) {
  // Gives null for an object of another class as well as for an empty reference. inProcess then
  // skips that step, whereas a wrong creator class throws in held.
  return dynamic_cast<const epi_Module*>(refA.get());
}

}  // namespace

vcv_ConverterModule& vcv_ConverterModule::operator=(const vcv_ConverterModule& moduleA) {
  // templateIdE is not copied: a copy-constructed module starts at -1 and learns the id on its
  // next "get template id".
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  presetScoreE = moduleA.presetScoreE;
  lmRefE = moduleA.lmRefE;
  scorerRefE = moduleA.scorerRefE;
  cueCreatorE = moduleA.cueCreatorE;
  preCueCreatorE = moduleA.preCueCreatorE;
  processModeE = moduleA.processModeE;
  scoreTagE = moduleA.scoreTagE;
  return *this;
}

void vcv_ConverterModule::inProcess() const {
  // A reference to the module's own carrier, so what is set or removed through k is the result of
  // the run. l is a scratch carrier for what a pre-template unpacks to.
  epi_CommonDCR& k = dcrE;
  epi_CommonDCR l;
  const bool hasGraph = k.contains(epi_MAIN_SPATIAL_GRAPH);
  const bool hasImage = k.contains(epi_MAIN_BYTE_IMAGE);
  const bool hasPreCue = k.contains(epi_PRE_CUE);
  float score = presetScoreE;
  // Both creators are checked before the carrier or mode is looked at, so a wrong class throws
  // even in a mode that does not use it. An empty reference passes here and is refused only where
  // it is needed.
  const vcv_CueCreator* creator = held<vcv_CueCreator>(
      cueCreatorE, vcv_CUE_CREATOR_ID, kCmInProcessSig, "%s:\nincorrect cue creator '%s'\n");
  const evc_PreCueCreator* preCreator = preCueCreator(preCueCreatorE, kCmInProcessSig);
  // 0 stands for no creator. The value is compared with a pre-template's id below and is the id
  // given to new pre-templates.
  const int32 fmt = creator != nullptr ? creator->cueFormatId() : 0;
  const epi_Module* lm = module(lmRefE);
  const epi_Module* scorer = module(scorerRefE);

  epi_CommonDCR* source = &k;
  // Modes 2 and 3 always need a pre-template. Modes 0 and 1 use one only when the carrier has
  // neither graph nor image; if just one of the two is present, the other branch throws.
  if (processModeE == 2 || processModeE == 3 || (hasPreCue && !hasGraph && !hasImage)) {
    if (!hasPreCue) throw ert_Error("%s:\npretemplate expected", kCmInProcessSig);
    const ebs_Object& entry = k.object(epi_PRE_CUE);
    const auto* p = entry.is(evc_PRE_CUE_ID) ? dynamic_cast<const evc_PreCue*>(&entry) : nullptr;
    if (p == nullptr) {
      throw ert_Error("%s:\npretemplate expected (the carrier holds a %s)", kCmInProcessSig,
                      entry.pid().nameE);
    }
    p->getByteImage(dynamic_cast<eim_ByteImage&>(
        l.set(epi_MAIN_BYTE_IMAGE, ebs_classOf<eim_BYTE_IMAGE_ID>())));
    if (p->hasUVByteImage()) {
      p->getUVByteImage(dynamic_cast<eim_UVByteImage&>(
          l.set(epi_MAIN_UV_IMAGE, ebs_classOf<eim_UV_BYTE_IMAGE_ID>())));
    }
    p->getGraph(dynamic_cast<egp_SpatialGraph&>(
        l.set(epi_MAIN_SPATIAL_GRAPH, ebs_classOf<egp_SPATIAL_GRAPH_ID>())));
    // The landmark module is skipped when the pre-template's id equals the creator's format and
    // there is no scorer. With format 77, a pre-template with id 77 keeps its stored graph, while
    // one with id 76 has the module run on the unpacked data.
    if ((p->id() != fmt || scorer != nullptr) && lm != nullptr) score = runOn(*lm, l);
    if (scorer != nullptr) {
      score = runOn(*scorer, l);
    } else if (!scoreTagE.empty()) {
      // The unpacked carrier gets no attributes to look the tag up in, so a set tag means the
      // preset score here, even after the landmark module gave a confidence.
      score = presetScoreE;
    }
    source = &l;
  } else {
    if (!hasGraph || !hasImage) {
      throw ert_Error("%s:\ndata carrier contains no useful information for this module",
                      kCmInProcessSig);
    }
    // These modules run on the carrier itself, so their changes to it remain after the run.
    if (lm != nullptr) score = runOn(*lm, k);
    if (scorer != nullptr) {
      score = runOn(*scorer, k);
    } else if (!scoreTagE.empty() && k.contains(epi_ATTRIBUTES)) {
      // Once attributes are present, a tag they lack gives the preset score, not the landmark
      // confidence. With no attributes entry at all, the landmark confidence stands. For example,
      // preset 0.7 and landmark 0.55 give 0.7 in the first case and 0.55 in the second.
      score = presetScoreE;
      const ebs_Object& entry = k.object(epi_ATTRIBUTES);
      if (const auto* attributes = dynamic_cast<const ebs_ObjectSSet*>(&entry)) {
        if (attributes->contains(scoreTagE)) score = attributes->toFloat(scoreTagE);
      }
    }
  }
  // Shared, not copied: the carrier keeps them while the template is made.
  ebs_ObjectPtr imagePtr(source->object(epi_MAIN_BYTE_IMAGE));
  // Stays null when the source has no UV image; the code below uses that as its test for colour.
  ebs_ObjectPtr uvPtr;
  if (source->contains(epi_MAIN_UV_IMAGE)) uvPtr = ebs_ObjectPtr(source->object(epi_MAIN_UV_IMAGE));
  ebs_ObjectPtr graphPtr(source->object(epi_MAIN_SPATIAL_GRAPH));
  // The entries are read only now, after the landmark and scorer modules, so the graph is the one
  // they left. An entry of another class makes the reference cast throw.
  const auto& image = dynamic_cast<const eim_ByteImage&>(*imagePtr);
  const auto& graph = dynamic_cast<const egp_SpatialGraph&>(*graphPtr);
  // Joins the grey and UV images into one colour image. Call it only when uvPtr is set.
  auto colour = [&]() {
    eim_SegmLCByteImage segm;
    segm.imagePtr(imagePtr, uvPtr);
    return segm;
  };

  if (processModeE == 1) {
    if (preCreator == nullptr) throw ert_Error("%s:\npre cue creator missing", kCmInProcessSig);
    // Any earlier template goes, so the carrier cannot pair an old template with the new
    // pre-template. This mode stores no confidence; the score found above is not used.
    k.remove(epi_MAIN_VISUAL_CUE);
    // The slot is created with the class the creator names, then filled in place by createPreCue.
    auto& preCue = dynamic_cast<evc_PreCue&>(k.set(epi_PRE_CUE, preCreator->preCueId()));
    if (!uvPtr.isNull()) {
      preCreator->createPreCue(colour(), graph, fmt, preCue);
    } else {
      preCreator->createPreCue(image, graph, fmt, preCue);
    }
    return;
  }
  if (processModeE == 3) {
    // image and graph refer to objects of the local carrier, so they must be put into k before l
    // goes out of scope.
    k.set(epi_MAIN_BYTE_IMAGE, image);
    if (!uvPtr.isNull()) k.set(epi_MAIN_UV_IMAGE, *uvPtr);
    k.set(epi_MAIN_SPATIAL_GRAPH, graph);
    k.remove(epi_MAIN_VISUAL_CUE);
    k.remove(epi_PRE_CUE);
    return;
  }
  // Checked this late because modes 1 and 3 have already returned and work without a cue creator.
  if (creator == nullptr) throw ert_Error("%s:\ncue creator missing", kCmInProcessSig);
  k.remove(epi_PRE_CUE);
  ebs_ObjectRef made =
      !uvPtr.isNull() && creator->preferredImagePid().idE == eim_SEGM_LC_BYTE_IMAGE_ID
          ? (*creator)(colour(), graph, score)
          : (*creator)(image, graph, score);
  // The swap hands the new template to the carrier's slot. The confidence beside it is the same
  // score the creator was given.
  k.set(epi_MAIN_VISUAL_CUE).swap(made);
  k.set(epi_CONFIDENCE, ebs_FloatObj(score));
}

bool vcv_ConverterModule::executes(const ebs_String& commandA) const {
  return commandA == kCmTemplateId || commandA == kCmSetMode;
}

const void* vcv_ConverterModule::execute(const ebs_String& commandA, const void* argPtrA) {
  if (commandA == kCmTemplateId) {
    // Called only for its check: a wrong pre-cue creator class throws, and the result is dropped.
    preCueCreator(preCueCreatorE, kCmExecuteSig);
    if (const auto* creator = held<vcv_CueCreator>(cueCreatorE, vcv_CUE_CREATOR_ID, kCmExecuteSig,
                                                    "%s:\nincorrect cue creator '%s'\n")) {
      templateIdE = creator->cueFormatId();
    }
    // The address is that of a member, so it is valid only while the module lives, and a later
    // call can change the number behind it. Without a creator the previous id stays.
    return &templateIdE;
  }
  if (!(commandA == kCmSetMode)) return epi_Module::execute(commandA, argPtrA);
  if (argPtrA == nullptr) {
    throw ert_RangeError("%s:\ncommand = %s\nargPtrA is NULL", kCmExecuteSig, kCmSetMode);
  }
  std::string mode;
  // Reads at most 7 characters, the length of "restore", so "RESTORED" also selects that mode. The
  // cast to unsigned char matters because tolower is undefined for negative values other than EOF.
  for (const char* c = static_cast<const char*>(argPtrA); *c != '\0' && mode.size() < 7; ++c) {
    mode += char(std::tolower(static_cast<unsigned char>(*c)));
  }
  if (mode == "off") {
    processModeE = 0;
  } else if (mode == "in") {
    processModeE = 2;
  } else if (mode == "restore") {
    processModeE = 3;
  } else if (mode == "out") {
    // Thrown before processModeE is assigned, so a refused "out" leaves the old mode in force.
    // Only emptiness is tested here; the creator's class is checked when the module runs.
    if (preCueCreatorE.empty()) {
      throw ert_Error("%s:\ncommand = %s\nThis mode is not supported by this converter module.",
                      kCmExecuteSig, mode.c_str());
    }
    processModeE = 1;
  } else {
    throw ert_Error(
        "%s:\ncommand = %s\nInvalid argument (%s), \"in\"|\"out\"|\"off\"|\"restore\" expected.",
        kCmExecuteSig, kCmSetMode, mode.c_str());
  }
  return nullptr;
}

esm_OutStream& vcv_ConverterModule::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  // Labels and order must match readData. A new field needs a higher kVersion and a version test
  // there.
  epi_cnv::put(outA, "preset score =    ", presetScoreE);
  epi_cnv::put(outA, "lm ref =          ", lmRefE);
  epi_cnv::put(outA, "scorer ref =      ", scorerRefE);
  epi_cnv::put(outA, "score tag = ", scoreTagE);
  epi_cnv::put(outA, "cue creator =     ", cueCreatorE);
  epi_cnv::put(outA, "pre cue creator = ", preCueCreatorE);
  epi_cnv::put(outA, "process mode =    ", processModeE);
  return outA;
}

esm_InStream& vcv_ConverterModule::readData(esm_InStream& inA) {
  // Everything is read into a copy that is assigned at the end, so a read that throws halfway
  // leaves this module's settings alone. Fields that version 1.00 lacks keep the values this
  // module had before, which are the defaults for a new one.
  vcv_ConverterModule read(*this);
  read.readModuleHeader(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  if (version > 100) epi_cnv::get(inA, "preset score =", read.presetScoreE);
  epi_cnv::get(inA, "lm ref =", read.lmRefE);
  if (version > 100) {
    epi_cnv::get(inA, "scorer ref =", read.scorerRefE);
    epi_cnv::get(inA, "score tag =", read.scoreTagE);
  }
  epi_cnv::get(inA, "cue creator =", read.cueCreatorE);
  epi_cnv::get(inA, "pre cue creator =", read.preCueCreatorE);
  epi_cnv::get(inA, "process mode =", read.processModeE);
  *this = read;
  return inA;
}
