#ifndef BASE_FRESH_PROCESS_TESTING_H_
#define BASE_FRESH_PROCESS_TESTING_H_

#include <cstdlib>

#include "gtest/gtest.h"

namespace base {
namespace testing {

// Runs `body` in a newly started copy of the test program and expects every
// check in it to pass. For behaviour that happens once per process (first
// call wins, once-only warnings, run-once initialisers): a forked child would
// inherit what earlier tests did, and a repeated or reordered run would not
// see it afresh.
// `body` is any callable taking no arguments (a function, or a lambda that
// uses a test fixture's members).
template <typename Body>
void ExpectInFreshProcess(Body body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // gtest restores it after the test
  EXPECT_EXIT(
      {
        body();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace testing
}  // namespace base

#endif  // BASE_FRESH_PROCESS_TESTING_H_
