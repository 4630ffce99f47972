/*
 * Compares what the scanners return on two state tables with what an independent decoder, ICU's
 * U8_NEXT, says about the same bytes. The sweeps build a byte string, ask Oracle for the expected
 * exit code and offset, run the scan through ScanWith, and require both Scan values to agree. The
 * sweeps cover single code points, malformed sequences and long runs. Fixed examples and the
 * coercion cases carry their expected results literally instead of using the oracle.
 */
#include "util/utf8/internal/utf8statetable.h"

#include <unicode/utf8.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/utf8/internal/unilib.h"

namespace {

// On kExitDone, consumed is the whole length; otherwise it is the byte offset where the offending
// character starts, so no part of that character is counted.
struct Scan {
  int exit;
  int consumed;
};

Scan ScanWith(const UTF8StateMachineObj* st, const std::string& s) {
  Scan r;
  r.exit = UTF8GenericScan(st, s, &r.consumed);
  return r;
}

bool IsInterchangeCodePoint(UChar32 c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
  if (c < 0x7F) return true;
  // 0x7F gets here too, because the line above stops at 0x7E. DEL is therefore refused together
  // with 0x80 to 0x9F.
  if (c < 0xA0) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  // The mask drops the plane bits and the lowest bit, so one test catches the last two code points
  // of each plane: 0x1FFFF & 0xFFFE is 0xFFFE.
  return (c & 0xFFFE) != 0xFFFE;
}

// What the two tables must answer, worked out with ICU's decoder: the start
// of the first character that is ill-formed (kExitBadStructure) or not
// accepted (kExitRefused, surrogate encodings included).
Scan Oracle(const std::string& s, bool interchange) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t length = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past the character even when it is ill-formed and then sets c negative,
    // which is why the start is saved beforehand.
    U8_NEXT(p, i, length, c);
    if (c < 0) {
      // ICU refuses surrogates; a complete one is refused, not ill-formed.
      const bool surrogate = start + 2 < length && p[start] == 0xED &&
                             p[start + 1] >= 0xA0 && p[start + 1] <= 0xBF &&
                             (p[start + 2] & 0xC0) == 0x80;
      // This applies to both tables. ED A0 80 gives kExitRefused, while ED A0 alone fails the
      // length test and gives kExitBadStructure.
      return {surrogate ? kExitRefused : kExitBadStructure, start};
    }
    if (interchange && !IsInterchangeCodePoint(c)) return {kExitRefused, start};
  }
  return {kExitDone, length};
}

// Expects c from 0 to 0x10FFFF and does not check it. For example, 0x20AC takes the third branch
// and becomes E2 82 AC.
std::string Encode(UChar32 c) {
  // Surrogates too, as three bytes.
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (c >> 18)));
    s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

struct Table {
  const char* name;
  const UTF8StateMachineObj* st;
  // Must match the table in st: it selects the oracle's rule and decides whether the ASCII skip is
  // tested as well.
  bool interchange;
};
const Table kTables[] = {
    {"structural", &utf8acceptnonsurrogates_obj, false},
    {"interchange", &utf8acceptinterchange_obj, true},
};

// Every code point in its shortest form, alone and after a letter.
TEST(UTF8StateTableTest, EveryCodePoint) {
  for (const Table& t : kTables) {
    SCOPED_TRACE(t.name);
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      const std::string s = Encode(c);
      const Scan want = Oracle(s, t.interchange);
      const Scan got = ScanWith(t.st, s);
      ASSERT_EQ(got.exit, want.exit) << std::hex << c;
      ASSERT_EQ(got.consumed, want.consumed) << std::hex << c;
      // The leading letter is accepted by both tables, so the exit stays the same and the offset
      // grows by exactly one.
      const Scan after = ScanWith(t.st, "a" + s);
      ASSERT_EQ(after.exit, want.exit) << std::hex << c;
      ASSERT_EQ(after.consumed, want.consumed + 1) << std::hex << c;
    }
  }
}

// Every lead byte with every second byte and a choice of later bytes: bad
// leads, missing and extra continuation bytes, overlong forms, surrogates,
// values above U+10FFFF and truncation.
TEST(UTF8StateTableTest, EveryClassOfBadInput) {
  // -1 means that the byte is absent.
  const int kLater[] = {-1, 0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (const Table& t : kTables) {
    SCOPED_TRACE(t.name);
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
      for (int second = 0; second <= 0xFF; ++second) {
        for (int third : kLater) {
          for (int fourth : kLater) {
            // A fourth byte without a third would only repeat a three-byte string. What remains is
            // 1 + 9 + 81 = 91 strings for each pair of lead and second byte.
            if (third < 0 && fourth >= 0) continue;
            std::string s = {static_cast<char>(lead), static_cast<char>(second)};
            if (third >= 0) s.push_back(static_cast<char>(third));
            if (fourth >= 0) s.push_back(static_cast<char>(fourth));
            const Scan want = Oracle(s, t.interchange);
            const Scan got = ScanWith(t.st, s);
            ASSERT_EQ(got.exit, want.exit) << testing::PrintToString(s);
            ASSERT_EQ(got.consumed, want.consumed) << testing::PrintToString(s);
          }
        }
      }
      const Scan lone = ScanWith(t.st, std::string(1, static_cast<char>(lead)));
      ASSERT_EQ(lone.exit, kExitBadStructure);
      ASSERT_EQ(lone.consumed, 0);
    }
  }
}

// Long runs go through the fast path and, for the interchange table, the
// hand-back every four ASCII characters.
TEST(UTF8StateTableTest, RunsAroundTheFastPath) {
  const std::string tails[] = {"", "\xC3\xA9", "\x01", "\x7F", "\xC3",
                               "\xED\xA0\x80", "\x80", "\xE2\x82\xAC\xFF"};
  for (const Table& t : kTables) {
    // Varying n shifts the tail one position at a time (two with the two-byte head), so the stop
    // falls at different offsets within any block the scanner reads at once.
    for (int n = 0; n < 40; ++n) {
      for (const std::string& tail : tails) {
        for (const std::string& head : {std::string("x"), std::string("\xC3\xA9")}) {
          std::string s;
          for (int i = 0; i < n; ++i) s += head;
          s += tail;
          // With this text behind it, the tail C3 fails because of the byte that follows, not
          // because the input ends.
          s += "tail text after it";
          const Scan want = Oracle(s, t.interchange);
          const Scan got = ScanWith(t.st, s);
          ASSERT_EQ(got.exit, want.exit) << t.name << " " << testing::PrintToString(s);
          ASSERT_EQ(got.consumed, want.consumed) << t.name << " " << testing::PrintToString(s);
          // The ASCII skip passes every byte below 0x80: structural only.
          if (!t.interchange) {
            int fast = 0;
            ASSERT_EQ(UTF8GenericScanFastAscii(t.st, s, &fast), want.exit);
            ASSERT_EQ(fast, want.consumed);
          }
        }
      }
    }
  }
}

TEST(UTF8StateTableTest, Examples) {
  // Starting at -1 shows that an empty input still writes 0 to consumed.
  int consumed = -1;
  EXPECT_EQ(UTF8GenericScan(&utf8acceptnonsurrogates_obj, "", &consumed), kExitDone);
  EXPECT_EQ(consumed, 0);
  const struct {
    // A std::string keeps its length, so the case holding a single NUL byte is not cut to an empty
    // one.
    std::string bytes;
    int span;
  } kSpans[] = {
      {"", 0},
      {std::string(1, '\0'), 1},
      {"\xC0\x80", 0},
      {"\xE0\x80\x80", 0},
      {"\xF4\x90\x80\x80", 0},
      {"\xF5\x80\x80\x80", 0},
      {"\xED\xA0\x80", 0},
      {"abc\xE2\x82", 3},
      {"abc\xE2\x82\xAC", 6},
  };
  for (const auto& c : kSpans) {
    EXPECT_EQ(UTF8SpnStructurallyValid(c.bytes), c.span) << testing::PrintToString(c.bytes);
    EXPECT_EQ(UTF8SpnStructurallyValidCharStar(c.bytes.data(),
                                               static_cast<int>(c.bytes.size())),
              c.span);
  }
  EXPECT_EQ(utf8acceptnonsurrogates_obj.table_size, 2304u);
  EXPECT_EQ(utf8acceptinterchange_obj.boundary_region_size, 1024u);
  EXPECT_EQ(utf8acceptinterchange_obj.fast_high_add, 0x01010101u);
  // The ASCII skip depends on this split: zero for bytes it may pass, nonzero for those where it
  // has to stop.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(utf8acceptnonsurrogates_obj.fast_table[b] != 0, b >= 0x80) << b;
  }
}

TEST(UTF8StateTableTest, Coercion) {
  const struct {
    std::string in;
    std::string out;
  } kCases[] = {
      {"\xED\xA0\x80", "???"},
      {"\xE2\x82" "A", "??A"},
      {"ok\xC3\xA9", "ok\xC3\xA9"},
      {"\xFF\xC3\xA9\x80", "?\xC3\xA9?"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    std::string dst(c.in.size(), '\0');
    // The result is the start of the destination; for empty input, null goes in and null is
    // expected back.
    EXPECT_EQ(UTF8CoerceToStructurallyValid(c.in, dst.empty() ? nullptr : &dst[0], '?'),
              dst.empty() ? nullptr : &dst[0]);
    EXPECT_EQ(dst, c.out);
    std::string in_place = c.in;
    // Source and destination are the same buffer here.
    UTF8CoerceToStructurallyValid(in_place, in_place.empty() ? nullptr : &in_place[0], '?');
    EXPECT_EQ(in_place, c.out);
  }
  // Overlapping buffers: shifted one byte to the left.
  std::string buf = "x\xC3" "ab";
  // The source is bytes 1 to 3 and the destination bytes 0 to 2. C3 before "a" is ill-formed,
  // giving "?ab"; the last byte lies outside the destination and is not compared.
  UTF8CoerceToStructurallyValid(absl::string_view(&buf[1], 3), &buf[0], '?');
  EXPECT_EQ(buf.substr(0, 3), "?ab");
}

}  // namespace
