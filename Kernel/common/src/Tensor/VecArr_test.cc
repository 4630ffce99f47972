/*
 * Checks the vector arrays: their stored text and binary forms, sums, maps, sub-arrays and refused
 * assignments. The builders vec and arr make small float arrays from literals. The stored-form
 * test writes these to in-memory byte streams and reads them back, so it touches no file. Refusals
 * are checked by error text or exception type, mostly followed by a look that the target kept its
 * value. The fixture runs ets_init() before each test body.
 */
#include "Kernel/common/src/Tensor/VecArr.h"

#include <functional>
#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;

using kernel_testing::errorText;

ets_FloatVec vec(std::initializer_list<float> valuesA) {
  ets_FloatVec v;
  for (float x : valuesA) v.add(x);
  return v;
}

ets_FloatVecArr arr(std::initializer_list<ets_FloatVec> vecsA) {
  ets_FloatVecArr a;
  a.size(static_cast<int32>(vecsA.size()), false);
  int32 i = 0;
  for (const ets_FloatVec& v : vecsA) a[i++] = v;
  return a;
}

class VecArrTest : public ::testing::Test {
 protected:
  void SetUp() override { ets_init(); }
};

TEST_F(VecArrTest, FormsAndVersions) {
  ets_FloatVecArr ragged = arr({vec({1, 2}), vec({3})});
  ByteOutStream out;
  ragged.write(out);
  EXPECT_EQ(out.bytes(),
            "ets_FloatVecArr ets_FloatVecArr version = 1.00 \nsize = 2 (\n"
            "ets_FloatVec size = 2 ( 1, 2 ), \nets_FloatVec size = 1 ( 3 ) )");
  // Vectors of lengths 2 and 1 must survive in both forms, since each vector stores its own size.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream o(kind);
    ragged.write(o);
    ByteInStream in(o.bytes(), kind);
    ets_FloatVecArrPtr loaded;
    loaded.load(in);
    EXPECT_TRUE(*loaded == ragged);
  }
  // 1.01 is above the 1.00 that write gives, so the read is refused even though the list is empty.
  ByteInStream newer(
      "ets_FloatVecArr ets_FloatVecArr version = 1.01 size = 0 ( )");
  ets_FloatVecArr target;
  EXPECT_NE(errorText([&] { target.read(newer); }).find("higher version"),
            std::string::npos);
  // The second vector stays empty, so the binary round trip also covers a vector without elements.
  ets_DoubleVecArr doubles(2);
  doubles[0].add(1.5);
  ByteOutStream d(esm_IO_BINARY);
  doubles.write(d);
  ByteInStream din(d.bytes(), esm_IO_BINARY);
  ets_DoubleVecArr dback;
  dback.read(din);
  EXPECT_TRUE(dback == doubles);

  // Bad stored data leaves the array as it was, not emptied or half filled.
  ets_FloatVecArr kept = ragged;
  // The first text stops inside the second vector. The second has both vectors whole and lacks
  // only the list's closing bracket, so it fails after every element has been read.
  for (const char* bad :
       {"ets_FloatVecArr ets_FloatVecArr version = 1.00 size = 2 ( "
        "ets_FloatVec size = 1 ( 7 ), ets_FloatVec size = 1 ( 8",
        "ets_FloatVecArr ets_FloatVecArr version = 1.00 size = 2 ( "
        "ets_FloatVec size = 1 ( 7 ), ets_FloatVec size = 1 ( 8 ) "}) {
    ByteInStream in(bad);
    EXPECT_NE(errorText([&] { kept.read(in); }), "no error") << bad;
    EXPECT_TRUE(kept == ragged) << bad;
  }
}

TEST_F(VecArrTest, SumsAndMaps) {
  ets_FloatVecArr ragged = arr({vec({1, 2}), vec({3})});
  EXPECT_EQ(errorText([&] { ragged.sum(); }),
            "ert_Error ets_FloatVec ets_FloatVecArr::sum() const\n:vectors "
            "differ in size");
  ets_FloatVecArr even = arr({vec({1, 2}), vec({3, 4})});
  EXPECT_TRUE(even.sum() == vec({4, 6}));
  EXPECT_TRUE(even.avg() == vec({2, 3}));
  // (1,2) and (3,4) less (2,3) are (-1,-1) and (1,1), each of squared length 2, so the sum is 4.
  // The same deviations cancel in sumDif.
  EXPECT_EQ(even.sumSqrDev(vec({2, 3})), 4.0f);
  EXPECT_TRUE(even.sumDif(vec({2, 3})) == vec({0, 0}));
  // A vector argument selects the inherited vector map, which the array refuses; a map argument,
  // as below, replaces the array's own vectors.
  EXPECT_NE(errorText([&] { even.map(vec({1, 2})); })
                .find("Function is not available in ets_FloatVecArr"),
            std::string::npos);
  ets_Normalizer normalizer;
  ets_FloatVecArr normalized = arr({vec({3, 4})});
  normalized.map(normalizer);
  EXPECT_TRUE(normalized[0] == vec({0.6f, 0.8f}));

  ets_FloatVecArr sub;
  // Five vectors are asked for from position 1, but only one is left, so the length is cut to 1. A
  // negative position throws instead.
  sub.subArr(even, 1, 5);
  EXPECT_TRUE(sub == arr({vec({3, 4})}));
  EXPECT_THROW(sub.subArr(even, -1, 1), ert_Error);
  ebs_IntArr outside;
  // Index 2 is one past the last vector of even, whose valid range is [0, 1].
  outside.add(2);
  EXPECT_THROW(sub.subArr(even, outside), ert_RangeError);
  EXPECT_TRUE(sub == arr({vec({3, 4})}));

  ets_DoubleVecArr doubles;
  EXPECT_THROW(static_cast<ebs_Object&>(doubles) = even, ert_Error);
  ets_FloatVecArrPtr ptr;
  ebs_ObjectPtr other;
  other.adopt(new ets_DoubleVecArr());
  ets_FloatVecArr* before = ptr.ptr();
  EXPECT_THROW(ptr = other, ert_Error);
  EXPECT_EQ(ptr.ptr(), before);
}

}  // namespace
