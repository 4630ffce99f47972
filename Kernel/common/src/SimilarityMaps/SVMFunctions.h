#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_SVMFUNCTIONS_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_SVMFUNCTIONS_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// Discriminant projections trained offline from labelled vectors: the
// collection holds one ets_FloatVecArr per class, all vectors of one
// dimension. Each class is separated from the others by a linear support
// vector machine (soft margin 100, tolerance 0.02 times the mean vector
// length); progress lines go to eout. An empty collection or class is
// refused with ert_Error.

// The K weight vectors (class c against the rest); the thresholds into
// thrArrPtrA when given. With two classes only class 0 is trained and class
// 1 gets the opposite vector and threshold.
ets_FloatVecArr vfs_mspArr(const ebs_ObjectCollection& classesA,
                           ebs_FloatArr* thrArrPtrA, bool cacheMatrixA,
                           int32 maxIterationsA);
// x -> (w_c . x - thr_c) for every class c, each class trained.
ets_FloatAlt vfs_sdaAlt(const ebs_ObjectCollection& classesA);
// The same built from vfs_mspArr.
ets_FloatAlt vfs_mmdAlt(const ebs_ObjectCollection& classesA);
// x -> P (x - m): P whitens the scatter of the vectors about their class's
// discriminant direction and diagonalises the scatter of the unit class
// directions about their mean m, rows by decreasing between-class variance.
// A singular within scatter is refused.
ets_FloatAlt vfs_mmldaAlt(const ebs_ObjectCollection& classesA);

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_SVMFUNCTIONS_H_
