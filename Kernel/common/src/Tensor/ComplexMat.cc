/*
 * Implements a complex matrix as an array of row vectors, where arrPtrE[i] is row i and sizeE the
 * number of rows. Because rows are separate vectors their lengths can differ, so operations that
 * rely on a common width call checkRows() or checkSameShape() first. Most arithmetic then goes row
 * by row through ets_ComplexVec, while the matrix product and transposed() fetch columns with
 * column(). Reading and invert() work on a separate matrix and assign it only on success.
 */
#include "Kernel/common/src/Tensor/ComplexMat.h"

#include <utility>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

namespace {

const char* const kReadSignature =
    "esm_InStream& ets_ComplexMat::read( esm_InStream& inA )";

// x = x - y * d, with the parts of the product formed as the elimination
// has always formed them.
void subtractProduct(ebs_Complex& xA, const ebs_Complex& yA, const ebs_Complex& dA) {
  // Both parts are computed before xA changes. For x = 1, y = i, d = i: re = 0 * 0 - 1 * 1 = -1
  // and im = 0, so x becomes 2, which is 1 - i * i.
  float re = dA.reE * yA.reE - dA.imE * yA.imE;
  float im = yA.reE * dA.imE + yA.imE * dA.reE;
  xA.reE -= re;
  xA.imE -= im;
}

}  // namespace

const ebs_ClassId& ets_ComplexMat::pid() const {
  return ebs_classOf<ets_COMPLEX_MAT_ID>();
}

esm_OutStream& ets_ComplexMat::write(esm_OutStream& outA) const {
  // Binary form is the row count followed by the rows, with no separators. Text form adds "size
  // =", parentheses and commas, which read() demands in the same places.
  if (!outA.text()) {
    outA.write(sizeE);
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].write(outA);
    return outA;
  }
  outA.write("size = ");
  outA.write(sizeE);
  outA.write(" (\n");
  for (int32 i = 0; i < sizeE; ++i) {
    if (i > 0) outA.write(",\n");
    arrPtrE[i].write(outA);
  }
  return outA.write(" )");
}

esm_InStream& ets_ComplexMat::read(esm_InStream& inA) {
  if (inA.text()) inA.check("size =");
  int32 count = 0;
  inA.read(count);
  if (count < 0) inA.parseError("%s: negative row count %i", kReadSignature, count);
  // Read aside and grown row by row: a stored count is never trusted with
  // one allocation, and a failed read leaves this matrix as it was.
  ets_ComplexMat stored;
  if (inA.text()) inA.check("(");
  for (int32 i = 0; i < count; ++i) {
    if (inA.text() && i > 0) inA.check(",");
    // Binary data have no separators that would reveal a missing row, so the end of the stream is
    // tested before each one. A count far beyond the data stops here instead of growing the matrix
    // further.
    if (!inA.text() && inA._eof()) {
      inA.parseError("%s: stored data ends before row %i of %i", kReadSignature,
                     i + 1, count);
    }
    // Rows read so far must survive the growth, so the flag is true here; size() and operator=
    // pass false because they refill every row.
    stored.Arr::size(i + 1, true);
    stored.arrPtrE[i].read(inA);
  }
  if (inA.text()) inA.check(")");
  // Rows are stored with their own sizes, so a rectangular shape has to be verified once all are
  // in.
  for (int32 i = 1; i < count; ++i) {
    if (stored.arrPtrE[i].size() != stored.arrPtrE[0].size()) {
      inA.parseError("%s: row %i has %i elements, row 0 has %i", kReadSignature, i,
                     stored.arrPtrE[i].size(), stored.arrPtrE[0].size());
    }
  }
  operator=(stored);
  return inA;
}

void ets_ComplexMat::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ets_ComplexMat::read(const char* fileA) {
  // The kind is detected from the file, so callers need not know which kind write() was given.
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

// Width comes first in the arguments but height first in the error text: size(3, 2) makes 2 rows
// of 3 elements. No element value is set here, which is why identity() calls init() afterwards.
ets_ComplexMat& ets_ComplexMat::size(int32 widthA, int32 heightA) {
  if (widthA < 0 || heightA < 0) {
    throw ert_RangeError(
        "ets_ComplexMat& ets_ComplexMat::size( int32 widthA, int32 heightA ): "
        "negative size %i x %i",
        heightA, widthA);
  }
  Arr::size(heightA, false);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].size(widthA);
  return *this;
}

ets_ComplexMat& ets_ComplexMat::operator=(const ets_ComplexMat& mA) {
  // Assigning a matrix to itself must stop before the resize below, which is not asked to keep the
  // rows.
  if (&mA == this) return *this;
  Arr::size(mA.sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = mA.arrPtrE[i];
  return *this;
}

// Throws at the first row whose length differs from width(), naming the caller through signatureA.
// Row 0 is the yardstick, so matrices with no row or one row pass.
void ets_ComplexMat::checkRows(const char* signatureA) const {
  int32 w = width();
  for (int32 i = 1; i < sizeE; ++i) {
    if (arrPtrE[i].size() != w) {
      throw ert_RangeError("%s: row %i has %i elements, the width is %i", signatureA,
                           i, arrPtrE[i].size(), w);
    }
  }
}

void ets_ComplexMat::checkSameShape(const ets_ComplexMat& mA,
                                    const char* signatureA) const {
  // Both matrices must be rectangular before their widths are compared; otherwise one width would
  // not speak for all rows.
  checkRows(signatureA);
  mA.checkRows(signatureA);
  if (mA.height() != height() || mA.width() != width()) {
    throw ert_RangeError("%s: this matrix is %d x %d, given matrix is %d x %d",
                         signatureA, height(), width(), mA.height(), mA.width());
  }
}

ets_ComplexMat& ets_ComplexMat::operator+=(const ets_ComplexMat& mA) {
  // The check comes before the first row is touched, so a shape mismatch throws with this matrix
  // unchanged.
  checkSameShape(mA,
                 "ets_ComplexMat& ets_ComplexMat::operator+=( const ets_ComplexMat& "
                 "complexMatA )");
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] += mA.arrPtrE[i];
  return *this;
}

ets_ComplexMat& ets_ComplexMat::operator-=(const ets_ComplexMat& mA) {
  checkSameShape(mA,
                 "ets_ComplexMat& ets_ComplexMat::operator-=( const ets_ComplexMat& "
                 "complexMatA )");
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] -= mA.arrPtrE[i];
  return *this;
}

ets_ComplexMat& ets_ComplexMat::operator*=(ebs_Complex cA) {
  // Each row is scaled on its own, so uneven row lengths need no check.
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] *= cA;
  return *this;
}

ets_ComplexMat ets_ComplexMat::operator+(const ets_ComplexMat& mA) const {
  checkSameShape(mA,
                 "ets_ComplexMat ets_ComplexMat::operator+( const ets_ComplexMat& "
                 "complexMatA ) const");
  ets_ComplexMat result(width(), height());
  for (int32 i = 0; i < sizeE; ++i) result.arrPtrE[i] = arrPtrE[i] + mA.arrPtrE[i];
  return result;
}

ets_ComplexMat ets_ComplexMat::operator-(const ets_ComplexMat& mA) const {
  checkSameShape(mA,
                 "ets_ComplexMat ets_ComplexMat::operator-( const ets_ComplexMat& "
                 "complexMatA ) const");
  ets_ComplexMat result(width(), height());
  for (int32 i = 0; i < sizeE; ++i) result.arrPtrE[i] = arrPtrE[i] - mA.arrPtrE[i];
  return result;
}

ets_ComplexMat ets_ComplexMat::operator*(ebs_Complex cA) const {
  ets_ComplexMat result(width(), height());
  for (int32 i = 0; i < sizeE; ++i) result.arrPtrE[i] = arrPtrE[i] * cA;
  return result;
}

ets_ComplexVec ets_ComplexMat::operator*(const ets_ComplexVec& vA) const {
  const char* const kSignature =
      "ets_ComplexVec ets_ComplexMat::operator*( const ets_ComplexVec& "
      "complexVecA ) const";
  checkRows(kSignature);
  // A matrix without rows has no width to compare, so it accepts a vector of any size and yields
  // an empty result.
  if (sizeE > 0 && vA.size() != width()) {
    throw ert_RangeError("%s: vector size %i differs from the width %i", kSignature,
                         vA.size(), width());
  }
  ets_ComplexVec result(sizeE);
  for (int32 i = 0; i < sizeE; ++i) result[i] = arrPtrE[i] * vA;
  return result;
}

ets_ComplexMat ets_ComplexMat::operator*(const ets_ComplexMat& bA) const {
  const char* const kSignature =
      "ets_ComplexMat ets_ComplexMat::operator*( const ets_ComplexMat& complexMatA "
      ") const";
  if (width() != bA.height()) {
    throw ert_Error(
        "%s: matrix multiplication is not possible due to wrong matrix "
        "dimensions: this matrix is %d x %d, given matrix is %d x %d",
        kSignature, height(), width(), bA.height(), bA.width());
  }
  checkRows(kSignature);
  bA.checkRows(kSignature);
  int32 w = bA.width();
  // A 2 x 3 matrix times a 3 x 4 one gives width 4 and height 2, passed in that order.
  ets_ComplexMat product(w, sizeE);
  for (int32 j = 0; j < w; ++j) {
    // The column is gathered once and reused for every row of the left matrix, turning each result
    // element into one row-by-vector product.
    ets_ComplexVec c = bA.column(j);
    for (int32 i = 0; i < sizeE; ++i) product.arrPtrE[i][j] = arrPtrE[i] * c;
  }
  return product;
}

ets_ComplexVec ets_ComplexMat::column(int32 jA) const {
  const char* const kSignature = "ets_ComplexVec ets_ComplexMat::column( int32 indexA ) const";
  checkRows(kSignature);
  // Without rows any index is accepted and the result is empty; otherwise jA must lie in 0 ..
  // width() - 1.
  if (sizeE > 0 && (jA < 0 || jA >= width())) {
    throw ert_RangeError("%s: indexA %i is out of range for a matrix of %i columns",
                         kSignature, jA, width());
  }
  ets_ComplexVec result(sizeE);
  for (int32 i = 0; i < sizeE; ++i) result[i] = arrPtrE[i][jA];
  return result;
}

bool ets_ComplexMat::operator==(const ets_ComplexMat& mA) const {
  if (sizeE != mA.sizeE) return false;
  // Row lengths are left to the row comparison, so uneven matrices can be compared without an
  // exception.
  for (int32 i = sizeE - 1; i >= 0; --i) {
    if (!(arrPtrE[i] == mA.arrPtrE[i])) return false;
  }
  return true;
}

ets_ComplexMat ets_ComplexMat::transposed() const {
  int32 w = width();
  // Width and height trade places: the new width is the old row count. Uneven rows are caught by
  // column().
  ets_ComplexMat result(sizeE, w);
  for (int32 j = 0; j < w; ++j) result.arrPtrE[j] = column(j);
  return result;
}

ets_ComplexMat& ets_ComplexMat::init(const ebs_Complex& cA) {
  int32 w = width();
  for (int32 i = 0; i < sizeE; ++i) {
    // The second bound protects rows shorter than width(). With rows of 3, 2 and 4 elements it
    // sets 3, 2 and 3 of them, leaving the last element of the longest row alone.
    for (int32 j = 0; j < w && j < arrPtrE[i].size(); ++j) arrPtrE[i][j] = cA;
  }
  return *this;
}

ets_ComplexMat& ets_ComplexMat::identity(int32 nA) {
  size(nA, nA);
  init(ebs_Complex(0, 0));
  for (int32 i = 0; i < nA; ++i) arrPtrE[i][i] = ebs_Complex(1, 0);
  return *this;
}

// Gauss-Jordan elimination with full pivoting: row operations that turn the copy a into the
// identity are applied to r as well, which starts as the identity and ends as the inverse. For
// rows (0, 2) and (4, 0) the first pivot is 4, the rows swap, and scaling by 1/4 and 1/2 leaves r
// with rows (0, 0.25) and (0.5, 0). Shape errors throw; a singular matrix is reported through okA.
ets_ComplexMat ets_ComplexMat::inverse(bool* okA) const {
  const char* const kSignature = "ets_ComplexMat ets_ComplexMat::inverse( bool* successPtrA ) const";
  if (height() != width()) throw ert_Error("%s: not a square matrix", kSignature);
  if (height() < 1 || arrPtrE[0].size() == 0) {
    throw ert_Error("%s: matrix size is zero", kSignature);
  }
  checkRows(kSignature);
  const int32 n = height();
  ets_ComplexMat a(*this);
  ets_ComplexMat r;
  r.identity(n);
  // used[k] becomes 1 once column k has had its pivot, which then sits in row k. Such rows and
  // columns are left out of later searches.
  ebs_IntArr used;
  used.size(n, false);
  used.init(0);
  for (int32 step = 0; step < n; ++step) {
    float big = 0;
    int32 p = -1, q = -1;
    for (int32 i = 0; i < n; ++i) {
      if (used[i] == 1) continue;
      for (int32 j = 0; j < n; ++j) {
        if (used[j] == 0) {
          float m = a.arrPtrE[i][j].abs();
          if (m > big) {
            big = m;
            p = i;
            q = j;
          }
        } else if (used[j] > 1) {
          if (okA != nullptr) *okA = false;
          return r;
        }
      }
    }
    // No remaining candidate has a magnitude above 0, so the matrix is singular. The returned r is
    // only partly reduced, and okA is the caller's sign of that.
    if (p < 0) {
      if (okA != nullptr) *okA = false;
      return r;
    }
    used[q] += 1;
    // Brings the pivot onto the diagonal. Swapping the rows of r in step keeps it matched to a, so
    // no reordering is needed at the end.
    if (p != q) {
      for (int32 j = 0; j < n; ++j) {
        std::swap(a.arrPtrE[p][j], a.arrPtrE[q][j]);
        std::swap(r.arrPtrE[p][j], r.arrPtrE[q][j]);
      }
    }
    // The reciprocal is taken before the loop because the pivot itself is overwritten when j
    // reaches q.
    const ebs_Complex s = ebs_Complex(1, 0) / a.arrPtrE[q][q];
    for (int32 j = 0; j < n; ++j) {
      a.arrPtrE[q][j] *= s;
      r.arrPtrE[q][j] *= s;
    }
    for (int32 i = 0; i < n; ++i) {
      if (i == q) continue;
      // Must be a copy: the element it comes from is changed at j == q, while later columns still
      // need the old value.
      const ebs_Complex d = a.arrPtrE[i][q];
      for (int32 j = 0; j < n; ++j) {
        subtractProduct(a.arrPtrE[i][j], a.arrPtrE[q][j], d);
        subtractProduct(r.arrPtrE[i][j], r.arrPtrE[q][j], d);
      }
    }
  }
  if (okA != nullptr) *okA = true;
  return r;
}

ets_ComplexMat& ets_ComplexMat::invert(bool* okA) {
  bool ok = false;
  ets_ComplexMat r = inverse(&ok);
  // A singular matrix keeps its contents. Shape errors thrown by inverse() pass through before
  // anything is assigned or okA is written.
  if (ok) *this = r;
  if (okA != nullptr) *okA = ok;
  return *this;
}

// Complex multiplication commutes, so the scalar on the left reuses the member operator.
ets_ComplexMat operator*(ebs_Complex cA, const ets_ComplexMat& mA) { return mA * cA; }

ets_ComplexMat operator-(const ets_ComplexMat& mA) {
  ets_ComplexMat result(mA.width(), mA.height());
  // Indexing yields whole rows, so each assignment negates one row.
  for (int32 i = 0; i < mA.height(); ++i) result[i] = -mA[i];
  return result;
}
