/*
 * Registers this library's classes once per process after the modules it builds on, and reads the
 * version headers of their stored forms.
 */
#include "Kernel/common/src/GenderClassifier/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/GenderClassifier/Classifier.h"
#include "Kernel/common/src/GenderClassifier/GaborGenderFeature.h"
#include "Kernel/common/src/GenderClassifier/LogLossGaborFeature.h"
#include "Kernel/common/src/GenderClassifier/RectGenderFeature.h"
#include "Kernel/common/src/GenderClassifier/VclClassifier.h"
#include "Kernel/common/src/Stream/InStream.h"

EBS_DEFINE_CLASS_MODULE(vgc, VGC_CLASS_LIST);

namespace {

bool vgcInitDoneG = false;

}  // namespace

void vgc_init() {
  if (vgcInitDoneG) return;
  // Set before the calls below, so a nested vgc_init() returns at once.
  vgcInitDoneG = true;
  vbs_init();
  vfr_init();
  vgc_classRegistryInit();
}

int32 vgc_readVersion(esm_InStream& inA, const ebs_ClassId& cidA, int32 versionA) {
  // A binary stream counts as bare without match() being tried; in text the class name selects the
  // long form.
  const bool bare = !inA.text() || !inA.match(cidA.nameE);
  return ebs_version(inA, cidA, versionA, bare);
}
