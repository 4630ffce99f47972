/*
 * Tests the string array, the string list and the shared string pointers together. Small helpers
 * build containers from literals and turn them back into standard vectors, which gtest can compare
 * and print. Stored forms are checked against exact bytes and by reading them back, in text and in
 * binary. Damaged input is checked through the text of the error it raises.
 */
#include "Kernel/common/src/Basic/StringArr.h"
#include "Kernel/common/src/Basic/StringList.h"

#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;

std::vector<std::string> texts(const ebs_StringList& listA) {
  std::vector<std::string> out;
  for (int32 i = 0; i < listA.size(); ++i) out.push_back(listA[i].cStr());
  return out;
}
std::vector<std::string> texts(const ebs_StringArr& arrA) {
  std::vector<std::string> out;
  for (int32 i = 0; i < arrA.size(); ++i) out.push_back(arrA[i].cStr());
  return out;
}
std::vector<int32> ints(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtrE, arrA.arrPtrE + arrA.size());
}
// Fills the array through add, so these tests also run its growth by doubling.
ebs_StringArr arr(std::initializer_list<const char*> textsA) {
  ebs_StringArr a;
  for (const char* t : textsA) a.add(ebs_String(t));
  return a;
}
ebs_StringList list(std::initializer_list<const char*> textsA) {
  ebs_StringList l;
  for (const char* t : textsA) l.add(t);
  return l;
}

class StringsTest : public ::testing::Test {
 protected:
  void SetUp() override { ebs_init(); }
};

TEST_F(StringsTest, StringArrForms) {
  ebs_StringArr a = arr({"", "a b"});
  ByteOutStream out;
  a.write(out);
  EXPECT_EQ(out.bytes(), "ebs_StringArr 1.00\nsize = 2\n\"\"\n\"a b\"\n");
  // One array with an empty string and one with a blank inside must come back equal from both
  // forms.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream o(kind);
    a.write(o);
    ByteInStream in(o.bytes(), kind);
    ebs_StringArr back;
    back.read(in);
    EXPECT_TRUE(back == a);
  }
  ByteInStream braced("ebs_StringArr 1.00 { \"x\" \"y\" }");
  ebs_StringArr b;
  b.read(braced);
  EXPECT_EQ(texts(b), (std::vector<std::string>{"x", "y"}));
  // The closing brace is missing, which the array reports as an error.
  ByteInStream open("ebs_StringArr 1.00 { \"x\"");
  EXPECT_NE(errorText([&] { b.read(open); }).find("parse error"),
            std::string::npos);
  // The last four bytes, all ff, are the count -1. Before them stand class 36 (\x24) and version
  // 100 (\x64), which have to be right for the read to get as far as the count.
  ByteInStream negative(std::string("\0\3\x24\0\0\0\x64\0\0\0\xff\xff\xff\xff", 14),
                        esm_IO_BINARY);
  EXPECT_NE(errorText([&] { b.read(negative); }).find("negative"),
            std::string::npos);
  // Assigned through the base class, so the mismatch shows up only at run time; the message names
  // both classes.
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(b) = ebs_IntObj(1); }),
            "ert_Error ebs_Object& ebs_StringArr::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_IntObj&' into "
            "'ebs_StringArr&'");
}

TEST_F(StringsTest, SortsAndSearches) {
  ebs_StringArr bab = arr({"b", "a", "b"});
  // Index 2 comes before 0 although both strings are "b": the heap sort does not keep the order of
  // equal strings. The next check shows that the array itself is unchanged.
  EXPECT_EQ(ints(bab.indexArrSorted(ebs_ASCEND)), (std::vector<int32>{1, 2, 0}));
  EXPECT_EQ(texts(bab), (std::vector<std::string>{"b", "a", "b"}));
  ebs_IntArr order = bab.sortIndex(ebs_ASCEND);
  EXPECT_EQ(texts(bab), (std::vector<std::string>{"a", "b", "b"}));
  EXPECT_EQ(ints(order), (std::vector<int32>{1, 2, 0}));
  // Bytes compare as unsigned: \xc3 is 195 and follows "z", 122, where a signed char would put it
  // first. A prefix such as "ab" precedes the longer "abc".
  ebs_StringArr bytes = arr({"\xc3x", "z", "abc", "ab"});
  bytes.sort(ebs_ASCEND);
  EXPECT_EQ(texts(bytes), (std::vector<std::string>{"ab", "abc", "z", "\xc3x"}));

  ebs_StringPtrArr ptrs;
  for (const char* t : {"a", "c", "c", "e"}) {
    // Declared inside the loop so that each pass gets a string of its own. A single pointer
    // outside it would make all four entries share one string.
    ebs_StringPtr p;
    *p = t;
    ptrs.size(ptrs.size() + 1, true);
    ptrs[ptrs.size() - 1] = p;
  }
  struct Case {
    const char* value;
    // The strings are "a", "c", "c", "e": "c" gives the last equal position, 2; "0" sorts before
    // all of them, "f" behind all, and "d" would go in at 3.
    int32 expected;
  } cases[] = {{"c", 2}, {"0", 0}, {"f", 4}, {"d", 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(ebs_binPtrSearch(c.value, ptrs), c.expected) << c.value;
  }
  EXPECT_EQ(ebs_binPtrSearch("x", ebs_StringPtrArr()), 0);

  ebs_StringPtr shared = ptrs[1];
  // Detaches only this pointer, giving it a new empty string; the array entry keeps "c".
  shared.free();
  EXPECT_STREQ(ptrs[1]->cStr(), "c");
  EXPECT_STREQ(shared->cStr(), "");
}

TEST_F(StringsTest, ListSortSplitAndForms) {
  ebs_StringList cab = list({"c", "a", "b"});
  cab.sort(ebs_ASCEND);
  EXPECT_EQ(texts(cab), (std::vector<std::string>{"a", "b", "c"}));
  // Stability: equal strings keep their order (told apart by address).
  ebs_StringList xs = list({"y", "x", "x"});
  // The addresses can tell equal strings apart because the sort relinks the elements and does not
  // copy the strings.
  const ebs_String* first = &xs[1];
  const ebs_String* second = &xs[2];
  xs.sort(ebs_ASCEND);
  EXPECT_EQ(&xs[0], first);
  EXPECT_EQ(&xs[1], second);
  // A first index above the last is refused, which is why ebs_StringList::sort returns early for
  // an empty list.
  EXPECT_THROW(ebs_bubbleSortAscend(cab, 2, 1), ert_RangeError);

  ebs_StringList split;
  split.create(",a,,bc,", ',');
  EXPECT_EQ(texts(split), (std::vector<std::string>{"a", "bc"}));
  split.create("plain", ',');
  EXPECT_EQ(texts(split), (std::vector<std::string>{"plain"}));

  ebs_StringList two = list({"ab", ""});
  ByteOutStream binary(esm_IO_BINARY);
  two.writeBlock(binary);
  // Twelve bytes: 4 for the zero marker, 4 for the count 2, 3 for "ab" with its NUL, and 1 for the
  // empty string.
  EXPECT_EQ(binary.bytes(),
            std::string("\0\0\0\0\2\0\0\0ab\0\0", 12));
  ByteOutStream text;
  two.writeBlock(text);
  EXPECT_EQ(text.bytes(), "\n\"ab\"\n\"\"\nend_of_list\n");
  for (const std::string* bytes : {&binary.bytes(), &text.bytes()}) {
    // Comparing addresses tells which of the two buffers this is and so which kind to read.
    ByteInStream in(*bytes, bytes == &text.bytes() ? esm_IO_ASCII : esm_IO_BINARY);
    ebs_StringList back;
    back.readBlock(in);
    EXPECT_TRUE(back == two);
  }
  // A marker of 1 instead of 0 must stop the read before the count is used.
  ByteInStream marker(std::string("\1\0\0\0\0\0\0\0", 8), esm_IO_BINARY);
  EXPECT_EQ(errorText([&] { split.readBlock(marker); }),
            "ert_Error esm_InStream& ebs_StringList::readBlock( esm_InStream& "
            "inA ): binary detection failed");
  // Neither brace nor "end_of_list" follows, and the list still ends cleanly with the stream.
  ByteInStream unterminated("\"a\" \"b\"");
  split.readBlock(unterminated);
  EXPECT_EQ(texts(split), (std::vector<std::string>{"a", "b"}));

  ByteInStream lines("a\n\nb\n");
  split.read(lines);
  EXPECT_EQ(texts(split), (std::vector<std::string>{"a", "", "b"}));
  ebs_StringList sub;
  // The end 10 is cut to 3, leaving positions 1 and 2.
  sub.subList(list({"p", "q", "r"}), 1, 10);
  EXPECT_EQ(texts(sub), (std::vector<std::string>{"q", "r"}));
  ebs_StringArr subArr;
  subArr.subArr(arr({"p", "q", "r"}), 5, 2);
  EXPECT_EQ(subArr.size(), 0);

  // The same list is stored once more as the value of an object, so its block must also work
  // inside the object's own stored form.
  ebs_StringListObj obj;
  obj.valueE = two;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream o(kind);
    obj.write(o);
    ByteInStream in(o.bytes(), kind);
    ebs_StringListObj back;
    back.read(in);
    EXPECT_TRUE(back == obj);
  }
}

}  // namespace
