#ifndef KERNEL_COMMON_SRC_GABORCUE_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_GABORCUE_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The Gabor module's classes (branch 0, library 22): id 0x16000 + row. Rows
// whose classes have no code yet are registered (names and parents resolve)
// but refused by the creator.
#define EGC_CLASS_LIST(CLASS, ROW)                                            \
  CLASS(egc_GABOR_PARAM_ID, egc_GaborParam, ebs_Object)                       \
  CLASS(egc_SPC_TRAFO_ID, egc_SpcTrafo, ebs_Object)                             \
  CLASS(egc_FRQ_TRAFO_ID, egc_FrqTrafo, ebs_Object)                             \
  CLASS(egc_SPC_KERNEL_ID, egc_SpcKernel, ebs_Object)                           \
  CLASS(egc_FRQ_KERNEL_ID, egc_FrqKernel, ebs_Object)                           \
  CLASS(egc_ABS_CUE_ID, egc_AbsCue, evc_Cue)                                  \
  CLASS(egc_APH_CUE_ID, egc_APhCue, evc_Cue)                                  \
  CLASS(egc_ABS_HOM_CUE_ARR_ID, egc_AbsHomCueArr, evc_CueCollection)          \
  CLASS(egc_APH_HOM_CUE_ARR_ID, egc_APhHomCueArr, evc_CueCollection)          \
  CLASS(egc_ABS_HOM_CUE_IMG_ID, egc_AbsHomCueImg, evc_CueImage)                 \
  CLASS(egc_APH_HOM_CUE_IMG_ID, egc_APhHomCueImg, evc_CueImage)                 \
  CLASS(egc_ABS_PYR_CUE_IMG_ID, egc_AbsPyrCueImg, evc_CueImage)                 \
  CLASS(egc_APH_PYR_CUE_IMG_ID, egc_APhPyrCueImg, evc_CueImage)                 \
  CLASS(egc_APH_SPC_CUE_IMG_ID, egc_APhSpcCueImg, evc_CueImage)                 \
  CLASS(egc_ABS_HOM_TRF_ID, egc_AbsHomTrf, evc_Trafo)                           \
  CLASS(egc_APH_HOM_TRF_ID, egc_APhHomTrf, evc_Trafo)                           \
  CLASS(egc_ABS_PYR_TRF_ID, egc_AbsPyrTrf, evc_Trafo)                           \
  CLASS(egc_APH_PYR_TRF_ID, egc_APhPyrTrf, evc_Trafo)                           \
  CLASS(egc_APH_SPC_TRF_ID, egc_APhSpcTrf, evc_Trafo)                           \
  CLASS(egc_ABS_NET_CUE_ID, egc_AbsNetCue, evc_Cue)                             \
  CLASS(egc_ABS_NET_CUE_ARR_ID, egc_AbsNetCueArr, evc_CueCollection)            \
  CLASS(egc_ABS_NET_GRAPH_ID, egc_AbsNetGraph, evc_CueGraph)                    \
  CLASS(egc_APH_BUNCH_CUE_ID, egc_APhBunchCue, egc_APhHomCueArr)              \
  CLASS(egc_APH_BUNCH_CUE_ARR_ID, egc_APhBunchCueArr, evc_CueCollection)      \
  CLASS(egc_APH_BUNCH_GRAPH_ID, egc_APhBunchGraph, evc_CueGraph)              \
  CLASS(egc_DISP_GRAPH_IMAGE_RELATOR_ID, egc_DispGraphImageRelator,           \
      evc_GraphImageRelator)                                                  \
  CLASS(egc_DISP_CUE_ARR_THR_RELATOR_ID, egc_DispCueArrThrRelator,            \
      evc_DispSimRelator)                                                     \
  CLASS(egc_DISP_CUE_ARR_THR_WGT_RELATOR_ID, egc_DispCueArrThrWgtRelator,     \
      evc_DispSimRelator)                                                     \
  CLASS(egc_NET_INTEGRATOR_ID, egc_NetIntegrator, evc_Integrator)               \
  CLASS(egc_TRAIN_DATA_PARAM_ID, egc_TrainDataParam, ebs_Object)                \
  CLASS(egc_NET_GRAPH_TRAIN_PARAM_ID, egc_NetGraphTrainParam,                   \
      evc_GraphTrainParam)                                                    \
  CLASS(egc_APH_COMPACT_CUE_ARR_ID, egc_APhCompactCueArr, evc_CueCollection)    \
  CLASS(egc_APH_COMPACT_CUE_ARR_RELATOR_ID, egc_APhCompactCueArrRelator,      \
      evc_Relator)                                                            \
  CLASS(egc_APH_REDUCED_CUE_ARR_ID, egc_APhReducedCueArr, evc_CueCollection)

// egc_init: once only, evc_init(), enn_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(egc, 22 << 12, EGC_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_GABORCUE_CLASSREGISTRY_H_
