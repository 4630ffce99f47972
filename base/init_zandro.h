// Process initialisation: the one call a program's main makes to bring the
// base runtime up (start time, command line, logging, start-up report,
// priority, page locking, terminate handler, the "module" initialisers),
// and the checks for code that runs before it has finished.
//
//   int main(int argc, char** argv) {
//     InitZandro(argv[0], &argc, &argv, /*remove_flags=*/true);
//     ...
//   }
#ifndef BASE_INIT_ZANDRO_H_
#define BASE_INIT_ZANDRO_H_

#include <cstdint>
#include <string>

#include "base/failure_signal_handler.h"
#include "base/runtime_flag.h"

namespace base {
extern RuntimeFlag<std::string> FLAGS_chroot;
extern RuntimeFlag<std::string> FLAGS_uid;
// "=uid": the same as FLAGS_uid.
extern RuntimeFlag<std::string> FLAGS_gid;
extern RuntimeFlag<std::string> FLAGS_data_version;
extern RuntimeFlag<int32_t> FLAGS_nice_priority_level;
extern RuntimeFlag<int32_t> FLAGS_temp_bad_calls_before_init_zandro_returns_action;
extern RuntimeFlag<int32_t>
    FLAGS_temp_grandfathered_bad_calls_before_init_zandro_returns_action;

class InitZandroState {
 public:
  // Blocks until initialisation is done.
  static void Wait();
};

namespace process_state {
extern const NotificationMessage kInitZandroDone;
}  // namespace process_state

namespace internal {
bool IsValidMlockStyle(const std::string& style);
// Step 14: the style from ZANDRO_MLOCK_HINT when none is set, validated,
// then the pages it asks for locked.
void ApplyMlockStyle();

// An early-call table entry: a name and the action for its calls (0
// nothing, 1 info, 2 error, other fatal), reported at most once.
struct EarlyCallEntry {
  const char* name;
  int16_t action;
  bool reported;
};
// The embedding process's tables (sorted by name; empty in this build).
void SetEarlyCallTables(EarlyCallEntry* initializers, int num_initializers,
                        EarlyCallEntry* restricted, int num_restricted,
                        EarlyCallEntry* functions, int num_functions);
int InitZandroFindWhitelistEntryForTest(const char* kind,
                                        const char* initializer_name);
}  // namespace internal
}  // namespace base

void InitZandro(const char* usage, int* argc, char*** argv, bool remove_flags);
void InitZandroExceptChangeRootAndUser(const char* usage, int* argc,
                                       char*** argv, bool remove_flags);

// The local time of initialisation, ctime form without the newline.
const char* GetStartTime();
// Reports the chroot, user and group flags; changes nothing here.
void ChangeRootAndUser();

class InitDoneHook {
 public:
  // Called once initialisation is done; set at most once, not null.
  static void Set(void (*hook)());
};

// Reports a call of `kind` made before InitZandro finished.
void CheckInitZandroIsDone(const char* kind);
void AssertInitZandroIsDone();
void AssertMainHasStarted();
bool DebugOnlyMainHasNotFinished();
void SetMainHasStarted();
void SetMainHasFinished();

// Writes "Unhandled exception:" and the stack, then the previous handler.
void ZandroTerminateHandler();

#endif  // BASE_INIT_ZANDRO_H_
