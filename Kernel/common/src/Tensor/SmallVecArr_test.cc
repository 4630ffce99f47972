/*
 * Checks the small vector arrays through their stored forms, conversions, comparison and indexing.
 * The helpers build arrays from lists and pass them through in-memory byte streams, so the
 * expected text can be compared exactly and damaged input can be given as a literal. Several cases
 * also check that a refused read or index leaves the target array unchanged.
 */
#include "Kernel/common/src/Tensor/SmallVecArr.h"

#include <functional>
#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;

using kernel_testing::errorText;

// The size has to be set before the loop, since arr[i++] writes to elements that must already
// exist.
template <class A, class V>
A make(std::initializer_list<V> valuesA) {
  A arr;
  arr.size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (const V& v : valuesA) arr[i++] = v;
  return arr;
}

ets_Float2DVecArr f2(std::initializer_list<ets_Float2DVec> vA) {
  return make<ets_Float2DVecArr, ets_Float2DVec>(vA);
}
ets_Int2DVecArr i2(std::initializer_list<ets_Int2DVec> vA) {
  return make<ets_Int2DVecArr, ets_Int2DVec>(vA);
}
ets_Float3DVecArr f3(std::initializer_list<ets_Float3DVec> vA) {
  return make<ets_Float3DVecArr, ets_Float3DVec>(vA);
}

// A ByteOutStream made without a kind collects the text form.
template <class A>
std::string text(const A& arrA) {
  ByteOutStream out;
  arrA.write(out);
  return out.bytes();
}

template <class A>
A readBack(const std::string& bytesA, esm_IOType kindA) {
  ByteInStream in(bytesA, kindA);
  A arr;
  arr.read(in);
  return arr;
}

class SmallVecArrTest : public ::testing::Test {
 protected:
  void SetUp() override { ets_init(); }
};

TEST_F(SmallVecArrTest, FormsAndOlderForms) {
  ets_Float2DVecArr f = f2(
      {ets_Float2DVec(1, 2), ets_Float2DVec(3.5f, -4)});
  EXPECT_EQ(text(f), "ets_Float2DVecArr size = 2 ( ( 1, 2 ), ( 3.5, -4 ) )");
  EXPECT_EQ(text(ets_Int3DVecArr()), "ets_Int3DVecArr size = 0 (  )");
  // Reading back the empty form shows that the blank int arrays demand after the opening bracket
  // is present even with no elements.
  EXPECT_EQ(readBack<ets_Int3DVecArr>(text(ets_Int3DVecArr()), esm_IO_ASCII).size(),
            0);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    f.write(out);
    EXPECT_TRUE(readBack<ets_Float2DVecArr>(out.bytes(), kind) == f);
  }
  // This input has no class header; read recognises it by its first word.
  ets_Int2DVecArr older = readBack<ets_Int2DVecArr>(
      "Int2DVec array size = 2 ( ( 1, 2 ), ( 3, 4 ) )", esm_IO_ASCII);
  EXPECT_TRUE(older == i2(
                           {ets_Int2DVec(1, 2), ets_Int2DVec(3, 4)}));
  // The length is passed because the literal starts with a zero byte, at which a string built from
  // the pointer alone would end. The 16 bytes are a four-byte marker, a four-byte count and two
  // four-byte components.
  std::string binaryOlder("\0\0\0\0\1\0\0\0\5\0\0\0\6\0\0\0", 16);
  EXPECT_TRUE(readBack<ets_Int2DVecArr>(binaryOlder, esm_IO_BINARY) ==
              i2({ets_Int2DVec(5, 6)}));
  // A comma without a blank fails only in the int arrays.
  EXPECT_EQ(errorText([] {
              readBack<ets_Float2DVecArr>(
                  "ets_Float2DVecArr size = 2 ( ( 1, 2 ),( 3, 4 ) )",
                  esm_IO_ASCII);
            }),
            "no error");
  EXPECT_NE(errorText([] {
              readBack<ets_Int2DVecArr>(
                  "ets_Int2DVecArr size = 2 ( ( 1, 2 ),( 3, 4 ) )",
                  esm_IO_ASCII);
            }).find("parse error"),
            std::string::npos);
  EXPECT_NE(errorText([] {
              // The last four bytes are taken as the count, after the class header has been
              // accepted. The length 10 is needed because of the zero bytes.
              readBack<ets_Int2DVecArr>(std::string("\0\3\x16\x10\0\0\xff\xff\xff\xff", 10),
                                        esm_IO_BINARY);
            }).find("negative element count"),
            std::string::npos);

  // Bad stored data leaves the array as it was, not emptied or half filled.
  ets_Int2DVecArr kept = i2({ets_Int2DVec(1, 2), ets_Int2DVec(3, 4)});
  // The inputs break off inside the second element, lack the last closing bracket, and give a
  // negative count. The same array is used for all three, so damage from one would also show in
  // the next.
  for (const char* bad : {"ets_Int2DVecArr size = 2 ( ( 5, 6 ), ( 7",
                          "ets_Int2DVecArr size = 2 ( ( 5, 6 ), ( 7, 8 ) ",
                          "ets_Int2DVecArr size = -1 ( )"}) {
    ByteInStream in(bad);
    EXPECT_NE(errorText([&] { kept.read(in); }), "no error") << bad;
    EXPECT_TRUE(kept == i2({ets_Int2DVec(1, 2), ets_Int2DVec(3, 4)})) << bad;
  }
}

TEST_F(SmallVecArrTest, ConversionsEqualityAndIndices) {
  ets_Float2DVecArr f = f2(
      {ets_Float2DVec(2.9f, -2.9f), ets_Float2DVec(0.5f, 1)});
  ets_Int2DVecArr i(f);
  EXPECT_TRUE(i == i2(
                       {ets_Int2DVec(2, -2), ets_Int2DVec(0, 1)}));
  ets_Float2DVecArr back(i);
  EXPECT_TRUE(back[0] == ets_Float2DVec(2, -2));
  ets_Float3DVecArr three =
      f3({ets_Float3DVec(1, 2, 3)});
  ets_Float2DVecArr flat;
  // The cast selects the virtual assignment, which finds the source class at run time; without it
  // the typed overload would be called directly.
  static_cast<ebs_Object&>(flat) = three;
  EXPECT_TRUE(flat[0] == ets_Float2DVec(1, 2));
  ets_Int3DVecArr ints;
  // The 3D int array takes only its own class through ebs_Object, although a typed conversion from
  // the 3D float array exists.
  EXPECT_NE(errorText([&] { static_cast<ebs_Object&>(ints) = three; })
                .find("cannot convert class 'ets_Float3DVecArr&' into "
                      "'ets_Int3DVecArr&'"),
            std::string::npos);
  // Elements are compared with the tolerance of the float vectors, so 1 and 1.00005 count as
  // equal.
  EXPECT_TRUE(f2({ets_Float2DVec(1, 0)}) ==
              f2({ets_Float2DVec(1.00005f, 0)}));
  // One element against two: the size check alone decides.
  EXPECT_FALSE(f2({ets_Float2DVec(1, 0)}) ==
               f);
  // One array has two elements and the other none, yet as kernel objects they are equal.
  EXPECT_TRUE(static_cast<const ebs_Object&>(i) ==
              static_cast<const ebs_Object&>(ets_Int2DVecArr()));

  ets_Int2DVecArr pair = i2(
      {ets_Int2DVec(0, 0), ets_Int2DVec(1, 1)});
  ebs_IntArr order;
  order.add(1).add(1).add(0);
  // Source and target are the same array. Copying in place would first set element 0 to (1, 1),
  // and the last index, 0, would then fetch that instead of the original (0, 0).
  pair.subArr(pair, order);
  EXPECT_TRUE(pair == i2(
                          {ets_Int2DVec(1, 1), ets_Int2DVec(1, 1),
                           ets_Int2DVec(0, 0)}));
  ebs_IntArr outside;
  // The array now has three elements, so 3 is the first index outside it. The size check below
  // would see 1 if the array were resized before its indices were checked.
  outside.add(3);
  EXPECT_THROW(pair.subArr(pair, outside), ert_RangeError);
  EXPECT_EQ(pair.size(), 3);
  EXPECT_THROW(f.vec(2, ets_Float2DVec()), ert_RangeError);
  f.vec(1, ets_Float2DVec(7, 7));
  EXPECT_TRUE(f[1] == ets_Float2DVec(7, 7));
}

}  // namespace
