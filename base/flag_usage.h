// What the flag layer tells Abseil's help machinery (short-help and
// package-help flags, file-name display, version text) and the older help
// printers.
#ifndef BASE_FLAG_USAGE_H_
#define BASE_FLAG_USAGE_H_

#include <string>

#include "absl/strings/string_view.h"
#include "base/commandlineflags.h"

// Sets Abseil's usage configuration to the functions below.
void InstallFlagsUsageConfig();

// Drops everything up to the last "/zandro3/", then leading slashes.
std::string CleanFileName(absl::string_view path);
// The flags of the program's own main files: base name P.*, P-main.*,
// P_main.* for the short program name P.
bool ContainsHelpshortFlags(absl::string_view file);
// Flags under the program's package directories.
struct ContainsHelppackageFlags {
  bool operator()(absl::string_view file) const;
};
// Program name and the build's recorded data.
std::string VersionString();

// The help entry of one flag, folded to 79 columns.
std::string DescribeOneFlag(const CommandLineFlagInfo& info);

void ShowUsageWithFlags(const char* program);
void ShowUsageWithFlagsRestrict(const char* program, const char* restrict);
// Prints help and exits when a help flag is set.
void HandleCommandLineHelpFlags();

#endif  // BASE_FLAG_USAGE_H_
