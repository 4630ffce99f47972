/*
 * Tests the numeric values and their arrays: complex numbers, phases, magnitude and phase pairs,
 * colours and nested float arrays. For each group it pins the arithmetic, the behaviour at the
 * limits of the number range and the stored text or size. Many expected values are exact results
 * of the present calculation, so a mathematically better formula can still break a test.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/Colour.h"
#include "Kernel/common/src/Basic/Complex.h"
#include "Kernel/common/src/Basic/FloatArrArr.h"
#include "Kernel/common/src/Basic/Phase.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

class ValuesTest : public ::testing::Test {
 protected:
  // Called before every test in the fixture, so repeated initialisation has to work.
  void SetUp() override { ebs_init(); }
};

TEST_F(ValuesTest, Complex) {
  // (1 + 2i)(3 - i) = 3 - i + 6i + 2 = 5 + 5i.
  ebs_Complex p = ebs_Complex(1, 2) * ebs_Complex(3, -1);
  EXPECT_EQ(p.reE, 5);
  EXPECT_EQ(p.imE, 5);
  EXPECT_TRUE(p / ebs_Complex(3, -1) == ebs_Complex(1, 2));
  EXPECT_EQ(ebs_Complex(3, 4).abs(), 5);
  // Equality has a tolerance: at 1000 a difference of 0.09 is accepted and one of 0.2 is not.
  EXPECT_TRUE(ebs_Complex(1000, 0) == ebs_Complex(1000.09f, 0));
  EXPECT_FALSE(ebs_Complex(1000, 0) == ebs_Complex(1000.2f, 0));
  // Ordering goes by magnitude. 3 + 4i and 5 both have magnitude 5, so neither is smaller, and -6
  // counts as greater than 5.
  EXPECT_FALSE(ebs_Complex(3, 4) < ebs_Complex(5, 0));
  EXPECT_FALSE(ebs_Complex(3, 4) > ebs_Complex(5, 0));
  EXPECT_TRUE(ebs_Complex(-6, 0) > ebs_Complex(5, 0));
  EXPECT_EQ(text(ebs_Complex(1.5f, -2)), "( 1.5 + i-2 )");
  EXPECT_TRUE(readText<ebs_Complex>("( 1.5 + i-2 )") == ebs_Complex(1.5f, -2));

  ebs_ComplexArr one;
  one.add(ebs_Complex(0, 1));
  // The square is taken without conjugation, so i gives -1 and not 1.
  EXPECT_TRUE(one.sqrSum() == ebs_Complex(-1, 0));
  ebs_ComplexArr two;
  two.add(ebs_Complex(1, 1)).add(ebs_Complex(2, 3));
  EXPECT_TRUE(two.mean() == ebs_Complex(1.5f, 2));
  // Skips the 15 characters of "ebs_ComplexArr " to compare only the data.
  EXPECT_EQ(text(two).substr(15), "size = 2 ( ( 1 + i1 ), ( 2 + i3 ) )");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    two.write(out);
    if (kind == esm_IO_BINARY) {
      // The 16 bytes are two elements of two 4-byte floats each.
      EXPECT_EQ(out.bytes().size(), 6u + 4 + 16);
    }
    ByteInStream in(out.bytes(), kind);
    ebs_ComplexArr back;
    back.read(in);
    EXPECT_TRUE(back == two);
  }
  ebs_ComplexArr sorted;
  sorted.add(ebs_Complex(3, 4)).add(ebs_Complex(1, 0)).add(ebs_Complex(0, -2));
  // The magnitudes are 5, 1 and 2, so the order becomes 1, -2i, 3 + 4i.
  ebs_sortAscend(sorted);
  EXPECT_TRUE(sorted[0] == ebs_Complex(1, 0));
  EXPECT_TRUE(sorted[2] == ebs_Complex(3, 4));
  ebs_AbsPhaseArr phases(two);
  // Through the base class the phase array is refused, though the typed assignment on the next
  // line takes it.
  EXPECT_THROW(static_cast<ebs_Object&>(sorted) = phases, ert_Error);
  sorted = phases;  // the typed assignment converts
  EXPECT_TRUE(sorted[1] == ebs_Complex(2, 3));
}

TEST_F(ValuesTest, PhaseTablesAndImport) {
  EXPECT_EQ(ebs_Phase::atanLookupArrE[0], 0);
  // Index 16384 stands for the ratio 1 and gives 8192, an eighth of a turn. Index 8192 is the
  // ratio 0.5, whose arctangent of 26.57 degrees is 4836 in the same unit.
  EXPECT_EQ(ebs_Phase::atanLookupArrE[8192], 4836);
  EXPECT_EQ(ebs_Phase::atanLookupArrE[16384], 8192);
  EXPECT_NEAR(ebs_Phase(0).sin(), 0, 1e-7);
  // The result lies slightly above 1, and the comparison is exact, so std::sin would not pass
  // here.
  EXPECT_EQ(ebs_Phase(16384).sin(), 1.0000188f);
  EXPECT_EQ(ebs_Phase(-32768).cos(), -1.0000188f);
  // A full turn is 65536 steps, so 16384 is a quarter turn. The half turn is stored as -32768,
  // because 32768 does not fit an int16. The last two rows cover the origin, which gives 0, and a
  // NaN in x.
  struct Case {
    float x, y;
    int16 phase;
  } cases[] = {{1, 0, 0},     {0, 1, 16384},  {-1, 0, -32768},
               {0, -1, -16384}, {1, 1, 8192}, {-1, -1, -24576},
               {0, 0, 0},     {std::nanf(""), 1, 16384}};
  for (const Case& c : cases) {
    EXPECT_EQ(ebs_Phase().import(c.x, c.y).phaseE, c.phase) << c.x << "," << c.y;
  }
  ebs_Phase mid;
  // The short way crosses the wrap: from 30000 to -30000 it is 5536 steps, half of that is 2768,
  // and 32768 wraps to -32768. A plain average would give 0.
  mid.interpolate(ebs_Phase(30000), ebs_Phase(-30000), 0.5f);
  EXPECT_EQ(mid.phaseE, -32768);
  EXPECT_EQ(errorText([&] {
              mid.interpolate(ebs_Phase(0), ebs_Phase(1), 1.5f);
            }),
            "ert_RangeError ebs_Phase& ebs_Phase::interpolate( const ebs_Phase& "
            "phase1A, const ebs_Phase& phase2A, float offsetA ): offsetA = "
            "1.500000 must be in intervall [0,1]");
  EXPECT_THROW(mid.interpolate(ebs_Phase(0), ebs_Phase(1), std::nanf("")),
               ert_RangeError);
  // Both refused calls have left the earlier result untouched.
  EXPECT_EQ(mid.phaseE, -32768);

  EXPECT_EQ(text(ebs_Phase(16384)), "0.5PI ");
  EXPECT_EQ(text(ebs_Phase(-32768)), "-1PI ");
  EXPECT_EQ(readText<ebs_Phase>("0.5PI").phaseE, 16384);
  // PI and -PI are the same phase, so 1PI comes back as -32768, and 2PI wraps to 0.
  EXPECT_EQ(readText<ebs_Phase>("1PI").phaseE, -32768);
  EXPECT_EQ(readText<ebs_Phase>("2PI").phaseE, 0);
  EXPECT_EQ(readText<ebs_Phase>("1e30PI").phaseE, 0);  // no integer: 0

  ebs_AbsPhase up(ebs_Complex(0, 2));
  EXPECT_EQ(up.absE, 2);
  EXPECT_EQ(up.phaseE.phaseE, 16384);
  EXPECT_NEAR(up.real(), 0, 1e-6);
  EXPECT_EQ(up.imag(), 2.0000377f);
  // A magnitude stays positive: the factor -3 gives 6, and its sign becomes a half turn on the
  // phase.
  ebs_AbsPhase turned = ebs_AbsPhase(2, ebs_Phase(100)) * -3;
  EXPECT_EQ(turned.absE, 6);
  EXPECT_EQ(turned.phaseE.phaseE, static_cast<int16>(100 - 32768));
  // Phases are compared around the wrap: 32765 and -32766 are only 5 steps apart, which is within
  // the tolerance, while the 10 steps below are not.
  EXPECT_TRUE(ebs_AbsPhase(1, ebs_Phase(32765)) ==
              ebs_AbsPhase(1, ebs_Phase(-32766)));
  EXPECT_FALSE(ebs_AbsPhase(1, ebs_Phase(0)) == ebs_AbsPhase(1, ebs_Phase(10)));
  EXPECT_EQ(text(ebs_AbsPhase(2, ebs_Phase(16384))), "2 exp( 0.5PI i ) ");

  ebs_AbsPhaseArr three(3);
  three.init(ebs_AbsPhase(1, ebs_Phase(5)));
  ByteOutStream binary(esm_IO_BINARY);
  three.write(binary);
  // Three elements padded to 8 bytes would need 24 bytes alone, so the elements are stored without
  // padding.
  EXPECT_EQ(binary.bytes().size(), 6u + 22);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    three.write(out);
    ByteInStream in(out.bytes(), kind);
    ebs_AbsPhaseArr back;
    back.read(in);
    EXPECT_TRUE(back == three);
  }
  // Magnitudes convert into the scalar arrays.
  ebs_IntArr ints;
  ints = ebs_ComplexArr(three);
  EXPECT_EQ(ints[2], 1);
  ebs_DoubleArr doubles;
  // Here the assignment through the base class converts, while the complex array above refuses the
  // same source.
  static_cast<ebs_Object&>(doubles) = three;
  EXPECT_EQ(doubles[0], 1.0);
}

TEST_F(ValuesTest, Colours) {
  struct Gray {
    ebs_RGBByte c;
    int gray;
  } grays[] = {{{255, 255, 255}, 255}, {{0, 0, 0}, 0}, {{255, 0, 0}, 76},
               {{0, 255, 0}, 150},     {{0, 0, 255}, 29}};
  // The primaries give 76, 150 and 29, which add up to 255. Green is 0.587 * 255 = 149.7, so the
  // result is rounded, not cut.
  for (const Gray& g : grays) EXPECT_EQ(g.c.gray(), g.gray);
  unsigned char y;
  ebs_UVByte uv;
  ebs_yuvByte(ebs_RGBByte(128, 128, 128), y, uv);
  EXPECT_EQ(y, 128);
  EXPECT_TRUE(uv == ebs_UVByte(128, 128));
  ebs_yuvByte(ebs_RGBByte(255, 0, 0), y, uv);
  EXPECT_EQ(y, 76);
  EXPECT_TRUE(uv == ebs_UVByte(91, 255));
  EXPECT_TRUE(ebs_rgbByte(128, ebs_UVByte(128, 128)) == ebs_RGBByte(128, 128, 128));
  EXPECT_TRUE(ebs_rgbByte(255, ebs_UVByte(255, 255)) == ebs_RGBByte(255, 131, 255));
  // Pure red does not survive the trip: it became 76 with (91, 255) above and returns as (220, 17,
  // 0), since the second chroma byte is already at its limit.
  EXPECT_TRUE(ebs_rgbByte(76, ebs_UVByte(91, 255)) == ebs_RGBByte(220, 17, 0));
  // Sums and products stop at 255 and differences at 0; a wrapping byte would give 300 - 256 = 44
  // here.
  EXPECT_TRUE(ebs_RGBByte(200, 10, 0) + ebs_RGBByte(100, 10, 0) ==
              ebs_RGBByte(255, 20, 0));
  EXPECT_TRUE(ebs_RGBByte(10, 10, 10) - ebs_RGBByte(20, 5, 10) ==
              ebs_RGBByte(0, 5, 0));
  EXPECT_TRUE(ebs_RGBByte(100, 200, 50) * 1.5f == ebs_RGBByte(150, 255, 75));
  EXPECT_TRUE(ebs_RGBByte(100, 200, 50) * -1.0f == ebs_RGBByte(0, 0, 0));
  // A NaN factor gives black, like a negative one.
  EXPECT_TRUE(ebs_RGBByte(100, 200, 50) * std::nanf("") == ebs_RGBByte(0, 0, 0));
  EXPECT_TRUE(ebs_RGBByte(1, 1, 1) * 1e30f == ebs_RGBByte(255, 255, 255));
  ebs_RGBFloat f;
  f.set(12.9f, -3, 300);
  ebs_RGBByte fromFloat;
  fromFloat = f;
  // Fractions are cut, so 12.9 becomes 12, and -3 and 300 are limited to the byte range.
  EXPECT_TRUE(fromFloat == ebs_RGBByte(12, 0, 255));
  EXPECT_EQ(text(ebs_RGBByte(1, 2, 3)), "[r = 1, g = 2, b = 3]");
  // Reading text does not saturate as the arithmetic does: 300 keeps its low byte, 44.
  EXPECT_TRUE(readText<ebs_RGBByte>("[r = 300, g = 2, b = 3]") ==
              ebs_RGBByte(44, 2, 3));
  ebs_RGBByteArr empty;
  // The text of this array carries no class name, and although it reports class id 12, creating an
  // object from that id throws.
  EXPECT_EQ(text(empty), "size = 0 (  )");
  EXPECT_EQ(readText<ebs_RGBByteArr>("size = 0 (  )").size(), 0);
  EXPECT_EQ(empty.pid().idE, 12u);
  EXPECT_THROW(ebs_create(12), ert_Error);
}

TEST_F(ValuesTest, NestedFloatArrays) {
  ebs_FloatArrArr nested;
  nested.size(2, false);
  // Only the second row is filled, so the text below also covers an empty inner array.
  nested[1].add(1.5f).add(2);
  EXPECT_EQ(text(nested),
            "ebs_FloatArrArr size = 2 (\nebs_FloatArr size = 0 (  ), \n"
            "ebs_FloatArr size = 2 ( 1.5, 2 ) )");
  EXPECT_TRUE(readText<ebs_FloatArrArr>(text(nested)) == nested);
  ebs_FloatArrArrArr deep;
  deep.size(2, false);
  deep[0] = nested;
  ByteOutStream out(esm_IO_BINARY);
  deep.write(out);
  ByteInStream in(out.bytes(), esm_IO_BINARY);
  ebs_FloatArrArrArrPtr loaded;
  loaded.load(in);
  EXPECT_TRUE(*loaded == deep);
  ebs_FloatArrArr other(nested);
  other[1][1] = 2.00001f;
  // Elements are compared with a tolerance, but the lengths must match, as the added element shows
  // below.
  EXPECT_TRUE(other == nested);
  other[1].add(3);
  EXPECT_FALSE(other == nested);
  EXPECT_NE(errorText([&] { static_cast<ebs_Object&>(other) = ebs_FloatArr(); })
                .find("ebs_FloatArrArr::operator="),
            std::string::npos);
}

}  // namespace
