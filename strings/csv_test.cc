/*
 * Compares the CSV writer, the splitter and the key-value readers with literal results, and sends
 * columns through writer and splitter to see them return unchanged. The splitters and
 * DictionaryParse append to what they are given, so the tests clear their lists between such
 * cases.
 */
#include "strings/csv.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace strings {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(CsvTest, Join) {
  EXPECT_EQ(JoinCSVLine({"a", "b,c", " x", ""}), "a,\"b,c\",\" x\",");
  // Two enclosing quotes around one quote doubled make four.
  EXPECT_EQ(JoinCSVLine({"\""}), "\"\"\"\"");
  EXPECT_EQ(JoinCSVLine({std::string("ab\0,c", 5)}), "ab");  // up to the NUL
  std::string out;
  JoinCSVLineWithDelimiter({"a;b", "c,d"}, ';', &out);
  EXPECT_EQ(out, "\"a;b\";c,d");
  // out still holds the previous result, which is what trips the check.
  EXPECT_DEATH(JoinCSVLineWithDelimiter({"a"}, ',', &out), "output->empty()");
  EXPECT_DEATH(JoinCSVLineWithDelimiter({"a"}, ',', nullptr), "output");
}

TEST(CsvTest, Split) {
  std::vector<std::string> cols;
  // The blank after the closing quote is dropped, and the comma inside the quotes does not split.
  SplitCSVLineWithDelimiterForStrings("a,\"b,\"\"c\"\"\" ,d", ',', &cols);
  EXPECT_THAT(cols, ElementsAre("a", "b,\"c\"", "d"));
  cols.clear();
  SplitCSVLineWithDelimiterForStrings(" a , b ,", ',', &cols);
  EXPECT_THAT(cols, ElementsAre("a", "b", ""));
  cols.clear();
  SplitCSVLineWithDelimiterForStrings("\"x\";y", ';', &cols);
  EXPECT_THAT(cols, ElementsAre("\"x\"", "y"));
  cols.clear();
  // An unclosed quote takes the rest of the line, comma included.
  SplitCSVLineWithDelimiterForStrings("\"open,end", ',', &cols);
  EXPECT_THAT(cols, ElementsAre("open,end"));
  // A writable array, because the split puts NULs into it.
  char line[] = "1,2";
  std::vector<char*> pointers;
  SplitCSVLine(line, &pointers);
  ASSERT_EQ(pointers.size(), 2u);
  EXPECT_STREQ(pointers[1], "2");
  // A NUL delimiter: the line is one column, read no further than its end.
  cols.clear();
  SplitCSVLineWithDelimiterForStrings(" a b ", '\0', &cols);
  EXPECT_THAT(cols, ElementsAre("a b"));
  std::vector<char> exact = {'x', ',', '\0'};
  pointers.clear();
  SplitCSVLineWithDelimiter(exact.data(), '\0', &pointers);
  EXPECT_THAT(pointers, ElementsAre(exact.data()));
  // Round trip through the writer.
  const std::vector<std::string> columns = {"plain", "with,comma", "\"q\"", " pad "};
  cols.clear();
  SplitCSVLineWithDelimiterForStrings(JoinCSVLine(columns), ',', &cols);
  EXPECT_EQ(cols, columns);
}

TEST(KeyValueTest, Forms) {
  std::string key;
  std::vector<std::string> values;
  EXPECT_TRUE(SplitStringIntoKeyValues("k= one two", "= ", " ", &key, &values));
  EXPECT_EQ(key, "k");
  EXPECT_THAT(values, ElementsAre("one", "two"));
  EXPECT_FALSE(SplitStringIntoKeyValues("novalue", "=", "", &key, &values));
  EXPECT_FALSE(SplitStringIntoKeyValues("k==", "=", "", &key, &values));
  // There is text after the key, but splitting it at commas leaves nothing.
  EXPECT_FALSE(SplitStringIntoKeyValues("k=,,", "=", ",", &key, &values));
  EXPECT_TRUE(SplitStringIntoKeyValues("k=a b", "=", "", &key, &values));
  EXPECT_THAT(values, ElementsAre("a b"));

  std::vector<std::pair<std::string, std::string>> pairs;
  EXPECT_TRUE(SplitStringIntoKeyValuePairs("a:1,b:2", ":", ",", &pairs));
  EXPECT_THAT(pairs, ElementsAre(Pair("a", "1"), Pair("b", "2")));
  // The empty piece between the commas is skipped; "bad" has no delimiter, fails the call and
  // still leaves an empty pair.
  EXPECT_FALSE(SplitStringIntoKeyValuePairs("a:1,,bad", ":", ",", &pairs));
  EXPECT_THAT(pairs, ElementsAre(Pair("a", "1"), Pair("", "")));

  pairs.clear();
  EXPECT_TRUE(DictionaryParse("a:1,,b:", &pairs));
  EXPECT_THAT(pairs, ElementsAre(Pair("a", "1"), Pair("b", "")));
  pairs.clear();
  EXPECT_FALSE(DictionaryParse("x:0,a:1:2", &pairs));
  // x was appended before the three-part piece failed.
  EXPECT_THAT(pairs, ElementsAre(Pair("x", "0")));
}

}  // namespace
}  // namespace strings
