/*
 * Checks the stored bytes of wide strings, their way back, and the refusal of streams left at the
 * default kind. The fixture switches the process to a UTF-8 locale for each test and restores the
 * old one afterwards.
 */
#include "Kernel/common/src/Basic/WString.h"

#include <clocale>
#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;

class WStringTest : public testing::Test {
 protected:
  void SetUp() override {
    // Kept as a std::string copy, because the next setlocale() call may overwrite the returned
    // buffer.
    previous_ = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  }
  void TearDown() override { setlocale(LC_ALL, previous_.c_str()); }
  std::string previous_;
};

TEST_F(WStringTest, StoredAsTheMultibyteBlock) {
  const ebs_WString wide(L"gr\u00FC\u00DFe");
  // The literal is split because "e" is a hex digit and would otherwise be read as part of \x9F.
  const std::string utf8 = "gr\xC3\xBC\xC3\x9F" "e";
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    out.mbcsType(ert_MBCS_LOCALE);
    wide.writeBlock(out);
    EXPECT_EQ(out.bytes(), kind == esm_IO_ASCII ? "\"" + utf8 + "\""
                                                : utf8 + std::string(1, '\0'));
    ByteInStream in(out.bytes(), kind);
    in.mbcsType(ert_MBCS_LOCALE);
    ebs_WString back;
    back.readBlock(in);
    EXPECT_TRUE(back == wide.cStr());
  }

  ByteInStream words("  one two\nthree");
  words.mbcsType(ert_MBCS_LOCALE);
  ebs_WString word, line;
  word.readWord(words);
  // readWord() stopped before the blank, so the line starts with it.
  line.readLine(words);
  EXPECT_TRUE(word == L"one");
  EXPECT_TRUE(line == L" two");

  ebs_String exported;
  wide.exportIt(exported, ert_MBCS_LOCALE);
  EXPECT_EQ(std::string(exported.cStr()), utf8);
  ebs_WString imported;
  imported.import(exported, ert_MBCS_LOCALE);
  EXPECT_TRUE(imported == wide.cStr());
}

TEST_F(WStringTest, StreamsOfTheDefaultKindRefuseWideText) {
  ByteOutStream out;
  EXPECT_THROW(ebs_WString(L"x").writeBlock(out), ert_NotImplementedError);
  // Conversion comes before output, so nothing was written.
  EXPECT_EQ(out.bytes(), "");

  ByteInStream in("\"x\" after");
  ebs_WString value(L"stale");
  EXPECT_THROW(value.readBlock(in), ert_Error);
  // The old value is gone even though the read threw.
  EXPECT_EQ(value.length(), 0);
  EXPECT_EQ(in.rest(), " after");  // the block was consumed
}

}  // namespace
