// TagMap: the layout of one node's list of "TAG:index:name" texts.
//
// Every text becomes one dense id. Ids are dealt out tag by tag in ascending
// (byte-wise) tag order, indexes ascending within a tag; the empty tag sorts
// first. A TagMap is immutable once initialised and shared by the
// collections built on it.

#ifndef FRAMEWORK_TOOL_TAG_MAP_H_
#define FRAMEWORK_TOOL_TAG_MAP_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "framework/collection_item_id.h"
#include "framework/tool/validate_name.h"
#include "google/protobuf/repeated_field.h"
#include "util/task/statusor.h"

namespace plenthar {
namespace tool {

class TagMap {
 public:
  struct TagData {
    // The first id of the tag and its number of indexes.
    CollectionItemId id;
    int count = 0;
  };

  // A new tag map over the texts, or the error that initialising it gave.
  static util::StatusOr<std::shared_ptr<TagMap>> Create(
      const google::protobuf::RepeatedPtrField<std::string>& tag_index_names);
  static util::StatusOr<std::shared_ptr<TagMap>> Create(
      const std::vector<std::string>& tag_index_names);
  static util::StatusOr<std::shared_ptr<TagMap>> Create(
      const TagAndNameInfo& info);

  // Prefer Create(); a map whose initialisation failed must not be used.
  TagMap() = default;
  TagMap(const TagMap&) = delete;
  TagMap& operator=(const TagMap&) = delete;

  absl::Status Initialize(
      const google::protobuf::RepeatedPtrField<std::string>& tag_index_names);
  absl::Status Initialize(const std::vector<std::string>& tag_index_names);
  absl::Status Initialize(const TagAndNameInfo& info);

  int NumEntries() const { return num_entries_; }
  // The tag's number of indexes; 0 when the tag is absent.
  int NumEntries(const std::string& tag) const;
  bool HasTag(const std::string& tag) const;

  // The tag's first id + index; -1 when the tag is absent or the index is
  // out of range.
  CollectionItemId GetId(const std::string& tag, int index) const;
  // GetId("", index) without a tag text to make or compare: the empty tag
  // sorts first. Every calculator call asks for indexes.
  CollectionItemId GetIdOfIndex(int index) const {
    if (mapping_.empty()) return CollectionItemId::GetInvalid();
    const auto& first = *mapping_.begin();
    if (!first.first.empty() || index < 0 || index >= first.second.count) {
      return CollectionItemId::GetInvalid();
    }
    return first.second.id + index;
  }
  CollectionItemId BeginId(const std::string& tag) const {
    return GetId(tag, 0);
  }
  // One past the tag's last id; -1 when the tag is absent.
  CollectionItemId EndId(const std::string& tag) const;

  // The (tag, index) of an id; ("", -1) when no tag holds it.
  std::pair<std::string, int> TagAndIndexFromId(CollectionItemId id) const;

  std::set<std::string> GetTags() const;

  // One name per id, in id order.
  const std::vector<std::string>& Names() const { return names_; }
  const std::map<std::string, TagData>& Mapping() const { return mapping_; }

  // One "TAG:index:name" text per id in id order: the bare name for the
  // empty tag, "TAG:name" for a tag with one index.
  std::vector<std::string> CanonicalEntries() const;
  // The canonical entries joined by newlines, or "empty".
  std::string DebugString() const;
  // {"TAG", count} per tag, or "empty".
  std::string ShortDebugString() const;
  // Same tags with the same counts; names are not compared.
  bool SameAs(const TagMap& other) const;

 private:
  template <typename Container>
  absl::Status InitializeFromTexts(const Container& tag_index_names);
  template <typename Container>
  static util::StatusOr<std::shared_ptr<TagMap>> CreateFrom(
      const Container& source);

  void Clear();

  int num_entries_ = 0;
  std::map<std::string, TagData> mapping_;
  std::vector<std::string> names_;
};

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_TAG_MAP_H_
