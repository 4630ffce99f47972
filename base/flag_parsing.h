// Parsing the process's arguments through Abseil's parser, and applying
// flag settings written as text (strings, flag files, environment
// variables). A text is applied all or nothing: on any error every flag
// goes back to its earlier value.
//
// Flag text: one setting per line, "--name=value" (or "-name=value"; a bare
// "--name" sets a bool true, "--noname" false); "#" starts a comment; a line
// of blank-separated program names opens a section that applies only to
// those programs.
#ifndef BASE_FLAG_PARSING_H_
#define BASE_FLAG_PARSING_H_

#include <string>
#include <vector>

#include "base/commandlineflags.h"

namespace base {
// Leaves only the program name and the positional arguments in the
// caller's vector (moved to its end; *argv points at them).
void ParseCommandLine(int* argc, char*** argv);
}  // namespace base

// With `remove_flags` as base::ParseCommandLine, returning 1; otherwise the
// vector is reordered to program name, flag arguments, positional
// arguments, and the index of the first positional one is returned.
// The first handles the help flags, the second leaves them alone.
int ParseCommandLineFlags(int* argc, char*** argv, bool remove_flags);
int ParseCommandLineNonHelpFlags(int* argc, char*** argv, bool remove_flags);
// Undefined flags are ignored from now on.
void IgnoreUndefinedCommandLineFlags();

// True when every setting succeeded; otherwise nothing changed (or the
// process exits with status 1 when `errors_are_fatal`).
bool ReadFlagsFromString(const std::string& text, const char* program_name,
                         bool errors_are_fatal);
bool ReadFromFlagsFile(const std::string& file_name, const char* program_name,
                       bool errors_are_fatal);
// Appends "--name=value" lines of every flag but "flagfile", after a
// program-name line when `program_name` is given.
bool AppendFlagsIntoFile(const std::string& file_name, const char* program_name);
std::string CommandlineFlagsIntoString();
std::string TheseCommandlineFlagsIntoString(
    const std::vector<CommandLineFlagInfo>& flags);

#endif  // BASE_FLAG_PARSING_H_
