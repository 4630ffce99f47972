/*
 * Defines the class table of the integral-image module and the function that starts it. The table
 * is expanded from VPF_CLASS_LIST, whose classes come from the headers included here; vpf_init()
 * then registers it once the bit-image module is up.
 */
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"

#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"
#include "Kernel/common/src/integral_image_detectors/CompactRectFeature.h"
#include "Kernel/common/src/integral_image_detectors/EigenShapeMap.h"
#include "Kernel/common/src/integral_image_detectors/LocalDetector.h"
#include "Kernel/common/src/integral_image_detectors/LocalScanner.h"
#include "Kernel/common/src/integral_image_detectors/PixelFeatures.h"
#include "Kernel/common/src/integral_image_detectors/PoseFeature.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatDetector.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatFeature.h"
#include "Kernel/common/src/integral_image_detectors/RectFeature.h"
#include "Kernel/common/src/integral_image_detectors/RollEstimator.h"
#include "Kernel/common/src/integral_image_detectors/Sample.h"
#include "Kernel/common/src/integral_image_detectors/SatDetector.h"
#include "Kernel/common/src/integral_image_detectors/SatFeature.h"
#include "Kernel/common/src/integral_image_detectors/SatScanner.h"
#include "Kernel/common/src/integral_image_detectors/ScanDetector.h"
#include "Kernel/common/src/integral_image_detectors/Scanner.h"
#include "Kernel/common/src/integral_image_detectors/Sequence.h"
#include "Kernel/common/src/integral_image_detectors/SpectralFeatures.h"

EBS_DEFINE_CLASS_MODULE(vpf, VPF_CLASS_LIST);

namespace {

bool vpfInitDoneG = false;

}  // namespace

// Later calls do nothing. The flag is set before any work, so a call that comes back here during
// vbf_init() returns instead of starting over. vbf_init() goes first so that the modules below are
// ready before these rows are registered.
void vpf_init() {
  if (vpfInitDoneG) return;
  vpfInitDoneG = true;
  vbf_init();
  vpf_classRegistryInit();
}
