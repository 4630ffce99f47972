/*
 * Checks the error classes, the pending termination text, the warning and message output and the
 * terminate handlers by comparing the exact text they produce. The pending text
 * ert_terminateMessageG and the installed handlers are process-wide, so the tests that replace
 * them put the defaults back before they end, and later checks rely on that. Code that ends the
 * process runs only inside death tests.
 */
#include "Kernel/common/src/Runtime/Error.h"

#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

const char kSignature[] = "void vtk_Module::process( const vtk_DCR& dcrA )";

TEST(ErrorTest, MessageIsClassNameBlankAndFormattedText) {
  const std::string reason = std::string(kSignature) + ":\nNo callback defined.";
  EXPECT_EQ(ert_Error("%s:\nNo callback defined.", kSignature).text(),
            "ert_Error " + reason);
  EXPECT_EQ(ert_RangeError("%s:\nNo callback defined.", kSignature).text(),
            "ert_RangeError " + reason);
  EXPECT_EQ(ert_NotImplementedError("%s:\nNo callback defined.", kSignature)
                .text(),
            "ert_NotImplementedError " + reason);
  EXPECT_STREQ(ert_Error("int32 f( int32 xA ): %i > %u", -3, 7u).text(),
               "ert_Error int32 f( int32 xA ): -3 > 7");
  // The class name comes with a formatted message, so an error made without one has an entirely
  // empty text.
  EXPECT_STREQ(ert_Error().text(), "");
}

TEST(ErrorTest, LongTextIsCutTo1022Characters) {
  const std::string longText(5000, 'x');
  EXPECT_EQ(std::strlen(ert_Error("%s", longText.c_str()).text()), 1022u);
  // A named object is needed here, because ert_terminateMessageG is compared below while the error
  // is still alive. The limit includes the class name: "ert_RangeError " takes 15 characters,
  // which leaves room for 1007 of the 5000 x.
  ert_RangeError range("%s", longText.c_str());
  EXPECT_EQ(std::strlen(range.text()), 1022u);
  EXPECT_EQ(std::string(range.text(), 15), "ert_RangeError ");
  EXPECT_EQ(std::strlen(ert_terminateMessageG), 1022u);
}

TEST(ErrorTest, CopyAndAssignmentCopyTheTextOnly) {
  ert_RangeError original("range %i", 5);
  ert_RangeError copy(original);
  EXPECT_STREQ(copy.text(), "ert_RangeError range 5");
  EXPECT_NE(copy.text(), original.text());  // an own buffer

  ert_Error plain("plain");
  plain = original;  // keeps its class, takes the text
  EXPECT_STREQ(plain.text(), "ert_RangeError range 5");
  EXPECT_STREQ(plain.name(), "ert_Error");

  ert_Error& self = plain;
  plain = self;
  EXPECT_STREQ(plain.text(), "ert_RangeError range 5");

  // Formatting a new message puts the object's own class name in front again, so the
  // ert_RangeError prefix taken over by the assignment disappears.
  plain.msg("again %s", "now");
  EXPECT_STREQ(plain.text(), "ert_Error again now");
}

TEST(ErrorTest, TerminateMessageFollowsTheErrorInFlight) {
  {
    ert_Error error("in flight");
    EXPECT_STREQ(ert_terminateMessageG, "ert_Error in flight");
  }
  EXPECT_STREQ(ert_terminateMessageG, "");

  // Text set directly may hold 1023 characters, one more than the text of an error object. No
  // object's destruction resets it here, so the test empties it itself.
  ert_terminateMessage(std::string(3000, 'y').c_str());
  EXPECT_EQ(std::strlen(ert_terminateMessageG), 1023u);
  ert_terminateMessage("");
}

// A recoverable kernel error travels to the caller; nothing on the way ends
// the process, and once caught and destroyed no termination text remains.
void failDeepInside(int depthA) {
  if (depthA == 0) throw ert_NotImplementedError("%s: not here", "void f()");
  // Starting at depth 5, the throw happens in the sixth nested call and unwinds through all of
  // them.
  failDeepInside(depthA - 1);
}

TEST(ErrorTest, ErrorsReachTheCallerAsTheirOwnClass) {
  try {
    failDeepInside(5);
    FAIL() << "no exception";
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.name(), "ert_NotImplementedError");
    EXPECT_STREQ(error.text(), "ert_NotImplementedError void f(): not here");
  }
  // The exception object lives until the handler above is left, so the text can be checked for
  // emptiness only after it.
  EXPECT_STREQ(ert_terminateMessageG, "");
}

// The handler is a plain function pointer and cannot carry a destination, so it reaches the vector
// through this global. It must point at a live vector before collectWarning is installed.
std::vector<std::string>* warningsG = nullptr;
void collectWarning(const char* textA) { warningsG->push_back(textA); }

TEST(ErrorTest, WarningHandlerSwapReturnsThePreviousHandler) {
  std::vector<std::string> warnings;
  warningsG = &warnings;

  ert_WarningHandlerFPtr previous = ert_setWarningHandler(collectWarning);
  EXPECT_EQ(previous, &ert_defWarningHandler);
  ert_warning("%s: value %i ignored", "void g()", 4);
  ert_warning("%s", std::string(5000, 'w').c_str());
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "void g(): value 4 ignored");
  EXPECT_EQ(warnings[1].size(), 1022u);

  // The default handler has to be back before stderr is captured; the count of 2 further down
  // shows that the third warning no longer reached collectWarning.
  EXPECT_EQ(ert_setWarningHandler(previous), &collectWarning);
  testing::internal::CaptureStderr();
  ert_warning("to stderr %i", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr 1");
  EXPECT_EQ(warnings.size(), 2u);

  // A null handler restores the default instead of leaving none.
  ert_setWarningHandler(nullptr);
  EXPECT_EQ(ert_systemWarningHandlerG, &ert_defWarningHandler);
}

TEST(ErrorTest, MessageGoesToStandardOutput) {
  testing::internal::CaptureStdout();
  ert_message("%s=%i\n", "n", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "n=3\n");
}

void externalTerminate(const char* textA) {
  fprintf(stderr, "external got <%s>", textA);
}

// Each statement runs in a child process, so neither the abort nor the external handler set in the
// second case affects the tests that follow. The expected text is matched against the child's
// stderr.
TEST(ErrorDeathTest, TerminateHandlerWritesThePendingMessageAndAborts) {
  EXPECT_DEATH(
      {
        ert_Error error("fatal %i", 9);
        ert_terminateHandler();
      },
      "TERMINATION\nert_Error fatal 9\n");
  EXPECT_DEATH(
      {
        ert_setExternalTerminateHandler(externalTerminate);
        ert_Error error("handed over");
        ert_terminateHandler();
      },
      "external got <ert_Error handed over>");
}

// The null expected first holds only while no other test leaves a handler installed in this
// process; the second call takes this one out again.
TEST(ErrorTest, ExternalTerminateHandlerSwapReturnsThePrevious) {
  EXPECT_EQ(ert_setExternalTerminateHandler(externalTerminate), nullptr);
  EXPECT_EQ(ert_setExternalTerminateHandler(nullptr), &externalTerminate);
}

}  // namespace
