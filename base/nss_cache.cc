/*
 * Answers user and group queries from the system databases and remembers each answer, including
 * "not found", for a few seconds. A public lookup goes to one of four caches, which on a miss
 * calls Fetch through the replaceable Platform table; Share then turns the record into a pointer
 * to its entry. Records are reference-counted, so callers may keep an entry after the cache drops
 * it. UserName and MyUserName bypass these caches and use a separate single slot for the effective
 * user.
 */
#include "base/nss_cache.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"

namespace base {

RuntimeFlag<int32_t> FLAGS_nsscache_timeout(2);

namespace nss_internal {

// The table is read at the moment of each database call, so a replaced function takes effect from
// the next cache miss.
Platform* MutablePlatform() {
  static Platform platform = {&::getpwuid_r, &::getgrgid_r, &::getpwnam_r,
                              &::getgrnam_r};
  return &platform;
}

namespace {

// A database answer: the entry points into `buffer`, which the record owns.
template <typename Entry>
struct Record {
  bool found = false;
  Entry entry{};
  // The entry's strings point into this storage, so the record is shared by pointer and not
  // copied.
  std::vector<char> buffer;
  absl::Time expiry;
};

// Calls a reentrant lookup, growing the buffer while it is too small.
template <typename Entry, typename Call>
std::shared_ptr<Record<Entry>> Fetch(Call call) {
  auto record = std::make_shared<Record<Entry>>();
  record->buffer.resize(1024);
  for (;;) {
    Entry* result = nullptr;
    const int error = call(&record->entry, record->buffer.data(),
                           record->buffer.size(), &result);
    // The buffer doubles from 1024 bytes up to 16 MiB (1 << 24). ERANGE at that size ends the loop
    // and counts as not found. Each retry refills the entry, because resizing may move the buffer
    // its pointers refer to.
    if (error == ERANGE && record->buffer.size() < (size_t{1} << 24)) {
      record->buffer.resize(record->buffer.size() * 2);
      continue;
    }
    // The reentrant calls report a missing entry as 0 with a null result, so both must be checked.
    // Other errors also become "not found".
    record->found = error == 0 && result != nullptr;
    return record;
  }
}

template <typename Key, typename Entry>
class Cache {
 public:
  template <typename Call>
  std::shared_ptr<Record<Entry>> Lookup(const Key& key, Call call) {
    const absl::Duration timeout = absl::Seconds(FLAGS_nsscache_timeout.Get());
    {
      absl::MutexLock lock(&mu_);
      if (map_ == nullptr) map_ = new std::map<Key, std::shared_ptr<Record<Entry>>>;
      auto it = map_->find(key);
      if (it != map_->end()) {
        // The timeout is tested as well as the expiry, so setting the flag to 0 also disables
        // records stored earlier with a longer life.
        if (timeout > absl::ZeroDuration() && it->second->expiry >= absl::Now()) {
          return it->second;
        }
        // A stale record must go, because the emplace below doesn't replace an existing key.
        map_->erase(it);
      }
    }
    // Runs without the lock, so a slow database doesn't block other keys. Two threads missing the
    // same key may both ask; each returns its own record and the first one stored stays.
    auto record = Fetch<Entry>(call);
    // Counted from the end of the fetch, so a slow lookup doesn't shorten the record's life.
    record->expiry = absl::Now() + timeout;
    absl::MutexLock lock(&mu_);
    map_->emplace(key, record);  // An entry made meanwhile stays.
    return record;
  }

  void Clear() {
    absl::MutexLock lock(&mu_);
    if (map_ != nullptr) map_->clear();
  }

 private:
  absl::Mutex mu_;
  std::map<Key, std::shared_ptr<Record<Entry>>>* map_ = nullptr;
};

// The caches are allocated once and never destroyed, so they stay usable while the process exits.
Cache<uid_t, passwd>& UserByUid() {
  static auto* cache = new Cache<uid_t, passwd>;
  return *cache;
}
Cache<gid_t, group>& GroupByGid() {
  static auto* cache = new Cache<gid_t, group>;
  return *cache;
}
Cache<std::string, passwd>& UserByName() {
  static auto* cache = new Cache<std::string, passwd>;
  return *cache;
}
Cache<std::string, group>& GroupByName() {
  static auto* cache = new Cache<std::string, group>;
  return *cache;
}

template <typename Entry>
std::shared_ptr<Entry> Share(const std::shared_ptr<Record<Entry>>& record) {
  if (!record->found) return nullptr;
  // The aliasing constructor points at the entry but shares ownership of the whole record, which
  // keeps the string buffer alive.
  return std::shared_ptr<Entry>(record, &record->entry);
}

std::string UncachedUserName(uid_t uid) {
  auto record = Fetch<passwd>([uid](passwd* p, char* b, size_t n, passwd** r) {
    return MutablePlatform()->getpwuid_r(uid, p, b, n, r);
  });
  return record->found ? record->entry.pw_name : "";
}

}  // namespace

void ClearCachesForTesting() {
  UserByUid().Clear();
  GroupByGid().Clear();
  UserByName().Clear();
  GroupByName().Clear();
}

}  // namespace nss_internal
}  // namespace base

using base::nss_internal::MutablePlatform;

std::shared_ptr<passwd> LookupUserByUID(uid_t uid) {
  return base::nss_internal::Share(base::nss_internal::UserByUid().Lookup(
      uid, [uid](passwd* p, char* b, size_t n, passwd** r) {
        return MutablePlatform()->getpwuid_r(uid, p, b, n, r);
      }));
}

std::shared_ptr<passwd> LookupUserByName(const std::string& name) {
  // Capturing the name by reference is enough, as Lookup runs the call before it returns.
  return base::nss_internal::Share(base::nss_internal::UserByName().Lookup(
      name, [&name](passwd* p, char* b, size_t n, passwd** r) {
        return MutablePlatform()->getpwnam_r(name.c_str(), p, b, n, r);
      }));
}

std::shared_ptr<group> LookupGroupByGID(gid_t gid) {
  return base::nss_internal::Share(base::nss_internal::GroupByGid().Lookup(
      gid, [gid](group* g, char* b, size_t n, group** r) {
        return MutablePlatform()->getgrgid_r(gid, g, b, n, r);
      }));
}

std::shared_ptr<group> LookupGroupByGroupName(const std::string& name) {
  return base::nss_internal::Share(base::nss_internal::GroupByName().Lookup(
      name, [&name](group* g, char* b, size_t n, group** r) {
        return MutablePlatform()->getgrnam_r(name.c_str(), g, b, n, r);
      }));
}

// On failure the output is left untouched; the same holds for the three functions that follow.
bool LookupNameByUID(uid_t uid, std::string* name) {
  auto user = LookupUserByUID(uid);
  if (user == nullptr) return false;
  *name = user->pw_name;
  return true;
}

bool LookupGroupNameByGID(gid_t gid, std::string* name) {
  auto g = LookupGroupByGID(gid);
  if (g == nullptr) return false;
  *name = g->gr_name;
  return true;
}

bool LookupUIDByName(const std::string& name, uid_t* uid) {
  auto user = LookupUserByName(name);
  if (user == nullptr) return false;
  *uid = user->pw_uid;
  return true;
}

bool LookupGIDByGroupName(const std::string& name, gid_t* gid) {
  auto g = LookupGroupByGroupName(name);
  if (g == nullptr) return false;
  *gid = g->gr_gid;
  return true;
}

namespace {

// Constant-initialized, so it can be locked even from other files' static initializers. It guards
// the three variables below.
ABSL_CONST_INIT absl::Mutex my_user_mu(absl::kConstInit);
bool my_user_cached = false;
uid_t my_user_uid = 0;
std::string* my_user_name = nullptr;

std::string EffectiveUserName(uid_t euid) {
  absl::MutexLock lock(&my_user_mu);
  // This slot has no timeout: it is refilled only when the effective user id changes. An empty
  // name for an unknown id is kept too.
  if (!my_user_cached || my_user_uid != euid) {
    if (my_user_name == nullptr) my_user_name = new std::string;
    *my_user_name = base::nss_internal::UncachedUserName(euid);
    my_user_uid = euid;
    my_user_cached = true;
  }
  return *my_user_name;
}

}  // namespace

std::string UserName(uid_t uid) {
  // Root is answered without the database. MyUserName() has no such shortcut and looks up id 0
  // like any other.
  if (uid == 0) return "root";
  if (uid == geteuid()) return EffectiveUserName(uid);
  return base::nss_internal::UncachedUserName(uid);
}

std::string MyUserName() { return EffectiveUserName(geteuid()); }
