/*
 * Checks and takes apart texts built from tags, indexes and names joined by colons. Small ASCII
 * matchers decide whether one piece is well formed, and the Validate functions turn their answer
 * into a status. The parsers split at ':', let the number of pieces choose the form, and run the
 * matching Validate function on each piece. The list conversions build on this: reading goes
 * through ParseTagAndName for each text, while writing validates the pieces again before joining
 * them. No state is kept between calls.
 */
#include "framework/tool/validate_name.h"

#include <cstdint>

#include "absl/strings/escaping.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "util/task/ret_check.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace tool {
namespace {

// These patterns only appear in error messages; the matching is done by the hand-written functions
// below. A change to the grammar has to be made in both, and in the longer patterns spelled out in
// the parsers' messages.
constexpr char kTagPattern[] = "[A-Z_][A-Z0-9_]*";
constexpr char kNamePattern[] = "[a-z_][a-z0-9_]*";
constexpr char kNumberPattern[] = "(0|[1-9][0-9]*)";

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A first character from `first`, then any from `first` or digits; the
// character classes are ASCII only.
template <typename FirstClass>
bool MatchesWord(absl::string_view text, FirstClass first) {
  // The emptiness test must come first, since text[0] needs at least one character. A
  // one-character text then skips the loop and matches.
  if (text.empty() || !first(text[0])) return false;
  for (char c : text.substr(1)) {
    if (!first(c) && !IsDigit(c)) return false;
  }
  return true;
}

// An underscore is allowed in both classes, so "_" or "_1" is a tag as well as a name, and only
// its position in the text decides which one it is.
bool MatchesTag(absl::string_view text) {
  return MatchesWord(text, [](char c) { return IsUpper(c) || c == '_'; });
}
bool MatchesName(absl::string_view text) {
  return MatchesWord(text, [](char c) { return IsLower(c) || c == '_'; });
}
bool MatchesNumber(absl::string_view text) {
  // Zero is the one number that may start with '0'. So "0" and "10" match, while "01", "-1" and ""
  // do not, which gives each index a single spelling.
  if (text == "0") return true;
  if (text.empty() || text[0] < '1' || text[0] > '9') return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

absl::Status Mismatch(absl::string_view kind, absl::string_view text,
                      absl::string_view pattern) {
  // Escaping keeps quotes and unprintable characters in the rejected text from garbling the
  // message.
  return absl::InvalidArgumentError(absl::StrCat(
      kind, " \"", absl::CEscape(text), "\" does not match \"", pattern, "\"."));
}

// Converts the index piece v[1], which matched the number pattern, and checks
// its range.
absl::Status ParseIndex(const std::vector<std::string>& v, int* index) {
  // The pattern sets no limit on the digits, so the value is read into 64 bits and compared before
  // it is narrowed to int. A text too long even for that, such as twenty nines, fails in
  // SimpleAtoi. No lower bound is needed because the pattern admits no sign.
  int64_t index64;
  RET_CHECK(absl::SimpleAtoi(v[1], &index64));
  // The limit itself is accepted: 10000 passes and 10001 fails.
  RET_CHECK_LE(index64, internal::kMaxCollectionItemId);
  *index = static_cast<int>(index64);
  return absl::OkStatus();
}

template <typename Container>
absl::Status GetTagAndNameInfoImpl(const Container& tags_and_names,
                                   TagAndNameInfo* info) {
  RET_CHECK(info);
  info->tags.clear();
  info->names.clear();
  for (const auto& tag_and_name : tags_and_names) {
    std::string tag;
    std::string name;
    // Stops at the first text that doesn't parse, before the check for mixed forms is reached.
    RETURN_IF_ERROR(ParseTagAndName(tag_and_name, &tag, &name));
    if (!tag.empty()) info->tags.push_back(tag);
    info->names.push_back(name);
  }
  // A name is stored for each text but a tag only where there is one, so differing counts reveal a
  // mix. {"A:x", "y"} gives one tag and two names and is refused; {"x", "y"} gives no tags and
  // passes.
  if (!info->tags.empty() && info->names.size() != info->tags.size()) {
    info->tags.clear();
    info->names.clear();
    return absl::InvalidArgumentError(absl::StrCat(
        "Each set of names must use exclusively either tags or indexes.  "
        "Encountered: \"",
        absl::StrJoin(tags_and_names, "\", \""), "\""));
  }
  return absl::OkStatus();
}

template <typename Container>
absl::Status SetFromTagAndNameInfoImpl(const TagAndNameInfo& info,
                                       Container* tags_and_names) {
  // The output is emptied first and filled as the pieces pass, so after an error it can hold the
  // texts that came before the bad one.
  tags_and_names->Clear();
  if (info.tags.empty()) {
    for (const std::string& name : info.names) {
      RETURN_IF_ERROR(ValidateName(name));
      *tags_and_names->Add() = name;
    }
    return absl::OkStatus();
  }
  if (info.names.size() != info.tags.size()) {
    return util::InvalidArgumentErrorBuilder(UTIL_LOC)
           << "Number of tags " << info.names.size()
           << " does not match the number of tags " << info.tags.size();
  }
  // The equal sizes checked above make names[i] valid for each tag index.
  for (size_t i = 0; i < info.tags.size(); ++i) {
    RETURN_IF_ERROR(ValidateTag(info.tags[i]));
    RETURN_IF_ERROR(ValidateName(info.names[i]));
    *tags_and_names->Add() = absl::StrCat(info.tags[i], ":", info.names[i]);
  }
  return absl::OkStatus();
}

// Gives std::vector the Clear() and Add() of a repeated field, so one
// implementation serves both.
class VectorAdapter {
 public:
  explicit VectorAdapter(std::vector<std::string>* v) : v_(v) {}
  void Clear() { v_->clear(); }
  std::string* Add() {
    // The returned pointer lasts only until the next Add or Clear, as growth may move the strings;
    // the callers assign through it at once.
    v_->emplace_back();
    return &v_->back();
  }

 private:
  std::vector<std::string>* v_;
};

}  // namespace

absl::Status ValidateName(absl::string_view name) {
  return MatchesName(name) ? absl::OkStatus()
                           : Mismatch("Name", name, kNamePattern);
}

absl::Status ValidateTag(absl::string_view tag) {
  return MatchesTag(tag) ? absl::OkStatus() : Mismatch("Tag", tag, kTagPattern);
}

absl::Status ValidateNumber(absl::string_view number) {
  return MatchesNumber(number) ? absl::OkStatus()
                               : Mismatch("Number", number, kNumberPattern);
}

absl::Status ParseTagIndexName(absl::string_view tag_index_name,
                               std::string* tag, int* index,
                               std::string* name) {
  // Splitting an empty text still gives one empty piece, which then fails as a name. Four or more
  // pieces match no branch and leave `valid` false.
  const std::vector<std::string> v = absl::StrSplit(tag_index_name, ':');
  bool valid = false;
  std::string the_tag;
  // Stays -1 unless an index is written, so "TAG:name" can be told from "TAG:0:name".
  int the_index = -1;
  if (v.size() == 3) {
    const bool tag_ok = ValidateTag(v[0]).ok();
    const bool number_ok = ValidateNumber(v[1]).ok();
    // ParseIndex relies on the number pattern having matched. It runs before the tag and name
    // results are combined, so "a:20000:x" returns the range error and not the grammar message.
    if (number_ok) {
      RETURN_IF_ERROR(ParseIndex(v, &the_index));
    }
    valid = tag_ok && number_ok && ValidateName(v[2]).ok();
    the_tag = v[0];
  } else if (v.size() == 2) {
    valid = ValidateTag(v[0]).ok() && ValidateName(v[1]).ok();
    the_tag = v[0];
  } else if (v.size() == 1) {
    valid = ValidateName(v[0]).ok();
  }
  if (!valid) {
    return absl::InvalidArgumentError(absl::StrCat(
        "TAG:index:name is invalid, \"", tag_index_name,
        "\" does not match "
        "\"([A-Z_][A-Z0-9_]*:((0|[1-9][0-9]*):)?)?[a-z_][a-z0-9_]*\" "
        "(examples: \"TAG:name\" \"VIDEO:2:name_b\", \"longer_name\")."));
  }
  *tag = std::move(the_tag);
  *index = the_index;
  *name = v.back();
  return absl::OkStatus();
}

absl::Status ParseTagIndex(absl::string_view tag_index, std::string* tag,
                           int* index) {
  const std::vector<std::string> v = absl::StrSplit(tag_index, ':');
  bool valid = false;
  // Here a missing index means 0, unlike the -1 of ParseTagIndexName, so "VIDEO" and "VIDEO:0"
  // give the same result.
  int the_index = 0;
  if (v.size() == 1) {
    // An empty tag is allowed, which makes the empty text valid: it yields tag "" and index 0.
    valid = v[0].empty() || ValidateTag(v[0]).ok();
  } else if (v.size() == 2) {
    // The tag may be empty but the number may not: ":3" gives tag "" and index 3, while "VIDEO:"
    // is refused.
    valid = (v[0].empty() || ValidateTag(v[0]).ok()) &&
            ValidateNumber(v[1]).ok();
    if (valid) {
      RETURN_IF_ERROR(ParseIndex(v, &the_index));
    }
  }
  if (!valid) {
    return absl::InvalidArgumentError(absl::StrCat(
        "TAG:index is invalid, \"", tag_index,
        "\" does not match \"([A-Z_][A-Z0-9_]*)?(:(0|[1-9][0-9]*))?\" "
        "(examples: \"TAG\" \"VIDEO:2\")."));
  }
  *tag = v[0];
  *index = the_index;
  return absl::OkStatus();
}

absl::Status ParseTagAndName(absl::string_view tag_and_name, std::string* tag,
                             std::string* name) {
  const std::vector<std::string> v = absl::StrSplit(tag_and_name, ':');
  bool valid = false;
  if (v.size() == 1) {
    valid = ValidateName(v[0]).ok();
  } else if (v.size() == 2) {
    valid = ValidateTag(v[0]).ok() && ValidateName(v[1]).ok();
  }
  if (!valid) {
    // Unlike the other two parsers, this one overwrites its outputs on failure.
    tag->clear();
    name->clear();
    return absl::InvalidArgumentError(absl::StrCat(
        "\"tag and name\" is invalid, \"", tag_and_name,
        "\" does not match \"([A-Z_][A-Z0-9_]*:)?[a-z_][a-z0-9_]*\" "
        "(examples: \"TAG:name\", \"longer_name\")."));
  }
  *tag = v.size() == 2 ? v[0] : std::string();
  *name = v.back();
  return absl::OkStatus();
}

absl::Status GetTagAndNameInfo(const std::vector<std::string>& tags_and_names,
                               TagAndNameInfo* info) {
  return GetTagAndNameInfoImpl(tags_and_names, info);
}

absl::Status GetTagAndNameInfo(
    const google::protobuf::RepeatedPtrField<std::string>& tags_and_names,
    TagAndNameInfo* info) {
  return GetTagAndNameInfoImpl(tags_and_names, info);
}

absl::Status SetFromTagAndNameInfo(const TagAndNameInfo& info,
                                   std::vector<std::string>* tags_and_names) {
  VectorAdapter adapter(tags_and_names);
  return SetFromTagAndNameInfoImpl(info, &adapter);
}

absl::Status SetFromTagAndNameInfo(
    const TagAndNameInfo& info,
    google::protobuf::RepeatedPtrField<std::string>* tags_and_names) {
  return SetFromTagAndNameInfoImpl(info, tags_and_names);
}

}  // namespace tool
}  // namespace plenthar
