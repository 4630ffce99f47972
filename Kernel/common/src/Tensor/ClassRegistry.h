#ifndef KERNEL_COMMON_SRC_TENSOR_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_TENSOR_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"

// Class ids of the tensor library (branch 0, library 1): 0x1000 + row.
enum ets_ClassRow : uint32 {
  ets_NO_CLASS_ID = 0x1000,
  ets_ABS_PHASE_VEC_ID = 0x1001,
  ets_REMOVED_ID = 0x1002,
  ets_COMPLEX_MAT_ID = 0x1003,
  ets_COMPLEX_VEC_ID = 0x1004,
  ets_DOUBLE2D_MAT_ID = 0x1005,
  ets_DOUBLE2D_VEC_ID = 0x1006,
  ets_DOUBLE3D_MAT_ID = 0x1007,
  ets_DOUBLE3D_VEC_ID = 0x1008,
  ets_DOUBLE_VEC_ID = 0x1009,
  ets_FLOAT2D_MAT_ID = 0x100A,
  ets_FLOAT2D_VEC_ID = 0x100B,
  ets_FLOAT2D_VEC_ARR_ID = 0x100C,
  ets_FLOAT3D_MAT_ID = 0x100D,
  ets_FLOAT3D_MAT_ARR_ID = 0x100E,
  ets_FLOAT3D_VEC_ID = 0x100F,
  ets_FLOAT3D_VEC_ARR_ID = 0x1010,
  ets_FLOAT_MAT_ID = 0x1011,
  ets_FLOAT_POLYGON_ID = 0x1012,
  ets_FLOAT_RECT_ID = 0x1013,
  ets_FLOAT_VEC_ID = 0x1014,
  ets_INT2D_VEC_ID = 0x1015,
  ets_INT2D_VEC_ARR_ID = 0x1016,
  ets_INT3D_VEC_ID = 0x1017,
  ets_INT3D_VEC_ARR_ID = 0x1018,
  ets_INT_POLYGON_ID = 0x1019,
  ets_INT_RECT_ID = 0x101A,
  ets_FLOAT_ALT_ID = 0x101B,
  ets_LINE_ID = 0x101C,
  ets_FLOAT_VEC_ARR_ID = 0x101D,
  ets_FLOAT_RECT_OBJ_ID = 0x101E,
  ets_FLOAT2D_ALT_ID = 0x101F,
  ets_FLOAT3D_ALT_ID = 0x1020,
  ets_VECTOR_MAP2D_ID = 0x1021,
  ets_VECTOR_MAP3D_ID = 0x1022,
  ets_VECTOR_MAP_ID = 0x1023,
  ets_SPARSE_MAT_ID = 0x1024,
  ets_SPARSE_ALT_ID = 0x1025,
  ets_COMPACT_VEC_ID = 0x1026,
  ets_COMPACT_MAT_ID = 0x1027,
  ets_COMPACT_ALT_ID = 0x1028,
  ets_SCALAR_RELATION_ID = 0x1029,
  ets_NORMALIZER_ID = 0x102A,
  ets_VECTOR_MAP_ARR_ID = 0x102B,
  ets_VECTOR_MAP2D_ARR_ID = 0x102C,
  ets_SCALAR_MAP_ID = 0x102D,
  ets_VECTOR_RELATION_ID = 0x102E,
  ets_DOUBLE_VEC_ARR_ID = 0x102F,
  ets_DOUBLE_MAT_ID = 0x1030,
  ets_SCALAR_OPERATOR_ID = 0x1031,
  ets_FLAG_OPERATOR_ID = 0x1032,
  ets_TRIANGLE3D_ID = 0x1033,};

// The tensor library's class table (52 rows).
extern ebs_ClassId ets_classIdArrG[52];

int32 ets_numberOfClasses();
// A new default instance of a creatable tensor class; ert_Error otherwise.
ebs_Object* ets_create(uint32 classIdA);
// Once only: registers the table as library 1.
void ets_classRegistryInit();
// Once only: ebs_init(), then the registration.
void ets_init();

#endif  // KERNEL_COMMON_SRC_TENSOR_CLASSREGISTRY_H_
