// Timing tools: the process-wide cycle/second conversion constants, a cycle
// stopwatch, a scope timer that logs slow blocks, a scope timer that adds
// wall seconds to a caller's total, and a restartable wall-clock stopwatch.
#ifndef BASE_CYCLE_TIMER_H_
#define BASE_CYCLE_TIMER_H_

#include <cstdint>
#include <string>

#include "absl/time/time.h"

// The smallest double y >= 1/x whose product with x truncates to at least 1,
// so that x cycles convert to at least one whole unit. x must be >= 1.
double InverseCeiling(int32_t x);

class CycleTimerRoot {
 public:
  // Computes the constants (once).
  static void Init();

  static double cycles_per_second() { Init(); return cycles_per_second_; }
  static double seconds_per_cycle() { Init(); return seconds_per_cycle_; }
  static int32_t cycles_per_ms() { Init(); return cycles_per_ms_; }
  static double ms_per_cycle() { Init(); return ms_per_cycle_; }
  static int32_t cycles_per_usec() { Init(); return cycles_per_usec_; }
  static double usec_per_cycle() { Init(); return usec_per_cycle_; }

 private:
  static void ProtectedInit();

  static double cycles_per_second_;
  static double seconds_per_cycle_;
  static int32_t cycles_per_ms_;
  static double ms_per_cycle_;
  static int32_t cycles_per_usec_;
  static double usec_per_cycle_;
};

// Accumulates cycles between Start and Stop.
class SimpleCycleTimer {
 public:
  SimpleCycleTimer() = default;
  void Start();
  void Stop();
  void Reset() { cycles_ = 0; }
  bool IsRunning() const { return cycles_ < 0; }
  // Total cycles, including the running stretch.
  int64_t GetCycles() const;
  // Total seconds.
  double Get() const;

 private:
  // Not negative: the total of a stopped timer. Negative: the timer runs,
  // and the word is the total minus the cycle count at the last start.
  int64_t cycles_ = 0;
};

// Started at construction; at destruction, if still running and slower than
// `threshold_seconds`, logs "<name>: <ms> ms (elapsed)" at INFO.
class ElapsedTimer {
 public:
  explicit ElapsedTimer(const std::string& name, double threshold_seconds = 0);
  ElapsedTimer(const ElapsedTimer&) = delete;
  ElapsedTimer& operator=(const ElapsedTimer&) = delete;
  ~ElapsedTimer();

  void Start() { timer_.Start(); }
  void Stop() { timer_.Stop(); }
  double Get() const { return timer_.Get(); }

 private:
  std::string name_;
  double threshold_;
  SimpleCycleTimer timer_;
};

// Adds the wall seconds the enclosing block took to `*total`.
class ScopedWallTime {
 public:
  explicit ScopedWallTime(double* total);
  ScopedWallTime(const ScopedWallTime&) = delete;
  ScopedWallTime& operator=(const ScopedWallTime&) = delete;
  ~ScopedWallTime();

 private:
  double* total_;
  double start_;
};

class WallTimer {
 public:
  WallTimer() = default;
  void Start();
  // Adds the running stretch to the total and stops.
  void Stop();
  void Restart() {
    accumulated_ = absl::ZeroDuration();
    Start();
  }
  bool IsRunning() const { return last_start_ != absl::InfinitePast(); }
  absl::Duration DurationSinceLastStart() const;
  absl::Duration GetDuration() const;
  int64_t GetInMs() const;

 private:
  absl::Time last_start_ = absl::InfinitePast();
  absl::Duration accumulated_;
};

#endif  // BASE_CYCLE_TIMER_H_
