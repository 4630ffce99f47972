/*
 * Walks LazyString through its states, with and without storage, and checks that stream output
 * lands in the target string at once, without a flush.
 */
#include "strings/lazy_string.h"

#include <string>

#include "gtest/gtest.h"

namespace strings {
namespace {

TEST(LazyStringTest, States) {
  LazyString a, b, c;
  EXPECT_TRUE(a.empty());
  EXPECT_FALSE(a.has_storage());
  // Setting an empty value still allocates, so c holds storage while a does not, yet the two must
  // compare equal.
  c.set("");
  EXPECT_TRUE(a.Equals(b));
  EXPECT_TRUE(a.Equals(c));
  a.set("value");
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a.get(), "value");
  LazyString copy(a);
  EXPECT_TRUE(copy.Equals(a));
  copy.set("other");
  EXPECT_EQ(a.get(), "value");
  copy = b;  // an empty other clears
  EXPECT_FALSE(copy.has_storage());
  a.CopyFrom(a);
  EXPECT_EQ(a.get(), "value");
  a.clear();
  EXPECT_FALSE(a.has_storage());
  EXPECT_EQ(&a.get(), &LazyString::EmptyString());
}

TEST(OStringStreamTest, Appends) {
  std::string s = "I have ";
  OStringStream out(&s);
  out << 42 << " apples";
  EXPECT_EQ(s, "I have 42 apples");
  out.put('!');
  EXPECT_EQ(s, "I have 42 apples!");
}

}  // namespace
}  // namespace strings
