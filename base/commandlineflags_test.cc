/*
 * Checks looking up, setting, validating, snapshotting and listing flags, plus the stored argument
 * vector and the deadlock detection setting. Flags are process-wide globals, so the fixture's
 * saver undoes a test's changes to them. Typical checks write through SetCommandLineOption() or
 * ParseFrom(), then compare the C++ variable with what CommandLineFlagInfo reports. Checks that
 * end the process, or need process-wide state no earlier test has touched, run in a child and
 * report through its exit code or error output.
 */
#include "base/commandlineflags.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/internal/private_handle_accessor.h"
#include "absl/flags/reflection.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Flags of the older style, registered at load time under unique names.
#define TEST_FLAG(cpptype, type, name, value)                              \
  cpptype FLAGS_##name = value;                                            \
  cpptype FLAGS_default_##name = value;                                    \
  const FlagRegisterer name##_registerer("cmdtest_" #name, type,           \
                                         "help of " #name, "dir/flags.cc", \
                                         &FLAGS_##name, &FLAGS_default_##name)

// Here the macro yields FLAGS_b, FLAGS_default_b and b_registerer, with the flag named cmdtest_b.
// Initialization within one file runs in order of definition, so both variables hold their values
// before the registerer takes their addresses.
TEST_FLAG(bool, "bool", b, false);
TEST_FLAG(int32_t, "int32", n, 5);
TEST_FLAG(int32_t, "int32", direct, 5);
TEST_FLAG(int32_t, "int32", ifdefault, 5);
TEST_FLAG(int32_t, "int32", validated, 5);
TEST_FLAG(int64_t, "int64", i64, -7);
TEST_FLAG(uint64_t, "uint64", u64, 7);
TEST_FLAG(double, "double", d, 0.5);
// Registered as "std::string" but reported as "string", see InfoOfEachType; the next flag
// registers under the short spelling.
TEST_FLAG(std::string, "std::string", s, "text");
TEST_FLAG(std::string, "string", saved, "orig");
TEST_FLAG(int32_t, "int32", defaults, 1);

const bool kRetired = base::RetiredFlag_int32("cmdtest_retired");

}  // namespace

// Defined outside the unnamed namespace, since the macro creates a global variable. The cmdtest_
// prefix lets the listing test pick it up.
ABSL_FLAG(int32_t, cmdtest_abseil, 3, "an Abseil flag");

namespace {

// Each test leaves every flag's value, modified and command-line state as it
// found them, so the tests hold in any order and when repeated.
class CommandLineFlagsTest : public ::testing::Test {
 private:
  // googletest builds a new fixture object for each test, so the snapshot is taken before the body
  // runs and restored when the object is destroyed after it.
  absl::FlagSaver saver_;
};

TEST_F(CommandLineFlagsTest, AbseilFlagsAreLookedUpToo) {
  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("cmdtest_abseil", &info));
  EXPECT_EQ(info.type, "int32");
  EXPECT_EQ(info.description, "an Abseil flag");
  EXPECT_EQ(info.current_value, "3");
  EXPECT_TRUE(info.is_default);
  EXPECT_FALSE(info.has_validator_fn);
  EXPECT_EQ(info.flag_ptr, nullptr);
  EXPECT_FALSE(CommandLineFlagHolder(absl::FindCommandLineFlag("cmdtest_abseil"))
                   .HasValidatorFn());
  EXPECT_EQ(SetCommandLineOption("cmdtest_abseil", "4"), "cmdtest_abseil set to 4\n");
  EXPECT_EQ(absl::GetFlag(FLAGS_cmdtest_abseil), 4);
  ASSERT_TRUE(GetCommandLineFlagInfo("cmdtest_abseil", &info));
  EXPECT_FALSE(info.is_default);
  absl::SetFlag(&FLAGS_cmdtest_abseil, 3);
}

TEST_F(CommandLineFlagsTest, DirectlyAssignedVariableCountsAsModified) {
  // No flag function sees this write. The lookup below can only notice it from the variable
  // itself: 9 differs from the default 5.
  FLAGS_direct = 9;
  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("cmdtest_direct", &info));
  EXPECT_FALSE(info.is_default);
  EXPECT_EQ(info.current_value, "9");
  EXPECT_EQ(info.default_value, "5");
  // Mode 1 leaves a modified flag alone and still succeeds.
  EXPECT_EQ(SetCommandLineOptionWithMode("cmdtest_direct", "7", SET_FLAG_IF_DEFAULT),
            "cmdtest_direct set to 9\n");
  EXPECT_EQ(FLAGS_direct, 9);

  // An untouched flag still at 5 accepts 7. That makes it modified, so the following 8 is dropped,
  // and the message names the value in force, 7.
  EXPECT_EQ(SetCommandLineOptionWithMode("cmdtest_ifdefault", "7", SET_FLAG_IF_DEFAULT),
            "cmdtest_ifdefault set to 7\n");
  EXPECT_EQ(SetCommandLineOptionWithMode("cmdtest_ifdefault", "8", SET_FLAG_IF_DEFAULT),
            "cmdtest_ifdefault set to 7\n");
  EXPECT_EQ(FLAGS_ifdefault, 7);
}

TEST_F(CommandLineFlagsTest, SettingTheDefault) {
  // The order of these calls matters: the default goes from 1 to 3 and the value follows, an
  // explicit 4 then cuts the value loose, and a new default of 6 leaves it at 4.
  EXPECT_EQ(SetCommandLineOptionWithMode("cmdtest_defaults", "3", SET_FLAGS_DEFAULT),
            "cmdtest_defaults set to 3\n");
  EXPECT_EQ(FLAGS_defaults, 3);  // not modified: the value follows
  EXPECT_EQ(FLAGS_default_defaults, 3);
  EXPECT_EQ(SetCommandLineOption("cmdtest_defaults", "4"), "cmdtest_defaults set to 4\n");
  EXPECT_EQ(SetCommandLineOptionWithMode("cmdtest_defaults", "6", SET_FLAGS_DEFAULT),
            "cmdtest_defaults set to 4\n");
  EXPECT_EQ(FLAGS_default_defaults, 6);
  CommandLineFlagInfo info = GetCommandLineFlagInfoOrDie("cmdtest_defaults");
  EXPECT_EQ(info.default_value, "6");
  EXPECT_FALSE(info.is_default);
  // A snapshot restores values, not defaults: put the default back by hand.
  SetCommandLineOptionWithMode("cmdtest_defaults", "1", SET_FLAGS_DEFAULT);
}

TEST_F(CommandLineFlagsTest, IllegalValues) {
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag("cmdtest_n");
  ASSERT_NE(flag, nullptr);
  std::string error;
  // ParseFrom() gives the reason in error, while SetCommandLineOption() reports the same refusal
  // only as an empty string. Either way the variable keeps its 5.
  EXPECT_FALSE(flag->ParseFrom("x", &error));
  EXPECT_THAT(error, StartsWith("Illegal value 'x' specified for int32 flag 'cmdtest_n'"));
  EXPECT_EQ(FLAGS_n, 5);
  EXPECT_EQ(SetCommandLineOption("cmdtest_n", "x"), "");
  EXPECT_EQ(SetCommandLineOption("cmdtest_no_such_flag", "1"), "");
  EXPECT_EQ(SetCommandLineOption("cmdtest_b", "maybe"), "");
  // A minus sign is refused for an unsigned flag instead of wrapping round to
  // 18446744073709551615.
  EXPECT_EQ(SetCommandLineOption("cmdtest_u64", "-1"), "");
  EXPECT_EQ(FLAGS_u64, 7u);
}

bool Positive(const char*, int32_t value) { return value > 0; }
// Would refuse 500, so storing 500 later proves that this function was not installed.
bool Small(const char*, int32_t value) { return value < 100; }

TEST_F(CommandLineFlagsTest, Validators) {
  base::testing::ScopedLogCapture capture;
  CommandLineFlagHolder holder(absl::FindCommandLineFlag("cmdtest_validated"));
  EXPECT_FALSE(holder.HasValidatorFn());
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_validated, Positive));
  // Registering the same function again succeeds without a warning; a different one is refused
  // while the first is in place.
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_validated, Positive));
  EXPECT_FALSE(RegisterFlagValidator(&FLAGS_validated, Small));
  EXPECT_TRUE(holder.HasValidatorFn());
  int32_t not_a_flag = 0;
  EXPECT_FALSE(RegisterFlagValidator(&not_a_flag, Positive));
  const std::vector<std::string> warnings = capture.Messages(google::WARNING);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "Ignoring SetValidator() for flag 'cmdtest_validated': "
            "validate-fn already registered");
  EXPECT_THAT(warnings[1], StartsWith("Ignoring RegisterValidateFunction() for flag address "));
  EXPECT_THAT(warnings[1], HasSubstr(": no flag found at that address"));

  absl::CommandLineFlag* flag = absl::FindCommandLineFlag("cmdtest_validated");
  std::string error;
  // The text parses as an int32 but fails Positive, so the error differs from the one for an
  // unreadable value, and the store does not happen.
  EXPECT_FALSE(flag->ParseFrom("-3", &error));
  EXPECT_EQ(error, "Failed validation of new value '-3' for flag 'cmdtest_validated'");
  EXPECT_EQ(FLAGS_validated, 5);
  EXPECT_TRUE(flag->ParseFrom("500", &error));  // the second one never took
  // These calls judge a text without storing it: after 0 is refused and 2 accepted, the variable
  // still holds 500.
  EXPECT_FALSE(absl::flags_internal::PrivateHandleAccessor::ValidateInputValue(*flag, "0"));
  EXPECT_TRUE(absl::flags_internal::PrivateHandleAccessor::ValidateInputValue(*flag, "2"));
  EXPECT_EQ(FLAGS_validated, 500);
  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("cmdtest_validated", &info));
  EXPECT_TRUE(info.has_validator_fn);
  // Removing it lets any value in.
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_validated, nullptr));
  EXPECT_TRUE(flag->ParseFrom("-3", &error));
}

TEST_F(CommandLineFlagsTest, SnapshotRestores) {
  base::testing::ScopedLogCapture capture;
  {
    // A second saver, apart from the fixture's, so that the restore happens inside the test and
    // can be observed.
    absl::FlagSaver saver;
    EXPECT_EQ(SetCommandLineOption("cmdtest_saved", "changed"),
              "cmdtest_saved set to changed\n");
    EXPECT_EQ(FLAGS_saved, "changed");
  }
  EXPECT_EQ(FLAGS_saved, "orig");
  EXPECT_THAT(capture.Messages(google::INFO),
              Contains("Restore saved value of cmdtest_saved to: orig"));
  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("cmdtest_saved", &info));
  EXPECT_TRUE(info.is_default);
}

TEST_F(CommandLineFlagsTest, InfoOfEachType) {
  struct Case {
    const char* name;
    const char* type;
    const void* storage;
    const char* value;
  } cases[] = {
      {"cmdtest_b", "bool", &FLAGS_b, "false"},
      {"cmdtest_n", "int32", &FLAGS_n, "5"},
      {"cmdtest_i64", "int64", &FLAGS_i64, "-7"},
      {"cmdtest_u64", "uint64", &FLAGS_u64, "7"},
      {"cmdtest_d", "double", &FLAGS_d, "0.5"},
      {"cmdtest_s", "string", &FLAGS_s, "text"},
  };
  for (const Case& c : cases) {
    CommandLineFlagInfo info;
    ASSERT_TRUE(GetCommandLineFlagInfo(c.name, &info)) << c.name;
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(info.type, c.type);
    // Adding 8 skips the prefix cmdtest_, so cmdtest_i64 leaves i64 and the expected text is "help
    // of i64".
    EXPECT_EQ(info.description, std::string("help of ") + (c.name + 8));
    EXPECT_EQ(info.current_value, c.value);
    EXPECT_EQ(info.default_value, c.value);
    EXPECT_EQ(info.filename, "dir/flags.cc");
    EXPECT_TRUE(info.is_default);
    EXPECT_FALSE(info.has_validator_fn);
    EXPECT_EQ(info.flag_ptr, c.storage);
  }
  CommandLineFlagInfo info;
  EXPECT_FALSE(GetCommandLineFlagInfo("", &info));
  EXPECT_FALSE(GetCommandLineFlagInfo("cmdtest_unknown", &info));
  EXPECT_TRUE(kRetired);
  EXPECT_FALSE(GetCommandLineFlagInfo("cmdtest_retired", &info));
  // Abseil's own lookup still finds retired names, although GetCommandLineFlagInfo() turns the
  // first one down just above.
  for (const char* retired : {"cmdtest_retired", "tracer_debug_refcounts"}) {
    ASSERT_NE(absl::FindCommandLineFlag(retired), nullptr) << retired;
    EXPECT_TRUE(absl::FindCommandLineFlag(retired)->IsRetired()) << retired;
  }

  std::vector<CommandLineFlagInfo> all;
  GetAllFlags(&all);
  // The older-style flags of this file share one file name, so they come out
  // sorted by name; the Abseil flag carries this file's real path, whose place
  // among them depends on where the tree was checked out.
  std::vector<std::string> ours;
  int abseil_flags = 0;
  for (const CommandLineFlagInfo& i : all) {
    // rfind() with position 0 matches only at the start, which makes it a prefix test and skips
    // flags of the linked libraries.
    if (i.name.rfind("cmdtest_", 0) != 0) continue;
    if (i.filename == "dir/flags.cc") {
      ours.push_back(i.name);
    } else {
      EXPECT_EQ(i.name, "cmdtest_abseil");
      ++abseil_flags;
    }
  }
  EXPECT_EQ(ours.size(), 11u);  // every older-style flag but the retired one
  EXPECT_EQ(abseil_flags, 1);
  EXPECT_TRUE(std::is_sorted(ours.begin(), ours.end()));
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), FilenameFlagnameLess()));
}

TEST(CommandLineFlagsDeathTest, MissingFlagInfoIsFatal) {
  EXPECT_DEATH(GetCommandLineFlagInfoOrDie("cmdtest_unknown"),
               "ZANDRO_COMMANDLINEFLAGS_FULL_API=0 in this build; "
               "GetCommandLineFlagInfoOrDie\\(\\) should not be called.");
}

TEST(CommandLineFlagsDeathTest, UnknownTypeIsAnError) {
  static int storage = 0, default_storage = 0;
  // Fatal while assertions are on; without them an error line, and the flag
  // is registered: in a child, so that it never reaches the registry the
  // other tests list.
#ifdef NDEBUG
  EXPECT_EXIT(
      {
        FlagRegisterer("cmdtest_odd", "vector", "", "x.cc", &storage,
                       &default_storage);
        std::exit(absl::FindCommandLineFlag("cmdtest_odd") != nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Unknown flag type 'vector'");
#else
  // The constructor itself must end the child here. In the other branch it returns, and the child
  // exits with 0 only if the flag can be found.
  EXPECT_DEATH(FlagRegisterer("cmdtest_odd", "vector", "", "x.cc", &storage,
                              &default_storage),
               "Unknown flag type 'vector'");
#endif
}

TEST_F(CommandLineFlagsTest, SpecifiedOnCommandLineOnlyFromTheCommandLine) {
  EXPECT_FALSE(base::SpecifiedOnCommandLine("cmdtest_i64"));
  // A set from code changes the value but does not count as given on the command line; the parse
  // below does, as it names kCommandLine as its source.
  EXPECT_EQ(SetCommandLineOption("cmdtest_i64", "-8"), "cmdtest_i64 set to -8\n");
  EXPECT_FALSE(base::SpecifiedOnCommandLine("cmdtest_i64"));
  std::string error;
  ASSERT_TRUE(absl::flags_internal::PrivateHandleAccessor::ParseFrom(
      *absl::FindCommandLineFlag("cmdtest_i64"), "-9",
      absl::flags_internal::SET_FLAGS_VALUE, absl::flags_internal::kCommandLine,
      error));
  EXPECT_TRUE(base::SpecifiedOnCommandLine("cmdtest_i64"));
  EXPECT_EQ(FLAGS_i64, -9);
  EXPECT_FALSE(base::SpecifiedOnCommandLine("cmdtest_unknown"));
}

// The first SetArgv of a process wins, so the argument vector is checked in a
// fresh process of its own.
void CheckArgumentVectorAndExit() {
  EXPECT_STREQ(base::GetArgv0(), "UNKNOWN");
  EXPECT_EQ(base::GetArgv(), "");
  const char* argv[] = {"/usr/local/bin/prog", "-x", "y"};
  base::SetArgv(3, argv);
  EXPECT_EQ(base::GetArgv(), "/usr/local/bin/prog -x y");
  EXPECT_THAT(base::GetArgvs(), ElementsAre("/usr/local/bin/prog", "-x", "y"));
  EXPECT_STREQ(base::ProgramInvocationName(), "/usr/local/bin/prog");
  EXPECT_STREQ(base::ProgramInvocationShortName(), "prog");
  // The expected sum adds the bytes of the joined text, spaces included. Going through unsigned
  // char keeps bytes from counting as negative where char is signed.
  uint32_t sum = 0;
  for (unsigned char c : std::string("/usr/local/bin/prog -x y")) sum += c;
  EXPECT_EQ(base::GetArgvSum(), sum);
  const char* other[] = {"other"};
  base::SetArgv(1, other);  // only the first call counts
  EXPECT_STREQ(base::GetArgv0(), "/usr/local/bin/prog");
  // Unlike SetArgv(), this replaces a vector already stored. With no slash in it, "other" is both
  // the full and the short name.
  base::ResetArgv(1, other);
  EXPECT_STREQ(base::GetArgv0(), "other");
  EXPECT_STREQ(base::ProgramInvocationShortName(), "other");
  EXPECT_EQ(base::GetArgv(), "other");
  // Failed expectations in a child do not reach the parent's results, so the exit code has to
  // carry them.
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(CommandLineFlagsDeathTest, ArgumentVector) {
  // A forked child would inherit whatever earlier tests set; a fresh one does not.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test binary anew for the child. The empty pattern accepts
  // whatever the child prints, so only the exit code decides.
  EXPECT_EXIT(CheckArgumentVectorAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(CommandLineFlagsTest, DeadlockDetectionModes) {
  struct Case {
    int32_t value;
    int mode;
  } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {7, 2}};
  // Values below 0 act as 0 and values above 2 act as 2, so -5 gives 0 and 7 gives 2.
  for (const Case& c : cases) {
    EXPECT_EQ(base::internal::DeadlockDetectionMode(c.value), c.mode) << c.value;
  }
  base::FLAGS_synch_deadlock_detection.Set(-5);
  base::FLAGS_synch_deadlock_detection.Set(2);
  base::FLAGS_synch_check_invariants.Set(false);
}

// Turning detection on from off (here: switched off behind the flag's back,
// as a host may do) must not make Abseil find an unknown held lock when the
// setting returns: the flag's own lock is taken while detection is off.
void SwitchDetectionOnFromOff() {
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  base::FLAGS_synch_deadlock_detection.Set(2);
  // With detection back on, this lock is the probe: a held lock left over in Abseil's bookkeeping
  // would show up here, before exit(0).
  absl::Mutex mu;
  mu.Lock();
  mu.Unlock();
  std::exit(0);
}

TEST(CommandLineFlagsDeathTest, DeadlockDetectionCanBeTurnedOnFromOff) {
  // The detection mode is process-wide.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SwitchDetectionOnFromOff(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
