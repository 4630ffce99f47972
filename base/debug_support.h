// Handing a dying process to a debugger, limiting the address space to a
// fraction of physical memory, and the kernel version.
#ifndef BASE_DEBUG_SUPPORT_H_
#define BASE_DEBUG_SUPPORT_H_

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "base/runtime_flag.h"

namespace base {
// The debugger command: words separated by blanks, run without a shell.
// Tokens: %% a percent sign, %f /proc/<pid>/exe, %p the process id, %w the
// invoker name. Set in code only.
extern RuntimeFlag<std::string> FLAGS_debugger_command;
// The parent stops itself (SIGSTOP) for the debugger to continue it.
extern RuntimeFlag<bool> FLAGS_debugger_stop_self;

// Lets the failure handler take its debugger command from the environment
// variable ZANDRO_DEBUG_ON_FAILURE (off until called).
void EnableDebuggerFromEnvironment();
}  // namespace base

// The invoker name of the failure handler.
extern const char kFailureSignalHandlerInvoker[];

// Starts the configured debugger on this process, if any.
void InvokeDebugger(const char* invoker_name);
// Starts `command` on this process and waits for it to attach or end.
void InvokeDebuggerWithCommand(const char* invoker_name, const char* command);

// Limits the address space to `fraction` (>= 0.01) of physical memory,
// staggered by process id when asked; the setrlimit result. Sets nothing
// (and answers 0) when the physical memory size is unknown.
int LimitPhysicalMemory(double fraction, bool stagger);
// The soft address-space limit; 0 when it cannot be read.
int64_t GetPhysicalMemoryLimit();

struct KernelVersion {
  int32_t major = -1;
  int32_t minor = -1;
  int32_t revision = -1;
  int32_t build = -1;
  int32_t build_sub = -1;
};

namespace base {
namespace internal {

inline constexpr char kDefaultKernelVersionString[] =
    "<The kernel version is not available on this platform>";

struct KernelVersionInfo {
  std::string text = kDefaultKernelVersionString;
  KernelVersion version;
};

// Expands the tokens of `command`; false (with the message) on an unknown
// token, a trailing "%" or a result beyond 1024 bytes.
bool ExpandDebuggerCommand(const char* command, const char* invoker_name,
                           pid_t pid, std::string* out, std::string* error);
// The debugger child: expands and runs `command`; exits 1 on failure.
[[noreturn]] void RunDebuggerChild(const char* command,
                                   const char* invoker_name, pid_t pid);
// The stagger factor for process id `pid`.
double MemoryLimitStagger(pid_t pid);

bool ParseKernelVersionString(const std::string& text, KernelVersion* out);
// The default info for an empty path; fatal when the file cannot be read.
KernelVersionInfo* ReadAndParseKernelVersionString(const char* path);
const KernelVersionInfo& GetKernelVersionInfo();
bool GetKernelVersionIfValid(const KernelVersionInfo& info, KernelVersion* out);

}  // namespace internal
}  // namespace base

bool GetKernelVersion(KernelVersion* out);
std::string GetKernelVersionString();

#endif  // BASE_DEBUG_SUPPORT_H_
