/*
 * Tests flag text, argument vectors and usage output against four flags registered here. The flags
 * are bound to the ow_ variables, so a test can read the result of a parse, or set a value,
 * through plain variables. Flag text is mostly applied in the test process, with a fixture that
 * resets the flags and captures stderr. Parsing an argument vector changes state for the whole
 * process, so that happens in death-test children, which report through their exit status.
 */
#include "base/flag_parsing.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "absl/flags/internal/program_name.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_cat.h"
#include "base/commandlineflags.h"
#include "base/flag_usage.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

bool ow_b = false, ow_b_default = false;
int32_t ow_n = 1, ow_n_default = 1;
int32_t ow_i = 2, ow_i_default = 2;
std::string ow_s = "s", ow_s_default = "s";
// Each registerer gets pointers to the current and the default value. The variables stand above
// the registerers because globals in one file are initialised in order, and the strings must exist
// before a flag refers to them.
FlagRegisterer reg_b("ow_parse_b", "bool", "a bool", __FILE__, &ow_b, &ow_b_default);
FlagRegisterer reg_n("ow_parse_n", "int32", "an int", __FILE__, &ow_n, &ow_n_default);
FlagRegisterer reg_i("ow_parse_i", "int32", "another int", __FILE__, &ow_i,
                     &ow_i_default);
FlagRegisterer reg_s("ow_parse_s", "string", "a string", __FILE__, &ow_s,
                     &ow_s_default);

class FlagTextTest : public testing::Test {
 protected:
  // Reading flag text may set any registered flag (reading written-back text
  // sets them all); put every flag back for the tests that follow.
  absl::FlagSaver saver_;

  // saver_ is constructed before SetUp runs, so it records the values from before this reset and
  // puts those back when the test ends.
  void SetUp() override {
    ow_b = false;
    ow_n = 1;
    ow_i = 2;
    ow_s = "s";
  }
  // Applies `text`, returning the result and what went to stderr.
  bool Apply(const std::string& text, std::string* err) {
    testing::internal::CaptureStderr();
    // Errors are not fatal here, so a refused text returns false and the captured stderr can still
    // be examined.
    const bool ok = ReadFlagsFromString(text, "ignored", false);
    *err = testing::internal::GetCapturedStderr();
    return ok;
  }
};

// One text covers a bare bool, leading blanks with a single dash, a comment, an empty line, and a
// last line without a newline.
TEST_F(FlagTextTest, BoolsIntsAndBareNames) {
  std::string err;
  EXPECT_TRUE(Apply("--ow_parse_b\n  -ow_parse_n=5\n# comment\n\n--ow_parse_i", &err));
  EXPECT_TRUE(ow_b);
  EXPECT_EQ(ow_n, 5);
  EXPECT_EQ(ow_i, 2);  // A bare int32 name changes nothing.
  EXPECT_EQ(err, "");
  EXPECT_TRUE(Apply("--noow_parse_b", &err));
  EXPECT_FALSE(ow_b);
  // Settings are not split at blanks, so the value runs to the end of the line.
  EXPECT_TRUE(Apply("--ow_parse_s=hello world", &err));
  EXPECT_EQ(ow_s, "hello world");
}

// The first line succeeds and sets ow_n to 9 before "many" fails as an int32. Finding 1 again
// shows that settings already applied are rolled back too.
TEST_F(FlagTextTest, ErrorsUndoEverything) {
  std::string err;
  EXPECT_FALSE(Apply("--ow_parse_n=9\n--ow_parse_i=many\n", &err));
  EXPECT_EQ(ow_n, 1);
  EXPECT_EQ(ow_i, 2);
  EXPECT_THAT(err, testing::HasSubstr("ERROR: "));
  EXPECT_THAT(err, testing::HasSubstr(
                       "\nNOTE: command line flags are disabled in this build\n"));
  // "no" before a flag that is not a bool is an unknown name: a warning only.
  EXPECT_TRUE(Apply("--noow_parse_n\n--no_such_flag_here=1\n--ow_parse_n=6", &err));
  // The two unknown names only cause warnings, so the text as a whole succeeds and its last
  // setting stays.
  EXPECT_EQ(ow_n, 6);
  EXPECT_THAT(err, testing::HasSubstr(
                       "ERROR: flag 'noow_parse_n' specified in user-provided "
                       "string does not exist\n"));
  EXPECT_THAT(err, testing::HasSubstr("ERROR: flag 'no_such_flag_here'"));
}

using FlagTextDeathTest = FlagTextTest;

// The 10 comes before any section and applies to everyone. 20 and 40 belong to otherprog and are
// skipped, 30 applies because the full path is the second name on its line, and the bool applies
// through the short name. The suite name ends in DeathTest, which makes GoogleTest run it ahead of
// the other tests.
TEST_F(FlagTextDeathTest, SectionsForOtherPrograms) {
  // In a child: sections match the recorded program name.
  EXPECT_EXIT(
      {
        const char* argv[] = {"/opt/tools/flagtest"};
        base::ResetArgv(1, argv);
        const bool ok = ReadFlagsFromString("--ow_parse_n=10\n"
                              "otherprog\n--ow_parse_n=20\n"
                              "another /opt/tools/flagtest\n--ow_parse_i=30\n"
                              "otherprog\n--ow_parse_i=40\n"
                              "flagtest\n--ow_parse_b\n",
                              nullptr, false);
        exit(ok && ow_n == 10 && ow_i == 30 && ow_b ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(FlagTextTest, FlagsFromTheEnvironment) {
  std::string err;
  // The variable's value is itself the name of an environment flag, which must be refused and not
  // followed.
  setenv("FLAGS_ow_parse_n", "tryfromenv", 1);
  EXPECT_FALSE(Apply("--tryfromenv=ow_parse_n", &err));
  EXPECT_THAT(err, testing::HasSubstr(
                       "ERROR: infinite recursion on environment flag 'tryfromenv'\n"));
  setenv("FLAGS_ow_parse_n", "77", 1);
  EXPECT_TRUE(Apply("--fromenv=ow_parse_n", &err));
  EXPECT_EQ(ow_n, 77);
  // With the variable gone, the two flags differ: tryfromenv accepts its absence and fromenv
  // reports it. Removing it also keeps it away from later tests.
  unsetenv("FLAGS_ow_parse_n");
  EXPECT_TRUE(Apply("--tryfromenv=ow_parse_n", &err));
  EXPECT_FALSE(Apply("--fromenv=ow_parse_n", &err));
  EXPECT_THAT(err, testing::HasSubstr("ERROR: FLAGS_ow_parse_n not found in environment\n"));
  // An unknown name is an error here, although the same name written as a direct setting would
  // only give a warning.
  EXPECT_FALSE(Apply("--fromenv=ow_no_such_flag", &err));
  EXPECT_THAT(err, testing::HasSubstr(
                       "ERROR: Unknown command line flag 'ow_no_such_flag' (via "
                       "--fromenv or --tryfromenv)\n"));
}

// A scratch directory that lives as long as the object; its destructor removes the directory with
// everything in it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp fills in the X characters in place, so the pattern must be a writable array. path_
    // keeps a copy, since the array is gone when the constructor returns.
    char pattern[] = "/tmp/ow_flags_test.XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
  // Replaces the contents of an existing file. The temporary stream is closed at the end of its
  // statement, so the text is on file before the name is returned.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file) << text;
    return file;
  }

 private:
  std::string path_;
};

TEST_F(FlagTextTest, FlagFilesIncludingThemselvesAreRefused) {
  TempDir dir;
  const std::string good = dir.Write("good", "--ow_parse_n=12\n");
  std::string err;
  EXPECT_TRUE(Apply("--flagfile=" + good, &err));
  EXPECT_EQ(ow_n, 12);
  EXPECT_TRUE(ReadFromFlagsFile(good, nullptr, false));

  // Each file has to name the other, so a is first created empty to get its path and is rewritten
  // once b exists.
  const std::string a = dir.Write("a", "");
  const std::string b = dir.Write("b", "--ow_parse_i=5\n--flagfile=" + a + "\n");
  dir.Write("a", "--ow_parse_n=13\n--flagfile=" + b + "\n");
  // Reading a sets ow_n to 13 and opens b, which sets ow_i to 5 and names a again while a is still
  // open. That is the error, and both settings are undone.
  EXPECT_FALSE(Apply("--flagfile=" + a, &err));
  EXPECT_THAT(err, testing::HasSubstr("includes itself"));
  // 12 and not 1: the restore goes back to the values from just before the failed call, and the
  // earlier good file had set 12.
  EXPECT_EQ(ow_n, 12);
  EXPECT_EQ(ow_i, 2);
}

TEST_F(FlagTextTest, FlagsWrittenBack) {
  TempDir dir;
  const std::string file = dir.Write("out", "");
  // Written straight to the variable, without the flag interface; the output must still show 42.
  ow_n = 42;
  ASSERT_TRUE(AppendFlagsIntoFile(file, "flagtest"));
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_THAT(text.str(), testing::StartsWith("flagtest\n"));
  // The newline in front makes sure that the setting stands on a line of its own.
  EXPECT_THAT(text.str(), testing::HasSubstr("\n--ow_parse_n=42\n"));
  EXPECT_THAT(text.str(), testing::Not(testing::HasSubstr("--flagfile=")));
  EXPECT_THAT(CommandlineFlagsIntoString(), testing::HasSubstr("--ow_parse_s=s\n"));
  // Written without a program line, the text reads back.
  const std::string plain = dir.Write("plain", "");
  // A program line would limit the settings to a program called flagtest, and this test would then
  // skip them on reading back.
  ASSERT_TRUE(AppendFlagsIntoFile(plain, nullptr));
  // Changed away from 42, so that finding 42 afterwards can only come from the file.
  ow_n = 1;
  EXPECT_TRUE(ReadFromFlagsFile(plain, nullptr, false));
  EXPECT_EQ(ow_n, 42);
  // The path continues below x, which is a regular file, so the open fails and the function must
  // return false.
  EXPECT_FALSE(AppendFlagsIntoFile(dir.Write("x", "") + "/no/such", nullptr));
}

// In a child: parsing records the argument vector and finalises the flag
// registry for the whole process.
void ParseAndCheckOrder() {
  // Writable arrays, because argv holds char*. The exit statuses 1 to 5 in this function tell
  // which check failed.
  char a0[] = "prog", a1[] = "pos1", a2[] = "--ow_parse_n=3", a3[] = "pos2",
       a4[] = "--ow_parse_b";
  char* args[] = {a0, a1, a2, a3, a4};
  int argc = 5;
  char** argv = args;
  // prog and the two flag arguments fill slots 0 to 2, so the first positional argument is at
  // index 3.
  if (ParseCommandLineNonHelpFlags(&argc, &argv, false) != 3) exit(1);
  if (argc != 5 || std::vector<std::string>(argv, argv + argc) !=
                       std::vector<std::string>{"prog", "--ow_parse_n=3",
                                                "--ow_parse_b", "pos1", "pos2"}) {
    exit(2);
  }
  if (ow_n != 3 || !ow_b) exit(3);
  // A new array over the same strings, since the first call has reordered `args` in place.
  char* again[] = {a0, a1, a2, a3, a4};
  argc = 5;
  argv = again;
  if (ParseCommandLineFlags(&argc, &argv, true) != 1) exit(4);
  // Two of the five arguments are positional, so the shortened vector starts at 5 - 2 - 1 = 2
  // within the caller's array.
  if (argv != again + 2 || std::vector<std::string>(argv, argv + argc) !=
                               std::vector<std::string>{"prog", "pos1", "pos2"}) {
    exit(5);
  }
  exit(0);
}

TEST(ParseCommandLineDeathTest, ReordersOrRemovesFlags) {
  EXPECT_EXIT(ParseAndCheckOrder(), testing::ExitedWithCode(0), "");
}

// Parses "prog --ow_not_defined=1 x"; exits with the remaining count.
void ParseWithUndefinedFlag() {
  // `args` points into the strings of `words`, so `words` must not change or go out of scope while
  // the vector is in use.
  std::vector<std::string> words = {"prog", "--ow_not_defined=1", "x"};
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  int argc = 3;
  char** argv = args.data();
  ParseCommandLineFlags(&argc, &argv, true);
  exit(argc);
}

// By default the undefined flag ends the child with status 1 inside the parse. Once such flags are
// ignored, prog and x remain and the status is 2. Ignoring cannot be switched off again, so it is
// switched on in a child.
TEST(ParseCommandLineDeathTest, UndefinedFlags) {
  EXPECT_EXIT(ParseWithUndefinedFlag(), testing::ExitedWithCode(1),
              "ow_not_defined");
  EXPECT_EXIT(
      {
        IgnoreUndefinedCommandLineFlags();
        ParseWithUndefinedFlag();
      },
      testing::ExitedWithCode(2), "");
}

TEST(FlagUsageTest, FileNamesAndHelpFilters) {
  // Of two zandro3/ directories the later one marks where the kept part begins. Without one, just
  // the leading slashes go, which leaves nothing of "///".
  EXPECT_EQ(CleanFileName("/src/zandro3/base/zandro3/util/x.cc"), "util/x.cc");
  EXPECT_EQ(CleanFileName("///base/x.cc"), "base/x.cc");
  EXPECT_EQ(CleanFileName("///"), "");
  // The cases below are judged against the short name P, which also heads the version text. A
  // match needs P, P-main or P_main as the start of the last path component with a dot right after
  // it, so "P" and "dir/P-main" fail for lack of the dot and "Pa.cc" for the extra letter.
  absl::flags_internal::SetProgramInvocationName("/usr/bin/P");
  struct Case {
    const char* file;
    bool want;
  } cases[] = {{"dir/P.cc", true},     {"P-main.x", true}, {"a\\P_main.y", true},
               {"P", false},           {"Pa", false},      {"Pa.cc", false},
               {"dir/P-main", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ContainsHelpshortFlags(c.file), c.want) << c.file;
  }
  const std::string version = VersionString();
  EXPECT_THAT(version, testing::StartsWith("P\n"));
  EXPECT_THAT(version, testing::HasSubstr("\nBuilt by "));
  EXPECT_THAT(version, testing::HasSubstr("\nBuilt with --verifiable=false\n"));
  EXPECT_THAT(version, testing::Not(testing::HasSubstr("Built from")));
  EXPECT_THAT(version, testing::EndsWith("\n"));
}

TEST(FlagUsageTest, UsagePrinters) {
  testing::internal::CaptureStdout();
  // The restriction goes by the file that defines a flag. The ow_ flags were registered with this
  // file's __FILE__, while flagfile is defined elsewhere and must not be listed.
  ShowUsageWithFlagsRestrict("prog", "flag_parsing_test");
  const std::string restricted = testing::internal::GetCapturedStdout();
  EXPECT_THAT(restricted, testing::HasSubstr("-ow_parse_n (an int)"));
  EXPECT_THAT(restricted, testing::Not(testing::HasSubstr("-flagfile")));
  testing::internal::CaptureStdout();
  ShowUsageWithFlags("prog");
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::AllOf(testing::HasSubstr("-ow_parse_s"),
                             testing::HasSubstr("-flagfile")));
  // Runs in the test process itself, so a call that printed help and exited would end the whole
  // test run.
  HandleCommandLineHelpFlags();  // No help flag set: returns.
}

// Covers the layout of one flag's help. A newline in the description continues on a line indented
// by six blanks, and a number is shown without quotes.
TEST(FlagUsageTest, DescribeOneFlag) {
  CommandLineFlagInfo info;
  info.name = "size";
  info.type = "int32";
  info.description = "first line\nsecond line";
  info.default_value = "3";
  info.current_value = "3";
  EXPECT_EQ(DescribeOneFlag(info),
            "    -size (first line\n      second line) type: int32 default: 3\n");

  // "    -name (" and the 30 w take 41 columns; a blank and the 60 x would make 102, so the line
  // breaks at that blank. String values are quoted, and "currently" appears because is_default is
  // false.
  info.name = "name";
  info.type = "string";
  info.description = std::string(30, 'w') + " " + std::string(60, 'x') + " tail";
  info.default_value = "d";
  info.current_value = "c";
  info.is_default = false;
  EXPECT_EQ(DescribeOneFlag(info),
            "    -name (" + std::string(30, 'w') + "\n      " +
                std::string(60, 'x') + " tail)\n      type: string default: \"d\" "
                "currently: \"c\"\n");

  // 100 characters without a blank offer no place to break, so the description moves whole to its
  // own line. The text after its newline then starts at the margin, without the usual indent.
  info.description = std::string(100, 'z') + "\nafter";
  info.is_default = true;
  EXPECT_EQ(DescribeOneFlag(info),
            "    -name\n      (" + std::string(100, 'z') +
                "\nafter)\n      type: string default: \"d\"\n");
}

}  // namespace
