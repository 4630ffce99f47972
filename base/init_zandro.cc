/*
 * Runs process start-up in a fixed order and answers calls made before it has ended.
 * InitZandroImpl moves init_zandro_state from before to running to done: it parses flags, starts
 * logging, handles help, reports the environment, adjusts priority and memory locking, then runs
 * the "module" initialisers, the hook and the notification for waiters. state_lock guards that
 * state and the hook. CheckInitZandroIsDone reads the state and, when it is not done, picks a log
 * level from two flags and the early-call tables, which reported_mu guards. ZandroTerminateHandler
 * takes over for uncaught exceptions once start-up installs it.
 */
#include "base/init_zandro.h"

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <set>

#include "absl/base/const_init.h"
#include "absl/base/internal/spinlock.h"
#include "absl/debugging/symbolize.h"
#include "absl/flags/usage.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/build_data.h"
#include "base/commandlineflags.h"
#include "base/cpu_profiler.h"
#include "base/debug_support.h"
#include "base/flag_parsing.h"
#include "base/flag_usage.h"
#include "base/initializer.h"
#include "base/logging.h"
#include "base/logging_glue.h"
#include "base/mlock.h"
#include "base/port_util.h"
#include "base/stacktrace.h"
#include "base/sysinfo.h"

// InitZandroImpl requires these two by hand, one just before and one after flag parsing; their
// bodies stand at the end of the file.
extern ZandroInitializer zandro_initializer_module_command_line_flags_parsing;
extern ZandroInitializer zandro_initializer_module_command_line_flags_parsed;

namespace base {

RuntimeFlag<std::string> FLAGS_chroot("");
RuntimeFlag<std::string> FLAGS_uid("");
RuntimeFlag<std::string> FLAGS_gid("=uid");
RuntimeFlag<std::string> FLAGS_data_version("");
RuntimeFlag<int32_t> FLAGS_nice_priority_level(0);
// Applies to early calls that match no table entry; the default 3 makes them fatal.
RuntimeFlag<int32_t> FLAGS_temp_bad_calls_before_init_zandro_returns_action(3);
// -1 leaves each table entry's own action in force; another value replaces it for all entries.
RuntimeFlag<int32_t>
    FLAGS_temp_grandfathered_bad_calls_before_init_zandro_returns_action(-1);

namespace process_state {
const NotificationMessage kInitZandroDone{"InitZandro done"};
}  // namespace process_state

namespace {

enum { BEFORE_INIT_ZANDRO = 0, RUNNING_INIT_ZANDRO = 1, INIT_ZANDRO_DONE = 2 };

ABSL_CONST_INIT absl::base_internal::SpinLock state_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
int init_zandro_state = BEFORE_INIT_ZANDRO;
void (*init_done_hook)() = nullptr;
char start_time[64];

// Each is true just around the point where InitZandroImpl requires the matching initialiser, whose
// CHECK uses it to refuse a Require made at another time.
std::atomic<bool> doing_command_line_flags_parsing{false};
std::atomic<bool> after_command_line_flags_parsing{false};

std::terminate_handler previous_terminate = nullptr;

// The notification is allocated and not freed, so threads still waiting at exit do not see it
// destroyed.
absl::Notification& DoneNotification() {
  static auto* done = new absl::Notification;
  return *done;
}

// Refers to arrays owned by the caller of SetEarlyCallTables. With the default size 0, Find
// returns null without touching entries.
struct EarlyCallTable {
  internal::EarlyCallEntry* entries = nullptr;
  int size = 0;
};
EarlyCallTable initializer_table, restricted_table, function_table;
ABSL_CONST_INIT absl::Mutex reported_mu(absl::kConstInit);

// Binary search over the half-open range [lo, hi), so entries must be sorted in strcmp order; in
// an unsorted table a name that is present can be missed.
internal::EarlyCallEntry* Find(const EarlyCallTable& table, const char* name) {
  int lo = 0, hi = table.size;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int c = strcmp(table.entries[mid].name, name);
    if (c == 0) return &table.entries[mid];
    if (c < 0) lo = mid + 1; else hi = mid;
  }
  return nullptr;
}

bool RestrictedKind(const char* kind) {
  return strcmp(kind, "RPC") == 0 || strcmp(kind, "Lissom") == 0;
}

// The caller holds reported_mu, since the tables and the returned entry are shared. When several
// running initialisers have entries, the last one in the set's string order wins.
internal::EarlyCallEntry* FindEntry(const char* kind,
                                    const std::set<std::string>& running) {
  const EarlyCallTable& table =
      RestrictedKind(kind) ? restricted_table : initializer_table;
  internal::EarlyCallEntry* found = nullptr;
  for (const std::string& name : running) {
    if (internal::EarlyCallEntry* e = Find(table, name.c_str())) found = e;
  }
  // The stack trace is taken only if no initialiser matched and there are function entries. The
  // first entry whose name occurs anywhere in the trace wins, so table order matters here.
  if (found == nullptr && !RestrictedKind(kind) && function_table.size > 0) {
    const std::string trace = CurrentStackTrace();
    for (int i = 0; i < function_table.size; ++i) {
      if (trace.find(function_table.entries[i].name) != std::string::npos) {
        return &function_table.entries[i];
      }
    }
  }
  return found;
}

void InitZandroImpl(const char* usage, int* argc, char*** argv,
                    bool remove_flags, bool change_root_and_user) {
  absl::InitializeSymbolizer((*argv)[0]);
  SetMainHasStarted();
  int previous_init_zandro_state;
  {
    // Reading and replacing the state in one locked step lets just one of two racing callers see
    // BEFORE_INIT_ZANDRO. The CHECK follows after the lock is released, so failure logging does
    // not run with the spinlock held.
    absl::base_internal::SpinLockHolder lock(&state_lock);
    previous_init_zandro_state = init_zandro_state;
    init_zandro_state = RUNNING_INIT_ZANDRO;
  }
  CHECK(previous_init_zandro_state == BEFORE_INIT_ZANDRO)
      << previous_init_zandro_state;
  if (usage != nullptr && usage[0] != '\0') absl::SetProgramUsageMessage(usage);

  internal::StartUpWallTimer();
  const time_t now = time(nullptr);
  char buffer[64];
  CHECK(buffer == ctime_r(&now, buffer));
  const size_t len = strlen(buffer);
  CHECK(len > 0);
  // ctime_r ends its text with a newline, which len - 1 drops: the usual 25 characters are copied
  // as 24.
  snprintf(start_time, sizeof(start_time), "%.*s", static_cast<int>(len - 1), buffer);

  const char* test_tmpdir = getenv("TEST_TMPDIR");
  if (test_tmpdir != nullptr && test_tmpdir[0] != '\0') {
    // Set before parsing, so a datadir given on the command line is applied later and replaces
    // this one.
    SetCommandLineOption("datadir", test_tmpdir);
  }

  doing_command_line_flags_parsing.store(true);
  zandro_initializer_module_command_line_flags_parsing.Require();
  doing_command_line_flags_parsing.store(false);
  ParseCommandLineNonHelpFlags(argc, argv, remove_flags);
  base_logging::MarkFlagsParsed();

  base_raw_logging::InitRawLog();
  base_logging::Initialize();
  // Comes after logging is set up and may exit, in which case none of the steps below run.
  HandleCommandLineHelpFlags();
  InvokeDebugger("InitZandro");

  after_command_line_flags_parsing.store(true);
  zandro_initializer_module_command_line_flags_parsed.Require();
  after_command_line_flags_parsing.store(false);

  // Read after parsing, so the command line can set it.
  const bool silent = FLAGS_silent_init.Get();
  if (!silent) LOG(INFO) << GetKernelVersionString();

  const int nice_level = FLAGS_nice_priority_level.Get();
  if (nice_level != 0) {
    // nice can return -1 as a valid new level, so errno is cleared first and only -1 together with
    // a set errno counts as failure.
    errno = 0;
    if (nice(nice_level) == -1 && errno != 0) {
      LOG(FATAL) << "Error : " << strerror(errno) << "\n"
                 << "Could not change the nice priority level by " << nice_level;
    }
    if (!silent) LOG(INFO) << "Changed the nice priority level by " << nice_level;
  }

  if (change_root_and_user) ChangeRootAndUser();
  internal::ApplyMlockStyle();

  if (!silent) {
    LOG(INFO) << "Command line arguments:";
    const std::vector<std::string>& args = GetArgvs();
    for (size_t i = 0; i < args.size(); ++i) {
      LOG(INFO) << "argv[" << i << "]: '" << args[i] << "'";
    }
    LOG(INFO) << "Process id " << getpid();
    std::string cwd;
    if (GetCurrentDirectory(&cwd)) {
      LOG(INFO) << "Current working directory " << cwd;
    } else {
      LOG(WARNING) << "getcwd() failed: " << strerror(errno);
    }
    LOG(INFO) << "Current timezone is "
              << absl::FormatTime("%Z (currently UTC %Ez)", absl::Now(),
                                  absl::LocalTimeZone());
    LOG(INFO) << build_data::kTimestamp;
    LOG(INFO) << " at " << build_data::kBuilder;
    LOG(INFO) << " as " << build_data::kTargetName;
    LOG(INFO) << " for " << "x86_64-linux";
    if (build_data::kClient[0] != '\0') LOG(INFO) << " from " << build_data::kClient;
    if (build_data::kLabel[0] != '\0') {
      LOG(INFO) << "Build label: " << build_data::kLabel;
    }
    LOG(INFO) << "Build tool: " << build_data::kTool;
    LOG(INFO) << "Build target: " << build_data::kTargetName;
  }

  previous_terminate = std::set_terminate(&ZandroTerminateHandler);

  FlushLogFiles(0);
  RegisterCpuProfiler();
  ProfilerRegisterThread();

  // The state is still RUNNING_INIT_ZANDRO here, so a module initialiser that reaches
  // CheckInitZandroIsDone is treated as an early call.
  ZandroInitializer::RunInitializers("module");

  FLAGS_silent_init.Set(false);
  atexit(&SetMainHasFinished);
  void (*hook)();
  {
    // A hook must be set before this point to be run. It is called after the lock is released,
    // because the spinlock is not reentrant and the hook may itself reach CheckInitZandroIsDone.
    absl::base_internal::SpinLockHolder lock(&state_lock);
    init_zandro_state = INIT_ZANDRO_DONE;
    hook = init_done_hook;
  }
  if (hook != nullptr) hook();
  process_state::ReportChange(&process_state::kInitZandroDone, nullptr);
  // Last, so that Wait() returns only after the hook has run and the state change has been
  // reported.
  DoneNotification().Notify();
}

}  // namespace

void InitZandroState::Wait() { DoneNotification().WaitForNotification(); }

namespace internal {

bool IsValidMlockStyle(const std::string& style) {
  for (const char* valid : {"", "all", "executable", "executable-hot",
                            "executable-all", "none", "startup"}) {
    if (style == valid) return true;
  }
  return false;
}

void ApplyMlockStyle() {
  std::string style = FLAGS_mlock_style.Get();
  const char* hint = getenv("ZANDRO_MLOCK_HINT");
  // The environment counts just when the flag is empty. The hint is stored in the flag before
  // validation, and a bad one is cleared again below.
  if (style.empty() && hint != nullptr && hint[0] != '\0') {
    style = hint;
    FLAGS_mlock_style.Set(style);
  }
  if (!IsValidMlockStyle(style)) {
    LOG(ERROR) << "invalid mlock_style value: must be '', 'none', 'startup', "
               << "'all', 'executable', 'executable-all', or 'executable-hot', "
               << " not: '" << style << "'";
    FLAGS_mlock_style.Set("");
    return;
  }
  // The remaining valid styles, such as "all" and "startup", lock nothing in this method.
  if (style == "executable" || style == "executable-hot") {
    LockHotExecutablePages();
  } else if (style == "executable-all") {
    LockAllExecutablePages();
  }
}

void SetEarlyCallTables(EarlyCallEntry* initializers, int num_initializers,
                        EarlyCallEntry* restricted, int num_restricted,
                        EarlyCallEntry* functions, int num_functions) {
  // Only the pointers are stored, so the arrays must outlive their use here and stay writable for
  // the reported marks.
  absl::MutexLock lock(&reported_mu);
  initializer_table = {initializers, num_initializers};
  restricted_table = {restricted, num_restricted};
  function_table = {functions, num_functions};
}

int InitZandroFindWhitelistEntryForTest(const char* kind,
                                        const char* initializer_name) {
  const EarlyCallTable& table =
      RestrictedKind(kind) ? restricted_table : initializer_table;
  const EarlyCallEntry* e = Find(table, initializer_name);
  return e == nullptr ? -1 : e->action;
}

}  // namespace internal
}  // namespace base

void InitZandro(const char* usage, int* argc, char*** argv, bool remove_flags) {
  base::InitZandroImpl(usage, argc, argv, remove_flags, true);
}

void InitZandroExceptChangeRootAndUser(const char* usage, int* argc,
                                       char*** argv, bool remove_flags) {
  base::InitZandroImpl(usage, argc, argv, remove_flags, false);
}

const char* GetStartTime() { return base::start_time; }

void ChangeRootAndUser() {
  const bool silent = base::FLAGS_silent_init.Get();
  const std::string chroot_dir = base::FLAGS_chroot.Get();
  if (!chroot_dir.empty() && !silent) {
    VLOG(1) << "Running on " << "Quorlin" << ".  No attempt to chroot to "
            << chroot_dir;
  }
  // The substitution is written back to the flag, even when silent: with uid "bob", gid becomes
  // "bob" and no longer follows later changes of uid.
  if (base::FLAGS_gid.Get() == "=uid") base::FLAGS_gid.Set(base::FLAGS_uid.Get());
  const std::string gid = base::FLAGS_gid.Get();
  if (!gid.empty() && !silent) {
    VLOG(1) << "Running on " << "Quorlin" << ".  No attempt to change to group "
            << gid;
  }
  const std::string uid = base::FLAGS_uid.Get();
  if (!uid.empty() && !silent) {
    VLOG(1) << "Running on " << "Quorlin" << ".  No attempt to setuid to user "
            << uid;
  }
}

void InitDoneHook::Set(void (*initializer)()) {
  CHECK(initializer != nullptr);
  void (*previous_phantom_init)();
  {
    absl::base_internal::SpinLockHolder lock(&base::state_lock);
    previous_phantom_init = base::init_done_hook;
    // The first hook stays in place when a second is offered; the CHECK below then fails outside
    // the lock.
    if (previous_phantom_init == nullptr) base::init_done_hook = initializer;
  }
  CHECK(previous_phantom_init == nullptr)
      << "InitDoneHook::Set() called twice";
}

void CheckInitZandroIsDone(const char* kind) {
  {
    absl::base_internal::SpinLockHolder lock(&base::state_lock);
    if (base::init_zandro_state == base::INIT_ZANDRO_DONE) return;
  }
  const int grandfathered =
      base::FLAGS_temp_grandfathered_bad_calls_before_init_zandro_returns_action.Get();
  const int bad = base::FLAGS_temp_bad_calls_before_init_zandro_returns_action.Get();
  // With both actions 0 no call can be reported, so the lookup and the stack trace are skipped.
  if (grandfathered == 0 && bad == 0) return;
  std::set<std::string> running;
  ZandroInitializerGetModuleRunning(&running);
  int action = bad;
  base::internal::EarlyCallEntry* entry;
  {
    absl::MutexLock lock(&base::reported_mu);
    entry = base::FindEntry(kind, running);
    if (entry != nullptr) {
      if (entry->reported) {
        action = 0;
      } else {
        // With the default flags, an entry with action 2 logs one error and then stays silent,
        // while a call without an entry keeps action 3 and is fatal. The mark is set even if the
        // chosen action is 0.
        action = grandfathered != -1 ? grandfathered : entry->action;
        entry->reported = true;
      }
    }
  }
  if (action == 0) return;
  // The text is built and logged after reported_mu is released, so logging code that comes back to
  // this check does not deadlock.
  std::string text = absl::StrCat(kind, ": InitZandro() has not finished yet.  ",
                                  "Initializers running: { ");
  for (const std::string& name : running) absl::StrAppend(&text, name, " ");
  absl::StrAppend(&text, " }   ");
  if (entry != nullptr) absl::StrAppend(&text, "grandfathered: ", entry->name, "  ");
  text += CurrentStackTrace();
  if (action == 1) {
    LOG(INFO) << text;
  } else if (action == 2) {
    LOG(ERROR) << text;
  } else {
    LOG(FATAL) << text;
  }
}

void AssertInitZandroIsDone() {}
void AssertMainHasStarted() {}
bool DebugOnlyMainHasNotFinished() { return true; }

void SetMainHasStarted() {
  absl::base_internal::SpinLockHolder lock(&base::state_lock);
}

void SetMainHasFinished() {
  absl::base_internal::SpinLockHolder lock(&base::state_lock);
}

void ZandroTerminateHandler() {
  static const char kText[] = "Unhandled exception:\n";
  // Writes straight to the descriptor, without the logging layer or an allocation. The - 1 leaves
  // out the terminating NUL, so 21 bytes go out.
  ssize_t ignored = write(STDERR_FILENO, kText, sizeof(kText) - 1);
  (void)ignored;
  DumpStackTrace(1, &DebugWriteToStderr, nullptr);
  base_logging::logging_internal::suppress_sigabort_trace.store(true);
  // previous_terminate is null unless InitZandroImpl has installed this handler. The abort below
  // covers that case as well as a previous handler that returns.
  if (base::previous_terminate != nullptr) base::previous_terminate();
  abort();
}

// Marks the point just before parsing: the CHECK passes while InitZandroImpl holds the matching
// mark true.
REGISTER_MODULE_INITIALIZER(command_line_flags_parsing, {
  CHECK(base::doing_command_line_flags_parsing.load())
      << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsing): "
         "InitZandro does it for you.";
});

REGISTER_MODULE_INITIALIZER(command_line_flags_parsed, {
  CHECK(base::after_command_line_flags_parsing.load())
      << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsed): "
         "InitZandro does it for you.";
});
