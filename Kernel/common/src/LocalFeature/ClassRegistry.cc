/*
 * Defines the class module of the local-feature library from its class list and brings the library
 * up together with those it builds on. Objects of the CLASS rows can be created by id, so the
 * headers of the concrete classes are included here, while ROW entries are known by name but
 * refused on creation. vlf_init has to run before objects are created through the registry.
 */
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Classifier/ClassRegistry.h"
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/AdvancedDetector.h"
#include "Kernel/common/src/LocalFeature/AngleMap.h"
#include "Kernel/common/src/LocalFeature/Branch.h"
#include "Kernel/common/src/LocalFeature/ChannelArr.h"
#include "Kernel/common/src/LocalFeature/ChannelDetector.h"
#include "Kernel/common/src/LocalFeature/CompactQuadFeature.h"
#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"
#include "Kernel/common/src/LocalFeature/CompactWaveFeature.h"
#include "Kernel/common/src/LocalFeature/HitLogger.h"
#include "Kernel/common/src/LocalFeature/LocalDetector.h"
#include "Kernel/common/src/LocalFeature/LocalTopologyLayer.h"
#include "Kernel/common/src/LocalFeature/LocalTopologyLayerDetector.h"
#include "Kernel/common/src/LocalFeature/MclRegSclMap.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/PatchClassifiers.h"
#include "Kernel/common/src/LocalFeature/PatchImageTrafo.h"
#include "Kernel/common/src/LocalFeature/PatchSize.h"
#include "Kernel/common/src/LocalFeature/SelectiveGraphMerger.h"
#include "Kernel/common/src/LocalFeature/Sequence.h"
#include "Kernel/common/src/LocalFeature/SingleLocalDetector.h"
#include "Kernel/common/src/LocalFeature/Specs.h"
#include "Kernel/common/src/LocalFeature/TiledDetector.h"
#include "Kernel/common/src/LocalFeature/TracerRevisor.h"
#include "Kernel/common/src/LocalFeature/TwoPointPoseEstimator.h"
#include "Kernel/common/src/LocalFeature/WayPoint.h"
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

// List entries count from 1: vlf_Specs is the twelfth and has id 0x425000 + 12 = 0x42500C. A row
// inserted in the middle would shift the ids after it.
EBS_DEFINE_CLASS_MODULE(vlf, VLF_CLASS_LIST);

namespace {

bool vlfInitDoneG = false;

}  // namespace

void vlf_init() {
  if (vlfInitDoneG) return;
  // Set before the calls below, so a nested vlf_init returns at once instead of recursing.
  vlfInitDoneG = true;
  vde_init();
  vcl_init();
  vop_init();
  vtp_init();
  vtr_init();
  vlf_classRegistryInit();
}
