#ifndef KERNEL_COMMON_SRC_STATISTICS_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_STATISTICS_FUNCTIONS_H_

#include "Kernel/common/src/Basic/DoubleArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/Vec.h"

// Dense linear algebra on float matrices. Every step is fixed: values are
// stored in float, the eigenvalue iteration, the tridiagonal solves,
// Rayleigh quotients and residuals run in double, and every iteration has a
// fixed bound and returns its last state without notice. Random starts are
// seeded from the input, so equal inputs give equal bits on any thread.
//
// Eigenvector results hold one vector per ROW; only est_svd returns its
// right singular vectors as columns.
//
// Shape errors throw before any output changes: the documented texts as
// ert_Error, the checks that guard memory (non-square or ragged input,
// compact arrays of the wrong length, negative windows) as ert_RangeError.

// A divisor guard: |x| below the float 1e-20 becomes +1e-20 for x > 0 and
// -1e-20 otherwise (so 0 and -0 give -1e-20).
float est_invSat(float xA);
double est_invSat(double xA);

// Modified Gram-Schmidt over the rows, in place; a dependent row becomes 0.
void est_orthnorm(ets_FloatMat& mA);

// Crout LU with row pivoting: P * aA = L * U with L's unit diagonal not
// stored, luA holding L below and U on and above the diagonal and permA[i]
// the row of aA that became row i. Pivots below 1e-20 invert as +-1e20.
void est_luDecomposition(const ets_FloatMat& aA, ets_FloatMat& luA,
                         ebs_IntArr& permA);

// Householder tridiagonalisation in place; qA (when given) receives the
// orthogonal Q with input = Q * T * Q^T.
void est_symTriDiag(ets_FloatMat& aA, ets_FloatMat* qA);

// Eigenvalues of a symmetric tridiagonal matrix by shifted QR in banded
// storage, in position order (not sorted); at most 30 n + 1 steps.
void est_symTriDiagEigenValues(const ets_FloatMat& tA, ebs_FloatArr& eigA);

// The compact tridiagonal form: d0, e0, d1, e1, ..., d(n-1) (2n - 1 values).
void est_compactTriDiagSymMat(const ets_FloatMat& tA, ebs_FloatArr& cA);
// y = T x (the float form in float, the double form in double).
void est_compactTriDiagSymMap(const ebs_FloatArr& cA, const ets_FloatVec& xA,
                              ets_FloatVec& yA);
void est_compactTriDiagSymMap(const ebs_FloatArr& cA, const ets_DoubleVec& xA,
                              ets_DoubleVec& yA);
// LU of T - shift I as triples (l, u, e) per row, 3n doubles.
void est_compactLuDecomposition(const ebs_FloatArr& cA, float shiftA,
                                ebs_DoubleArr& luA);
// x = (T - shift I)^-1 b from the compact LU.
void est_luInvMap(const ebs_DoubleArr& luA, const ets_DoubleVec& bA,
                  ets_DoubleVec& xA);

// nA components from successive Park-Miller steps, each the step's value
// minus 0.5; returns the last seed.
double est_createRndVec(int32 nA, double seedA, ets_FloatVec& vA);

// Inverse iteration for each value estimate: row k of vA belongs to
// valsA[k], the returned array holds the refined values. Vectors that no
// value owns are completed from random starts (null space or cluster).
ebs_FloatArr est_symTriDiagEigenVectors(const ets_FloatMat& tA,
                                        const ebs_FloatArr& valsA,
                                        ets_FloatMat& vA);
// As above without completion: only accepted vectors come back, compactly,
// with their values.
ebs_FloatArr est_stableSymTriDiagEigenVectors(const ets_FloatMat& tA,
                                              const ebs_FloatArr& valsA,
                                              ets_FloatMat& vA);

// Eigenvalues by decreasing magnitude, signs kept.
void est_symEigenValues(const ets_FloatMat& aA, ebs_FloatArr& eigA);

// Eigenvalues by decreasing magnitude from position firstA on, at most
// countA of them (-1: all), and their eigenvectors as rows. The destructive
// forms leave the input holding its tridiagonal form.
void est_symSvd(const ets_FloatMat& aA, ebs_FloatArr& sA, ets_FloatMat& vA,
                int32 firstA, int32 countA);
void est_destructiveSymSvd(ets_FloatMat& aA, ebs_FloatArr& sA, ets_FloatMat& vA,
                           int32 firstA, int32 countA);
// For a positive semi-definite matrix: values clamped at 0, descending; the
// zeroTailA smallest are forced to 0.
void est_gramSvd(const ets_FloatMat& gA, ebs_FloatArr& sA, ets_FloatMat& vA,
                 int32 firstA, int32 countA);
void est_destructiveGramSvd(ets_FloatMat& gA, ebs_FloatArr& sA,
                            ets_FloatMat& vA, int32 firstA, int32 countA,
                            int32 zeroTailA);

// A = U diag(s) V^T through the Gram matrix: U m x n, s descending and never
// negative, V n x n with the right singular vectors as COLUMNS. Columns of U
// whose value is at most 1e-10 are zero.
void est_svd(const ets_FloatMat& aA, ets_FloatMat& uA, ebs_FloatArr& sA,
             ets_FloatMat& vA);

// Replaces mA (m x n) by its pseudo-inverse (n x m), dropping singular
// values at most toleranceA * max(s).
void est_invert(ets_FloatMat& mA, float toleranceA);

// x = V diag(d+) U^T b from a decomposition by est_svd.
ets_FloatVec est_solution(const ets_FloatVec& bA, const ets_FloatMat& uA,
                          const ebs_FloatArr& dA, const ets_FloatMat& vA,
                          float toleranceA);
ets_FloatVec est_solution(const ets_FloatVec& bA, const ets_FloatMat& aA,
                          float toleranceA);

#endif  // KERNEL_COMMON_SRC_STATISTICS_FUNCTIONS_H_
