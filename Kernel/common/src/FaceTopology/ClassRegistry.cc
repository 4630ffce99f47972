/*
 * Registers the face-topology classes after bringing up the libraries they build on; vtp_init may
 * be called repeatedly, and later calls do nothing.
 */
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/FaceTopology/Detection.h"
#include "Kernel/common/src/FaceTopology/LightEstimator.h"
#include "Kernel/common/src/FaceTopology/LocalTopologyDetector.h"
#include "Kernel/common/src/FaceTopology/Mesh.h"
#include "Kernel/common/src/FaceTopology/Model.h"
#include "Kernel/common/src/FaceTopology/RenderImageTrafo.h"
#include "Kernel/common/src/FaceTopology/Renderer.h"
#include "Kernel/common/src/FaceTopology/Topology.h"
#include "Kernel/common/src/FaceTopology/TopologyFit.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vtp, VTP_CLASS_LIST);

namespace {

bool vtpInitDoneG = false;

}  // namespace

void vtp_init() {
  if (vtpInitDoneG) return;
  // Raised before the calls below, so a nested vtp_init returns at once.
  vtpInitDoneG = true;
  egp_init();
  vbs_init();
  vde_init();
  // Comes last because some rows name base classes from those libraries, such as
  // vde_PoseEstimator.
  vtp_classRegistryInit();
}
