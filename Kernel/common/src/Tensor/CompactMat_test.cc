/*
 * Tests compact matrices and the affine transforms built on them against their dense and sparse
 * counterparts. Random input comes from fixed seeds, so each run sees the same numbers. Tolerances
 * are used where quantisation or the order of summation may differ, and exact comparison where two
 * paths must give the same floats. Refused operations are followed by a check that the target kept
 * its old contents, and the stored form is tested with edited text and with damaged bytes.
 */
#include "Kernel/common/src/Tensor/CompactMat.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Tensor/CompactAlt.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using kernel_testing::values;

class CompactMatTest : public ::testing::Test {
 protected:
  // Creating and reading objects by class relies on the registered table; repeated calls do
  // nothing.
  void SetUp() override { ets_init(); }
};

ets_FloatVec randomVec(int32 sizeA, std::mt19937& genA) {
  ets_FloatVec v;
  v.size(sizeA, false);
  for (int32 i = 0; i < sizeA; ++i) {
    // The remainder 0 to 20000 becomes -2 to 2 in steps of 0.0002. The cast to a signed type must
    // come before the subtraction, or small remainders would wrap around. Plain arithmetic on
    // mt19937 gives the same values with every standard library, which the distribution classes do
    // not promise.
    v[i] = static_cast<float>(static_cast<int32>(genA() % 20001) - 10000) / 5000.0f;
  }
  return v;
}

ets_FloatMat randomMat(int32 widthA, int32 heightA, uint32 seedA) {
  std::mt19937 gen(seedA);
  ets_FloatMat m(widthA, heightA);
  // One generator runs on through all rows, so the rows differ from each other.
  for (int32 i = 0; i < heightA; ++i) m.row(i, randomVec(widthA, gen));
  return m;
}

// Same layout and the same runs, code for code.
void expectSameRuns(const ets_CompactMat& aA, const ets_CompactMat& bA) {
  ASSERT_EQ(aA.width(), bA.width());
  // A failed ASSERT leaves only this helper, not the calling test; here it keeps the loop from
  // using row indices that bA lacks.
  ASSERT_EQ(aA.height(), bA.height());
  for (int32 i = 0; i < aA.height(); ++i) {
    EXPECT_EQ(aA.offset(i), bA.offset(i)) << i;
    EXPECT_TRUE(aA.run(i) == bA.run(i)) << i;
  }
}

void expectNear(const ets_FloatVec& aA, const ets_FloatVec& bA, float toleranceA) {
  ASSERT_EQ(aA.size(), bA.size());
  for (int32 i = 0; i < aA.size(); ++i) EXPECT_NEAR(aA[i], bA[i], toleranceA) << i;
}

TEST_F(CompactMatTest, MapsLikeTheDenseMatrix) {
  ets_FloatMat dense = randomMat(37, 5, 7);
  std::mt19937 gen(3);
  ets_FloatVec x = randomVec(37, gen);
  for (int32 bits : {2, 5, 8, 12, 16}) {
    SCOPED_TRACE(bits);
    ets_CompactMat m(dense, bits);
    EXPECT_EQ(m.width(), 37);
    EXPECT_EQ(m.height(), 5);
    for (int32 i = 0; i < 5; ++i) {
      EXPECT_EQ(m.offset(i), 0);
      // Each row is quantised on its own, exactly as a compact vector made from that row would be.
      EXPECT_TRUE(m.run(i) == ets_CompactVec(dense[i], bits));
    }
    // Against the decoded matrix the only difference is the order of
    // summation; against the original the quantisation error, at most half a
    // code step per element.
    ets_FloatMat decoded;
    m.exportIt(decoded);
    ets_FloatVec y = m.map(x);
    expectNear(y, decoded * x, 1e-4f);
    // The values reach at most 2 in magnitude and the largest code is 2^(bits-1) - 1, so 8 bits
    // give a step of at most 2 / 127, about 0.016, and 2 bits a step of 2.
    float step = 2.0f / static_cast<float>((1 << (bits - 1)) - 1);
    // Each element is off by at most half a step, so a row's error is at most that times the sum
    // of |x[i]|, which is no more than the norm of x times the square root of 37.
    expectNear(y, dense * x, 0.5f * step * static_cast<float>(x.norm() * std::sqrt(37.0)));
    // Full-width runs at offset 0 can be applied to x directly, and the result must match without
    // any tolerance.
    for (int32 i = 0; i < 5; ++i) EXPECT_EQ(y[i], m.run(i) * x);

    ets_FloatMat converted;
    // Goes through the general assignment of the base class, which must decode just as exportIt
    // does.
    static_cast<ebs_Object&>(converted) = m;
    EXPECT_TRUE(converted == decoded);
    const ets_VectorMap& map = m;
    EXPECT_EQ(values(map(x)), values(y));
    ets_FloatVec inPlace(x);
    // Input and output are one vector, which also shrinks from 37 to 5 elements; map has to save
    // the input first.
    m.map(inPlace, inPlace);
    EXPECT_EQ(values(inPlace), values(y));
  }
}

TEST_F(CompactMatTest, FromAndToSparseMatrices) {
  // Runs of different lengths and offsets, and one row of zeros.
  ets_FloatMat dense(6, 4);
  dense.init(0.0f);
  // The run covers only the 3 and the 4, so it starts at column 2 and has 2 values.
  dense.row(0, make<ets_FloatVec>({0, 0, 3, 4, 0, 0}));
  // Zeros between nonzero values stay inside the run, which therefore spans all 6 columns.
  dense.row(1, make<ets_FloatVec>({1, -2, 0.5f, 0, 0, 7}));
  dense.row(3, make<ets_FloatVec>({0, 0, 0, 0, 0, -1.5f}));
  ets_SparseMat sparse;
  sparse.import(dense);
  kernel_testing::WarningCollector warnings;  // the empty run's extremes
  ets_CompactMat m(sparse, 8);
  warnings.restore();
  EXPECT_EQ(warnings.texts.size(), 2u);
  ASSERT_EQ(m.height(), 4);
  EXPECT_EQ(m.width(), 6);
  for (int32 i = 0; i < 4; ++i) {
    EXPECT_EQ(m.offset(i), sparse.offset(i)) << i;
    EXPECT_EQ(m.run(i).size(), sparse.run(i).size()) << i;
    EXPECT_EQ(m.run(i).bits(), 8);
  }
  EXPECT_EQ(m.offset(0), 2);
  EXPECT_EQ(m.run(0).size(), 2);
  EXPECT_EQ(m.run(2).size(), 0);

  std::mt19937 gen(8);
  ets_FloatVec x = randomVec(6, gen);
  ets_FloatVec y = m.map(x);
  expectNear(y, dense * x, 0.1f);
  expectNear(y, sparse * x, 0.1f);
  ets_FloatMat decoded;
  m.exportIt(decoded);
  expectNear(y, decoded * x, 1e-5f);
  // Values that quantise exactly come back exactly.
  EXPECT_EQ(decoded[0][3], 4.0f);
  // Column 0 lies before the run, so this zero comes from the fill and not from a decoded code.
  EXPECT_EQ(decoded[0][0], 0.0f);
  // The row's largest magnitude sets its scale, so it falls on the top code and survives even at 8
  // bits.
  EXPECT_EQ(decoded[3][5], -1.5f);

  ets_SparseMat back;
  m.exportIt(back);
  ASSERT_EQ(back.height(), 4);
  for (int32 i = 0; i < 4; ++i) {
    EXPECT_EQ(back.offset(i), sparse.offset(i)) << i;
    ets_FloatVec run;
    m.run(i).exportIt(run);
    EXPECT_EQ(values(back.run(i)), values(run)) << i;
  }
  // Exporting to dense form directly or by way of a sparse matrix must give the same floats.
  ets_FloatMat viaSparse;
  back.exportIt(viaSparse);
  EXPECT_TRUE(viaSparse == decoded);

  // Transforms take the sparse matrix and the translation.
  ets_SparseAlt sparseAlt(make<ets_FloatVec>({1, 2, 3, 4}), sparse);
  warnings.texts.clear();
  ets_CompactAlt alt(sparseAlt, 8);
  expectSameRuns(alt.matE, m);
  // The translation is not quantised, so adding it to the matrix result must match exactly.
  EXPECT_EQ(values(alt * x), values(sparseAlt.vecE + y));

  // A sparse matrix whose open fields break the layout is refused.
  ets_SparseMat broken(sparse);
  // Row 1 has 6 values; at offset 1 it would end at 1 + 6 = 7, past the width of 6.
  broken.offsArrE[1] = 1;
  ets_CompactMat kept(m);
  EXPECT_EQ(errorText([&] { kept.create(broken, 8); }),
            "ert_RangeError void ets_CompactMat::create( const ets_SparseMat& "
            "matA, int32 bitsA ): run 1 of 6 values at offset 1 does not fit the "
            "width 6");
  broken = sparse;
  // Claims a fifth row while only 4 runs and 4 offsets exist.
  broken.heightE = 5;
  EXPECT_EQ(errorText([&] { kept.create(broken, 8); }),
            "ert_RangeError void ets_CompactMat::create( const ets_SparseMat& "
            "matA, int32 bitsA ): 4 runs and 4 offsets for a height of 5");
  // Both refused calls must have left the target as it was copied.
  expectSameRuns(kept, m);
}

TEST_F(CompactMatTest, ScalingAndErrors) {
  ets_FloatMat dense = randomMat(5, 3, 1);
  ets_CompactMat m(dense, 8);
  std::mt19937 gen(9);
  ets_FloatVec x = randomVec(5, gen);
  ets_FloatVec before = m.map(x);
  ets_CompactMat unscaled(m);
  // Doubling a float changes only its exponent, so the results can be compared exactly. The data
  // words must stay the same, as only the factor carries the scale.
  m *= 2.0f;
  ets_FloatVec after = m.map(x);
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_EQ(after[i], 2.0f * before[i]);
    EXPECT_EQ(values(m.run(i).dataArr()), values(unscaled.run(i).dataArr()));
    EXPECT_EQ(m.run(i).bwdFactor(), 2.0f * unscaled.run(i).bwdFactor());
  }

  ets_FloatVec shorter = randomVec(4, gen);
  EXPECT_EQ(errorText([&] { m.map(shorter); }),
            "ert_Error const ets_VectorMap& ets_CompactMat::map( const "
            "ets_FloatVec& inVecA, ets_FloatVec& outVecA ) const:\ninVecA has "
            "wrong size 4 - it should be 5");

  // Bad bits and ragged rows are refused before anything changes.
  EXPECT_EQ(errorText([&] { m.create(dense, 17); }),
            "ert_Error void ets_CompactVec::create( const ets_FloatVec& vecA, "
            "int32 bitsA )\nbitsA > 16 or bitsA < 2 not supported");
  ets_FloatMat ragged(dense);
  // Row 2 now has 6 elements while the matrix still reports a width of 5.
  ragged[2].add(1.0f);
  EXPECT_EQ(errorText([&] { m.create(ragged, 8); }),
            "ert_RangeError void ets_CompactMat::create( const ets_FloatMat& "
            "matA, int32 bitsA ): row 2 has 6 elements, the width is 5");
  // Neither refused create may have touched the matrix, which still has to map as it did after
  // scaling.
  EXPECT_EQ(values(m.map(x)), values(after));
  EXPECT_EQ(errorText([&] { m.run(3); }),
            "ert_RangeError const ets_CompactVec& ets_CompactMat::run( int32 "
            "indexA ) const: index '3' out of range [0, 2]");

  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(m) = dense; }),
            "ert_Error ebs_Object& ets_CompactMat::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ets_FloatMat&' into "
            "'ets_CompactMat&'");
  ets_CompactMat copy(static_cast<const ebs_Object&>(m));
  expectSameRuns(copy, m);
  m.free();
  EXPECT_EQ(m.width(), 0);
  EXPECT_EQ(m.height(), 0);
  // After free the width is 0, so an empty vector has the right length and maps to an empty
  // result.
  EXPECT_EQ(m.map(ets_FloatVec()).size(), 0);
}

TEST_F(CompactMatTest, StoredForms) {
  ets_FloatMat dense(3, 1);
  dense.row(0, make<ets_FloatVec>({1, -0.5f, 0.25f}));
  ets_CompactMat m(dense, 8);
  std::string stored = text(m);
  // The factor is 1 / (127 * 256), with 1 as the largest magnitude. The codes are 127, -64 (from
  // -63.5) and 32 (from 31.75). Two 8-bit codes share a word, the first in the low byte: 127 and
  // -64 give 0xC07F, which is -16257 as a signed short, and the second word holds 32.
  EXPECT_EQ(stored,
            "ets_CompactMat 1.00\n"
            "width =    3\n"
            "height =   1\n"
            "vec arr =  ebs_ObjectArr size = 1\n"
            "ebs_ObjectRef to ets_CompactVec 1.00\n"
            "size =       3\n"
            "bits =       8\n"
            "bwd factor = 3.07579e-05\n"
            "data arr =   ebs_ShortArr size = 2 ( -16257, 32 )\n"
            "\n"
            "\n"
            "offs arr = ebs_IntArr size = 1 ( 0 )\n");
  ets_CompactMat wide(randomMat(19, 4, 2), 11);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ets_CompactMat back = roundTrip(wide, kind);
    ASSERT_EQ(back.height(), 4);
    for (int32 i = 0; i < 4; ++i) {
      // The text form prints a rounded factor, such as 3.07579e-05 above, so only the data words
      // are compared for both forms.
      EXPECT_EQ(values(back.run(i).dataArr()), values(wide.run(i).dataArr()));
    }
  }
  // The binary form keeps the factors in full, so here whole runs are compared.
  expectSameRuns(roundTrip(wide, esm_IO_BINARY), wide);
  expectSameRuns(roundTrip(ets_CompactMat(), esm_IO_ASCII), ets_CompactMat());

  // Stored matrices whose runs would be read outside the input are refused,
  // and so is a run whose words do not fit its size.
  auto edit = [&](const char* fromA, const char* toA) {
    std::string s = stored;
    // The first match is replaced, so the search text has to be specific: 'size = 1' alone would
    // hit the row array before the offsets.
    size_t at = s.find(fromA);
    EXPECT_NE(at, std::string::npos) << fromA;
    return s.replace(at, std::string(fromA).size(), toA);
  };
  ebs_ObjectArr floatRow;
  // A well-formed object array whose row is of the wrong class, so the reader's class check must
  // catch it.
  floatRow.add(make<ets_FloatVec>({1, 2, 3}));
  const std::string prefix = "esm_InStream& ets_CompactMat::read( esm_InStream& inA ): ";
  struct Case {
    std::string form;
    std::string error;
  } cases[] = {
      {edit("width =    3", "width =    2"),
       prefix + "run 0 of 3 values at offset 0 does not fit the width 2"},
      {edit("( 0 )", "( 1 )"), prefix + "run 0 of 3 values at offset 1 does not fit the width 3"},
      {edit("( 0 )", "( -1 )"),
       prefix + "run 0 of 3 values at offset -1 does not fit the width 3"},
      {edit("height =   1", "height =   2"), prefix + "1 runs and 1 offsets for a height of 2"},
      {edit("size = 1 ( 0 )", "size = 0 ( )"), prefix + "1 runs and 0 offsets for a height of 1"},
      {edit("width =    3", "width =    -3"), prefix + "negative size 1 x -3"},
      {"ets_CompactMat 1.00\nwidth = 3\nheight = 1\nvec arr = " + text(floatRow) +
           "\noffs arr = ebs_IntArr size = 1 ( 0 )\n",
       prefix + "row 0 is a 'ets_FloatVec', not an ets_CompactVec"},
      {edit("size = 2 ( -16257, 32 )", "size = 1 ( -16257 )"),
       "esm_InStream& ets_CompactVec::read( esm_InStream& inA ): 1 data words for "
       "size 3 at 8 bits, expected 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    // Starts with valid contents of a different shape, so a failed read that had already changed
    // something would show.
    ets_CompactMat target(wide);
    std::string error = errorText([&] {
      kernel_testing::ByteInStream in(c.form);
      target.read(in);
    });
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    expectSameRuns(target, wide);
  }
}

// Damaged stored matrices either fail to read or read into a matrix whose
// runs all lie inside its rows and words: mapping reads nothing outside.
TEST_F(CompactMatTest, DamagedStoredFormsStayInBounds) {
  ets_FloatMat dense(5, 2);
  dense.row(0, make<ets_FloatVec>({0.5f, -1, 0.25f, 0, 2}));
  dense.row(1, make<ets_FloatVec>({0, 0, 3, -3, 1}));
  ets_SparseMat sparse;
  sparse.import(dense);
  ets_CompactMat m(sparse, 5);
  const std::string bytes = text(m, esm_IO_BINARY);
  int32 refused = 0;
  int32 read = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    // Flips the lowest bit, a middle bit, the top bit or all bits of one byte, so each variant
    // differs from the original in exactly that byte.
    for (unsigned char flip : {0x01, 0x10, 0x80, 0xff}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      ets_CompactMat target;
      try {
        kernel_testing::ByteInStream in(damaged, esm_IO_BINARY);
        // Only ert_Error counts as a refusal; any other exception fails the test.
        target.read(in);
      } catch (const ert_Error&) {
        ++refused;
        continue;
      }
      ++read;
      for (int32 i = 0; i < target.height(); ++i) {
        const ets_CompactVec& run = target.run(i);
        ASSERT_GE(run.bits(), 2);
        ASSERT_LE(run.bits(), 16);
        // With width 5 a run of 3 values may start at column 2 at the latest. Empty runs are
        // exempt because nothing is read through their offset.
        ASSERT_TRUE(run.size() == 0 ||
                    (target.offset(i) >= 0 &&
                     target.offset(i) + run.size() <= target.width()));
        // Too few words would make decoding read past the array; an empty run may have no words at
        // all.
        ASSERT_TRUE(run.dataArr().size() == ets_CompactVec::wordCount(run.size(), run.bits()) ||
                    (run.size() == 0 && run.dataArr().size() == 0));
      }
      if (target.width() > 4096) continue;  // a damaged width, too wide to map
      ets_FloatVec zeros;
      zeros.size(target.width(), false);
      zeros.init(0.0f);
      // The values do not matter here. The call exercises the reads of every run that was
      // accepted, and the result must have one element per row.
      EXPECT_EQ(target.map(zeros).size(), target.height());
    }
  }
  // Both outcomes must occur, or one half of the loop would have passed without testing anything.
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

TEST_F(CompactMatTest, Transforms) {
  ets_FloatAlt dense(make<ets_FloatVec>({0.5f, -1, 2}), randomMat(6, 3, 4));
  ets_CompactAlt a(dense, 8);
  expectSameRuns(a.matE, ets_CompactMat(dense.matE, 8));
  // Exact equality, since quantising applies to the matrix alone.
  EXPECT_EQ(values(a.vecE), values(dense.vecE));
  std::mt19937 gen(5);
  ets_FloatVec x = randomVec(6, gen);
  ets_FloatVec y = a * x;
  expectNear(y, dense * x, 0.05f);
  ets_FloatVec linear = a.matE.map(x);
  // Applying the transform is the matrix result plus the translation, element by element, with no
  // further rounding step in between.
  for (int32 i = 0; i < 3; ++i) EXPECT_EQ(y[i], dense.vecE[i] + linear[i]);
  const ets_VectorMap& map = a;
  EXPECT_EQ(values(map(x)), values(y));

  ets_FloatAlt decoded;
  a.exportIt(decoded);
  ets_FloatAlt converted;
  // Assigning to a dense transform through the base class must decode the same values as exportIt.
  static_cast<ebs_Object&>(converted) = a;
  EXPECT_TRUE(converted == decoded);
  EXPECT_EQ(values(decoded.vecE), values(dense.vecE));
  // Both sides use the same decoded elements; the tolerance covers only the order of summation.
  expectNear(decoded * x, y, 1e-4f);

  // init takes the other transform's matrix.
  ets_CompactAlt b;
  b.init(make<ets_FloatVec>({1, 1, 1}), a);
  expectSameRuns(b.matE, a.matE);
  EXPECT_EQ(values(b.vecE), (std::vector<float>{1, 1, 1}));

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ets_CompactAlt back = roundTrip(a, kind);
    EXPECT_EQ(values(back.vecE), values(a.vecE));
    ASSERT_EQ(back.matE.height(), 3);
    EXPECT_EQ(values(back.matE.run(1).dataArr()), values(a.matE.run(1).dataArr()));
  }
  // A transform without rows still writes all its fields, each with size 0.
  EXPECT_EQ(text(ets_CompactAlt()),
            "ets_CompactAlt 1.00\nmat = ets_CompactMat 1.00\nwidth =    0\nheight =   "
            "0\nvec arr =  ebs_ObjectArr size = 0\n\noffs arr = ebs_IntArr size = 0 "
            "(  )\n\nvec = ets_FloatVec size = 0 (  )\n");

  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(b) = dense; }),
            "ert_Error ebs_Object& ets_CompactAlt::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ets_FloatAlt&' into "
            "'ets_CompactAlt&'");
  // One bit is below the minimum of 2. The error comes from the matrix part before the translation
  // is assigned, so the transform still maps x as before.
  EXPECT_EQ(errorText([&] { a.create(dense, 1); }),
            "ert_Error void ets_CompactVec::create( const ets_FloatVec& vecA, "
            "int32 bitsA )\nbitsA > 16 or bitsA < 2 not supported");
  EXPECT_EQ(values(a * x), values(y));
  a.free();
  EXPECT_EQ(a.matE.height(), 0);
  EXPECT_EQ(a.vecE.size(), 0);
}

}  // namespace
