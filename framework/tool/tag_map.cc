/*
 * Turns a node's texts, or paired tag and name lists, into a table giving each tag a contiguous
 * run of ids, and answers lookups in both directions. Create goes through CreateFrom, which makes
 * an empty map and hands the source to the matching Initialize overload; lookups are meaningful
 * once that has succeeded. The three members must agree: a mapping_ entry holds a tag's first id
 * and count, and that id plus an index is the name's position in names_. The ordering of std::map
 * makes the layout independent of the order in which different tags arrive.
 */
#include "framework/tool/tag_map.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "util/task/ret_check.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace tool {

// The container type picks the Initialize overload, so one body serves all three Create functions.
// On failure the caller gets the status instead of the map.
template <typename Container>
util::StatusOr<std::shared_ptr<TagMap>> TagMap::CreateFrom(
    const Container& source) {
  auto tag_map = std::make_shared<TagMap>();
  absl::Status status = tag_map->Initialize(source);
  if (!status.ok()) return status;
  return tag_map;
}

util::StatusOr<std::shared_ptr<TagMap>> TagMap::Create(
    const google::protobuf::RepeatedPtrField<std::string>& tag_index_names) {
  return CreateFrom(tag_index_names);
}

util::StatusOr<std::shared_ptr<TagMap>> TagMap::Create(
    const std::vector<std::string>& tag_index_names) {
  return CreateFrom(tag_index_names);
}

util::StatusOr<std::shared_ptr<TagMap>> TagMap::Create(
    const TagAndNameInfo& info) {
  return CreateFrom(info);
}

// Both ways of initialising call this first, so initialising a map again drops its old layout even
// when the new input is rejected.
void TagMap::Clear() {
  num_entries_ = 0;
  mapping_.clear();
  names_.clear();
}

absl::Status TagMap::Initialize(
    const google::protobuf::RepeatedPtrField<std::string>& tag_index_names) {
  return InitializeFromTexts(tag_index_names);
}

absl::Status TagMap::Initialize(
    const std::vector<std::string>& tag_index_names) {
  return InitializeFromTexts(tag_index_names);
}

template <typename Container>
absl::Status TagMap::InitializeFromTexts(const Container& tag_index_names) {
  // Built aside and committed only on success, so a failed initialisation
  // leaves an empty map.
  Clear();
  std::map<std::string, TagData> mapping;
  // Names per tag, by index. An empty string marks an index no text has claimed yet, which works
  // because the text grammar admits no empty name.
  std::map<std::string, std::vector<std::string>> tag_to_names;
  for (const auto& tag_index_name : tag_index_names) {
    std::string tag;
    int index;
    std::string name;
    RETURN_IF_ERROR(ParseTagIndexName(tag_index_name, &tag, &index, &name));
    TagData& tag_data = mapping[tag];
    // An index of -1 means the text gave none; it takes the number of texts already seen for its
    // tag. After "VIDEO:1:left" that number is 1, so "VIDEO:right" also lands on index 1 and is
    // refused below. The count may be raised only after this read.
    if (index == -1) index = tag_data.count;
    ++tag_data.count;
    std::vector<std::string>& names = tag_to_names[tag];
    // Explicit indexes may come in any order, so a jump ahead leaves empty slots that later texts
    // can still fill.
    if (static_cast<int>(names.size()) <= index) names.resize(index + 1);
    if (!names[index].empty()) {
      return absl::FailedPreconditionError(absl::StrCat(
          "tag \"", tag, "\" index ", index, " already had a name \"",
          names[index], "\" but is being reassigned a name \"", name, "\""));
    }
    names[index] = name;
  }
  std::vector<std::string> all_names;
  int total = 0;
  for (auto& item : mapping) {
    const std::vector<std::string>& names = tag_to_names[item.first];
    // Each text filled a different slot, so the count equals the number of slots only when there
    // is no gap. "VIDEO:1:left" alone gives a count of 1 against 2 slots.
    if (item.second.count != static_cast<int>(names.size())) {
      std::string message = absl::StrCat(
          "Not all indexes were assigned names.  Tag \"", item.first,
          "\" has the following:\n");
      for (size_t index = 0; index < names.size(); ++index) {
        if (names[index].empty()) {
          absl::StrAppend(&message, "index ", index, " name <missing>\n");
        } else {
          absl::StrAppend(&message, "index ", index, " name \"", names[index],
                          "\"\n");
        }
      }
      return absl::FailedPreconditionError(message);
    }
    // First ids are running totals in tag order: with one AUDIO and two VIDEO texts, AUDIO starts
    // at 0, VIDEO at 1, and total ends at 3. Appending the names in the same pass keeps names_
    // indexed by id.
    item.second.id = total;
    total += item.second.count;
    all_names.insert(all_names.end(), names.begin(), names.end());
  }
  num_entries_ = total;
  mapping_ = std::move(mapping);
  names_ = std::move(all_names);
  return absl::OkStatus();
}

absl::Status TagMap::Initialize(const TagAndNameInfo& info) {
  Clear();
  // Without tags, the names go to the empty tag in their given order. With no names either, no
  // entry is made, so HasTag("") stays false.
  if (info.tags.empty()) {
    if (!info.names.empty()) {
      mapping_.emplace("", TagData{0, static_cast<int>(info.names.size())});
      names_ = info.names;
      num_entries_ = static_cast<int>(info.names.size());
    }
    return absl::OkStatus();
  }
  if (info.tags.size() != info.names.size()) {
    return absl::FailedPreconditionError(
        "Expected info.tags.size() == info.names.size()");
  }
  // Sorting in a local map gives ids in tag order, and a repeated tag returns before any member is
  // filled.
  std::map<std::string, std::string> tag_to_name;
  for (size_t i = 0; i < info.tags.size(); ++i) {
    auto item = tag_to_name.emplace(info.tags[i], info.names[i]);
    RET_CHECK(item.second) << "Tag was used twice.";
  }
  int id = 0;
  for (const auto& item : tag_to_name) {
    mapping_.emplace(item.first, TagData{id, 1});
    names_.push_back(item.second);
    ++id;
  }
  num_entries_ = id;
  return absl::OkStatus();
}

int TagMap::NumEntries(const std::string& tag) const {
  auto it = mapping_.find(tag);
  return it == mapping_.end() ? 0 : it->second.count;
}

bool TagMap::HasTag(const std::string& tag) const {
  return mapping_.find(tag) != mapping_.end();
}

CollectionItemId TagMap::GetId(const std::string& tag, int index) const {
  // The empty tag sorts first: Index(i) of every calculator call finds it
  // without a search.
  auto it = tag.empty() ? mapping_.begin() : mapping_.find(tag);
  // begin() is only a candidate for the empty tag; if the first key is a real tag, the map has no
  // empty one and the lookup must fail.
  if (tag.empty() && it != mapping_.end() && !it->first.empty()) {
    it = mapping_.end();
  }
  if (it == mapping_.end() || index < 0 || index >= it->second.count) {
    return CollectionItemId::GetInvalid();
  }
  return it->second.id + index;
}

// For an absent tag this equals BeginId, so a loop from one to the other runs zero times.
CollectionItemId TagMap::EndId(const std::string& tag) const {
  auto it = mapping_.find(tag);
  if (it == mapping_.end()) return CollectionItemId::GetInvalid();
  return it->second.id + it->second.count;
}

// Scans tag by tag. The id runs do not overlap, so the first match is the only one.
std::pair<std::string, int> TagMap::TagAndIndexFromId(
    CollectionItemId id) const {
  for (const auto& item : mapping_) {
    if (id >= item.second.id && id < item.second.id + item.second.count) {
      return {item.first, (id - item.second.id).value()};
    }
  }
  return {"", -1};
}

std::set<std::string> TagMap::GetTags() const {
  std::set<std::string> tags;
  for (const auto& item : mapping_) tags.insert(item.first);
  return tags;
}

// For a map built from texts, the result can be fed back to Create and yields the same ids, since
// a text without an index takes the next free one in order.
std::vector<std::string> TagMap::CanonicalEntries() const {
  std::vector<std::string> entries;
  entries.reserve(num_entries_);
  for (const auto& item : mapping_) {
    const std::string& tag = item.first;
    const TagData& data = item.second;
    for (int index = 0; index < data.count; ++index) {
      const std::string& name = names_[(data.id + index).value()];
      if (tag.empty()) {
        entries.push_back(name);
      } else if (data.count == 1) {
        entries.push_back(absl::StrCat(tag, ":", name));
      } else {
        entries.push_back(absl::StrCat(tag, ":", index, ":", name));
      }
    }
  }
  return entries;
}

std::string TagMap::DebugString() const {
  if (num_entries_ == 0) return "empty";
  return absl::StrJoin(CanonicalEntries(), "\n");
}

std::string TagMap::ShortDebugString() const {
  if (num_entries_ == 0) return "empty";
  std::string text;
  for (const auto& item : mapping_) {
    if (!text.empty()) text += ", ";
    absl::StrAppend(&text, "{\"", item.first, "\", ", item.second.count, "}");
  }
  return text;
}

// Equality rests on ShortDebugString listing sorted tags with their counts, so changing what that
// text contains also changes which maps match.
bool TagMap::SameAs(const TagMap& other) const {
  if (this == &other) return true;
  return ShortDebugString() == other.ShortDebugString();
}

}  // namespace tool
}  // namespace plenthar
