/*
 * Checks the run order, the single run, the logging and the fatal errors of the initialiser
 * registry. Functions record their effects in globals or statics, because a captureless function
 * pointer has no other place to put them. Since a name stays taken for the life of the process,
 * the tests that register local objects or depend on a fresh registry hand their bodies to
 * ExpectInFreshProcess or a death test.
 */
#include "base/initializer.h"

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "base/fresh_process_testing.h"
#include "base/logging.h"
#include "base/logging_glue.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

std::vector<std::string>* ran = new std::vector<std::string>;

void RunA() { ran->push_back("a"); }
void RunB() { ran->push_back("b"); }
void RunC() { ran->push_back("c"); }

// "c" depends on "b"; otherwise names order the runs.
ZandroInitializer init_a("test_order", "a", &RunA);
// The name starts with a digit so that it sorts before "a" and "b"; only the declared dependency
// can make it run after "b".
ZandroInitializer init_c("test_order", "0c", &RunC);
ZandroInitializer init_b("test_order", "b", &RunB);
ZandroInitializer::DependencyRegisterer c_after_b(
    "test_order", "0c", &init_c, ZandroInitializer::Dependency("b", &init_b));

// Require runs "a" once and ignores the repeat. RunInitializers then walks "0c", "a", "b": "0c"
// pulls in "b" first, which records b and then c, and the remaining two are already done.
void CheckDependenciesFirstThenNameOrder() {
  ran->clear();
  init_a.Require();
  init_a.Require();
  EXPECT_THAT(*ran, testing::ElementsAre("a"));
  ZandroInitializer::RunInitializers("test_order");
  EXPECT_THAT(*ran, testing::ElementsAre("a", "b", "c"));
  ZandroInitializer::RunInitializers("test_order");
  ZandroInitializer::RunInitializers("no such type");
  EXPECT_EQ(ran->size(), 3u);
  EXPECT_TRUE(init_b.done());
}

TEST(InitializerTest, DependenciesFirstThenNameOrderAndEachOnce) {
  base::testing::ExpectInFreshProcess(CheckDependenciesFirstThenNameOrder);
}

// Initialiser names can be taken once per process.
void CheckLateRegistrationLogsAndRegisters() {
  // Static because the lambda must be captureless to convert to a plain function pointer.
  static bool late_ran = false;
  ZandroInitializer early("test_late", "early", [] {});
  ZandroInitializer::RunInitializers("test_late");
  // Opened after the first run, so the list should hold just the message from the next
  // constructor.
  base::testing::ScopedLogCapture capture;
  ZandroInitializer late("test_late", "late", [] { late_ran = true; });
  EXPECT_THAT(capture.Messages(google::ERROR),
              testing::ElementsAre("Registering initializer 'late' too late: "
                                   "some initializers of type 'test_late' have "
                                   "executed"));
  // The second run skips "early", which is done, and reaches "late" despite the logged error.
  ZandroInitializer::RunInitializers("test_late");
  EXPECT_TRUE(late_ran);
}

TEST(InitializerTest, LateRegistrationLogsAndRegisters) {
  base::testing::ExpectInFreshProcess(CheckLateRegistrationLogsAndRegisters);
}

// Initialiser names can be taken once per process.
void CheckRepeatedDependencyIsLoggedOnce() {
  ZandroInitializer x("test_repeat", "x", [] {});
  ZandroInitializer y("test_repeat", "y", [] {});
  base::testing::ScopedLogCapture capture;
  ZandroInitializer::DependencyRegisterer first(
      "test_repeat", "x", &x, ZandroInitializer::Dependency("y", &y));
  // The name is already in the dependency set, so this insert changes nothing and logs the one
  // expected message.
  ZandroInitializer::DependencyRegisterer second(
      "test_repeat", "x", &x, ZandroInitializer::Dependency("y", &y));
  EXPECT_THAT(capture.Messages(google::ERROR),
              testing::ElementsAre(
                  "Repeated dependency declaration to run 'y' before 'x'"));
}

TEST(InitializerTest, RepeatedDependencyIsLoggedOnce) {
  base::testing::ExpectInFreshProcess(CheckRepeatedDependencyIsLoggedOnce);
}

std::set<std::string>* seen_running = new std::set<std::string>;

TEST(InitializerTest, ModuleInitialisersAreListedWhileRunning) {
  static ZandroInitializer probe("module", "test_probe", [] {
    ZandroInitializerGetModuleRunning(seen_running);
  });
  // Runs this one initialiser rather than the whole "module" type, which may hold others linked
  // into the test.
  probe.Require();
  EXPECT_THAT(*seen_running, testing::Contains("test_probe"));
  std::set<std::string> now;
  ZandroInitializerGetModuleRunning(&now);
  EXPECT_THAT(now, testing::Not(testing::Contains("test_probe")));
}

// Each statement runs in a child process, so the names it registers do not reach the parent. In
// the cycle, "p" starts, runs "q", and "q" comes back to the active "p". In the last case "s" has
// an entry but no object, so running "r" dies on its dependency.
TEST(InitializerDeathTest, CyclesDuplicatesAndUnknownDependencies) {
  EXPECT_DEATH(
      {
        static ZandroInitializer p("test_cycle", "p", [] {});
        static ZandroInitializer q("test_cycle", "q", [] {});
        ZandroInitializer::DependencyRegisterer pq(
            "test_cycle", "p", &p, ZandroInitializer::Dependency("q", &q));
        ZandroInitializer::DependencyRegisterer qp(
            "test_cycle", "q", &q, ZandroInitializer::Dependency("p", &p));
        ZandroInitializer::RunInitializers("test_cycle");
      },
      "Cycle involving initializer '[pq]'of type test_cycle");
  EXPECT_DEATH(
      {
        static ZandroInitializer one("test_dup", "same", [] {});
        static ZandroInitializer two("test_dup", "same", [] {});
      },
      "There is more than one initializer with name 'same'");
  EXPECT_DEATH(
      {
        static ZandroInitializer r("test_missing", "r", [] {});
        ZandroInitializer::DependencyRegisterer rs(
            "test_missing", "r", &r, ZandroInitializer::Dependency("s", nullptr));
        ZandroInitializer::RunInitializers("test_missing");
      },
      "Wow! We've managed to attempt to run initializer 's' of type test_missing");
}

// The 150 ms sleep exceeds the 100 ms limit, and with flags parsed the finish line is logged at
// INFO rather than VLOG(4). The pattern accepts three or more digits, so 150 and 1500 both match.
TEST(InitializerDeathTest, SlowInitialisersAreReportedOnceFlagsAreParsed) {
  EXPECT_EXIT(
      {
        base_logging::MarkFlagsParsed();
        static ZandroInitializer slow("test_slow", "slow", [] { usleep(150000); });
        slow.Require();
        exit(0);
      },
      // A loaded machine may stretch the 150 ms sleep, never shorten it.
      testing::ExitedWithCode(0),
      "Finished      test_slow:slow in [1-9][0-9][0-9][0-9]* ms");
}

}  // namespace
