/*
 * Tests the single-value objects: their stored text, round trips in both stream kinds,
 * conversions, equality, and the pointers that load them. Casts to ebs_Object& are used on
 * purpose, because they select the virtual assignment or comparison, which is stricter than the
 * typed overloads. The fixture calls ebs_init before each test.
 */
#include "Kernel/common/src/Basic/ValueObj.h"

#include <cmath>
#include <functional>
#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::text;

// T needs a default constructor, and the check uses the object's own ==, so a value that loses
// digits in text would fail.
template <class T>
void expectRoundTrip(const T& objectA) {
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    objectA.write(out);
    ByteInStream in(out.bytes(), kind);
    T back;
    back.read(in);
    EXPECT_TRUE(back == objectA) << out.bytes();
  }
}

class ValueObjTest : public ::testing::Test {
 protected:
  // Runs once per test, so ebs_init has to tolerate repeated calls in one process.
  void SetUp() override { ebs_init(); }
};

TEST_F(ValueObjTest, StoredForms) {
  EXPECT_EQ(text(ebs_IntObj(5)), "ebs_IntObj 5 ");
  EXPECT_EQ(text(ebs_IntObj(0)), "ebs_IntObj 0 ");
  EXPECT_EQ(text(ebs_BoolObj(true)), "ebs_BoolObj true");
  // Text keeps six digits here, so 1/3 would not come back equal. The round trip below uses 2.5,
  // which survives exactly.
  EXPECT_EQ(text(ebs_FloatObj(1.0f / 3)), "ebs_FloatObj 0.333333 ");
  EXPECT_EQ(text(ebs_Int64Obj(-(int64(1) << 40))),
            "ebs_Int64Obj -1099511627776 ");
  EXPECT_EQ(text(ebs_StringObj("a b")), "ebs_StringObj \"a b\"");
  expectRoundTrip(ebs_IntObj(-7));
  expectRoundTrip(ebs_FloatObj(2.5f));
  // 1e-300 is far below the range of a float, so a detour through float would turn it into 0.
  expectRoundTrip(ebs_DoubleObj(1e-300));
  expectRoundTrip(ebs_Int64Obj(int64(1) << 62));
  expectRoundTrip(ebs_BoolObj(true));
  expectRoundTrip(ebs_StringObj("x y"));
}

TEST_F(ValueObjTest, AssignmentsAndEquality) {
  EXPECT_EQ(ebs_IntObj(ebs_FloatObj(-2.7f)).valueE, -2);
  ebs_Int64Obj wide;
  wide = ebs_IntObj(-1);
  EXPECT_EQ(wide.valueE, -1);
  // The cast hides the typed overload, so this goes through the class checks at run time; 3.9 is
  // cut to 3.
  static_cast<ebs_Object&>(wide) = ebs_FloatObj(3.9f);
  EXPECT_EQ(wide.valueE, 3);
  static_cast<ebs_Object&>(wide) = ebs_IntObj(-4);
  EXPECT_EQ(wide.valueE, -4);

  ebs_IntObj kept(9);
  // The same conversion is allowed when the source type is known at compile time, as with -2.7
  // above.
  EXPECT_EQ(errorText([&] {
              static_cast<ebs_Object&>(kept) = ebs_FloatObj(1.0f);
            }),
            "ert_Error ebs_Object& ebs_IntObj::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'ebs_FloatObj&' into "
            "'ebs_IntObj&'");
  EXPECT_EQ(kept.valueE, 9);
  ebs_StringObj str("s");
  // The blank before the colon in this message, absent from the one for the int object, is part of
  // the expected text.
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(str) = ebs_IntObj(1); }),
            "ert_Error ebs_Object& ebs_StringObj::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'ebs_IntObj&' into "
            "'ebs_StringObj&'");

  ebs_FloatObj nan(std::nanf(""));
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(ebs_FloatObj(0.0f) == ebs_FloatObj(-0.0f));
  // The value is the same but the class is not, and no widening takes place in a comparison.
  EXPECT_FALSE(static_cast<const ebs_Object&>(ebs_IntObj(1)) ==
               ebs_Int64Obj(1));
  EXPECT_TRUE(static_cast<const ebs_Object&>(ebs_IntObj(1)) == ebs_IntObj(1));

  ebs_IntObj seven(7);
  seven.free();
  EXPECT_EQ(seven.valueE, 7);
  str.free();
  EXPECT_TRUE(str.valueE.empty());
}

TEST_F(ValueObjTest, PointersLoadFreshObjects) {
  ebs_StringObj old("old");
  ebs_StringObjPtr ptr(&old);
  ByteInStream in("ebs_StringObj \"new\"");
  ebs_StringObj& loaded = ptr.load(in);
  EXPECT_EQ(&loaded, ptr.ptr());
  // Loading replaced the object instead of reading into old, which would have changed a string
  // other holders may share.
  EXPECT_NE(ptr.ptr(), &old);
  // The count of the stack object is back at 1, so the pointer has given up its share.
  EXPECT_EQ(old.refCount(), 1);
  EXPECT_EQ(std::string(ptr->valueE.cStr()), "new");
  EXPECT_EQ(ptr->refCount(), 1);

  kernel_testing::TempDir dir;
  std::string name = dir.file("i.bin");
  ebs_IntObj(42).write(name.c_str(), esm_IO_BINARY);
  ebs_IntObjPtr fromFile;
  // The file was written as binary and the call does not say so; the kind has to be recognised
  // from the content.
  fromFile.load(name.c_str());
  EXPECT_EQ(fromFile->valueE, 42);

  // Bad stored data: the error comes through and the pointer keeps the object
  // it held, not a half-read one.
  ByteInStream bad("ebs_StringObj 12");
  EXPECT_NE(errorText([&] { ptr.load(bad); }), "no error");
  EXPECT_EQ(&loaded, ptr.ptr());
  EXPECT_EQ(std::string(ptr->valueE.cStr()), "new");
}

}  // namespace
