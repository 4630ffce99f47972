// Grammar of the stream and side-packet texts of a node: an optional
// upper-case TAG, an optional index and a lower-case name, as in
// "VIDEO:2:name_b", "TAG:name" or "name".

#ifndef FRAMEWORK_TOOL_VALIDATE_NAME_H_
#define FRAMEWORK_TOOL_VALIDATE_NAME_H_

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "google/protobuf/repeated_field.h"

namespace plenthar {

namespace internal {
// The largest index a text may carry.
constexpr int kMaxCollectionItemId = 10000;
}  // namespace internal

namespace tool {

// The older form of a set of names: either plain names (tags empty), or one
// tag per name where each tag has exactly one stream.
struct TagAndNameInfo {
  std::vector<std::string> tags;
  std::vector<std::string> names;
};

// Whole-string checks against [a-z_][a-z0-9_]*, [A-Z_][A-Z0-9_]* and
// (0|[1-9][0-9]*). INVALID_ARGUMENT on mismatch.
absl::Status ValidateName(absl::string_view name);
absl::Status ValidateTag(absl::string_view tag);
absl::Status ValidateNumber(absl::string_view number);

// Parses "TAG:index:name", "TAG:name" or "name". A missing tag is "" and a
// missing index -1. The outputs are written only on success.
absl::Status ParseTagIndexName(absl::string_view tag_index_name,
                               std::string* tag, int* index,
                               std::string* name);

// Parses "TAG", "TAG:index", ":index" or "" (a missing index is 0).
absl::Status ParseTagIndex(absl::string_view tag_index, std::string* tag,
                           int* index);

// Parses "TAG:name" or "name". On failure both outputs are cleared.
absl::Status ParseTagAndName(absl::string_view tag_and_name, std::string* tag,
                             std::string* name);

// Converts a list of "TAG:name" or "name" texts into `info`. Mixing the two
// forms is an error, which leaves `info` empty.
absl::Status GetTagAndNameInfo(const std::vector<std::string>& tags_and_names,
                               TagAndNameInfo* info);
absl::Status GetTagAndNameInfo(
    const google::protobuf::RepeatedPtrField<std::string>& tags_and_names,
    TagAndNameInfo* info);

// Converts `info` back into "TAG:name" or "name" texts.
absl::Status SetFromTagAndNameInfo(const TagAndNameInfo& info,
                                   std::vector<std::string>* tags_and_names);
absl::Status SetFromTagAndNameInfo(
    const TagAndNameInfo& info,
    google::protobuf::RepeatedPtrField<std::string>* tags_and_names);

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_VALIDATE_NAME_H_
