/*
 * Starts the kernel's modules on the first call and offers an about text and buffers for callers.
 * A process-wide flag makes later starts return at once, and asking for the about text starts the
 * kernel too. The buffer functions are independent of that start.
 */
#include "Kernel/common/src/Toolkit/Init.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/Clustering/ClassRegistry.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FeatureVector/ClassRegistry.h"
#include "Kernel/common/src/GenderClassifier/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/Search/ClassRegistry.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"
#include "Kernel/common/src/WeightedModel/ClassRegistry.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"

const char vtk_versionG[] = "1.8.1.0";

namespace {

bool doneL = false;

}  // namespace

void vtk_init() {
  if (doneL) return;
  // Raised before the modules start, so a call made while they are starting returns at once.
  doneL = true;
  vbs_init();
  vfr_init();
  vfh_init();
  vpf_init();
  vqc_init();
  vgc_init();
  vlf_init();
  vcs_init();
  vcf_init();
  vfv_init();
  vtr_init();
  vmm_init();
  vcr_init();
  vin_init();
}

void vtk_about(char* textA, int sizeA) {
  vtk_init();
  if (textA == nullptr || sizeA <= 0) return;
  char about[256];
  std::snprintf(about, sizeof(about),
                "Face recognition toolkit\nVersion %s\n"
                "Kernel modules for face detection, landmarks, templates and "
                "tracking.\n",
                vtk_versionG);
  // A size of 10 gives the ten characters "Face recog" and no terminating zero; a size of 512
  // zero-fills the rest.
  std::strncpy(textA, about, static_cast<size_t>(sizeA));
}

void* vtk_malloc(int64 sizeA) {
  // The sign is tested first, since -1 cast to unsigned would become the largest 64-bit value.
  if (sizeA < 0 ||
      static_cast<uint64>(sizeA) > std::numeric_limits<size_t>::max()) {
    return nullptr;
  }
  return std::malloc(static_cast<size_t>(sizeA));
}

// A null pointer is accepted and does nothing.
void vtk_free(void* pA) { std::free(pA); }
