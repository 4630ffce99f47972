/*
 * Checks rectangle geometry, conversions and stored forms against coordinates worked out by hand.
 * Most results go through expectRect, which compares exactly; operator== appears where the
 * tolerant float comparison is wanted or is itself under test. Failure cases compare the message
 * text, or catch the exception, and several then look at the target again to show that a refused
 * operation left it alone. Stream tests run on in-memory bytes, file tests in a temporary
 * directory. The fixture calls ets_init before each test body.
 */
#include "Kernel/common/src/Tensor/Rect.h"

#include <cmath>
#include <functional>
#include <string>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Exact comparison of all four coordinates.
template <class R>
void expectRect(const R& rA, double x0A, double y0A, double x1A, double y1A) {
  // The expected values are doubles, so a float coordinate is widened and compared without
  // tolerance. An expectation that float cannot hold exactly has to be written as a float literal,
  // such as -0.45f.
  EXPECT_EQ(rA.vecMinE.xE, x0A);
  EXPECT_EQ(rA.vecMinE.yE, y0A);
  EXPECT_EQ(rA.vecMaxE.xE, x1A);
  EXPECT_EQ(rA.vecMaxE.yE, y1A);
}

class RectTest : public ::testing::Test {
 protected:
  void SetUp() override { ets_init(); }
};

TEST_F(RectTest, HalfOpenContainmentAndOverlap) {
  ets_FloatRect r(0, 0, 10, 10);
  EXPECT_TRUE(r.contains(0, 0));
  EXPECT_TRUE(r.contains(9.99f, 5));
  EXPECT_FALSE(r.contains(10, 5));
  EXPECT_FALSE(r.contains(ets_Float2DVec(5, 10)));

  // The larger minimum is 5 and the smaller maximum is 2, so the maximum is lifted to 5. The
  // result is an empty rectangle at the minimum, not an inverted one.
  ets_FloatRect apart = ets_FloatRect(0, 0, 2, 2).intersection(ets_FloatRect(5, 5, 8, 8));
  expectRect(apart, 5, 5, 5, 5);
  EXPECT_TRUE(ets_zero(apart));
  EXPECT_FALSE(ets_zero(r));

  ets_IntRect a(0, 0, 2, 2);
  EXPECT_FALSE(a.intersects(ets_IntRect(2, 0, 4, 2)));  // touching only
  EXPECT_TRUE(a.intersects(ets_IntRect(1, 1, 3, 3)));
  EXPECT_TRUE(a.contains(0, 0, 2, 2));  // closed at the maximum side
  EXPECT_FALSE(a.contains(2, 0));
  ets_IntRect both;
  both.boundary(a, ets_IntRect(1, -1, 5, 1));
  expectRect(both, 0, -1, 5, 2);
  // Two corner points in any order are sorted per axis: x from 3 and -1 gives -1 to 3, y from -2
  // and 4 stays as it is.
  both.boundary(ets_Int2DVec(3, -2), ets_Int2DVec(-1, 4));
  expectRect(both, -1, -2, 3, 4);
  // The point only has to reach the border: x = 7 becomes the maximum itself, which the half-open
  // contains would exclude.
  both.boundary(a, ets_Int2DVec(7, -3));
  expectRect(both, 0, -3, 7, 2);
  // In place with this rectangle as one operand.
  both.intersection(both, ets_IntRect(1, -10, 3, 10));
  expectRect(both, 1, -3, 3, 2);
}

TEST_F(RectTest, CentresSizesAndConversions) {
  // Width 5 around 10 puts 2 below and 3 above, giving 8 to 13; height 4 splits evenly into 8 to
  // 12.
  expectRect(ets_IntRect().init(ets_Int2DVec(10, 10), 5, 4), 8, 8, 13, 12);
  expectRect(ets_FloatRect(ets_Float2DVec(1, 2), 3, 4), -0.5, 0, 2.5, 4);
  // The corner sum is -3, and halving it gives -2 by rounding down; truncation would give -1.
  EXPECT_TRUE(ets_IntRect(-3, -3, 0, 0).center() == ets_Int2DVec(-2, -2));
  EXPECT_TRUE(ets_FloatRect(0, 0, 3, 4).center() == ets_Float2DVec(1.5f, 2));
  EXPECT_EQ(ets_FloatRect(0, 0, 3, 4).diameter(), 5);
  EXPECT_EQ(ets_IntRect(1, 1, 4, 5).area(), 12);

  ets_FloatRect f(-0.5f, 1.7f, 2.5f, 3.2f);
  ets_IntRect truncated;
  truncated = f;
  expectRect(truncated, 0, 1, 2, 3);
  // The cast selects the constructor taking ebs_Object, so the conversion runs through the
  // run-time class check and must agree with the typed assignment above.
  ets_IntRect viaObject(static_cast<const ebs_Object&>(f));
  EXPECT_TRUE(viaObject == truncated);
  ets_FloatRect back(static_cast<const ebs_Object&>(ets_IntRect(1, 2, 3, 4)));
  expectRect(back, 1, 2, 3, 4);
  ets_FloatRect fromObj(static_cast<const ebs_Object&>(ets_FloatRectObj(f)));
  EXPECT_TRUE(fromObj == f);
  // Float equality allows the relative tolerance, int equality none.
  EXPECT_TRUE(ets_FloatRect(0, 0, 10000, 1) == ets_FloatRect(0, 0, 10000.5f, 1));
  // A difference of 1 in a single coordinate is enough for int rectangles to differ.
  EXPECT_TRUE(ets_IntRect(0, 0, 1, 1) != ets_IntRect(0, 0, 1, 2));

  ets_IntRect rounded;
  // Halves go upward: 0.5 becomes 1 and -0.5 becomes 0. Rounding halves away from zero would give
  // -1 for the second, and rounding them to even would give 0 for the first.
  rounded.import(ets_FloatRect(0.5f, -0.5f, 1.4f, 2.6f), ebs_ROUND);
  expectRect(rounded, 1, 0, 1, 3);
  rounded.import(ets_FloatRect(0.5f, -0.5f, 1.4f, 2.6f), ebs_CEIL);
  expectRect(rounded, 1, 0, 2, 3);
  // The message names the vector's import, which is where the conversion kind is examined. The 9s
  // must not show up in the rectangle checked afterwards.
  EXPECT_EQ(errorText([&] {
              rounded.import(ets_FloatRect(9, 9, 9, 9), static_cast<ebs_FloatConvType>(7));
            }),
            "ert_Error ets_Int2DVec& ets_Int2DVec::import( const ets_Float2DVec& "
            "float2DVecA, ebs_FloatConvType convTypeA ): unhandled conversion type");
  expectRect(rounded, 1, 0, 2, 3);

  ets_IntRect target(1, 2, 3, 4);
  // Through the ebs_Object reference the virtual assignment is called, so the source class is
  // examined at run time.
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(target) = ets_FloatRectObj(); }),
            "ert_Error ebs_Object& ets_IntRect::operator=( const ebs_Object& objectA ) "
            ": cannot convert class 'ets_FloatRectObj&' into 'ets_IntRect&'");
  expectRect(target, 1, 2, 3, 4);
  ets_FloatRectObj obj;
  // Conversion works in one direction only: an ets_FloatRect accepts an ets_FloatRectObj, as
  // fromObj shows, but not the reverse.
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(obj) = f; }),
            "ert_Error ebs_Object& ets_FloatRectObj::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ets_FloatRect&' into "
            "'ets_FloatRectObj&'");
  ets_FloatRect fr;
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(fr) = ets_Float2DAlt(); }),
            "ert_Error ebs_Object& ets_FloatRect::operator=( const ebs_Object& objectA ) "
            ": cannot convert class 'ets_Float2DAlt&' into 'ets_FloatRect&'");
}

TEST_F(RectTest, MovingGrowingAndScaling) {
  ets_FloatRect grown(0, 0, 4, 4);
  // Growing by -3 would put the minimum at 3 and the maximum at 1, so both axes collapse onto the
  // maximum, 1.
  grown += -3.0f;
  expectRect(grown, 1, 1, 1, 1);
  expectRect(ets_FloatRect(0, 0, 4, 4) + 1.0f, -1, -1, 5, 5);
  ets_FloatRect shrunk(0, 0, 4, 2);
  // The axes are treated separately: x shrinks to 1.5 to 2.5, while y would run from 1.5 to 0.5
  // and collapses onto 0.5.
  shrunk -= 1.5f;
  expectRect(shrunk, 1.5, 0.5, 2.5, 0.5);
  ets_IntRect ir(0, 0, 10, 10);
  ir += 2;
  expectRect(ir, -2, -2, 12, 12);
  // From -2 to 12, shrinking by 8 would give 6 to 4, so the result is the point 4.
  ir -= 8;
  expectRect(ir, 4, 4, 4, 4);
  expectRect(ets_IntRect(0, 0, 2, 2) + ets_Int2DVec(1, 2), 1, 2, 3, 4);
  expectRect(ets_IntRect(0, 0, 2, 2) - ets_Int2DVec(1, 2), -1, -2, 1, 0);
  expectRect(ets_FloatRect(0, 0, 2, 2) + ets_Float2DVec(0.5f, 1), 0.5, 1, 2.5, 3);

  expectRect(ets_IntRect(0, 0, 10, 10) * 2, -5, -5, 15, 15);
  // The offsets from centre 1 are -1 and 2; halved they are -0.5 and 1, and truncation turns the
  // first into 0, hence 1 to 2.
  expectRect(ets_IntRect(0, 0, 3, 3) * 0.5f, 1, 1, 2, 2);  // centre 1, offsets truncated
  expectRect(ets_FloatRect(0, 0, 4, 2) * 0.5f, 1, 0.5, 3, 1.5);

  ets_FloatRect frac(0.25f, 0.25f, 0.75f, 0.75f);
  // Each fraction is multiplied by the extent of the frame and moved by its minimum: 0.25 of 100
  // is 25, 0.75 of 200 is 150.
  frac *= ets_FloatRect(0, 0, 100, 200);
  expectRect(frac, 25, 50, 75, 150);
  ets_FloatRect r(10, 20, 30, 60);
  EXPECT_TRUE(ets_FloatRect(0, 0, 1, 1) * r == r);
  ets_FloatRect inverse(r);
  inverse.invert();
  // With extents 20 and 40, the minimum is (0 - 10) / 20 and (0 - 20) / 40, and the maximum is (1
  // - 10) / 20 and (1 - 20) / 40.
  expectRect(inverse, -0.5, -0.5, -0.45f, -0.475f);
  inverse *= r;
  EXPECT_TRUE(inverse == ets_FloatRect(0, 0, 1, 1));  // up to float rounding
  // The x extent is zero and yields 0 to 1 instead of a division; y has extent 2 and gives -3 / 2
  // and -2 / 2.
  expectRect(ets_FloatRect(3, 3, 3, 5).invert(), 0, -1.5, 1, -1);
}

TEST_F(RectTest, TransformsBetweenRectangles) {
  ets_FloatRect from(0, 0, 10, 10), onto(10, 10, 30, 30);
  // Sides of 10 and 20 give scale 2, and centre 5 must land on centre 20, so the translation is 20
  // - 2 * 5 = 10.
  ets_Float2DAlt scale = from.alt(onto, ets_TRANS_SCALE);
  EXPECT_TRUE(scale.matE == ets_Float2DMat(2, 0, 0, 2));
  EXPECT_TRUE(scale.vecE == ets_Float2DVec(10, 10));
  EXPECT_TRUE(from.alt(onto, ets_RIGID) == scale);
  // Without scaling only the centres are matched: 20 - 5 = 15.
  ets_Float2DAlt trans = from.alt(onto, ets_TRANS);
  EXPECT_TRUE(trans.matE == ets_Float2DMat(1, 0, 0, 1));
  EXPECT_TRUE(trans.vecE == ets_Float2DVec(15, 15));
  ets_Float2DAlt identity;
  identity.setIdentity();
  EXPECT_TRUE(from.alt(onto, ets_IDENTITY) == identity);
  // A point source maps with the floored diameter instead of dividing by 0.
  ets_Float2DAlt point = ets_FloatRect(1, 1, 1, 1).alt(onto, ets_TRANS_SCALE);
  EXPECT_FALSE(std::isnan(point.matE.m00E));
  EXPECT_EQ(errorText([&] { from.alt(onto, ets_TRANS_SCALE_XYZ); }),
            "ert_Error ets_Float2DAlt ets_FloatRect::alt( const ets_FloatRect& rectA, "
            "ets_AltType altTypeA ) const: altType 'ets_TRANS_SCALE_XYZ' is not "
            "handled");
  // Here the error comes from ets_string, which has no name for kind 12, and not from alt's own
  // message as in the case above.
  EXPECT_EQ(errorText([&] { from.alt(onto, static_cast<ets_AltType>(12)); }),
            "ert_Error ebs_String ets_string( ets_AltType altTypeA ): invalid type "
            "number '12'");

  ets_Float2DAlt half;
  // Half a turn negates both corners, so (1, 2) becomes (-1, -2) and (3, 4) becomes (-3, -4),
  // leaving the minimum above the maximum.
  half.setRotation(static_cast<float>(M_PI), ets_Float2DVec(0, 0));
  ets_FloatRect turned(1, 2, 3, 4);
  turned.transform(half);
  EXPECT_GT(turned.vecMinE.xE, turned.vecMaxE.xE);
  EXPECT_GT(turned.vecMinE.yE, turned.vecMaxE.yE);
  EXPECT_NEAR(turned.vecMinE.xE, -1, 1e-6);
  EXPECT_NEAR(turned.vecMaxE.yE, -4, 1e-6);
}

TEST_F(RectTest, GridRescaling) {
  ets_IntRect frame(10, 20, 30, 60);  // 20 x 40
  ets_FloatRect f;
  // Each coordinate is taken relative to the frame and scaled by cells over extent: (15 - 10) * 4
  // / 20 = 1 and (30 - 20) * 8 / 40 = 2.
  f.rescale(ets_FloatRect(15, 30, 30, 60), frame, 4, 8);
  expectRect(f, 1, 2, 4, 8);
  ets_FloatRect fb;
  fb.invRescale(f, frame, 4, 8);
  expectRect(fb, 15, 30, 30, 60);
  ets_IntRect i;
  i.rescale(ets_IntRect(15, 27, 30, 60), frame, 4, 8);
  expectRect(i, 1, 1, 4, 8);  // 1.4 truncated
  ets_IntRect ib;
  ib.invRescale(ets_IntRect(1, 1, 3, 3), frame, 3, 3);
  expectRect(ib, 16, 33, 30, 60);  // 6.67 and 13.3 truncated before the offset

  // A degenerate frame or grid: the float forms give IEEE values, the int
  // forms refuse instead of converting them.
  ets_IntRect flat(0, 0, 10, 0);
  f.rescale(ets_FloatRect(1, 1, 2, 2), flat, 4, 4);
  EXPECT_TRUE(std::isinf(f.vecMinE.yE));
  fb.invRescale(ets_FloatRect(1, 1, 2, 2), frame, 0, 4);
  EXPECT_TRUE(std::isinf(fb.vecMinE.xE));
  ets_IntRect keep(1, 2, 3, 4);
  // The explicit std::function list is needed because two lambdas never share a type. The first
  // call has a frame of zero height, the second a grid of zero height.
  for (const std::function<void()>& call : std::initializer_list<std::function<void()>>{
           [&] { keep.rescale(ets_IntRect(1, 1, 2, 2), flat, 4, 4); },
           [&] { keep.invRescale(ets_IntRect(1, 1, 2, 2), frame, 4, 0); }}) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const ert_RangeError&) {
    }
    expectRect(keep, 1, 2, 3, 4);
  }
  EXPECT_EQ(errorText([&] { keep.rescale(keep, ets_IntRect(5, 5, 5, 9), 2, 2); }),
            "ert_RangeError ets_IntRect& ets_IntRect::rescale( const ets_IntRect& rectA, "
            "const ets_IntRect& frameA, int32 widthA, int32 heightA ): frame has zero "
            "width or height");
}

TEST_F(RectTest, StoredForms) {
  EXPECT_EQ(text(ets_FloatRect(0, 0, 1, 1)),
            "ets_FloatRect vecMin = ( 0, 0 ) vecMax = ( 1, 1 ) ");
  ByteOutStream data;
  ets_IntRect(-1, 2, 3, 4).writeData(data);
  EXPECT_EQ(data.bytes(), "vecMin = ( -1, 2 ) vecMax = ( 3, 4 ) ");
  // Four coordinates of 4 bytes make 16; the other 6 bytes are the class header.
  EXPECT_EQ(text(ets_IntRect(1, 2, 3, 4), esm_IO_BINARY).size(), 6u + 16u);
  ets_IntRectSize size;
  size.widthE = 3;
  size.heightE = 4;
  EXPECT_EQ(text(size), "width =  3 height = 4 ");
  ets_IntRectSize added = readText<ets_IntRectSize>("width = 5 height = 6");
  // The sum is discarded on purpose, since this operator+ changes its left operand.
  added + size;
  EXPECT_EQ(added.widthE, 8);
  EXPECT_EQ(added.heightE, 10);
  // The length is passed explicitly because the literal contains zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(text(size, esm_IO_BINARY), std::string("\3\0\0\0\4\0\0\0", 8));

  ets_FloatRect f(0.5f, -1.25f, 3, 1e7f);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(f, kind) == f);
    EXPECT_TRUE(roundTrip(ets_IntRect(-7, 2, 9, 11), kind) == ets_IntRect(-7, 2, 9, 11));
    EXPECT_TRUE(roundTrip(ets_FloatRectObj(f), kind).rectE == f);
    ets_IntRectSize s = roundTrip(size, kind);
    EXPECT_EQ(s.widthE, 3);
    EXPECT_EQ(s.heightE, 4);
  }
  EXPECT_EQ(text(ets_FloatRectObj(ets_FloatRect(0, 0, 1, 1))),
            "ets_FloatRectObj ets_FloatRect vecMin = ( 0, 0 ) vecMax = ( 1, 1 ) ");
  ets_FloatRectObjPtr ptr;
  ByteInStream in(text(ets_FloatRectObj(f)));
  ptr.load(in);
  EXPECT_TRUE(ptr->rectE == f);
  // The address is kept so that the failed load can be shown to leave the same object in place,
  // not merely an equal one.
  ets_FloatRectObj* held = ptr.ptr();
  ByteInStream cut("ets_FloatRectObj ets_FloatRect vecMin = ( 0, 0 ) vecMax = ");
  EXPECT_THROW(ptr.load(cut), ert_Error);
  EXPECT_EQ(ptr.ptr(), held);
  EXPECT_TRUE(ptr->rectE == f);
  ets_IntRectSize unchanged = size;
  // The width parses as 9 before the wrong second label is met, so the check for 3 proves that
  // nothing is stored until both values are read.
  ByteInStream half("width = 9 hight = 4");
  EXPECT_THROW(unchanged.read(half), ert_Error);
  EXPECT_EQ(unchanged.widthE, 3);

  // A missing label, and a stored rectangle of the other class, fail.
  ets_FloatRect keep(1, 2, 3, 4);
  ByteInStream missing("ets_FloatRect vecMin = ( 0, 0 ) ( 1, 1 )");
  EXPECT_NE(errorText([&] { keep.read(missing); }).find("expected 'vecMax = '"),
            std::string::npos);
  expectRect(keep, 1, 2, 3, 4);
  // The body would fit; only the class name in the header differs, and that alone must stop the
  // read.
  EXPECT_NE(errorText([] {
              readText<ets_FloatRect>("ets_IntRect vecMin = ( 0, 0 ) vecMax = ( 1, 1 )");
            }).find("parse error"),
            std::string::npos);
}

TEST_F(RectTest, FileForms) {
  kernel_testing::TempDir dir;
  ets_IntRectSize size;
  size.widthE = 640;
  size.heightE = 480;
  size.write(dir.file("size.txt").c_str(), esm_IO_ASCII);
  EXPECT_EQ(kernel_testing::readFile(dir.file("size.txt")), "width =  640 height = 480 ");
  ets_IntRectSize back;
  back.read(dir.file("size.txt").c_str());
  EXPECT_EQ(back.widthE, 640);
  EXPECT_EQ(back.heightE, 480);

  ets_FloatRectObj obj(ets_FloatRect(1, 2, 3.5f, 4));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    obj.write(dir.file("rect").c_str(), kind);
    ets_FloatRectObjPtr ptr;
    // No kind is passed to load, so the same call has to recognise both the text and the binary
    // file.
    ptr.load(dir.file("rect").c_str());
    EXPECT_TRUE(ptr->rectE == obj.rectE);
  }
}

}  // namespace
