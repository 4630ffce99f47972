#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The 3D face-topology library's classes (vision branch, library 0x42F): id
// 0x42F000 + row. The landmark-detector base is abstract and refused.
#define VTP_CLASS_LIST(CLASS, ROW)                                         \
  CLASS(vtp_TOPOLOGY_ID, vtp_Topology, ebs_Object)                         \
  CLASS(vtp_DETECTION_ID, vtp_Detection, ebs_Object)                       \
  CLASS(vtp_TOPOLOGY_FIT_ID, vtp_TopologyFit, vde_PoseEstimator)           \
  CLASS(vtp_MESH_ID, vtp_Mesh, ebs_Object)                                 \
  CLASS(vtp_MODEL_ID, vtp_Model, vtp_Mesh)                                 \
  CLASS(vtp_RENDERER_ID, vtp_Renderer, ebs_Object)                         \
  CLASS(vtp_RENDER_IMAGE_TRAFO_ID, vtp_RenderImageTrafo, vde_ImageTrafo)   \
  CLASS(vtp_LIGHT_ESTIMATOR_ID, vtp_LightEstimator, vde_LightEstimator)    \
  ROW(vtp_DETECTOR_ID, vtp_Detector, ebs_Object)                           \
  CLASS(vtp_LOCAL_TOPOLOGY_DETECTOR_ID, vtp_LocalTopologyDetector,         \
        vde_LocalDetector)

// vtp_init: once only, the graph, vision base and detector-interface
// libraries, then the registration.
EBS_DECLARE_CLASS_MODULE(vtp, 0x42F000, VTP_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_CLASSREGISTRY_H_
