#ifndef KERNEL_COMMON_SRC_TENSOR_DECOMPOSE_H_
#define KERNEL_COMMON_SRC_TENSOR_DECOMPOSE_H_

#include "Kernel/common/src/Tensor/Mat.h"

// Cholesky factorisation with its solve and inverses, triangular inverses,
// Householder reflections and back substitution, all in single precision
// with sums taken one term at a time in a fixed order. Numerical failure is
// reported through the optional flag only; shape errors throw
// ert_RangeError and change nothing.

// Lower L with L * L^T = A, from A's upper triangle. Only clears the flag.
ets_FloatMat ets_choleskyDecompose(const ets_FloatMat& aA, bool* okA);
// Sets the flag: true when no forward-pass divisor was below 1e-8.
ets_FloatVec ets_choleskySolve(const ets_FloatVec& bA, const ets_FloatMat& lA,
                               bool* okA);
ets_FloatMat ets_choleskyInverse(const ets_FloatMat& aA, bool* okA);
void ets_choleskyInvert(ets_FloatMat& aA, bool* okA);
// Sets the flag.
ets_FloatMat ets_choleskyInvertsDecomposedLower(const ets_FloatMat& lA, bool* okA);
// Only clears the flag.
ets_FloatMat ets_choleskyInvertsDecomposedUpper(const ets_FloatMat& uA, bool* okA);
void ets_householderZeroRowLeftOf(ets_FloatMat& aA, int32 rowA, int32 colA);
void ets_householderZeroColBelowOf(ets_FloatMat& aA, int32 colA, int32 rowA);
// Also hands back V = 2 v / |v|^2 and W = v^T A taken before the update.
void ets_householderZeroColBelowOf(ets_FloatMat& aA, int32 colA, int32 rowA,
                                   ets_FloatMat& vA, ets_FloatMat& wA);
ets_FloatVec ets_solveTriangByBackSubs(ets_FloatMat& uA, ets_FloatVec& bA);

#endif  // KERNEL_COMMON_SRC_TENSOR_DECOMPOSE_H_
