/*
 * Checks the float and double matrices against results worked out by hand and against Eigen. Two
 * small builders turn brace lists into matrices and vectors, and errorText turns a thrown error
 * into text that can be compared. The tests cover products, inversion and solving, the eigenspace,
 * cutting and reordering, conversion through the base class, and the stored forms. Several checks
 * pin exact message texts, so a changed wording fails here too.
 */
#include "Kernel/common/src/Tensor/Mat.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>
#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;

using kernel_testing::errorText;

// The outer list holds the rows, and the first row alone sets the width, so no later row may be
// longer. An empty list gives a 0 x 0 matrix.
template <class M>
M mat(std::initializer_list<std::initializer_list<double>> rowsA) {
  M m;
  int32 h = static_cast<int32>(rowsA.size());
  int32 w = h > 0 ? static_cast<int32>(rowsA.begin()->size()) : 0;
  // size takes the width first, the reverse of the rows-by-columns order used in the messages.
  m.size(w, h);
  int32 i = 0;
  for (const auto& r : rowsA) {
    int32 j = 0;
    for (double v : r) m[i][j++] = static_cast<typename M::S>(v);
    ++i;
  }
  return m;
}

template <class V>
V vec(std::initializer_list<double> valuesA) {
  V v;
  v.size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (double x : valuesA) v[i++] = static_cast<typename V::Element>(x);
  return v;
}

// The handler is a plain function without a context argument, so the text goes through a global.
// Assigning to a string copies it, which keeps it valid after the handler returns.
std::string lastWarningG;
void keepWarning(const char* textA) { lastWarningG = textA; }

class MatTest : public ::testing::Test {
 protected:
  void SetUp() override { ets_init(); }
};

TEST_F(MatTest, ProductsInverseAndSolve) {
  ets_FloatMat a = mat<ets_FloatMat>({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(errorText([&] { a * a; }),
            "ert_Error ets_FloatMat ets_FloatMat::operator*( const ets_FloatMat& "
            "floatMatA ) const: matrix multiplication is not possible due to wrong "
            "matrix dimensions: this matrix is 2 x 3, given matrix is 2 x 3");
  ets_DoubleMat d = mat<ets_DoubleMat>({{1, 2, 3}, {4, 5, 6}});
  EXPECT_NE(errorText([&] { d * d; }).find("ets_DoubleMat ets_DoubleMat::operator*"),
            std::string::npos);
  // Row products by hand: 1 + 4 + 9 = 14, 4 + 10 + 18 = 32 and 16 + 25 + 36 = 77.
  EXPECT_TRUE(a * a.transposed() == mat<ets_FloatMat>({{14, 32}, {32, 77}}));
  EXPECT_TRUE(a * vec<ets_FloatVec>({1, 0, 1}) == vec<ets_FloatVec>({4, 10}));
  EXPECT_THROW(a * vec<ets_FloatVec>({1, 0}), ert_RangeError);

  // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse.
  ets_FloatMat singular = mat<ets_FloatMat>({{1, 2}, {2, 4}});
  // Starts as true, so that a false afterwards shows that the call wrote the flag.
  bool ok = true;
  singular.inverse(&ok);
  EXPECT_FALSE(ok);
  ok = true;
  singular.invert(&ok);
  EXPECT_FALSE(ok);
  // A failed inversion in place must leave the matrix as it was.
  EXPECT_TRUE(singular == mat<ets_FloatMat>({{1, 2}, {2, 4}}));
  // The zero in the first pivot place forces a row exchange. This permutation is its own inverse.
  EXPECT_TRUE(mat<ets_FloatMat>({{0, 1}, {1, 0}}).inverse(&ok) ==
              mat<ets_FloatMat>({{0, 1}, {1, 0}}));
  EXPECT_TRUE(ok);
  ets_DoubleMat r = mat<ets_DoubleMat>({{4, 1, 2}, {0, 3, 1}, {2, 0, 5}});
  Eigen::Matrix3d e;
  e << 4, 1, 2, 0, 3, 1, 2, 0, 5;
  Eigen::Matrix3d ei = e.inverse();
  // A null success pointer is allowed; the determinant here is 50, so the inverse exists.
  ets_DoubleMat ri = r.inverse(nullptr);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(ri[i][j], ei(i, j), 1e-12);
  }
  EXPECT_EQ(errorText([&] { a.inverse(nullptr); }),
            "ert_Error ets_FloatMat ets_FloatMat::inverse( bool* successPtrA ) "
            "const: not a square matrix");
  EXPECT_EQ(errorText([&] { ets_FloatMat().inverse(nullptr); }),
            "ert_Error ets_FloatMat ets_FloatMat::inverse( bool* successPtrA ) "
            "const: matrix size is zero");
  // The shape test comes before the size test: 0 rows of 0 is square, a
  // 3 x 0 matrix is not.
  EXPECT_NE(errorText([&] { ets_FloatMat(0, 3).inverse(nullptr); }).find("not a square"),
            std::string::npos);

  ets_FloatMat diag = mat<ets_FloatMat>({{2, 0}, {0, 4}});
  // The equations are 2x = 2 and 4y = 2, giving 1 and 0.5, both exact in float.
  EXPECT_TRUE(diag.solve(vec<ets_FloatVec>({2, 2}), &ok) == vec<ets_FloatVec>({1, 0.5}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(errorText([&] { diag.solve(vec<ets_FloatVec>({1, 2, 3}), &ok); }),
            "ert_Error ets_FloatVec ets_FloatMat::solve( const ets_FloatVec& vecA, "
            "bool* successPtrA ) const: matrix size differs from vector size");
}

// The eigenvalues of {{2, 1}, {1, 2}} are 2 - 1 and 2 + 1. Eigenvectors are the columns, and the
// checks below also fix their order and sign.
TEST_F(MatTest, JacobiEigenspace) {
  ets_FloatMat m = mat<ets_FloatMat>({{2, 1}, {1, 2}});
  ets_FloatMat vectors;
  ebs_FloatArr values;
  m.extractOrthonormalEigenspace(vectors, values);
  EXPECT_NEAR(values[0], 1, 1e-6);
  EXPECT_NEAR(values[1], 3, 1e-6);
  EXPECT_NEAR(vectors[0][0], 0.7071, 1e-4);
  EXPECT_NEAR(vectors[1][0], -0.7071, 1e-4);
  EXPECT_NEAR(vectors[0][1], 0.7071, 1e-4);
  EXPECT_NEAR(vectors[1][1], 0.7071, 1e-4);
  // The input matrix must not be used up as working space.
  EXPECT_TRUE(m == mat<ets_FloatMat>({{2, 1}, {1, 2}}));

  ets_DoubleMat s = mat<ets_DoubleMat>({{4, 1, 0.5}, {1, 3, 0.2}, {0.5, 0.2, 1}});
  ets_DoubleMat dv;
  ebs_DoubleArr dvals;
  s.extractOrthonormalEigenspace(dv, dvals);
  Eigen::Matrix3d e;
  e << 4, 1, 0.5, 1, 3, 0.2, 0.5, 0.2, 1;
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(e);
  // Eigen returns its values in ascending order and ours come in no promised order, so a sorted
  // copy is compared.
  std::vector<double> ours = {dvals[0], dvals[1], dvals[2]};
  std::sort(ours.begin(), ours.end());
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[k], solver.eigenvalues()(k), 1e-10);
  // Uses the unsorted values, because value k belongs to column k: the matrix times the column
  // must equal the value times the column.
  for (int k = 0; k < 3; ++k) {
    ets_DoubleVec col = dv.column(k);
    ets_DoubleVec image = s * col;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(image[i], dvals[k] * col[i], 1e-10);
  }
  // Not-a-number never converges: the warning names the sweep counter.
  ets_FloatMat broken = mat<ets_FloatMat>({{1, NAN}, {NAN, 1}});
  // The old handler is put back before the checks, so later tests do not write into the global
  // text.
  ert_WarningHandlerFPtr previous = ert_setWarningHandler(keepWarning);
  broken.extractOrthonormalEigenspace(vectors, values);
  ert_setWarningHandler(previous);
  EXPECT_EQ(lastWarningG,
            "void ets_FloatMat::extractOrthonormalEigenspace( ets_FloatMat& "
            "eigenVectorMatA, ebs_FloatArr& eigenValueArrA ): algorithm is not "
            "convergent after 31 sweeps; stopping");
  // An already diagonal matrix needs no rotation, so exact comparison holds and 3 stays ahead of
  // 1.
  ets_FloatMat d3 = mat<ets_FloatMat>({{3, 0}, {0, 1}});
  d3.extractOrthonormalEigenspace(vectors, values);
  EXPECT_EQ(values[0], 3);
  EXPECT_TRUE(vectors == mat<ets_FloatMat>({{1, 0}, {0, 1}}));
  EXPECT_NE(errorText([&] {
              ets_FloatMat(3, 2).extractOrthonormalEigenspace(vectors, values);
            }).find("matrix is not square but 2 x 3"),
            std::string::npos);
}

TEST_F(MatTest, ShapeOperationsAndSymmetry) {
  ets_FloatMat m = mat<ets_FloatMat>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  // A size reaching past the edge is cut: 5 x 5 from (1, 1) leaves 2 x 2.
  EXPECT_TRUE(m.subMat(5, 5, 1, 1) == mat<ets_FloatMat>({{5, 6}, {8, 9}}));
  // A negative start counts as 0 and does not shorten the requested size.
  EXPECT_TRUE(m.subMat(1, 2, -4, 0) == mat<ets_FloatMat>({{1, 2}}));
  EXPECT_NE(errorText([&] { m.column(3); }).find("index '3' out of range [0, 3]"),
            std::string::npos);
  EXPECT_THROW(m.column(3), ert_RangeError);
  ebs_IntArr order;
  // The order is shorter than the matrix, so the last row or column stays. Row 1 must receive the
  // old row 0, although row 0 itself has been replaced by then.
  order.add(2).add(0);
  ets_FloatMat rows(m);
  rows.reorderRows(order);
  EXPECT_TRUE(rows == mat<ets_FloatMat>({{7, 8, 9}, {1, 2, 3}, {7, 8, 9}}));
  ets_FloatMat cols(m);
  cols.reorderCols(order);
  EXPECT_TRUE(cols == mat<ets_FloatMat>({{3, 1, 3}, {6, 4, 6}, {9, 7, 9}}));
  ebs_IntArr outside;
  outside.add(-1);
  EXPECT_THROW(rows.reorderRows(outside), ert_RangeError);
  EXPECT_THROW(rows.row(3, ebs_FloatArr()), ert_RangeError);
  EXPECT_THROW(rows.row(-1, ebs_FloatArr()), ert_RangeError);
  // A row of one element makes the matrix ragged, and operations that need a common width must
  // then throw.
  ebs_FloatArr shortRow;
  shortRow.add(1.0f);
  rows.row(1, shortRow);
  EXPECT_THROW(rows.transposed(), ert_RangeError);
  EXPECT_THROW(rows * m, ert_RangeError);

  struct Case {
    ets_FloatMat m;
    bool symmetric;
  } cases[] = {{mat<ets_FloatMat>({{1, 2}, {2, 1}}), true},
               {mat<ets_FloatMat>({{1, 2}, {3, 1}}), false},
               {mat<ets_FloatMat>({{0, 5}, {0, 0}}), true},
               {ets_FloatMat(3, 2), false},
               {ets_FloatMat(), true}};
  for (const Case& c : cases) EXPECT_EQ(c.m.isSymmetric(), c.symmetric);

  ets_DoubleMat d = mat<ets_DoubleMat>({{1.5, 2}, {3, 4}});
  ets_FloatMat f;
  // Assigning through the base class picks the conversion at run time. Double to float is
  // accepted, and the reverse is refused below.
  static_cast<ebs_Object&>(f) = d;
  EXPECT_TRUE(f == mat<ets_FloatMat>({{1.5, 2}, {3, 4}}));
  EXPECT_NE(errorText([&] { static_cast<ebs_Object&>(d) = f; })
                .find("cannot convert class 'ets_FloatMat&' into 'ets_DoubleMat&'"),
            std::string::npos);
  ets_FloatMat id;
  id.identity(2);
  // Twice the identity, negated, plus the identity gives minus the identity.
  EXPECT_TRUE(-(id * 2.0f) + id == mat<ets_FloatMat>({{-1, 0}, {0, -1}}));
  EXPECT_TRUE(id.diagonal(vec<ets_FloatVec>({2, 3})) == mat<ets_FloatMat>({{2, 0}, {0, 3}}));
}

TEST_F(MatTest, StoredForms) {
  ets_FloatMat m = mat<ets_FloatMat>({{1, 2}, {3, 4.5}});
  // Both encodings must return equal elements; 4.5 is exact in binary and in decimal.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    m.write(out);
    ByteInStream in(out.bytes(), kind);
    ets_FloatMat back;
    back.read(in);
    EXPECT_TRUE(back == m);
  }
  ByteOutStream full;
  m.write(full);
  // The expected prefix, including its trailing blank, is 44 characters long.
  EXPECT_EQ(full.bytes().substr(0, 44), "ets_FloatMat ets_FloatVecArr version = 1.00 ");
  ets_FloatVec row0 = vec<ets_FloatVec>({1, 2});
  ByteOutStream rowText;
  row0.write(rowText);
  std::string r0 = rowText.bytes();
  // Content without the class and version header must be readable too.
  ByteInStream bare("size = 2 ( " + r0 + ", " + r0 + " )");
  ets_FloatMat fromBare;
  fromBare.read(bare);
  EXPECT_TRUE(fromBare == mat<ets_FloatMat>({{1, 2}, {1, 2}}));
  // One element after a row of two must be refused while reading.
  ets_FloatVec row1 = vec<ets_FloatVec>({1});
  ByteOutStream shortText;
  row1.write(shortText);
  ByteInStream ragged("size = 2 ( " + r0 + ", " + shortText.bytes() + " )");
  EXPECT_NE(errorText([&] { fromBare.read(ragged); }).find("parse error"),
            std::string::npos);
}

}  // namespace
