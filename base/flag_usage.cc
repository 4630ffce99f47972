/*
 * Supplies the callbacks that shape the program's help and version output, and prints that help.
 * InstallFlagsUsageConfig hands Abseil the file filters, the path cleaner and the version text;
 * the filters work on the path of the file that defines a flag. ContainsHelppackageFlags builds on
 * ContainsHelpshortFlags: the directories of the program's main files, plus the one named by the
 * build target, become a set that is computed on first use and kept. HandleCommandLineHelpFlags
 * may end the process. DescribeOneFlag stands apart and formats one flag as folded text.
 */
#include "base/flag_usage.h"

#include <cstdlib>
#include <iostream>
#include <set>
#include <vector>

#include "absl/flags/internal/program_name.h"
#include "absl/flags/internal/usage.h"
#include "absl/flags/usage.h"
#include "absl/flags/usage_config.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "base/build_data.h"

namespace {

absl::string_view BaseName(absl::string_view file) {
  const size_t slash = file.find_last_of("/\\");
  return slash == absl::string_view::npos ? file : file.substr(slash + 1);
}

// The file name up to and including its last separator.
absl::string_view DirName(absl::string_view file) {
  const size_t slash = file.find_last_of("/\\");
  return slash == absl::string_view::npos ? absl::string_view()
                                          : file.substr(0, slash + 1);
}

// Built once, on first use, so flags registered after that add no directories. The set is
// allocated and not freed, which leaves it usable during static destruction.
const std::set<std::string>& PackageDirectories() {
  static const std::set<std::string>* dirs = [] {
    auto* out = new std::set<std::string>;
    const absl::string_view target = base::build_data::kTargetName;
    // A target "//tools/sync:main" gives "tools/sync/". The added slash keeps the prefix test from
    // also accepting "tools/sync2/".
    if (absl::StartsWith(target, "//")) {
      const absl::string_view rest = target.substr(2);
      out->insert(absl::StrCat(rest.substr(0, rest.find(':')), "/"));
    }
    std::vector<CommandLineFlagInfo> flags;
    GetAllFlags(&flags);
    for (const CommandLineFlagInfo& f : flags) {
      if (ContainsHelpshortFlags(f.filename)) {
        out->insert(std::string(DirName(f.filename)));
      }
    }
    return out;
  }();
  return *dirs;
}

}  // namespace

std::string CleanFileName(absl::string_view path) {
  // The last match counts, and 9 is the length of "/zandro3/": "/home/zandro3/base/a.cc" becomes
  // "base/a.cc".
  const size_t root = path.rfind("/zandro3/");
  if (root != absl::string_view::npos) path = path.substr(root + 9);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(path);
}

bool ContainsHelpshortFlags(absl::string_view file) {
  const absl::string_view base = BaseName(file);
  const std::string program = absl::flags_internal::ShortProgramInvocationName();
  // For the program "sync", "sync.cc" and "sync_main.cc" pass, while "sync_util.cc" has the prefix
  // but fails the suffix test.
  if (!absl::StartsWith(base, program)) return false;
  const absl::string_view rest = base.substr(program.size());
  return absl::StartsWith(rest, ".") || absl::StartsWith(rest, "-main.") ||
         absl::StartsWith(rest, "_main.");
}

bool ContainsHelppackageFlags::operator()(absl::string_view file) const {
  const absl::string_view dir = DirName(file);
  for (const std::string& candidate : PackageDirectories()) {
    // A main file recorded without a directory yields an empty candidate, which matches every
    // file.
    if (candidate.empty() || absl::StartsWith(dir, candidate)) return true;
  }
  return false;
}

std::string VersionString() {
  namespace bd = base::build_data;
  std::string out = absl::StrCat(absl::flags_internal::ShortProgramInvocationName(),
                                 "\n", bd::kTimestamp, "\nBuilt by ", bd::kBuilder,
                                 "\nBuilt as ", bd::kTargetName);
  // An empty client or label leaves its whole line out.
  if (bd::kClient[0] != '\0') absl::StrAppend(&out, "\nBuilt from ", bd::kClient);
  if (bd::kLabel[0] != '\0') absl::StrAppend(&out, "\nBuild label: ", bd::kLabel);
  absl::StrAppend(&out, "\nBuild tool: ", bd::kTool, "\nBuild target ",
                  bd::kTargetName, "\nBuilt with --verifiable=",
                  bd::kVerifiable ? "true" : "false", "\nBuild FDO type: ",
                  bd::kFdoType, "\nBuild LTO type: ", bd::kLtoType,
                  "\nNo package version information is available.", "\n");
  return out;
}

void InstallFlagsUsageConfig() {
  absl::FlagsUsageConfig config;
  config.contains_helpshort_flags = &ContainsHelpshortFlags;
  config.contains_help_flags = ContainsHelppackageFlags();
  config.contains_helppackage_flags = ContainsHelppackageFlags();
  config.version_string = &VersionString;
  config.normalize_filename = &CleanFileName;
  absl::SetFlagsUsageConfig(config);
}

std::string DescribeOneFlag(const CommandLineFlagInfo& info) {
  constexpr size_t kWidth = 79;
  const std::string indent = "\n      ";
  const std::string first = absl::StrCat("    -", info.name, " (", info.description, ")");
  std::string out;
  absl::string_view rest = first;
  size_t column = 0;
  bool first_line = true;
  while (!rest.empty()) {
    if (!first_line) {
      out += indent;
      column = 6;
    }
    first_line = false;
    // The first line starts at column 0 and has room for 79 characters; later lines start after
    // six blanks and have room for 73.
    const size_t room = kWidth - column;
    const size_t newline = rest.find('\n');
    // A newline that falls within the line forces a break there and is itself dropped. One further
    // on has to wait until the text before it has been folded.
    if (newline != absl::string_view::npos && newline <= room) {
      out.append(rest.data(), newline);
      column += newline;
      rest.remove_prefix(newline + 1);
      continue;
    }
    if (rest.size() <= room) {
      out.append(rest.data(), rest.size());
      column += rest.size();
      break;
    }
    // Break after the last white space that keeps the line within width.
    size_t cut = absl::string_view::npos;
    // The scan starts at index room, one past the last character that fits, because a blank there
    // still lets exactly room characters stay on the line.
    for (size_t i = room + 1; i-- > 0;) {
      if (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) {
        cut = i;
        break;
      }
    }
    if (cut == absl::string_view::npos || cut == 0) {
      // One word longer than a line: the rest goes unbroken.
      out.append(rest.data(), rest.size());
      column += rest.size();
      break;
    }
    out.append(rest.data(), cut);
    column += cut;
    rest.remove_prefix(cut);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
      rest.remove_prefix(1);
    }
  }
  auto add_piece = [&](const std::string& piece) {
    // The 1 is the joining blank. At column 14 an 11-character piece ends at column 26 and stays;
    // at column 70 it would end at 82, so it moves to a new line.
    if (column + piece.size() + 1 < 80) {
      out += " ";
      column += 1;
    } else {
      out += indent;
      column = 6;
    }
    out += piece;
    column += piece.size();
  };
  // Only string values are quoted, so an empty string default shows as a pair of quotes.
  const bool quoted = info.type == "string";
  auto value = [quoted](const std::string& v) {
    return quoted ? absl::StrCat("\"", v, "\"") : v;
  };
  if (!info.type.empty()) add_piece(absl::StrCat("type: ", info.type));
  add_piece(absl::StrCat("default: ", value(info.default_value)));
  if (!info.is_default) add_piece(absl::StrCat("currently: ", value(info.current_value)));
  out += "\n";
  return out;
}

void ShowUsageWithFlags(const char*) {
  absl::flags_internal::FlagsHelp(std::cout, "",
                                  absl::flags_internal::HelpFormat::kHumanReadable,
                                  absl::ProgramUsageMessage());
}

void ShowUsageWithFlagsRestrict(const char*, const char* restrict) {
  absl::flags_internal::FlagsHelp(std::cout, restrict,
                                  absl::flags_internal::HelpFormat::kHumanReadable,
                                  absl::ProgramUsageMessage());
}

void HandleCommandLineHelpFlags() {
  const int status =
      absl::flags_internal::HandleUsageFlags(std::cout, absl::ProgramUsageMessage());
  // -1 means that no help flag asked for output and the program goes on; another value is the exit
  // status.
  if (status != -1) exit(status);
}
