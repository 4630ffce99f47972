/*
 * Runs a sampling profiler: each SIGPROF tick calls prof_handler, which records the interrupted
 * stack in the collector. The exported functions share one lazily created instance guarded by
 * instance_mu, and the class guards its own start and stop with lock_. The tick takes neither
 * lock, so starting sets up the collector and the filter before the handler is registered, and
 * stopping unregisters the handler first. At process start, RegisterCpuProfiler picks a file name
 * from the flag or the environment and begins profiling if there is one.
 */
#include "base/cpu_profiler.h"

#include <string.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/debugging/stacktrace.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"

using absl::base_internal::SpinLockHolder;

namespace base {

RuntimeFlag<std::string> FLAGS_cpu_profile("");

namespace {
std::atomic<bool> cpu_profile_from_environment{false};
}  // namespace

void EnableCpuProfileFromEnvironment() {
  cpu_profile_from_environment.store(true);
}

namespace internal {

// The flag wins over the environment, which counts only once it has been enabled. The result also
// depends on whether an ancestor process has already marked the variable, so a second call in the
// same process gives a different name from the first.
std::string CpuProfileFileName() {
  std::string name = FLAGS_cpu_profile.Get();
  if (!name.empty()) return name;
  if (!cpu_profile_from_environment.load()) return "";
  const char* value = getenv("CPUPROFILE");
  if (value == nullptr || value[0] == '\0') return "";
  // With set-id privileges, whoever starts the program could otherwise choose which file it
  // writes.
  if (getuid() != geteuid() || getgid() != getegid()) {
    ABSL_RAW_LOG(WARNING,
                 "Refusing to honor CPUPROFILE environment for set{u,g}id "
                 "binary. Please use explicit --cpu_profile flag instead.");
    return "";
  }
  std::string text = value;
  // The top bit of the first byte is the mark. A child that finds "prof" marked clears the bit
  // and, as process 123, returns "prof_123". The variable stays marked, so its own children do the
  // same.
  if (static_cast<unsigned char>(text[0]) & 0x80) {
    // Forked from a profiled process: a file of its own.
    text[0] = static_cast<char>(static_cast<unsigned char>(text[0]) & 0x7F);
    return absl::StrCat(text, "_", getpid());
  }
  // Children forked from here see the marked value and write their own
  // files. The environment is changed through setenv, never in place.
  std::string marked = text;
  marked[0] = static_cast<char>(static_cast<unsigned char>(marked[0]) | 0x80);
  setenv("CPUPROFILE", marked.c_str(), 1);
  return text;
}

}  // namespace internal
}  // namespace base

namespace {

// Constant-initialized, so it can be used before dynamic initializers have run. It guards the
// instance pointer and is held across the calls made on it.
ABSL_CONST_INIT absl::Mutex instance_mu(absl::kConstInit);
CpuProfiler* instance = nullptr;

CpuProfiler* Instance() ABSL_EXCLUSIVE_LOCKS_REQUIRED(instance_mu) {
  if (instance == nullptr) {
    instance = new CpuProfiler;
    // The instance is never deleted, so its destructor cannot end a running profile; this exit
    // hook does it instead.
    atexit([] {
      absl::MutexLock lock(&instance_mu);
      if (instance != nullptr) instance->Stop();
    });
  }
  return instance;
}

// Reads the interrupted program counter from the signal context, or gives null on other
// architectures.
void* ContextPc(const void* ucontext) {
  const auto* uc = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return nullptr;
#endif
}

}  // namespace

CpuProfiler::CpuProfiler() = default;

CpuProfiler::~CpuProfiler() { Stop(); }

// Called with lock_ held. A second registration would overwrite the token and leave the first
// callback impossible to remove, so it is fatal.
void CpuProfiler::EnableHandler() {
  if (prof_handler_token_ != nullptr) {
    ABSL_RAW_LOG(FATAL, "SIGPROF handler already registered");
  }
  prof_handler_token_ = ProfileHandlerRegisterCallback(&prof_handler, this);
  if (prof_handler_token_ == nullptr) {
    ABSL_RAW_LOG(FATAL, "Failed to set up SIGPROF handler");
  }
}

void CpuProfiler::DisableHandler() {
  if (prof_handler_token_ == nullptr) {
    ABSL_RAW_LOG(FATAL, "SIGPROF handler is not registered");
  }
  ProfileHandlerUnregisterCallback(prof_handler_token_);
  prof_handler_token_ = nullptr;
}

// A null file selects collecting in memory. Returns false if a profile is already running or the
// collector cannot start, and in both cases no handler is registered.
bool CpuProfiler::StartImpl(const char* file, const ProfilerOptions* options) {
  SpinLockHolder lock(&lock_);
  if (collector_.enabled()) return false;
  ProfileHandlerState state;
  ProfileHandlerGetState(&state);
  ProfileData::Options data_options;
  data_options.set_frequency(state.frequency);
  const bool started = file != nullptr ? collector_.Start(file, data_options)
                                       : collector_.StartCollecting(data_options);
  if (!started) return false;
  // Cleared first so that a filter from an earlier session cannot carry over.
  filter_ = nullptr;
  filter_arg_ = nullptr;
  if (options != nullptr && options->filter_in_thread != nullptr) {
    filter_ = options->filter_in_thread;
    filter_arg_ = options->filter_in_thread_arg;
  }
  // Last, because ticks may arrive at once and read the filter and the collector without the lock.
  EnableHandler();
  return true;
}

bool CpuProfiler::Start(const char* file, const ProfilerOptions* options) {
  return StartImpl(file, options);
}

bool CpuProfiler::StartCollecting(const ProfilerOptions* options) {
  return StartImpl(nullptr, options);
}

// Does nothing when no profile is running, so the destructor and the exit hook can call it at any
// time.
void CpuProfiler::Stop() {
  SpinLockHolder lock(&lock_);
  if (!collector_.enabled()) return;
  // The handler goes first so that no tick adds a sample to a collector that is being stopped.
  DisableHandler();
  collector_.Stop();
}

ProfileData::CpuProfile* CpuProfiler::StopCollecting() {
  SpinLockHolder lock(&lock_);
  if (!collector_.enabled()) return nullptr;
  DisableHandler();
  return collector_.StopCollecting();
}

bool CpuProfiler::Enabled() {
  SpinLockHolder lock(&lock_);
  return collector_.enabled();
}

void CpuProfiler::GetCurrentState(ProfilerState* state) {
  // Taken as a snapshot under the lock and converted after it is released.
  ProfileData::State data;
  {
    SpinLockHolder lock(&lock_);
    collector_.GetCurrentState(&data);
  }
  memset(state, 0, sizeof(*state));
  state->enabled = data.enabled;
  state->start_time = static_cast<time_t>(data.start_time);
  state->samples_gathered = data.samples_gathered;
  memcpy(state->profile_name, data.profile_name, sizeof(state->profile_name));
}

// Runs in a signal handler and so must not take lock_: the interrupted thread might be holding it.
void CpuProfiler::prof_handler(int, siginfo_t*, void* ucontext, void* arg) {
  auto* profiler = static_cast<CpuProfiler*>(arg);
  if (profiler->filter_ != nullptr &&
      profiler->filter_(profiler->filter_arg_) == 0) {
    return;
  }
  void* stack[ProfileData::kMaxStackDepth];
  // Frame 0 is the interrupted instruction.
  stack[0] = ContextPc(ucontext);
  // Slot 0 is already used, so the walk gets one slot less and the total is depth + 1. Five frames
  // found give a sample of six, and none still gives the interrupted instruction.
  const int depth = absl::GetStackTraceWithContext(
      stack + 1, ProfileData::kMaxStackDepth - 1, 2, ucontext, nullptr);
  profiler->collector_.Add(depth + 1, stack);
}

extern "C" {

int ProfilerStart(const char* file) { return ProfilerStartWithOptions(file, nullptr); }

int ProfilerStartWithOptions(const char* file, const ProfilerOptions* options) {
  absl::MutexLock lock(&instance_mu);
  return Instance()->Start(file, options) ? 1 : 0;
}

int ProfilerStartCollecting(const ProfilerOptions* options) {
  absl::MutexLock lock(&instance_mu);
  return Instance()->StartCollecting(options) ? 1 : 0;
}

void ProfilerStop() {
  absl::MutexLock lock(&instance_mu);
  // Stopping does not create an instance just to find it idle.
  if (instance == nullptr) {
    ABSL_RAW_LOG(WARNING, "ProfilerStop called before ProfilerStart");
    return;
  }
  instance->Stop();
}

ProfileData::CpuProfile* ProfilerStopCollecting() {
  absl::MutexLock lock(&instance_mu);
  if (instance == nullptr) {
    ABSL_RAW_LOG(WARNING, "ProfilerStop called before ProfilerStart");
    return nullptr;
  }
  return instance->StopCollecting();
}

void ProfilerGetCurrentState(ProfilerState* state) {
  absl::MutexLock lock(&instance_mu);
  if (instance == nullptr) {
    // Without an instance the state is all zeros, so enabled reads as 0.
    memset(state, 0, sizeof(*state));
    return;
  }
  instance->GetCurrentState(state);
}

int ProfilingIsEnabledForAllThreads() {
  absl::MutexLock lock(&instance_mu);
  return instance != nullptr && instance->Enabled() ? 1 : 0;
}

void ProfilerRegisterThread() { ProfileHandlerRegisterThread(); }

}  // extern "C"

void RegisterCpuProfiler() {
  const std::string name = base::internal::CpuProfileFileName();
  if (name.empty()) return;
  // A profile that was asked for but cannot be started ends the process instead of running on
  // unprofiled.
  if (!ProfilerStart(name.c_str())) {
    ABSL_RAW_LOG(FATAL, "Can't turn on cpu profiling for '%s': %s\n",
                 name.c_str(), strerror(errno));
  }
}
