/*
 * Checks the stream error classes by throwing and assigning them, then comparing name() and
 * text(). The text is the class name, a space and the printf-style message, so the class stays
 * visible in it.
 */
#include "Kernel/common/src/Stream/Error.h"

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(StreamErrorTest, ClassTreeAndNames) {
  try {
    throw esm_BoundsError("%s: position %i", "int64 f()", 9);
  } catch (const esm_Error& error) {
    EXPECT_STREQ(error.name(), "esm_BoundsError");
    EXPECT_STREQ(error.text(), "esm_BoundsError int64 f(): position 9");
  }
  EXPECT_THROW(throw esm_NotFoundError("x"), ert_Error);
  EXPECT_THROW(throw esm_NotFoundError("x"), esm_NotFoundError);

  const char kFormat[] =
      "%s: (File '%s') No more file handles available (too many open files)";
  esm_HandleError handle(kFormat, "void esm_InFStream::open()", "a.txt");
  EXPECT_EQ(std::string(handle.text()).rfind("esm_HandleError ", 0), 0u);
}

TEST(StreamErrorTest, AssignmentAcrossClassesKeepsTheText) {
  esm_AccessError access("denied '%s'", "f");
  esm_Error error;
  // Assigning to the base carries the finished text over, which still begins with esm_AccessError,
  // while name() answers for the target's own class, esm_Error.
  error = access;
  EXPECT_STREQ(error.text(), "esm_AccessError denied 'f'");
  EXPECT_STREQ(error.name(), "esm_Error");
  esm_AccessError copy(access);
  EXPECT_STREQ(copy.text(), access.text());
}

}  // namespace
