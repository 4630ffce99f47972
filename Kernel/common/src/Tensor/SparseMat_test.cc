/*
 * Checks the sparse matrix and its affine transform against hand-written runs and against the same
 * operations on dense float matrices. The helpers build vectors and matrices from literals, take
 * them into sparse form through import and back through exportIt, so that a typical test computes
 * in both forms and compares the dense results. Where the layout matters, a test reads runs and
 * offsets directly, because different runs can stand for the same dense matrix. Error tests
 * compare message text, and failed assignments and reads are followed by a check that the target
 * kept its value.
 */
#include "Kernel/common/src/Tensor/SparseMat.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

ets_FloatVec vec(std::initializer_list<float> valuesA) {
  ets_FloatVec v;
  for (float x : valuesA) v.add(x);
  return v;
}

// The width comes from the first row, and each row is then assigned as a whole vector. Rows of
// unequal length would therefore give a ragged matrix, so literals must be rectangular.
ets_FloatMat dense(std::initializer_list<std::initializer_list<float>> rowsA) {
  ets_FloatMat m;
  int32 h = static_cast<int32>(rowsA.size());
  m.size(h > 0 ? static_cast<int32>(rowsA.begin()->size()) : 0, h);
  int32 i = 0;
  for (const auto& r : rowsA) m[i++] = vec(r);
  return m;
}

ets_SparseMat sparse(const ets_FloatMat& mA) {
  ets_SparseMat s;
  s.import(mA);
  return s;
}

ets_FloatMat toDense(const ets_SparseMat& sA) {
  ets_FloatMat m;
  sA.exportIt(m);
  return m;
}

// Copied into a std::vector so that gtest compares element by element and prints the values when
// they differ.
std::vector<float> values(const ets_FloatVec& vA) {
  return std::vector<float>(vA.arrPtrE, vA.arrPtrE + vA.size());
}

// A banded h x w matrix with zeros at both ends of most rows, so that the
// runs have different offsets and lengths.
ets_FloatMat banded(int32 hA, int32 wA, int32 seedA) {
  // The matrix constructor takes the width first, while this helper takes the height first.
  ets_FloatMat m(wA, hA);
  for (int32 i = 0; i < hA; ++i) {
    for (int32 j = 0; j < wA; ++j) {
      // Distance from the row's start column, which moves right with the row. In banded(6, 9, 1)
      // row 2 starts at 2 * 9 / 6 = 3, so columns 2 to 5 hold 5, -3, 0, 3: a zero can also fall
      // inside a run, where it must be kept.
      int32 d = j - (i * wA) / (hA > 0 ? hA : 1);
      // Values are whole numbers from -5 to 5 for the non-negative seeds used here. Their sums and
      // products are exact in float, which lets the tests compare with == whatever order the terms
      // are added in.
      m[i][j] = (d >= -1 && d <= 2) ? static_cast<float>((i * 7 + j * 3 + seedA) % 11) - 5
                                    : 0.0f;
    }
  }
  return m;
}

class SparseMatTest : public ::testing::Test {
 protected:
  void SetUp() override { ets_init(); }
};

TEST_F(SparseMatTest, RowsAreTrimmedRelativeToTheirRootMeanSquare) {
  // The cut scales with the row. For {1e-7, 1, 1e-7} the root mean square is about 0.58 and the
  // limit 5.8e-6, so both ends go. For {1e-6, 1e-6, 2e-12} the limit is about 8e-12, so the 1e-6
  // values stay and only the last one goes.
  struct Case {
    std::vector<float> row;
    int32 offset;
    std::vector<float> run;
  } cases[] = {
      {{0, 0, 3, 4, 0}, 2, {3, 4}},
      {{1e-7f, 1, 1e-7f}, 1, {1}},
      {{1, 0, 1}, 0, {1, 0, 1}},
      {{0, 0, 0}, 3, {}},
      {{1e-6f, 1e-6f, 2e-12f}, 0, {1e-6f, 1e-6f}},
      // Rows whose float length overflows or underflows are still rows.
      {{1e20f, 0, 3e20f}, 0, {1e20f, 0, 3e20f}},
      {{0, 1e-30f, 2e-30f}, 1, {1e-30f, 2e-30f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.row));
    ets_SparseMat m;
    // Two rows, so that storing row 1 can also be seen to leave row 0 empty.
    m.size(static_cast<int32>(c.row.size()), 2);
    ets_FloatVec v;
    for (float x : c.row) v.add(x);
    m.row(1, v);
    // A row with nothing left gets the width as its offset: the all-zero row of three values ends
    // at offset 3 with an empty run.
    EXPECT_EQ(m.offset(1), c.offset);
    EXPECT_EQ(values(m.run(1)), c.run);
    EXPECT_EQ(m.run(0).size(), 0);
    // The expected dense row is the run put back at its offset with exact zeros around it, so
    // trimmed values such as 1e-7 come back as 0.
    std::vector<float> kept(c.row.size(), 0);
    for (size_t j = 0; j < c.run.size(); ++j) kept[c.offset + j] = c.run[j];
    EXPECT_EQ(values(m.row(1)), kept);
  }
  ets_SparseMat m;
  m.size(5, 1);
  m.row(0, vec({0, 0, 3, 4, 0}));
  // Column 0 lies before the run, which starts at column 2, and reads as zero. Column 3 is the
  // second value of the run.
  EXPECT_EQ(m.element(0, 0), 0);
  EXPECT_EQ(m.element(0, 3), 4);
  EXPECT_EQ(values(m.col(3)), std::vector<float>{4});

  // A row given its own run back.
  ets_SparseMat full = sparse(dense({{1, 2}}));
  // The argument refers to the very vector the row is stored in, so the setter must not clear or
  // overwrite it before the values have been read.
  full.row(0, full.run(0));
  EXPECT_EQ(values(full.run(0)), (std::vector<float>{1, 2}));
}

TEST_F(SparseMatTest, IndexAndSizeErrors) {
  ets_SparseMat m;
  m.size(3, 2);
  // The comparison is exact, so the signature and parameter names in the message are part of what
  // is tested, even where they differ from the declaration.
  const std::string prefix =
      "ert_Error ets_FloatVec ets_SparseMat::row( int32 indexA, const "
      "ets_FloatVec& vecA ):\n";
  EXPECT_EQ(errorText([&] { m.row(-1, vec({1, 2, 3})); }),
            prefix + "indexA is out of range");
  EXPECT_EQ(errorText([&] { m.row(2, vec({1, 2, 3})); }),
            prefix + "indexA is out of range");
  EXPECT_EQ(errorText([&] { m.row(0, vec({1, 2})); }), prefix + "vecA has wrong size");
  // The readers throw ert_RangeError. The matrix has height 2 and width 3, so row 2 and column 3
  // are the first indices past the end.
  EXPECT_THROW(m.element(2, 0), ert_RangeError);
  EXPECT_THROW(m.element(0, 3), ert_RangeError);
  EXPECT_THROW(m.element(-1, 0), ert_RangeError);
  EXPECT_THROW(m.row(2), ert_RangeError);
  EXPECT_THROW(m.col(-1), ert_RangeError);
  EXPECT_THROW(m.col(3), ert_RangeError);
  // The message gives height x width, the reverse of the argument order of size.
  EXPECT_EQ(errorText([&] { m.element(0, 5); }),
            "ert_RangeError float ets_SparseMat::element( int32 rowA, int32 colA ) "
            "const: element (0, 5) is out of range for a 2 x 3 matrix");

  EXPECT_EQ(errorText([&] { m * vec({1, 2}); }),
            "ert_Error const ets_VectorMap& ets_SparseMat::map( const ets_FloatVec& "
            "inVecA, ets_FloatVec& outVecA ) const:\ninVecA has wrong size");
  // A 2 x 3 matrix cannot be multiplied by itself: the left width 3 has to equal the right height
  // 2.
  EXPECT_EQ(errorText([&] { m * m; }),
            "ert_Error ets_SparseMat& ets_SparseMat::operator*( const "
            "ets_SparseMat& matA ):\nmatA has wrong size");
  // Same height but another width, so a check of the height alone would not catch it.
  ets_SparseMat other;
  other.size(2, 2);
  EXPECT_EQ(errorText([&] { m += other; }),
            "ert_Error ets_SparseMat& ets_SparseMat::operator+=( const "
            "ets_SparseMat& matA ):\nmatA has wrong size");
  EXPECT_EQ(errorText([&] { m -= other; }),
            "ert_Error ets_SparseMat& ets_SparseMat::operator-=( const "
            "ets_SparseMat& matA ):\nmatA has wrong size");
}

TEST_F(SparseMatTest, IdentityDiagonalAndScaling) {
  ets_SparseMat id;
  id.identity(3);
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_EQ(id.offset(i), i);
    EXPECT_EQ(values(id.run(i)), std::vector<float>{1});
  }
  ets_SparseMat d;
  d.diagonal(vec({2, 0, 5}));
  // The zero on the diagonal stays as a stored value at its own column. The row setter would have
  // trimmed it to an empty run.
  EXPECT_EQ(values(d.run(1)), std::vector<float>{0});
  EXPECT_EQ(d.offset(1), 1);
  EXPECT_TRUE(toDense(d) == dense({{2, 0, 0}, {0, 0, 0}, {0, 0, 5}}));

  ets_SparseMat m = sparse(dense({{0, 1, 2}, {3, 0, 0}}));
  // Scaling does not trim: the runs {1, 2} and {3} turn into zeros of the same lengths.
  ets_SparseMat zero = m * 0.0f;
  EXPECT_EQ(values(zero.run(0)), (std::vector<float>{0, 0}));
  EXPECT_EQ(values(zero.run(1)), std::vector<float>{0});
  EXPECT_TRUE(toDense(m * 2.0f) == dense({{0, 2, 4}, {6, 0, 0}}));
}

TEST_F(SparseMatTest, OperationsAgreeWithDenseMatrices) {
  ets_FloatMat a = banded(6, 9, 1);
  ets_FloatMat b = banded(9, 7, 4);
  ets_SparseMat sa = sparse(a), sb = sparse(b);
  EXPECT_TRUE(toDense(sa) == a);

  ets_FloatVec x;
  // Multiples of 0.25 keep the products with whole numbers exact, so the sparse and dense sums can
  // be compared for equality.
  for (int32 j = 0; j < 9; ++j) x.add(0.25f * j - 1);
  EXPECT_TRUE(sa * x == a * x);
  ets_FloatVec out;
  // Called through the base class to reach the virtual map with a separate output vector.
  static_cast<const ets_VectorMap&>(sa).map(x, out);
  EXPECT_TRUE(out == a * x);
  ets_FloatVec same(x);
  ets_SparseMat square = sparse(banded(9, 9, 2));
  // Input and output are one vector here, which needs a square matrix to keep its size. Writing
  // results straight into it would feed finished elements into the dot products of later rows.
  square.map(same, same);
  EXPECT_TRUE(same == banded(9, 9, 2) * x);

  EXPECT_TRUE(toDense(sa * sb) == a * b);
  EXPECT_EQ((sa * sb).height(), 6);
  EXPECT_EQ((sa * sb).width(), 7);
  ets_SparseMat p23 = sparse(dense({{1, 0, 2}, {0, 3, 0}}));
  ets_SparseMat p34 = sparse(dense({{1, 2, 0, 0}, {0, 0, 1, 0}, {0, 4, 0, 5}}));
  // Row 0 is 1 * {1, 2, 0, 0} + 2 * {0, 4, 0, 5} = {1, 10, 0, 10}. The middle zero of the left row
  // adds nothing, and the zero inside the result must survive.
  EXPECT_TRUE(toDense(p23 * p34) == dense({{1, 10, 0, 10}, {0, 0, 3, 0}}));

  ets_FloatMat c = banded(6, 9, 5);
  EXPECT_TRUE(toDense(sa + sparse(c)) == a + c);
  EXPECT_TRUE(toDense(sa - sparse(c)) == a - c);
  // Unlike scaling by zero, a difference trims its rows again, so nothing is left of them.
  ets_SparseMat cancelled = sa - sa;
  for (int32 i = 0; i < 6; ++i) EXPECT_EQ(cancelled.run(i).size(), 0);
  EXPECT_TRUE(toDense(sa.transposed()) == a.transposed());
  // The matrix is 6 x 9, so transposing in place has to change the shape as well as the runs.
  ets_SparseMat t(sa);
  t.transpose();
  EXPECT_TRUE(t == sa.transposed());
  EXPECT_TRUE(toDense(sa.subMat(3, 4, 2, 3)) == a.subMat(3, 4, 2, 3));
  ets_FloatMat three = dense({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  // Ten rows and columns are asked for from (1, 1), but only two of each remain in a 3 x 3 matrix.
  EXPECT_TRUE(toDense(sparse(three).subMat(10, 10, 1, 1)) == dense({{5, 6}, {8, 9}}));
  // Start column 7 lies beyond the width 3, which leaves no columns.
  EXPECT_EQ(sparse(three).subMat(2, 2, -4, 7).width(), 0);

  EXPECT_TRUE(sa == sparse(a));
  EXPECT_FALSE(sa == sparse(c));
  // The first five rows are equal, so only the height tells the two apart.
  EXPECT_FALSE(sa == sa.subMat(5, 9, 0, 0));
}

TEST_F(SparseMatTest, InverseGoesThroughTheDenseInverse) {
  ets_FloatMat a = dense({{4, 1, 0}, {1, 3, 1}, {0, 1, 2}});
  bool ok = false;
  ets_SparseMat inverse = sparse(a).inverse(&ok);
  EXPECT_TRUE(ok);
  // The exact inverse is {{5, -2, 1}, {-2, 8, -4}, {1, -4, 11}} / 18. No row has a tiny value at
  // either end, so trimming removes nothing and the results can be compared exactly.
  EXPECT_TRUE(toDense(inverse) == a.inverse(nullptr));
  // The second row is twice the first. Neither has zeros at its ends, so trimming the rows again
  // leaves the matrix equal to its copy.
  ets_SparseMat singular = sparse(dense({{1, 2}, {2, 4}}));
  ets_SparseMat before(singular);
  singular.invert(&ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(singular == before);
  // A singular matrix still comes back through the row setter: the zero kept
  // on the diagonal is trimmed away, the values stay.
  ets_SparseMat diag;
  diag.diagonal(vec({2, 0, 5}));
  // Set back to true because the previous call left it false; otherwise the next check could not
  // show that invert clears it.
  ok = true;
  diag.invert(&ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(diag.run(1).size(), 0);
  EXPECT_EQ(diag.offset(1), 3);
  EXPECT_EQ(values(diag.run(2)), std::vector<float>{5});
  EXPECT_TRUE(toDense(diag) == dense({{2, 0, 0}, {0, 0, 0}, {0, 0, 5}}));
}

TEST_F(SparseMatTest, ConvertsWithFloatMatrices) {
  ets_FloatMat a = dense({{0, 1.5f}, {2, 0}});
  ets_SparseMat s;
  // The cast selects the virtual assignment from ebs_Object, which looks at the class of the
  // source and imports a float matrix.
  static_cast<ebs_Object&>(s) = a;
  EXPECT_EQ(s.offset(0), 1);
  EXPECT_TRUE(toDense(s) == a);
  ets_FloatMat back;
  // The opposite direction: the float matrix accepts a sparse one through its own object
  // assignment.
  static_cast<ebs_Object&>(back) = s;
  EXPECT_TRUE(back == a);
  ets_SparseMat copy(static_cast<const ebs_Object&>(s));
  EXPECT_TRUE(copy == s);
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(s) = vec({1}); }),
            "ert_Error ebs_Object& ets_SparseMat::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ets_FloatVec&' into "
            "'ets_SparseMat&'");
  EXPECT_TRUE(s == sparse(a));  // unchanged by the refused conversion

  // A ragged float matrix is refused without changing the target.
  ets_FloatMat ragged = dense({{1, 2}, {3, 4}});
  ragged[1] = vec({5});
  EXPECT_THROW(static_cast<ebs_Object&>(s) = ragged, ert_Error);
  EXPECT_TRUE(s == sparse(a));
}

TEST_F(SparseMatTest, StoredForms) {
  ets_SparseMat m = sparse(dense({{0, 2, 0}, {0, 0, 0}}));
  // Row 0 is the single value 2 at column 1. Row 1 is an empty run whose offset is the width,
  // hence the offsets ( 1, 3 ). Padding and trailing blanks are part of the expected text.
  EXPECT_EQ(text(m),
            "ets_SparseMat 1.00\n"
            "width =    3\n"
            "height =   2\n"
            "vec arr =  ets_FloatVecArr ets_FloatVecArr version = 1.00 \n"
            "size = 2 (\n"
            "ets_FloatVec size = 1 ( 2 ), \n"
            "ets_FloatVec size = 0 (  ) )\n"
            "offs arr = ebs_IntArr size = 2 ( 1, 3 )\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ets_SparseMat big = sparse(banded(5, 8, 3));
    EXPECT_TRUE(roundTrip(big, kind) == big);
    EXPECT_EQ(roundTrip(big, kind).offset(3), big.offset(3));
  }

  // Single blanks are used where write pads, so reading does not depend on the column layout.
  const std::string header = "ets_SparseMat 1.00\nwidth = 3\nheight = 1\n";
  // In the first case 2 values from offset 2 would end at 4, past the width 3. The second starts
  // before column 0. The last two have a number of runs or of offsets that differs from the
  // height.
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {"vec arr = ets_FloatVecArr ets_FloatVecArr version = 1.00 size = 1 ( "
       "ets_FloatVec size = 2 ( 1, 2 ) ) offs arr = ebs_IntArr size = 1 ( 2 )",
       "run 0 of 2 values at offset 2 does not fit the width 3"},
      {"vec arr = ets_FloatVecArr ets_FloatVecArr version = 1.00 size = 1 ( "
       "ets_FloatVec size = 1 ( 1 ) ) offs arr = ebs_IntArr size = 1 ( -1 )",
       "run 0 of 1 values at offset -1 does not fit the width 3"},
      {"vec arr = ets_FloatVecArr ets_FloatVecArr version = 1.00 size = 0 ( ) "
       "offs arr = ebs_IntArr size = 1 ( 0 )",
       "0 runs and 1 offsets for a height of 1"},
      {"vec arr = ets_FloatVecArr ets_FloatVecArr version = 1.00 size = 1 ( "
       "ets_FloatVec size = 0 ( ) ) offs arr = ebs_IntArr size = 0 ( )",
       "1 runs and 0 offsets for a height of 1"},
  };
  for (const Case& c : cases) {
    // The target starts as a 2 x 3 matrix while the header announces height 1, so a size taken
    // over before the refusal would show in the final comparison.
    ets_SparseMat target = m;
    std::string error = errorText([&] {
      kernel_testing::ByteInStream in(header + c.body);
      target.read(in);
    });
    EXPECT_NE(error.find("esm_InStream parse error"), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(target == m);
  }
  // An empty run may stand at any offset.
  ets_SparseMat empty = readText<ets_SparseMat>(
      header +
      "vec arr = ets_FloatVecArr ets_FloatVecArr version = 1.00 size = 1 ( "
      "ets_FloatVec size = 0 ( ) ) offs arr = ebs_IntArr size = 1 ( 99 )");
  // Offset 99 lies far outside the width, yet the row expands to three zeros because no value has
  // to be placed.
  EXPECT_TRUE(empty.row(0) == vec({0, 0, 0}));
  // A stored version above 1.00 is refused with a message that says so.
  EXPECT_NE(errorText([&] {
              readText<ets_SparseMat>("ets_SparseMat 1.01\nwidth = 0\n");
            }).find("newer"),
            std::string::npos);
}

TEST_F(SparseMatTest, SparseTransforms) {
  ets_SparseMat two;
  two.diagonal(vec({2}));
  ets_SparseAlt a(vec({1}), two);
  // 2 * 3 + 1 = 7.
  EXPECT_TRUE(a * vec({3}) == vec({7}));
  bool ok = false;
  a.invert(&ok);
  EXPECT_TRUE(ok);
  // Solving y = 2x + 1 gives x = 0.5y - 0.5, so the translation changes along with the matrix.
  EXPECT_EQ(values(a.matE.run(0)), std::vector<float>{0.5f});
  EXPECT_EQ(values(a.vecE), std::vector<float>{-0.5f});

  ets_SparseAlt singular(vec({1, 2}), sparse(dense({{1, 2}, {2, 4}})));
  ets_SparseAlt before(singular);
  ok = true;
  singular.invert(&ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(singular.matE == before.matE);
  EXPECT_TRUE(singular.vecE == before.vecE);
  // A translation that does not fit the matrix is refused before anything
  // changes.
  ets_SparseAlt misfit(vec({1, 2}), two);
  // The 1 x 1 matrix could be inverted by itself; the two-element translation is what makes the
  // call throw. Both parts are then checked for their old values.
  EXPECT_THROW(misfit.invert(&ok), ert_Error);
  EXPECT_EQ(values(misfit.matE.run(0)), std::vector<float>{2});
  EXPECT_EQ(values(misfit.vecE), (std::vector<float>{1, 2}));

  ets_FloatAlt dense3(vec({1, -1, 2}), banded(3, 3, 6));
  ets_SparseAlt s;
  static_cast<ebs_Object&>(s) = dense3;
  ets_FloatVec x = vec({0.5f, 2, -3});
  EXPECT_TRUE(s * x == dense3 * x);
  EXPECT_TRUE(s.map(x) == dense3 * x);
  ets_FloatAlt back;
  static_cast<ebs_Object&>(back) = s;
  EXPECT_TRUE(back == dense3);
  // Keeps rows 1 and 2 and columns 1 and 2. The dense transform cut the same way serves as the
  // reference.
  ets_SparseAlt sub = s.subAlt(2, 2, 1, 1);
  ets_FloatAlt denseSub = dense3.subAlt(2, 2, 1, 1);
  EXPECT_TRUE(sub * vec({1, 1}) == denseSub * vec({1, 1}));
  // A bare matrix is not accepted as a transform without translation.
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(s) = two; }),
            "ert_Error ebs_Object& ets_SparseAlt::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ets_SparseMat&' into "
            "'ets_SparseAlt&'");

  ets_SparseAlt id;
  id.setIdentity(2);
  EXPECT_TRUE(id * vec({3, 4}) == vec({3, 4}));
  // The matrix is written as a complete object with its own version line, and its closing line
  // break plus that of the transform gives the empty line before the vector.
  EXPECT_EQ(text(id),
            "ets_SparseAlt 1.00\n"
            "mat = ets_SparseMat 1.00\n"
            "width =    2\n"
            "height =   2\n"
            "vec arr =  ets_FloatVecArr ets_FloatVecArr version = 1.00 \n"
            "size = 2 (\n"
            "ets_FloatVec size = 1 ( 1 ), \n"
            "ets_FloatVec size = 1 ( 1 ) )\n"
            "offs arr = ebs_IntArr size = 2 ( 0, 1 )\n"
            "\n"
            "vec = ets_FloatVec size = 2 ( 0, 0 )\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ets_SparseAlt copy = roundTrip(s, kind);
    EXPECT_TRUE(copy.matE == s.matE);
    EXPECT_TRUE(copy.vecE == s.vecE);
  }
  // Both parts have to be emptied, the matrix and the translation.
  s.free();
  EXPECT_EQ(s.matE.height(), 0);
  EXPECT_EQ(s.vecE.size(), 0);
}

}  // namespace
