#ifndef KERNEL_COMMON_SRC_TENSOR_MATROWS_H_
#define KERNEL_COMMON_SRC_TENSOR_MATROWS_H_

#include "Kernel/common/src/Runtime/Simd.h"
#include "Kernel/common/src/Runtime/Types.h"

// The row loops of the matrices' Gauss-Jordan elimination, one table per
// element type and vector level. Every level does, per element, the same
// multiply and the same subtraction in the same order as the plain loop, so
// all levels give the same bits (the build forbids contracting them into
// fused multiply-adds).

// One step over the working copy: the rows sit stride elements apart (a
// whole number of 32-byte registers), row i at rowAt[i] * stride; their
// first live elements are the columns still to be pivoted, and what lies
// past them is free. The pivot row (row icol) is already scaled, with 1 in
// its pivot slot. Every other row r, the candidates of the next pivot
// search (cand, ascending) and the rows already pivoted (used): f = its
// element in the pivot slot; row[k] -= f * pivot[k] for k < live; then the
// last live element moves into the pivot slot. With rhs (one right-hand
// side, an element per row) the step also does rhs[r] -= f * rhs[icol];
// without it f goes into the freed last slot, where the caller finds it
// for its right-hand sides.
template <class S>
struct ets_MatStep {
  S* baseE;
  int64 strideE;
  const int32* rowAtE;
  const int32* candE;
  int32 candCountE;
  const int32* usedE;
  int32 usedCountE;
  int32 icolE;
  int32 slotE;
  int32 liveE;
  S* rhsE;
};

template <class S>
struct ets_MatRowKernels {
  // rowA[k] = rowA[k] * pA for k < nA.
  void (*scale)(S* rowA, int32 nA, S pA);
  // rowA[k] = rowA[k] - fA * pivA[k] for k < nA.
  void (*update)(S* rowA, const S* pivA, int32 nA, S fA);
  // The largest |rowA[k]| for k < nA: 0 when every element is 0 or not a
  // number (those never count).
  S (*absMax)(const S* rowA, int32 nA);
  // The step above. Returns the first candidate (in row order) holding the
  // largest magnitude of the updated candidates, its magnitude in *bigA;
  // -1 and 0 when there is none.
  int32 (*step)(const ets_MatStep<S>& stepA, S* bigA);
};

// The loops of the level ert_simdLevel() reports now.
template <class S>
const ets_MatRowKernels<S>& ets_matRowKernels();

// The loops of one level (a level the CPU lacks gives the widest it has).
template <class S>
const ets_MatRowKernels<S>& ets_matRowKernels(ert_SimdLevel levelA);

#endif  // KERNEL_COMMON_SRC_TENSOR_MATROWS_H_
