/*
 * Maps a numeric class id to a newly allocated, default-constructed tensor object, returned
 * through the common base pointer. One switch holds the whole mapping and no state is kept, so
 * calls do not depend on each other.
 */
#include "Kernel/common/src/Tensor/Creatable.h"

#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"
#include "Kernel/common/src/Tensor/CompactAlt.h"
#include "Kernel/common/src/Tensor/CompactMat.h"
#include "Kernel/common/src/Tensor/CompactVec.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallMat.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/Tensor/SparseMat.h"
#include "Kernel/common/src/Tensor/Triangle.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// Each call allocates a fresh object with new and keeps no pointer to it, so releasing it falls to
// the caller. Because the result is an ebs_Object pointer, a class can be listed only if it
// derives from ebs_Object; ets_ComplexMat has no such base and could not be returned here. To add
// a class, include its header and give it a case; two cases with the same id do not compile.
ebs_Object* ets_createBuilt(uint32 classIdA) {
  switch (classIdA) {
    case ets_ABS_PHASE_VEC_ID:
      return new ets_AbsPhaseVec();
    case ets_COMPLEX_VEC_ID:
      return new ets_ComplexVec();
    case ets_DOUBLE_VEC_ID:
      return new ets_DoubleVec();
    case ets_FLOAT_VEC_ID:
      return new ets_FloatVec();
    case ets_FLOAT2D_MAT_ID:
      return new ets_Float2DMat();
    case ets_FLOAT3D_MAT_ID:
      return new ets_Float3DMat();
    case ets_FLOAT3D_MAT_ARR_ID:
      return new ets_Float3DMatArr();
    case ets_FLOAT_MAT_ID:
      return new ets_FloatMat();
    case ets_DOUBLE_MAT_ID:
      return new ets_DoubleMat();
    case ets_FLOAT_ALT_ID:
      return new ets_FloatAlt();
    case ets_FLOAT2D_ALT_ID:
      return new ets_Float2DAlt();
    case ets_FLOAT3D_ALT_ID:
      return new ets_Float3DAlt();
    case ets_FLOAT2D_VEC_ARR_ID:
      return new ets_Float2DVecArr();
    case ets_FLOAT3D_VEC_ARR_ID:
      return new ets_Float3DVecArr();
    case ets_INT2D_VEC_ARR_ID:
      return new ets_Int2DVecArr();
    case ets_INT3D_VEC_ARR_ID:
      return new ets_Int3DVecArr();
    case ets_FLOAT_VEC_ARR_ID:
      return new ets_FloatVecArr();
    case ets_DOUBLE_VEC_ARR_ID:
      return new ets_DoubleVecArr();
    case ets_NORMALIZER_ID:
      return new ets_Normalizer();
    case ets_VECTOR_MAP_ARR_ID:
      return new ets_VectorMapArr();
    case ets_VECTOR_MAP2D_ARR_ID:
      return new ets_VectorMap2DArr();
    case ets_FLOAT_RECT_ID:
      return new ets_FloatRect();
    case ets_INT_RECT_ID:
      return new ets_IntRect();
    case ets_FLOAT_RECT_OBJ_ID:
      return new ets_FloatRectObj();
    case ets_SPARSE_MAT_ID:
      return new ets_SparseMat();
    case ets_SPARSE_ALT_ID:
      return new ets_SparseAlt();
    case ets_TRIANGLE3D_ID:
      return new ets_Triangle3D();
    case ets_COMPACT_VEC_ID:
      return new ets_CompactVec();
    case ets_COMPACT_MAT_ID:
      return new ets_CompactMat();
    case ets_COMPACT_ALT_ID:
      return new ets_CompactAlt();
    // An unlisted id is an ordinary answer and not an error: nothing is thrown or allocated, so
    // callers must test for null before using the result.
    default:
      return nullptr;
  }
}
