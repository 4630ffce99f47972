/*
 * Defines the face-recognition class module from the list in the header and brings up the modules
 * it builds on. vfr_init is the entry point: its first call initialises those modules in order and
 * then registers this module's own classes, and later calls do nothing.
 */
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/AdvancedConverter.h"
#include "Kernel/common/src/FaceRecognition/AdvancedSowGrowRelator.h"
#include "Kernel/common/src/FaceRecognition/Converter.h"
#include "Kernel/common/src/FaceRecognition/DirectFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreatorArr.h"
#include "Kernel/common/src/FaceRecognition/FusedConverter.h"
#include "Kernel/common/src/FaceRecognition/FusedCue.h"
#include "Kernel/common/src/FaceRecognition/FusedRelator.h"
#include "Kernel/common/src/FaceRecognition/GaborFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/GradPhaseFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/GroupCue.h"
#include "Kernel/common/src/FaceRecognition/GroupRelator.h"
#include "Kernel/common/src/FaceRecognition/HighResFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/MultiPoseFaceDetector.h"
#include "Kernel/common/src/FaceRecognition/LiveCheckModule.h"
#include "Kernel/common/src/FaceRecognition/QualityFilter.h"
#include "Kernel/common/src/FaceRecognition/ScalarMapRelator.h"
#include "Kernel/common/src/FaceRecognition/SdkRelator.h"
#include "Kernel/common/src/FaceRecognition/SimMapClusterRelator.h"
#include "Kernel/common/src/FaceRecognition/SivCue.h"
#include "Kernel/common/src/FaceRecognition/SowGrowClusterRelator.h"
#include "Kernel/common/src/FaceRecognition/SowGrowClusterer.h"
#include "Kernel/common/src/FaceRecognition/SowGrowStampClusterer.h"
#include "Kernel/common/src/FaceRecognition/StdClusterRelator.h"
#include "Kernel/common/src/FaceRecognition/ToolkitGraphCreator.h"
#include "Kernel/common/src/FaceRecognition/VbfFaceFinder.h"
#include "Kernel/common/src/FaceRecognition/VbfLandmarker.h"
#include "Kernel/common/src/FaceRecognition/VdeFaceFinder.h"
#include "Kernel/common/src/FaceRecognition/VdeLandmarker.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"

// Entries marked CLASS name real classes, whose headers must be included above; ROW entries stand
// for classes that are refused. To add a class, include its header and turn its ROW into CLASS in
// place: ids follow from the position in the list, so moving or removing an entry would shift the
// ids after it.
EBS_DEFINE_CLASS_MODULE(vfr, VFR_CLASS_LIST);

namespace {

// Never reset, so initialisation happens once per process.
bool vfrInitDoneG = false;

}  // namespace

void vfr_init() {
  if (vfrInitDoneG) return;
  vfrInitDoneG = true;
  vbs_init();
  vfs_init();
  vde_init();
  epi_init();
  vbf_init();
  vpf_init();
  vcv_init();
  // Comes last because the listed classes name bases from other modules, such as epi_Module and
  // vcv_FeatureVectorCreator, whose modules are initialised first.
  vfr_classRegistryInit();
}
