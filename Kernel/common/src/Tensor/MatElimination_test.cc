// The elimination behind inverse() and solve() against the loop it replaced
// (kept below as the oracle), bit for bit, at every vector level; and the
// allocations one elimination makes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <type_traits>

#include "Kernel/common/src/Runtime/Simd.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/MatRows.h"
#include "gtest/gtest.h"

// Counts the allocations of this test binary while countingG is set.
namespace {
bool countingG = false;
int allocationsG = 0;
}  // namespace

void* operator new(std::size_t sizeA) {
  if (countingG) ++allocationsG;
  void* p = std::malloc(sizeA == 0 ? 1 : sizeA);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t sizeA) { return operator new(sizeA); }
// GCC takes the malloc inside operator new for the caller's allocation
// function and reports the free as mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* pA) noexcept { std::free(pA); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
void operator delete[](void* pA) noexcept { operator delete(pA); }
void operator delete(void* pA, std::size_t) noexcept { operator delete(pA); }
void operator delete[](void* pA, std::size_t) noexcept { operator delete(pA); }

namespace {

using kernel_testing::errorText;

// The elimination as it was: the pivot search over every column of every
// row not yet used, rows copied out to be swapped, every column updated,
// one right-hand side (a vector or the identity's rows) at a time.
template <class M, class R>
bool oldEliminate(M& aA, R& rA) {
  typedef typename M::S S;
  typedef typename std::remove_reference<decltype(aA[0])>::type V;
  int32 n = aA.width();
  ebs_IntArr mark;
  mark.size(n, false);
  for (int32 i = 0; i < n; ++i) mark[i] = 0;
  for (int32 step = 0; step < n; ++step) {
    S big = 0;
    int32 irow = -1, icol = -1;
    for (int32 i = 0; i < n; ++i) {
      if (mark[i] == 1) continue;
      for (int32 j = 0; j < n; ++j) {
        if (mark[j] != 0) continue;
        if (std::fabs(aA[i][j]) > big) {
          big = std::fabs(aA[i][j]);
          irow = i;
          icol = j;
        }
      }
    }
    if (irow < 0) return false;
    mark[icol] += 1;
    if (irow != icol) {
      V t = aA[irow];
      aA[irow] = aA[icol];
      aA[icol] = t;
      if constexpr (std::is_same<R, V>::value) {
        S u = rA[irow];
        rA[irow] = rA[icol];
        rA[icol] = u;
      } else {
        V u = rA[irow];
        rA[irow] = rA[icol];
        rA[icol] = u;
      }
    }
    S p = S(1) / aA[icol][icol];
    aA[icol] *= p;
    if constexpr (std::is_same<R, V>::value) {
      rA[icol] *= p;
    } else {
      rA[icol] *= p;
    }
    for (int32 r = 0; r < n; ++r) {
      if (r == icol) continue;
      S f = aA[r][icol];
      for (int32 k = 0; k < n; ++k) aA[r][k] -= f * aA[icol][k];
      if constexpr (std::is_same<R, V>::value) {
        rA[r] -= f * rA[icol];
      } else {
        for (int32 k = 0; k < rA[r].size(); ++k) rA[r][k] -= f * rA[icol][k];
      }
    }
  }
  return true;
}

// Bits equal; with nanSameA any two not-a-numbers count as equal (their
// payloads follow the compiler's operand order, not the algorithm).
template <class S>
bool sameBits(S aA, S bA, bool nanSameA) {
  if (nanSameA && std::isnan(aA) && std::isnan(bA)) return true;
  return std::memcmp(&aA, &bA, sizeof(S)) == 0;
}

template <class Arr>
std::string firstDifference(const Arr& aA, const Arr& bA, bool nanSameA) {
  if (aA.size() != bA.size()) return "sizes differ";
  for (int32 i = 0; i < aA.size(); ++i) {
    if (!sameBits(aA[i], bA[i], nanSameA)) {
      return "element " + std::to_string(i) + ": " + std::to_string(aA[i]) + " vs " +
             std::to_string(bA[i]);
    }
  }
  return "";
}

template <class M>
std::string firstDifferenceM(const M& aA, const M& bA, bool nanSameA) {
  if (aA.height() != bA.height()) return "heights differ";
  for (int32 i = 0; i < aA.height(); ++i) {
    std::string d = firstDifference(aA[i], bA[i], nanSameA);
    if (!d.empty()) return "row " + std::to_string(i) + ", " + d;
  }
  return "";
}

// Matrices that exercise every branch of the pivot search: kinds 0 normal,
// 1 small integers (ties everywhere, exact zeros, often singular), 2 a
// zero column (fails part way), 3 a row the sum of two others, 4 values
// over a wide exponent range, 5 a few infinities and not-a-numbers.
template <class M>
M randomMat(int32 nA, int kindA, std::mt19937& genA) {
  typedef typename M::S S;
  std::normal_distribution<double> normal;
  std::uniform_int_distribution<int> small(-3, 3);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::uniform_int_distribution<int> at(0, nA - 1);
  M m(nA, nA);
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      double x = normal(genA);
      if (kindA == 1) x = small(genA);
      if (kindA == 4) x = std::ldexp(x, exponent(genA));
      m[i][j] = static_cast<S>(x);
    }
  }
  if (kindA == 2) {
    const int32 c = at(genA);
    for (int32 i = 0; i < nA; ++i) m[i][c] = 0;
  }
  if (kindA == 3 && nA >= 3) {
    for (int32 j = 0; j < nA; ++j) m[nA - 1][j] = m[0][j] + m[1][j];
  }
  if (kindA == 5) {
    const S special[3] = {std::numeric_limits<S>::infinity(),
                          -std::numeric_limits<S>::infinity(),
                          std::numeric_limits<S>::quiet_NaN()};
    for (int k = 0; k < 3; ++k) m[at(genA)][at(genA)] = special[k];
  }
  return m;
}

const ert_SimdLevel kLevelsG[] = {ert_SIMD_PORTABLE, ert_SIMD_SSE2, ert_SIMD_AVX2};

template <class M, class V>
void checkAgainstOld(const char* nameA) {
  std::mt19937 gen(20261218);
  std::normal_distribution<double> normal;
  const int32 sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 15, 16, 17, 23, 31,
                         32, 33, 40, 64, 68, 69, 100};
  int failures = 0, cases = 0;
  for (int32 n : sizes) {
    for (int kind = 0; kind < 6; ++kind) {
      const M a = randomMat<M>(n, kind, gen);
      V b;
      b.size(n, false);
      for (int32 i = 0; i < n; ++i) b[i] = static_cast<typename M::S>(normal(gen));
      M b3(3, n);
      for (int32 i = 0; i < n; ++i) {
        for (int32 j = 0; j < 3; ++j) b3[i][j] = static_cast<typename M::S>(normal(gen));
      }
      // The oracle: inverse, one vector, and each column of b3 on its own.
      M oldA(a), oldR;
      oldR.identity(n);
      const bool oldInvOk = oldEliminate(oldA, oldR);
      M oldB(a);
      V oldX(b);
      const bool oldSolveOk = oldEliminate(oldB, oldX);
      V oldCols[3];
      for (int32 j = 0; j < 3; ++j) {
        M c(a);
        oldCols[j] = b3.column(j);
        EXPECT_EQ(oldEliminate(c, oldCols[j]), oldSolveOk);
      }
      const bool nanSame = kind == 5;
      for (ert_SimdLevel level : kLevelsG) {
        ert_ScopedSimdLevel cap(level);
        SCOPED_TRACE(std::string(nameA) + " n " + std::to_string(n) + " kind " +
                     std::to_string(kind) + " level " + std::to_string(level));
        ++cases;
        bool ok = !oldInvOk;
        const M r = a.inverse(&ok);
        EXPECT_EQ(ok, oldInvOk);
        std::string d = firstDifferenceM(r, oldR, nanSame);
        EXPECT_EQ(d, "") << "inverse";
        ok = !oldSolveOk;
        const V x = a.solve(b, &ok);
        EXPECT_EQ(ok, oldSolveOk);
        std::string dx = firstDifference(x, oldX, nanSame);
        EXPECT_EQ(dx, "") << "solve";
        ok = !oldSolveOk;
        const M x3 = a.solve(b3, &ok);
        EXPECT_EQ(ok, oldSolveOk);
        std::string d3;
        for (int32 j = 0; j < 3 && d3.empty(); ++j) {
          d3 = firstDifference(x3.column(j), oldCols[j], nanSame);
        }
        EXPECT_EQ(d3, "") << "solve of three columns";
        if (!d.empty() || !dx.empty() || !d3.empty()) ++failures;
        if (failures > 5) return;
      }
    }
  }
  EXPECT_EQ(cases, 22 * 6 * 3);
}

TEST(MatEliminationTest, FloatResultsEqualTheOldLoopAtEveryLevel) {
  ets_init();
  checkAgainstOld<ets_FloatMat, ets_FloatVec>("float");
}

TEST(MatEliminationTest, DoubleResultsEqualTheOldLoopAtEveryLevel) {
  ets_init();
  checkAgainstOld<ets_DoubleMat, ets_DoubleVec>("double");
}

// The row loops on their own, against the plain expressions, over every
// length up to a few registers and every offset (the tails and unaligned
// rows of a packed working copy).
template <class S>
void checkRowKernels() {
  std::mt19937 gen(7);
  std::normal_distribution<S> normal;
  for (ert_SimdLevel level : kLevelsG) {
    const ets_MatRowKernels<S>& k = ets_matRowKernels<S>(level);
    for (int32 n = 0; n <= 37; ++n) {
      for (int32 off = 0; off < 3; ++off) {
        S row[48], piv[48], want[48];
        for (int32 i = 0; i < 48; ++i) {
          row[i] = normal(gen);
          piv[i] = normal(gen);
        }
        if (n > 2) row[off + n / 2] = std::numeric_limits<S>::quiet_NaN();
        const S f = normal(gen);
        S wantMax = 0;
        for (int32 i = 0; i < 48; ++i) want[i] = row[i];
        for (int32 i = off; i < off + n; ++i) {
          want[i] -= f * piv[i];
          if (std::fabs(want[i]) > wantMax) wantMax = std::fabs(want[i]);
        }
        k.update(row + off, piv + off, n, f);
        for (int32 i = 0; i < 48; ++i) {
          ASSERT_TRUE(sameBits(row[i], want[i], true)) << level << " " << n << " " << i;
        }
        EXPECT_TRUE(sameBits(k.absMax(row + off, n), wantMax, false)) << level << " " << n;
        k.scale(row + off, n, f);
        for (int32 i = off; i < off + n; ++i) want[i] = want[i] * f;
        for (int32 i = 0; i < 48; ++i) ASSERT_TRUE(sameBits(row[i], want[i], true));
      }
    }
  }
}

TEST(MatEliminationTest, RowLoopsEqualThePlainExpressions) {
  checkRowKernels<float>();
  checkRowKernels<double>();
}

TEST(MatEliminationTest, AllocatesOnlyTheCopyTheResultAndTheBookkeeping) {
  ets_init();
  std::mt19937 gen(5);
  for (int32 n : {1, 9, 68}) {
    const ets_FloatMat a = randomMat<ets_FloatMat>(n, 0, gen);
    ets_FloatVec b;
    b.size(n, false);
    b.init(1);
    ets_FloatMat b2(2, n);
    b2.init(1);
    bool ok = false;
    // The working copy and the bookkeeping array, then the result: one
    // block for a vector; the row array and every row for a matrix.
    allocationsG = 0;
    countingG = true;
    ets_FloatVec x = a.solve(b, &ok);
    countingG = false;
    EXPECT_TRUE(ok);
    EXPECT_EQ(allocationsG, 3) << n;
    allocationsG = 0;
    countingG = true;
    ets_FloatMat x2 = a.solve(b2, &ok);
    countingG = false;
    EXPECT_EQ(allocationsG, 2 + 1 + n) << n;
    allocationsG = 0;
    countingG = true;
    ets_FloatMat inv = a.inverse(&ok);
    countingG = false;
    EXPECT_EQ(allocationsG, 2 + 1 + n) << n;
  }
}

TEST(MatEliminationTest, MatrixRightHandSides) {
  ets_init();
  ets_FloatMat a(2, 2);
  a[0][0] = 2;
  a[0][1] = 0;
  a[1][0] = 0;
  a[1][1] = 4;
  ets_FloatMat b(2, 2);
  b[0][0] = 2;
  b[0][1] = 4;
  b[1][0] = 2;
  b[1][1] = -8;
  bool ok = false;
  ets_FloatMat x = a.solve(b, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(x[0][0], 1);
  EXPECT_EQ(x[0][1], 2);
  EXPECT_EQ(x[1][0], 0.5f);
  EXPECT_EQ(x[1][1], -2);
  // No columns: nothing to carry, the flag still tells.
  EXPECT_EQ(a.solve(ets_FloatMat(0, 2), &ok).height(), 2);
  EXPECT_TRUE(ok);
  ets_FloatMat singular(2, 2);
  singular.init(1);
  ok = true;
  singular.solve(b, &ok);
  EXPECT_FALSE(ok);
  const char* prefix =
      "ert_Error ets_FloatMat ets_FloatMat::solve( const ets_FloatMat& matA, bool* "
      "successPtrA ) const: ";
  EXPECT_EQ(errorText([&] { ets_FloatMat(3, 2).solve(b, &ok); }),
            std::string(prefix) + "not a square matrix");
  EXPECT_EQ(errorText([&] { ets_FloatMat().solve(b, &ok); }),
            std::string(prefix) + "matrix size is zero");
  EXPECT_EQ(errorText([&] { a.solve(ets_FloatMat(2, 3), &ok); }),
            std::string(prefix) + "matrix size differs from the height of the right-hand sides");
}

}  // namespace
