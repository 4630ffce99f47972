/*
 * Defines the class table of the colour detector from its row list and registers it once per
 * process, after the detector-interface library, which supplies the base class vde_Detector.
 */
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"

#include "Kernel/common/src/ColorDetector/AngleMap.h"
#include "Kernel/common/src/ColorDetector/ChannelArr.h"
#include "Kernel/common/src/ColorDetector/Image3C.h"
#include "Kernel/common/src/ColorDetector/Opinion.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/ColorDetector/PatchSize.h"
#include "Kernel/common/src/ColorDetector/PrecisionDetector.h"
#include "Kernel/common/src/ColorDetector/QuadFeature.h"
#include "Kernel/common/src/ColorDetector/RectFeature.h"
#include "Kernel/common/src/ColorDetector/Sequence.h"
#include "Kernel/common/src/ColorDetector/Specs.h"
#include "Kernel/common/src/ColorDetector/WaveFeature.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vcf, VCF_CLASS_LIST);

namespace {

bool vcfInitDoneG = false;

}  // namespace

void vcf_init() {
  if (vcfInitDoneG) return;
  // Set before the calls, so a nested call to vcf_init returns at once instead of starting over.
  vcfInitDoneG = true;
  vde_init();
  vcf_classRegistryInit();
}
