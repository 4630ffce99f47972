// A sampling CPU profiler over the profiling timer: each tick records the
// interrupted call stack. Started by RegisterCpuProfiler() at process
// initialisation (the cpu_profile flag, or CPUPROFILE once the process has
// allowed it), or through the exported Profiler* functions.
#ifndef BASE_CPU_PROFILER_H_
#define BASE_CPU_PROFILER_H_

#include <ctime>
#include <string>

#include "absl/base/internal/spinlock.h"
#include "base/profile-handler.h"
#include "base/profiledata.h"
#include "base/runtime_flag.h"

namespace base {
// Profile file name; empty for none.
extern RuntimeFlag<std::string> FLAGS_cpu_profile;
// Lets RegisterCpuProfiler take its file name from CPUPROFILE.
void EnableCpuProfileFromEnvironment();
}  // namespace base

struct ProfilerOptions {
  // A sample is dropped when this returns 0.
  int (*filter_in_thread)(void* arg);
  void* filter_in_thread_arg;
};

struct ProfilerState {
  int enabled;
  time_t start_time;
  char profile_name[1024];
  int samples_gathered;
};

class CpuProfiler {
 public:
  CpuProfiler();
  ~CpuProfiler();

  bool Start(const char* file, const ProfilerOptions* options);
  bool StartCollecting(const ProfilerOptions* options);
  void Stop();
  ProfileData::CpuProfile* StopCollecting();
  bool Enabled();
  void GetCurrentState(ProfilerState* state);

  // The tick callback.
  static void prof_handler(int signo, siginfo_t* info, void* ucontext,
                           void* profiler);

 private:
  bool StartImpl(const char* file, const ProfilerOptions* options);
  void EnableHandler();
  void DisableHandler();

  absl::base_internal::SpinLock lock_{absl::base_internal::SCHEDULE_KERNEL_ONLY};
  ProfileData collector_;
  int (*filter_)(void*) = nullptr;
  void* filter_arg_ = nullptr;
  ProfileHandlerToken* prof_handler_token_ = nullptr;
};

extern "C" {
int ProfilerStart(const char* file);
int ProfilerStartWithOptions(const char* file, const ProfilerOptions* options);
int ProfilerStartCollecting(const ProfilerOptions* options);
void ProfilerStop();
ProfileData::CpuProfile* ProfilerStopCollecting();
void ProfilerGetCurrentState(ProfilerState* state);
int ProfilingIsEnabledForAllThreads();
void ProfilerRegisterThread();
}

// Starts profiling from the configuration (process initialisation).
void RegisterCpuProfiler();

namespace base {
namespace internal {
// The file to profile into from the flag or (when allowed) CPUPROFILE, ""
// for none; marks the environment for forked children.
std::string CpuProfileFileName();
}  // namespace internal
}  // namespace base

#endif  // BASE_CPU_PROFILER_H_
