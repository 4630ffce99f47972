#ifndef KERNEL_COMMON_SRC_TRACKER_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_TRACKER_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The tracker library's classes (vision branch, library 0x429): id 0x429000
// + row. The interfaces (flow, filter, scalar filter, revisor, track) are
// registered but refused, as is the corrector, a name without a class.
#define VTR_CLASS_LIST(CLASS, ROW)                                      \
  ROW(vtr_FLOW_ID, vtr_Flow, ebs_Object)                                \
  ROW(vtr_FILTER_ID, vtr_Filter, ebs_Object)                            \
  CLASS(vtr_STD_TRACKER_ID, vtr_StdTracker, vde_Tracker)                \
  ROW(vtr_SCALAR_FILTER_ID, vtr_ScalarFilter, ebs_Object)               \
  CLASS(vtr_KALMAN_SCALAR_FILTER_ID, vtr_KalmanScalarFilter,            \
        vtr_ScalarFilter)                                               \
  CLASS(vtr_RIGID_FILTER_ID, vtr_RigidFilter, vtr_Filter)               \
  CLASS(vtr_GABOR_FLOW_ID, vtr_GaborFlow, vtr_Flow)                     \
  ROW(vtr_CORRECTOR_ID, vtr_Corrector, ebs_Object)                      \
  ROW(vtr_REVISOR_ID, vtr_Revisor, ebs_Object)                          \
  CLASS(vtr_SCAN_REVISOR_ID, vtr_ScanRevisor, vtr_Revisor)              \
  CLASS(vtr_RANGE_ID, vtr_Range, ebs_Object)                            \
  ROW(vtr_TRACK_ID, vtr_Track, ebs_Object)                              \
  CLASS(vtr_MULTI_TRACKER_ID, vtr_MultiTracker, vde_Tracker)            \
  CLASS(vtr_STD_TRACK_ID, vtr_StdTrack, vtr_Track)                      \
  CLASS(vtr_RIGID_PLANAR_FILTER_ID, vtr_RigidPlanarFilter, vtr_Filter)  \
  CLASS(vtr_FAST_TRACKER_ID, vtr_FastTracker, vde_Tracker)

// vtr_init: once only, the processing-module, Gabor cue, detector-interface
// and face-recognition libraries, then the registration.
EBS_DECLARE_CLASS_MODULE(vtr, 0x429000, VTR_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_TRACKER_CLASSREGISTRY_H_
