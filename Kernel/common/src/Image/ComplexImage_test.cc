/*
 * Checks both complex images on tiny inputs whose results can be worked out by hand: conversions,
 * arithmetic, statistics, placed copies, stored forms and the sign of zero. The helpers make and
 * polar build the inputs, errorText turns an exception into a string, and WarningCollector gathers
 * warnings. Many messages are compared in full, so rewording one in the implementation fails a
 * test here.
 */
#include "Kernel/common/src/Image/ComplexImage.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/ImageArrays.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::text;

class ComplexImageTest : public ::testing::Test {
 protected:
  // Runs before each test, so eim_init is called repeatedly within one process.
  void SetUp() override { eim_init(); }
};

// Values are reused in turn when there are fewer than pixels. The list must not be empty, as its
// size is the divisor of the modulo.
eim_ComplexImage make(int32 wA, int32 hA, std::vector<ebs_Complex> valuesA) {
  eim_ComplexImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = valuesA[i % valuesA.size()];
  }
  return image;
}

// Builds a single row, one pixel per pair of magnitude and raw 16-bit phase.
eim_AbsPhaseImage polar(std::vector<std::pair<float, int16>> valuesA) {
  eim_AbsPhaseImage image(static_cast<int32>(valuesA.size()), 1, false);
  for (size_t i = 0; i < valuesA.size(); ++i) {
    image.pixels()[i] = ebs_AbsPhase(valuesA[i].first, ebs_Phase(valuesA[i].second));
  }
  return image;
}

TEST_F(ComplexImageTest, ConversionsAndEquality) {
  eim_FloatImage magnitude(make(1, 1, {ebs_Complex(3, 4)}));
  // The conversion to float takes the magnitude: sqrt(9 + 16) = 5.
  EXPECT_EQ(magnitude.pixels()[0], 5.0f);
  eim_ByteImage seven(1, 1, false);
  seven.pixels()[0] = 7;
  EXPECT_TRUE(eim_ComplexImage(seven) == make(1, 1, {ebs_Complex(7, 0)}));
  eim_FloatImage minus(1, 1, false);
  minus.init(-3.5f);
  eim_AbsPhaseImage fromFloat(minus);
  EXPECT_EQ(fromFloat.pixels()[0].absE, 3.5f);
  EXPECT_EQ(fromFloat.pixels()[0].phaseE.phaseE, 0);
  // Integer images are not among the convertible sources. The text names operator= because the
  // constructor gets its pixels through it.
  EXPECT_EQ(errorText([] { eim_ComplexImage c(eim_IntImage(1, 1, false)); }),
            "ert_Error eim_Image& eim_ComplexImage::operator=( const "
            "eim_Image& imageA ): attempt to copy an unknown type");
  // The two checks bracket the relative tolerance: a deviation of 0.00005 passes and one of 0.0002
  // does not.
  EXPECT_TRUE(make(1, 1, {ebs_Complex(1, 0)}) ==
              make(1, 1, {ebs_Complex(1.00005f, 0)}));
  EXPECT_FALSE(make(1, 1, {ebs_Complex(1, 0)}) ==
               make(1, 1, {ebs_Complex(1.0002f, 0)}));
  // Pins the phase limit exactly for equal magnitudes: 9 steps apart still match, 10 do not.
  EXPECT_TRUE(polar({{2, 100}}) == polar({{2, 109}}));
  EXPECT_FALSE(polar({{2, 100}}) == polar({{2, 110}}));
}

TEST_F(ComplexImageTest, Arithmetic) {
  eim_ComplexImage p = make(1, 1, {ebs_Complex(2, 3)});
  // (2 + 3i) * i = 2i + 3i² = -3 + 2i.
  p *= make(1, 1, {ebs_Complex(0, 1)});
  EXPECT_EQ(p.pixels()[0].reE, -3.0f);
  EXPECT_EQ(p.pixels()[0].imE, 2.0f);
  eim_ComplexImage q = make(1, 1, {ebs_Complex(5, 1)});
  eim_ByteImage three(1, 1, false);
  three.pixels()[0] = 3;
  q -= three;
  EXPECT_EQ(q.pixels()[0].reE, 2.0f);
  EXPECT_EQ(q.pixels()[0].imE, 1.0f);
  eim_ComplexImage conj = eim_conj(make(1, 1, {ebs_Complex(3, 0)}));
  EXPECT_EQ(conj.pixels()[0].reE, 3.0f);
  // -0 compares equal to +0, so only signbit can show that the sign was flipped.
  EXPECT_TRUE(std::signbit(conj.pixels()[0].imE));
  eim_AbsPhaseImage a = polar({{2.0f, 20000}});
  a *= polar({{0.5f, 15000}});
  EXPECT_EQ(a.pixels()[0].absE, 1.0f);
  // 20000 + 15000 = 35000 exceeds the 16-bit range and wraps to 35000 - 65536.
  EXPECT_EQ(a.pixels()[0].phaseE.phaseE, -30536);
  EXPECT_EQ(errorText([&] { a *= polar({{1, 0}, {1, 0}}); }),
            "ert_RangeError eim_Image& eim_AbsPhaseImage::operator*=( const "
            "eim_Image& imageA ): sizes do not fit");
  // The sizes agree on purpose, since a mismatch would be reported before the type is examined.
  EXPECT_EQ(errorText([&] { q += eim_IntImage(1, 1, false); }),
            "ert_Error eim_Image& eim_ComplexImage::operator+=( const "
            "eim_Image& imageA ): attempt to add an unknown type");
}

TEST_F(ComplexImageTest, StatisticsAndCopies) {
  eim_ComplexImage c = make(2, 1, {ebs_Complex(3, 4), ebs_Complex(0, 1)});
  EXPECT_EQ(c.max(ebs_MAGNITUDE), 5.0f);
  EXPECT_EQ(c.min(ebs_IMAG_PART), 1.0f);
  // Neither start value is an expected result, so the checks prove that both outputs were written.
  float lo = 9, hi = 9;
  c.range(ebs_REAL_PART, lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 3.0f);
  EXPECT_EQ(errorText([&] { eim_ComplexImage().range(ebs_REAL_PART, lo, hi); }),
            "ert_RangeError range: image is empty");
  // Has to exist before the calls that warn, and keeps collecting until the test ends; the last
  // check therefore looks at the final text only.
  kernel_testing::WarningCollector warnings;
  EXPECT_EQ(c.max(static_cast<ebs_CmplConvType>(7)), 0.0f);
  eim_AbsPhaseImage().range(ebs_MAGNITUDE, lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(warnings.texts, (std::vector<std::string>{
                                "max: float conversion type unknown",
                                "range: image is empty"}));
  // A corner above and left of the source repeats its first pixel.
  eim_ComplexImage corner;
  // The section spans x and y from -1 to 0, giving 2 x 2 pixels. The first three lie outside the
  // source and are clamped to its pixel (0, 0).
  corner.copy(c, ets_IntRect(-1, -1, 1, 1));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(corner.pixels()[i].reE, 3.0f);
    EXPECT_EQ(corner.pixels()[i].imE, 4.0f);
  }
  eim_FloatImage f;
  // Three columns by two rows. Pixel 1 stands for source position (2, -1), which is clamped to (1,
  // 0), where the value i has magnitude 1.
  f.copy(c, ets_IntRect(1, -1, 4, 1));
  EXPECT_EQ(f.pixels()[1], 1.0f);
  f.copy(ebs_IMAG_PART, c);
  EXPECT_EQ(f.pixels()[0], 4.0f);
  EXPECT_EQ(errorText([&] { f.copy(ebs_REAL_PART, f); }),
            "ert_Error eim_FloatImage::copy( ebs_CmplConvType, const "
            "eim_Image& ): this copy function is only allowed for comlex and "
            "absPhase image arguments");
  eim_AbsPhaseImage row(4, 1, false);
  row.init(ebs_AbsPhase(9, ebs_Phase(0)));
  // Moved two to the left, source pixels 2 and 3 land on 0 and 1 and the rest keeps its 9: the row
  // reads 3, 4, 9, 9.
  row.copy(-2, 0, polar({{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(row.pixels()[0].absE, 3.0f);
  EXPECT_EQ(row.pixels()[2].absE, 9.0f);
  // Position 5 is beyond the width of 4, so nothing is shared; the polar image warns where the
  // complex one would throw.
  row.copy(5, 0, polar({{1, 0}}));
  EXPECT_EQ(warnings.texts.back(),
            "eim_AbsPhaseImage::copy( int32, int32, const eim_Image& ): no "
            "section shared by destination and source rectangle");
}

TEST_F(ComplexImageTest, StoredFormsAndArrays) {
  eim_ComplexImage c = make(2, 1, {ebs_Complex(1.5f, -2), ebs_Complex(0, 0.25f)});
  EXPECT_EQ(text(c), "eim_ComplexImage 1.00 width = 2\nheight = 1\n"
                     "( 1.5 + i-2 ), ( 0 + i0.25 )\n");
  eim_AbsPhaseImage a = polar({{1.5f, 300}, {2, -7}});
  // Each form is read back into an empty image, so read has to restore the size as well. The
  // comparison is the tolerant one, not bit for bit.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteInStream in(text(c, kind), kind);
    eim_ComplexImage back;
    back.read(in);
    EXPECT_TRUE(back == c);
    ByteInStream pin(text(a, kind), kind);
    eim_AbsPhaseImage pback;
    pback.read(pin);
    EXPECT_TRUE(pback == a);
  }
  eim_CmplImgArr complexes(2);
  complexes[0].adopt(new eim_ComplexImage(c));
  complexes[1].adopt(new eim_ComplexImage(c));
  eim_FltImgArr floats(complexes);
  ASSERT_EQ(floats.size(), 2);
  // Turning complex images into float ones takes magnitudes: sqrt(1.5² + 2²) = sqrt(6.25) = 2.5.
  EXPECT_EQ(floats.image(1).pixels()[0], 2.5f);
  eim_FltImgArr three(3);
  // Elements that were never given an image still answer with an empty one.
  EXPECT_EQ(three.image(2).size(), 0);
  EXPECT_EQ(three.pid().idE, 16394u);
  eim_AbsPhsImgArr phases(complexes);
  EXPECT_EQ(errorText([&] { phases += complexes; }),
            "ert_NotImplementedError const eim_ImgPtrArr& "
            "eim_AbsPhsImgArr::operator+=( const eim_ImgPtrArr& ): not defined "
            "for AbsPhase");
  eim_CmplImgArr sum = complexes + complexes;
  EXPECT_EQ(sum.image(0).pixels()[0].reE, 3.0f);
  // Two elements against one. Only the exception's type is looked for, not its wording.
  EXPECT_NE(errorText([&] { sum + eim_CmplImgArr(1); }).find("ert_RangeError"),
            std::string::npos);
}

}  // namespace

namespace {

TEST_F(ComplexImageTest, ByteAndIntComponents) {
  eim_ComplexImage c = make(2, 1, {ebs_Complex(3, 4), ebs_Complex(-1.5f, 300)});
  eim_ByteImage b(c);  // magnitude, scaled 0..255 to itself
  EXPECT_EQ(b.pixels()[0], 5);
  b.copy(ebs_IMAG_PART, c);
  // A component copy into bytes wraps instead of saturating, so 300 becomes 44.
  EXPECT_EQ(b.pixels()[1], 300 % 256);
  // Maps the given range linearly onto 0 to 255, so its ends -1.5 and 3 become 0 and 255.
  b.import(c, ebs_REAL_PART, -1.5f, 3.0f);
  EXPECT_EQ(b.pixels()[0], 255);
  EXPECT_EQ(b.pixels()[1], 0);
  eim_IntImage i;
  i.copy(ebs_REAL_PART, c);
  // -1.5 is cut towards zero, giving -1 and not -2.
  EXPECT_EQ(i.pixels()[1], -1);
  kernel_testing::WarningCollector warnings;
  // An empty source gives exactly one warning and no exception.
  i.copy(ebs_REAL_PART, eim_ComplexImage());
  EXPECT_EQ(warnings.texts.size(), 1u);
  // A byte image has no components to choose from and is refused.
  EXPECT_NE(errorText([&] { i.copy(ebs_REAL_PART, b); }).find("only allowed"),
            std::string::npos);
}

}  // namespace

namespace {

// The sign of zero and the products with real operands: sums add the real
// operand's zero imaginary part; in place a byte operand takes the complex
// product with (v, 0) while a float operand scales both parts; the new-image
// product scales both parts for either.
TEST_F(ComplexImageTest, RealOperandsAndTheSignOfZero) {
  eim_ByteImage byte(1, 1, false);
  eim_FloatImage flt(1, 1, false);
  struct Case {
    const char* what;
    ebs_Complex p;
    // The numbering matters: the expected values below use op < 2 for the sums and op > 2 for the
    // products.
    int op;  // 0 +=, 1 +, 2 -=, 3 *=, 4 *
    bool useFloat;
    float v;
    bool reNegative, imNegative;
  };
  const float nz = -0.0f;
  const Case cases[] = {
      {"byte +=: -0 imaginary becomes +0", {1, nz}, 0, false, 2, false, false},
      {"float +=: -0 imaginary becomes +0", {1, nz}, 0, true, 2, false, false},
      {"byte +: -0 imaginary becomes +0", {1, nz}, 1, false, 2, false, false},
      {"byte -=: imaginary untouched", {1, nz}, 2, false, 2, true, true},
      {"byte *= 0: complex product", {-1, -1}, 3, false, 0, false, true},
      {"float *= 0: both parts scaled", {-1, -1}, 3, true, 0, true, true},
      {"byte * 0: both parts scaled", {-1, -1}, 4, false, 0, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The values in the table are 0 and 2, so the cast to a byte loses nothing.
    byte.pixels()[0] = static_cast<unsigned char>(k.v);
    flt.pixels()[0] = k.v;
    const eim_Image& q = k.useFloat ? static_cast<const eim_Image&>(flt)
                                    : static_cast<const eim_Image&>(byte);
    eim_ComplexImage p(1, 1, false);
    p.pixels()[0] = k.p;
    eim_ComplexImage r;
    switch (k.op) {
      case 0: p += q; r = p; break;
      case 1: r = p + q; break;
      case 2: p -= q; r = p; break;
      case 3: p *= q; r = p; break;
      default: r = p * q; break;
    }
    ebs_Complex got = r.pixels()[0];
    // Products are expected to be 0 because v is 0 in each product row; a row with another factor
    // would need a real formula here.
    const float expectedRe =
        k.op < 2 ? k.p.reE + k.v : k.op == 2 ? k.p.reE - k.v : 0.0f;
    EXPECT_EQ(got.reE, expectedRe);
    // EXPECT_EQ takes -0 and +0 as equal, so the sign needs its own check. For (-1, -1) times 0
    // the complex product gives (+0, -0) and scaling gives (-0, -0), which is all that separates
    // those rows.
    EXPECT_EQ(std::signbit(got.reE), k.reNegative);
    EXPECT_EQ(got.imE, k.op > 2 ? 0.0f : k.p.imE);
    EXPECT_EQ(std::signbit(got.imE), k.imNegative);
  }
}

}  // namespace
