// Bit-string distances, the down-scaler, bit cues and bit-vector-array
// templates with their relator.
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/BinaryCue/BitCue.h"
#include "Kernel/common/src/BinaryCue/BitVecArrCue.h"
#include "Kernel/common/src/BinaryCue/Functions.h"
#include "Kernel/common/src/FaceRecognition/SivCue.h"
#include "Kernel/common/src/Net/Functions.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// vfh_init() runs before each test of this fixture, ahead of the first cue or relator the test
// builds.
class BitCuesTest : public ::testing::Test {
 protected:
  void SetUp() override { vfh_init(); }
};

// The reference count, taken word by word with the compiler's own popcount so that it shares no
// code with the functions under test.
int32 oracle(const uint32* aA, const uint32* bA, int32 nA) {
  int32 count = 0;
  for (int32 i = 0; i < nA; ++i) count += __builtin_popcount(aA[i] ^ bA[i]);
  return count;
}

TEST_F(BitCuesTest, DistancesEqualThePopulationCount) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(7);
  std::vector<uint32> a(32), b(32);
  for (int32 round = 0; round < 20; ++round) {
    for (int32 i = 0; i < 32; ++i) {
      a[i] = random();
      // Round 0 compares equal words (distance 0) and round 1 complements (32 per word, so 1024
      // for all 32 words); the later rounds are random.
      b[i] = round == 0 ? a[i] : (round == 1 ? ~a[i] : random());
    }
    // Short lengths from 0 to 9 cover the empty input and counts on both sides of 4 and 8 words.
    for (int32 n = 0; n <= 9; ++n) {
      EXPECT_EQ(vfh_bitErrCount(a.data(), b.data(), n), oracle(a.data(), b.data(), n)) << n;
      EXPECT_EQ(vfh_bitErrCountX(a.data(), b.data(), n), oracle(a.data(), b.data(), n)) << n;
    }
    EXPECT_EQ(vfh_bitErrCount(a.data(), b.data(), 32), oracle(a.data(), b.data(), 32));
    EXPECT_EQ(vfh_bitErrCount32(a.data(), b.data()), oracle(a.data(), b.data(), 32));
    EXPECT_EQ(vfh_bitErrCount32SSE2(a.data(), b.data()), oracle(a.data(), b.data(), 32));
    EXPECT_EQ(vfh_bitErrCount08(a.data(), b.data()), oracle(a.data(), b.data(), 8));
    EXPECT_EQ(vfh_bitSum32(a[3]), __builtin_popcount(a[3]));
  }
  // A negative word count is expected to act like an empty input.
  EXPECT_EQ(vfh_bitErrCount(a.data(), b.data(), -3), 0);
  EXPECT_EQ(vfh_bitErrCountX(a.data(), b.data(), -3), 0);
  EXPECT_EQ(vfh_bitSum32(0xFFFFFFFFu), 32);
  EXPECT_EQ(vfh_bitSum32(0x80000001u), 2);
}

TEST_F(BitCuesTest, DownScale) {
  eim_ByteImage in(5, 3, false);
  // The 5 x 3 image has its 9s in the last column and the last row. With factor 2 these form no
  // full 2 x 2 block, so a 9 that leaked into a sum would show in the two output pixels.
  const uint8 px[15] = {0, 1, 2, 2, 9, 1, 0, 1, 1, 9, 9, 9, 9, 9, 9};
  for (int32 i = 0; i < 15; ++i) in.pixels()[i] = px[i];
  eim_ByteImage out;
  vfh_filteredDownScale(in, 2, out);
  ASSERT_EQ(out.widthE, 2);
  ASSERT_EQ(out.heightE, 1);
  EXPECT_EQ(out.pixels()[0], 0);  // sum 2: 0.5 rounds to even
  EXPECT_EQ(out.pixels()[1], 2);  // sum 6: 1.5 rounds to even
  // Factor 1 keeps the size, which leaves out at width 5 for the check at the end of the test.
  vfh_filteredDownScale(in, 1, out);
  EXPECT_EQ(out.widthE, 5);
  const std::string sig =
      "ert_Error void vfh_downScale( const eim_ByteImage& inImageA, const eim_IntRect& "
      "sectionA, int32 factorA, eim_ByteImage& outImageA ):\n";
  EXPECT_EQ(errorText([&] { vfh_filteredDownScale(in, 0, out); }), sig + "invalid factor");
  EXPECT_EQ(errorText([&] { vfh_filteredDownScale(in, 2, in); }),
            sig + "inImageA and outImageA are identical");
  // The width is still 5 after the calls that threw, so the refused factor did not resize the
  // output.
  EXPECT_EQ(out.widthE, 5);
}

// Repeats -0.9, 0.1, 1.1 times signA. No element is zero, so negating the vector flips the sign
// bit of each one.
ets_FloatVec ramp(int32 nA, float signA = 1.0f) {
  ets_FloatVec v;
  for (int32 i = 0; i < nA; ++i) v.add(signA * ((i % 3) - 0.9f));
  return v;
}

TEST_F(BitCuesTest, BitCue) {
  ets_FloatVec v33 = ramp(33);
  // Element 32 is the only one in the second word; being positive it makes that word exactly 1.
  v33[32] = 1.0f;
  const vfh_BitCue cue(v33);
  EXPECT_EQ(cue.sizeE, 33);
  ASSERT_EQ(cue.bitArrE.size(), 2);
  EXPECT_EQ(cue.bitArrE[1], 1);
  EXPECT_EQ(cue.sim(vfh_BitCue(v33)), 1.0f);
  ets_FloatVec negated = v33 * -1.0f;
  // All 33 bits differ, so the similarity is (33 - 33) / 33 = 0.
  EXPECT_EQ(cue.sim(vfh_BitCue(negated)), 0.0f);
  // Zeros give 0 bits.
  ets_FloatVec zeros;
  zeros.size(5, false);
  zeros.init(0.0f);
  EXPECT_EQ(vfh_BitCue(zeros).bitArrE[0], 0);
  // A longer cue's bits beyond the common count do not count.
  ets_FloatVec v40 = v33;
  for (int32 i = 33; i < 40; ++i) v40.add(1.0f);
  // Both cues hold two words, but n is the smaller size 33, so only bit 0 of the second word is
  // compared.
  EXPECT_EQ(cue.sim(vfh_BitCue(v40)), 1.0f);
  EXPECT_EQ(vfh_BitCue().sim(vfh_BitCue()), 0.0f);
  EXPECT_NE(errorText([&] { cue.sim(vfh_BitVecArrCue()); }).find("must be vfh_BitCue"),
            std::string::npos);
  EXPECT_EQ(errorText([&] { vfh_BitCue c(ebs_IntObj(1)); }),
            "ert_Error ebs_Object& vfh_BitCue::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_IntObj&' into 'vfh_BitCue&'");
  // A position of 0 means that the text starts with this header; the array's own content is not
  // pinned down.
  EXPECT_EQ(text(vfh_BitCue(ramp(3))).find("vfh_BitCue 1.00\nsize =    3\nbit arr = ebs_IntArr"), 0u);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(roundTrip(cue, kind).sim(cue), 1.0f);
  }
}

// A SIV template of nA bit cues of bitsA bits each.
vfr_SivCue siv(int32 nA, int32 bitsA, uint32 seedA = 1) {
  std::mt19937 random(seedA);
  vfr_SivCue t;
  t.fermiCenterE = 0.5f;
  t.fermiFactorE = 4.0f;
  for (int32 i = 0; i < nA; ++i) {
    ets_FloatVec v;
    // The values are -1, 0 or 1, so zeros, which must give 0 bits, occur among them too.
    for (int32 k = 0; k < bitsA; ++k) v.add(static_cast<float>(random() % 3) - 1.0f);
    t.vecArrE.add(vfh_BitCue(v));
    // Equal weights that add up to 1, which the expected similarity of identical cues relies on.
    t.wgtArrE.add(1.0f / nA);
  }
  return t;
}

TEST_F(BitCuesTest, BitVecArrCueFromSivTemplates) {
  vfr_SivCue empty;
  vfr_SivCue shortWeights = siv(3, 33);
  // Leaves two weights for three cues.
  shortWeights.wgtArrE.size(2, true);
  vfr_SivCue floats = siv(3, 33);
  // Puts a plain float vector where a bit cue is expected.
  floats.vecArrE[1] = ramp(33);
  vfr_SivCue mixed = siv(2, 64);
  // 63 and 64 bits both take two words, so this case passes only if the bit sizes are compared and
  // not the word counts.
  mixed.vecArrE[1] = vfh_BitCue(ramp(63));
  const struct {
    const vfr_SivCue* t;
    const char* error;
  } cases[] = {
      {&empty, "contains no cues"},
      {&shortWeights, "inconsistent weight array"},
      {&floats, "contains unhandled cues (vfh_BitCue expected)"},
      {&mixed, "sub-cues have no uniform size"},
  };
  for (const auto& c : cases) {
    vfh_BitVecArrCue cue(siv(1, 8));
    EXPECT_EQ(errorText([&] { cue = *c.t; }),
              std::string("ert_Error ebs_Object& vfh_BitVecArrCue::operator=( const ebs_Object& "
                          "objectA ):\nobjectA (vfr_SivCue) ") + c.error);
    // The target was built from one cue, and its size of 1 must survive the refused assignment.
    EXPECT_EQ(cue.sizeE, 1);
  }
  const vfh_BitVecArrCue cue(siv(4, 33));
  // 33 bits need two words per block, so four cues give 8 data words and a template of 9 + 3 * 4 =
  // 21 words.
  EXPECT_EQ(cue.blockSizeE, 2);
  EXPECT_EQ(cue.dataE.size(), 8);
  EXPECT_EQ(cue.exportArrSize(), 9 + 3 * 4);
  // Identical cues: the logistic map of (sum of weights - centre) x factor.
  EXPECT_FLOAT_EQ(cue.sim(cue), enn_fastFermi((1.0f - 0.5f) * 4.0f));
  const vfh_BitVecArrCue other(siv(4, 33, 9));
  EXPECT_LT(cue.sim(other), cue.sim(cue));
  // Fewer blocks: this cue's own; the other way round the data is short.
  const vfh_BitVecArrCue three(siv(3, 33, 9));
  EXPECT_NO_THROW(three.sim(cue));
  // Here the left cue has 4 blocks of two words, 8 in all, but the right one brings only 6.
  EXPECT_NE(errorText([&] { cue.sim(three); }).find("cueL.dataE is inconsistent"), std::string::npos);
  vfh_BitVecArrCue light = cue;
  light.wgtArrE.size(2, true);
  EXPECT_NE(errorText([&] { light.sim(cue); }).find("2 weights for 4 blocks"), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_FLOAT_EQ(roundTrip(cue, kind).sim(other), cue.sim(other));
  }
}

TEST_F(BitCuesTest, TemplatesAndTheirRelator) {
  const vfh_BitVecArrCue a(siv(4, 33)), b(siv(4, 33, 9));
  std::vector<uint32> ta(a.exportArrSize()), tb(b.exportArrSize());
  EXPECT_EQ(a.exportArr(ta.data(), static_cast<int32>(ta.size())), 21);
  b.exportArr(tb.data(), static_cast<int32>(tb.size()));
  uint32 sum = 0;
  for (uint32 w : ta) sum += w;
  // The sum is taken in uint32 and wraps, so the template's words must add up to all ones modulo
  // 2^32.
  EXPECT_EQ(sum, 0xFFFFFFFFu);
  // Word 0 gives the template's length in bytes: 4 * 21 = 84.
  EXPECT_EQ(ta[0], 4u * 21u);
  // Word 6 holds the Fermi centre in fixed point: 0.5 * 65636 = 32818.
  EXPECT_EQ(ta[6], static_cast<uint32>(0.5f * 65636.0f));
  EXPECT_NE(errorText([&] { a.exportArr(ta.data(), 20); }).find("arrSizeA < exportArrSize()"),
            std::string::npos);
  vfh_BitVecArrCue negative = a;
  // The centre is exported as an unsigned word, so a negative one has to be refused.
  negative.fermiCenterE = -1;
  EXPECT_NE(errorText([&] { negative.exportArr(ta.data(), 21); }).find("must not be negative"),
            std::string::npos);
  // A stored negative size never shortens the announced template (the
  // data words would be written past it).
  vfh_BitVecArrCue shortened = a;
  shortened.sizeE = -5;
  EXPECT_NE(errorText([&] { shortened.exportArrSize(); }).find("size -5 and 8 data words give no template"),
            std::string::npos);
  EXPECT_NE(errorText([&] { shortened.exportArr(ta.data(), 21); }).find("give no template"),
            std::string::npos);

  const vfh_BitVecArrCueRelator relator;
  const float cueSim = relator.sim(a, b);
  // For cue objects the relator must give exactly the cue's own similarity; only the template
  // comparison below gets a tolerance.
  EXPECT_EQ(cueSim, a.sim(b));
  // The templates agree up to the fixed-point weights and the 65636 scale.
  EXPECT_NEAR(relator.sim(ta.data(), 21, tb.data(), 21), cueSim, 0.02f);
  const std::string sig =
      "ert_Error float vfh_BitVecArrCueRelator::sim( const uint32* arr1A, int32 size1A, const "
      "uint32* arr2A, int32 size2A ) const:\n";
  // The announced size of 20 disagrees with a template of 21 words.
  EXPECT_EQ(errorText([&] { relator.sim(ta.data(), 20, tb.data(), 21); }),
            sig + "inconsistent cue data");
  std::vector<uint32> tc = tb;
  // Changing word 6 also changes the sum over all words, yet the expected message names the
  // centre. A new check on the sum would have to keep this order.
  tc[6] += 1;
  EXPECT_EQ(errorText([&] { relator.sim(ta.data(), 21, tc.data(), 21); }),
            sig + "cues have different fermi center values");
  tc = tb;
  // Word 1 is where the relator finds the class id.
  tc[1] = 5;
  EXPECT_EQ(errorText([&] { relator.sim(ta.data(), 21, tc.data(), 21); }),
            sig + "cues have different class ids");
  // A size of 1 is shorter than the leading words of a template and must be refused as well.
  EXPECT_EQ(errorText([&] { relator.sim(ta.data(), 1, tb.data(), 21); }),
            sig + "inconsistent cue data");
  EXPECT_TRUE(relator == vfh_BitVecArrCueRelator());
  EXPECT_EQ(text(relator), "vfh_BitVecArrCueRelator 1.00\n");
}

}  // namespace
