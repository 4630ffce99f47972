/*
 * Checks the quantised vector against a slow, independent model: value16() pulls each code out of
 * the word stream bit by bit, and referenceDot() and referenceCodeDot() build the expected
 * products from it. Float results are mostly compared with exact equality, so a faster decoder or
 * dot product must round just as these helpers do. The remaining tests pin the packed words, the
 * error texts, the conversions through ebs_Object and the stored forms. Inputs come from literals
 * or fixed seeds, so a failure repeats.
 */
#include "Kernel/common/src/Tensor/CompactVec.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

class CompactVecTest : public ::testing::Test {
 protected:
  // The kernel is initialised before each test body, ahead of the first vector it creates.
  void SetUp() override { ets_init(); }
};

ets_FloatVec vec(std::initializer_list<float> valuesA) {
  return make<ets_FloatVec>(valuesA);
}

// Values in [-scaleA, scaleA] from a fixed seed.
ets_FloatVec randomVec(int32 sizeA, uint32 seedA, float scaleA = 1.0f) {
  // The C++ standard fixes the output sequence of mt19937 for a given seed, so the same data arise
  // on every platform.
  std::mt19937 gen(seedA);
  ets_FloatVec v;
  v.size(sizeA, false);
  for (int32 i = 0; i < sizeA; ++i) {
    // gen() % 20001 gives 0 to 20000; shifted by 10000 and divided by 10000 that is -1 to 1 in
    // steps of 0.0001, both ends included, before scaleA applies.
    v[i] = scaleA * static_cast<float>(static_cast<int32>(gen() % 20001) - 10000) /
           10000.0f;
  }
  return v;
}

// The 16-bit value of element iA, read bit by bit from the word stream as
// the format defines it.
int32 value16(const ets_CompactVec& vA, int32 iA) {
  const ebs_ShortArr& words = vA.dataArr();
  int32 bits = vA.bits();
  uint32 code = 0;
  // Bit b of element iA is bit iA * bits + b of the stream. With 5 bits, element 3 covers stream
  // bits 15 to 19: the top bit of word 0 and the low four bits of word 1.
  for (int32 b = 0; b < bits; ++b) {
    int64 k = static_cast<int64>(iA) * bits + b;
    uint32 word = static_cast<uint16>(words.arrPtrE[k / 16]);
    code |= ((word >> (k % 16)) & 1u) << b;
  }
  // Sign extension by hand: if the code's top bit is set, 2^bits is subtracted. At 8 bits the
  // pattern 192 becomes 192 - 256 = -64.
  int32 signedCode = (code & (1u << (bits - 1))) ? static_cast<int32>(code) - (1 << bits)
                                                 : static_cast<int32>(code);
  // Moves the code to the top of 16 bits, so -64 at 8 bits gives -64 * 256 = -16384. Multiplying
  // also works for negative codes, whereas left-shifting a negative value is undefined before
  // C++20.
  return signedCode * (1 << (16 - bits));
}

float referenceDot(const ets_CompactVec& vA, const float* xA) {
  double sum = 0;
  for (int32 i = 0; i < vA.size(); ++i) {
    // The product is rounded to float before it joins the double sum. Forming it in double instead
    // could change the last bits and break the exact comparisons.
    float term = static_cast<float>(value16(vA, i)) * xA[i];
    sum += term;
  }
  return static_cast<float>(sum * static_cast<double>(vA.bwdFactor()));
}

float referenceCodeDot(const ets_CompactVec& aA, const ets_CompactVec& bA) {
  double sum = 0;
  // One product is at most 2^30 in magnitude and so fits an int32. The double sum is exact too,
  // because a thousand such terms stay far below 2^53.
  for (int32 i = 0; i < aA.size(); ++i) sum += value16(aA, i) * value16(bA, i);
  // The factors are applied one after the other in double, and float rounding happens once at the
  // end.
  return static_cast<float>((sum * static_cast<double>(aA.bwdFactor())) *
                            static_cast<double>(bA.bwdFactor()));
}

// Row one by hand: the largest code at 8 bits is 127, so the codes are 127, -64 and 32 (from
// 31.75). The first word is 127 + 192 * 256 = 49279, which reads as -16257 in an int16, and the
// factor is 1 / (127 * 256). In the 16-bit row the words fill exactly, and the word count formula
// still adds a trailing 0.
TEST_F(CompactVecTest, Quantising) {
  struct Case {
    std::vector<float> in;
    int32 bits;
    std::vector<int16> words;
    float bwd;
    std::vector<float> decoded;
  } cases[] = {
      // -63.5 rounds to the even -64.
      {{1, -0.5f, 0.25f}, 8, {-16257, 32}, 1.0f / 32512.0f, {1, -0.503937f, 0.251969f}},
      {{1, -1}, 2, {13}, std::ldexp(1.0f, -14), {1, -1}},
      {{1, -1}, 16, {32767, -32767, 0}, 1.0f / 32767.0f, {1, -1}},
      // Three 5-bit codes straddle the first word: 15, -8, 4.
      {{1, -0.5f, 0.25f}, 5, {static_cast<int16>(15 | (24 << 5) | (4 << 10))},
       1.0f / (15.0f * 2048.0f), {1, -0.533333f, 0.266667f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    ets_FloatVec in;
    for (float v : c.in) in.add(v);
    ets_CompactVec v(in, c.bits);
    EXPECT_EQ(v.size(), static_cast<int32>(c.in.size()));
    EXPECT_EQ(v.bits(), c.bits);
    EXPECT_EQ(values(v.dataArr()), c.words);
    // The factor must match exactly, while the decoded values get a tolerance because the table
    // lists them to six decimals.
    EXPECT_EQ(v.bwdFactor(), c.bwd);
    ets_FloatVec out;
    v.exportIt(out);
    ASSERT_EQ(out.size(), static_cast<int32>(c.decoded.size()));
    for (int32 i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.decoded[i], 1e-6);
  }

  ets_CompactVec twoBit(vec({1, -1}), 2);
  ets_FloatVec exact;
  twoBit.exportIt(exact);
  EXPECT_EQ(exact[0], 1.0f);
  EXPECT_EQ(exact[1], -1.0f);
  // Both 16-bit values have magnitude 16384, so the sum is 2 * 2^28, and two factors of 2^-14
  // bring it to exactly 2.
  EXPECT_EQ(twoBit * twoBit, 2.0f);
  // Mixed widths multiply code by code.
  ets_CompactVec sixteen(vec({1, -1}), 16);
  EXPECT_EQ(twoBit * sixteen, 2.0f);
  EXPECT_EQ(sixteen * twoBit, 2.0f);

  // All zeros: the factor is the negated zero minimum.
  ets_CompactVec zeros(vec({0, 0, 0}), 8);
  EXPECT_EQ(values(zeros.dataArr()), (std::vector<int16>{0, 0}));
  EXPECT_EQ(zeros.bwdFactor(), 0.0f);
  // Equality cannot tell -0 from 0, so the sign bit is tested separately.
  EXPECT_TRUE(std::signbit(zeros.bwdFactor()));

  // Quantising an empty vector is expected to produce two warnings and still one word, since 0 * 8
  // / 16 + 1 = 1.
  kernel_testing::WarningCollector warnings;
  ets_CompactVec empty(ets_FloatVec(), 8);
  warnings.restore();
  EXPECT_EQ(warnings.texts.size(), 2u);
  EXPECT_EQ(empty.size(), 0);
  EXPECT_EQ(values(empty.dataArr()), std::vector<int16>{0});

  // A NaN or an infinity makes codes of the processor's integer
  // indefinite: defined, never a crash.
  ets_CompactVec odd(vec({NAN, 1, INFINITY}), 6);
  // Only the word count is pinned: 3 * 6 / 16 + 1 = 2.
  EXPECT_EQ(odd.dataArr().size(), 2);
}

TEST_F(CompactVecTest, BadBitsThrowAndChangeNothing) {
  ets_CompactVec v(vec({1, -1}), 2);
  // Covers both sides of the range 2..16, with zero and a negative width. The attempted input has
  // three elements, so a partial update would show up in the size as well.
  for (int32 bits : {1, 17, 0, -3}) {
    EXPECT_EQ(errorText([&] { v.create(vec({3, 4, 5}), bits); }),
              "ert_Error void ets_CompactVec::create( const ets_FloatVec& vecA, "
              "int32 bitsA )\nbitsA > 16 or bitsA < 2 not supported");
  }
  EXPECT_TRUE(v == ets_CompactVec(vec({1, -1}), 2));
}

TEST_F(CompactVecTest, DotProductsMatchTheirDefinition) {
  // Sizes around the decoder's blocks and the vector loops' steps.
  for (int32 size : {1, 7, 8, 17, 255, 256, 257, 1000}) {
    // Adding the size to the seeds gives each size its own data, and the different offsets keep
    // the two operands apart.
    ets_FloatVec a = randomVec(size, 11 + size);
    ets_FloatVec x = randomVec(size, 97 + size, 3.0f);
    std::vector<ets_CompactVec> byBits;
    for (int32 bits = 2; bits <= 16; ++bits) {
      SCOPED_TRACE(::testing::Message() << "size " << size << " bits " << bits);
      ets_CompactVec v(a, bits);
      EXPECT_EQ(v.dotPrd(x.arrPtrE), referenceDot(v, x.arrPtrE));
      EXPECT_EQ(v * x, v.dotPrd(x.arrPtrE));
      ets_FloatVec decoded;
      v.exportIt(decoded);
      for (int32 i = 0; i < size; ++i) {
        ASSERT_EQ(decoded[i], static_cast<float>(value16(v, i)) * v.bwdFactor());
      }
      // Keeps one vector for each of the 15 widths, so the loop below can cross them with 15
      // widths of b: 225 pairs per size.
      byBits.push_back(v);
    }
    ets_FloatVec b = randomVec(size, 5 + size);
    for (int32 bits = 2; bits <= 16; ++bits) {
      ets_CompactVec w(b, bits);
      for (const ets_CompactVec& v : byBits) {
        SCOPED_TRACE(::testing::Message()
                     << "size " << size << " bits " << v.bits() << " x " << bits);
        EXPECT_EQ(v * w, referenceCodeDot(v, w));
      }
    }
  }

  // Terms of widely spread magnitudes, alone or in some blocks only, and
  // NaN and infinite inputs, are added one by one as the definition does.
  std::mt19937 gen(21);
  ets_FloatVec spread = randomVec(1000, 4, 1.0f);
  ets_FloatVec x = randomVec(1000, 5, 1.0f);
  for (int32 i = 0; i < 1000; ++i) {
    // Scales by powers of two from 2^-4 to 2^4 here and from 2^-30 to 2^30 for x, so the terms
    // differ widely in exponent and a changed order of addition can alter the rounded sum.
    spread[i] = std::ldexp(spread[i], static_cast<int32>(gen() % 9) - 4);
    x[i] = std::ldexp(x[i], static_cast<int32>(gen() % 61) - 30);
  }
  // Terms of close magnitudes, whose partial sums are all exact.
  ets_FloatVec narrow;
  // Values run from 0.5 to 0.9995, all positive and within a factor of two of each other.
  for (int32 i = 0; i < 1000; ++i) narrow.add(0.5f + static_cast<float>(gen() % 1000) / 2000.0f);
  ets_FloatVec mixed = randomVec(1000, 6, 1.0f);
  // One very small and one very large value sit far apart in otherwise ordinary data, so different
  // stretches of the same sum see different magnitudes.
  mixed[300] = 1e-30f;
  mixed[700] = 3e25f;
  ets_FloatVec nonFinite = randomVec(600, 7, 1.0f);
  nonFinite[290] = NAN;
  ets_FloatVec infinite = randomVec(600, 8, 1.0f);
  infinite[10] = INFINITY;
  infinite[600 - 5] = -INFINITY;
  for (int32 bits : {3, 8, 16}) {
    SCOPED_TRACE(bits);
    ets_CompactVec v(spread, bits);
    EXPECT_EQ(v.dotPrd(x.arrPtrE), referenceDot(v, x.arrPtrE));
    EXPECT_EQ(v.dotPrd(mixed.arrPtrE), referenceDot(v, mixed.arrPtrE));
    EXPECT_EQ(v.dotPrd(narrow.arrPtrE), referenceDot(v, narrow.arrPtrE));
    ets_CompactVec positive(narrow, bits);
    EXPECT_EQ(positive.dotPrd(narrow.arrPtrE), referenceDot(positive, narrow.arrPtrE));
    ets_CompactVec w(randomVec(600, 9), bits);
    EXPECT_TRUE(std::isnan(w.dotPrd(nonFinite.arrPtrE)));
    float withInfinity = w.dotPrd(infinite.arrPtrE);
    float expected = referenceDot(w, infinite.arrPtrE);
    // Opposite infinities, or a zero code times an infinity, make the sum NaN, and NaN never
    // equals itself. Two NaN results therefore count as agreement.
    EXPECT_TRUE(withInfinity == expected || (std::isnan(withInfinity) && std::isnan(expected)));
  }

  // Codes of the full 16-bit range, including one that only stored data
  // can hold, sum exactly beyond the int32 range.
  std::string stored =
      "ets_CompactVec 1.00\nsize = 4\nbits = 16\nbwd factor = 1\n"
      "data arr = ebs_ShortArr size = 5 ( -32768, -32768, -32768, -32768, 0 )";
  // Size 4 at 16 bits needs 4 * 16 / 16 + 1 = 5 words, hence the final 0. Each square is 2^30 and
  // the four add up to 2^32, which a float holds exactly.
  ets_CompactVec extreme = readText<ets_CompactVec>(stored);
  EXPECT_EQ(extreme * extreme, 4.0f * 1073741824.0f);
  EXPECT_EQ(extreme * extreme, referenceCodeDot(extreme, extreme));
}

TEST_F(CompactVecTest, SizeChecksAndConversions) {
  ets_CompactVec v(vec({1, -0.5f, 0.25f}), 8);
  EXPECT_EQ(errorText([&] { v * vec({1, 2}); }),
            "ert_Error float ets_CompactVec::operator*( const ets_FloatVec& vecA "
            "):\nVectors have different size\n");
  EXPECT_EQ(errorText([&] { v * ets_CompactVec(vec({1, 2}), 8); }),
            "ert_Error float ets_CompactVec::operator*( const ets_CompactVec& vecA "
            "):\nVectors have different size\n");

  // The float vector decodes a compact one through its converting
  // assignment; the compact vector quantises a float one with its bits.
  ets_FloatVec decoded;
  // The cast selects the virtual assignment from ebs_Object, which must recognise the source's
  // class at run time.
  static_cast<ebs_Object&>(decoded) = v;
  ets_FloatVec direct;
  v.exportIt(direct);
  EXPECT_EQ(values(decoded), values(direct));
  ets_CompactVec twoBit(vec({5}), 2);
  static_cast<ebs_Object&>(twoBit) = vec({1, -1});
  EXPECT_TRUE(twoBit == ets_CompactVec(vec({1, -1}), 2));
  // This goes through the overload for float vectors instead; it too keeps the target's 2 bits.
  twoBit = vec({1, -1, 1});
  EXPECT_EQ(twoBit.bits(), 2);
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(twoBit) = ebs_ShortArr(); }),
            "ert_Error ebs_Object& ets_CompactVec::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_ShortArr&' into "
            "'ets_CompactVec&'");

  ets_CompactVec copy(static_cast<const ebs_Object&>(v));
  EXPECT_TRUE(copy == v);
  EXPECT_FALSE(copy == ets_CompactVec(vec({1, -0.5f, 0.25f}), 7));
  // An object of another class compares unequal rather than throwing, even though it holds the
  // decoded values of the same vector.
  EXPECT_FALSE(copy == decoded);
  ets_CompactVec nan(v);
  nan.bwdFactor(NAN);
  EXPECT_FALSE(nan == nan);

  v.free();
  EXPECT_EQ(v.size(), 0);
  EXPECT_EQ(v.dataArr().size(), 0);
  EXPECT_EQ(v.bits(), 8);
  // With size 0 no element is read, so a null pointer is acceptable.
  EXPECT_EQ(v.dotPrd(nullptr), 0.0f);
}

TEST_F(CompactVecTest, StoredForms) {
  ets_CompactVec v(vec({1, -1}), 2);
  EXPECT_EQ(text(v),
            "ets_CompactVec 1.00\n"
            "size =       2\n"
            "bits =       2\n"
            "bwd factor = 6.10352e-05\n"
            "data arr =   ebs_ShortArr size = 1 ( 13 )\n");
  ets_CompactVec wide(randomVec(37, 3), 11);
  // Binary form keeps the factor bit for bit, so full equality is required here, unlike for text.
  // At 37 * 11 = 407 bits the codes cross word boundaries.
  EXPECT_TRUE(roundTrip(wide, esm_IO_BINARY) == wide);
  // Text keeps six digits of the factor; the codes are exact.
  ets_CompactVec fromText = roundTrip(wide, esm_IO_ASCII);
  EXPECT_EQ(fromText.size(), 37);
  EXPECT_EQ(fromText.bits(), 11);
  EXPECT_NEAR(fromText.bwdFactor(), wide.bwdFactor(), 1e-5 * wide.bwdFactor());
  EXPECT_EQ(values(fromText.dataArr()), values(wide.dataArr()));
  EXPECT_TRUE(roundTrip(v, esm_IO_BINARY) == v);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // A new and a released vector have no words at all and still read.
    EXPECT_TRUE(roundTrip(ets_CompactVec(), kind) == ets_CompactVec()) << kind;
  }
}

TEST_F(CompactVecTest, StoredVectorsMustFitTheirWords) {
  auto form = [](const char* sizeA, const char* bitsA, const char* wordsA) {
    return std::string("ets_CompactVec 1.00\nsize = ") + sizeA + "\nbits = " + bitsA +
           "\nbwd factor = 0.5\ndata arr = ebs_ShortArr " + wordsA + "\n";
  };
  const std::string prefix =
      "ert_Error esm_InStream parse error in line 5:\nesm_InStream& "
      "ets_CompactVec::read( esm_InStream& inA ): ";
  // An empty error marks a form that must load. Expected word counts follow size * bits / 16 + 1:
  // 3 at 8 bits needs 2, 4 needs 3, and size 0 needs 1 if words are present.
  struct Case {
    std::string form;
    std::string error;
  } cases[] = {
      {form("3", "1", "size = 1 ( 0 )"), "bits 1 out of range [2, 16]"},
      {form("3", "17", "size = 4 ( 0, 0, 0, 0 )"), "bits 17 out of range [2, 16]"},
      {form("-1", "8", "size = 1 ( 0 )"), "negative size -1"},
      {form("3", "8", "size = 1 ( 127 )"),
       "1 data words for size 3 at 8 bits, expected 2"},
      {form("2", "8", "size = 2 ( 127, 0 )"), ""},
      {form("4", "8", "size = 2 ( 127, 0 )"),
       "2 data words for size 4 at 8 bits, expected 3"},
      {form("0", "8", "size = 2 ( 0, 0 )"),
       "2 data words for size 0 at 8 bits, expected 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ets_CompactVec v(vec({1, -1}), 2);
    std::string error = errorText([&] {
      kernel_testing::ByteInStream in(c.form);
      v.read(in);
    });
    if (c.error.empty()) {
      EXPECT_EQ(error, "no error");
      continue;
    }
    EXPECT_EQ(error, prefix + c.error + "\n");
    // A refused read must leave the target with its former contents.
    EXPECT_TRUE(v == ets_CompactVec(vec({1, -1}), 2));
  }
}

}  // namespace
