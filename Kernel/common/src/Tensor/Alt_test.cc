/*
 * Checks the affine transforms for plane, space and general size, plus the names of the transform
 * kinds. Expected values come from small hand-computed maps, and both stored forms are written to
 * a byte stream and read back. The fixture calls ets_init before each test. Error tests compare
 * the text that errorText returns, in full or in part, so the wording of those messages is fixed
 * here.
 */
#include "Kernel/common/src/Tensor/Alt.h"

#include <cmath>
#include <functional>
#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;

using kernel_testing::errorText;

class AltTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture; after the first call ets_init returns at once.
  void SetUp() override { ets_init(); }
};

TEST_F(AltTest, PlaneTransforms) {
  // A default transform maps every point to the origin; it is not the identity until setIdentity
  // is called.
  ets_Float2DAlt zero;
  EXPECT_TRUE(zero * ets_Float2DVec(3, 4) == ets_Float2DVec(0, 0));
  EXPECT_TRUE(zero.setIdentity() * ets_Float2DVec(3, 4) == ets_Float2DVec(3, 4));

  ets_Float2DAlt a(ets_Float2DVec(1, 0), ets_Float2DMat(1, 0, 0, 1));
  ets_Float2DAlt b;
  b.setScale(2, ets_Float2DVec(0, 0));
  // The right factor acts first: b doubles (1, 1) to (2, 2) and a shifts it to (3, 2). In the
  // other order a gives (2, 1) and b doubles that to (4, 2).
  EXPECT_TRUE((a * b) * ets_Float2DVec(1, 1) == ets_Float2DVec(3, 2));
  EXPECT_TRUE((b * a) * ets_Float2DVec(1, 1) == ets_Float2DVec(4, 2));
  const ets_VectorMap2D& map = a * b;
  EXPECT_TRUE(map.map(ets_Float2DVec(1, 1)) == ets_Float2DVec(3, 2));

  ets_Float2DAlt r;
  // A quarter turn about (1, 1): (2, 1) lies at (1, 0) from the centre, which turns to (0, 1), so
  // the point lands on (1, 2).
  r.setRotation(static_cast<float>(M_PI / 2), ets_Float2DVec(1, 1));
  ets_Float2DVec moved = r * ets_Float2DVec(2, 1);
  EXPECT_NEAR(moved.xE, 1, 1e-6);
  EXPECT_NEAR(moved.yE, 2, 1e-6);
  EXPECT_TRUE(r * ets_Float2DVec(1, 1) == ets_Float2DVec(1, 1));
  ets_Float2DAlt rigid, scale;
  // Scale 2 with angle 0 is a pure scaling, so both setters must agree on a centre other than the
  // origin.
  rigid.setRigid(2, 0, ets_Float2DVec(3, -1));
  scale.setScale(2, ets_Float2DVec(3, -1));
  EXPECT_TRUE(rigid == scale);
  ets_Float2DVec back = r.inverted() * moved;
  EXPECT_NEAR(back.xE, 2, 1e-6);
  EXPECT_NEAR(back.yE, 1, 1e-6);

  // The determinant is 1 * 4 - 2 * 2 = 0. The plane form then becomes the default zero transform,
  // unlike the general form, which keeps its values.
  ets_Float2DAlt singular(ets_Float2DVec(5, 6), ets_Float2DMat(1, 2, 2, 4));
  EXPECT_TRUE(singular.invert() == ets_Float2DAlt());

  ets_Float3DAlt embedded;
  // Filled with sevens and nines first, so that any element the assignment from the plane
  // transform fails to set shows up.
  embedded.init(ets_Float3DVec(7, 7, 7), ets_Float3DMat().init(9));
  static_cast<ebs_Object&>(embedded) = r;
  EXPECT_TRUE(embedded.matE.zCol() == ets_Float3DVec(0, 0, 1));
  EXPECT_EQ(embedded.vecE.zE, 0);
  EXPECT_TRUE(embedded.xy() == r);
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(embedded) = ets_FloatAlt(); }),
            "ert_Error ebs_Object& ets_Float3DAlt::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'ets_FloatAlt&' into "
            "'ets_Float3DAlt&'");
}

TEST_F(AltTest, SpaceTransformsAndForms) {
  ets_Float3DAlt t;
  t.vecE = ets_Float3DVec(1, 2, 3);
  // The squared length is about 1e-42, below the smallest normal float, yet the result must be the
  // exact identity. The translation stays, as setRotation replaces only the matrix.
  t.setRotation(ets_Float3DVec(0, 0, 1e-21f));
  EXPECT_TRUE(t.matE == ets_Float3DMat().setIdentity());
  EXPECT_TRUE(t.vecE == ets_Float3DVec(1, 2, 3));
  t.setRotation(ets_Float3DVec(0, 0, static_cast<float>(M_PI)));
  EXPECT_NEAR(t.matE.m00E, -1, 1e-6);
  EXPECT_NEAR(t.matE.m11E, -1, 1e-6);
  EXPECT_NEAR(t.matE.m01E, 0, 1e-6);

  ByteInStream centred("ets_Float3DAlt center = ( 1, 2, 3 ) scale = 2");
  ets_Float3DAlt read;
  read.read(centred);
  // The centre c is the fixed point, so the translation is c - 2c = -c, here (-1, -2, -3).
  EXPECT_TRUE(read.matE == ets_Float3DMat().setIdentity() * 2.0f);
  EXPECT_TRUE(read.vecE == ets_Float3DVec(-1, -2, -3));

  ets_Float3DAlt rigid;
  rigid.setRigid(1.5f, 0.3f, 0.2f, ets_Float3DVec(1, 0, 2));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    rigid.write(out);
    ByteInStream in(out.bytes(), kind);
    ets_Float3DAlt back;
    back.read(in);
    EXPECT_TRUE(back == rigid);
  }
  ets_Float2DAlt plane(ets_Float2DVec(1, 2), ets_Float2DMat(1, 0, 0, 1));
  ByteOutStream planeText;
  plane.write(planeText);
  EXPECT_EQ(planeText.bytes(),
            "ets_Float2DAlt mat = ets_Float2DMat ( ( 1, 0 ), ( 0, 1 ) )\nvec = ( 1, 2 "
            ")\n");
  ets_Float3DMat m;
  m.setRotationZ(0.5f);
  ets_Float3DAlt composed = m * rigid;
  ets_Float3DVec p(1, 2, 3);
  // A matrix on the left acts last, on the translation as well as on the linear part.
  EXPECT_TRUE(composed * p == m * (rigid * p));
}

TEST_F(AltTest, GeneralTransforms) {
  ets_FloatMat m(2, 2);
  m[0][0] = 2;
  m[0][1] = 0;
  m[1][0] = 0;
  m[1][1] = 4;
  ets_FloatVec t;
  t.size(2, false);
  t[0] = 1;
  t[1] = -1;
  // The map is (2x + 1, 4y - 1), so (1, 1) goes to (3, 3). The inverse gives (3 - 1) / 2 = 1 and
  // (3 + 1) / 4 = 1, without rounding.
  ets_FloatAlt a(t, m);
  ets_FloatVec p;
  p.size(2, false);
  p[0] = 1;
  p[1] = 1;
  ets_FloatVec q = a * p;
  EXPECT_EQ(q[0], 3);
  EXPECT_EQ(q[1], 3);
  ets_FloatAlt inverse(a);
  bool ok = false;
  inverse.invert(&ok);
  EXPECT_TRUE(ok);
  ets_FloatVec r = inverse * q;
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 1);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    a.write(out);
    ByteInStream in(out.bytes(), kind);
    ets_FloatAlt back;
    back.read(in);
    EXPECT_TRUE(back == a);
  }

  // A singular matrix leaves the transform unchanged.
  ets_FloatAlt singular(a);
  // Clears the second row, which leaves a matrix without an inverse.
  singular.matE[1][1] = 0;
  ets_FloatAlt before(singular);
  singular.invert(&ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(singular == before);

  // One translation element per matrix row.
  ets_FloatAlt ragged(a);
  // One translation element now stands against two matrix rows; applying and inverting must both
  // refuse that.
  ragged.vecE.size(1, true);
  EXPECT_NE(errorText([&] { ragged * p; }).find("translation size 1"), std::string::npos);
  EXPECT_NE(errorText([&] { ragged.invert(); }).find("translation size 1"),
            std::string::npos);
  ByteOutStream raggedText;
  // Writing accepts the mismatch; it is the reader that rejects it.
  ragged.write(raggedText);
  ByteInStream raggedIn(raggedText.bytes());
  ets_FloatAlt target;
  EXPECT_NE(errorText([&] { target.read(raggedIn); }).find("parse error"),
            std::string::npos);

  // An area reaching beyond the 2 x 2 matrix gives an empty transform. The next one picks the
  // single element in row 1, column 1, with the translation of that row.
  EXPECT_EQ(a.subAlt(1, 1, 5, 5).matE.height(), 0);
  EXPECT_EQ(a.subAlt(1, 1, 5, 5).vecE.size(), 0);
  ets_FloatAlt lower = a.subAlt(1, 1, 1, 1);
  EXPECT_EQ(lower.matE[0][0], 4);
  EXPECT_EQ(lower.vecE[0], -1);
  ets_FloatAlt id;
  id.setIdentity(2);
  EXPECT_TRUE((m * id) == ets_FloatAlt(ets_FloatVec(id.vecE), m));
}

TEST_F(AltTest, TransformKinds) {
  EXPECT_STREQ(ets_string(ets_RIGID_MIRROR_L2).cStr(), "ets_RIGID_MIRROR_L2");
  EXPECT_EQ(ets_altType("ets_TRANS_SCALE_XYZ"), ets_TRANS_SCALE_XYZ);
  // Numbers 0 and 10 lie outside the valid kinds. Names are matched with their case, so
  // 'ets_rigid' is refused.
  EXPECT_EQ(errorText([] { ets_string(static_cast<ets_AltType>(0)); }),
            "ert_Error ebs_String ets_string( ets_AltType altTypeA ): invalid type "
            "number '0'");
  EXPECT_THROW(ets_string(static_cast<ets_AltType>(10)), ert_Error);
  EXPECT_EQ(errorText([] { ets_altType("ets_rigid"); }),
            "ert_Error ets_AltType ets_altType( ebs_String stringA ): invalid string "
            "'ets_rigid'");
  ByteOutStream out;
  out << ets_RIGID;
  EXPECT_EQ(out.bytes(), "ets_RIGID");
  ByteInStream in("  ets_LINEAR\nets_bad");
  ets_AltType type = ets_IDENTITY;
  in >> type;
  EXPECT_EQ(type, ets_LINEAR);
  // The second word is no kind name; the failed read must leave the variable at the value read
  // before.
  EXPECT_THROW(in >> type, ert_Error);
  EXPECT_EQ(type, ets_LINEAR);
}

}  // namespace
