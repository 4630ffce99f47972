/*
 * Applies flag settings from an argument vector or from text. The vector entry points share
 * ParseImpl, which lets Abseil parse and then rearranges the caller's array itself. Text goes
 * through ReadFlagsFromString: it takes a Snapshot, lets a FlagParser apply the settings line by
 * line, descending into flag files and environment variables, and judges the collected errors only
 * at the end. Settings therefore take effect while the text is still being read, and a failure is
 * undone afterwards by restoring the snapshot.
 */
#include "base/flag_parsing.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "absl/flags/commandlineflag.h"
#include "absl/flags/flag.h"
#include "absl/flags/internal/commandlineflag.h"
#include "absl/flags/internal/parse.h"
#include "absl/flags/internal/private_handle_accessor.h"
#include "absl/flags/reflection.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/flag_usage.h"
#include "base/logging.h"
#include "base/logging_glue.h"

using absl::flags_internal::PrivateHandleAccessor;

namespace {

// Read by both ParseImpl and ReadFlagsFromString at the time they run, so it has to be set before
// the parse it should affect. Nothing here clears it again.
std::atomic<bool> ignore_undefined_flags{false};

// With `error_level` set, the first 255 characters also become the job status; plain warnings go
// to stderr alone.
void ReportError(bool error_level, const std::string& text) {
  fputs(text.c_str(), stderr);
  fflush(stderr);
  if (error_level) SetJobStatus(text.substr(0, 255).c_str());
}

// A file that cannot be opened or read ends the process with status 1 right here, so a caller that
// gets a string back has the complete contents.
std::string ReadFileIntoString(const std::string& name) {
  FILE* fp = fopen(name.c_str(), "r");
  if (fp == nullptr) {
    perror(name.c_str());
    exit(1);
  }
  std::string out;
  char buffer[8092];
  // A short count from fread means end of file or an error, and ferror tells them apart. 10000
  // bytes arrive as 8092 and then 1908; a file of exactly 8092 bytes takes a second read that
  // returns 0.
  for (;;) {
    const size_t n = fread(buffer, 1, sizeof(buffer), fp);
    out.append(buffer, n);
    if (n < sizeof(buffer)) {
      if (ferror(fp)) {
        perror(name.c_str());
        exit(1);
      }
      break;
    }
  }
  fclose(fp);
  return out;
}

// Also false for a name that is no flag, so it can be asked about a guess such as the rest of a
// name after "no".
bool IsBoolFlag(absl::string_view name) {
  CommandLineFlagInfo info;
  return GetCommandLineFlagInfo(std::string(name).c_str(), &info) &&
         info.type == "bool";
}

// One parser serves a text and everything that text pulls in, so errors from nested flag files and
// from the environment gather in the same map.
class FlagParser {
 public:
  std::string ProcessOptionsFromString(const std::string& text,
                                       const std::string& source);
  void ProcessFromenv(const std::vector<std::string>& names, bool missing_is_error);
  // Error texts by flag name, and names that were not flags.
  std::map<std::string, std::string> errors;
  // Filled by ProcessFromenv alone, and just the keys matter. An unknown name written directly in
  // the text is a warning and does not get here.
  std::map<std::string, std::string> undefined;

 private:
  std::string ProcessSingleOption(absl::CommandLineFlag* flag,
                                  const std::string& value);
  bool ProgramMatches(absl::string_view name);

  // Flag files being read, innermost last, to refuse a file that includes
  // itself.
  std::vector<std::string> open_files_;
};

// Plain string equality with the full or the short invocation name; wildcards have no special
// meaning.
bool FlagParser::ProgramMatches(absl::string_view name) {
  if (name == base::ProgramInvocationName() ||
      name == base::ProgramInvocationShortName()) {
    return true;
  }
  // Patterns are not supported in this build.
  LOG(INFO) << "MatchPath called when not supported";
  LOG(INFO) << "MatchPath called when not supported";
  return false;
}

// Settings ahead of the first program-name line apply to every program, because section_matches
// starts out true. Leading blanks are dropped but trailing ones stay part of the value. Returns
// one "name set to value" line for each setting that succeeded, nested files included.
std::string FlagParser::ProcessOptionsFromString(const std::string& text,
                                                 const std::string& source) {
  std::string result;
  bool in_section = false;
  bool section_matches = true;
  bool previous_was_names = false;
  for (absl::string_view line : absl::StrSplit(text, '\n')) {
    while (!line.empty() && isspace(static_cast<unsigned char>(line.front()))) {
      line.remove_prefix(1);
    }
    if (line.empty() || line.front() == '#') continue;
    if (line.front() != '-') {
      // A names line that follows a setting starts a new section, while one that follows another
      // names line extends it: "p1", "p2", "--x=1" on three lines gives x to both programs. Blank
      // and comment lines are skipped earlier, so they do not split a list of names.
      if (!previous_was_names || !in_section) section_matches = false;
      in_section = true;
      previous_was_names = true;
      for (absl::string_view name : absl::StrSplit(line, ' ')) {
        if (ProgramMatches(name)) section_matches = true;
      }
      continue;
    }
    previous_was_names = false;
    if (!section_matches) continue;
    line.remove_prefix(1);
    if (!line.empty() && line.front() == '-') line.remove_prefix(1);
    // The first "=" ends the name, so "--s=a=b" sets s to "a=b". Without one, substr takes the
    // whole rest of the line as the name.
    const size_t eq = line.find('=');
    const std::string name(line.substr(0, eq));
    const bool has_value = eq != absl::string_view::npos;
    std::string value = has_value ? std::string(line.substr(eq + 1)) : "";

    absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
    // The "no" form is tried only when no flag has the full name, so a flag whose own name begins
    // with "no" is found as itself.
    if (flag == nullptr && absl::StartsWith(name, "no") &&
        IsBoolFlag(name.substr(2))) {
      flag = absl::FindCommandLineFlag(name.substr(2));
      value = "0";
    } else if (flag != nullptr && !has_value) {
      // A bare name says nothing about a flag that is not a bool: the line is passed over without
      // an error and the flag keeps its value.
      if (!IsBoolFlag(name)) continue;
      value = "1";
    }
    if (flag == nullptr) {
      // The message is cut to fit the buffer if the name is long. It is printed at once and not
      // added to `errors`, so an unknown name does not make the text fail.
      char message[256];
      snprintf(message, sizeof(message),
               "ERROR: flag '%s' specified in %s does not exist\n",
               name.c_str(), source.c_str());
      ReportError(false, message);
      continue;
    }
    // A retired flag is still found by name, so an old setting for it is accepted quietly and has
    // no effect.
    if (flag->IsRetired()) continue;
    result += ProcessSingleOption(flag, value);
  }
  return result;
}

// Sets one flag and then acts on the three flags that bring in more settings. On failure the
// message is stored under the flag's name, replacing an earlier one for that flag, and the result
// is empty.
std::string FlagParser::ProcessSingleOption(absl::CommandLineFlag* flag,
                                            const std::string& value) {
  std::string error;
  const std::string name(flag->Name());
  if (!PrivateHandleAccessor::ParseFrom(
          *flag, value, absl::flags_internal::SET_FLAGS_VALUE,
          absl::flags_internal::kProgrammaticChange, error)) {
    errors[name] = absl::StrCat("ERROR: ", error,
                                absl::EndsWith(error, "\n") ? "" : "\n");
    return "";
  }
  std::string result = absl::StrCat(name, " set to ", flag->CurrentValue(), "\n");
  if (name == "flagfile") {
    // The list is copied before the flag is cleared, because a nested file may set flagfile again
    // while this list is still being walked.
    const std::vector<std::string> files = absl::GetFlag(FLAGS_flagfile);
    // Handled here: Abseil's own parser must not read the files again.
    absl::SetFlag(&FLAGS_flagfile, {});
    for (const std::string& file : files) {
      char resolved[PATH_MAX];
      // realpath makes different spellings of one file, such as a relative path or a symbolic
      // link, compare equal. If it fails, the name as written serves as the key.
      const std::string key =
          realpath(file.c_str(), resolved) != nullptr ? resolved : file;
      // Only files still being read are refused. If a includes b and b includes a, the stack is
      // {a, b} when a turns up again; two files that each include c one after the other are fine,
      // since c has been popped by then.
      if (std::find(open_files_.begin(), open_files_.end(), key) !=
          open_files_.end()) {
        errors["flagfile"] += absl::StrCat(
            "ERROR: flag file '", file, "' includes itself\n");
        continue;
      }
      open_files_.push_back(key);
      result += ProcessOptionsFromString(ReadFileIntoString(file), file);
      open_files_.pop_back();
    }
  } else if (name == "fromenv") {
    const std::vector<std::string> names = absl::GetFlag(FLAGS_fromenv);
    absl::SetFlag(&FLAGS_fromenv, {});
    ProcessFromenv(names, true);
  } else if (name == "tryfromenv") {
    const std::vector<std::string> names = absl::GetFlag(FLAGS_tryfromenv);
    absl::SetFlag(&FLAGS_tryfromenv, {});
    ProcessFromenv(names, false);
  }
  return result;
}

// For "port" this reads the variable FLAGS_port. An unset variable is an error for fromenv and is
// skipped for tryfromenv; an unknown flag is an error for both, and is also noted in `undefined`
// so that it can be forgiven later.
void FlagParser::ProcessFromenv(const std::vector<std::string>& names,
                                bool missing_is_error) {
  for (const std::string& name : names) {
    absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
    if (flag == nullptr) {
      errors[name] = absl::StrCat(
          "ERROR: Unknown command line flag '", name,
          "' (via --fromenv or --tryfromenv)\n");
      undefined[name] = "";
      continue;
    }
    const char* value = getenv(("FLAGS_" + name).c_str());
    if (value != nullptr) {
      // These two values would send the lookup back to the environment, so they are refused
      // instead of being stored.
      if (strcmp(value, "fromenv") == 0 || strcmp(value, "tryfromenv") == 0) {
        errors[name] = absl::StrCat("ERROR: infinite recursion on environment flag '",
                                    value, "'\n");
      } else if (!flag->IsRetired()) {
        ProcessSingleOption(flag, value);
      }
    } else if (missing_is_error) {
      errors[name] = absl::StrCat("ERROR: FLAGS_", name, " not found in environment\n");
    }
  }
}

// A snapshot of every flag, restored unless dropped.
class Snapshot {
 public:
  // A flag whose state cannot be saved yields null and is left out, so Restore() does not touch
  // it.
  Snapshot() {
    for (const auto& entry : absl::GetAllFlags()) {
      if (auto state = PrivateHandleAccessor::SaveState(*entry.second)) {
        states_.push_back(std::move(state));
      }
    }
  }
  // Has to be called explicitly; destroying a Snapshot leaves the flags as they are.
  void Restore() {
    for (const auto& state : states_) state->Restore();
  }

 private:
  std::vector<std::unique_ptr<absl::flags_internal::FlagStateInterface>> states_;
};

// The usage configuration is installed before parsing, since Abseil may print help during the
// parse. The arguments are recorded before the array is rearranged below, so SetArgv sees them in
// their first order.
int ParseImpl(int* argc, char*** argv, bool handle_help, bool remove_flags) {
  InstallFlagsUsageConfig();
  base::SetArgv(*argc, *argv);
  const std::vector<char*> kept = absl::flags_internal::ParseCommandLineImpl(
      *argc, *argv, absl::flags_internal::ArgvListAction::kRemoveParsedArgs,
      handle_help ? absl::flags_internal::UsageFlagsAction::kHandleUsage
                  : absl::flags_internal::UsageFlagsAction::kIgnoreUsage,
      ignore_undefined_flags.load()
          ? absl::flags_internal::OnUndefinedFlag::kIgnoreUndefined
          : absl::flags_internal::OnUndefinedFlag::kAbortIfUndefined);
  // kept: program name, then the positional arguments in order.
  const std::set<char*> positional(kept.begin() + 1, kept.end());
  // Arguments are told apart by pointer and not by text, so a positional "3" is not confused with
  // the "3" in "--n 3". What Abseil did not keep counts as a flag argument, in its original order.
  std::vector<char*> others;
  for (int i = 1; i < *argc; ++i) {
    if (positional.count((*argv)[i]) == 0) others.push_back((*argv)[i]);
  }
  char* program = (*argv)[0];
  const int npos = static_cast<int>(kept.size()) - 1;
  // For {prog, pos1, --n=3, pos2, --b} npos is 2, so start is *argv + 2 and the array's last three
  // slots become prog, pos1, pos2. Overwriting slots loses nothing, because `program` and `kept`
  // hold their own copies of the pointers.
  if (remove_flags) {
    // Program name and positional arguments at the end of the array.
    char** start = *argv + (*argc - npos - 1);
    start[0] = program;
    std::copy(kept.begin() + 1, kept.end(), start + 1);
    *argv = start;
    *argc = npos + 1;
    return 1;
  }
  // The same example becomes prog, --n=3, --b, pos1, pos2 with index 3 returned. These are the
  // same pointers in a new order, so *argc stays as it was.
  int i = 0;
  (*argv)[i++] = program;
  for (char* arg : others) (*argv)[i++] = arg;
  const int first_positional = i;
  for (auto it = kept.begin() + 1; it != kept.end(); ++it) (*argv)[i++] = *it;
  return first_positional;
}

// Writes the form ProcessOptionsFromString reads, with an explicit value for bools too.
std::string FlagLines(const std::vector<CommandLineFlagInfo>& flags) {
  std::string out;
  for (const CommandLineFlagInfo& f : flags) {
    absl::StrAppend(&out, "--", f.name, "=", f.current_value, "\n");
  }
  return out;
}

}  // namespace

namespace base {

void ParseCommandLine(int* argc, char*** argv) {
  ParseImpl(argc, argv, /*handle_help=*/true, /*remove_flags=*/true);
}

}  // namespace base

int ParseCommandLineFlags(int* argc, char*** argv, bool remove_flags) {
  return ParseImpl(argc, argv, /*handle_help=*/true, remove_flags);
}

int ParseCommandLineNonHelpFlags(int* argc, char*** argv, bool remove_flags) {
  return ParseImpl(argc, argv, /*handle_help=*/false, remove_flags);
}

void IgnoreUndefinedCommandLineFlags() { ignore_undefined_flags.store(true); }

// The program name argument is not used: sections are matched against the recorded invocation
// name. The snapshot must be taken before the parser changes the first flag.
bool ReadFlagsFromString(const std::string& text, const char*,
                         bool errors_are_fatal) {
  Snapshot snapshot;
  FlagParser parser;
  parser.ProcessOptionsFromString(text, "user-provided string");
  // Runs after the whole text has been applied, so a help flag set by the text can end the process
  // here, before errors are reported.
  HandleCommandLineHelpFlags();
  // undefok is read after parsing, so the text may set it itself. It forgives names recorded as
  // undefined, not bad values for flags that exist.
  for (const std::string& name : absl::GetFlag(FLAGS_undefok)) {
    if (parser.undefined.count(name) > 0 || parser.undefined.count("no" + name) > 0) {
      parser.errors[name].clear();
      parser.errors["no" + name].clear();
    }
  }
  if (ignore_undefined_flags.load()) {
    for (const auto& entry : parser.undefined) parser.errors[entry.first].clear();
  }
  // Success means that the joined messages are empty, so entries cleared above no longer count
  // although their keys remain. The messages come out sorted by flag name, not in the order of the
  // text.
  std::string report;
  for (const auto& entry : parser.errors) report += entry.second;
  if (report.empty()) return true;
  report += "NOTE: command line flags are disabled in this build\n";
  ReportError(true, report);
  if (errors_are_fatal) exit(1);
  snapshot.Restore();
  return false;
}

// The outer file is not on the parser's stack of open files. If it names itself in flagfile it is
// therefore read a second time, and the inclusion is refused one level further down.
bool ReadFromFlagsFile(const std::string& file_name, const char* program_name,
                       bool errors_are_fatal) {
  return ReadFlagsFromString(ReadFileIntoString(file_name), program_name,
                             errors_are_fatal);
}

// The program line opens a section, so the settings apply on reading back only to a program of
// that name; pass null for settings meant for everyone.
bool AppendFlagsIntoFile(const std::string& file_name, const char* program_name) {
  FILE* fp = fopen(file_name.c_str(), "a");
  if (fp == nullptr) return false;
  if (program_name != nullptr) fprintf(fp, "%s\n", program_name);
  std::vector<CommandLineFlagInfo> flags;
  GetAllFlags(&flags);
  flags.erase(std::remove_if(flags.begin(), flags.end(),
                             [](const CommandLineFlagInfo& f) {
                               // The flags already hold what the flag files set, so writing
                               // flagfile too would load those files again on reading back.
                               return f.name == "flagfile";
                             }),
              flags.end());
  fputs(FlagLines(flags).c_str(), fp);
  fclose(fp);
  return true;
}

// Unlike AppendFlagsIntoFile, this keeps flagfile in the list.
std::string CommandlineFlagsIntoString() {
  std::vector<CommandLineFlagInfo> flags;
  GetAllFlags(&flags);
  return FlagLines(flags);
}

std::string TheseCommandlineFlagsIntoString(
    const std::vector<CommandLineFlagInfo>& flags) {
  return FlagLines(flags);
}
