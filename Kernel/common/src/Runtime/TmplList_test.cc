/*
 * Drives ert_TmplList through inserts, removals, resizes, swaps and assignments, then compares the
 * outcome by index or as a whole through contents(). Expectations inside a test build on the edits
 * above them, so the order of statements matters. The last test leaves the list aside and links
 * bare elements to check prevE and nextE directly.
 */
#include "Kernel/common/src/Runtime/TmplList.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

std::vector<int> contents(const ert_TmplList<int>& listA) {
  std::vector<int> values;
  for (int i = 0; i < listA.size(); ++i) values.push_back(listA[i]);
  return values;
}

ert_TmplList<int> listOf(const std::vector<int>& valuesA) {
  ert_TmplList<int> list;
  for (int v : valuesA) list.add(v);
  return list;
}

TEST(TmplListTest, InsertPlacesTheNewElementBeforeThePosition) {
  ert_TmplList<int> list;
  list.insert(7, 1);  // any position in an empty list
  EXPECT_EQ(contents(list), std::vector<int>({1}));
  list.insert(0, 0);
  list.insert(2, 3);  // the size appends
  list.insert(2, 2);
  EXPECT_EQ(contents(list), std::vector<int>({0, 1, 2, 3}));
  // insert returns the new element, so a write to its valueE shows up in list[0].
  list.insert(0, -1).valueE = -5;
  EXPECT_EQ(list[0], -5);
  // With five elements, 5 is the last valid position. Both refused inserts leave the size at 5.
  EXPECT_THROW(list.insert(6, 9), ert_RangeError);
  EXPECT_THROW(list.insert(-1), ert_RangeError);
  EXPECT_EQ(list.size(), 5);
}

TEST(TmplListTest, RemoveKeepsNeighboursAndCachedPosition) {
  ert_TmplList<int> list = listOf({0, 1, 2, 3, 4});
  // remove returns the number of elements left, here 4 of 5.
  EXPECT_EQ(list.remove(2), 4);
  EXPECT_EQ(list[2], 3);  // the successor took the position
  EXPECT_EQ(list[1], 1);
  EXPECT_EQ(list.remove(3), 3);  // the last one
  EXPECT_EQ(contents(list), std::vector<int>({0, 1, 3}));
  EXPECT_EQ(list.remove(0), 2);
  EXPECT_EQ(list[0], 1);
  // A position outside the list also returns 0, so 0 alone does not tell an emptied list from a
  // refused removal; the contents check does.
  EXPECT_EQ(list.remove(5), 0);
  EXPECT_EQ(list.remove(-1), 0);
  EXPECT_EQ(contents(list), std::vector<int>({1, 3}));
  list.remove();
  EXPECT_EQ(list.remove(), 0);
  EXPECT_EQ(list.size(), 0);
  list.add(8);  // usable again after becoming empty
  EXPECT_EQ(contents(list), std::vector<int>({8}));
}

TEST(TmplListTest, RandomAccessInAnyOrderFindsTheRightElements) {
  ert_TmplList<int> list = listOf({10, 11, 12, 13, 14, 15});
  // Mixes forward steps, jumps between the ends (5, 0, 5) and a repeat (1, 1), so a lookup that
  // depends on the previous one is tried from both directions.
  const int order[] = {3, 4, 5, 0, 5, 1, 1, 2, 0, 4};
  for (int i : order) EXPECT_EQ(list[i], 10 + i);
  list.size(8);
  EXPECT_EQ(contents(list), std::vector<int>({10, 11, 12, 13, 14, 15, 0, 0}));
  list.size(2);
  EXPECT_EQ(contents(list), std::vector<int>({10, 11}));
  EXPECT_THROW(list[2], ert_RangeError);
  EXPECT_THROW(ert_TmplList<int>()[0], ert_RangeError);
}

TEST(TmplListTest, SwapRelinksNeighbours) {
  ert_TmplList<int> two = listOf({1, 2});
  two.swap(0);
  EXPECT_EQ(contents(two), std::vector<int>({2, 1}));

  ert_TmplList<int> list = listOf({0, 1, 2, 3});
  list.swap(2);
  EXPECT_EQ(contents(list), std::vector<int>({0, 1, 3, 2}));
  list.swap(0);
  EXPECT_EQ(contents(list), std::vector<int>({1, 0, 3, 2}));
  // swap(i) exchanges i and i + 1, so the last index has no partner.
  EXPECT_THROW(list.swap(3), ert_RangeError);
}

TEST(TmplListTest, AssignmentReusesCommonElements) {
  ert_TmplList<std::string> target, source;
  for (const char* s : {"a", "b", "c"}) target.add(s);
  source.add("x");
  // Shrinks three elements to one; the second assignment grows one to three.
  target = source;
  ASSERT_EQ(target.size(), 1);
  EXPECT_EQ(target[0], "x");
  source.add("y");
  source.add("z");
  target = source;
  ASSERT_EQ(target.size(), 3);
  EXPECT_EQ(target[2], "z");
  ert_TmplList<std::string> copy(target);
  EXPECT_EQ(copy[1], "y");
  copy.add(copy[0]);  // a value taken from the list itself
  EXPECT_EQ(copy[3], "x");
}

TEST(TmplListTest, LinkingAnElementTwiceIsRefused) {
  ert_TmplListElement<int> a(1), b(2), c(3);
  // Makes b the predecessor of a: a.prevE becomes &b.
  a.linkFront(b);
  try {
    c.linkFront(b);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.text(),
                 "ert_Error void ert_TmplListElement<Type>::linkFront( "
                 "ert_TmplListElement<Type>& listElementA ): listElementA is "
                 "already part of a list");
  }
  EXPECT_EQ(a.prevE, &b);
  // Unlinking b also clears the link held by a, and b may then be linked again.
  b.unlink();
  EXPECT_FALSE(a.linked());
  c.linkFront(b);
  EXPECT_EQ(b.nextE, &c);
}

}  // namespace
