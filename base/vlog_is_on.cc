/*
 * Decides whether a verbose log site is on, from the global level, a list of module patterns and
 * an optional millisecond mask. Level changes are made first and the epoch is advanced after them;
 * a site whose cached epoch is out of date walks the list again and caches the result. Writers
 * hold one mutex, while sites walk the list without it, which works because entries are pushed at
 * the head and never removed.
 */
#include "base/vlog_is_on.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"

namespace base {

RuntimeFlag<int64_t> FLAGS_vlog_burst(0);

namespace internal {

std::atomic<int32_t> vlog_epoch{1};
std::atomic<int32_t> vlog_seen_v{0};

namespace {

// Once an entry is in the list only its level changes, hence the atomic; the other fields are read
// without a lock and must stay as they were when it was published.
struct ModuleEntry {
  std::string pattern;
  bool has_path = false;
  std::atomic<int> level{0};
  ModuleEntry* next = nullptr;
};

// Constant initialization makes the mutex usable by static initializers of other files that log or
// set levels.
ABSL_CONST_INIT absl::Mutex g_vmodule_mu(absl::kConstInit);
std::atomic<ModuleEntry*> g_modules{nullptr};
std::atomic<int64_t> g_vlog_burst{0};

// Base name without directory, cut at its first '.', minus a trailing "-inl";
// the path stem is the whole path shortened by the same amount.
void ModuleAndStem(absl::string_view file, absl::string_view* module,
                   absl::string_view* stem) {
  size_t slash = file.rfind('/');
  size_t base_start = slash == absl::string_view::npos ? 0 : slash + 1;
  // Searching from the base name keeps a dot in a directory from cutting the path. For
  // "a/vfoo-inl.h" the module becomes "vfoo" and the stem "a/vfoo".
  size_t dot = file.find('.', base_start);
  size_t end = dot == absl::string_view::npos ? file.size() : dot;
  if (end - base_start >= 4 && file.substr(end - 4, 4) == "-inl") end -= 4;
  *module = file.substr(base_start, end - base_start);
  *stem = file.substr(0, end);
}

}  // namespace

void SyncVerbosity() {
  absl::MutexLock lock(&g_vmodule_mu);
  const int32_t v = FLAGS_v;
  // Compared again under the lock, so that several threads noticing the same change advance the
  // epoch once.
  if (vlog_seen_v.load(std::memory_order_relaxed) != v) {
    vlog_seen_v.store(v, std::memory_order_relaxed);
    vlog_epoch.fetch_add(1, std::memory_order_release);
  }
}

int InitVLOG(std::atomic<int>* site, absl::string_view file) {
  const int saved_errno = errno;
  absl::string_view module, stem;
  ModuleAndStem(file, &module, &stem);

  // Read before the list: a change during the walk then leaves the site with an old epoch, and its
  // next use recomputes. Read afterwards, it could mark a stale level as current.
  const int32_t epoch = CurrentVLogEpoch();
  int old_value = site->load(std::memory_order_relaxed);
  const int global = FLAGS_v;
  // A site already holding kNoVLogLevel does not follow the global level; a matching entry with
  // its own level still applies.
  const int fallback = (old_value >> 16) == kNoVLogLevel ? kNoVLogLevel : global;
  int level = fallback;
  // The first match decides, and since new entries go to the head, that is the newest matching
  // pattern.
  for (ModuleEntry* e = g_modules.load(std::memory_order_acquire); e != nullptr;
       e = e->next) {
    if (base_logging::logging_internal::SafeFNMatch(e->pattern,
                                                     e->has_path ? stem : module)) {
      const int entry_level = e->level.load(std::memory_order_relaxed);
      level = entry_level == kNoVLogLevel ? fallback : entry_level;
      break;
    }
  }
  const int16_t level16 = static_cast<int16_t>(level);
  // Level 2 at epoch 5 is stored as 0x00020005, level -1 as 0xffff0005; shifting right by 16 gives
  // back the signed level.
  const int new_value = static_cast<int>(
      (static_cast<uint32_t>(static_cast<uint16_t>(level16)) << 16) |
      (static_cast<uint32_t>(epoch) & 0xffffu));
  // If another thread has updated the site meanwhile, its value stays and this call still returns
  // the level computed here.
  site->compare_exchange_strong(old_value, new_value, std::memory_order_relaxed);
  errno = saved_errno;
  return level16;
}

bool IsVLogBurstTime() {
  const int64_t mask = g_vlog_burst.load(std::memory_order_relaxed);
  if (mask == 0) return true;
  // With mask 0x400 output is on for 1024 ms while bit 10 is set, then off for 1024 ms.
  return (absl::ToUnixMillis(absl::Now()) & mask) == mask;
}

bool VLogEnabledSlow(std::atomic<int>* site, int level, absl::string_view file) {
  const int saved_errno = errno;
  const int value = site->load(std::memory_order_relaxed);
  int cached;
  if ((value & 0xffff) == (CurrentVLogEpoch() & 0xffff)) {
    cached = value >> 16;
  } else {
    cached = InitVLOG(site, file);
  }
  // The clock is read only if the level suffices and a mask is set.
  const bool enabled = cached >= level && IsVLogBurstTime();
  errno = saved_errno;
  return enabled;
}

}  // namespace internal

int SetVLOGLevel(absl::string_view module_pattern, int level) {
  int result;
  {
    absl::MutexLock lock(&internal::g_vmodule_mu);
    result = FLAGS_v;
    bool found = false;
    for (internal::ModuleEntry* e =
             internal::g_modules.load(std::memory_order_acquire);
         e != nullptr; e = e->next) {
      // The walk goes on after a match so that an exact entry further down is still updated, but
      // the result comes from the first match. With "glob*" at 4, setting "globby" to 2 returns 4
      // and adds no entry.
      if (e->pattern == module_pattern) {
        if (!found) result = e->level.load(std::memory_order_relaxed);
        found = true;
        e->level.store(level, std::memory_order_relaxed);
      } else if (!found &&
                 base_logging::logging_internal::SafeFNMatch(e->pattern,
                                                             module_pattern)) {
        result = e->level.load(std::memory_order_relaxed);
        found = true;
      }
    }
    if (!found) {
      auto* entry = new internal::ModuleEntry();
      entry->pattern = std::string(module_pattern);
      entry->has_path = module_pattern.find('/') != absl::string_view::npos;
      entry->level.store(level, std::memory_order_relaxed);
      entry->next = internal::g_modules.load(std::memory_order_relaxed);
      // The entry must be complete before this release store, which pairs with the acquire load in
      // InitVLOG.
      internal::g_modules.store(entry, std::memory_order_release);
    }
    internal::vlog_epoch.fetch_add(1, std::memory_order_release);
  }
  // Done after the lock is released, because VLogEnabled can reach SyncVerbosity, which takes the
  // same mutex.
  static std::atomic<int> site{0};
  if (internal::VLogEnabled(&site, 1, __FILE__)) {
    ABSL_RAW_LOG(INFO, "Set VLOG level for \"%.*s\" to %d",
                 static_cast<int>(module_pattern.size()), module_pattern.data(),
                 level);
  }
  // Keep glog's own VLOG() in step for plain module names.
  if (module_pattern.find('/') == absl::string_view::npos) {
    google::SetVLOGLevel(std::string(module_pattern).c_str(), level);
  }
  return result;
}

void SetVerbosity(int level) {
  FLAGS_v = level;
  internal::SyncVerbosity();
}

void SetVLogBurstMask(int64_t mask) { FLAGS_vlog_burst.Set(mask); }

void SetVModule(absl::string_view vmodule) {
  for (absl::string_view item : absl::StrSplit(vmodule, ',')) {
    const size_t eq = item.rfind('=');
    if (eq == absl::string_view::npos) continue;
    int32_t level;
    if (!absl::SimpleAtoi(item.substr(eq + 1), &level)) continue;
    SetVLOGLevel(item.substr(0, eq), level);
  }
}

namespace {

// Runs during static initialization and stands below the flag it registers with, since
// initializers within a file run in order of definition.
const bool kVLogFlagsInstalled = [] {
  FLAGS_vlog_burst.OnUpdate([](int64_t mask) {
    internal::g_vlog_burst.store(mask, std::memory_order_relaxed);
  });
  if (!FLAGS_vmodule.empty()) SetVModule(FLAGS_vmodule);
  return true;
}();

}  // namespace

}  // namespace base

namespace base_logging {
namespace logging_internal {

bool SafeFNMatch(absl::string_view pattern, absl::string_view text) {
  size_t p = 0;
  size_t t = 0;
  while (p < pattern.size()) {
    const char c = pattern[p];
    if (c == '*') {
      if (p + 1 == pattern.size()) return true;
      absl::string_view rest = pattern.substr(p + 1);
      // Tries each possible length for the star, including the whole remaining text. For "a*c" on
      // "abbc", "c" is tried against "bbc", "bc" and then "c", which matches.
      for (size_t start = t; start <= text.size(); ++start) {
        if (SafeFNMatch(rest, text.substr(start))) return true;
      }
      return false;
    }
    if (t == text.size()) return false;
    if (c != '?' && c != text[t]) return false;
    ++p;
    ++t;
  }
  return t == text.size();
}

}  // namespace logging_internal
}  // namespace base_logging
