/*
 * Checks complex matrices against references computed independently: Eigen in double precision for
 * inverses and products, hand-written values for exact cases, and literal text for error messages
 * and stored forms. The helpers build matrices and vectors from nested lists and convert matrices
 * to Eigen's type, so that a test can state its input inline and compare whole results. The tests
 * cover inversion, arithmetic, refusal of operands that do not fit, and reading and writing. The
 * fixture runs the library's initialisation ahead of each test body.
 */
#include "Kernel/common/src/Tensor/ComplexMat.h"

#include <Eigen/Dense>
#include <complex>
#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

typedef std::initializer_list<std::initializer_list<ebs_Complex>> Rows;

// Takes the width from the first row, so the other rows must be just as long. An empty list gives
// a 0 by 0 matrix without touching a first row.
ets_ComplexMat mat(Rows rowsA) {
  ets_ComplexMat m;
  int32 h = static_cast<int32>(rowsA.size());
  m.size(h > 0 ? static_cast<int32>(rowsA.begin()->size()) : 0, h);
  int32 i = 0;
  for (const auto& r : rowsA) {
    int32 j = 0;
    for (const ebs_Complex& c : r) m[i][j++] = c;
    ++i;
  }
  return m;
}

// Grows an empty vector by one element per value, so the length follows the list; the tests use
// this to make vectors that are too short for a matrix.
ets_ComplexVec cvec(std::initializer_list<ebs_Complex> valuesA) {
  ets_ComplexVec v;
  for (const ebs_Complex& c : valuesA) v.add(c);
  return v;
}

// Double precision for the reference results.
Eigen::MatrixXcd toEigen(const ets_ComplexMat& mA) {
  // Eigen takes rows before columns, the reverse of the width and height order of ets_ComplexMat.
  Eigen::MatrixXcd e(mA.height(), mA.width());
  for (int32 i = 0; i < mA.height(); ++i) {
    for (int32 j = 0; j < mA.width(); ++j) {
      e(i, j) = std::complex<double>(mA[i][j].reE, mA[i][j].imE);
    }
  }
  return e;
}

class ComplexMatTest : public ::testing::Test {
 protected:
  void SetUp() override { ets_init(); }
};

TEST_F(ComplexMatTest, InverseAgreesWithEigen) {
  bool ok = false;
  ets_ComplexMat one = mat({{{2, 0}}});
  EXPECT_TRUE(one.inverse(&ok) == mat({{{0.5f, 0}}}));
  EXPECT_TRUE(ok);
  // Zero has no pivot to divide by. The flag reports this, and the returned 1 is the partly
  // reduced result, not an inverse.
  ets_ComplexMat zero = mat({{{0, 0}}});
  EXPECT_TRUE(zero.inverse(&ok) == mat({{{1, 0}}}));
  EXPECT_FALSE(ok);

  // The largest element off the diagonal: rows are exchanged on the way.
  ets_ComplexMat swap = mat({{{1, 0}, {4, 1}}, {{3, -2}, {0.5f, 0}}});
  ets_ComplexMat general = mat({{{2, 1}, {0, -1}, {1, 0}},
                                {{0.5f, 0}, {3, 2}, {-1, 1}},
                                {{1, -1}, {2, 0}, {0, 4}}});
  for (const ets_ComplexMat& m : {swap, general}) {
    // The flag comes into the first pass as false from the zero matrix, so this also shows that
    // success sets it to true.
    ets_ComplexMat inverse = m.inverse(&ok);
    EXPECT_TRUE(ok);
    Eigen::MatrixXcd expected = toEigen(m).inverse();
    EXPECT_TRUE(toEigen(inverse).isApprox(expected, 1e-5)) << toEigen(inverse);
    ets_ComplexMat id;
    id.identity(m.height());
    // Multiplying back needs no reference inverse, so it catches a mistake that the comparison
    // with Eigen might share.
    EXPECT_TRUE(toEigen(m * inverse).isApprox(toEigen(id), 1e-5));
  }

  // The second column is twice the first: (1+i) * 4 - (2+2i) * 2 = 0, so no inverse exists.
  ets_ComplexMat singular = mat({{{1, 1}, {2, 2}}, {{2, 0}, {4, 0}}});
  ets_ComplexMat before(singular);
  // Set to true first, so that the false below can only come from invert.
  ok = true;
  singular.invert(&ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(singular == before);
  ets_ComplexMat inverted(general);
  // Without a flag to report through, invert must still find out by itself whether it succeeded
  // before it replaces the matrix.
  inverted.invert(nullptr);
  EXPECT_TRUE(inverted == general.inverse(nullptr));

  const std::string prefix =
      "ert_Error ets_ComplexMat ets_ComplexMat::inverse( bool* successPtrA ) const: ";
  EXPECT_EQ(errorText([] { ets_ComplexMat(3, 2).inverse(nullptr); }),
            prefix + "not a square matrix");
  EXPECT_EQ(errorText([] { ets_ComplexMat().inverse(nullptr); }),
            prefix + "matrix size is zero");
}

TEST_F(ComplexMatTest, ArithmeticAndProducts) {
  ets_ComplexMat a = mat({{{1, 1}, {2, 0}, {0, -1}}, {{0, 0}, {1, 2}, {3, 0}}});
  ets_ComplexMat b = mat({{{1, 0}, {0, 1}, {2, 0}, {0, 0}},
                          {{1, -1}, {0, 0}, {1, 0}, {2, 2}},
                          {{0, 0}, {3, 0}, {0, 1}, {1, 0}}});
  // A 2 x 3 matrix times a 3 x 4 one gives 2 x 4. Element (0, 0) is (1+i) * 1 + 2 * (1-i) + (-i) *
  // 0 = 3-i.
  ets_ComplexMat p = a * b;
  EXPECT_EQ(p.height(), 2);
  EXPECT_EQ(p.width(), 4);
  Eigen::MatrixXcd ep = toEigen(a) * toEigen(b);
  EXPECT_TRUE(toEigen(p).isApprox(ep, 1e-6));
  EXPECT_EQ(errorText([&] { a * a; }),
            "ert_Error ets_ComplexMat ets_ComplexMat::operator*( const "
            "ets_ComplexMat& complexMatA ) const: matrix multiplication is not "
            "possible due to wrong matrix dimensions: this matrix is 2 x 3, given "
            "matrix is 2 x 3");

  ets_ComplexVec v = cvec({{1, 0}, {0, 1}, {2, -1}});
  ets_ComplexVec av = a * v;
  // By hand, element 0 is (1+i) * 1 + 2 * i + (-i) * (2-i) = i and element 1 is (1+2i) * i + 3 *
  // (2-i) = 4-2i. Conjugating either operand would change both.
  Eigen::VectorXcd ev = toEigen(a) * Eigen::Vector3cd({1, 0}, {0, 1}, {2, -1});
  ASSERT_EQ(av.size(), 2);
  for (int32 i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(av[i].reE, static_cast<float>(ev(i).real()));
    EXPECT_FLOAT_EQ(av[i].imE, static_cast<float>(ev(i).imag()));
  }
  EXPECT_THROW(a * cvec({{1, 0}}), ert_RangeError);

  ets_ComplexMat t = a.transposed();
  EXPECT_EQ(t.height(), 3);
  EXPECT_EQ(t.width(), 2);
  EXPECT_TRUE(toEigen(t) == toEigen(a).transpose());
  EXPECT_TRUE(a.column(1) == cvec({{2, 0}, {1, 2}}));

  ets_ComplexMat c = mat({{{0, 1}, {1, 0}, {1, 1}}, {{2, 0}, {0, 0}, {-1, 0}}});
  // Sums of small whole numbers are exact in both float and double, so these comparisons need no
  // tolerance.
  EXPECT_TRUE(toEigen(a + c) == toEigen(a) + toEigen(c));
  EXPECT_TRUE(toEigen(a - c) == toEigen(a) - toEigen(c));
  EXPECT_TRUE(toEigen(-a) == -toEigen(a));
  ets_ComplexMat sum(a);
  sum += c;
  sum -= a;
  EXPECT_TRUE(sum == c);
  ebs_Complex k(0, 2);
  EXPECT_TRUE(toEigen(a * k).isApprox(toEigen(a) * std::complex<double>(0, 2), 1e-6));
  EXPECT_TRUE(k * a == a * k);
  ets_ComplexMat scaled(a);
  scaled *= k;
  EXPECT_TRUE(scaled == a * k);
  EXPECT_TRUE(ets_ComplexMat(a).init(ebs_Complex(1, 1)) ==
              mat({{{1, 1}, {1, 1}, {1, 1}}, {{1, 1}, {1, 1}, {1, 1}}}));

  // The transposed matrix differs in shape, while c has the same shape and differs only in its
  // values.
  EXPECT_FALSE(a == t);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a == ets_ComplexMat(a));
}

TEST_F(ComplexMatTest, OperatorsCheckShapes) {
  ets_ComplexMat a(3, 2);
  ets_ComplexMat taller(3, 3);
  ets_ComplexMat wider(4, 2);
  // The constructor takes width first but the message prints height first, so the 3 wide, 2 high
  // matrix reads as 2 x 3.
  EXPECT_EQ(errorText([&] { a += taller; }),
            "ert_RangeError ets_ComplexMat& ets_ComplexMat::operator+=( const "
            "ets_ComplexMat& complexMatA ): this matrix is 2 x 3, given matrix is "
            "3 x 3");
  EXPECT_THROW(a -= wider, ert_RangeError);
  EXPECT_THROW(a + taller, ert_RangeError);
  EXPECT_THROW(a - wider, ert_RangeError);
  // Valid columns are 0 to 2; the two calls try the nearest index on either side.
  EXPECT_THROW(a.column(3), ert_RangeError);
  EXPECT_THROW(a.column(-1), ert_RangeError);

  ets_ComplexMat ragged(3, 3);
  // The rows are now 3, 1 and 3 long. Width and height still read 3 x 3, so the calls below pass a
  // comparison of outer dimensions and only the check of each row can refuse them.
  ragged[1].size(1);
  EXPECT_THROW(ragged.transposed(), ert_RangeError);
  EXPECT_THROW(ragged.inverse(nullptr), ert_RangeError);
  EXPECT_THROW(a * ragged, ert_RangeError);
  EXPECT_THROW(ragged * cvec({{1, 0}, {1, 0}, {1, 0}}), ert_RangeError);
  EXPECT_THROW(ragged += ets_ComplexMat(3, 3), ert_RangeError);
  ragged.init(ebs_Complex(2, 0));  // fills what each row has
  EXPECT_EQ(ragged[1][0].reE, 2);
}

TEST_F(ComplexMatTest, StoredForms) {
  ets_ComplexMat m = mat({{{1, 2}, {0, -1}}, {{3, 0}, {0.5f, 0}}});
  EXPECT_EQ(text(m),
            "size = 2 (\n"
            "ets_ComplexVec size = 2 ( ( 1 + i2 ), ( 0 + i-1 ) ),\n"
            "ets_ComplexVec size = 2 ( ( 3 + i0 ), ( 0.5 + i0 ) ) )");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(m, kind) == m);
    EXPECT_EQ(roundTrip(ets_ComplexMat(), kind).height(), 0);
  }
  EXPECT_EQ(text(ets_ComplexMat()), "size = 0 (\n )");
  kernel_testing::TempDir dir;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const std::string file = dir.file(kind == esm_IO_ASCII ? "m.txt" : "m.bin");
    m.write(file.c_str(), kind);
    ets_ComplexMat fromFile;
    // No format is passed to read, so it has to recognise text or binary from the file itself.
    fromFile.read(file.c_str());
    EXPECT_TRUE(fromFile == m);
  }

  // Stored text that must be refused, with the part of the message that tells the reason: a
  // negative count, rows of unequal length, and fewer rows than the count announces.
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"size = -1 ( )", "negative row count -1"},
      {"size = 2 ( ets_ComplexVec size = 2 ( ( 1 + i0 ), ( 1 + i0 ) ), "
       "ets_ComplexVec size = 1 ( ( 1 + i0 ) ) )",
       "row 1 has 1 elements, row 0 has 2"},
      {"size = 2 ( ets_ComplexVec size = 0 ( ) )", "expected ','"},
  };
  for (const Case& c : cases) {
    // Starts out equal to m, so the last check of the loop proves that a failed read leaves the
    // old contents in place.
    ets_ComplexMat target(m);
    std::string error = errorText([&] {
      kernel_testing::ByteInStream in(c.bytes);
      target.read(in);
    });
    EXPECT_NE(error.find("esm_InStream parse error"), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(target == m);
  }
  // A binary count far beyond the data is refused without allocating it.
  kernel_testing::ByteOutStream out(esm_IO_BINARY);
  // The stream announces 2147483647 rows and then ends.
  out.write(int32(0x7fffffff));
  EXPECT_NE(errorText([&] { readText<ets_ComplexMat>(out.bytes(), esm_IO_BINARY); })
                .find("ends before row 1"),
            std::string::npos);
}

}  // namespace
