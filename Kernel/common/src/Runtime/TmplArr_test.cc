/*
 * Checks how the array grows, shrinks, borrows and copies its block, mostly by comparing block
 * addresses and allocated sizes. The public fields are used directly where a test needs to tell a
 * reused block from a new one or to lend the array a caller's buffer.
 */
#include "Kernel/common/src/Runtime/TmplArr.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Exposes the append rule the way the typed arrays do.
template <class T>
class Appendable : public ert_TmplArr<T> {
 public:
  // The base depends on T, so the inherited protected method is found only through this->.
  void add(const T& valueA) { this->addElement(valueA); }
};

TEST(TmplArrTest, AppendDoublesTheAllocationUnlessShrinkIsSet) {
  struct Case {
    bool shrink;
    std::vector<int> allocated;  // after each of 8 appends
  };
  // Without shrink, the fifth append finds 4 of 4 elements used and doubles the block to 8, which
  // then lasts until the eighth.
  const Case cases[] = {
      {false, {1, 2, 4, 4, 8, 8, 8, 8}},
      {true, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    Appendable<int> arr;
    arr.shrink(c.shrink);
    for (int i = 0; i < 8; ++i) {
      arr.add(10 * i);
      EXPECT_EQ(arr.size(), i + 1);
      EXPECT_EQ(arr.allocatedSize(), c.allocated[i])
          << "shrink " << c.shrink << ", append " << i;
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(arr[i], 10 * i);
  }
}

TEST(TmplArrTest, AppendingAnOwnElementSurvivesReallocation) {
  Appendable<std::string> arr;
  arr.add("first");
  arr.add(arr[0]);  // the block is full: the value must be copied first
  // Full again at 2 of 2, so this append also moves the block that holds its argument.
  arr.add(arr[1]);
  ASSERT_EQ(arr.size(), 3);
  EXPECT_EQ(arr[2], "first");
}

TEST(TmplArrTest, ResizeKeepsOrReallocatesByTheShrinkFlag) {
  for (bool shrink : {false, true}) {
    ert_TmplArr<int> arr;
    arr.shrink(shrink);
    arr.size(5, false);
    for (int i = 0; i < 5; ++i) arr[i] = i + 1;
    int* block = arr.arrPtrE;

    arr.size(3, true);
    EXPECT_EQ(arr.size(), 3);
    // Three elements fit in the allocated five, so only the shrink flag forces a new block.
    EXPECT_EQ(arr.allocatedSize(), shrink ? 3 : 5);
    EXPECT_EQ(arr.arrPtrE == block, !shrink);
    EXPECT_EQ(arr[0], 1);
    EXPECT_EQ(arr[2], 3);
    EXPECT_TRUE(arr.ownData());
  }

  ert_TmplArr<int> arr(5);
  for (int i = 0; i < 5; ++i) arr[i] = i + 1;
  arr.size(10, true);
  EXPECT_EQ(arr.allocatedSize(), 10);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(arr[i], i + 1);

  ert_TmplArr<std::string> strings(2);
  strings[0] = "gone";
  strings.size(4, false);  // the old elements are released first
  for (int i = 0; i < 4; ++i) EXPECT_EQ(strings[i], "");
}

TEST(TmplArrTest, SizeZeroWithShrinkReleasesTheBlock) {
  ert_TmplArr<int> arr(4);
  arr.shrink(true);
  arr.size(0, false);
  EXPECT_EQ(arr.arrPtrE, nullptr);
  EXPECT_EQ(arr.allocatedSize(), 0);
  // Resizing marks the array as owner even when the new block is null; deletePtrs checks for null
  // before releasing.
  EXPECT_TRUE(arr.ownData());

  ert_TmplArr<int> plain(4);
  int* block = plain.arrPtrE;
  plain.size(0, false);
  EXPECT_EQ(plain.arrPtrE, block);  // only the count changes
  EXPECT_EQ(plain.allocatedSize(), 4);
}

TEST(TmplArrTest, BorrowedBlockIsNeverReleased) {
  int caller[3] = {7, 8, 9};
  ert_TmplArr<int> arr;
  arr.shrink(true);
  arr.deletePtrs();
  arr.arrPtrE = caller;
  arr.sizeE = 3;
  EXPECT_FALSE(arr.ownData());

  arr.deletePtrs();
  EXPECT_EQ(arr.arrPtrE, nullptr);
  EXPECT_EQ(arr.size(), 0);
  EXPECT_TRUE(arr.shrink());  // survives deletePtrs
  EXPECT_EQ(caller[1], 8);

  arr.arrPtrE = caller;
  arr.sizeE = 3;
  // A borrowed block counts as 0 allocated, so even a smaller size makes a new block. The first
  // two values are copied and the caller's buffer is left alone.
  arr.size(2, true);  // replaced by an owned copy
  EXPECT_NE(arr.arrPtrE, caller);
  EXPECT_TRUE(arr.ownData());
  EXPECT_EQ(arr[1], 8);
}

TEST(TmplArrTest, AssignmentSizesLikeTheSourceAndCopiesElements) {
  ert_TmplArr<std::string> small(3), large(7);
  for (int i = 0; i < 3; ++i) small[i] = std::string(1, char('a' + i));
  for (int i = 0; i < 7; ++i) large[i] = "x";
  std::string* block = large.arrPtrE;

  // Three elements fit in the seven allocated, so the block stays and only the count and the first
  // three values change.
  large = small;
  EXPECT_EQ(large.size(), 3);
  EXPECT_EQ(large.allocatedSize(), 7);
  EXPECT_EQ(large.arrPtrE, block);
  EXPECT_EQ(large[2], "c");
  EXPECT_EQ(large.arrPtrE[3], "x");  // beyond the size, still constructed

  large = large;
  EXPECT_EQ(large.size(), 3);
  ert_TmplArr<std::string> copy(small);
  EXPECT_EQ(copy[1], "b");
  EXPECT_NE(copy.arrPtrE, small.arrPtrE);
}

TEST(TmplArrTest, NegativeSizeIsRefused) {
  ert_TmplArr<int> arr(2);
  // The size is checked before anything is released, so the old count survives the throw.
  EXPECT_THROW(arr.size(-1, true), ert_RangeError);
  EXPECT_EQ(arr.size(), 2);
}

}  // namespace
