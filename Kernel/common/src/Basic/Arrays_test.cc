/*
 * Tests the typed arrays through their public interface: stream round trips, text forms,
 * conversions, equality and fills. The first test runs once for each array class; the others pick
 * the classes whose behaviour differs. Streams are in memory, and errorText() turns an expected
 * error into a string to compare. Every test needs ebs_init() first, through the fixture or by its
 * own call, because class ids are looked up by the arrays' stream code.
 */
#include "Kernel/common/src/Basic/Arrays.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::values;

// The fixture only makes sure the classes are registered before each typed test.
template <class A>
class TypedArrTest : public ::testing::Test {
 protected:
  void SetUp() override { ebs_init(); }
};

typedef ::testing::Types<ebs_IntArr, ebs_FloatArr, ebs_DoubleArr, ebs_ShortArr,
                         ebs_ByteArr, ebs_BoolArr, ebs_Int64Arr>
    AllArrays;
TYPED_TEST_SUITE(TypedArrTest, AllArrays);

TYPED_TEST(TypedArrTest, RoundTripsInTextAndBinary) {
  typedef typename TypeParam::Element T;
  // The values are chosen to fit every element type, the narrowest included; as bool, 100 simply
  // becomes true.
  TypeParam full = make<TypeParam>({T(1), T(0), T(100), T(1)});
  TypeParam empty;
  for (const TypeParam* arr : {&full, &empty}) {
    for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
      ByteOutStream out(kind);
      arr->write(out);
      ByteInStream in(out.bytes(), kind);
      // The target starts with an element so that reading must replace old contents, which matters
      // most when the stored array is empty.
      TypeParam back = make<TypeParam>({T(9)});
      back.read(in);
      EXPECT_EQ(values(back), values(*arr)) << out.bytes();
      // Nothing may be left over: the reader has to consume exactly what the writer produced, or
      // the next object in a stream would be misread.
      EXPECT_EQ(in.rest(), "");
      // The object header is this class's, and create() by id makes one.
      ebs_Object* made = arr->pid().create();
      EXPECT_EQ(made->pid().idE, arr->pid().idE);
      delete made;
    }
  }
  ByteOutStream text;
  empty.writeData(text);
  EXPECT_EQ(text.bytes(), "size = 0 (  )");

  // Stored counts that cannot be met are parse errors, not allocations.
  struct Bad {
    std::string bytes;
    esm_IOType kind;
  } bad[] = {
      {"size = -1 ( )", esm_IO_ASCII},
      {std::string("\xff\xff\xff\xff", 4), esm_IO_BINARY},
      {std::string("\xff\xff\xff\x7f\x01\x02", 6), esm_IO_BINARY},
      {"size = 2147483647 ( 1 )", esm_IO_ASCII},
  };
  // Each stored count is either negative or larger than the data that follows. A fresh target is
  // used each time, and the error must be a parse error.
  for (const Bad& b : bad) {
    ByteInStream in(b.bytes, b.kind);
    TypeParam target;
    EXPECT_NE(errorText([&] { target.readData(in); }).find("parse error"),
              std::string::npos);
  }
}

TEST(ArraysTest, TextFormsAndBareLists) {
  ebs_init();
  ebs_IntArr ints = make<ebs_IntArr>({4, -1, 7});
  ByteOutStream out;
  // writeData() gives the elements alone, while write() puts the class name in front.
  ints.writeData(out);
  EXPECT_EQ(out.bytes(), "size = 3 ( 4, -1, 7 )");
  ByteOutStream whole;
  ints.write(whole);
  EXPECT_EQ(whole.bytes(), "ebs_IntArr size = 3 ( 4, -1, 7 )");
  ByteOutStream bytes;
  // Bytes must appear as numbers and not as characters, and bools as words.
  make<ebs_ByteArr>({200, 7}).writeData(bytes);
  EXPECT_EQ(bytes.bytes(), "size = 2 ( 200, 7 )");
  ByteOutStream bools;
  make<ebs_BoolArr>({true, false}).writeData(bools);
  EXPECT_EQ(bools.bytes(), "size = 2 ( true, false )");

  // The short form without a count allows commas and blanks to be mixed between elements. Int and
  // float arrays read it; the double array further down insists on the count.
  ByteInStream bare("( 1, 2 3 )");
  ebs_IntArr read;
  read.readData(bare);
  EXPECT_EQ(values(read), (std::vector<int32>{1, 2, 3}));
  ByteInStream emptyList("()");
  read.readData(emptyList);
  EXPECT_EQ(read.size(), 0);
  ByteInStream floats("(1.5 -2)");
  ebs_FloatArr f;
  f.readData(floats);
  EXPECT_EQ(values(f), (std::vector<float>{1.5f, -2.0f}));

  ByteInStream refused("( 1, 2 3 )");
  ebs_DoubleArr d;
  EXPECT_NE(errorText([&] { d.readData(refused); }).find("expected 'size ='"),
            std::string::npos);
  // Text that is no element ends the bare list with an error, not a loop.
  ByteInStream garbage("( 1 x )");
  EXPECT_NE(errorText([&] { read.readData(garbage); }).find("parse error"),
            std::string::npos);
  // The input ends before the closing bracket, which must be reported and not taken as the end of
  // the list.
  ByteInStream open("( 1 2");
  EXPECT_NE(errorText([&] { read.readData(open); }).find("parse error"),
            std::string::npos);
}

TEST(ArraysTest, Conversions) {
  ebs_init();
  ebs_ByteArr b;
  // Only the low 8 bits remain: 300 - 256 = 44, and -1 becomes 255. The int16 case below works
  // alike, with 70000 - 65536 = 4464.
  b = make<ebs_IntArr>({300, -1});
  EXPECT_EQ(values(b), (std::vector<uint8>{44, 255}));
  ebs_ShortArr s;
  s = make<ebs_IntArr>({70000});
  EXPECT_EQ(values(s), (std::vector<int16>{4464}));
  ebs_FloatArr f = make<ebs_FloatArr>({-1.7f, 2.9f});
  ebs_IntArr i;
  // Plain assignment drops the fraction toward zero, unlike the import rules that follow.
  i = f;
  EXPECT_EQ(values(i), (std::vector<int32>{-1, 2}));
  // For -1.7 and 2.9, rounding takes floor(-1.2) = -2 and floor(3.4) = 3. Floor gives -2 and 2,
  // ceil gives -1 and 3.
  struct Import {
    ebs_FloatConvType type;
    std::vector<int32> expected;
  } imports[] = {{ebs_ROUND, {-2, 3}}, {ebs_FLOOR, {-2, 2}}, {ebs_CEIL, {-1, 3}}};
  for (const Import& c : imports) {
    i.import(f, c.type);
    EXPECT_EQ(values(i), c.expected);
    // The same floats widened to double must give the same integers, so both import() overloads
    // are held to one table.
    i.import(ebs_DoubleArr(f), c.type);
    EXPECT_EQ(values(i), c.expected);
  }
  ebs_IntArr kept = make<ebs_IntArr>({5, 6, 7});
  EXPECT_EQ(errorText([&] { kept.import(f, static_cast<ebs_FloatConvType>(0)); }),
            "ert_Error ebs_IntArr& ebs_IntArr::import( const ebs_FloatArr& "
            "floatArrA, ebs_FloatConvType convTypeA ): unhandled conversion "
            "type");
  EXPECT_EQ(values(kept), (std::vector<int32>{5, 6, 7}));
  // Out-of-range and NaN floats truncate to the processor's value.
  i = make<ebs_FloatArr>({3e9f, std::nanf("")});
  EXPECT_EQ(values(i), (std::vector<int32>{INT32_MIN, INT32_MIN}));

  // Through ebs_Object: the accept lists.
  const ebs_Object& wide = make<ebs_Int64Arr>({4294967297ll});
  // The source is seen only as ebs_Object, so its class is found at run time. 4294967297 is 2^32 +
  // 1, and its low 32 bits are 1.
  i = wide;
  EXPECT_EQ(values(i), (std::vector<int32>{1}));
  ebs_Int64Arr l;
  // Casting the target selects the assignment from ebs_Object; without the cast the typed
  // assignment could be chosen and the accept list would go untested.
  static_cast<ebs_Object&>(l) = make<ebs_IntArr>({-5});
  EXPECT_EQ(values(l), (std::vector<int64>{-5}));
  ebs_DoubleArr d;
  static_cast<ebs_Object&>(d) = make<ebs_ByteArr>({255});
  EXPECT_EQ(values(d), (std::vector<double>{255.0}));

  // The same short array is refused through ebs_Object but converted by the typed assignment. The
  // refusal must leave the target as it was.
  ebs_FloatArr target = make<ebs_FloatArr>({1.0f});
  ebs_ShortArr shorts = make<ebs_ShortArr>({3});
  EXPECT_EQ(errorText([&] {
              static_cast<ebs_Object&>(target) =
                  static_cast<const ebs_Object&>(shorts);
            }),
            "ert_Error ebs_Object& ebs_FloatArr::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_ShortArr&' into "
            "'ebs_FloatArr&'");
  EXPECT_EQ(values(target), (std::vector<float>{1.0f}));
  target = shorts;  // the typed assignment converts
  EXPECT_EQ(values(target), (std::vector<float>{3.0f}));
}

TEST(ArraysTest, EqualityAddInitCreate) {
  ebs_init();
  // The tolerance of float equality grows with the values: a difference of 0.09 passes at 1000 and
  // 0.2 does not, while next to 0 even 1e-30 counts as different. NaN is not equal to itself.
  struct Case {
    float a, b;
    bool equal;
  } cases[] = {{1000.0f, 1000.09f, true},
               {1000.0f, 1000.2f, false},
               {0.0f, -0.0f, true},
               {0.0f, 1e-30f, false},
               {std::nanf(""), std::nanf(""), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(make<ebs_FloatArr>({c.a}) == make<ebs_FloatArr>({c.b}), c.equal)
        << c.a << " " << c.b;
  }
  EXPECT_FALSE(make<ebs_FloatArr>({1}) == make<ebs_FloatArr>({1, 1}));
  ebs_IntArr ints = make<ebs_IntArr>({1});
  // Equal values are not enough when compared as objects; the classes must match too.
  EXPECT_FALSE(static_cast<const ebs_Object&>(ints) ==
               static_cast<const ebs_Object&>(make<ebs_Int64Arr>({1})));
  EXPECT_TRUE(static_cast<const ebs_Object&>(ints) ==
              static_cast<const ebs_Object&>(make<ebs_IntArr>({1})));

  ebs_IntArr twice = make<ebs_IntArr>({1, 2});
  // Appending an array to itself must use the original two elements even though the target grows
  // during the call.
  twice.add(twice);
  EXPECT_EQ(values(twice), (std::vector<int32>{1, 2, 1, 2}));
  twice.init(ebs_DESCEND);
  EXPECT_EQ(values(twice), (std::vector<int32>{3, 2, 1, 0}));
  twice.init(static_cast<ebs_SortDir>(2));
  EXPECT_EQ(values(twice), (std::vector<int32>{3, 2, 1, 0}));
  // An int argument selects the overload that fills with a value, not the one that writes
  // positions.
  twice.init(7);
  EXPECT_EQ(values(twice), (std::vector<int32>{7, 7, 7, 7}));
  twice.create(5, 2);
  EXPECT_EQ(values(twice), (std::vector<int32>{5, 4, 3, 2}));
  twice.create(3, 3);
  EXPECT_EQ(values(twice), (std::vector<int32>{3}));
  // This range has 4294967296 elements, more than an int32 size can hold, and the old contents
  // must survive the refusal.
  EXPECT_THROW(twice.create(INT32_MIN, INT32_MAX), ert_RangeError);
  EXPECT_EQ(values(twice), (std::vector<int32>{3}));
  EXPECT_EQ(make<ebs_BoolArr>({true, false, true}).count(true), 2);
}

}  // namespace
