#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The operator library's classes (vision branch, library 0x42C): id 0x42C000
// + row. Vector maps, scalar and flag operators, scalar maps, the eigen-shape
// spatial map and the node-inserting graph operator that model files
// combine; each row's parent is the interface the kernel uses it through.
#define VOP_CLASS_LIST(CLASS, ROW)                                          \
  CLASS(vop_VEC_MAP_ARR_CHN_VEC_MAP_ID, vop_VecMapArrChnVecMap, ets_VectorMap) \
  CLASS(vop_SUB_VEC_MAP_ID, vop_SubVecMap, ets_VectorMap)                  \
  CLASS(vop_CUB_VEC_MAP_ID, vop_CubVecMap, ets_VectorMap)                  \
  CLASS(vop_SQU_VEC_MAP_ID, vop_SquVecMap, ets_VectorMap)                  \
  CLASS(vop_LIN_INTERP_SCL_OP_ID, vop_LinInterpSclOp, ets_ScalarOperator)     \
  CLASS(vop_LOGIT_SCL_OP_ID, vop_LogitSclOp, ets_ScalarOperator)              \
  CLASS(vop_VEC_MAP_PRL_ARR_VEC_MAP_ID, vop_VecMapPrlArrVecMap, ets_VectorMap) \
  CLASS(vop_PRJ_VEC_MAP_ID, vop_PrjVecMap, ets_VectorMap)                   \
  CLASS(vop_L2_NORM_VEC_MAP_ID, vop_L2NormVecMap, ets_VectorMap)           \
  CLASS(vop_PAIR_AVG_VEC_MAP_ID, vop_PairAvgVecMap, ets_VectorMap)         \
  CLASS(vop_ADD_VEC_MAP_ID, vop_AddVecMap, ets_VectorMap)                  \
  CLASS(vop_SCALE_VEC_MAP_ID, vop_ScaleVecMap, ets_VectorMap)              \
  CLASS(vop_IDENTITY_VEC_MAP_ID, vop_IdentityVecMap, ets_VectorMap)        \
  CLASS(vop_FD2_ABS_VEC_MAP_ID, vop_Fd2AbsVecMap, ets_VectorMap)            \
  CLASS(vop_FOURIER32_IMG_VEC_MAP_ID, vop_Fourier32ImgVecMap, eim_ImageVecMap) \
  CLASS(vop_EIGEN_SHAPE_MAP_ID, vop_EigenShapeMap, egp_SpatialMap)          \
  CLASS(vop_SCRIPT_SCL_OP_ID, vop_ScriptSclOp, ets_ScalarOperator)          \
  CLASS(vop_LIN_SCL_MAP_ID, vop_LinSclMap, ets_ScalarMap)                     \
  CLASS(vop_SCL_MAP_SCL_OP_CHN_SCL_MAP_ID, vop_SclMapSclOpChnSclMap,          \
      ets_ScalarMap)                                                        \
  CLASS(vop_THR_FLAG_OP_ID, vop_ThrFlagOp, ets_FlagOperator)                  \
  CLASS(vop_RANGE_FLAG_OP_ID, vop_RangeFlagOp, ets_FlagOperator)              \
  CLASS(vop_INSERT_NODES_GRAPH_OP_ID, vop_InsertNodesGraphOp, egp_GraphOperator)

// vop_init: once only, the vision base branch, the tensor, image and graph
// libraries (the parents of its rows), then the registration.
EBS_DECLARE_CLASS_MODULE(vop, 0x42C000, VOP_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_CLASSREGISTRY_H_
