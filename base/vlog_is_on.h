#ifndef MIRROWIN_BASE_VLOG_IS_ON_H_
#define MIRROWIN_BASE_VLOG_IS_ON_H_

// Per-site verbose-log switches. The global level is glog's --v; module
// levels come from SetVLOGLevel (also handed on to glog, so VLOG() and
// VLogEnabled agree). Each verbose site caches its level together with the
// configuration epoch it was computed at; any change of the configuration
// moves the epoch and makes every site recompute on its next use.

#include <atomic>
#include <cstdint>

#include <glog/logging.h>

#include "absl/strings/string_view.h"
#include "base/runtime_flag.h"

namespace base {

// Bursts of verbose output: see SetVLogBurstMask.
extern RuntimeFlag<int64_t> FLAGS_vlog_burst;

// One verbose call site: upper 16 bits the cached level (signed), lower 16
// bits the epoch it was cached at. A new site is zero.
struct VLogSite {
  std::atomic<int> cell{0};
};

// Sets the level of the source files whose module name (or, for a pattern
// holding "/", path stem) matches the glob `module_pattern`; returns the
// level that applied to the pattern before.
int SetVLOGLevel(absl::string_view module_pattern, int level);

// Applies a module list such as "foo=2,bar*=1": each item's last "="
// separates the pattern from its base-10 level, and the items are set with
// SetVLOGLevel in order. Items without "=" or with a bad number are skipped.
// glog's --vmodule is applied this way once at load.
void SetVModule(absl::string_view vmodule);

// Sets the global verbose level (glog's --v).
void SetVerbosity(int level);

// Restricts verbose output to the milliseconds whose bits include every bit
// of `mask` (0, the default, means always).
void SetVLogBurstMask(int64_t mask);

namespace internal {

// Level stored in a site or a module entry that has no level of its own.
inline constexpr int kNoVLogLevel = -32768;

extern std::atomic<int32_t> vlog_epoch;
extern std::atomic<int32_t> vlog_seen_v;

// Moves the epoch when --v was changed behind our back.
void SyncVerbosity();

inline int32_t CurrentVLogEpoch() {
  if (ABSL_PREDICT_FALSE(FLAGS_v != vlog_seen_v.load(std::memory_order_relaxed))) {
    SyncVerbosity();
  }
  return vlog_epoch.load(std::memory_order_acquire);
}

int InitVLOG(std::atomic<int>* site, absl::string_view file);
bool VLogEnabledSlow(std::atomic<int>* site, int level, absl::string_view file);
bool IsVLogBurstTime();

// True when verbose logging at `level` is on for the source file `file`.
// Never fails and preserves errno.
inline bool VLogEnabled(std::atomic<int>* site, int level,
                        absl::string_view file) {
  const int value = site->load(std::memory_order_relaxed);
  if ((value >> 16) < level &&
      (value & 0xffff) == (CurrentVLogEpoch() & 0xffff)) {
    return false;
  }
  return VLogEnabledSlow(site, level, file);
}

inline bool VLogEnabled(VLogSite* site, int level, absl::string_view file) {
  return VLogEnabled(&site->cell, level, file);
}

}  // namespace internal
}  // namespace base

namespace base_logging {
namespace logging_internal {

// Whole-string glob match: "*" any run (also empty), "?" one character.
bool SafeFNMatch(absl::string_view pattern, absl::string_view text);

}  // namespace logging_internal
}  // namespace base_logging

#endif  // MIRROWIN_BASE_VLOG_IS_ON_H_
