/*
 * Implements dense matrices as arrays of row vectors, written once as a template and instantiated
 * for float and double. Rows are separate objects that may differ in length, so operations that
 * index across rows call checkRect() first. inverse() and both solve() forms pass a copy of the
 * right-hand sides to eliminate(), which turns it into the answer while it works on a private copy
 * of the matrix. The eigenvalue routine instead uses up the upper triangle in place and restores
 * it from the lower one.
 */
#include "Kernel/common/src/Tensor/Mat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/CompactMat.h"
#include "Kernel/common/src/Tensor/MatRows.h"
#include "Kernel/common/src/Tensor/SparseMat.h"

namespace {

// Class names for the error messages, so that one template body can name the type it was
// instantiated for.
template <class Self>
struct Names;
template <>
struct Names<ets_FloatMat> {
  static constexpr const char* kMat = "ets_FloatMat";
  static constexpr const char* kVec = "ets_FloatVec";
  static constexpr const char* kArr = "ebs_FloatArr";
  static constexpr const char* kMatArg = "floatMatA";
};
template <>
struct Names<ets_DoubleMat> {
  static constexpr const char* kMat = "ets_DoubleMat";
  static constexpr const char* kVec = "ets_DoubleVec";
  static constexpr const char* kArr = "ebs_DoubleArr";
  static constexpr const char* kMatArg = "doubleMatA";
};

// Needs loA <= hiA; subMat() ensures it by limiting the offset before it computes the space that
// is left.
template <class T>
T clampTo(T vA, T loA, T hiA) {
  return vA < loA ? loA : (vA > hiA ? hiA : vA);
}

}  // namespace

#define ETS_MAT_TEMPLATE template <class Base, class Self, class V, class ElemArr, uint32 IdA>
#define ETS_MAT ets_MatT<Base, Self, V, ElemArr, IdA>

// Throws at the first row whose length is not the width. The loop starts at row 1 because row 0 is
// what the others are measured against.
ETS_MAT_TEMPLATE
void ETS_MAT::checkRect(const char* whatA) const {
  int32 w = width();
  for (int32 i = 1; i < sizeE; ++i) {
    if (arrPtrE[i].size() != w) {
      throw ert_RangeError("%s %s::%s: row %i has %i elements, the width is %i",
                           Names<Self>::kMat, Names<Self>::kMat, whatA, i,
                           arrPtrE[i].size(), w);
    }
  }
}

// The width comes first here and in the constructor, the height second. Only the shape is set;
// identity() follows with init() to get defined values.
ETS_MAT_TEMPLATE
Self& ETS_MAT::size(int32 widthA, int32 heightA) {
  Base::Arr::size(heightA, false);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].size(widthA, false);
  return self();
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::init(S valueA) {
  int32 w = width();
  for (int32 i = 0; i < sizeE; ++i) {
    // The smaller of the two lengths keeps a short row of a ragged matrix from being overrun;
    // elements of a long row beyond the width stay as they are.
    std::fill_n(arrPtrE[i].arrPtrE, std::min(w, arrPtrE[i].size()), valueA);
  }
  return self();
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::identity(int32 nA) {
  size(nA, nA);
  init(0);
  for (int32 i = 0; i < nA; ++i) at(i, i) = 1;
  return self();
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::diagonal(const V& vA) {
  // vA may be a row of this matrix, which identity() would overwrite before its values are used.
  V copy(vA);
  identity(copy.size());
  for (int32 i = 0; i < copy.size(); ++i) at(i, i) = copy[i];
  return self();
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::row(int32 iA, const ElemArr& arrA) {
  if (iA < 0 || iA >= sizeE) {
    throw ert_RangeError("void %s::row( int32 indexA, const %s& rowA ): index '%i' "
                         "out of range [0, %i]",
                         Names<Self>::kMat, Names<Self>::kArr, iA, sizeE);
  }
  // The length of arrA is not compared with the width, unlike in column(); operations that need
  // equal rows find a difference through checkRect().
  ElemArr& target = arrPtrE[iA];
  target = arrA;
  return self();
}

ETS_MAT_TEMPLATE
V ETS_MAT::column(int32 jA) const {
  if (jA < 0 || jA >= width()) {
    throw ert_RangeError("%s %s::column( int32 indexA ) const: index '%i' out of "
                         "range [0, %i]",
                         Names<Self>::kVec, Names<Self>::kMat, jA, width());
  }
  checkRect("column( int32 indexA ) const");
  V result;
  result.size(sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) result[i] = at(i, jA);
  return result;
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::column(int32 jA, const ElemArr& arrA) {
  if (jA < 0 || jA >= width()) {
    throw ert_RangeError("void %s::column( int32 indexA, const %s& colA ): index "
                         "'%i' out of range [0, %i]",
                         Names<Self>::kMat, Names<Self>::kArr, jA, width());
  }
  if (arrA.size() != sizeE) {
    throw ert_RangeError("void %s::column( int32 indexA, const %s& colA ): "
                         "colA.size() '%i' and height() '%i' differ",
                         Names<Self>::kMat, Names<Self>::kArr, arrA.size(), sizeE);
  }
  // Comes before the first write, so a ragged matrix is refused with no element changed.
  checkRect("column( int32 indexA, ... )");
  for (int32 i = 0; i < sizeE; ++i) at(i, jA) = arrA[i];
  return self();
}

ETS_MAT_TEMPLATE
Self ETS_MAT::subMat(int32 rowsA, int32 colsA, int32 rowOffsetA,
                     int32 colOffsetA) const {
  checkRect("subMat( ... ) const");
  // Offsets and sizes are limited and not refused. With 3 rows, offset 2 and 5 rows asked for, r0
  // = 2 and nr = 1; an offset past the end gives an empty result. A negative offset becomes 0
  // without shortening the count.
  int32 r0 = clampTo(rowOffsetA, 0, sizeE);
  int32 nr = clampTo(rowsA, 0, sizeE - r0);
  int32 c0 = clampTo(colOffsetA, 0, width());
  int32 nc = clampTo(colsA, 0, width() - c0);
  Self result(nc, nr);
  for (int32 i = 0; i < nr; ++i) {
    for (int32 j = 0; j < nc; ++j) result.at(i, j) = at(r0 + i, c0 + j);
  }
  return result;
}

ETS_MAT_TEMPLATE
Self ETS_MAT::transposed() const {
  checkRect("transposed() const");
  // Width and height change places: the result is as wide as this matrix is high.
  Self result(sizeE, width());
  for (int32 i = 0; i < sizeE; ++i) {
    for (int32 j = 0; j < width(); ++j) result.at(j, i) = at(i, j);
  }
  return result;
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::reorderRows(const ebs_IntArr& orderA) {
  // The whole order is checked before a row moves, so a bad index leaves the matrix unchanged. An
  // index may occur twice, and an order shorter than the height leaves the remaining rows in
  // place.
  for (int32 i = 0; i < orderA.size(); ++i) {
    if (orderA[i] < 0 || orderA[i] >= sizeE || i >= sizeE) {
      throw ert_RangeError("%s& %s::reorderRows( const ebs_IntArr& indexArrA ): "
                           "index %i at position %i is outside [0, %i]",
                           Names<Self>::kMat, Names<Self>::kMat, orderA[i], i,
                           sizeE - 1);
    }
  }
  // Rows are taken from a copy because earlier steps overwrite them: with the order 1, 0 the
  // second step needs the old row 0.
  Self copy(self());
  for (int32 i = 0; i < orderA.size(); ++i) arrPtrE[i] = copy.arrPtrE[orderA[i]];
  return self();
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::reorderCols(const ebs_IntArr& orderA) {
  // Columns are read from the copy for the same reason as in reorderRows(); the two column() calls
  // do the range checks.
  Self copy(self());
  for (int32 i = 0; i < orderA.size(); ++i) {
    V c = copy.column(orderA[i]);
    column(i, c);
  }
  return self();
}

ETS_MAT_TEMPLATE
Self ETS_MAT::operator+(const Self& mA) const {
  Self copy(self());
  return copy += mA;
}

ETS_MAT_TEMPLATE
Self ETS_MAT::operator-(const Self& mA) const {
  Self copy(self());
  return copy -= mA;
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::operator+=(const Self& mA) {
  // Runs over the rows both matrices have; further rows of a higher left side stay unchanged.
  for (int32 i = 0; i < sizeE && i < mA.sizeE; ++i) arrPtrE[i] += mA.arrPtrE[i];
  return self();
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::operator-=(const Self& mA) {
  for (int32 i = 0; i < sizeE && i < mA.sizeE; ++i) arrPtrE[i] -= mA.arrPtrE[i];
  return self();
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::operator*=(S fA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] *= fA;
  return self();
}

ETS_MAT_TEMPLATE
Self ETS_MAT::operator*(S fA) const {
  Self copy(self());
  return copy *= fA;
}

ETS_MAT_TEMPLATE
V ETS_MAT::operator*(const V& vA) const {
  checkRect("operator*( const vector& ) const");
  // A vector longer than the width is accepted; only one too short for the rows is refused.
  if (vA.size() < width()) {
    throw ert_RangeError("%s %s::operator*( const %s& vecA ) const: vector size %i "
                         "is below the width %i",
                         Names<Self>::kVec, Names<Self>::kMat, Names<Self>::kVec,
                         vA.size(), width());
  }
  V result;
  result.size(sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) result[i] = arrPtrE[i] * vA;
  return result;
}

ETS_MAT_TEMPLATE
Self ETS_MAT::operator*(const Self& bA) const {
  // The inner sizes must agree: 2 rows by 3 columns times 3 rows by 4 columns gives 2 rows by 4
  // columns.
  if (width() != bA.height()) {
    throw ert_Error("%s %s::operator*( const %s& %s ) const: matrix multiplication "
                    "is not possible due to wrong matrix dimensions: this matrix "
                    "is %d x %d, given matrix is %d x %d",
                    Names<Self>::kMat, Names<Self>::kMat, Names<Self>::kMat,
                    Names<Self>::kMatArg, height(), width(), bA.height(),
                    bA.width());
  }
  checkRect("operator*( ... ) const");
  bA.checkRect("operator*( ... ) const");
  Self result(bA.width(), sizeE);
  for (int32 c = 0; c < bA.width(); ++c) {
    // Each column of bA is gathered into one vector once, so that every element of the result is a
    // plain row times vector product.
    V v = bA.column(c);
    for (int32 r = 0; r < sizeE; ++r) result.at(r, c) = arrPtrE[r] * v;
  }
  return result;
}

ETS_MAT_TEMPLATE
bool ETS_MAT::operator==(const Self& mA) const {
  if (sizeE != mA.sizeE) return false;
  for (int32 i = 0; i < sizeE; ++i) {
    if (!(arrPtrE[i] == mA.arrPtrE[i])) return false;
  }
  return true;
}

ETS_MAT_TEMPLATE
bool ETS_MAT::isSymmetric() const {
  if (sizeE == 0) return true;
  if (height() != width()) return false;
  int32 n = width();
  if (n == 0) return true;
  checkRect("isSymmetric() const");
  S lo = at(0, 0), hi = at(0, 0);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) {
      lo = at(i, j) < lo ? at(i, j) : lo;
      hi = at(i, j) > hi ? at(i, j) : hi;
    }
  }
  // Noise is measured against the spread of the values: a matrix running from -1 to 1 has 2 * 3e-8
  // = 6e-8. Where both mirrored elements exceed it, they may differ by 1e-4 of the larger: 1 and
  // 1.00005 pass, 1 and 1.001 do not.
  S noise = (hi - lo) * static_cast<S>(3e-8f);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) {
      S a = at(i, j), b = at(j, i);
      if (std::fabs(a) > noise && std::fabs(b) > noise &&
          !(std::fabs(a - b) <= S(1e-4) * std::max(std::fabs(a), std::fabs(b)))) {
        return false;
      }
    }
  }
  return true;
}

namespace {

// The right-hand sides an elimination carries: one vector (one element per
// row) or a matrix (a row of any width per row).
template <class V, class Self, class R>
struct Rhs;

// A single vector has no update(): the elimination step gets its elements through element() and
// updates them along with the matrix rows.
template <class V, class Self>
struct Rhs<V, Self, V> {
  typedef typename V::Element S;
  Rhs(V& xA, const ets_MatRowKernels<S>&) : xE(xA) {}
  V& xE;
  void swap(int32 iA, int32 jA) {
    S t = xE[iA];
    xE[iA] = xE[jA];
    xE[jA] = t;
  }
  void scale(int32 iA, S pA) { xE[iA] *= pA; }
  // The elements, for the step to update.
  S* element() { return xE.arrPtrE; }
};

// For several right-hand sides element() is null and eliminate() calls update() row by row after
// each step. Both rows of a pair are handled with the width of one, so the rows must have equal
// lengths.
template <class V, class Self>
struct Rhs<V, Self, Self> {
  typedef typename V::Element S;
  Rhs(Self& xA, const ets_MatRowKernels<S>& kernelsA) : xE(xA), kernelsE(kernelsA) {}
  Self& xE;
  const ets_MatRowKernels<S>& kernelsE;
  S* row(int32 iA) { return xE.arrPtrE[iA].arrPtrE; }
  S* element() { return nullptr; }
  int32 width(int32 iA) const { return xE.arrPtrE[iA].size(); }
  // Swapped in place: no row is copied out.
  void swap(int32 iA, int32 jA) { std::swap_ranges(row(iA), row(iA) + width(iA), row(jA)); }
  // Rows narrower than a register (a few right-hand sides) run the plain
  // expressions in place.
  void scale(int32 iA, S pA) {
    S* x = row(iA);
    const int32 w = width(iA);
    if (w >= 8) {
      kernelsE.scale(x, w, pA);
    } else {
      for (int32 k = 0; k < w; ++k) x[k] = x[k] * pA;
    }
  }
  void update(int32 rA, int32 pivA, S fA) {
    S* x = row(rA);
    const S* p = row(pivA);
    const int32 w = width(rA);
    if (w >= 8) {
      kernelsE.update(x, p, w, fA);
    } else {
      for (int32 k = 0; k < w; ++k) x[k] -= fA * p[k];
    }
  }
};

// The pivot in a row whose largest magnitude is mA: among the live slots
// holding it, the one of the smallest original column.
template <class S>
int32 firstSlotOf(const S* rowA, int32 liveA, S mA, const int32* colAtA) {
  int32 best = -1;
  for (int32 k = 0; k < liveA; ++k) {
    // The exact comparison is sound because mA was found among these same values. Slots are not in
    // column order: with magnitudes 5, 7, 7 in columns 0, 3, 2 the answer is slot 2, which holds
    // column 2.
    if (std::fabs(rowA[k]) == mA && (best < 0 || colAtA[k] < colAtA[best])) best = k;
  }
  return best;
}

}  // namespace

// Full pivoting: each step takes the first largest magnitude in row-major
// order among the rows and columns not yet used, swaps its row into the
// place of its column, scales it and clears its column in every other row.
//
// The working copy lives in one block of padded rows reached through a row
// table, so a swap exchanges two table entries. Only the live (not yet
// pivoted) columns are kept and updated: they are packed at the front of
// each row, a pivoted column's slot taking the last live one, and colAt
// remembers each slot's column for the row-major tie rule. Columns already
// pivoted are never read again, so leaving them out changes no result. The
// next pivot search runs on each candidate row right after its update; the
// rows are visited as two lists, the candidates in row order and the rows
// already pivoted, as every row's update is independent of the others'.
ETS_MAT_TEMPLATE
template <class R>
bool ETS_MAT::eliminate(R& rA) const {
  const int32 n = width();
  // Rows are padded to multiples of 32 bytes, 8 floats or 4 doubles: 10 floats take a stride of
  // 16.
  const int64 pad = 32 / int64(sizeof(S));
  const int64 stride = (int64(n) + pad - 1) / pad * pad;
  // Computed in 64 bits because array sizes are int32: 50000 float columns would need 2.5e9
  // elements, above 2147483647.
  if (stride * n + pad > 0x7fffffff) {
    throw ert_RangeError("%s: a %i x %i matrix is too large to eliminate",
                         Names<Self>::kMat, n, n);
  }
  ElemArr work;
  work.size(int32(stride * n + pad), false);
  S* base = work.arrPtrE;
  // Moves the start up to the next 32-byte boundary, using the pad elements allocated on top. An
  // address 8 bytes past a boundary moves 24 bytes, which is 6 floats.
  base += (32 - reinterpret_cast<uintptr_t>(base) % 32) % 32 / sizeof(S);
  // One bookkeeping block: the column of each live slot, the working row of
  // each row, the candidate rows in order and the rows already pivoted.
  ebs_IntArr book;
  // Four arrays of n entries each share this block: colAt, rowAt, cand and used.
  book.size(4 * n, false);
  int32* colAt = book.arrPtrE;
  int32* rowAt = colAt + n;
  int32* cand = rowAt + n;
  int32* used = cand + n;
  for (int32 i = 0; i < n; ++i) {
    colAt[i] = i;
    rowAt[i] = i;
    cand[i] = i;
    std::copy(arrPtrE[i].arrPtrE, arrPtrE[i].arrPtrE + n, base + i * stride);
  }
  int32 candCount = n, usedCount = 0;
  // Looks rowAt up at every call, so after a swap the same index leads to the other row's memory.
  auto row = [&](int32 iA) { return base + rowAt[iA] * stride; };
  const ets_MatRowKernels<S>& kern = ets_matRowKernels<S>();
  Rhs<V, Self, R> rhs(rA, kern);

  int32 live = n;
  S big = 0;
  int32 irow = -1, slot = -1;
  for (int32 i = 0; i < n; ++i) {
    const S m = kern.absMax(row(i), live);
    // The strict comparison keeps the earliest row on a tie. A matrix of zeros leaves irow at -1,
    // and the first step then returns false.
    if (m > big) {
      big = m;
      irow = i;
    }
  }
  if (irow >= 0) slot = firstSlotOf(row(irow), live, big, colAt);
  for (int32 step = 0; step < n; ++step) {
    // The largest magnitude always stands in its row; a slot not found
    // would only mean a broken search, stopped here rather than followed.
    if (irow < 0 || slot < 0) return false;
    // The pivot row is moved to the index of its column, so at the end row i of the right-hand
    // sides holds unknown i and needs no reordering.
    const int32 icol = colAt[slot];
    // Row icol leaves the candidates: it holds the pivot from now on.
    int32 c = 0;
    while (c < candCount && cand[c] != icol) ++c;
    if (c == candCount) return false;
    // Closes the gap without reordering: the candidates must stay in row order for the tie rule.
    // std::copy allows the overlap because the target begins before the source.
    std::copy(cand + c + 1, cand + candCount, cand + c);
    --candCount;
    if (irow != icol) {
      // The matrix rows change places through the table, but the right-hand sides have no such
      // table and are swapped themselves. The old row icol now stands at irow and stays a
      // candidate.
      std::swap(rowAt[irow], rowAt[icol]);
      rhs.swap(irow, icol);
    }
    S* piv = row(icol);
    const S p = S(1) / piv[slot];
    const int32 last = live - 1;
    kern.scale(piv, live, p);
    // Set outright because x * (1 / x) may round to a value next to 1.
    piv[slot] = 1;
    rhs.scale(icol, p);
    const ets_MatStep<S> pass{base, stride, rowAt, cand, candCount, used,
                              usedCount, icol, slot, live, rhs.element()};
    // Updates the other rows and returns the row of the next pivot, with its magnitude in big; a
    // negative row means there is none. The search is part of the update, so big must not be
    // changed in between.
    irow = kern.step(pass, &big);
    // The pivot row is packed by hand, and only now, since the step still needed its elements in
    // their old slots.
    piv[slot] = piv[last];
    if constexpr (!std::is_same<R, V>::value) {
      // Each row's factor waits in its freed last slot.
      for (int32 r = 0; r < n; ++r) {
        if (r != icol) rhs.update(r, icol, row(r)[last]);
      }
    }
    used[usedCount++] = icol;
    // Has to mirror the move made in the rows. With 4 live slots and the pivot in slot 1, the
    // column of slot 3 moves to slot 1 and 3 slots stay live.
    colAt[slot] = colAt[last];
    live = last;
    // The winning row is not touched again in this step.
    if (irow >= 0) slot = firstSlotOf(row(irow), live, big, colAt);
  }
  return true;
}

ETS_MAT_TEMPLATE
Self ETS_MAT::inverse(bool* okA) const {
  if (height() != width()) {
    throw ert_Error("%s %s::inverse( bool* successPtrA ) const: not a square matrix",
                    Names<Self>::kMat, Names<Self>::kMat);
  }
  if (width() == 0) {
    throw ert_Error("%s %s::inverse( bool* successPtrA ) const: matrix size is zero",
                    Names<Self>::kMat, Names<Self>::kMat);
  }
  checkRect("inverse( bool* successPtrA ) const");
  Self r;
  // Eliminating against the identity turns it into the inverse.
  r.identity(width());
  bool ok = eliminate(r);
  // A caller that passes no flag is not told of a singular matrix; r then holds what the
  // elimination had reached when it stopped.
  if (okA != nullptr) *okA = ok;
  return r;
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::invert(bool* okA) {
  bool ok = false;
  Self r = inverse(&ok);
  // The matrix is replaced only on success; a singular one keeps its values.
  if (ok) self() = r;
  if (okA != nullptr) *okA = ok;
  return self();
}

ETS_MAT_TEMPLATE
V ETS_MAT::solve(const V& bA, bool* okA) const {
  // The signature is spelled out only on the way to an error.
  auto fail = [](const char* whatA) {
    throw ert_Error("%s %s::solve( const %s& vecA, bool* successPtrA ) const: %s",
                    Names<Self>::kVec, Names<Self>::kMat, Names<Self>::kVec, whatA);
  };
  // fail() throws, so each test may rely on the ones before it.
  if (height() != width()) fail("not a square matrix");
  if (width() == 0) fail("matrix size is zero");
  if (width() != bA.size()) fail("matrix size differs from vector size");
  checkRect("solve( ... ) const");
  // Starts as the right-hand side and is turned into the solution in place, leaving bA unchanged.
  V x(bA);
  bool ok = eliminate(x);
  if (okA != nullptr) *okA = ok;
  return x;
}

ETS_MAT_TEMPLATE
Self ETS_MAT::solve(const Self& bA, bool* okA) const {
  auto fail = [](const char* whatA) {
    throw ert_Error("%s %s::solve( const %s& matA, bool* successPtrA ) const: %s",
                    Names<Self>::kMat, Names<Self>::kMat, Names<Self>::kMat, whatA);
  };
  if (height() != width()) fail("not a square matrix");
  if (width() == 0) fail("matrix size is zero");
  if (width() != bA.height()) fail("matrix size differs from the height of the right-hand sides");
  checkRect("solve( ... ) const");
  // The right-hand sides need equal rows too, because row swaps and updates use one row's width
  // for both.
  bA.checkRect("solve( ... ) const");
  Self x(bA);
  bool ok = eliminate(x);
  if (okA != nullptr) *okA = ok;
  return x;
}

ETS_MAT_TEMPLATE
void ETS_MAT::jacobiRotate(Self& mA, int32 iA, int32 jA, int32 kA, int32 lA, S sA,
                           S tauA) const {
  // Both elements are read before either is written. With tau = s / (1 + c) the formulas equal c *
  // g - s * h and c * h + s * g, written as small corrections to the old values.
  S g = mA.at(iA, jA);
  S h = mA.at(kA, lA);
  mA.at(iA, jA) = g - sA * (h + g * tauA);
  mA.at(kA, lA) = h + sA * (g - h * tauA);
}

ETS_MAT_TEMPLATE
Self& ETS_MAT::copyLowerTriangle() {
  // Needs at least as many rows as columns; the caller has checked that the matrix is square.
  for (int32 i = 1; i < width(); ++i) {
    for (int32 j = 0; j < i; ++j) at(j, i) = at(i, j);
  }
  return self();
}

ETS_MAT_TEMPLATE
typename ETS_MAT::S ETS_MAT::sumOfUpperTriangle() const {
  // Adds magnitudes, so elements of opposite sign cannot cancel: the sum is 0 only when each
  // element above the diagonal is 0.
  S sum = 0;
  int32 w = width();
  for (int32 i = 0; i < w; ++i) {
    for (int32 j = i + 1; j < w; ++j) sum += std::fabs(at(i, j));
  }
  return sum;
}

// Jacobi's method for a symmetric matrix. Column k of vectorsA belongs to valuesA[k], and the
// pairs are not sorted. Rotations write only above the diagonal, and the diagonal itself is
// carried in valuesA, so copying the lower triangle back restores a symmetric input.
ETS_MAT_TEMPLATE
void ETS_MAT::extractOrthonormalEigenspace(Self& vectorsA, ElemArr& valuesA) {
  const std::string sig = std::string("void ") + Names<Self>::kMat +
                          "::extractOrthonormalEigenspace( " + Names<Self>::kMat +
                          "& eigenVectorMatA, " + Names<Self>::kArr +
                          "& eigenValueArrA ): ";
  if (height() != width()) {
    throw ert_Error("%smatrix is not square but %d x %d", sig.c_str(), height(),
                    width());
  }
  checkRect("extractOrthonormalEigenspace( ... )");
  int32 n = width();
  // vectorsA must be another object than this matrix, whose diagonal is read two lines further
  // down.
  vectorsA.identity(n);
  valuesA.size(n, false);
  for (int32 i = 0; i < n; ++i) valuesA[i] = at(i, i);
  for (int32 sweep = 1; sweep <= 30; ++sweep) {
    S sm = sumOfUpperTriangle();
    if (sm == 0) {
      copyLowerTriangle();
      return;
    }
    // The first three sweeps rotate only the larger elements: with n = 2 and a sum of 1 the limit
    // is 1 / 20 = 0.05. Later sweeps take every nonzero element.
    S threshold = sweep < 4 ? sm / static_cast<S>(5.0f * n * n) : S(0);
    for (int32 p = 0; p < n - 1; ++p) {
      for (int32 q = p + 1; q < n; ++q) {
        S g = S(100) * std::fabs(at(p, q));
        S sp = valuesA[p] + g;
        S sq = valuesA[q] + g;
        if (sp == std::fabs(valuesA[p]) && sq == std::fabs(valuesA[q])) {
          at(p, q) = 0;
          continue;
        }
        // An element that passes is not 0, so the division by it below is defined. Written as a
        // negation, the test also skips a NaN.
        if (!(std::fabs(at(p, q)) > threshold)) continue;
        S h = valuesA[q] - valuesA[p];
        S t;
        S hg = h + g;
        if (hg == std::fabs(h)) {
          t = at(p, q) / h;
        } else {
          // Takes the smaller of the two possible rotations. For the diagonal 2, 2 and the element
          // 1: theta = 0 and t = 1, so the values move by 1 to 1 and 3.
          double theta = 0.5 * static_cast<double>(h) / static_cast<double>(at(p, q));
          double tt = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
          t = static_cast<S>(theta < 0 ? -tt : tt);
        }
        S c = static_cast<S>(1.0 / std::sqrt(static_cast<double>(t) * t + 1.0));
        S s = t * c;
        S tau = s / (S(1) + c);
        // h is used again, now as the amount that moves from one value to the other; their sum
        // stays the same.
        h = t * at(p, q);
        at(p, q) = 0;
        valuesA[p] -= h;
        valuesA[q] += h;
        // The first three loops cover the remaining elements of rows and columns p and q, split so
        // that the row index stays below the column index. The fourth applies the same rotation to
        // the eigenvectors.
        for (int32 j = 0; j < p; ++j) jacobiRotate(self(), j, p, j, q, s, tau);
        for (int32 j = p + 1; j < q; ++j) jacobiRotate(self(), p, j, j, q, s, tau);
        for (int32 j = q + 1; j < n; ++j) jacobiRotate(self(), p, j, q, j, s, tau);
        for (int32 j = 0; j < n; ++j) jacobiRotate(vectorsA, j, p, j, q, s, tau);
      }
    }
  }
  // Thirty sweeps have run and none began with a sum of 0. The values reached so far are kept, and
  // the matrix is restored as on the normal way out.
  ert_warning("%salgorithm is not convergent after %d sweeps; stopping", sig.c_str(),
              31);
  copyLowerTriangle();
}

ETS_MAT_TEMPLATE
esm_InStream& ETS_MAT::read(esm_InStream& inA) {
  ebs_ClassId ahead;
  ahead.peek(inA);
  // Two stored forms are accepted: one beginning with this class's id, left to the base class, and
  // a bare count followed by the rows.
  if (ahead.idE == IdA) {
    Base::read(inA);
  } else {
    if (inA.text()) inA.check("size =");
    int32 count = 0;
    inA.read(count);
    if (count < 0) {
      inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): negative row "
                     "count %i",
                     Names<Self>::kMat, count);
    }
    Base::Arr::size(0, false);
    if (inA.text()) inA.check("(");
    for (int32 i = 0; i < count; ++i) {
      if (inA.text() && i > 0) inA.check(",");
      // Binary data has no separators to fail on, so the end of the stream is tested before each
      // row.
      if (!inA.text() && inA._eof()) {
        inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): stored data "
                       "ends before row %i of %i",
                       Names<Self>::kMat, i + 1, count);
      }
      // Grows by one row at a time and keeps those already read, so a count far above the stored
      // data ends in a parse error and not in one huge allocation.
      Base::Arr::size(i + 1, true);
      arrPtrE[i].read(inA);
    }
    if (inA.text()) inA.check(")");
  }
  // Applies to both stored forms: a matrix that has been read is rectangular.
  for (int32 i = 1; i < sizeE; ++i) {
    if (arrPtrE[i].size() != arrPtrE[0].size()) {
      inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): row %i has %i "
                     "elements, row 0 has %i",
                     Names<Self>::kMat, i, arrPtrE[i].size(), arrPtrE[0].size());
    }
  }
  return inA;
}

// The members are defined only in this source, so the two element types are instantiated here for
// the rest of the program.
template class ets_MatT<ets_FloatVecArr, ets_FloatMat, ets_FloatVec, ebs_FloatArr,
                        ets_FLOAT_MAT_ID>;
template class ets_MatT<ets_DoubleVecArr, ets_DoubleMat, ets_DoubleVec, ebs_DoubleArr,
                        ets_DOUBLE_MAT_ID>;

ebs_Object& ets_FloatMat::operator=(const ebs_Object& objectA) {
  if (objectA.is(ets_FLOAT_MAT_ID)) {
    if (const ets_FloatMat* m = dynamic_cast<const ets_FloatMat*>(&objectA)) {
      return operator=(*m);
    }
  }
  // Sparse and compact matrices write their dense form straight into this one.
  if (objectA.is(ets_SPARSE_MAT_ID)) {
    if (auto* s = dynamic_cast<const ets_SparseMat*>(&objectA)) {
      s->exportIt(*this);
      return *this;
    }
  }
  if (objectA.is(ets_COMPACT_MAT_ID)) {
    if (auto* c = dynamic_cast<const ets_CompactMat*>(&objectA)) {
      c->exportIt(*this);
      return *this;
    }
  }
  if (objectA.is(ets_DOUBLE_MAT_ID)) {
    if (const ets_DoubleMat* d = dynamic_cast<const ets_DoubleMat*>(&objectA)) {
      ets_DoubleMat copy(*d);
      Arr::size(copy.height(), false);
      for (int32 i = 0; i < sizeE; ++i) {
        // The cast selects the row's converting assignment, since source and target rows differ in
        // element type.
        static_cast<ebs_Object&>(arrPtrE[i]) = copy[i];
      }
      return *this;
    }
  }
  throwCannotConvert(
      "ebs_Object& ets_FloatMat::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

// Accepts double matrices only; unlike the float class it has no conversion from the other element
// type or from sparse and compact forms.
ebs_Object& ets_DoubleMat::operator=(const ebs_Object& objectA) {
  if (objectA.is(ets_DOUBLE_MAT_ID)) {
    if (const ets_DoubleMat* m = dynamic_cast<const ets_DoubleMat*>(&objectA)) {
      return operator=(*m);
    }
  }
  throwCannotConvert(
      "ebs_Object& ets_DoubleMat::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

ets_FloatMat operator*(float fA, const ets_FloatMat& mA) { return mA * fA; }
ets_DoubleMat operator*(double fA, const ets_DoubleMat& mA) { return mA * fA; }
ets_FloatMat operator-(const ets_FloatMat& mA) { return mA * -1.0f; }
ets_DoubleMat operator-(const ets_DoubleMat& mA) { return mA * -1.0; }
