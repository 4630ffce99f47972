/*
 * Checks ebs_IntAssoc and ebs_BitField against literal values, complete error texts and exact
 * stream bytes, so the wording and signature prefix of a message are part of what is tested. The
 * association tests share a fixture that runs ebs_init first. Memory streams capture what write
 * produces and feed it back to read.
 */
#include "Kernel/common/src/Basic/IntAssoc.h"

#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::WarningCollector;

// Adds the pairs in the order given, so an unsorted list also tests sorted insertion.
ebs_IntAssoc assoc(std::initializer_list<std::pair<const char*, int32>> pairsA) {
  ebs_IntAssoc a;
  for (const auto& p : pairsA) a.add(p.first, p.second);
  return a;
}

class IntAssocTest : public ::testing::Test {
 protected:
  void SetUp() override { ebs_init(); }
};

TEST_F(IntAssocTest, OrderLookupAndErrors) {
  ebs_IntAssoc a = assoc({{"b", 5}, {"a", 9}, {"c", 1}});
  EXPECT_STREQ(a.name(0).cStr(), "a");
  EXPECT_STREQ(a.name(2).cStr(), "c");
  EXPECT_EQ(a.key(0), 9);
  EXPECT_EQ(a.key(1), 5);
  EXPECT_EQ(a.key(2), 1);
  // Names sort as a, b, c with keys 9, 5, 1, so the ascending keys 1, 5, 9 sit at positions 2, 1,
  // 0.
  EXPECT_EQ(std::vector<int32>(a.keyOrder().arrPtrE, a.keyOrder().arrPtrE + 3),
            (std::vector<int32>{2, 1, 0}));
  EXPECT_STREQ(a[5].cStr(), "b");
  EXPECT_EQ(a["c"], 1);

  ebs_IntAssoc one = assoc({{"a", 1}});
  const char* prefix =
      "ert_Error void ebs_IntAssoc::add( const ebs_String& stringA, int32 keyA "
      "): ";
  // Name and key are both taken here; the expected text shows that the name is tested first.
  EXPECT_EQ(errorText([&] { one.add("a", 1); }),
            std::string(prefix) + "stringA already contained");
  EXPECT_EQ(errorText([&] { one.add("z", 1); }),
            std::string(prefix) + "keyA already contained");
  EXPECT_EQ(errorText([&] { one.add("", 2); }),
            std::string(prefix) + "string is empty");
  EXPECT_EQ(errorText([&] { one.add("x\ny", 2); }),
            std::string(prefix) + "stringA contains a line break");
  EXPECT_EQ(one.size(), 1);

  a.remove(5);
  EXPECT_EQ(a.size(), 2);
  // With b gone, c moves from position 2 to 1, so the key order must be renumbered as well as
  // shortened.
  EXPECT_EQ(std::vector<int32>(a.keyOrder().arrPtrE, a.keyOrder().arrPtrE + 2),
            (std::vector<int32>{1, 0}));
  EXPECT_THROW(a.remove(5), ert_RangeError);
  EXPECT_EQ(errorText([&] { a.remove("c", 9); }),
            "ert_Error void ebs_IntAssoc::remove( const ebs_String& stringA, "
            "int32 keyA ): string does not fit key");
}

TEST_F(IntAssocTest, UnusedKeys) {
  // The cases fix the order of the search: 1 when empty, else the largest key plus one, else the
  // smallest minus one, else the first gap above the smallest.
  struct Case {
    std::vector<int32> keys;
    bool found;
    int32 expected;
  } cases[] = {
      {{}, true, 1},
      {{3, 9}, true, 10},
      {{-5, 2147483647}, true, -6},
      {{-2147483647 - 1, 2147483647}, true, -2147483647},
      {{-2147483647 - 1, -2147483647, 2147483647}, true, -2147483646},
  };
  for (const Case& c : cases) {
    ebs_IntAssoc a;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      a.add(ebs_sprintf("k%zu", i), c.keys[i]);
    }
    int32 key = 12345;
    EXPECT_EQ(a.getUnusedKey(key), c.found);
    EXPECT_EQ(key, c.expected);
  }
}

TEST_F(IntAssocTest, MergeBitTextsAndForms) {
  WarningCollector collector;
  std::vector<std::string>& warnings = collector.texts;
  ebs_IntAssoc y = assoc({{"y", 1}});
  // Neither merge throws: a clash by key and a clash by name each keep the present entry and give
  // one warning.
  y += assoc({{"x", 1}});
  EXPECT_STREQ(y[1].cStr(), "y");
  ebs_IntAssoc x = assoc({{"x", 1}});
  x += assoc({{"x", 2}});
  EXPECT_EQ(x["x"], 1);
  EXPECT_EQ(warnings.size(), 2u);
  collector.restore();
  EXPECT_EQ(warnings[0],
            "ebs_IntAssoc& ebs_IntAssoc::operator+=( const ebs_IntAssoc& "
            "intAssocA ): found association 1 -> x in argument, conflicts with "
            "association 1 -> y already contained");

  ebs_IntAssoc colours = assoc({{"red", 0}, {"blue", 2}});
  ebs_String text;
  // 5 is binary 101, so bits 0 and 2 give red and blue in bit order, not name order.
  EXPECT_TRUE(colours.composeBFString(ebs_BitField(5), text, 32));
  EXPECT_STREQ(text.cStr(), "red | blue");
  ebs_BitField flags;
  EXPECT_TRUE(colours.resolveBFString(text, flags));
  EXPECT_EQ(flags.wordE, 5u);
  // An unknown name, an empty part before the bar and a set bit without a name (2 is bit 1) each
  // return false.
  EXPECT_FALSE(colours.resolveBFString("green", flags));
  EXPECT_FALSE(colours.resolveBFString("| red", flags));
  EXPECT_FALSE(colours.composeBFString(ebs_BitField(2), text, 32));

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    colours.write(out);
    if (kind == esm_IO_ASCII) {
      EXPECT_EQ(out.bytes(),
                "ebs_IntAssoc \n2 = \"blue\"\n0 = \"red\"\nend_of_list\n");
    }
    ByteInStream in(out.bytes(), kind);
    ebs_IntAssoc back;
    back.read(in);
    EXPECT_TRUE(back == colours);
  }
  // The first name has no quotes, and the quotes of the second then stay part of the name, whereas
  // the round trip above strips them.
  ByteInStream unquoted("ebs_IntAssoc 1 = plain name\n2 = \"q\"\nend_of_list\n");
  ebs_IntAssoc lines;
  lines.read(unquoted);
  EXPECT_STREQ(lines[1].cStr(), "plain name");
  EXPECT_STREQ(lines[2].cStr(), "\"q\"");
}

TEST(BitFieldTest, BitsAndForms) {
  EXPECT_EQ(ebs_BitField(0).msp(), -1);
  EXPECT_EQ(ebs_BitField(0).lsp(), 32);
  EXPECT_EQ(ebs_BitField(0x80000001u).msp(), 31);
  EXPECT_EQ(ebs_BitField(0x80000001u).lsp(), 0);
  EXPECT_TRUE(ebs_BitField(3).matchesAll(ebs_BitField(0)));
  EXPECT_FALSE(ebs_BitField(3).matchesAny(ebs_BitField(0)));
  EXPECT_TRUE(ebs_BitField(3).matchesAll(ebs_BitField(1)));
  // Bit numbers wrap at 32: 33 means bit 1, value 2.
  EXPECT_EQ(ebs_BitField().setBit(33, true).wordE, 2u);
  ByteOutStream out;
  ebs_BitField(0x1f).write(out);
  EXPECT_EQ(out.bytes(), "0X1F");
  for (const char* text : {"0X1F", "31"}) {
    ByteInStream in(text);
    ebs_BitField back;
    back.read(in);
    EXPECT_EQ(back.wordE, 31u);
  }
}

}  // namespace
