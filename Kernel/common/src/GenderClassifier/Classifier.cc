/*
 * Scores a face as the weighted mean of several gender features and stores the result as two class
 * confidences. A run checks the carrier for a graph, lets init() complete and sum the weights,
 * adds up the weighted feature scores and hands both confidences to vgc_storeClassInfo(). The
 * weight sum is cached behind initializedE, so a change to the weights after a run takes effect
 * only after reset(), an assignment or a read.
 */
#include "Kernel/common/src/GenderClassifier/Classifier.h"

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GenderClassifier/GaborGenderFeature.h"
#include "Kernel/common/src/GenderClassifier/LogLossGaborFeature.h"
#include "Kernel/common/src/GenderClassifier/RectGenderFeature.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

namespace {

const char kClassifierInProcess[] = "void vgc_Classifier::inProcess() const";

}  // namespace

void vgc_storeClassInfo(epi_CommonDCR& dcrA, float key1A, float key2A) {
  auto& info =
      static_cast<ebs_ObjectSet&>(dcrA.set(epi_CLASS_INFO, ebs_classOf<ebs_OBJECT_SET_ID>()));
  info.set(1, ebs_FloatObj(key1A));
  info.set(2, ebs_FloatObj(key2A));
}

const eim_ByteImage& vgc_mainByteImage(const char* signatureA, const epi_CommonDCR& dcrA) {
  const ebs_Object& object = dcrA.object(epi_MAIN_BYTE_IMAGE);
  const auto* image = dynamic_cast<const eim_ByteImage*>(&object);
  if (image == nullptr) {
    throw ert_Error("%s:\nepi_MAIN_BYTE_IMAGE holds '%s', not an eim_ByteImage", signatureA,
                    object.pid().nameE);
  }
  return *image;
}

vgc_Classifier& vgc_Classifier::operator=(const vgc_Classifier& classifierA) {
  if (this == &classifierA) return *this;
  epi_Module::operator=(classifierA);
  genderFeatureArrE = classifierA.genderFeatureArrE;
  weightArrE = classifierA.weightArrE;
  // The weight sum is not copied; the next init() computes it again from the copied weights.
  // scoreE keeps the value of this object's own last run.
  initializedE = false;
  return *this;
}

void vgc_Classifier::init() const {
  if (initializedE) return;
  const int32 n = genderFeatureArrE.size();
  // A wrong count discards the stored weights altogether: two weights for three features become
  // 1/3 each. With no features the loop does not run, so nothing is divided by zero.
  if (weightArrE.size() != n) {
    weightArrE.size(n, false);
    for (int32 i = 0; i < n; ++i) weightArrE.arrPtrE[i] = 1.0f / static_cast<float>(n);
  }
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) sum += weightArrE.arrPtrE[i];
  weightSumE = sum;
  initializedE = true;
}

void vgc_Classifier::inProcess() const {
  if (!dcrE.contains(epi_MAIN_SPATIAL_GRAPH)) {
    throw ert_Error(
        "%s:\nGraph missing!\nThis module should be placed behind a landmarker module.\n",
        kClassifierInProcess);
  }
  init();
  // A mean over no features or over weights that cancel has no value.
  if (genderFeatureArrE.size() == 0)
    throw ert_Error("%s:\nno gender features", kClassifierInProcess);
  if (weightSumE == 0.0f) throw ert_Error("%s:\nthe weights sum to 0", kClassifierInProcess);
  const eim_ByteImage& image = vgc_mainByteImage(kClassifierInProcess, dcrE);
  const egp_SpatialGraph& graph = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  float score = 0.0f;
  for (int32 i = 0; i < genderFeatureArrE.size(); ++i) {
    const ebs_Object* feature = genderFeatureArrE.arrPtrE[i].get();
    // An empty slot adds nothing to the score, but its weight is still part of weightSumE and
    // pulls the mean towards 0.
    if (feature == nullptr) continue;
    const float w = weightArrE.arrPtrE[i];
    if (const auto* rect = dynamic_cast<const vgc_RectGenderFeature*>(feature)) {
      score += w * rect->calculateGenderScore(image, graph);
    } else if (const auto* gabor = dynamic_cast<const vgc_GaborGenderFeature*>(feature)) {
      score += w * gabor->calculateGenderScore(image, graph);
    } else if (const auto* logLoss = dynamic_cast<const vgc_LogLossGaborFeature*>(feature)) {
      score += w * logLoss->calculateGenderScore(image, graph);
    }
  }
  score = score / weightSumE;
  scoreE = score;
  // Maps a score from -1..1 to two confidences that add up to 1: a score of 0.5 gives 0.25 under
  // key 1 and 0.75 under key 2.
  vgc_storeClassInfo(dcrE, static_cast<float>((1.0 - score) * 0.5),
                     static_cast<float>((score + 1.0) * 0.5));
}

esm_OutStream& vgc_Classifier::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  // The false selects the long version line with the class name. The fields after it must keep the
  // order in which readData() asks for them.
  ebs_version(outA, pid(), kVersion, false);
  epi_cnv::put(outA, "gender feature arr = ", genderFeatureArrE);
  epi_cnv::put(outA, "weight arr = ", weightArrE);
  return outA;
}

esm_InStream& vgc_Classifier::readData(esm_InStream& inA) {
  // Reading goes into a copy, so an error halfway leaves this object as it was. The assignment
  // clears initializedE, which makes the init() after it sum the new weights.
  vgc_Classifier read(*this);
  read.readModuleHeader(inA);
  vgc_readVersion(inA, pid(), kVersion);
  epi_cnv::get(inA, "gender feature arr = ", read.genderFeatureArrE);
  epi_cnv::get(inA, "weight arr = ", read.weightArrE);
  *this = read;
  init();
  return inA;
}
