// A tagged collection: one element per id of a shared tool::TagMap,
// addressed by id or by (tag, index).
//
// A lookup of a (tag, index) that the tag map lacks is answered by the
// collection's error handler: the fatal handler ends the process, others may
// hand out a placeholder and report it later.

#ifndef FRAMEWORK_COLLECTION_H_
#define FRAMEWORK_COLLECTION_H_

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "absl/strings/string_view.h"
#include "base/logging.h"
#include "framework/collection_item_id.h"
#include "framework/tool/tag_map.h"

namespace plenthar {
namespace internal {

enum class CollectionStorage {
  // The collection owns one default-constructed element per id.
  kByValue = 0,
  // The collection holds one pointer per id to an element owned elsewhere.
  kByPointer = 1,
};

// Ends the process on a lookup of an absent (tag, index).
template <typename T>
class CollectionErrorHandlerFatal {
 public:
  T& GetFallback(absl::string_view tag, int index) const {
    LOG(FATAL) << "Failed to get tag \"" << tag << "\" index " << index;
    std::abort();
  }
};

template <typename T, CollectionStorage storage = CollectionStorage::kByValue,
          typename ErrorHandler = CollectionErrorHandlerFatal<T>>
class Collection {
 public:
  using value_type = T;
  using stored_type =
      typename std::conditional<storage == CollectionStorage::kByValue, T,
                                T*>::type;

  // One slot per id of `tag_map`: default elements, or null pointers.
  explicit Collection(std::shared_ptr<tool::TagMap> tag_map)
      : tag_map_(std::move(tag_map)) {
    CHECK(tag_map_ != nullptr);
    if (tag_map_->NumEntries() > 0) {
      data_ = std::make_unique<stored_type[]>(tag_map_->NumEntries());
    }
  }

  Collection(Collection&&) = default;
  Collection& operator=(Collection&&) = default;

  // The element of an id in [BeginId(), EndId()); dies otherwise.
  value_type& Get(CollectionItemId id) { return Deref(data_[CheckedIndex(id)]); }
  const value_type& Get(CollectionItemId id) const {
    return Deref(data_[CheckedIndex(id)]);
  }

  // The pointer slot of an id, for the owner to set.
  template <CollectionStorage S = storage,
            typename = std::enable_if_t<S == CollectionStorage::kByPointer>>
  value_type*& GetPtr(CollectionItemId id) {
    return data_[CheckedIndex(id)];
  }
  template <CollectionStorage S = storage,
            typename = std::enable_if_t<S == CollectionStorage::kByPointer>>
  const value_type* GetPtr(CollectionItemId id) const {
    return data_[CheckedIndex(id)];
  }

  // The element of (tag, index), or the error handler's fallback when the
  // tag map has no such entry.
  value_type& Get(const std::string& tag, int index) {
    const CollectionItemId id = GetId(tag, index);
    if (!id.IsValid()) return error_handler_.GetFallback(tag, index);
    return Get(id);
  }
  const value_type& Get(const std::string& tag, int index) const {
    const CollectionItemId id = GetId(tag, index);
    if (!id.IsValid()) return error_handler_.GetFallback(tag, index);
    return Get(id);
  }

  // Index 0 of a tag; an index of the empty tag.
  value_type& Tag(const std::string& tag) { return Get(tag, 0); }
  const value_type& Tag(const std::string& tag) const { return Get(tag, 0); }
  value_type& Index(int index) {
    const CollectionItemId id = tag_map_->GetIdOfIndex(index);
    if (!id.IsValid()) return error_handler_.GetFallback("", index);
    return Get(id);
  }
  const value_type& Index(int index) const {
    const CollectionItemId id = tag_map_->GetIdOfIndex(index);
    if (!id.IsValid()) return error_handler_.GetFallback("", index);
    return Get(id);
  }

  CollectionItemId GetId(const std::string& tag, int index) const {
    return tag_map_->GetId(tag, index);
  }
  bool HasTag(const std::string& tag) const { return tag_map_->HasTag(tag); }
  int NumEntries() const { return tag_map_->NumEntries(); }
  int NumEntries(const std::string& tag) const {
    return tag_map_->NumEntries(tag);
  }
  std::set<std::string> GetTags() const { return tag_map_->GetTags(); }
  std::pair<std::string, int> TagAndIndexFromId(CollectionItemId id) const {
    return tag_map_->TagAndIndexFromId(id);
  }
  CollectionItemId BeginId() const { return 0; }
  CollectionItemId EndId() const { return tag_map_->NumEntries(); }
  CollectionItemId BeginId(const std::string& tag) const {
    return tag_map_->BeginId(tag);
  }
  CollectionItemId EndId(const std::string& tag) const {
    return tag_map_->EndId(tag);
  }

  // Whether entries are addressed by tags rather than by plain indexes.
  bool UsesTags() const {
    const auto& mapping = tag_map_->Mapping();
    return mapping.size() > 1 ||
           (mapping.size() == 1 && !mapping.begin()->first.empty());
  }

  const std::shared_ptr<tool::TagMap>& TagMap() const { return tag_map_; }

  ErrorHandler& GetErrorHandler() { return error_handler_; }
  const ErrorHandler& GetErrorHandler() const { return error_handler_; }

 private:
  int CheckedIndex(CollectionItemId id) const {
    CHECK_LE(BeginId(), id);
    CHECK_LT(id, EndId());
    return id.value();
  }
  static value_type& Deref(value_type& element) { return element; }
  static const value_type& Deref(const value_type& element) { return element; }
  static value_type& Deref(value_type* element) { return *element; }

  std::shared_ptr<tool::TagMap> tag_map_;
  std::unique_ptr<stored_type[]> data_;
  // Lookups of absent entries may be recorded even through const access.
  mutable ErrorHandler error_handler_;
};

// Equal tag tables (same tags, first ids and counts) and equal elements at
// every id.
template <typename T, CollectionStorage S, typename E>
bool operator==(const Collection<T, S, E>& a, const Collection<T, S, E>& b) {
  const auto& mapping_a = a.TagMap()->Mapping();
  const auto& mapping_b = b.TagMap()->Mapping();
  if (mapping_a.size() != mapping_b.size()) return false;
  for (auto it_a = mapping_a.begin(), it_b = mapping_b.begin();
       it_a != mapping_a.end(); ++it_a, ++it_b) {
    if (it_a->first != it_b->first || it_a->second.id != it_b->second.id ||
        it_a->second.count != it_b->second.count) {
      return false;
    }
  }
  for (CollectionItemId id = a.BeginId(); id < a.EndId(); ++id) {
    if (!(a.Get(id) == b.Get(id))) return false;
  }
  return true;
}

template <typename T, CollectionStorage S, typename E>
bool operator!=(const Collection<T, S, E>& a, const Collection<T, S, E>& b) {
  return !(a == b);
}

}  // namespace internal
}  // namespace plenthar

#endif  // FRAMEWORK_COLLECTION_H_
