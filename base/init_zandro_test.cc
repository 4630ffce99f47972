/*
 * Tests start-up, its once-only rules and the reporting of early calls. Steps that end or
 * permanently change the process run in children: death tests cover the second initialisation, the
 * hook and the terminate handler, and ExpectInFreshProcess covers the early-call tables. The test
 * process itself does not finish InitZandro, and the early-call tests rely on that. Tests that set
 * flags in this process put them back by hand.
 */
#include "base/init_zandro.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "base/fresh_process_testing.h"
#include "base/initializer.h"
#include "base/logging.h"
#include "base/logging_glue.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

extern ZandroInitializer zandro_initializer_module_command_line_flags_parsed;

namespace {

bool hook_ran = false;

// The whole initialisation, then a second one.
void InitTwice() {
  std::vector<std::string> words = {"/bin/initprog", "pos", "--ow_not_a_flag_x"};
  words.pop_back();
  // args points into the strings held by words, so words must not change after the loop below.
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  int argc = static_cast<int>(args.size());
  char** argv = args.data();
  InitDoneHook::Set([] { hook_ran = true; });
  InitZandro("usage text", &argc, &argv, true);
  base::InitZandroState::Wait();
  // exit(7) ends the child before "first init done" is printed, so the expected pattern is missing
  // and the death test fails. The 2 arguments are the program name and "pos".
  if (!hook_ran || argc != 2 || std::string(GetStartTime()).empty()) exit(7);
  fprintf(stderr, "first init done\n");
  InitZandro("usage text", &argc, &argv, true);
}

TEST(InitZandroDeathTest, RunsOnceInAProcess) {
  // The first half of the pattern shows that the death came from the second call and not from the
  // first.
  EXPECT_DEATH(InitTwice(),
               "first init done(.|\n)*previous_init_zandro_state == "
               "BEFORE_INIT_ZANDRO");
}

TEST(InitZandroDeathTest, HooksAndTerminateHandler) {
  EXPECT_DEATH(InitDoneHook::Set(nullptr), "initializer != nullptr");
  EXPECT_DEATH(
      {
        InitDoneHook::Set([] {});
        InitDoneHook::Set([] {});
      },
      "previous_phantom_init == nullptr");
  // The handler is installed directly, so previous_terminate is still null and the handler ends in
  // its own abort, hence SIGABRT.
  EXPECT_EXIT(
      {
        std::set_terminate(&ZandroTerminateHandler);
        std::terminate();  // As for an exception nobody catches.
      },
      testing::KilledBySignal(SIGABRT), "Unhandled exception:\n");
  // Outside InitZandro the mark for this initialiser is false, so its CHECK fails.
  EXPECT_DEATH(
      zandro_initializer_module_command_line_flags_parsed.Require(),
      "Can't call REQUIRE_MODULE_INITIALIZED\\(command_line_flags_parsed\\)");
}

TEST(InitZandroTest, ChangeRootAndUserOnlyReports) {
  // ChangeRootAndUser reports through VLOG(1), so level 1 has to be on for the capture to see
  // anything.
  FLAGS_v = 1;
  base::testing::ScopedLogCapture capture;
  base::FLAGS_chroot.Set("/jail");
  ChangeRootAndUser();  // gid "=uid" with an empty uid: no group line.
  EXPECT_THAT(capture.Messages(),
              testing::ElementsAre("Running on Quorlin.  No attempt to chroot to /jail"));
  capture.Clear();
  base::FLAGS_chroot.Set("");
  base::FLAGS_uid.Set("bob");
  // The first call replaced "=uid" with the empty uid, so it has to be set again for the group to
  // follow "bob".
  base::FLAGS_gid.Set("=uid");
  ChangeRootAndUser();
  EXPECT_THAT(capture.Messages(),
              testing::ElementsAre("Running on Quorlin.  No attempt to change to group bob",
                                   "Running on Quorlin.  No attempt to setuid to user bob"));
  FLAGS_v = 0;
  base::FLAGS_uid.Set("");
  base::FLAGS_gid.Set("=uid");
}

TEST(InitZandroTest, MlockStyles) {
  for (const char* style : {"", "all", "executable", "executable-hot",
                            "executable-all", "none", "startup"}) {
    EXPECT_TRUE(base::internal::IsValidMlockStyle(style)) << style;
  }
  EXPECT_FALSE(base::internal::IsValidMlockStyle("hot"));
  setenv("ZANDRO_MLOCK_HINT", "bogus", 1);
  base::testing::ScopedLogCapture capture;
  base::FLAGS_mlock_style.Set("none");
  base::internal::ApplyMlockStyle();  // The hint is ignored.
  EXPECT_EQ(base::FLAGS_mlock_style.Get(), "none");
  EXPECT_TRUE(capture.Messages(google::ERROR).empty());
  base::FLAGS_mlock_style.Set("");
  // With an empty flag the hint is taken, rejected and cleared, which leaves the flag empty and
  // one error logged.
  base::internal::ApplyMlockStyle();
  EXPECT_EQ(base::FLAGS_mlock_style.Get(), "");
  EXPECT_THAT(capture.Messages(google::ERROR),
              testing::ElementsAre(testing::HasSubstr("not: 'bogus'")));
  unsetenv("ZANDRO_MLOCK_HINT");
}

// Sorted by name for the binary search, and not const because reporting sets the third field.
base::internal::EarlyCallEntry initializer_entries[] = {
    {"test_early_a", 2, false}, {"test_early_b", 1, false}};
// Shares a name with the table above but has another action, so the result shows which table was
// searched: 2 for "File", 1 for "RPC".
base::internal::EarlyCallEntry restricted_entries[] = {{"test_early_a", 1, false}};

void CheckEarlyCallsAreReportedOnce() {
  base::internal::SetEarlyCallTables(initializer_entries, 2, restricted_entries, 1,
                                     nullptr, 0);
  EXPECT_EQ(base::internal::InitZandroFindWhitelistEntryForTest("File", "test_early_a"), 2);
  EXPECT_EQ(base::internal::InitZandroFindWhitelistEntryForTest("RPC", "test_early_a"), 1);
  EXPECT_EQ(base::internal::InitZandroFindWhitelistEntryForTest("RPC", "test_early_b"), -1);
  static base::testing::ScopedLogCapture* capture;
  base::testing::ScopedLogCapture scoped;
  capture = &scoped;
  static ZandroInitializer early("module", "test_early_a", [] {
    // The first call uses the entry's action 2 and logs an error; the second finds the entry
    // already marked and logs nothing.
    CheckInitZandroIsDone("File");
    CheckInitZandroIsDone("File");
  });
  early.Require();
  std::vector<std::string> errors;
  for (const std::string& m : capture->Messages(google::ERROR)) {
    if (m.rfind("File: ", 0) == 0) errors.push_back(m);  // Not "too late" lines.
  }
  ASSERT_EQ(errors.size(), 1u);
  // The two blanks before the closing brace are the one after each name and the one that starts
  // the closing text.
  EXPECT_THAT(errors[0], testing::StartsWith(
                             "File: InitZandro() has not finished yet.  "
                             "Initializers running: { test_early_a  }   "
                             "grandfathered: test_early_a  "));
  base::internal::SetEarlyCallTables(nullptr, 0, nullptr, 0, nullptr, 0);
}

TEST(InitZandroTest, EarlyCallsAreReportedOncePerEntry) {
  // The reported mark stays set, so a repeat in the same process would log no error and the count
  // of 1 would fail.
  base::testing::ExpectInFreshProcess(CheckEarlyCallsAreReportedOnce);
}

TEST(InitZandroDeathTest, EarlyCallWithoutEntryIsFatal) {
  EXPECT_DEATH(CheckInitZandroIsDone("File"),
               "File: InitZandro\\(\\) has not finished yet");
  // The next call runs in the test process itself, where the default action 3 would end the whole
  // run.
  base::FLAGS_temp_bad_calls_before_init_zandro_returns_action.Set(0);
  base::FLAGS_temp_grandfathered_bad_calls_before_init_zandro_returns_action.Set(0);
  CheckInitZandroIsDone("File");  // Both actions 0: nothing.
  // Puts back the defaults, 3 and -1, for tests that run later in this process.
  base::FLAGS_temp_bad_calls_before_init_zandro_returns_action.Set(3);
  base::FLAGS_temp_grandfathered_bad_calls_before_init_zandro_returns_action.Set(-1);
}

}  // namespace
