/*
 * Starts a debugger on the running process, caps its address space and parses kernel version text.
 * InvokeDebugger picks the command and InvokeDebuggerWithCommand forks: the child expands the
 * tokens and replaces itself with the command, while the parent polls until it is attached to or
 * the child ends. The memory limit is computed from PhysicalMem(). Version text is parsed once
 * into a record kept for the whole process, which the public getters read.
 */
#include "base/debug_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/logging.h"
#include "base/sysinfo.h"

namespace base {

RuntimeFlag<std::string> FLAGS_debugger_command("");
RuntimeFlag<bool> FLAGS_debugger_stop_self(false);

namespace {
// Off by default, so the environment variable has no effect until EnableDebuggerFromEnvironment()
// is called.
std::atomic<bool> debugger_from_environment{false};
}  // namespace

void EnableDebuggerFromEnvironment() { debugger_from_environment.store(true); }

namespace internal {

bool ExpandDebuggerCommand(const char* command, const char* invoker_name,
                           pid_t pid, std::string* out, std::string* error) {
  constexpr size_t kMax = 1024;
  out->clear();
  for (const char* p = command; *p != '\0'; ++p) {
    if (*p != '%') {
      out->push_back(*p);
    } else if (p[1] == '\0') {
      *error = "Unexpected trailing '%'\n";
      return false;
    } else {
      ++p;
      switch (*p) {
        case '%': out->push_back('%'); break;
        case 'f': absl::StrAppend(out, "/proc/", pid, "/exe"); break;
        case 'p': absl::StrAppend(out, pid); break;
        case 'w': out->append(invoker_name); break;
        default:
          *error = absl::StrCat("Unknown token '%", std::string(1, *p), "'\n");
          return false;
      }
    }
    // Checked after each token, so the longest accepted result has 1023 characters and the text
    // cannot grow far beyond the cap.
    if (out->size() >= kMax) {
      *error = "Debugger command too long\n";
      return false;
    }
  }
  return true;
}

void RunDebuggerChild(const char* command, const char* invoker_name, pid_t pid) {
  std::string expanded, error;
  if (!ExpandDebuggerCommand(command, invoker_name, pid, &expanded, &error)) {
    fputs(error.c_str(), stderr);
    // _exit skips the exit handlers and stdio buffers that the forked child inherited from its
    // parent, which would otherwise run or be written twice.
    _exit(1);
  }
  // Words of the command become the arguments; no shell interprets them.
  std::vector<std::string> words =
      absl::StrSplit(expanded, absl::ByAnyChar(" \t\n"), absl::SkipEmpty());
  if (words.empty()) _exit(1);
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here on.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Returns only on failure; on success the debugger's program has replaced this one.
  execvp(argv[0], argv.data());
  perror("exec (debugger)");
  _exit(1);
}

double MemoryLimitStagger(pid_t pid) {
  // Spreads the limits of processes started with the same fraction: process 6 gets 0.9, process 8
  // keeps 1.0.
  switch (pid % 4) {
    case 1: return 0.95;
    case 2: return 0.9;
    case 3: return 0.85;
    default: return 1.0;
  }
}

}  // namespace internal
}  // namespace base

const char kFailureSignalHandlerInvoker[] = "FailureSignalHandler";

void InvokeDebugger(const char* invoker_name) {
  CHECK(invoker_name != nullptr);
  std::string command = base::FLAGS_debugger_command.Get();
  // Compares addresses, not text: only a caller passing the kFailureSignalHandlerInvoker array
  // itself reaches the environment variable. A configured command takes precedence.
  if (command.empty() && invoker_name == kFailureSignalHandlerInvoker &&
      base::debugger_from_environment.load()) {
    const char* env = getenv("ZANDRO_DEBUG_ON_FAILURE");
    if (env != nullptr && env[0] != '\0') {
      char buffer[1024];
      // The doubled percent signs leave "%f %p" in the command, to be expanded later in the child:
      // "gdb" becomes "gdb %f %p".
      snprintf(buffer, sizeof(buffer), "%s %%f %%p", env);
      command = buffer;
    }
  }
  if (command.empty()) return;
  InvokeDebuggerWithCommand(invoker_name, command.c_str());
}

void InvokeDebuggerWithCommand(const char* invoker_name, const char* command) {
  const pid_t self = getpid();
  const pid_t child = fork();
  if (child < 0) {
    perror("fork (debugger)");
    return;
  }
  // RunDebuggerChild does not return, so everything below runs in the parent only. The parent's id
  // is passed because getpid() in the child would name the child.
  if (child == 0) base::internal::RunDebuggerChild(command, invoker_name, self);

  // This text anywhere in the command makes the parent carry on at once, without waiting or
  // stopping.
  if (strstr(command, "INVOKE_DEBUGGER_WAIT_FOR_ATTACH=0") != nullptr) return;
  if (base::FLAGS_debugger_stop_self.Get() && !isatty(STDIN_FILENO)) {
    kill(self, SIGSTOP);
  }
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child runs and leaves status at 0, so the loop can also watch
    // for an attached debugger. After an attach, the exit check below sees 0 and adds no delay.
    const pid_t result = waitpid(child, &status, WNOHANG);
    VLOG(1) << "child_id " << result << ", exit_status " << status;
    const bool attached = IsDebuggerAttached();
    VLOG(1) << "done " << attached;
    if (attached || result == child || (result < 0 && errno != EINTR)) break;
    usleep(100 * 1000);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    fprintf(stderr,
            "Debugger (pid=%d) exited with status=%d\nYou have %d seconds to "
            "re-attach to pid=%d\n",
            child, WEXITSTATUS(status), 60, self);
    sleep(60);
  }
}

int LimitPhysicalMemory(double fraction, bool stagger) {
  CHECK(fraction >= 0.01);
  const double factor = stagger ? base::internal::MemoryLimitStagger(getpid()) : 1.0;
  const int64_t physical = PhysicalMem();
  if (physical <= 0) {
    // A limit of zero would make every allocation fail.
    LOG(WARNING) << "Physical memory size unknown; no memory limit set.";
    return 0;
  }
  // For example, 8000000000 bytes with fraction 0.5 and factor 0.9 give a limit of 3600000000.
  int64_t limit = static_cast<int64_t>(fraction * physical * factor);
  if (sizeof(rlim_t) < 8 && limit >= (int64_t{1} << 31)) {
    LOG(WARNING) << "Memory limit requested (" << limit
                 << ") exceed the maximum possible (due rlimit structure). ";
    limit = static_cast<int64_t>(factor * 2147483647);
    LOG(WARNING) << "Enforcing limit of " << limit << " instead.";
  }
  struct rlimit rl;
  // The hard limit is lowered too, so an unprivileged process cannot raise it again.
  rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(limit);
  return setrlimit(RLIMIT_AS, &rl);
}

int64_t GetPhysicalMemoryLimit() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) != 0) return 0;
  return static_cast<int64_t>(rl.rlim_cur);
}

namespace base {
namespace internal {

bool ParseKernelVersionString(const std::string& text, KernelVersion* out) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return false;
  // The version starts after the last blank before the first period: in "Linux version 4.14.116"
  // the period is at 15, the blank at 13, and the scan begins at 14.
  const size_t blank = text.rfind(' ', dot);
  if (blank == std::string::npos) return false;
  int major = -1, minor = -1, revision = -1;
  const int n = sscanf(text.c_str() + blank + 1, "%d.%d.%d", &major, &minor,
                       &revision);
  // sscanf counts the numbers it read: "3.10 (b)" yields two, and the revision becomes 0.
  if (n == 3) {
    if (major < 0 || minor < 0 || revision < 0) return false;
  } else if (n == 2) {
    if (major < 0 || minor < 0) return false;
    revision = 0;
  } else {
    return false;
  }
  // Stored before the build is examined, so a bad build returns false with these three already
  // set.
  out->major = major;
  out->minor = minor;
  out->revision = revision;
  const size_t hash = text.find('#', blank + 1);
  if (hash == std::string::npos) return true;
  const char* build = text.c_str() + hash + 1;
  // These builds carry no number; build becomes 0 and build_sub keeps its value.
  if (strncmp(build, "DEV", 3) == 0 || strncmp(build, "gg", 2) == 0) {
    out->build = 0;
    return true;
  }
  int b = 0, sub = 0;
  // Tries the longer form first: "#7.3" gives 7 and 3, while "#1 SMP" reads one number here and
  // falls through to the next scan.
  if (sscanf(build, "%d.%d", &b, &sub) == 2) {
    out->build = b;
    out->build_sub = sub;
    return true;
  }
  if (sscanf(build, "%d", &b) == 1) {
    out->build = b;
    out->build_sub = 0;
    return true;
  }
  LOG(WARNING) << "Unknown kernel patch version " << build;
  return false;
}

KernelVersionInfo* ReadAndParseKernelVersionString(const char* path) {
  auto* info = new KernelVersionInfo;
  if (path == nullptr || path[0] == '\0') return info;
  FILE* fp = fopen(path, "r");
  CHECK(fp != nullptr) << "Failed to open " << path << ": " << strerror(errno);
  constexpr int kBufferSize = 1024;
  char buffer[kBufferSize];
  // Reads the first line only, at most 1023 characters, and keeps its newline; an empty file is
  // fatal.
  CHECK(fgets(buffer, kBufferSize, fp) != nullptr)
      << "Failed to read kernel version string from " << path;
  fclose(fp);
  info->text = buffer;
  if (!ParseKernelVersionString(info->text, &info->version)) {
    // Parsing may have filled some fields before failing. Resetting them restores major to -1,
    // which GetKernelVersionIfValid takes as "unknown".
    info->version = KernelVersion();
    LOG(WARNING) << "Failed to parse version string read from " << path << ": "
                 << info->text;
  }
  return info;
}

// Not read on this platform.
constexpr char kKernelVersionPath[] = "";

const KernelVersionInfo& GetKernelVersionInfo() {
  // Initialised on first use and never deleted, so the returned reference stays valid through
  // process exit.
  static const KernelVersionInfo* info =
      ReadAndParseKernelVersionString(kKernelVersionPath);
  return *info;
}

bool GetKernelVersionIfValid(const KernelVersionInfo& info, KernelVersion* out) {
  if (info.version.major < 0) return false;
  *out = info.version;
  return true;
}

}  // namespace internal
}  // namespace base

bool GetKernelVersion(KernelVersion* out) {
  return base::internal::GetKernelVersionIfValid(
      base::internal::GetKernelVersionInfo(), out);
}

std::string GetKernelVersionString() {
  return base::internal::GetKernelVersionInfo().text;
}
