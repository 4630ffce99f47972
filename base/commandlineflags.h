#ifndef BASE_COMMANDLINEFLAGS_H_
#define BASE_COMMANDLINEFLAGS_H_

// Flags of the older style (a variable for the current value, one for the
// default, a type name and a help text) registered with Abseil's flag
// registry, so that its parser, help output and lookups see them like any
// other flag; the older query and set functions; validators; retired flags;
// and the storage of the process's argument vector.
//
// Flags registered after Abseil's registry was finalised (by the first
// command-line parse) are not found by name: register at load time.

#include <cstdint>
#include <string>
#include <vector>

#include "absl/flags/commandlineflag.h"
#include "absl/strings/string_view.h"
#include "base/runtime_flag.h"

struct CommandLineFlagInfo {
  std::string name;
  std::string type;
  std::string description;
  std::string current_value;
  std::string default_value;
  std::string filename;
  bool has_validator_fn = false;
  bool is_default = true;
  const void* flag_ptr = nullptr;  // current storage; null for Abseil flags
};

// 0 set the value, 1 set only while the flag has its default, 2 set the
// default.
enum FlagSettingMode {
  SET_FLAGS_VALUE = 0,
  SET_FLAG_IF_DEFAULT = 1,
  SET_FLAGS_DEFAULT = 2,
};

// Registers an older-style flag. `type` is one of "bool", "int32", "int64",
// "uint64", "double", "string" (taken after its last ':'); the storages must
// hold values of that type and outlive the process. An unknown type is a
// debug-fatal error and gives a flag that can neither parse nor print.
class FlagRegisterer {
 public:
  FlagRegisterer(const char* name, const char* type, const char* help,
                 const char* filename, void* current_storage,
                 void* default_storage);
};

// Validators, found by the address of the flag's current storage. False
// (with a warning) when no flag has that storage or a different validator
// is already set; the same validator again succeeds.
bool RegisterFlagValidator(const bool* flag,
                           bool (*validate_fn)(const char*, bool));
bool RegisterFlagValidator(const int32_t* flag,
                           bool (*validate_fn)(const char*, int32_t));
bool RegisterFlagValidator(const int64_t* flag,
                           bool (*validate_fn)(const char*, int64_t));
bool RegisterFlagValidator(const uint64_t* flag,
                           bool (*validate_fn)(const char*, uint64_t));
bool RegisterFlagValidator(const double* flag,
                           bool (*validate_fn)(const char*, double));
bool RegisterFlagValidator(const std::string* flag,
                           bool (*validate_fn)(const char*,
                                               const std::string&));

// Sets a flag by name through Abseil; "" on failure, else the name,
// " set to ", the new current value and a newline.
std::string SetCommandLineOptionWithMode(const char* name, const char* value,
                                         FlagSettingMode mode);
std::string SetCommandLineOption(const char* name, const char* value);

// False for "", an unknown name or a retired flag.
bool GetCommandLineFlagInfo(const char* name, CommandLineFlagInfo* info);
// Fatal when the flag is not found.
CommandLineFlagInfo GetCommandLineFlagInfoOrDie(const char* name);
// Every non-retired flag, sorted by file name, then name.
void GetAllFlags(std::vector<CommandLineFlagInfo>* flags);

// Orders infos by file name, then flag name.
struct FilenameFlagnameLess {
  bool operator()(const CommandLineFlagInfo& a,
                  const CommandLineFlagInfo& b) const;
};

// A registered flag of either style.
class CommandLineFlagHolder {
 public:
  explicit CommandLineFlagHolder(absl::CommandLineFlag* flag) : flag_(flag) {}
  // False for Abseil flags, else whether a validator is set.
  bool HasValidatorFn() const;

 private:
  absl::CommandLineFlag* flag_;
};

namespace base {

// Retired flags: accepted and ignored when given, never listed. They return
// true so that they can initialise a static.
bool RetiredFlag_bool(const char* name);
bool RetiredFlag_int32(const char* name);
bool RetiredFlag_int64(const char* name);
bool RetiredFlag_uint64(const char* name);
bool RetiredFlag_double(const char* name);
bool RetiredFlag_string(const char* name);

bool SpecifiedOnCommandLine(absl::string_view name);

// Argument vector: the first SetArgv wins; ResetArgv always replaces it.
void SetArgv(int argc, const char* const* argv);
void ResetArgv(int argc, const char* const* argv);
const std::vector<std::string>& GetArgvs();
// The arguments joined by single blanks ("" before SetArgv).
const std::string& GetArgv();
// The program name ("UNKNOWN" before SetArgv).
const char* GetArgv0();
const char* ProgramInvocationName();
// The program name after its last '/'.
const char* ProgramInvocationShortName();
// The sum of the command line's bytes as unsigned values.
uint32_t GetArgvSum();

// Mutex checks: invariant checking on every change, and the deadlock
// detection mode (0 or less ignore, 1 report, above 1 abort).
extern RuntimeFlag<bool> FLAGS_synch_check_invariants;
extern RuntimeFlag<int32_t> FLAGS_synch_deadlock_detection;

namespace internal {
// The Abseil deadlock mode for a value of synch_deadlock_detection:
// 0 ignore, 1 report, 2 abort.
int DeadlockDetectionMode(int32_t value);
}  // namespace internal

}  // namespace base

#endif  // BASE_COMMANDLINEFLAGS_H_
