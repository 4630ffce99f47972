/*
 * Pins down the exact results of sorting, searching, statistics, index-list, set and random-number
 * functions of the kernel arrays. Most checks build a small array from literals, call one function
 * and compare the contents as a vector. Failures are compared by their full message, so a changed
 * wording or signature text breaks a test as surely as a changed result. Several expectations fix
 * behaviour on ties, NaN, wrap-around and empty input that callers could otherwise take to be
 * arbitrary.
 */
#include "Kernel/common/src/Basic/Sort.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/Random.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::values;
using kernel_testing::WarningCollector;

// Ranges include both ends: sorting positions 2 to 4 turns 7, 6, 5 into 5, 6, 7 and leaves the
// neighbours alone.
TEST(SortTest, RangesAndTheirErrors) {
  ebs_IntArr a = make<ebs_IntArr>({9, 8, 7, 6, 5, 4});
  ebs_sortAscend(a, 2, 4);
  EXPECT_EQ(values(a), (std::vector<int32>{9, 8, 5, 6, 7, 4}));
  // A single position and a reversed range are both accepted and change nothing.
  ebs_sortAscend(a, 3, 3);
  ebs_sortAscend(a, 4, 2);
  EXPECT_EQ(values(a), (std::vector<int32>{9, 8, 5, 6, 7, 4}));
  ebs_IntArr empty;
  ebs_sortAscend(empty);
  EXPECT_EQ(errorText([&] { ebs_sortAscend(a, -1, 2); }),
            "ert_RangeError void ebs_heapSortAscend( ert_TmplArr<Type>& arrA, "
            "int32 index1A, int32 index2A ): index invalid or out of range");
  // Index 6 is one past the last of six elements.
  EXPECT_THROW(ebs_sortDescend(a, 0, 6), ert_RangeError);
  // The rejected calls must leave the array untouched, as the check comes before the first move.
  EXPECT_EQ(values(a), (std::vector<int32>{9, 8, 5, 6, 7, 4}));
  // Byte and int64 ranges are int32 and checked like the others.
  ebs_ByteArr bytes = make<ebs_ByteArr>({3, 1, 2});
  EXPECT_THROW(ebs_sortAscend(bytes, 0, 300), ert_RangeError);
  ebs_sortAscend(bytes, 0, 2);
  EXPECT_EQ(values(bytes), (std::vector<uint8>{1, 2, 3}));
  ebs_Int64Arr longs = make<ebs_Int64Arr>({3, 1, 2});
  EXPECT_THROW(ebs_sortDescend(longs, -1, 1), ert_RangeError);
  ebs_sortDescend(longs);
  EXPECT_EQ(values(longs), (std::vector<int64>{3, 2, 1}));

  ebs_FloatArr f = make<ebs_FloatArr>({3, 1, 2});
  // The range 0 to 1 would fit both arrays; the call fails because three elements face two
  // companions.
  ebs_IntArr shortIndex = make<ebs_IntArr>({0, 1});
  EXPECT_EQ(errorText([&] { ebs_sortAscend(f, shortIndex, 0, 1); }),
            "ert_RangeError void ebs_heapSortAscend( ert_TmplArr<Type>& arrA, "
            "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A "
            "): arrA and indexArrA are different size");
}

// Entry i of order is the source position of the element that ends up at place i. The tie cases
// fix the heap's own order: {3, 3, 3} gives {1, 2, 0}, not the {0, 1, 2} of a stable sort. The
// last case passes direction value 2, which leaves the elements and their indices as they were.
TEST(SortTest, PermutationsFollowTheHeap) {
  struct Case {
    std::vector<int32> in;
    ebs_SortDir dir;
    std::vector<int32> sorted, order;
  } cases[] = {
      {{30, 10, 20}, ebs_ASCEND, {10, 20, 30}, {1, 2, 0}},
      {{1, 2, 1, 2}, ebs_DESCEND, {2, 2, 1, 1}, {1, 3, 2, 0}},
      {{5, 5}, ebs_ASCEND, {5, 5}, {1, 0}},
      {{3, 3, 3}, ebs_ASCEND, {3, 3, 3}, {1, 2, 0}},
      {{2, 1, 2, 1}, ebs_ASCEND, {1, 1, 2, 2}, {1, 3, 2, 0}},
      {{2, 1}, static_cast<ebs_SortDir>(2), {2, 1}, {0, 1}},
  };
  for (const Case& c : cases) {
    ebs_IntArr source;
    for (int32 v : c.in) source.add(v);
    // indexArrSorted only reports the permutation, so the source must stay unchanged.
    EXPECT_EQ(values(source.indexArrSorted(c.dir)), c.order);
    EXPECT_EQ(values(source), c.in);
    ebs_IntArr target;
    // sortIndex fills the target with the sorted elements and returns the same permutation.
    ebs_IntArr order = target.sortIndex(source, c.dir);
    EXPECT_EQ(values(target), c.sorted);
    EXPECT_EQ(values(order), c.order);
  }
}

// Covers both directions, values before, between and after the elements, and runs of duplicates,
// where the last equal index is expected. A missing value gives its insertion position: 8 in {9,
// 7, 3, 3, 1} gives 1.
TEST(SortTest, BinarySearchDetectsTheDirection) {
  struct Case {
    std::vector<int32> arr;
    int32 value, expected;
  } cases[] = {
      {{1, 3, 3, 3, 7, 9}, 3, 3}, {{1, 3, 3, 3, 7, 9}, 4, 4},
      {{1, 3, 3, 3, 7, 9}, 0, 0}, {{1, 3, 3, 3, 7, 9}, 10, 6},
      {{1, 3, 3, 3, 7, 9}, 7, 4}, {{9, 7, 3, 3, 1}, 3, 3},
      {{9, 7, 3, 3, 1}, 8, 1},    {{9, 7, 3, 3, 1}, 10, 0},
      {{9, 7, 3, 3, 1}, 0, 5},    {{2, 2, 2}, 2, 2},
      {{2, 2, 2}, 1, 0},          {{2, 2, 2}, 3, 3},
      {{}, 5, 0},
  };
  for (const Case& c : cases) {
    ebs_IntArr arr;
    for (int32 v : c.arr) arr.add(v);
    EXPECT_EQ(ebs_binSearch(c.value, arr), c.expected) << c.value;
    // Through an index list that reverses a reversed copy.
    ebs_IntArr reversed, index;
    // reversed[index[k]] equals arr[k], so the indirect search sees the same sequence and must
    // return the same position.
    for (int32 i = arr.size() - 1; i >= 0; --i) reversed.add(arr[i]);
    for (int32 i = arr.size() - 1; i >= 0; --i) index.add(i);
    EXPECT_EQ(ebs_binSearch(c.value, reversed, index), c.expected);
  }
}

TEST(StatsTest, CountsAndIndexLists) {
  ebs_IntArr a = make<ebs_IntArr>({1, 2, 3, 4, 5});
  // Value ranges include both limits: 2, 3 and 4 sit at indices 1, 2 and 3.
  EXPECT_EQ(values(a.indexArrRange(2, 4)), (std::vector<int32>{1, 2, 3}));
  EXPECT_EQ(values(a.indexArrNotRange(2, 4)), (std::vector<int32>{0, 4}));
  EXPECT_EQ(a.countRange(4, 2), 0);
  EXPECT_EQ(a.countNotLarger(3), 3);
  EXPECT_EQ(values(a.indexArrLarger(3)), (std::vector<int32>{3, 4}));
  // A value that does not occur yields the array's size.
  EXPECT_EQ(a.firstIndexEqual(9), 5);
  EXPECT_TRUE(a.contains(4));
  EXPECT_EQ(values(make<ebs_IntArr>({1, 2, 1}).replace(1, 7)),
            (std::vector<int32>{7, 2, 7}));
  // Among equal extremes the first index wins.
  EXPECT_EQ(make<ebs_IntArr>({3, 1, 1}).minIndex(), 1);
  EXPECT_EQ(make<ebs_IntArr>({5, 5, 2}).maxIndex(), 0);
  ebs_FloatArr nan = make<ebs_FloatArr>({1, std::nanf("")});
  EXPECT_EQ(values(nan.indexArrNotEqual(1)), (std::vector<int32>{1}));
  // NaN is left out of the index list but included in the count below, so the two differ by one
  // here.
  EXPECT_EQ(nan.indexArrNotLarger(1).size(), 1);
  EXPECT_EQ(nan.countNotLarger(1), 2);
  ebs_Int64Arr l = make<ebs_Int64Arr>({5, 6});
  // The index list of an int64 array holds int64 values itself.
  EXPECT_EQ(values(l.indexArrEqual(6)), (std::vector<int64>{1}));
}

TEST(StatsTest, SumsMeansVariancesPercentiles) {
  WarningCollector collector;
  std::vector<std::string>& warnings = collector.texts;

  // The sum is 10 and the square sum 30, so the variance is (30 - 4 * 2.5^2) / 3 = 5 / 3 for each
  // element type.
  EXPECT_FLOAT_EQ(make<ebs_IntArr>({1, 2, 3, 4}).variance(), 5.0f / 3);
  EXPECT_FLOAT_EQ(make<ebs_FloatArr>({1, 2, 3, 4}).variance(), 5.0f / 3);
  EXPECT_DOUBLE_EQ(make<ebs_DoubleArr>({1, 2, 3, 4}).variance(), 5.0 / 3);
  EXPECT_FLOAT_EQ(make<ebs_ShortArr>({1, 2, 3, 4}).variance(), 5.0f / 3);
  EXPECT_FLOAT_EQ(make<ebs_ByteArr>({1, 2, 3, 4}).variance(), 5.0f / 3);
  EXPECT_FLOAT_EQ(make<ebs_Int64Arr>({1, 2, 3, 4}).variance(), 5.0f / 3);
  EXPECT_EQ(errorText([] { make<ebs_IntArr>({1}).variance(); }),
            "ert_Error float ebs_IntArr::variance() const: cannot compute "
            "variance from 1 value(s) in array");
  // 200^2 + 100^2 does not fit the element type, so the sum has to be accumulated in a wider one.
  EXPECT_EQ(make<ebs_ByteArr>({200, 100}).sqrSum(), 50000);
  EXPECT_EQ(make<ebs_ShortArr>({-3, 4}).sqrSum(), 25);
  // The int32 sum wraps around instead of widening.
  EXPECT_EQ(make<ebs_IntArr>({0x7fffffff, 1}).sum(), INT32_MIN);

  ebs_IntArr p = make<ebs_IntArr>({10, 40, 20, 30});
  // The sorted order is 10, 20, 30, 40; 0.5 * 3 = 1.5 lands on index 2, which holds 30.
  EXPECT_EQ(p.percentile(0.5f), 30);
  EXPECT_EQ(p.percentile(0), 10);
  EXPECT_EQ(p.percentile(1), 40);
  EXPECT_EQ(errorText([&] { p.percentile(1.5f); }),
            "ert_RangeError int32 ebs_IntArr::percentile( float percentA ) "
            "const: percentA ( 1.500000 ) is out of range [0, 1]");
  EXPECT_THROW(p.percentile(std::nanf("")), ert_RangeError);
  EXPECT_EQ(errorText([] { ebs_IntArr().percentile(0.5f); }),
            "ert_Error int32 ebs_IntArr::percentile( float percentA ) const: "
            "size 0 is too small");
  EXPECT_FLOAT_EQ(make<ebs_FloatArr>({3, 1, 2}).median(), 2);
  // Past 2^24 elements float(n - 1) can round up beyond the last index
  // (2^24 + 3 becomes 2^24 + 4); the index is kept at the last element.
  ebs_ByteArr large;
  large.size((1 << 24) + 4, false);
  large.init(1);
  // Only the last element differs, so the result shows whether exactly that index was read.
  large[(1 << 24) + 3] = 9;
  EXPECT_EQ(large.percentile(1.0f), 9);

  // Drops what earlier calls may have recorded, so the list compared below starts here.
  warnings.clear();
  // These two empty sums are 0 without a warning, whereas the byte sum, the mean and the minimum
  // below return 0 and warn.
  EXPECT_EQ(ebs_IntArr().sum(), 0);
  EXPECT_EQ(ebs_FloatArr().sqrSum(), 0);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(ebs_ByteArr().sum(), 0);
  EXPECT_EQ(ebs_IntArr().mean(), 0);
  EXPECT_EQ(ebs_DoubleArr().min(), 0);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "int32 ebs_ByteArr::sum() const: array is empty",
                          "float ebs_IntArr::mean() const: array is empty",
                          "double ebs_DoubleArr::min() const: array is empty"}));
  collector.restore();
}

TEST(StatsTest, SubArraysAndSets) {
  ebs_IntArr five = make<ebs_IntArr>({1, 2, 3, 4, 5});
  ebs_IntArr t;
  // A length reaching past the end is cut off there; a start equal to the size gives an empty
  // array.
  t.subArr(five, 3, 10);
  EXPECT_EQ(values(t), (std::vector<int32>{4, 5}));
  t.subArr(five, 5, 1);
  EXPECT_EQ(t.size(), 0);
  t = make<ebs_IntArr>({7});
  EXPECT_EQ(errorText([&] { t.subArr(five, -1, 2); }),
            "ert_Error ebs_IntArr& ebs_IntArr::subArr( const ebs_IntArr& "
            "intArrA, int32 positionA, int32 lengthA ): positionA = -1 or "
            "lengthA = 2 is smaller 0");
  // The refused call must not have altered the target.
  EXPECT_EQ(values(t), (std::vector<int32>{7}));
  ebs_IntArr self = make<ebs_IntArr>({7, 8, 9, 10});
  // Source and target are the same array, so the wanted elements must survive the resizing.
  self.subArr(self, 1, 2);
  EXPECT_EQ(values(self), (std::vector<int32>{8, 9}));

  ebs_IntArr src = make<ebs_IntArr>({10, 20, 30});
  // Two indices for three elements still give a result of three.
  t.reorder(src, make<ebs_IntArr>({2, 0}));
  EXPECT_EQ(values(t), (std::vector<int32>{30, 10, 30}));
  EXPECT_EQ(values(src.subArr(make<ebs_IntArr>({2, 2}))),
            (std::vector<int32>{30, 30}));

  // Duplicates survive: both fives are kept by the intersection and both are removed by the
  // separation.
  ebs_IntArr mixed = make<ebs_IntArr>({5, 1, 5, 2});
  EXPECT_EQ(values(mixed.intersection(make<ebs_IntArr>({5, 9}))),
            (std::vector<int32>{5, 5}));
  EXPECT_EQ(values(mixed.separation(make<ebs_IntArr>({5, 9}))),
            (std::vector<int32>{1, 2}));
  // Lists the indices 0 to 4 that do not occur in the array; the 7 lies outside and has no effect.
  EXPECT_EQ(values(make<ebs_IntArr>({3, 0, 7}).complementedIndexArr(5)),
            (std::vector<int32>{1, 2, 4}));
  EXPECT_THROW(make<ebs_IntArr>({1}).complementedIndexArr(-1), ert_RangeError);
  // The inverse holds at place a[i] the index i: 2, 0, 1 puts 0 at place 2, 1 at place 0 and 2 at
  // place 1.
  EXPECT_EQ(values(make<ebs_IntArr>({2, 0, 1}).invertedIndexArr()),
            (std::vector<int32>{1, 2, 0}));
  EXPECT_EQ(errorText([] { make<ebs_IntArr>({0, 0}).invertedIndexArr(); }),
            "ert_Error ebs_IntArr ebs_IntArr::invertedIndexArr() const: index "
            "array is not bijective (index 0 occurs twice): cannot invert");
  EXPECT_EQ(errorText([] { make<ebs_IntArr>({0, 3}).invertedIndexArr(); }),
            "ert_Error ebs_IntArr ebs_IntArr::invertedIndexArr() const: "
            "min(0) or max(3) out of range[ 0, 1 ]: cannot invert");

  ebs_IntArr s1 = make<ebs_IntArr>({0, 1, 2, 3, 4, 5, 6, 7});
  ebs_IntArr s2 = s1;
  // The same seed must reproduce the same order, and the returned value serves as the seed for a
  // following, different shuffle.
  double next = s1.shuffle(0.5);
  s2.shuffle(0.5);
  EXPECT_EQ(values(s1), values(s2));
  EXPECT_EQ(values(s1.complementedIndexArr(8)).size(), 0u);  // a permutation
  ebs_IntArr s3 = make<ebs_IntArr>({0, 1, 2, 3, 4, 5, 6, 7});
  s3.shuffle(next);
  EXPECT_NE(values(s3), values(s1));
}

TEST(RandomTest, Generators) {
  EXPECT_EQ(ebs_random(0), 12286);
  EXPECT_EQ(ebs_random(1), 28672);
  // 65535 and -1 act as seed 0.
  EXPECT_EQ(ebs_random(65535), ebs_random(0));
  EXPECT_EQ(ebs_random(-1), ebs_random(0));
  // Seed 0 acts as seed 1; feeding 16807 back in gives its square, 282475249.
  EXPECT_EQ(ebs_random32(0u), 16807u);
  EXPECT_EQ(ebs_random32(1u), 16807u);
  EXPECT_EQ(ebs_random32(16807u), 282475249u);
  EXPECT_EQ(ebs_random32(0x7fffffffu), 2147466840u);
  // The 16-bit generator visits every value once.
  std::vector<bool> seen(65535, false);
  int32 x = 0;
  // 65535 steps without a repeat, each result below 65535, mean the cycle covers the whole range 0
  // to 65534.
  for (int i = 0; i < 65535; ++i) {
    x = ebs_random(x);
    ASSERT_FALSE(seen[x]);
    seen[x] = true;
  }
  ebs_IntArr chain;
  chain.size(3, false);
  // The seed itself is not stored: the first element is its successor, and each later one follows
  // from the element before.
  chain.randomInit(0);
  EXPECT_EQ(values(chain),
            (std::vector<int32>{12286, ebs_random(12286),
                                ebs_random(ebs_random(12286))}));
}

}  // namespace
