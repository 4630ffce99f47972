/*
 * Builds the class table of the bit-image module and provides the entry point that makes it
 * usable. The long run of feature, scanner and detector headers supplies the classes named by the
 * rows of the class list. A caller needs only vbf_init, which brings up the image and
 * detector-interface libraries and then registers this module's rows; a flag private to this
 * source makes repeated calls return at once.
 */
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"

#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/bit_image_detectors/AdvancedLocalScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/BitParam.h"
#include "Kernel/common/src/bit_image_detectors/Cascade.h"
#include "Kernel/common/src/bit_image_detectors/CptFeatures.h"
#include "Kernel/common/src/bit_image_detectors/I04Dns2x2Ftr.h"
#include "Kernel/common/src/bit_image_detectors/I04Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/I04Tld2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L00Tld1x1Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Cpt4x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Reduced2x2.h"
#include "Kernel/common/src/bit_image_detectors/L01Tld1x1Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Tld2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns2x2Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns3x3Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Tld2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L06Features.h"
#include "Kernel/common/src/bit_image_detectors/LocalScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/LocalScanInfo.h"
#include "Kernel/common/src/bit_image_detectors/LocalScanner.h"
#include "Kernel/common/src/bit_image_detectors/ScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/Scanner.h"
#include "Kernel/common/src/bit_image_detectors/Sequence.h"
#include "Kernel/common/src/bit_image_detectors/VoteFeatures.h"
#include "Kernel/common/src/bit_image_detectors/W16Features.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

// Takes the same list that the header declares the module with, so both agree on the rows. An id
// is 0x416000 plus the row, so vbf_Cascade in row 3 is 0x416003, and a row inserted in the middle
// would renumber those after it.
EBS_DEFINE_CLASS_MODULE(vbf, VBF_CLASS_LIST);

namespace {

bool vbfInitDoneG = false;

}  // namespace

void vbf_init() {
  if (vbfInitDoneG) return;
  // Set before the calls below, so a nested vbf_init returns instead of recursing.
  vbfInitDoneG = true;
  eim_init();
  // Must precede the registration: the vbf_Detector row names vde_Detector as its base.
  vde_init();
  vbf_classRegistryInit();
}
