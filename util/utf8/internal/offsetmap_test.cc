/*
 * Checks OffsetMap lookups, its exact serialised bytes, its handling of damaged input, composition
 * and character alignment. Maps are mostly compared through DebugString, which shows the edits in
 * order, so a wrong merge or a lost record is visible.
 */
#include "util/utf8/internal/offsetmap.h"

#include <string>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

// Taking a list keeps 0x00 bytes, which would end a string literal on conversion to std::string.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

TEST(OffsetMapTest, LookupsAndDebugText) {
  OffsetMap map;
  map.Copy(3);
  map.Delete(1);
  map.Copy(2);
  // Source offset 5 has three copied bytes, the deleted one and one more copied byte before it, so
  // 3 + 1 = 4.
  EXPECT_EQ(map.MapForward(5), 4);
  EXPECT_EQ(map.MapBack(4), 5);
  EXPECT_EQ(map.MapForward(0), 0);
  EXPECT_EQ(map.MapForward(6), 5);
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =3 -1 =2}");
  // Recording after a lookup refreshes the cached iterator.
  map.Insert(4);
  map.Replace(2, 1);
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =3 -1 =2 +4 2->1}");
  // The ends of both texts: 3 + 1 + 2 + 0 + 2 = 8 source bytes and 3 + 0 + 2 + 4 + 1 = 10
  // destination bytes.
  EXPECT_EQ(map.MapForward(8), 10);
  EXPECT_EQ(map.MapBack(10), 8);
  map.Clear();
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits:}");
}

TEST(OffsetMapTest, SerialisedForm) {
  const struct {
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*record)(OffsetMap*);
    std::string records;  // after the magic
  } kCases[] = {
      {[](OffsetMap*) {}, Bytes({0x00})},
      {[](OffsetMap* m) { m->Copy(200); }, Bytes({0x01, 0xBF, 0xC8, 0x01})},
      {[](OffsetMap* m) { m->Copy(190); }, Bytes({0x01, 0xBE})},
      {[](OffsetMap* m) { m->Replace(2, 1); }, Bytes({0x01, 0xD1})},
      {[](OffsetMap* m) { m->Replace(10, 3); }, Bytes({0x01, 0xFB, 0x0A})},
      {[](OffsetMap* m) { m->Replace(2, 7); }, Bytes({0x01, 0xD7, 0x07})},
      {[](OffsetMap* m) { m->Replace(300, 9); },
       Bytes({0x01, 0xFF, 0xAC, 0x02, 0x09})},
      {[](OffsetMap* m) {
         // Three records: 0x03 for the copy, 0xC0 | 1 << 3 = 0xC8 for the deletion and 0xC0 | 2 =
         // 0xC2 for the insertion.
         m->Copy(3);
         m->Delete(1);
         m->Insert(2);
       },
       Bytes({0x03, 0x03, 0xC8, 0xC2})},
  };
  for (const auto& c : kCases) {
    OffsetMap map;
    c.record(&map);
    const std::string serialized = map.Serialize();
    EXPECT_EQ(serialized, "OffEdits1" + c.records) << map.DebugString();
    OffsetMap back(serialized);
    EXPECT_EQ(back.DebugString(), map.DebugString());
    EXPECT_EQ(back.Serialize(), serialized);
  }
}

TEST(OffsetMapTest, BadSerialisedFormIsRefused) {
  OffsetMap map;
  // Gives the map an edit, so the empty result below shows that a refusal clears it.
  map.Copy(4);
  EXPECT_FALSE(OffsetMap::FromSerialized("OffEdits2\x01\x05", &map));
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits:}");
  {
    base::testing::ScopedLogCapture capture;
    OffsetMap bad("junk");
    EXPECT_EQ(bad.DebugString(), "{Offsetmap icu::Edits:}");
    EXPECT_EQ(capture.Messages(google::ERROR).size(), 1u);
  }
  // Cut short: the records read so far, and never past the end.
  const struct {
    // In the rows, FF FF FF FF 0F is the varint for 4294967295, and FF FF FF FF 07 is 2147483647,
    // which fits alone but not after a copy of 3. A leading count of 5 with two records present is
    // simply cut short.
    std::string bytes;
    const char* debug;
  } kShort[] = {
      {"OffEdits1", "{Offsetmap icu::Edits:}"},
      {"OffEdits1" + Bytes({0x05, 0x03, 0xD1}), "{Offsetmap icu::Edits: =3 2->1}"},
      {"OffEdits1" + Bytes({0x02, 0x03, 0xBF, 0xC8}), "{Offsetmap icu::Edits: =3}"},
      {"OffEdits1" + Bytes({0x02, 0x03, 0xFF, 0x0A}), "{Offsetmap icu::Edits: =3}"},
      {"OffEdits1" + Bytes({0xFF}), "{Offsetmap icu::Edits:}"},
      // Lengths no text can have end the map the same way: a copy above
      // INT32_MAX, and records whose sum passes it on either side.
      {"OffEdits1" + Bytes({0x02, 0x03, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
       "{Offsetmap icu::Edits: =3}"},
      {"OffEdits1" + Bytes({0x03, 0x03, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                            0xC1}),
       "{Offsetmap icu::Edits: =3}"},
      {"OffEdits1" + Bytes({0x02, 0xC7, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0xC7,
                            0x01}),
       "{Offsetmap icu::Edits: +2147483647}"},
  };
  for (const auto& c : kShort) {
    OffsetMap m;
    EXPECT_TRUE(OffsetMap::FromSerialized(c.bytes, &m));
    EXPECT_EQ(m.DebugString(), c.debug);
    // Serialising writes the number of records kept, so the second map reads as a complete text.
    OffsetMap again(m.Serialize());
    EXPECT_EQ(again.DebugString(), c.debug);
  }
}

TEST(OffsetMapTest, AppendAndCompose) {
  OffsetMap f;  // X (6 bytes) -> Y (5 bytes)
  f.Copy(2);
  f.Replace(2, 1);
  f.Copy(2);
  OffsetMap g;  // Y (5 bytes) -> Z (7 bytes)
  g.Copy(1);
  g.Insert(2);
  g.Copy(4);
  OffsetMap h;
  // Old content that composing has to discard; left in place, it would map offset 6 to itself.
  h.Copy(99);
  ASSERT_TRUE(OffsetMap::ComposeOffsetMap(&g, &f, &h));
  EXPECT_EQ(h.MapForward(6), 7);
  // f takes 4 to 3, just past its replacement, and g adds its two inserted bytes, giving 5.
  EXPECT_EQ(h.MapForward(4), 5);
  EXPECT_EQ(h.MapBack(7), 6);
  // Chaining the wrong way round: 5-byte destination, 7-byte source.
  OffsetMap bad;
  // Here g runs first and yields 7 bytes where f takes 6.
  EXPECT_FALSE(OffsetMap::ComposeOffsetMap(&f, &g, &bad));
  OffsetMap six;
  six.Copy(6);
  // f yields 5 bytes where this map takes 6.
  EXPECT_FALSE(OffsetMap::ComposeOffsetMap(&six, &f, &bad));

  OffsetMap all;
  // This byte joins the first two of f in a single unchanged stretch, hence =3.
  all.Copy(1);
  all.AppendAll(f);
  EXPECT_EQ(all.DebugString(), "{Offsetmap icu::Edits: =3 2->1 =2}");
  OffsetMap copy = all;
  EXPECT_EQ(copy.MapForward(7), 6);
}

TEST(OffsetMapTest, AlignedLookups) {
  // Source "a" + U+20AC + "b"; the destination drops the "a".
  const char* source = "a\xE2\x82\xAC" "b";
  const char* destination = "\xE2\x82\xAC" "b";
  OffsetMap map;
  map.Delete(1);
  map.Copy(4);
  // Destination 1 maps back to source 2, a continuation byte, and moves to the euro's start at 1.
  EXPECT_EQ(map.MapBackAligned(1, source, destination), 1);  // inside the euro
  EXPECT_EQ(map.MapBackAligned(2, source, destination), 1);
  EXPECT_EQ(map.MapBackAligned(3, source, destination), 4);  // right after it
  // Source 3 maps to destination 2, inside the euro that starts at 0; source 5 maps to 4, the end
  // of the text, and stays.
  EXPECT_EQ(map.MapForwardAligned(3, source, destination), 0);
  EXPECT_EQ(map.MapForwardAligned(5, source, destination), 4);
}

}  // namespace
