/*
 * Keeps a process-wide, mutex-guarded map from numeric ids to weakly held objects and hands out
 * text that names an entry. Insertion formats an id and a random number into the text; lookup and
 * erasure parse that text before taking the lock and act only if both numbers match an entry. A
 * CallbackHandle owns one such text and erases the entry when it is reset, assigned over or
 * destroyed, so an entry can outlast its object but not its handle.
 */
#include "framework/tool/callback_handle_table.h"

#include <cstdint>
#include <random>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_format.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"

namespace plenthar {
namespace tool {
namespace {

// "handle:" then the id and the random part, each as 16 lower-case hex
// digits, separated by ':'.
constexpr absl::string_view kPrefix = "handle:";
constexpr size_t kHexDigits = 16;
// The last 1 is the ':' between the two numbers: 7 + 2 * 16 + 1 = 40 characters, with that ':' at
// index 23.
constexpr size_t kHandleLength = kPrefix.size() + 2 * kHexDigits + 1;

struct ParsedHandle {
  uint64_t id = 0;
  uint64_t secret = 0;
};

// Accepts exactly 16 lower-case digits, with no sign, space or "0x", so each number has a single
// accepted spelling. `*value` is written only on success.
bool ParseHex(absl::string_view digits, uint64_t* value) {
  if (digits.size() != kHexDigits) return false;
  uint64_t result = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    // Each digit adds four bits: "1f" after leading zeros gives 1, then (1 << 4) | 15 = 31.
    // Sixteen digits fill 64 bits, so nothing is shifted out.
    result = (result << 4) | static_cast<uint64_t>(digit);
  }
  *value = result;
  return true;
}

bool ParseHandle(absl::string_view text, ParsedHandle* parsed) {
  // The length test comes first; it keeps the fixed index of the ':' within the text.
  if (text.size() != kHandleLength || text.substr(0, kPrefix.size()) != kPrefix ||
      text[kPrefix.size() + kHexDigits] != ':') {
    return false;
  }
  return ParseHex(text.substr(kPrefix.size(), kHexDigits), &parsed->id) &&
         ParseHex(text.substr(kPrefix.size() + kHexDigits + 1), &parsed->secret);
}

struct Entry {
  uint64_t secret;
  std::weak_ptr<void> object;
  std::type_index type;
};

class Table {
 public:
  Table() : random_(std::random_device()()) {}

  std::string Insert(std::shared_ptr<void> object, std::type_index type) {
    absl::MutexLock lock(&mutex_);
    // Incrementing before use makes 1 the first id issued.
    const uint64_t id = ++last_id_;
    const uint64_t secret = random_();
    // The entry takes a weak reference from `object`, so registering does not extend the object's
    // life. An expired entry stays in the map until its handle erases it.
    entries_.emplace(id, Entry{secret, object, type});
    return absl::StrFormat("%s%016x:%016x", kPrefix, id, secret);
  }

  // The entry's object when the handle matches a live entry; `type` is not
  // checked when null.
  std::shared_ptr<void> Find(absl::string_view text,
                             const std::type_index* type) {
    ParsedHandle parsed;
    if (!ParseHandle(text, &parsed)) return nullptr;
    absl::MutexLock lock(&mutex_);
    auto it = entries_.find(parsed.id);
    if (it == entries_.end() || it->second.secret != parsed.secret) {
      return nullptr;
    }
    // Types must be identical, with no allowance for base classes; the unchecked static cast in
    // Lookup depends on this.
    if (type != nullptr && it->second.type != *type) return nullptr;
    return it->second.object.lock();
  }

  void Erase(absl::string_view text) {
    ParsedHandle parsed;
    if (!ParseHandle(text, &parsed)) return;
    absl::MutexLock lock(&mutex_);
    auto it = entries_.find(parsed.id);
    if (it != entries_.end() && it->second.secret == parsed.secret) {
      // Only a weak reference goes away here, so the object's destructor cannot run under the
      // lock.
      entries_.erase(it);
    }
  }

 private:
  absl::Mutex mutex_;
  uint64_t last_id_ ABSL_GUARDED_BY(mutex_) = 0;
  std::mt19937_64 random_ ABSL_GUARDED_BY(mutex_);
  absl::flat_hash_map<uint64_t, Entry> entries_ ABSL_GUARDED_BY(mutex_);
};

Table& GetTable() {
  // Deliberately not destroyed, so handles that are themselves static can still unregister during
  // process exit.
  static Table* const table = new Table();
  return *table;
}

}  // namespace

CallbackHandle& CallbackHandle::operator=(CallbackHandle&& other) noexcept {
  // Without this test, self-assignment would unregister the handle's own object and lose its text.
  if (this != &other) {
    Reset();
    text_ = std::move(other.text_);
    // A moved-from string has unspecified contents; clearing it ensures that `other` does not
    // erase the entry that now belongs to this handle.
    other.text_.clear();
  }
  return *this;
}

void CallbackHandle::Reset() {
  if (text_.empty()) return;
  CallbackHandleTable::Erase(text_);
  // The empty text marks the handle as unregistered, so a later Reset, such as the destructor's,
  // does nothing.
  text_.clear();
}

bool CallbackHandleTable::IsLive(absl::string_view handle) {
  return GetTable().Find(handle, nullptr) != nullptr;
}

std::string CallbackHandleTable::Insert(std::shared_ptr<void> object,
                                        std::type_index type) {
  CHECK(object != nullptr) << "Cannot register a null object";
  return GetTable().Insert(std::move(object), type);
}

std::shared_ptr<void> CallbackHandleTable::Find(absl::string_view handle,
                                                std::type_index type) {
  return GetTable().Find(handle, &type);
}

void CallbackHandleTable::Erase(absl::string_view handle) {
  GetTable().Erase(handle);
}

}  // namespace tool
}  // namespace plenthar
