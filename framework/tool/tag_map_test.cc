/*
 * Checks the tag map and the text helpers it builds on, from parsing single texts to the finished
 * id layout. The tag map tests go through TagMap::Create, using one helper that expects success
 * and another that returns only the status. The remaining tests call the validators and parsers
 * directly, then convert between texts and TagAndNameInfo in both directions. Many expectations
 * compare whole error messages, so rewording a message or altering a pattern breaks them. Several
 * tests reuse their output variables on purpose, to show that a call replaces what was there.
 */
#include "framework/tool/tag_map.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/tool/validate_name.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace tool {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The expectation is non-fatal, so on failure an empty map is returned; callers can then
// dereference the result without a null check and report their own mismatches.
std::shared_ptr<TagMap> MakeTagMap(const std::vector<std::string>& texts) {
  auto tag_map = TagMap::Create(texts);
  EXPECT_TRUE(tag_map.ok()) << tag_map.status();
  return tag_map.ok() ? *tag_map : std::make_shared<TagMap>();
}

// Gives an OK status if creation unexpectedly succeeds, which the callers' checks of code or
// message then report.
absl::Status CreateError(const std::vector<std::string>& texts) {
  return TagMap::Create(texts).status();
}

// AUDIO comes second in the input but sorts first, so it gets id 0 and the two VIDEO texts get ids
// 1 and 2.
TEST(TagMapTest, TagsAreSortedAndIdsDense) {
  auto tag_map = MakeTagMap({"VIDEO:0:a", "AUDIO:b", "VIDEO:1:c"});
  EXPECT_EQ(tag_map->NumEntries(), 3);
  EXPECT_EQ(tag_map->GetId("AUDIO", 0), 0);
  EXPECT_EQ(tag_map->GetId("VIDEO", 0), 1);
  EXPECT_EQ(tag_map->GetId("VIDEO", 1), 2);
  EXPECT_EQ(tag_map->BeginId("VIDEO"), 1);
  // First id 1 plus count 2 gives 3, one past the last VIDEO id.
  EXPECT_EQ(tag_map->EndId("VIDEO"), 3);
  EXPECT_EQ(tag_map->NumEntries("VIDEO"), 2);
  EXPECT_EQ(tag_map->NumEntries("NONE"), 0);
  EXPECT_TRUE(tag_map->HasTag("AUDIO"));
  EXPECT_FALSE(tag_map->HasTag(""));
  EXPECT_THAT(tag_map->Names(), ElementsAre("b", "a", "c"));
  EXPECT_THAT(tag_map->CanonicalEntries(),
              ElementsAre("AUDIO:b", "VIDEO:0:a", "VIDEO:1:c"));
  EXPECT_EQ(tag_map->DebugString(), "AUDIO:b\nVIDEO:0:a\nVIDEO:1:c");
  EXPECT_EQ(tag_map->ShortDebugString(), "{\"AUDIO\", 1}, {\"VIDEO\", 2}");
  EXPECT_THAT(tag_map->GetTags(), ElementsAre("AUDIO", "VIDEO"));

  // Out-of-range lookups.
  EXPECT_EQ(tag_map->GetId("VIDEO", 5), -1);
  EXPECT_EQ(tag_map->GetId("VIDEO", -1), -1);
  EXPECT_EQ(tag_map->GetId("NONE", 0), -1);
  EXPECT_EQ(tag_map->EndId("NONE"), -1);
  // Id 2 minus VIDEO's first id 1 gives index 1. Ids -1 and 3 lie just outside the dense range 0
  // to 2 and belong to no tag.
  EXPECT_EQ(tag_map->TagAndIndexFromId(2), std::make_pair(std::string("VIDEO"), 1));
  EXPECT_EQ(tag_map->TagAndIndexFromId(-1), std::make_pair(std::string(""), -1));
  EXPECT_EQ(tag_map->TagAndIndexFromId(3), std::make_pair(std::string(""), -1));
}

TEST(TagMapTest, UntaggedAndImplicitIndexes) {
  auto untagged = MakeTagMap({"a", "b"});
  EXPECT_EQ(untagged->NumEntries(""), 2);
  EXPECT_EQ(untagged->GetId("", 1), 1);
  EXPECT_THAT(untagged->CanonicalEntries(), ElementsAre("a", "b"));
  EXPECT_EQ(untagged->ShortDebugString(), "{\"\", 2}");

  // The empty tag sorts first; an index-less text takes the next index.
  auto mixed = MakeTagMap({"VIDEO:video_a", "x", "VIDEO:video_b"});
  EXPECT_THAT(mixed->Names(), ElementsAre("x", "video_a", "video_b"));
  // "x" holds id 0, so VIDEO starts at 1 and its second text, implicitly index 1, gets id 2.
  EXPECT_EQ(mixed->GetId("VIDEO", 1), 2);

  auto empty = MakeTagMap({});
  EXPECT_EQ(empty->NumEntries(), 0);
  EXPECT_EQ(empty->DebugString(), "empty");
  EXPECT_EQ(empty->ShortDebugString(), "empty");
}

// Covers the same-object shortcut, a differing name that must not matter, and a differing count
// and tag that must.
TEST(TagMapTest, SameAsComparesTagsAndCountsOnly) {
  auto left = MakeTagMap({"A:left"});
  EXPECT_TRUE(left->SameAs(*left));
  EXPECT_TRUE(left->SameAs(*MakeTagMap({"A:right"})));
  EXPECT_FALSE(left->SameAs(*MakeTagMap({"A:0:x", "A:1:y"})));
  EXPECT_FALSE(left->SameAs(*MakeTagMap({"B:left"})));
}

// The explicit index 1 raises the count to 1, so the text without an index is also assigned 1
// instead of the free index 0.
TEST(TagMapTest, ReassignedIndexFails) {
  const absl::Status status = CreateError({"VIDEO:1:left", "VIDEO:right"});
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message(),
            "tag \"VIDEO\" index 1 already had a name \"left\" but is being "
            "reassigned a name \"right\"");
}

// Index 1 forces two slots while only one text was counted. The message lists the slots in order,
// so the missing one shows beside the filled one.
TEST(TagMapTest, UnnamedIndexFails) {
  const absl::Status status = CreateError({"VIDEO:1:left"});
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message(),
            "Not all indexes were assigned names.  Tag \"VIDEO\" has the "
            "following:\nindex 0 name <missing>\nindex 1 name \"left\"\n");
}

// Tests both sides of the largest index, 10000. The error code tells which stage refused the text:
// a failed precondition comes from the gap check after parsing, an internal error from the
// parser's range check.
TEST(TagMapTest, IndexRange) {
  EXPECT_TRUE(TagMap::Create({"A:10000:x"}).status().code() ==
              absl::StatusCode::kFailedPrecondition);  // 0..9999 unnamed.
  // Create cannot succeed with this lone index, so the parser is called directly to show that it
  // accepts 10000.
  std::string tag, name;
  int index = 0;
  ASSERT_TRUE(ParseTagIndexName("A:10000:x", &tag, &index, &name).ok());
  EXPECT_EQ(index, 10000);

  const absl::Status status = CreateError({"A:10001:x"});
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(status.message()),
              HasSubstr("RET_CHECK failure ("));
  EXPECT_THAT(std::string(status.message()),
              HasSubstr(") (index64)<=(internal::kMaxCollectionItemId) "));
  // Beyond 64 bits the conversion itself fails.
  EXPECT_THAT(std::string(CreateError({"A:99999999999999999999:x"}).message()),
              HasSubstr("absl::SimpleAtoi(v[1], &index64)"));
}

// Covers a leading zero, wrong letter case, too many parts, missing tag or name, a negative index
// and a character outside the grammar.
TEST(TagMapTest, InvalidTextsAreRejected) {
  for (const char* text :
       {"VIDEO:01:left", "video:left", "VIDEO:LEFT", "A:B:D:left", "",
        ":name", "VIDEO:", "VIDEO:-1:left", "na-me", "VIDEO:1:"}) {
    SCOPED_TRACE(text);
    // The valid first text shows that one bad text is enough to fail the whole list, and the
    // message must quote the bad one.
    const absl::Status status = CreateError({"ok", text});
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(),
              std::string("TAG:index:name is invalid, \"") + text +
                  "\" does not match "
                  "\"([A-Z_][A-Z0-9_]*:((0|[1-9][0-9]*):)?)?[a-z_][a-z0-9_]*\""
                  " (examples: \"TAG:name\" \"VIDEO:2:name_b\", "
                  "\"longer_name\").");
  }
}

TEST(TagMapTest, FromTagAndNameInfo) {
  TagAndNameInfo info;
  // Tags are given out of order to show that each name moves with its tag when they are sorted.
  info.tags = {"B", "A"};
  info.names = {"b", "a"};
  auto tag_map = TagMap::Create(info);
  ASSERT_TRUE(tag_map.ok());
  EXPECT_THAT((*tag_map)->CanonicalEntries(), ElementsAre("A:a", "B:b"));

  // The names still number two, so the size check passes and the repeated tag is what fails.
  info.tags = {"A", "A"};
  const absl::Status twice = TagMap::Create(info).status();
  EXPECT_EQ(twice.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(twice.message()),
              HasSubstr("item.second Tag was used twice."));

  // One tag against the two names left from above; the size check is reached because the tag list
  // is not empty.
  info.tags = {"A"};
  EXPECT_EQ(TagMap::Create(info).status(),
            absl::FailedPreconditionError(
                "Expected info.tags.size() == info.names.size()"));

  // An empty tag list is not a size mismatch: the names all become indexes of the empty tag.
  TagAndNameInfo untagged;
  untagged.names = {"x", "y"};
  auto plain = TagMap::Create(untagged);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ((*plain)->GetId("", 1), 1);
  auto none = TagMap::Create(TagAndNameInfo());
  ASSERT_TRUE(none.ok());
  EXPECT_EQ((*none)->NumEntries(), 0);
}

// Messages show the text in C-escaped form: a quote and a newline become backslash sequences, and
// the two UTF-8 bytes of "é" become octal \303\251.
TEST(ValidateNameTest, ValidatorMessagesEscapeTheText) {
  EXPECT_TRUE(ValidateName("a_1").ok());
  EXPECT_TRUE(ValidateTag("_A1").ok());
  EXPECT_TRUE(ValidateNumber("0").ok());
  EXPECT_TRUE(ValidateNumber("10").ok());
  EXPECT_EQ(ValidateName("Bad\"\n").message(),
            "Name \"Bad\\\"\\n\" does not match \"[a-z_][a-z0-9_]*\".");
  EXPECT_EQ(ValidateTag("é").message(),
            "Tag \"\\303\\251\" does not match \"[A-Z_][A-Z0-9_]*\".");
  EXPECT_EQ(ValidateNumber("01").message(),
            "Number \"01\" does not match \"(0|[1-9][0-9]*)\".");
  // Each of the three patterns requires at least one character.
  for (const char* empty_fails : {""}) {
    EXPECT_FALSE(ValidateName(empty_fails).ok());
    EXPECT_FALSE(ValidateTag(empty_fails).ok());
    EXPECT_FALSE(ValidateNumber(empty_fails).ok());
  }
}

// Here a missing index parses as 0, unlike in ParseTagIndexName, whose -1 lets the tag map choose
// the next index.
TEST(ValidateNameTest, ParseTagIndex) {
  struct Case {
    const char* text;
    const char* tag;
    int index;
  };
  for (const Case& c : {Case{"", "", 0}, Case{"VIDEO", "VIDEO", 0},
                        Case{":2", "", 2}, Case{"VIDEO:3", "VIDEO", 3}}) {
    // Starting values that no case expects, so a parser that left an output unwritten would be
    // caught, even for the empty text.
    std::string tag = "unchanged";
    int index = -7;
    ASSERT_TRUE(ParseTagIndex(c.text, &tag, &index).ok()) << c.text;
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(index, c.index);
  }
  // In order: a lower-case tag, two tags, a leading zero, and a colon with no number after it.
  for (const char* bad : {"video", "A:B:1", "A:01", "A:"}) {
    std::string tag;
    int index;
    EXPECT_EQ(ParseTagIndex(bad, &tag, &index).message(),
              std::string("TAG:index is invalid, \"") + bad +
                  "\" does not match \"([A-Z_][A-Z0-9_]*)?(:(0|[1-9][0-9]*))?\""
                  " (examples: \"TAG\" \"VIDEO:2\").")
        << bad;
  }
}

TEST(ValidateNameTest, ParseTagAndName) {
  std::string tag, name;
  ASSERT_TRUE(ParseTagAndName("TAG:name", &tag, &name).ok());
  EXPECT_EQ(tag, "TAG");
  EXPECT_EQ(name, "name");
  ASSERT_TRUE(ParseTagAndName("name", &tag, &name).ok());
  EXPECT_EQ(tag, "");
  EXPECT_EQ(name, "name");

  // Filled beforehand to show that a failed parse clears both outputs. The text is refused because
  // this form has no place for an index.
  tag = "x";
  name = "y";
  const absl::Status status = ParseTagAndName("TAG:0:name", &tag, &name);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "\"tag and name\" is invalid, \"TAG:0:name\" does not match "
            "\"([A-Z_][A-Z0-9_]*:)?[a-z_][a-z0-9_]*\" (examples: "
            "\"TAG:name\", \"longer_name\").");
  EXPECT_THAT(tag, IsEmpty());
  EXPECT_THAT(name, IsEmpty());
}

TEST(ValidateNameTest, TagAndNameInfoRoundTrip) {
  TagAndNameInfo info;
  ASSERT_TRUE(GetTagAndNameInfo({"A:left", "B:right"}, &info).ok());
  EXPECT_THAT(info.tags, ElementsAre("A", "B"));
  EXPECT_THAT(info.names, ElementsAre("left", "right"));
  std::vector<std::string> texts;
  ASSERT_TRUE(SetFromTagAndNameInfo(info, &texts).ok());
  EXPECT_THAT(texts, ElementsAre("A:left", "B:right"));

  // info still holds tags A and B here, so the empty list shows that old tags are dropped; texts
  // is likewise replaced, not appended to.
  ASSERT_TRUE(GetTagAndNameInfo({"left", "right"}, &info).ok());
  EXPECT_THAT(info.tags, IsEmpty());
  ASSERT_TRUE(SetFromTagAndNameInfo(info, &texts).ok());
  EXPECT_THAT(texts, ElementsAre("left", "right"));

  // One tagged and one untagged text cannot share a set. info held two names before the call, so
  // the empty list afterwards shows that failure clears it.
  const absl::Status mixed = GetTagAndNameInfo({"A:left", "right"}, &info);
  EXPECT_EQ(mixed.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(mixed.message(),
            "Each set of names must use exclusively either tags or indexes.  "
            "Encountered: \"A:left\", \"right\"");
  EXPECT_THAT(info.names, IsEmpty());
  EXPECT_THAT(GetTagAndNameInfo({"A:0:x"}, &info).message(),
              HasSubstr("\"tag and name\" is invalid"));
  // A null output pointer is reported as an error status.
  EXPECT_THAT(std::string(GetTagAndNameInfo({"a"}, nullptr).message()),
              HasSubstr(") info "));

  info.tags = {"A", "B"};
  info.names = {"x"};
  EXPECT_EQ(SetFromTagAndNameInfo(info, &texts),
            absl::InvalidArgumentError(
                "Number of tags 1 does not match the number of tags 2"));
  // One tag now matches the one name, so the call gets past the size check and fails on the
  // lower-case tag.
  info.tags = {"a"};
  EXPECT_THAT(std::string(SetFromTagAndNameInfo(info, &texts).message()),
              HasSubstr("Tag \"a\" does not match"));

  // Repeats the round trip through the protobuf repeated field overloads; info still holds the
  // name "x" from above.
  google::protobuf::RepeatedPtrField<std::string> field;
  info.tags = {"A"};
  ASSERT_TRUE(SetFromTagAndNameInfo(info, &field).ok());
  ASSERT_EQ(field.size(), 1);
  EXPECT_EQ(field.Get(0), "A:x");
  ASSERT_TRUE(GetTagAndNameInfo(field, &info).ok());
  EXPECT_THAT(info.names, ElementsAre("x"));
}

}  // namespace
}  // namespace tool
}  // namespace plenthar
