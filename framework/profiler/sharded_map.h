// ShardedMap: a hash map split into shards with a mutex each, so that
// threads working on different keys rarely contend. An iterator that points
// at an entry keeps that entry's shard locked until it is released, moved
// from or advanced past the shard.

#ifndef FRAMEWORK_PROFILER_SHARDED_MAP_H_
#define FRAMEWORK_PROFILER_SHARDED_MAP_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"

namespace plenthar {

template <typename Key, typename T>
class ShardedMap {
 private:
  using Map = absl::flat_hash_map<Key, T>;
  struct Shard {
    std::mutex mutex;
    Map map;
  };

 public:
  using value_type = typename Map::value_type;

  // capacity / 10 + 1 shards, each made ready for its part of `capacity`.
  explicit ShardedMap(size_t capacity)
      : shards_(capacity / 10 + 1), size_(0) {
    for (Shard& shard : shards_) shard.map.reserve(capacity / shards_.size());
  }
  ShardedMap(const ShardedMap&) = delete;
  ShardedMap& operator=(const ShardedMap&) = delete;

  class iterator {
   public:
    iterator() = default;
    iterator(iterator&& other) { *this = std::move(other); }
    iterator& operator=(iterator&& other) {
      if (this != &other) {
        Release();
        map_ = other.map_;
        shard_ = other.shard_;
        it_ = other.it_;
        lock_ = std::move(other.lock_);
        other.map_ = nullptr;
      }
      return *this;
    }
    ~iterator() = default;

    value_type& operator*() const { return *it_; }
    value_type* operator->() const { return &*it_; }
    iterator& operator++() {
      ++it_;
      SkipEmptyShards();
      return *this;
    }
    bool operator==(const iterator& other) const {
      const bool end = IsEnd();
      const bool other_end = other.IsEnd();
      if (end || other_end) return end == other_end;
      return shard_ == other.shard_ && it_ == other.it_;
    }
    bool operator!=(const iterator& other) const { return !(*this == other); }

   private:
    friend class ShardedMap;
    iterator(ShardedMap* map, size_t shard, typename Map::iterator it,
             std::unique_lock<std::mutex> lock)
        : map_(map), shard_(shard), it_(it), lock_(std::move(lock)) {}

    bool IsEnd() const { return map_ == nullptr || !lock_.owns_lock(); }
    void Release() {
      if (lock_.owns_lock()) lock_.unlock();
    }
    // Moves to the first entry at or after it_, unlocking drained shards.
    void SkipEmptyShards() {
      while (it_ == map_->shards_[shard_].map.end()) {
        lock_.unlock();
        if (++shard_ == map_->shards_.size()) return;
        lock_ = std::unique_lock<std::mutex>(map_->shards_[shard_].mutex);
        it_ = map_->shards_[shard_].map.begin();
      }
    }

    ShardedMap* map_ = nullptr;
    size_t shard_ = 0;
    typename Map::iterator it_;
    std::unique_lock<std::mutex> lock_;
  };

  // The key's entry with its shard locked, or end() with no lock held.
  iterator find(const Key& key) {
    const size_t shard = Index(key);
    std::unique_lock<std::mutex> lock(shards_[shard].mutex);
    auto it = shards_[shard].map.find(key);
    if (it == shards_[shard].map.end()) return end();
    return iterator(this, shard, it, std::move(lock));
  }

  // Inserts when absent; the entry comes back with its shard locked.
  std::pair<iterator, bool> insert(const value_type& value) {
    const size_t shard = Index(value.first);
    std::unique_lock<std::mutex> lock(shards_[shard].mutex);
    auto inserted = shards_[shard].map.insert(value);
    if (inserted.second) ++size_;
    return {iterator(this, shard, inserted.first, std::move(lock)),
            inserted.second};
  }

  // Visits every entry shard by shard, holding one shard lock at a time.
  iterator begin() {
    std::unique_lock<std::mutex> lock(shards_[0].mutex);
    iterator it(this, 0, shards_[0].map.begin(), std::move(lock));
    it.SkipEmptyShards();
    return it;
  }
  iterator end() { return iterator(); }

  size_t size() const { return size_.load(); }

 private:
  size_t Index(const Key& key) const {
    return std::hash<Key>()(key) % shards_.size();
  }

  std::vector<Shard> shards_;
  std::atomic<size_t> size_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_PROFILER_SHARDED_MAP_H_
