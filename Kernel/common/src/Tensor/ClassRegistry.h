#ifndef KERNEL_COMMON_SRC_TENSOR_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_TENSOR_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The tensor library's classes (branch 0, library 1): id 0x1000 + row.
// CLASS rows are created by ets_create, ROW rows are refused. Parents named
// by later rows are linked all the same: registration looks parents up in
// the whole table.
#define ETS_CLASS_LIST(CLASS, ROW) \
  CLASS(ets_ABS_PHASE_VEC_ID, ets_AbsPhaseVec, ebs_AbsPhaseArr)       \
  ROW(ets_REMOVED_ID, removed, ets_NoClass)                           \
  ROW(ets_COMPLEX_MAT_ID, ets_ComplexMat, ets_NoClass)                \
  CLASS(ets_COMPLEX_VEC_ID, ets_ComplexVec, ebs_ComplexArr)           \
  ROW(ets_DOUBLE2D_MAT_ID, ets_Double2DMat, ets_NoClass)              \
  ROW(ets_DOUBLE2D_VEC_ID, ets_Double2DVec, ets_NoClass)              \
  ROW(ets_DOUBLE3D_MAT_ID, ets_Double3DMat, ets_NoClass)              \
  ROW(ets_DOUBLE3D_VEC_ID, ets_Double3DVec, ets_NoClass)              \
  CLASS(ets_DOUBLE_VEC_ID, ets_DoubleVec, ebs_DoubleArr)              \
  CLASS(ets_FLOAT2D_MAT_ID, ets_Float2DMat, ets_VectorMap2D)          \
  ROW(ets_FLOAT2D_VEC_ID, ets_Float2DVec, ets_NoClass)                \
  CLASS(ets_FLOAT2D_VEC_ARR_ID, ets_Float2DVecArr, ebs_Object)        \
  CLASS(ets_FLOAT3D_MAT_ID, ets_Float3DMat, ets_VectorMap3D)          \
  CLASS(ets_FLOAT3D_MAT_ARR_ID, ets_Float3DMatArr, ebs_Object)        \
  ROW(ets_FLOAT3D_VEC_ID, ets_Float3DVec, ets_NoClass)                \
  CLASS(ets_FLOAT3D_VEC_ARR_ID, ets_Float3DVecArr, ebs_Object)        \
  CLASS(ets_FLOAT_MAT_ID, ets_FloatMat, ets_FloatVecArr)              \
  ROW(ets_FLOAT_POLYGON_ID, ets_FloatPolygon, ets_Float2DVecArr)      \
  CLASS(ets_FLOAT_RECT_ID, ets_FloatRect, ebs_Object)                 \
  CLASS(ets_FLOAT_VEC_ID, ets_FloatVec, ebs_FloatArr)                 \
  ROW(ets_INT2D_VEC_ID, ets_Int2DVec, ets_NoClass)                    \
  CLASS(ets_INT2D_VEC_ARR_ID, ets_Int2DVecArr, ebs_Object)            \
  ROW(ets_INT3D_VEC_ID, ets_Int3DVec, ets_NoClass)                    \
  CLASS(ets_INT3D_VEC_ARR_ID, ets_Int3DVecArr, ebs_Object)            \
  ROW(ets_INT_POLYGON_ID, ets_IntPolygon, ets_Int2DVecArr)            \
  CLASS(ets_INT_RECT_ID, ets_IntRect, ebs_Object)                     \
  CLASS(ets_FLOAT_ALT_ID, ets_FloatAlt, ets_VectorMap)                \
  ROW(ets_LINE_ID, ets_Line, ets_NoClass)                             \
  CLASS(ets_FLOAT_VEC_ARR_ID, ets_FloatVecArr, ets_VectorMap)         \
  CLASS(ets_FLOAT_RECT_OBJ_ID, ets_FloatRectObj, ebs_Object)          \
  CLASS(ets_FLOAT2D_ALT_ID, ets_Float2DAlt, ets_VectorMap2D)          \
  CLASS(ets_FLOAT3D_ALT_ID, ets_Float3DAlt, ets_VectorMap3D)          \
  ROW(ets_VECTOR_MAP2D_ID, ets_VectorMap2D, ebs_Object)               \
  ROW(ets_VECTOR_MAP3D_ID, ets_VectorMap3D, ebs_Object)               \
  ROW(ets_VECTOR_MAP_ID, ets_VectorMap, ebs_Object)                   \
  CLASS(ets_SPARSE_MAT_ID, ets_SparseMat, ets_VectorMap)              \
  CLASS(ets_SPARSE_ALT_ID, ets_SparseAlt, ets_VectorMap)              \
  CLASS(ets_COMPACT_VEC_ID, ets_CompactVec, ebs_Object)               \
  CLASS(ets_COMPACT_MAT_ID, ets_CompactMat, ets_VectorMap)            \
  CLASS(ets_COMPACT_ALT_ID, ets_CompactAlt, ets_VectorMap)            \
  ROW(ets_SCALAR_RELATION_ID, ets_ScalarRelation, ebs_Object)         \
  CLASS(ets_NORMALIZER_ID, ets_Normalizer, ets_VectorMap)             \
  CLASS(ets_VECTOR_MAP_ARR_ID, ets_VectorMapArr, ets_VectorMap)       \
  CLASS(ets_VECTOR_MAP2D_ARR_ID, ets_VectorMap2DArr, ets_VectorMap2D) \
  ROW(ets_SCALAR_MAP_ID, ets_ScalarMap, ebs_Object)                   \
  ROW(ets_VECTOR_RELATION_ID, ets_VectorRelation, ebs_Object)         \
  CLASS(ets_DOUBLE_VEC_ARR_ID, ets_DoubleVecArr, ebs_Object)          \
  CLASS(ets_DOUBLE_MAT_ID, ets_DoubleMat, ets_DoubleVecArr)           \
  ROW(ets_SCALAR_OPERATOR_ID, ets_ScalarOperator, ebs_Object)         \
  ROW(ets_FLAG_OPERATOR_ID, ets_FlagOperator, ebs_Object)             \
  CLASS(ets_TRIANGLE3D_ID, ets_Triangle3D, ebs_Object)               

// ets_init: once only, ebs_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(ets, 0x1000, ETS_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_TENSOR_CLASSREGISTRY_H_
