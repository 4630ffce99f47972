#ifndef BASE_RUNTIME_FLAG_H_
#define BASE_RUNTIME_FLAG_H_

// The runtime's own settings: plain process-wide variables with a default and
// an optional change callback. They are not registered by name, so no command
// line or flag file can reach them; code and tests set them with Set().
//
// Every flag is constant-initialised, so it can be read during static
// initialisation of any file. A callback installed with OnUpdate() runs once
// at once with the current value, then after every Set(); callbacks are how
// values needed on signal-safe or hot paths are mirrored into plain globals.
//
// A flag's lock is a std::mutex, outside Abseil's deadlock detection: a
// callback may switch that detection on or off (synch_deadlock_detection)
// while the lock is held, and Abseil would then find a lock released that it
// never saw taken.

#include <atomic>
#include <mutex>
#include <string>

#include "absl/strings/string_view.h"

namespace base {

template <typename T>
class RuntimeFlag {
 public:
  using Callback = void (*)(T value);

  constexpr explicit RuntimeFlag(T default_value)
      : default_(default_value), value_(default_value) {}
  RuntimeFlag(const RuntimeFlag&) = delete;
  RuntimeFlag& operator=(const RuntimeFlag&) = delete;

  T Get() const { return value_.load(std::memory_order_relaxed); }
  T Default() const { return default_; }

  void Set(T value) {
    std::lock_guard<std::mutex> lock(mu_);
    value_.store(value, std::memory_order_relaxed);
    if (callback_ != nullptr) callback_(value);
  }

  void OnUpdate(Callback callback) {
    std::lock_guard<std::mutex> lock(mu_);
    callback_ = callback;
    if (callback_ != nullptr) callback_(Get());
  }

 private:
  const T default_;
  std::atomic<T> value_;
  std::mutex mu_;
  Callback callback_ = nullptr;
};

template <>
class RuntimeFlag<std::string> {
 public:
  using Callback = void (*)(const std::string& value);

  constexpr explicit RuntimeFlag(const char* default_value)
      : default_(default_value) {}
  RuntimeFlag(const RuntimeFlag&) = delete;
  RuntimeFlag& operator=(const RuntimeFlag&) = delete;

  std::string Get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return value_ != nullptr ? *value_ : std::string(default_);
  }
  std::string Default() const { return default_; }

  void Set(absl::string_view value) {
    std::lock_guard<std::mutex> lock(mu_);
    if (value_ == nullptr) {
      value_ = new std::string(value);  // lives for the process
    } else {
      value_->assign(value.data(), value.size());
    }
    if (callback_ != nullptr) callback_(*value_);
  }

  void OnUpdate(Callback callback) {
    std::lock_guard<std::mutex> lock(mu_);
    callback_ = callback;
    if (callback_ != nullptr) {
      callback_(value_ != nullptr ? *value_ : std::string(default_));
    }
  }

 private:
  const char* const default_;
  mutable std::mutex mu_;
  std::string* value_ = nullptr;
  Callback callback_ = nullptr;
};

}  // namespace base

#endif  // BASE_RUNTIME_FLAG_H_
