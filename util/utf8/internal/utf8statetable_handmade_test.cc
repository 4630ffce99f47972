// The 16-bit machine, remap paths that the generated tables do not use
// (wide indices, next states) and the property walks, over small tables
// built here.

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/utf8/internal/offsetmap.h"
#include "util/utf8/internal/utf8statetable.h"

namespace {

constexpr uint16_t Exit2(int code) { return static_cast<uint16_t>(0x7F10 + code); }

// A 16-bit conversion table (row_shift 6): boundary row 0 with its
// companion row; state 8 for the byte after C3.
//   a -> A (kExitSwap1Start)        b -> "B!" (kExitRemap, index 0)
//   c -> "C!!" (kExitRemapWide, 1)  C3 A9 -> C3 89 (kExitSwap1)
//   C3 A8 -> C3 88 (kExitSwap2)     C3 A0 -> "a" (kExitSwap2To1)
//   C3 A1 -> "x", then row 0 named by the remap string (next state)
//   C3 A2 -> kana mark: not handled by 16-bit tables, stops
struct TwoByteTable {
  TwoByteTable() : entries(16 * 64, 0) {
    for (int b = 0; b < 256; ++b) entries[b] = b < 0x80 ? 0 : Exit2(kExitBadStructure);
    entries['a'] = Exit2(kExitSwap1Start);
    entries[256 + 'a'] = 'A';
    entries['b'] = Exit2(kExitRemap);
    entries[256 + 'b'] = 0;
    entries['c'] = Exit2(kExitRemapWide);
    entries[256 + 'c'] = 1;
    entries[0xC3] = 8;
    uint16_t* row8 = &entries[8 * 64];
    for (int b = 0x80; b <= 0xBF; ++b) row8[b] = 0;
    row8[0xA9] = Exit2(kExitSwap1);
    row8[0xA9 + 64] = 0x89;
    row8[0xA8] = Exit2(kExitSwap2);
    row8[0xA8 + 64] = 0xC388;
    row8[0xA0] = Exit2(kExitSwap2To1);
    row8[0xA0 + 64] = 'a';
    row8[0xA1] = Exit2(kExitRemap);
    row8[0xA1 + 64] = 2;
    row8[0xA2] = Exit2(kExitKanaMark);
    remap_string = std::string("B!C!!x\0\0", 8);
    remap = {1, 2, 0, 0,             // 0: delete 1, add "B!"
             1, 3, 2, 0,             // 1: delete 1, add "C!!"
             2 | 0x80, 1, 5, 0};     // 2: delete 2, add "x", next state 0
    obj = {0, 512, static_cast<uint32_t>(entries.size()), 12, 6, 2, 0x20202020, 0,
           entries.data(), remap.data(),
           reinterpret_cast<const uint8_t*>(remap_string.data()), nullptr};
  }
  std::vector<uint16_t> entries;
  std::vector<uint8_t> remap;
  std::string remap_string;
  UTF8StateMachineObj_2 obj;
};

TEST(TwoByteMachineTest, ExitActions) {
  TwoByteTable t;
  const struct {
    std::string src;
    int exit;
    std::string out;
    int consumed;
    int changed;
    const char* edits;
  } kCases[] = {
      {"zaz", kExitDone, "zAz", 3, 1, "=3"},
      {"b", kExitDone, "B!", 1, 1, "=1 +1"},
      {"c.", kExitDone, "C!!.", 2, 1, "=1 +2 =1"},
      {"\xC3\xA9\xC3\xA8", kExitDone, "\xC3\x89\xC3\x88", 4, 2, "=4"},
      {"\xC3\xA0z", kExitDone, "az", 3, 1, "=1 -1 =1"},
      {"\xC3\xA1" "a", kExitDone, "xA", 3, 2, "=1 -1 =1"},
      {"q\xC3\xA2", kExitKanaMark, "q", 1, 0, "=1"},
      {"q\xC3", kExitBadStructure, "q", 1, 0, "=1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.src));
    char dst[32];
    int consumed, filled, changed;
    OffsetMap offsets;
    EXPECT_EQ(UTF8GenericReplaceTwoByte(&t.obj, c.src, dst, sizeof(dst), true, &consumed,
                                        &filled, &changed, &offsets),
              c.exit);
    EXPECT_EQ(std::string(dst, filled), c.out);
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(offsets.DebugString(), std::string("{Offsetmap icu::Edits: ") + c.edits + "}");
  }
  // Growth that leaves no room for the rest stops before the character.
  char dst[3];
  int consumed, filled, changed;
  EXPECT_EQ(UTF8GenericReplaceTwoByte(&t.obj, "zbz", dst, 3, true, &consumed, &filled,
                                      &changed, nullptr),
            kExitOutputFull);
  EXPECT_EQ(consumed, 1);
}

// The same remap paths in an 8-bit table: a wide index and a next state.
TEST(OneByteMachineTest, WideRemapAndNextState) {
  std::vector<uint8_t> entries(12 * 64, 0);
  entries['w'] = kExitRemapWide;
  entries[256 + 'w'] = 0x01;  // index 0x0101
  entries[512 + 'w'] = 0x01;
  entries['n'] = kExitRemap;
  entries[256 + 'n'] = 0;
  std::vector<uint8_t> remap(4 * 0x103, 0);
  // 0: delete 1, add "N", then state 0 (the byte after the added one).
  remap[0] = 1 | 0x80;
  remap[1] = 1;
  remap[2] = 0;
  // 0x101: delete 1, add "WW" with a plain-text alternate "<w>" in 0x102.
  remap[4 * 0x101 + 0] = 1;
  remap[4 * 0x101 + 1] = 2 | 0x80;
  remap[4 * 0x101 + 2] = 2;
  remap[4 * 0x102 + 0] = 1;
  remap[4 * 0x102 + 1] = 3;
  remap[4 * 0x102 + 2] = 4;
  const std::string strings("N\0WW<w>", 7);
  std::vector<uint8_t> padded(entries);
  padded.resize(entries.size() + 3 * 256, 0);
  const UTF8StateMachineObj obj = {
      0, 256, static_cast<uint32_t>(entries.size()), 12, 6, 1, 0x20202020, 0,
      padded.data(), remap.data(), reinterpret_cast<const uint8_t*>(strings.data()),
      nullptr};
  char dst[16];
  int consumed, filled, changed;
  EXPECT_EQ(UTF8GenericReplace(&obj, "awn", dst, sizeof(dst), true, &consumed, &filled,
                               &changed, nullptr),
            kExitDone);
  EXPECT_EQ(std::string(dst, filled), "aWWN");
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(UTF8GenericReplace(&obj, "w", dst, sizeof(dst), false, &consumed, &filled,
                               &changed, nullptr),
            kExitDone);
  EXPECT_EQ(std::string(dst, filled), "<w>");
}

// Property tables: 'A' 5, U+00E9 7, U+20AC 9, U+1F600 11, everything else 0.
std::vector<uint8_t> PropertyEntries(bool big) {
  std::vector<uint8_t> t(big ? 2304 : 768, 0);
  t['A'] = 5;
  t[0xC3] = 4;
  t[4 * 64 + 0xA9] = 7;
  if (!big) {
    t[0xE2] = 5;
    t[5 * 64 + 0x82] = 6;
    t[6 * 64 + 0xAC] = 9;
    t[0xF0] = 7;
    t[7 * 64 + 0x9F] = 8;
    t[8 * 64 + 0x98] = 9;
    t[9 * 64 + 0x80] = 11;
  } else {
    t[0xE2] = 1;              // base 1024
    t[1024 + 0x82] = 0xFE;    // step -2
    t[1024 - 128 + 0xAC] = 9;
    t[0xF0] = 2;
    t[2 * 64 + 0x9F] = 2;     // base 2048
    t[2048 + 0x98] = 0xFF;    // step -1
    t[2048 - 64 + 0x80] = 11;
  }
  return t;
}

TEST(PropertyTest, Walks) {
  const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  for (bool big : {false, true}) {
    const std::vector<uint8_t> entries = PropertyEntries(big);
    const UTF8StateMachineObj obj = {0, 256, static_cast<uint32_t>(entries.size()),
                                     0, 6, 1, 0, 0, entries.data(), nullptr, nullptr,
                                     nullptr};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    int len = static_cast<int>(text.size());
    std::vector<int> values;
    while (len > 0) {
      values.push_back(big ? UTF8GenericPropertyBigOneByte(&obj, &p, &len)
                           : UTF8GenericProperty(&obj, &p, &len));
    }
    EXPECT_EQ(values, (std::vector<int>{5, 7, 9, 11, 0})) << big;
    auto has = [&](const char* s) {
      return big ? UTF8HasGenericPropertyBigOneByte(obj, s) : UTF8HasGenericProperty(obj, s);
    };
    EXPECT_TRUE(has("\xE2\x82\xAC"));
    EXPECT_TRUE(has("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(has("z"));
    EXPECT_FALSE(has("\xE2\x82"));  // the terminator ends the walk
    // A cut-off or bad character consumes one byte and gives 0.
    const uint8_t cut[] = {0xE2, 0x82};
    p = cut;
    len = 2;
    EXPECT_EQ(UTF8GenericProperty(&obj, &p, &len), 0);
    EXPECT_EQ(len, 1);
    const uint8_t bad[] = {0xFF, 'A'};
    p = bad;
    len = 2;
    EXPECT_EQ(UTF8GenericProperty(&obj, &p, &len), 0);
    EXPECT_EQ(UTF8GenericProperty(&obj, &p, &len), 5);
    len = 0;
    EXPECT_EQ(UTF8GenericProperty(&obj, &p, &len), 0);
  }
}

TEST(PropertyTest, TwoByteWalksAndScan) {
  const std::vector<uint8_t> narrow = PropertyEntries(false);
  std::vector<uint16_t> entries(narrow.begin(), narrow.end());
  entries[6 * 64 + 0xAC] = 0x0109;  // the low byte is the property
  const UTF8StateMachineObj_2 obj = {0, 256, static_cast<uint32_t>(entries.size()),
                                     0, 6, 2, 0, 0, entries.data(), nullptr, nullptr,
                                     nullptr};
  const std::string text = "\xC3\xA9\xE2\x82\xAC";
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  int len = static_cast<int>(text.size());
  EXPECT_EQ(UTF8GenericPropertyTwoByte(&obj, &p, &len), 7);
  EXPECT_EQ(UTF8GenericPropertyTwoByte(&obj, &p, &len), 9);
  EXPECT_TRUE(UTF8HasGenericPropertyTwoByte(obj, "A"));
  EXPECT_FALSE(UTF8HasGenericPropertyTwoByte(obj, "B"));

  int consumed = -1;
  EXPECT_EQ(UTF8GenericScanTwoByte(&obj, "xy\xC3\xA9z", &consumed), kExitDone);
  EXPECT_EQ(consumed, 2);  // stops at the first character with a property
  EXPECT_EQ(UTF8GenericScanTwoByte(&obj, "xyz", &consumed), kExitDone);
  EXPECT_EQ(consumed, 3);
  EXPECT_EQ(UTF8GenericScanTwoByte(&obj, "x\xFF", &consumed), kExitBadStructure);
  EXPECT_EQ(consumed, 1);
  EXPECT_EQ(UTF8GenericScanTwoByte(&obj, "x\xE2\x82", &consumed), kExitBadStructure);
  EXPECT_EQ(consumed, 1);
}

}  // namespace
