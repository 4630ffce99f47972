/*
 * Checks PacketType state by state, then the sets built from it and the Collection beneath them.
 * Kinds supplies one type per state, and two tables run them against packets and against each
 * other. The set tests build a layout from tag texts, fill entries by tag or index and compare the
 * complete validation message, including the order of its lines. The last tests cover ids,
 * equality and storage by pointer.
 */
#include "framework/packet_type.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "absl/status/status.h"
#include "framework/packet.h"
#include "framework/packet_set.h"
#include "framework/tool/tag_map.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::HasSubstr;

// A malformed text ends the process through CHECK, so the tests can use the result without testing
// it. The texts take the forms "TAG:index:name", "TAG:name" and plain "name".
std::shared_ptr<tool::TagMap> MakeTagMap(
    const std::vector<std::string>& texts) {
  auto tag_map = tool::TagMap::Create(texts);
  CHECK(tag_map.ok()) << tag_map.status();
  return *tag_map;
}

// typeid names differ between compilers, so the expected messages are put together from these.
const std::string kBool = typeid(bool).name();
const std::string kInt = typeid(int).name();

// The six kinds of PacketType, side by side.
struct Kinds {
  // same_as_bool keeps the address of its sibling `boolean`, so it is valid for as long as the
  // struct stays where it was built.
  Kinds() {
    any.SetAny();
    none.SetNone();
    boolean.Set<bool>();
    optional_bool.Set<bool>().Optional();
    same_as_bool.SetSameAs(&boolean);
    integer.Set<int>();
  }
  PacketType undefined, any, none, boolean, optional_bool, same_as_bool,
      integer;
};

TEST(PacketTypeTest, StatesAndNames) {
  Kinds k;
  EXPECT_FALSE(k.undefined.IsInitialized());
  // A type that was never set allows no packets, so IsNone() is true although SetNone() wasn't
  // called; IsInitialized() tells the two apart.
  EXPECT_TRUE(k.undefined.IsNone());
  EXPECT_FALSE(k.undefined.IsAny());
  EXPECT_EQ(k.undefined.DebugTypeName(), "[Undefined Type]");
  EXPECT_TRUE(k.any.IsAny());
  EXPECT_EQ(k.any.DebugTypeName(), "[Any Type]");
  EXPECT_TRUE(k.none.IsNone());
  EXPECT_EQ(k.none.DebugTypeName(), "[No Type]");
  EXPECT_EQ(k.boolean.DebugTypeName(), kBool);
  // bool has no registered name, so the pointer is null, yet the debug name is still filled in.
  EXPECT_EQ(k.boolean.RegisteredTypeName(), nullptr);
  EXPECT_TRUE(k.optional_bool.IsOptional());
  EXPECT_FALSE(k.boolean.IsOptional());
  EXPECT_EQ(k.same_as_bool.DebugTypeName(), "[Same Type As " + kBool + "]");
  EXPECT_EQ(k.same_as_bool.GetSameAs(), &k.boolean);
  EXPECT_FALSE(k.same_as_bool.IsAny());

  PacketType timestamp;
  // Timestamp is registered, so here both calls give the registered name.
  timestamp.Set<Timestamp>();
  EXPECT_EQ(timestamp.DebugTypeName(), "::ostrevin::Timestamp");
  ASSERT_NE(timestamp.RegisteredTypeName(), nullptr);
  EXPECT_EQ(*timestamp.RegisteredTypeName(), "::ostrevin::Timestamp");

  // The last setter wins; Optional() keeps the state.
  PacketType changed;
  // SetAny() drops the check that Set<int>() installed, which is why a bool packet passes below.
  changed.Set<int>().Optional().SetAny();
  EXPECT_TRUE(changed.IsAny());
  EXPECT_TRUE(changed.IsOptional());
  EXPECT_TRUE(changed.Validate(MakePacket<bool>(true)).ok());
}

TEST(PacketTypeTest, SameAsChains) {
  PacketType end, middle, start;
  end.Set<int>();
  middle.SetSameAs(&end);
  // start stores the address of `end` directly, not of `middle`, because SetSameAs resolves the
  // chain when it is called.
  start.SetSameAs(&middle);
  EXPECT_EQ(start.GetSameAs(), &end);
  EXPECT_EQ(start.DebugTypeName(), "[Same Type As " + kInt + "]");

  // A later change at the end is seen through the chain.
  end.SetNone();
  // The name is worked out on each call from the type at the end, so nothing has to be set again
  // in `start`.
  EXPECT_EQ(start.DebugTypeName(), "[Same Type As [No Type]]");

  PacketType self;
  // Linking to itself stores no link but still marks the type as set, with packets allowed and the
  // name cleared: an any type with an empty name.
  self.SetSameAs(&self);
  EXPECT_TRUE(self.IsAny());
  EXPECT_EQ(self.DebugTypeName(), "");
  EXPECT_EQ(self.GetSameAs(), &self);

  // Closing a loop leaves no link instead of a cycle.
  PacketType a, b;
  // `a` links to the still undefined `b`. When `b` is then linked to `a`, the walk from `a` ends
  // at `b` itself, so `b` becomes an any type and `a` goes on pointing at it.
  a.SetSameAs(&b);
  b.SetSameAs(&a);
  EXPECT_EQ(a.GetSameAs(), &b);
  EXPECT_TRUE(b.IsAny());
}

TEST(PacketTypeTest, ValidateMatrix) {
  Kinds k;
  const Packet empty;
  const Packet boolean = MakePacket<bool>(true);
  const Packet integer = MakePacket<int>(1);
  const absl::Status uninitialized = absl::InvalidArgumentError(
      "Uninitialized PacketType was used for validation.");
  const absl::Status no_packets =
      absl::InvalidArgumentError("No packets are allowed for type: [No Type]");
  // This error comes from Packet's own type check, which explains why its code differs from the
  // one an any type gives for an empty packet.
  const absl::Status empty_bool = absl::InternalError(
      "Expected a Packet of type: " + kBool + ", but received an empty Packet.");
  const absl::Status int_for_bool = absl::InvalidArgumentError(
      "The Packet stores \"" + kInt + "\", but \"" + kBool + "\" was requested.");
  const absl::Status ok = absl::OkStatus();
  struct Row {
    const char* name;
    // Held by pointer because a PacketType can't be copied.
    const PacketType* type;
    absl::Status for_empty, for_bool, for_int;
  };
  // The optional bool row equals the bool row: Optional() doesn't let an empty packet pass. The
  // linked row also matches, message included, since validation runs on the type it points to.
  const Row rows[] = {
      {"undefined", &k.undefined, uninitialized, uninitialized, uninitialized},
      {"any", &k.any,
       absl::InvalidArgumentError(
           "Empty packets are not allowed for type: [Any Type]"),
       ok, ok},
      {"none", &k.none, no_packets, no_packets, no_packets},
      {"bool", &k.boolean, empty_bool, ok, int_for_bool},
      {"optional bool", &k.optional_bool, empty_bool, ok, int_for_bool},
      {"same as bool", &k.same_as_bool, empty_bool, ok, int_for_bool},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.type->Validate(empty), row.for_empty);
    EXPECT_EQ(row.type->Validate(boolean), row.for_bool);
    EXPECT_EQ(row.type->Validate(integer), row.for_int);
  }
}

TEST(PacketTypeTest, ConsistencyMatrix) {
  Kinds k;
  PacketType same_as_int;
  same_as_int.SetSameAs(&k.integer);
  // The order of this array, of the names and of the rows and columns of the table must stay the
  // same.
  const PacketType* types[] = {&k.undefined, &k.any,     &k.none,
                               &k.boolean,   &k.integer, &k.same_as_bool,
                               &same_as_int};
  const char* names[] = {"undefined", "any",          "none",       "bool",
                         "int",       "same as bool", "same as int"};
  // Row: this type; column: the other.
  const bool expected[7][7] = {
      // undef  any    none   bool   int    =bool  =int
      {true, true, true, false, false, false, false},  // undefined
      {true, true, true, true, true, true, true},       // any
      {true, true, true, false, false, false, false},  // none
      {false, true, false, true, false, true, false},  // bool
      {false, true, false, false, true, false, true},  // int
      {false, true, false, true, false, true, false},  // same as bool
      {false, true, false, false, true, false, true},  // same as int
  };
  // All 49 pairs are tried, so each one is checked in both directions. The table is symmetric,
  // undefined behaves like none, and a linked type has the same row as its target.
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      EXPECT_EQ(types[i]->IsConsistentWith(*types[j]), expected[i][j])
          << names[i] << " with " << names[j];
    }
  }
}

TEST(PacketTypeSetTest, MissingAndUnsetEntriesAreReported) {
  // The layout has one IMAGE entry and two OUT entries, and no entry without a tag.
  PacketTypeSet set(MakeTagMap({"IMAGE:image", "OUT:0:a", "OUT:1:b"}));
  set.Tag("IMAGE").Set<int>();
  set.Get("OUT", 0).SetAny();
  // OUT index 1 is never set. Requests for absent entries get placeholders.
  PacketType& missing = set.Tag("AUDIO");
  // Giving the placeholder a type doesn't withdraw the error: AUDIO is still reported as absent.
  missing.Set<bool>();
  EXPECT_EQ(&set.Tag("AUDIO"), &missing);  // Same placeholder again.
  set.Get("OUT", 7).SetAny().Optional();    // Optional: not reported.
  // Index(0) asks for entry 0 of the empty tag, which this layout lacks, so it yields another
  // placeholder that is reported even though it was set.
  set.Index(0).SetAny();
  EXPECT_TRUE(set.GetErrorHandler().HasError());

  // Absent entries come first in key order, and ":0" sorts before "AUDIO:0" because a colon
  // precedes letters in ASCII. Entries left unset follow in id order. OUT index 7 is left out, as
  // it was marked optional.
  EXPECT_EQ(ValidatePacketTypeSet(set),
            absl::InvalidArgumentError("ValidatePacketTypeSet failed:\n"
                                       "Failed to get tag \"\" index 0\n"
                                       "Failed to get tag \"AUDIO\" index 0\n"
                                       "Tag \"OUT\" index 1 was not expected."));
  // Once the messages were read, no more placeholders are handed out.
  EXPECT_DEATH(set.Tag("VIDEO"), "Check failed: !missing_->initialized_errors");

  PacketTypeSet complete(MakeTagMap({"A:a", "b"}));
  // SetNone() counts as setting an entry, so the set is complete.
  complete.Tag("A").SetNone();
  complete.Index(0).SetAny();
  EXPECT_FALSE(complete.GetErrorHandler().HasError());
  EXPECT_TRUE(ValidatePacketTypeSet(complete).ok());
  // With no failed lookup there is no message list, so asking for it is fatal and not an empty
  // result.
  EXPECT_DEATH(complete.GetErrorHandler().ErrorMessages(),
               "ErrorMessages\\(\\) can only be called if errors have "
               "occurred.  Call HasError\\(\\) before calling this function.");
}

TEST(PacketSetTest, ValidatePacketSet) {
  // "third" has no tag and is reached by Index(0).
  PacketTypeSet types(MakeTagMap({"A:0:first", "A:1:second", "third"}));
  types.Get("A", 0).Set<int>();
  types.Get("A", 1).Set<bool>();
  types.Index(0).SetAny();

  // The names differ from those in `types`, but the layouts still match, since they agree in tags
  // and indexes.
  PacketSet packets(MakeTagMap({"A:0:x", "A:1:y", "z"}));
  EXPECT_TRUE(packets.Index(0).IsEmpty());
  packets.Get("A", 0) = MakePacket<int>(1);
  packets.Get("A", 1) = MakePacket<bool>(false);
  packets.Index(0) = MakePacket<std::string>("any");
  EXPECT_TRUE(ValidatePacketSet(types, packets).ok());

  // One failure keeps its code.
  packets.Get("A", 1) = MakePacket<int>(2);
  // The message says "second", the name in the type set, and not "y" from the packet set.
  EXPECT_EQ(ValidatePacketSet(types, packets),
            absl::InvalidArgumentError(
                "ValidatePacketSet failed:\nPacket \"second\" with tag \"A\" "
                "and index 1 failed validation.  The Packet stores \"" +
                kInt + "\", but \"" + kBool + "\" was requested."));
  // Failures of different codes combine under UNKNOWN, in id order.
  packets.Get("A", 0) = Packet();
  // The empty packet gives an internal error and the int an invalid-argument error, so no single
  // code fits both. The two messages are joined by a newline.
  const absl::Status both = ValidatePacketSet(types, packets);
  EXPECT_EQ(both.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(both.message(),
            "ValidatePacketSet failed:\n"
            "Packet \"first\" with tag \"A\" and index 0 failed validation.  "
            "Expected a Packet of type: " +
                kInt +
                ", but received an empty Packet.\n"
                "Packet \"second\" with tag \"A\" and index 1 failed "
                "validation.  The Packet stores \"" +
                kInt + "\", but \"" + kBool + "\" was requested.");

  // Tag A has one entry here and two in `types`, so validation stops at the layout and compares no
  // packets.
  PacketSet other_layout(MakeTagMap({"A:x", "z"}));
  EXPECT_EQ(ValidatePacketSet(types, other_layout),
            absl::InvalidArgumentError(
                "TagMaps do not match.  PacketTypeSet TagMap:\nthird\n"
                "A:0:first\nA:1:second\n\nPacketSet TagMap:\nz\nA:x"));
}

// A PacketSet has no placeholders to hand out, so an absent tag is fatal here, where a
// PacketTypeSet would record it. With one entry, 0 is the single valid id, and both bounds are
// checked.
TEST(PacketSetTest, AbsentTagDies) {
  PacketSet packets(MakeTagMap({"A:x"}));
  EXPECT_DEATH(packets.Tag("B"), "Failed to get tag \"B\" index 0");
  EXPECT_DEATH(packets.Get(1), "Check failed: id < EndId\\(\\)");
  EXPECT_DEATH(packets.Get(-1), "Check failed: BeginId\\(\\) <= id");
}

TEST(CollectionTest, LayoutAndEquality) {
  // Ids follow the sorted tags and not the order of the texts: A index 0 gets id 0, A index 1 gets
  // id 1, and B gets id 2.
  auto tag_map = MakeTagMap({"B:b", "A:0:a", "A:1:c"});
  PacketSet first(tag_map);
  PacketSet second(MakeTagMap({"B:q", "A:0:r", "A:1:s"}));
  EXPECT_TRUE(first.UsesTags());
  EXPECT_EQ(first.NumEntries(), 3);
  EXPECT_EQ(first.NumEntries("A"), 2);
  EXPECT_EQ(first.GetId("B", 0), 2);
  EXPECT_EQ(first.BeginId("A"), 0);
  // The end id is exclusive, so A covers ids 0 and 1.
  EXPECT_EQ(first.EndId("A"), 2);
  EXPECT_EQ(first.TagAndIndexFromId(1), std::make_pair(std::string("A"), 1));
  EXPECT_EQ(first.TagMap(), tag_map);

  EXPECT_TRUE(first == second);  // Both all empty, same layout.
  const Packet shared = MakePacket<int>(1);
  first.Tag("B") = shared;
  EXPECT_TRUE(first != second);
  second.Tag("B") = shared.At(Timestamp(3));
  EXPECT_TRUE(first == second);  // Same payload; timestamps don't count.
  // An equal value in a new payload isn't equal: packets compare by the payload they share.
  second.Tag("B") = MakePacket<int>(1);
  EXPECT_TRUE(first != second);
  // Both sets hold one empty packet, so the tag alone makes them differ.
  EXPECT_TRUE(PacketSet(MakeTagMap({"A:a"})) != PacketSet(MakeTagMap({"B:a"})));

  EXPECT_FALSE(PacketSet(MakeTagMap({"a", "b"})).UsesTags());
  EXPECT_FALSE(PacketSet(MakeTagMap({})).UsesTags());
  EXPECT_EQ(PacketSet(MakeTagMap({})).NumEntries(), 0);
}

TEST(CollectionTest, ByPointer) {
  // This storage kind keeps pointers that start out null. GetPtr gives access to the pointer
  // itself, so it can be assigned, while Get follows it and needs it set first.
  internal::Collection<int, internal::CollectionStorage::kByPointer> pointers(
      MakeTagMap({"X:0:a", "X:1:b"}));
  int values[2] = {10, 20};
  EXPECT_EQ(pointers.GetPtr(0), nullptr);
  pointers.GetPtr(0) = &values[0];
  pointers.GetPtr(1) = &values[1];
  EXPECT_EQ(pointers.Get("X", 1), 20);
  // Writes through the stored pointer into the test's own array, so values[0] changes from 10 to
  // 11. The array must outlive such use of the collection.
  pointers.Get(0) = 11;
  EXPECT_EQ(values[0], 11);
  EXPECT_DEATH(pointers.GetPtr(2), "Check failed: id < EndId\\(\\)");
}

}  // namespace
}  // namespace plenthar
