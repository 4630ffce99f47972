/*
 * Keeps a matrix as one contiguous run of values per row together with the column where that run
 * starts, so that mapping a vector multiplies only the runs. Both arrays hold heightE entries, and
 * each run must lie inside the width. Dense rows enter through the row setter, which trims
 * negligible values from both ends; import, sums, products, transposes and submatrices all rely on
 * it, and size must have been called first. The second class pairs such a matrix with a
 * translation vector and forwards most of its work to the matrix.
 */
#include "Kernel/common/src/Tensor/SparseMat.h"

#include <cmath>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/RunLayout.h"

namespace {

const int32 kSparseVersion = 100;

// In subMat the upper bound is never below the lower one, because the start is clamped before the
// remaining length is computed.
int32 sparseClamp(int32 vA, int32 loA, int32 hiA) {
  return vA < loA ? loA : (vA > hiA ? hiA : vA);
}

// The part of vA that a stored row keeps: values whose magnitude is below
// 1e-5 times the root mean square of the row are dropped from both ends.
void sparseKeptRange(const ets_FloatVec& vA, int32& firstA, int32& lastA) {
  const int32 n = vA.size();
  const float* v = vA.arrPtrE;
  const float length = vA.norm();
  // The kept part is the half-open range from first to last. In a zero row first runs to the end,
  // so the run is empty and its offset equals the width.
  int32 first = 0;
  int32 last = n;
  if (length != 0 && !std::isinf(length)) {
    // s is one over the root mean square. For the row (0, 3, 0, 4) the length is 5 and s = 2 / 5 =
    // 0.4: the leading 0 is dropped, 3 * 0.4 = 1.2 stops the first loop, and the 0 between 3 and 4
    // stays in the run.
    const float s = static_cast<float>(std::sqrt(static_cast<double>(n)) / length);
    while (first < n && std::fabs(v[first] * s) < 1e-5) ++first;
    while (last > first && std::fabs(v[last - 1] * s) < 1e-5) --last;
  } else {
    // The float length overflowed or underflowed (or the row is zero): the
    // same rule in double, so that very large or very small rows are not
    // mistaken for zero rows.
    double sum = 0;
    // The square of any finite float fits in a double without overflow or underflow, which is why
    // the sum is formed again here.
    for (int32 i = 0; i < n; ++i) sum += static_cast<double>(v[i]) * v[i];
    const double lengthD = std::sqrt(sum);
    // With s = 0 each value of a zero row tests as negligible, and no division by zero takes
    // place.
    const double s = lengthD != 0 ? std::sqrt(static_cast<double>(n)) / lengthD : 0;
    while (first < n && std::fabs(v[first] * s) < 1e-5) ++first;
    while (last > first && std::fabs(v[last - 1] * s) < 1e-5) --last;
  }
  firstA = first;
  lastA = last;
}

}  // namespace

// ---- ets_SparseMat

ebs_Object& ets_SparseMat::operator=(const ebs_Object& objectA) {
  // The id is checked before the C++ type, and if neither source class fits, control reaches the
  // throw at the end.
  if (objectA.is(ets_SPARSE_MAT_ID)) {
    if (auto* m = dynamic_cast<const ets_SparseMat*>(&objectA)) return operator=(*m);
  }
  if (objectA.is(ets_FLOAT_MAT_ID)) {
    if (auto* m = dynamic_cast<const ets_FloatMat*>(&objectA)) return import(*m);
  }
  throwCannotConvert(
      "ebs_Object& ets_SparseMat::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

ets_SparseMat& ets_SparseMat::operator=(const ets_SparseMat& mA) {
  if (&mA == this) return *this;
  ets_VectorMap::operator=(mA);
  widthE = mA.widthE;
  heightE = mA.heightE;
  vecArrE = mA.vecArrE;
  offsArrE = mA.offsArrE;
  return *this;
}

const ebs_ClassId& ets_SparseMat::pid() const {
  return ebs_classOf<ets_SPARSE_MAT_ID>();
}

// The order of width, height, runs and offsets has to match read. The padding after the text
// labels only lines up the columns; read checks each label up to its equals sign.
esm_OutStream& ets_SparseMat::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSparseVersion, true);
  if (!outA.text()) {
    outA.write(widthE);
    outA.write(heightE);
    vecArrE.write(outA);
    offsArrE.write(outA);
    return outA;
  }
  outA.write("width =    ");
  outA.write(widthE);
  outA.write('\n');
  outA.write("height =   ");
  outA.write(heightE);
  outA.write('\n');
  outA.write("vec arr =  ");
  vecArrE.write(outA);
  outA.write('\n');
  outA.write("offs arr = ");
  offsArrE.write(outA);
  outA.write('\n');
  return outA;
}

esm_InStream& ets_SparseMat::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), kSparseVersion, true);
  // Everything is read into a separate matrix, so a stream that fails halfway leaves this one as
  // it was.
  ets_SparseMat stored;
  if (inA.text()) inA.check("width =");
  inA.read(stored.widthE);
  if (inA.text()) inA.check("height =");
  inA.read(stored.heightE);
  if (inA.text()) inA.check("vec arr =");
  stored.vecArrE.read(inA);
  if (inA.text()) inA.check("offs arr =");
  stored.offsArrE.read(inA);

  // Mapping trusts every run to lie inside the width: stored data that
  // breaks the layout is refused here, before anything is kept.
  std::string fault =
      ets_runLayoutFault(stored.widthE, stored.heightE, stored.vecArrE.size(),
                         stored.offsArrE, [&](int32 rA) { return stored.vecArrE[rA].size(); });
  if (!fault.empty()) {
    inA.parseError("esm_InStream& ets_SparseMat::read( esm_InStream& inA ): %s",
                   fault.c_str());
  }
  operator=(stored);
  return inA;
}

// The dimensions are cleared along with the arrays, so that later row and element calls fail their
// range checks instead of indexing arrays that are gone.
void ets_SparseMat::free() {
  widthE = 0;
  heightE = 0;
  vecArrE.free();
  offsArrE.deletePtrs();
}

void ets_SparseMat::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  if (inA.size() != widthE) {
    throw ert_Error(
        "const ets_VectorMap& ets_SparseMat::map( const ets_FloatVec& inVecA, "
        "ets_FloatVec& outVecA ) const:\ninVecA has wrong size");
  }
  // Setting the size of outA would also change the input, and results written for early rows would
  // be read by later ones. The copy is a different object, so the call below does not come back to
  // this branch.
  if (&inA == &outA) {
    ets_FloatVec in(inA);
    map(in, outA);
    return;
  }
  outA.size(heightE, false);
  const float* in = inA.arrPtrE;
  for (int32 i = 0; i < heightE; ++i) {
    const ets_FloatVec& run = vecArrE[i];
    // A run (5, 6) with offset 2 gives 5 * in[2] + 6 * in[3]. A row with an empty run is zero and
    // skips the dot product.
    outA[i] = run.size() > 0
                  ? ebs_dotProduct_uSSE(in + offsArrE[i], run.arrPtrE, run.size())
                  : 0.0f;
  }
}

ets_SparseMat& ets_SparseMat::size(int32 widthA, int32 heightA) {
  if (widthA < 0 || heightA < 0) {
    // The message names rows before columns, the reverse of the parameter order.
    throw ert_RangeError(
        "ets_SparseMat& ets_SparseMat::size( int32 widthA, int32 heightA ): "
        "negative size %i x %i",
        heightA, widthA);
  }
  widthE = widthA;
  heightE = heightA;
  vecArrE.size(heightA, false);
  offsArrE.size(heightA, false);
  // Any earlier content is cleared as well: after this call each row is an empty run, which reads
  // as zeros.
  for (int32 i = 0; i < heightA; ++i) {
    vecArrE[i].size(0, false);
    offsArrE[i] = 0;
  }
  return *this;
}

// Both checks come before any change. Values trimmed from the ends are lost and read back as
// exactly 0.
ets_SparseMat& ets_SparseMat::row(int32 rA, const ets_FloatVec& vA) {
  if (rA < 0 || rA >= heightE) {
    throw ert_Error(
        "ets_FloatVec ets_SparseMat::row( int32 indexA, const ets_FloatVec& vecA "
        "):\nindexA is out of range");
  }
  if (vA.size() != widthE) {
    throw ert_Error(
        "ets_FloatVec ets_SparseMat::row( int32 indexA, const ets_FloatVec& vecA "
        "):\nvecA has wrong size");
  }
  int32 first = 0, last = 0;
  sparseKeptRange(vA, first, last);
  // vA may be this row's own run.
  ets_FloatVec run = vA.subVec(last - first, first);
  vecArrE[rA] = run;
  offsArrE[rA] = first;
  return *this;
}

ets_FloatVec ets_SparseMat::row(int32 rA) const {
  if (rA < 0 || rA >= heightE) {
    throw ert_RangeError(
        "ets_FloatVec ets_SparseMat::row( int32 indexA ) const: indexA %i is out "
        "of range for a matrix of %i rows",
        rA, heightE);
  }
  // The result is a full-width copy, so changing it does not change the matrix; it has to be
  // handed back through the row setter.
  ets_FloatVec result;
  result.size(widthE, false);
  result.init(0);
  const ets_FloatVec& run = vecArrE[rA];
  for (int32 j = 0; j < run.size(); ++j) result[offsArrE[rA] + j] = run[j];
  return result;
}

ets_FloatVec ets_SparseMat::col(int32 cA) const {
  if (cA < 0 || cA >= widthE) {
    throw ert_RangeError(
        "ets_FloatVec ets_SparseMat::col( int32 indexA ) const: indexA %i is out "
        "of range for a matrix of %i columns",
        cA, widthE);
  }
  ets_FloatVec result;
  result.size(heightE, false);
  for (int32 i = 0; i < heightE; ++i) result[i] = element(i, cA);
  return result;
}

float ets_SparseMat::element(int32 rA, int32 cA) const {
  if (rA < 0 || rA >= heightE || cA < 0 || cA >= widthE) {
    throw ert_RangeError(
        "float ets_SparseMat::element( int32 rowA, int32 colA ) const: element "
        "(%i, %i) is out of range for a %i x %i matrix",
        rA, cA, heightE, widthE);
  }
  // j is the position within the run. With offset 2 and a run of three values, column 4 gives j =
  // 2, the last value, while columns 1 and 5 give -1 and 3, which lie outside and read as 0.
  int32 j = cA - offsArrE[rA];
  const ets_FloatVec& run = vecArrE[rA];
  return j >= 0 && j < run.size() ? run[j] : 0.0f;
}

ets_SparseMat& ets_SparseMat::import(const ets_FloatMat& mA) {
  // Built aside: a ragged float matrix is refused without changing this one.
  ets_SparseMat result;
  result.size(mA.width(), mA.height());
  // The row setter throws if mA[i] is not as long as mA.width(), which is how a ragged matrix is
  // noticed.
  for (int32 i = 0; i < mA.height(); ++i) result.row(i, mA[i]);
  return operator=(result);
}

void ets_SparseMat::exportIt(ets_FloatMat& mA) const {
  mA.size(widthE, heightE);
  for (int32 i = 0; i < heightE; ++i) mA.row(i, row(i));
}

ets_SparseMat& ets_SparseMat::identity(int32 nA) {
  size(nA, nA);
  // The runs are written directly, since a single 1 at column i needs no trimming.
  for (int32 i = 0; i < nA; ++i) {
    vecArrE[i].size(1, false);
    vecArrE[i][0] = 1.0f;
    offsArrE[i] = i;
  }
  return *this;
}

ets_SparseMat& ets_SparseMat::diagonal(const ets_FloatVec& dA) {
  // dA is copied because it may be one of this matrix's own runs, which size would empty before it
  // is read.
  ets_FloatVec d(dA);
  size(d.size(), d.size());
  for (int32 i = 0; i < d.size(); ++i) {
    vecArrE[i].size(1, false);
    vecArrE[i][0] = d[i];
    offsArrE[i] = i;
  }
  return *this;
}

ets_SparseMat& ets_SparseMat::operator+=(const ets_SparseMat& mA) {
  if (mA.widthE != widthE || mA.heightE != heightE) {
    throw ert_Error(
        "ets_SparseMat& ets_SparseMat::operator+=( const ets_SparseMat& matA "
        "):\nmatA has wrong size");
  }
  // Both rows are expanded and added before the result is stored, so mA may be this matrix.
  // Storing trims again: the run grows to cover both operands and shrinks where their ends cancel.
  for (int32 i = 0; i < heightE; ++i) row(i, row(i) + mA.row(i));
  return *this;
}

ets_SparseMat& ets_SparseMat::operator-=(const ets_SparseMat& mA) {
  if (mA.widthE != widthE || mA.heightE != heightE) {
    throw ert_Error(
        "ets_SparseMat& ets_SparseMat::operator-=( const ets_SparseMat& matA "
        "):\nmatA has wrong size");
  }
  for (int32 i = 0; i < heightE; ++i) row(i, row(i) - mA.row(i));
  return *this;
}

ets_SparseMat ets_SparseMat::operator+(const ets_SparseMat& mA) const {
  ets_SparseMat copy(*this);
  return copy += mA;
}

ets_SparseMat ets_SparseMat::operator-(const ets_SparseMat& mA) const {
  ets_SparseMat copy(*this);
  return copy -= mA;
}

ets_SparseMat& ets_SparseMat::operator*=(float sA) {
  // Offsets and run lengths stay as they are. The trimming rule is relative to the row's own
  // magnitude, so an ordinary factor would not move the ends; a factor of 0 leaves runs full of
  // zeros.
  for (int32 i = 0; i < heightE; ++i) vecArrE[i] *= sA;
  return *this;
}

ets_SparseMat ets_SparseMat::operator*(float sA) const {
  ets_SparseMat copy(*this);
  return copy *= sA;
}

ets_FloatVec ets_SparseMat::operator*(const ets_FloatVec& vA) const {
  ets_FloatVec result;
  map(vA, result);
  return result;
}

// The inner dimensions must agree: the width of this matrix and the height of bA. The result has
// the height of this one and the width of bA.
ets_SparseMat ets_SparseMat::operator*(const ets_SparseMat& bA) const {
  if (widthE != bA.heightE) {
    throw ert_Error(
        "ets_SparseMat& ets_SparseMat::operator*( const ets_SparseMat& matA "
        "):\nmatA has wrong size");
  }
  ets_SparseMat product;
  product.size(bA.widthE, heightE);
  // Row k of t is column k of b, so each product element is one dot
  // product of two contiguous runs.
  ets_SparseMat t(bA);
  // Transposing trims each column of bA by that column's own magnitude, so negligible values at
  // its ends take no part in the product.
  t.transpose();
  ets_FloatVec v;
  v.size(bA.widthE, false);
  for (int32 i = 0; i < heightE; ++i) {
    // Columns whose runs do not overlap are skipped below and would otherwise keep the value from
    // the previous row.
    v.init(0);
    const ets_FloatVec& runA = vecArrE[i];
    const int32 offA = offsArrE[i];
    for (int32 k = 0; k < t.heightE; ++k) {
      const ets_FloatVec& runT = t.vecArrE[k];
      const int32 offT = t.offsArrE[k];
      // Only columns covered by both runs contribute. With offA = 2 and four values, and offT = 4
      // and five values, the ends are 6 and 9, so lo = 4 and hi = 6: two products, starting at
      // runA[2] and runT[0].
      int32 lo = offA > offT ? offA : offT;
      int32 endA = offA + runA.size(), endT = offT + runT.size();
      int32 hi = endA < endT ? endA : endT;
      if (hi > lo) {
        v[k] = ebs_dotProduct_uSSE(runA.arrPtrE + (lo - offA),
                                   runT.arrPtrE + (lo - offT), hi - lo);
      }
    }
    product.row(i, v);
  }
  return product;
}

// Each old column is collected element by element and stored as a row. Trimming now follows the
// column's magnitude, so a small value kept in its row can be dropped here, and transposing twice
// need not restore it.
ets_SparseMat ets_SparseMat::transposed() const {
  ets_SparseMat result;
  result.size(heightE, widthE);
  for (int32 c = 0; c < widthE; ++c) result.row(c, col(c));
  return result;
}

ets_SparseMat& ets_SparseMat::transpose() { return operator=(transposed()); }

// The stored layout is compared along with the values, so offsets have to agree too.
bool ets_SparseMat::operator==(const ets_SparseMat& mA) const {
  return heightE == mA.heightE && widthE == mA.widthE &&
         offsArrE == mA.offsArrE && vecArrE == mA.vecArrE;
}

ets_SparseMat ets_SparseMat::subMat(int32 rowsA, int32 colsA, int32 row0A,
                                    int32 col0A) const {
  // The start is clamped first and the extent then limited to what is left: in a matrix of 5 rows,
  // 4 rows from row 3 become 2. A negative start moves to 0 without shortening the request, so 3
  // rows from -2 are rows 0 to 2.
  int32 r0 = sparseClamp(row0A, 0, heightE);
  int32 c0 = sparseClamp(col0A, 0, widthE);
  int32 rows = sparseClamp(rowsA, 0, heightE - r0);
  int32 cols = sparseClamp(colsA, 0, widthE - c0);
  ets_SparseMat result;
  result.size(cols, rows);
  for (int32 i = 0; i < rows; ++i) result.row(i, row(r0 + i).subVec(cols, c0));
  return result;
}

// Works through a dense copy, since the inverse of a sparse matrix is in general full.
ets_SparseMat& ets_SparseMat::invert(bool* okA) {
  ets_FloatMat dense;
  exportIt(dense);
  bool ok = false;
  dense.invert(&ok);
  // A dense matrix that cannot be inverted stays as it was; it is taken back
  // either way, so every row comes back trimmed.
  import(dense);
  if (okA != nullptr) *okA = ok;
  return *this;
}

// If the inversion fails, the result is this matrix with its rows trimmed again, so only okA tells
// the two cases apart.
ets_SparseMat ets_SparseMat::inverse(bool* okA) const {
  ets_SparseMat copy(*this);
  return copy.invert(okA);
}

// ---- ets_SparseAlt

ebs_Object& ets_SparseAlt::operator=(const ebs_Object& objectA) {
  if (objectA.is(ets_SPARSE_ALT_ID)) {
    if (auto* a = dynamic_cast<const ets_SparseAlt*>(&objectA)) return operator=(*a);
  }
  if (objectA.is(ets_FLOAT_ALT_ID)) {
    if (auto* a = dynamic_cast<const ets_FloatAlt*>(&objectA)) return import(*a);
  }
  throwCannotConvert(
      "ebs_Object& ets_SparseAlt::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

ets_SparseAlt& ets_SparseAlt::import(const ets_FloatAlt& aA) {
  // The matrix is converted first because that step can throw; the translation and matrix of this
  // transform are replaced only afterwards.
  ets_SparseMat mat;
  mat.import(aA.matE);
  vecE = aA.vecE;
  matE = mat;
  return *this;
}

// The vector should have one entry per row of the matrix; the sizes are not compared here.
ets_SparseAlt& ets_SparseAlt::init(const ets_FloatVec& vecA, const ets_SparseMat& matA) {
  vecE = vecA;
  matE = matA;
  return *this;
}

ets_SparseAlt& ets_SparseAlt::setIdentity(int32 nA) {
  matE.identity(nA);
  vecE.size(nA, false);
  vecE.init(0);
  return *this;
}

ets_SparseAlt& ets_SparseAlt::invert(bool* okA) {
  // Everything is computed aside, so a singular matrix or a translation of
  // the wrong size leaves the transform as it was.
  const bool ok = ets_invertAffine(matE, vecE);
  // The outcome is passed on only through okA, which may be null.
  if (okA != nullptr) *okA = ok;
  return *this;
}

// The translation is cut by rows alone, because its entries belong to the rows of the matrix; the
// choice of columns does not affect it.
ets_SparseAlt ets_SparseAlt::subAlt(int32 rowsA, int32 colsA, int32 row0A,
                                    int32 col0A) const {
  return ets_SparseAlt(vecE.subVec(rowsA, row0A),
                       matE.subMat(rowsA, colsA, row0A, col0A));
}
