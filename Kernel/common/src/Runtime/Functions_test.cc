/*
 * Runs the conversions in a fixed UTF-8 locale with warnings collected, and checks the clock
 * function against time(). The fixture switches the locale and the warning handler, which are
 * process-wide, and restores both after each conversion test.
 */
#include "Kernel/common/src/Runtime/Functions.h"

#include <clocale>
#include <ctime>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

std::vector<std::string>* warningsG = nullptr;
void collectWarning(const char* textA) { warningsG->push_back(textA); }

class ConvertTest : public testing::Test {
 protected:
  void SetUp() override {
    // The name is copied into a string because a later setlocale call may overwrite the storage it
    // returns.
    previousLocale_ = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    warningsG = &warnings_;
    previousHandler_ = ert_setWarningHandler(collectWarning);
  }
  void TearDown() override {
    ert_setWarningHandler(previousHandler_);
    setlocale(LC_ALL, previousLocale_.c_str());
  }

  std::vector<std::string> warnings_;
  std::string previousLocale_;
  // Null until SetUp has passed the locale check. If that check fails, the test body is skipped
  // but TearDown still runs, and passing null there selects the default handler.
  ert_WarningHandlerFPtr previousHandler_ = nullptr;
};

TEST_F(ConvertTest, RoundTripsThroughTheLocaleEncoding) {
  ert_TmplString<wchar_t> wide(L"stale");
  // The literal is split before "e" because a hex escape takes every hex digit that follows and
  // would read \x9Fe as one character. Its 7 bytes become 5 wide characters.
  ert_convert(ert_String("gr\xC3\xBC\xC3\x9F" "e"), wide, ert_MBCS_LOCALE);
  EXPECT_TRUE(wide == L"gr\u00FC\u00DFe");
  EXPECT_EQ(wide.length(), 5);

  ert_String narrow("stale");
  ert_convert(wide, narrow, ert_MBCS_LOCALE);
  EXPECT_TRUE(narrow == "gr\xC3\xBC\xC3\x9F" "e");

  // An empty source converts to a count of 0, which is not the failure value, so no warning is
  // expected.
  ert_convert(ert_String(), wide, ert_MBCS_LOCALE);
  EXPECT_EQ(wide.length(), 0);
  ert_convert(ert_TmplString<wchar_t>(), narrow, ert_MBCS_LOCALE);
  EXPECT_EQ(narrow.length(), 0);
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(ConvertTest, UnknownKindsThrowAndLeaveTheTargetEmpty) {
  ert_TmplString<wchar_t> wide(L"old");
  ert_String narrow("old");
  try {
    ert_convert(ert_String("a"), wide, static_cast<ert_MBCSType>(7));
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.text(),
                 "ert_Error void ert_convert( const ert_TmplString< char >&, "
                 "ert_TmplString< wchar_t >&, ert_MBCSType ): unknown mbcs "
                 "type");
  }
  EXPECT_EQ(wide.length(), 0);
  // Only the wide-to-narrow direction has a separate error class for the reserved kind; here it
  // counts as unknown.
  EXPECT_THROW(ert_convert(ert_String("a"), wide, ert_MBCS_RESERVED),
               ert_Error);
  EXPECT_THROW(ert_convert(wide, narrow, static_cast<ert_MBCSType>(7)),
               ert_Error);
  EXPECT_EQ(narrow.length(), 0);
  try {
    ert_convert(ert_TmplString<wchar_t>(L"a"), narrow, ert_MBCS_RESERVED);
    FAIL();
  } catch (const ert_NotImplementedError& error) {
    EXPECT_STREQ(error.text(),
                 "ert_NotImplementedError void ert_convert( const "
                 "ert_TmplString< wchar_t >&, ert_TmplString< char >&, "
                 "ert_MBCSType ): not yet implemented");
  }
}

TEST_F(ConvertTest, UnconvertibleTextWarnsAndGivesEmptyTarget) {
  ert_TmplString<wchar_t> wide(L"old");
  // The byte 0xFF never occurs in UTF-8. The valid "ok" before it is dropped too, since the
  // measuring pass fails for the whole string.
  ert_convert(ert_String("ok\xFF"), wide, ert_MBCS_LOCALE);
  EXPECT_EQ(wide.length(), 0);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0],
            "void ert_convert( const ert_TmplString< char >&, "
            "ert_TmplString< wchar_t >&, ert_MBCSType ): could not convert "
            "wide character string");

  ert_String narrow("old");
  const wchar_t lone[] = {wchar_t(0xD800), 0};  // no UTF-8 form
  ert_convert(ert_TmplString<wchar_t>(lone), narrow, ert_MBCS_LOCALE);
  EXPECT_EQ(narrow.length(), 0);
  EXPECT_EQ(warnings_.size(), 2u);
}

TEST(GetSecUsecTest, StoresOnlyTheRequestedParts) {
  // Starts outside the valid range, so the check below fails if nothing is stored.
  uint32 micro = 0xFFFFFFFFu;
  ert_getSecUsec(nullptr, &micro);
  EXPECT_LT(micro, 1000000u);

  uint64 seconds = 0;
  ert_getSecUsec(&seconds, nullptr);
  uint64 now = static_cast<uint64>(time(nullptr));
  // time() reads a coarser clock that may trail the precise one by a tick.
  EXPECT_LE(seconds, now + 1);
  // Leaves room for the second to change between the two clock readings.
  EXPECT_GE(seconds + 2, now);
}

}  // namespace
