#ifndef KERNEL_COMMON_SRC_VISUALCUE_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_VISUALCUE_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The cue module's classes (branch 0, library 21): id 0x15000 + row. The ids
// are written into stored objects and into word 1 of flat templates, so
// rows never move. Rows whose classes have no code yet are registered (their
// names resolve, is() walks through them) but refused by the creator.
#define EVC_CLASS_LIST(CLASS, ROW)                                           \
  ROW(evc_CUE_ID, evc_Cue, ebs_Object)                                       \
  ROW(evc_CUE_IMAGE_ID, evc_CueImage, evc_Cue)                               \
  ROW(evc_TRAFO_ID, evc_Trafo, ebs_Object)                                   \
  CLASS(evc_RELATOR_ID, evc_Relator, ebs_Object)                             \
  ROW(evc_CUE_COLLECTION_ID, evc_CueCollection, evc_Cue)                     \
  CLASS(evc_CUE_GRAPH_ID, evc_CueGraph, evc_Cue)                             \
  CLASS(evc_CUE_ARR_ID, evc_CueArr, evc_CueCollection)                         \
  CLASS(evc_GRAPH_IMAGE_RELATOR_ID, evc_GraphImageRelator, evc_Relator)      \
  CLASS(evc_ID_CUE_ID, evc_IdCue, evc_Cue)                                     \
  CLASS(evc_CUE_COLLECTION_RELATOR_ID, evc_CueCollectionRelator, evc_Relator)  \
  CLASS(evc_DISP_SIM_RELATOR_ID, evc_DispSimRelator, evc_Relator)            \
  ROW(evc_INTEGRATOR_ID, evc_Integrator, ebs_Object)                         \
  ROW(evc_GRAPH_TRAIN_PARAM_ID, evc_GraphTrainParam, ebs_Object)             \
  CLASS(evc_SCAN_DISP_GRAPH_IMAGE_RELATOR_ID, evc_ScanDispGraphImageRelator, \
      evc_GraphImageRelator)                                                 \
  CLASS(evc_FLOAT_CUE_ID, evc_FloatCue, evc_Cue)                             \
  CLASS(evc_COMPACT_CUE_ID, evc_CompactCue, evc_Cue)                         \
  CLASS(evc_COMPACT_CUE_RELATOR_ID, evc_CompactCueRelator, evc_Relator)      \
  CLASS(evc_OBJECT_CUE_ID, evc_ObjectCue, evc_Cue)                             \
  CLASS(evc_ARR_RELATOR_ID, evc_ArrRelator, ebs_Object)                        \
  CLASS(evc_EXT_CUE_ID, evc_ExtCue, evc_Cue)                                   \
  CLASS(evc_EXT_RELATOR_ID, evc_ExtRelator, evc_Relator)                       \
  ROW(evc_CLUSTERER_ID, evc_Clusterer, ebs_Object)                           \
  ROW(evc_CLUSTER_RELATOR_ID, evc_ClusterRelator, ebs_Object)                \
  ROW(evc_SEARCHER_ID, evc_Searcher, ebs_Object)                             \
  ROW(evc_PRE_CUE_ID, evc_PreCue, eim_PreImage)                              \
  ROW(evc_PRE_CUE_CREATOR_ID, evc_PreCueCreator, ebs_Object)                 \
  CLASS(evc_CUE_INFO_ID, evc_CueInfo, ebs_Object)                              \
  CLASS(evc_CUE_INFO_ARR_ID, evc_CueInfoArr, ebs_Object)

// evc_init: once only, eim_init(), egp_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(evc, 21 << 12, EVC_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_VISUALCUE_CLASSREGISTRY_H_
