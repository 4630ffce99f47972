#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The similarity module's classes (vision branch, library 0x413): id
// 0x413000 + row. The LDC scalar map has no implementation and the normer
// base is abstract: both stay refused for good.
#define VFS_CLASS_LIST(CLASS, ROW)                                           \
  CLASS(vfs_PROJECTOR_ID, vfs_Projector, ets_VectorMap)                      \
  CLASS(vfs_IMAGE_PROJECTOR_ID, vfs_ImageProjector, ebs_Object)              \
  CLASS(vfs_POLAR_MAP_ID, vfs_PolarMap, ets_VectorMap)                       \
  CLASS(vfs_KERNEL_MAP_ID, vfs_KernelMap, ets_VectorMap)                     \
  CLASS(vfs_LDP_MAP_ID, vfs_LdpMap, ets_VectorMap)                           \
  CLASS(vfs_LOCAL_MAP_ARR_ID, vfs_LocalMapArr, ets_VectorMap)                \
  CLASS(vfs_IDENTITY_MAP_ID, vfs_IdentityMap, ets_VectorMap)                 \
  CLASS(vfs_SPLIT_MAP_ID, vfs_SplitMap, ets_VectorMap)                       \
  CLASS(vfs_BI_MAP_ID, vfs_BiMap, ets_VectorMap)                             \
  CLASS(vfs_KERNEL_SCALAR_MAP_ID, vfs_KernelScalarMap, ets_ScalarMap)        \
  CLASS(vfs_SUB_VEC_MAP_ID, vfs_SubVecMap, ets_VectorMap)                    \
  CLASS(vfs_TRANS_VEC_MAP_ID, vfs_TransVecMap, ets_VectorMap)                \
  CLASS(vfs_CASCADE_MAP_ID, vfs_CascadeMap, ets_ScalarMap)                   \
  CLASS(vfs_SCALAR_MAP_RELATOR_ID, vfs_ScalarMapRelator, evc_Relator)        \
  ROW(vfs_LDC_SCALAR_MAP_ID, vfs_LdcScalarMap, ets_ScalarMap)                \
  CLASS(vfs_HIST_2D_SCALAR_MAP_ID, vfs_Hist2DScalarMap, ets_ScalarMap)       \
  ROW(vfs_SIM_NORMER_ID, vfs_SimNormer, ebs_Object)                          \
  CLASS(vfs_AVG_SIM_NORMER_ID, vfs_AvgSimNormer, vfs_SimNormer)              \
  CLASS(vfs_L1_SIM_NORMER_ID, vfs_L1SimNormer, vfs_SimNormer)                \
  CLASS(vfs_L2_SIM_NORMER_ID, vfs_L2SimNormer, vfs_SimNormer)                \
  CLASS(vfs_DUMMY_SIM_NORMER_ID, vfs_DummySimNormer, vfs_SimNormer)          \
  CLASS(vfs_MAX_Q_SIM_NORMER_ID, vfs_MaxQSimNormer, vfs_SimNormer)           \
  CLASS(vfs_STD_DEV_SIM_NORMER_ID, vfs_StdDevSimNormer, vfs_SimNormer)       \
  CLASS(vfs_SIM_NORMER_ARR_ID, vfs_SimNormerArr, vfs_SimNormer)              \
  CLASS(vfs_WINDOW_SIM_NORMER_ID, vfs_WindowSimNormer, vfs_SimNormer)        \
  CLASS(vfs_RELATOR_SIM_NORMER_ARR_RELATOR_ID, vfs_RelatorSimNormerArrRelator, \
      evc_ArrRelator)

// vfs_init: once only (the flag is set first, so a call from inside the
// chain returns at once), the vision base, the processing modules, the
// statistics module, then the registration.
EBS_DECLARE_CLASS_MODULE(vfs, 0x413000, VFS_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_CLASSREGISTRY_H_
