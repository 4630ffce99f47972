/*
 * Implements a feature whose verdict a test can predict: it compares the patch's mean with a
 * threshold, and its opinion carries the tag, so a result can be traced to the feature that gave
 * it. Registration must run before such features are copied or read through the class registry.
 */
#include "Kernel/common/src/ColorDetector/testing/FakeFeatures.h"

#include "Kernel/common/src/Stream/Field.h"

EBS_DEFINE_CLASS_MODULE(e15, E15_CLASS_LIST);

namespace {

bool e25InitDoneG = false;

}  // namespace

void e15_init() {
  if (e25InitDoneG) return;
  // Set before the calls below, so a nested call returns at once.
  e25InitDoneG = true;
  vcf_init();
  e15_classRegistryInit();
}

float e15_FakeFeature::activity(const vcf_Patch& patchA) const {
  return static_cast<float>(patchA.linSum(0, 0, 0, widthE, heightE)) /
         static_cast<float>(widthE * heightE);
}

int32 e15_FakeFeature::evaluate(const vcf_Patch& patchA,
                                vcf_Opinion& opinionA) const {
  ++evaluationsE;
  const float mean = activity(patchA);
  // Activity is added to what the opinion holds, while the other fields are overwritten. A mean
  // equal to the threshold accepts.
  opinionA.activityE += mean;
  opinionA.stagesE = static_cast<uint32>(activeStagesE);
  opinionA.confidenceE = static_cast<float>(tagE);
  opinionA.statusE = mean >= thresholdE ? 0 : -1;
  opinionA.stageE = opinionA.statusE == 0 ? opinionA.stagesE : 0;
  return opinionA.statusE;
}

void e15_FakeFeature::roll(float angleA) {
  rollsE.push_back(angleA);
  specsE.rotate(angleA);
}

void e15_FakeFeature::mirror(float angleA) {
  // The angle is just recorded; mirroring the pose does not use it.
  mirrorsE.push_back(angleA);
  specsE.mirrorX();
}

esm_OutStream& e15_FakeFeature::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "tag", tagE);
  esm_writeField(outA, "width", widthE);
  esm_writeField(outA, "height", heightE);
  esm_writeField(outA, "threshold", thresholdE);
  esm_writeField(outA, "specs", specsE);
  return outA;
}

esm_InStream& e15_FakeFeature::readData(esm_InStream& inA) {
  // Read into a fresh object, so the records, evaluation count and active stages return to their
  // defaults.
  e15_FakeFeature read;
  esm_readField(inA, "tag", read.tagE);
  esm_readField(inA, "width", read.widthE);
  esm_readField(inA, "height", read.heightE);
  esm_readField(inA, "threshold", read.thresholdE);
  esm_readField(inA, "specs", read.specsE);
  *this = read;
  return inA;
}

vcf_Specs e15_specs(float tiltA, float panA, float rollA, float rollDevA) {
  vcf_Specs specs;
  specs.tiltE = tiltA;
  specs.panE = panA;
  specs.rollE = rollA;
  specs.rollDevE = rollDevA;
  specs.colorFormatE = vcf_YUV0;
  return specs;
}
