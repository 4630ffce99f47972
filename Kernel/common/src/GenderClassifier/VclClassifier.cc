/*
 * Runs an attached two-class classifier on the main face found in the module's data and stores the
 * result as a pair of confidences. inProcess() checks the classifier and the landmark graph before
 * touching an image, picks colour or grey input, and orients the score by the class type. The
 * attached object is held generically, so its class is verified on each run and not when it is
 * set.
 */
#include "Kernel/common/src/GenderClassifier/VclClassifier.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Classifier/Classifiers.h"
#include "Kernel/common/src/GenderClassifier/Classifier.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

namespace {

const char kVclInProcess[] = "void vgc_VclClassifier::inProcess() const";

}  // namespace

// The base assignment carries the module's own state. readData() finishes through here, so a field
// missing from this list would never be loaded.
vgc_VclClassifier& vgc_VclClassifier::operator=(const vgc_VclClassifier& classifierA) {
  if (this == &classifierA) return *this;
  epi_Module::operator=(classifierA);
  binClassifierE = classifierA.binClassifierE;
  classTypeE = classifierA.classTypeE;
  passColorImageE = classifierA.passColorImageE;
  return *this;
}

// Forwarded to the attached object; with none attached it does nothing, whereas inProcess()
// throws.
void vgc_VclClassifier::collectivate() {
  if (ebs_Object* classifier = binClassifierE.get()) classifier->collectivate();
}

void vgc_VclClassifier::freeTempData() {
  if (ebs_Object* classifier = binClassifierE.get()) classifier->freeTempData();
}

void vgc_VclClassifier::inProcess() const {
  const ebs_Object* object = binClassifierE.get();
  if (object == nullptr) throw ert_Error("%s:\ndetector is missing", kVclInProcess);
  // A missing class id and a failed cast both end as null, so one message covers them and names
  // the class that was attached.
  const auto* classifier =
      object->is(vcl_BIN_CLASSIFIER_ID) ? dynamic_cast<const vcl_BinClassifier*>(object) : nullptr;
  if (classifier == nullptr) {
    throw ert_Error("%s:\nincorrect classifier attached (%s); must be vcl_BinClassifier",
                    kVclInProcess, object->pid().nameE);
  }
  if (!dcrE.contains(epi_MAIN_SPATIAL_GRAPH)) {
    throw ert_Error("%s:\nepi_MAIN_SPATIAL_GRAPH missing in dcr", kVclInProcess);
  }
  const egp_SpatialGraph& graph = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  float s = 0.0f;
  // Colour is used only when it is asked for and a UV image is present; otherwise the grey image
  // is scored without an error.
  if (passColorImageE && dcrE.contains(epi_MAIN_UV_IMAGE)) {
    eim_SegmLCByteImage colour;
    colour.imagePtr(dcrE.entries().objectRef(epi_MAIN_BYTE_IMAGE).ptr(),
                    dcrE.entries().objectRef(epi_MAIN_UV_IMAGE).ptr());
    s = classifier->process(colour, graph);
  } else {
    s = classifier->process(vgc_mainByteImage(kVclInProcess, dcrE), graph);
  }
  // Type 2 swaps the pair: a score of 0.8 is stored as (0.2, 0.8), and for any other type as (0.8,
  // 0.2). The two values sum to 1.
  const float c = classTypeE == 2 ? 1.0f - s : s;
  vgc_storeClassInfo(dcrE, c, 1.0f - c);
}

esm_OutStream& vgc_VclClassifier::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  // The labels are padded so that the values line up; readData() asks for them without the
  // padding, in the same order.
  epi_cnv::put(outA, "bin classifier =   ", binClassifierE);
  epi_cnv::put(outA, "class type =       ", classTypeE);
  epi_cnv::put(outA, "pass color image = ", passColorImageE);
  return outA;
}

esm_InStream& vgc_VclClassifier::readData(esm_InStream& inA) {
  // Everything is read into a copy, so a stream that fails midway leaves this object unchanged.
  vgc_VclClassifier read(*this);
  read.readModuleHeader(inA);
  vgc_readVersion(inA, pid(), kVersion);
  epi_cnv::get(inA, "bin classifier =", read.binClassifierE);
  epi_cnv::get(inA, "class type =", read.classTypeE);
  epi_cnv::get(inA, "pass color image =", read.passColorImageE);
  *this = read;
  return inA;
}
