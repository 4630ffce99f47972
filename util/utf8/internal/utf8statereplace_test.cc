/*
 * Runs the conversion and scanning tables on short texts and compares exit codes, output bytes,
 * the three counts and the recorded edits with fixed values. Inputs are built as UTF-8 from code
 * points or written as raw bytes, and most conversions go through one wrapper that supplies the
 * buffer and gathers the results. A sweep over the assigned code points takes its expected case
 * mappings from ICU instead, limited to what Unicode 12.1 knows. The remaining tests cover
 * ill-formed input, lowering into a string and trimming to whole characters.
 */
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/utf8/internal/offsetmap.h"
#include "util/utf8/internal/utf8statetable.h"

namespace {

// Encodes without any checks, so callers must pass real code points; a surrogate would come out as
// an ill-formed three-byte sequence. Four bytes hold the longest encoding, and 0x130 gives C4 B0.
std::string U8(std::initializer_list<UChar32> code_points) {
  std::string out;
  for (UChar32 c : code_points) {
    char buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    out.append(buf, n);
  }
  return out;
}

struct Result {
  int exit;
  std::string text;
  int consumed;
  int filled;
  int changed;
};

// A negative dst_len asks for a roomy buffer, 28 bytes for "abc", so growth does not end the run;
// a test of kExitOutputFull passes its own size. Only the filled part of the buffer becomes the
// text.
Result Replace(const UTF8StateMachineObj* st, const std::string& src,
               bool plain = true, int dst_len = -1, OffsetMap* offsets = nullptr) {
  std::string dst(dst_len < 0 ? src.size() * 4 + 16 : dst_len, '\0');
  Result r;
  r.exit = UTF8GenericReplace(st, src, &dst[0], static_cast<int>(dst.size()), plain,
                              &r.consumed, &r.filled, &r.changed, offsets);
  r.text = dst.substr(0, r.filled);
  return r;
}

TEST(UTF8ReplaceTest, CaseExamples) {
  char dst[64];
  int consumed, filled, changed;
  // The literal is split before "e" because a hex escape takes every hex digit that follows. Both
  // sides are 7 bytes, as the two bytes of 0xDF become "ss", and the two changes are that
  // character and the capital S.
  EXPECT_EQ(UTF8ToFoldedReplace("Stra\xC3\x9F" "e", dst, sizeof(dst), &consumed,
                                &filled, &changed),
            kExitDone);
  EXPECT_EQ(std::string(dst, filled), "strasse");
  EXPECT_EQ(consumed, 7);
  EXPECT_EQ(filled, 7);
  EXPECT_EQ(changed, 2);

  OffsetMap offsets;
  EXPECT_EQ(UTF8ToLowerReplace(U8({0x130}), dst, sizeof(dst), &consumed, &filled,
                               &changed, true, false, &offsets),
            kExitDone);
  EXPECT_EQ(std::string(dst, filled), "i");
  // Edits count bytes: one byte stands for one byte, then one source byte is dropped.
  EXPECT_EQ(offsets.DebugString(), "{Offsetmap icu::Edits: =1 -1}");

  // A growing character with no room for its growth: nothing consumed.
  EXPECT_EQ(UTF8ToLowerReplace(U8({0x23A}), dst, 2, &consumed, &filled, &changed,
                               true, false, nullptr),
            kExitOutputFull);
  EXPECT_EQ(consumed, 0);
  // The source takes two bytes and its lowercase three, so 3 is the smallest destination that
  // works.
  EXPECT_EQ(UTF8ToLowerReplace(U8({0x23A}), dst, 3, &consumed, &filled, &changed,
                               true, false, nullptr),
            kExitDone);
  EXPECT_EQ(std::string(dst, filled), U8({0x2C65}));

  // Simple mappings give one code point for one, so 0xDF, whose full uppercase is two letters,
  // stays as it is.
  EXPECT_EQ(Replace(&utf8cvtupper_obj, U8({0xDF, 'a'})).text, U8({0xDF, 'A'}));
  EXPECT_EQ(Replace(&utf8cvtupper_obj, U8({0x1F80})).text, U8({0x1F88}));
  // The lowercase and the uppercase digraph share one titlecase form, which differs from both.
  EXPECT_EQ(Replace(&utf8cvttitle_obj, U8({0x1C6, 0x1C4})).text, U8({0x1C5, 0x1C5}));
  // A destination shorter than the source is refused at once.
  const Result refused = Replace(&utf8cvtupper_obj, "abc", true, 2);
  EXPECT_EQ(refused.exit, kExitOutputFull);
  EXPECT_EQ(refused.consumed, 0);
}

TEST(UTF8ReplaceTest, ExitActionsAndOffsets) {
  // Each exit kind of the generated tables, with what it records.
  const struct {
    const char* name;
    const UTF8StateMachineObj* st;
    std::string src;
    std::string want;
    // Expected edit list in bytes: "=" for a stretch of equal length, even if its bytes were
    // rewritten, "+" for added bytes and "-" for dropped ones. Three bytes turned into two read
    // "=2 -1".
    const char* edits;
  } kCases[] = {
      {"swap1", &utf8cvtlower_obj, U8({0xC0}), U8({0xE0}), "=2"},
      {"swap2", &utf8cvtlower_obj, U8({0x400}), U8({0x450}), "=2"},
      {"swap1 start", &utf8cvtlower_obj, "A", "a", "=1"},
      {"2 to 1", &utf8cvtlower_obj, U8({0x130}), "i", "=1 -1"},
      {"3 to 1", &utf8cvtlower_obj, U8({0x212A}), "k", "=1 -2"},
      {"3 to 2", &utf8cvtlower_obj, U8({0x2126}), U8({0x3C9}), "=2 -1"},
      {"remap growth", &utf8cvtlower_obj, U8({0x23A}), U8({0x2C65}), "=2 +1"},
      {"fold growth", &utf8cvtfolded_obj, U8({0x130}), U8({'i', 0x307}), "=2 +1"},
      {"fold 4 bytes", &utf8cvtfolded_obj, U8({0x10400}), U8({0x10428}), "=4"},
      {"kana mark", &utf8cvtlowerorigja_obj, "\xEF\xBD\xB6\xEF\xBE\x9E", U8({0x30AC}),
       "=3 -3"},
  };
  for (const auto& c : kCases) {
    OffsetMap offsets;
    const Result r = Replace(c.st, c.src, false, -1, &offsets);
    EXPECT_EQ(r.exit, kExitDone) << c.name;
    EXPECT_EQ(r.text, c.want) << c.name;
    // Every row counts as one change, including the kana row, where two source characters merge
    // into one.
    EXPECT_EQ(r.changed, 1) << c.name;
    EXPECT_EQ(offsets.DebugString(), std::string("{Offsetmap icu::Edits: ") + c.edits + "}")
        << c.name;
  }
}

TEST(UTF8ReplaceTest, KanaMarks) {
  const Result ga = Replace(&utf8cvtlowerorigja_obj, "\xEF\xBD\xB6\xEF\xBE\x9E");
  EXPECT_EQ(ga.text, U8({0x30AC}));
  // Letter and mark are three bytes each and leave as a single three-byte character, so the pair
  // counts once.
  EXPECT_EQ(ga.changed, 1);
  EXPECT_EQ(ga.consumed, 6);
  EXPECT_EQ(ga.filled, 3);
  const struct {
    std::vector<UChar32> src;
    std::vector<UChar32> want;
  } kCases[] = {
      {{0xFF80, 0xFF9E}, {0x30C0}},          // TA + voiced: DA
      {{0xFF73, 0xFF9E}, {0x30F4}},          // U + voiced: VU
      {{0xFF8A, 0xFF9F}, {0x30D1}},          // HA + semi-voiced: PA
      {{0xFF8A, 0xFF9E}, {0x30D0}},          // HA + voiced: BA
      {{0xFF8F, 0xFF9F}, {0x30DE, 0x309A}},  // MA takes no mark
      {{0xFF76, 0xFF9F}, {0x30AB, 0x309A}},  // KA takes no semi-voiced mark
      {{0xFF76}, {0x30AB}},
      {{0xFF65, 0xFF70, 0xFF21, 0xFF19}, {0x30FB, 0x30FC, 'a', '9'}},
  };
  for (const auto& c : kCases) {
    std::string src, want;
    // U8 takes an initializer list, which a vector cannot become, so the text is joined one code
    // point at a time.
    for (UChar32 x : c.src) src += U8({x});
    for (UChar32 x : c.want) want += U8({x});
    EXPECT_EQ(Replace(&utf8cvtlowerorigja_obj, src).text, want);
  }
  // Without the ja tables halfwidth kana stay, fullwidth letters still lower.
  EXPECT_EQ(Replace(&utf8cvtlowerorig_obj, U8({0xFF76, 0xFF21})).text, U8({0xFF76, 'a'}));
  // Simple lowercase keeps the width: the fullwidth capital becomes the fullwidth small letter,
  // not 'a'.
  EXPECT_EQ(Replace(&utf8cvtlower_obj, U8({0xFF21})).text, U8({0xFF41}));
}

TEST(UTF8ReplaceTest, WidthTables) {
  EXPECT_EQ(Replace(&utf8cvtfw_obj, U8({0xFF1C}), true).text, "<");
  // When the output is not plain text, a produced "<" is written as an entity, so three source
  // bytes grow to four.
  EXPECT_EQ(Replace(&utf8cvtfw_obj, U8({0xFF1C}), false).text, "&lt;");
  EXPECT_EQ(Replace(&utf8cvtfw_obj, U8({0x3000, 0xFF5F, 0xFFE6, 0xFF41})).text,
            U8({' ', 0x2985, 0x20A9, 'a'}));
  // This table converts letters and digits only, so the fullwidth exclamation mark stays.
  EXPECT_EQ(Replace(&utf8cvtfw_an_obj, U8({0xFF21, 0xFF41, 0xFF10, 0xFF01})).text,
            U8({'A', 'a', '0', 0xFF01}));
  // A voiced katakana splits into a halfwidth letter and a separate mark, three bytes into six.
  EXPECT_EQ(Replace(&utf8cvthwk_obj, U8({0x30AC})).text, U8({0xFF76, 0xFF9E}));
  EXPECT_EQ(Replace(&utf8cvthwk_obj, U8({0x3001, 0x300E, 0x309C, 0x30F7, 0x30EE})).text,
            U8({0xFF64, 0xFF62, 0xFF9F, 0xFF9C, 0xFF9E, 0x30EE}));
  // The scanning tables stop exactly where the conversions change something.
  int consumed;
  EXPECT_EQ(UTF8GenericScan(&utf8scannotfw_obj, U8({'a', 0x3001, 0x3000}), &consumed),
            kExitRefused);
  // One byte for 'a' and three for 0x3001 pass; the count ends at the first byte of 0x3000.
  EXPECT_EQ(consumed, 4);
  EXPECT_EQ(UTF8GenericScan(&utf8scannothwk_obj, U8({0x30EE, 0x30AB}), &consumed),
            kExitRefused);
  EXPECT_EQ(consumed, 3);
  EXPECT_EQ(UTF8GenericScan(&utf8scannotfw_an_obj, U8({0xFF01, 0x3000}), &consumed),
            kExitDone);
}

bool InUnicode121(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  return (age[0] != 0 || age[1] != 0) && (age[0] < 12 || (age[0] == 12 && age[1] <= 1));
}

// A character whose mapping was only added after 12.1 is expected to stay unchanged, because the
// tables cannot hold that target.
std::string Simple(UChar32 c, UChar32 (*map)(UChar32)) {
  const UChar32 m = map(c);
  return U8({InUnicode121(m) ? m : c});
}

// Full folding can yield several code points, so the result is decoded from UTF-16 in a loop. The
// input needs two units when c lies above 0xFFFF.
std::string Folded(UChar32 c) {
  UChar in[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(in, n, c);
  UChar out[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = u_strFoldCase(out, 8, in, n, U_FOLD_CASE_DEFAULT, &status);
  std::string utf8;
  for (int32_t i = 0; i < len;) {
    UChar32 x;
    U16_NEXT(out, i, len, x);
    utf8 += U8({x});
  }
  return utf8;
}

// Every code point of Unicode 12.1, alone and all in one text, against ICU.
TEST(UTF8ReplaceTest, CaseTablesAgreeWithIcu) {
  struct Conversion {
    const char* name;
    const UTF8StateMachineObj* st;
    std::string (*expected)(UChar32);
  } kConversions[] = {
      {"fold", &utf8cvtfolded_obj, Folded},
      {"lower", &utf8cvtlower_obj, [](UChar32 c) { return Simple(c, u_tolower); }},
      {"upper", &utf8cvtupper_obj, [](UChar32 c) { return Simple(c, u_toupper); }},
      {"title", &utf8cvttitle_obj, [](UChar32 c) { return Simple(c, u_totitle); }},
  };
  for (const Conversion& conv : kConversions) {
    std::string all, all_expected;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      // Surrogates have no well-formed UTF-8 encoding, so the tables would reject them.
      if (!InUnicode121(c) || (c >= 0xD800 && c <= 0xDFFF)) continue;
      const std::string src = U8({c});
      const std::string want = conv.expected(c);
      const Result r = Replace(conv.st, src);
      ASSERT_EQ(r.exit, kExitDone) << conv.name << " " << std::hex << c;
      ASSERT_EQ(r.text, want) << conv.name << " " << std::hex << c;
      // A character counts once however many it turns into: 0xDF folded to "ss" is still one
      // change.
      ASSERT_EQ(r.changed, want == src ? 0 : 1) << conv.name << " " << std::hex << c;
      all += src;
      all_expected += want;
    }
    // The joined text shows that each character is handled the same after any neighbour, with
    // length changes adding up along the way.
    const Result r = Replace(conv.st, all);
    EXPECT_EQ(r.exit, kExitDone) << conv.name;
    // Comparing to a bool keeps a failure from printing both very long texts.
    EXPECT_TRUE(r.text == all_expected) << conv.name;
    EXPECT_EQ(r.consumed, static_cast<int>(all.size()));
  }
}

TEST(UTF8ReplaceTest, BadInputStopsAtTheCharacter) {
  // The count expected is the offset where the broken character starts, not that of the byte that
  // exposed it: in "ab\xE2\x82" "A" the 'A' reveals the error, yet 2 is reported.
  const struct {
    std::string src;
    int consumed;
  } kCases[] = {
      {"ab\xC3", 2},           // cut off at the end
      {"ab\xC3" "A", 2},       // missing continuation byte
      {"ab\xE2\x82" "A", 2},
      {"a\x80", 1},
      {"\xFF", 0},
  };
  for (const auto& c : kCases) {
    const Result r = Replace(&utf8cvtlower_obj, c.src);
    EXPECT_EQ(r.exit, kExitBadStructure) << testing::PrintToString(c.src);
    EXPECT_EQ(r.consumed, c.consumed) << testing::PrintToString(c.src);
    // The good prefixes are lowercase ASCII and pass unchanged, so filled equals consumed.
    EXPECT_EQ(r.filled, c.consumed);
  }
}

// The first three inputs grow when lowered, the second from 5 bytes to 7, so a result as long as
// the source would be too short. The roomy conversion with the same table serves as reference.
TEST(UTF8ReplaceTest, LowerShortTerminates) {
  const std::string inputs[] = {
      U8({0x23A}),
      U8({0x23A, 0x23E, 'A'}),
      U8({0x23A}) + std::string(300, 'X') + U8({0x23E}),
      "plain",
      "",
  };
  for (const std::string& in : inputs) {
    std::string out;
    const int changed = UTF8ToLowerShort(in.data(), static_cast<int>(in.size()), &out);
    const Result full = Replace(&utf8cvtlowerorigja_obj, in);
    EXPECT_EQ(out, full.text) << testing::PrintToString(in);
    EXPECT_EQ(changed, full.changed);
  }
}

// Covers loose bytes at either end, both ends at once, and text with nothing whole in it, which
// must become empty.
TEST(UTF8ReplaceTest, TrimToChars) {
  const struct {
    std::string in;
    std::string out;
  } kCases[] = {
      {"a\xC3", "a"},         {"\x80" "A", "A"},   {"\xC3\xA9\xA9", "\xC3\xA9"},
      {"\x80\x80", ""},       {"", ""},            {"abc", "abc"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},            {"\xA9x\xE2\x82", "x"},
  };
  for (const auto& c : kCases) {
    absl::string_view s = c.in;
    // The view is narrowed in place over c.in, which is left untouched.
    UTF8TrimToChars(&s);
    EXPECT_EQ(s, c.out) << testing::PrintToString(c.in);
  }
}

}  // namespace
