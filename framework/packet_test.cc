/*
 * Checks Packet from its empty state up to use from several threads. Most tests build a packet
 * with MakePacket, attach a timestamp with At(), then compare payload addresses to tell sharing
 * from copying. Status and log expectations spell out the full text, so rewording a message in
 * Packet breaks them here. The registration test looks names up in both directions, and the
 * logging test changes the process-wide verbosity and puts it back. The concurrency tests join
 * their threads before they read any result.
 */
#include "framework/packet.h"

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "base/logging_testing.h"
#include "base/vlog_is_on.h"
#include "framework/packet_test.pb.h"
#include "framework/timestamp.h"
#include "framework/type_map.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;
using ::ostrevin::PacketTestMessage;

// Counts live instances so tests can see when a payload is destroyed.
struct Counted {
  // The count goes up here and down in the destructor, so the counter must outlive the instance.
  // Build instances in place, as MakePacket<Counted>(1, &live) does: the implicit copy constructor
  // doesn't increment.
  explicit Counted(int v, std::atomic<int>* live) : value(v), live(live) {
    ++*live;
  }
  ~Counted() { --*live; }
  int value;
  std::atomic<int>* live;
};

TEST(PacketTest, EmptyPacket) {
  const Packet packet;
  EXPECT_TRUE(packet.IsEmpty());
  EXPECT_EQ(packet.Timestamp(), Timestamp::Unset());
  EXPECT_EQ(packet.DebugTypeName(), "{empty}");
  EXPECT_EQ(packet.RegisteredTypeName(), "");
  EXPECT_EQ(packet.DebugString(),
            "ostrevin::Packet with timestamp: Timestamp::Unset() and no data");
  EXPECT_EQ(packet, Packet());
  EXPECT_EQ(packet_internal::GetHolder(packet), nullptr);

  // An empty packet gives an internal error, while a wrong payload type gives an invalid-argument
  // error (see TypeChecks). The "i" is the typeid name of int under the Itanium C++ ABI, as int
  // has no registered name to show.
  EXPECT_EQ(packet.ValidateAsType<int>(),
            absl::InternalError("Expected a Packet of type: i, but received "
                                "an empty Packet."));
  EXPECT_EQ(packet.ValidateAsType<Timestamp>(),
            absl::InternalError("Expected a Packet of type: "
                                "::ostrevin::Timestamp, but received an empty "
                                "Packet."));
  EXPECT_EQ(packet.ValidateAsProtoMessageLite(),
            absl::InternalError("Packet is empty."));
  EXPECT_EQ(packet.GetVectorOfProtoMessageLitePtrs().status(),
            absl::InternalError("Packet is empty."));
  // An empty packet may still carry a timestamp.
  EXPECT_EQ(packet.At(Timestamp(3)).Timestamp(), Timestamp(3));
}

TEST(PacketTest, PayloadAndTimestamp) {
  // bool isn't registered, so the debug text below falls back to the typeid name.
  const Packet packet = MakePacket<bool>(true).At(Timestamp(5));
  EXPECT_FALSE(packet.IsEmpty());
  EXPECT_TRUE(packet.Get<bool>());
  EXPECT_EQ(packet.Timestamp(), Timestamp(5));
  EXPECT_EQ(packet.DebugString(),
            std::string("ostrevin::Packet with timestamp: 5 and type: ") +
                typeid(bool).name());
  EXPECT_TRUE(packet.ValidateAsType<bool>().ok());

  // The arguments go to the payload's constructor: std::string(3, 'x') gives "xxx". No At() call
  // follows, so the timestamp stays unset.
  const Packet text = MakePacket<std::string>(3, 'x');
  EXPECT_EQ(text.Get<std::string>(), "xxx");
  EXPECT_EQ(text.Timestamp(), Timestamp::Unset());
  EXPECT_EQ(Adopt(new int(7)).Get<int>(), 7);
}

TEST(PacketTest, CopiesShareAndMovesEmpty) {
  Packet original = MakePacket<int>(42).At(Timestamp(1));
  // This address identifies the payload for the rest of the test. A packet that reports the same
  // address shares the payload; a copied int would have another address, even with the value 42.
  const int* payload = &original.Get<int>();

  Packet copy(original);
  EXPECT_EQ(&copy.Get<int>(), payload);
  EXPECT_EQ(copy, original);
  EXPECT_EQ(copy.Timestamp(), Timestamp(1));

  Packet assigned;
  assigned = original;
  EXPECT_EQ(&assigned.Get<int>(), payload);
  assigned = assigned;  // Self-assignment changes nothing.
  EXPECT_EQ(&assigned.Get<int>(), payload);

  // At() on a kept packet shares; equality ignores timestamps.
  const Packet later = original.At(Timestamp(9));
  EXPECT_EQ(&later.Get<int>(), payload);
  EXPECT_EQ(later, original);
  EXPECT_EQ(original.Timestamp(), Timestamp(1));

  // A moved-from packet must be empty with an unset timestamp, not merely valid but unspecified as
  // for many standard types. That is why the test reads `copy` again after the move.
  Packet moved(std::move(copy));
  EXPECT_EQ(&moved.Get<int>(), payload);
  EXPECT_EQ(moved.Timestamp(), Timestamp(1));
  EXPECT_TRUE(copy.IsEmpty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(copy.Timestamp(), Timestamp::Unset());

  Packet move_assigned;
  move_assigned = std::move(moved);
  EXPECT_EQ(&move_assigned.Get<int>(), payload);
  EXPECT_TRUE(moved.IsEmpty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.Timestamp(), Timestamp::Unset());
  // The reference makes the next line a move of the packet onto itself. An assignment that cleared
  // its source last would lose the payload here.
  Packet& alias = move_assigned;
  move_assigned = std::move(alias);
  EXPECT_EQ(&move_assigned.Get<int>(), payload);

  // At() on a packet about to be discarded moves the payload.
  const Packet at = std::move(move_assigned).At(Timestamp(2));
  EXPECT_EQ(&at.Get<int>(), payload);
  EXPECT_TRUE(move_assigned.IsEmpty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(move_assigned.Timestamp(), Timestamp::Unset());

  EXPECT_NE(MakePacket<int>(42), original);  // Equal values, other payload.
}

TEST(PacketTest, PayloadLivesAsLongAsTheLastPacket) {
  std::atomic<int> live{0};
  {
    // One Counted is built, and `second` shares it under timestamp 4, so the count stays at 1.
    // Emptying `first` drops one owner; the payload goes away when `second` leaves the block,
    // which brings the count to 0.
    Packet first = MakePacket<Counted>(1, &live);
    Packet second = first.At(Timestamp(4));
    EXPECT_EQ(live, 1);
    first = Packet();
    EXPECT_EQ(live, 1);
    EXPECT_EQ(second.Get<Counted>().value, 1);
  }
  EXPECT_EQ(live, 0);
}

TEST(PacketTest, TypeChecks) {
  const Packet packet = MakePacket<bool>(true);
  const absl::Status status = packet.ValidateAsType<int>();
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "The Packet stores \"b\", but \"i\" was requested.");
  // Registered types are named by their registered names.
  EXPECT_EQ(MakePacket<Timestamp>(Timestamp(1)).ValidateAsType<Packet>(),
            absl::InvalidArgumentError(
                "The Packet stores \"::ostrevin::Timestamp\", but "
                "\"::ostrevin::Packet\" was requested."));
  EXPECT_EQ(MakePacket<Timestamp>(Timestamp(1)).RegisteredTypeName(),
            "::ostrevin::Timestamp");
  EXPECT_EQ(packet.RegisteredTypeName(), "");
  // The holder records the payload's type id, and this is bool's id even though bool has no
  // registered name.
  EXPECT_EQ(packet_internal::GetHolder(packet)->GetTypeId(), GetTypeId<bool>());
  // Qualifiers make other types.
  EXPECT_FALSE(MakePacket<int>(1).ValidateAsType<unsigned>().ok());
}

// The holder here is a ForeignHolder made by hand and not the work of MakePacket. Get and
// ValidateAsType must go by the payload type, so int is accepted and bool still refused.
TEST(PacketTest, ForeignHolderIsAcceptedAsTheSameType) {
  const Packet packet =
      packet_internal::Create(new packet_internal::ForeignHolder<int>(new int(3)),
                              Timestamp(8));
  EXPECT_EQ(packet.Get<int>(), 3);
  EXPECT_TRUE(packet.ValidateAsType<int>().ok());
  EXPECT_FALSE(packet.ValidateAsType<bool>().ok());
  EXPECT_EQ(packet.Timestamp(), Timestamp(8));
}

TEST(PacketTest, ProtoMessages) {
  PacketTestMessage message;
  message.set_value(5);
  const Packet proto = MakePacket<PacketTestMessage>(message);
  EXPECT_TRUE(proto.ValidateAsProtoMessageLite().ok());
  // Equal addresses show that the base-class access returns the stored message itself and no copy.
  EXPECT_EQ(&proto.GetProtoMessageLite(), &proto.Get<PacketTestMessage>());
  EXPECT_EQ(proto.GetProtoMessageLite().GetTypeName(),
            "ostrevin.PacketTestMessage");
  // A single message isn't a vector of messages, so this call reports an error status and does not
  // wrap the message in a list of one.
  const auto not_vector = proto.GetVectorOfProtoMessageLitePtrs();
  EXPECT_EQ(not_vector.status(),
            absl::InvalidArgumentError(
                std::string("The Packet stores \"") +
                typeid(PacketTestMessage).name() +
                "\"which is not convertible to "
                "vector<proto_ns::MessageLite*>."));

  const Packet number = MakePacket<int>(1);
  EXPECT_EQ(number.ValidateAsProtoMessageLite(),
            absl::InvalidArgumentError(
                "The Packet stores \"i\"which is not convertible to "
                "proto_ns::MessageLite."));

  // The payload is built as a vector of two copies of `message`. The returned pointers must point
  // at those elements in order, so they are usable only while the vector is alive.
  const Packet vector =
      MakePacket<std::vector<PacketTestMessage>>(2, message);
  const auto messages = vector.GetVectorOfProtoMessageLitePtrs();
  ASSERT_TRUE(messages.ok());
  const auto& held = vector.Get<std::vector<PacketTestMessage>>();
  EXPECT_THAT(*messages, ElementsAre(&held[0], &held[1]));
}

// GoogleTest runs suites whose names end in DeathTest before the others, which keeps these
// process-spawning checks ahead of the tests that start threads. The expected texts are regular
// expressions, hence the escaped parentheses.
TEST(PacketDeathTest, MisuseDies) {
  EXPECT_DEATH(MakePacket<bool>(true).Get<int>(),
               "Packet::Get\\(\\) failed: The Packet stores \"b\", but \"i\" "
               "was requested.");
  EXPECT_DEATH(Packet().Get<int>(),
               "Packet::Get\\(\\) failed: Expected a Packet of type: i, but "
               "received an empty Packet.");
  EXPECT_DEATH(Adopt<int>(nullptr), "Check failed: ptr != nullptr");
  EXPECT_DEATH(Packet().GetProtoMessageLite(),
               "Check failed: holder_ != nullptr The packet is empty.");
  EXPECT_DEATH(MakePacket<int>(1).GetProtoMessageLite(),
               "Check failed: proto != nullptr The Packet stores 'i', it "
               "cannot be converted to MessageLite type.");
}

TEST(PacketTest, FrameworkTypesAreRegistered) {
  using PacketPair = std::pair<Packet, Packet>;
  using PacketMap = std::map<std::string, Packet>;
  const std::pair<TypeId, const char*> expected[] = {
      {GetTypeId<Packet>(), "::ostrevin::Packet"},
      {GetTypeId<std::vector<Packet>>(), "::std::vector<::ostrevin::Packet>"},
      {GetTypeId<Timestamp>(), "::ostrevin::Timestamp"},
      {GetTypeId<PacketPair>(),
       "::std::pair<::ostrevin::Packet,::ostrevin::Packet>"},
      {GetTypeId<PacketMap>(), "::std::map<string,::ostrevin::Packet>"},
  };
  // Each type is looked up from id to name, then from name back to id, so both directions of the
  // registry must agree. The ASSERTs end the test before a null result would be dereferenced.
  for (const auto& [type_id, name] : expected) {
    SCOPED_TRACE(name);
    const std::string* by_id = OstrevinTypeStringFromTypeId(type_id);
    ASSERT_NE(by_id, nullptr);
    EXPECT_EQ(*by_id, name);
    const OstrevinTypeData* by_name =
        PacketTypeStringToOstrevinTypeData::GetValue(name);
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(by_name->type_id, type_id);
  }
}

TEST(PacketTest, CopiesAndMovesLogAtVerboseLevelFour) {
  Packet source = MakePacket<int>(1).At(Timestamp(7));
  // Copies and moves keep both type and timestamp, so this one text fits all four log lines
  // expected below.
  const std::string text = source.DebugString();
  {
    // This part relies on the test starting with a verbosity below 4.
    base::testing::ScopedLogCapture capture;
    Packet quiet(source);
    EXPECT_TRUE(capture.Messages().empty());
  }
  // Verbosity is shared by the whole process. It is saved here and restored before the final
  // check, so that later tests don't log their packet operations.
  const int saved_v = FLAGS_v;
  base::SetVerbosity(4);
  std::vector<std::string> lines;
  {
    base::testing::ScopedLogCapture capture;
    // The four operations run in the order of the expected lines. Default construction of
    // `assigned` adds no line, and each move must log its source's text as it was before the
    // source is emptied.
    Packet copy(source);
    Packet assigned;
    assigned = source;
    Packet moved(std::move(copy));
    assigned = std::move(moved);
    lines = capture.Messages(google::GLOG_INFO);
  }
  base::SetVerbosity(saved_v);
  EXPECT_THAT(lines, ElementsAre("Using copy constructor of " + text,
                                 "Using copy assignment operator of " + text,
                                 "Using move constructor of " + text,
                                 "Using move assignment operator of " + text));
}

// The two tests below are meant for -DSANITIZE=thread builds: they make the
// sanitizer watch packets and the type registry shared between threads.

TEST(PacketConcurrencyTest, PacketsSharedAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> live{0};
  // Each thread writes just its own element, so the vector needs no lock; it must not be resized
  // while they run.
  std::vector<long> sums(kThreads, 0);
  {
    const Packet shared = MakePacket<Counted>(17, &live).At(Timestamp(1));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // `t` is captured by value because the loop changes it while earlier threads may still be
      // running.
      threads.emplace_back([&shared, &sums, t] {
        std::vector<Packet> kept;
        long sum = 0;
        for (int i = 0; i < kRounds; ++i) {
          Packet copy = shared;
          // Every round copies the shared packet, then moves the copy into one with its own
          // timestamp, so the owner count of the one payload rises and falls on eight threads at
          // once.
          Packet moved = std::move(copy).At(Timestamp(i + 1));
          sum += moved.Get<Counted>().value;
          // A type-name mismatch takes 1000 off the sum, which then misses the expected 17 * 2000
          // = 34000.
          if (shared.DebugTypeName() != moved.DebugTypeName()) sum -= 1000;
          // Rounds 0, 100, up to 1900 keep a packet, 20 in each thread, so some owners live until
          // the thread function returns.
          if (i % 100 == 0) kept.push_back(moved);
        }
        sums[t] = sum;
      });
    }
    // The join must come before the checks: by then the kept packets are gone, `shared` is the
    // last owner, and the sums can be read without a race.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
  for (long sum : sums) EXPECT_EQ(sum, 17L * kRounds);
}

// Each N makes a distinct type, which gives the registry test a supply of types to register while
// other threads read.
template <int N>
struct LateType {};

// The comma fold registers the types one after the other, from the first N to the last.
template <int... N>
void RegisterLateTypes(std::integer_sequence<int, N...>) {
  (RegisterOstrevinType<LateType<N>>("late.cc:1",
                                     "::test::LateType" + std::to_string(N),
                                     nullptr, nullptr),
   ...);
}

// Adds 1 for each type that has a registered name. A fold over + without a start value doesn't
// compile for an empty pack, so at least one N is needed.
template <int... N>
int CountRegisteredLateTypes(std::integer_sequence<int, N...>) {
  return ((OstrevinTypeString<LateType<N>>() != nullptr ? 1 : 0) + ...);
}

TEST(PacketConcurrencyTest, RegistryLookupsWhileTypesAreRegistered) {
  using LateIds = std::make_integer_sequence<int, 64>;
  constexpr int kReaders = 6;
  std::vector<int> failures(kReaders, 0);
  std::vector<std::thread> threads;
  // One thread writes to the registry while six read it.
  threads.emplace_back([] { RegisterLateTypes(LateIds()); });
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 300; ++i) {
        // Timestamp and the vector type were registered before the threads start, so a lookup that
        // fails here was disturbed by the registrations.
        const std::string* name = OstrevinTypeString<Timestamp>();
        if (name == nullptr || *name != "::ostrevin::Timestamp") ++failures[t];
        if (PacketTypeStringToOstrevinTypeData::GetValue(
                "::std::vector<::ostrevin::Packet>") == nullptr) {
          ++failures[t];
        }
        // The result is dropped because any count from 0 to 64 is right while registration runs.
        // The lookups still matter, as they touch the entries being added.
        CountRegisteredLateTypes(LateIds());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int failed : failures) EXPECT_EQ(failed, 0);
  // After the joins all 64 types must be found, up to the last one, number 63.
  EXPECT_EQ(CountRegisteredLateTypes(LateIds()), 64);
  EXPECT_EQ(*OstrevinTypeString<LateType<63>>(), "::test::LateType63");
}

}  // namespace
}  // namespace plenthar
