// Side packets of a run: output side packets forwarding to the input side
// packet handlers of their consumers.

#include "framework/input_side_packet_handler.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/output_side_packet_impl.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/timestamp.h"
#include "framework/tool/tag_map.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::shared_ptr<tool::TagMap> MakeTagMap(
    const std::vector<std::string>& names) {
  auto tag_map = tool::TagMap::Create(names);
  // Bad names end the process, as a gtest ASSERT cannot be used in a function that returns a
  // value.
  CHECK(tag_map.ok()) << tag_map.status();
  return *tag_map;
}

// A consumer node with input side packets A:a and B:b (both int) and a
// producer of "a" and of "b".
class SidePacketTest : public ::testing::Test {
 protected:
  SidePacketTest() : types_(MakeTagMap({"A:a", "B:b"})) {
    types_.Tag("A").Set<int>();
    types_.Tag("B").Set<int>();
    int_type_.Set<int>();
    CHECK(out_a_.Initialize("a", &int_type_).ok());
    CHECK(out_b_.Initialize("b", &int_type_).ok());
    // Links each producer to its slot in the handler: a packet accepted by out_a_ is forwarded to
    // A, and one accepted by out_b_ to B.
    out_a_.AddMirror(&handler_, types_.GetId("A", 0));
    out_b_.AddMirror(&handler_, types_.GetId("B", 0));
  }

  // Prepares the handler and both producers for a run.
  absl::Status PrepareForRun(const std::map<std::string, Packet>& given) {
    // The producers need preparing too, since each accepts just one packet per run.
    out_a_.PrepareForRun(ErrorCallback());
    out_b_.PrepareForRun(ErrorCallback());
    return handler_.PrepareForRun(
        &types_, given, [this] { ++ready_calls_; }, ErrorCallback());
  }

  std::function<void(absl::Status)> ErrorCallback() {
    // The producers and the handler all report into errors_, so a test tells them apart by code
    // and message.
    return [this](absl::Status status) { errors_.push_back(status); };
  }

  PacketTypeSet types_;
  PacketType int_type_;
  InputSidePacketHandler handler_;
  OutputSidePacketImpl out_a_;
  OutputSidePacketImpl out_b_;
  // Counts over the whole test; PrepareForRun does not set it back to zero.
  int ready_calls_ = 0;
  std::vector<absl::Status> errors_;
};

TEST_F(SidePacketTest, ReadyCallbackFiresOnceAfterTheLastMissingPacket) {
  ASSERT_TRUE(PrepareForRun({}).ok());
  EXPECT_EQ(handler_.MissingInputSidePacketCount(), 2);
  out_a_.Set(MakePacket<int>(1));
  // One of two gaps is filled, so the count is 1 and the callback must not have run yet.
  EXPECT_EQ(ready_calls_, 0);
  out_b_.Set(MakePacket<int>(2));
  EXPECT_EQ(ready_calls_, 1);
  EXPECT_EQ(handler_.MissingInputSidePacketCount(), 0);
  EXPECT_EQ(handler_.InputSidePackets().Tag("A").Get<int>(), 1);
  EXPECT_EQ(handler_.InputSidePackets().Tag("B").Get<int>(), 2);
  EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(SidePacketTest, PacketsGivenToTheRunNeedNoCallback) {
  ASSERT_TRUE(
      PrepareForRun({{"a", MakePacket<int>(1)}, {"b", MakePacket<int>(2)}})
          .ok());
  EXPECT_EQ(handler_.MissingInputSidePacketCount(), 0);
  // With nothing missing no Set call brings the count to zero, so the caller has to check the
  // count itself.
  EXPECT_EQ(ready_calls_, 0);
  // A further packet finds nothing missing.
  handler_.Set(types_.GetId("A", 0), MakePacket<int>(3));
  ASSERT_EQ(errors_.size(), 1u);
  // The count check runs before the slot is looked at, so the error is internal rather than
  // already-exists.
  EXPECT_EQ(errors_[0].code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(errors_[0].message()),
              HasSubstr("(missing_input_side_packet_count_)>(0)"));
}

TEST_F(SidePacketTest, SecondSetIsRefusedAndTheFirstPacketKept) {
  // With b given, a is the only gap, and the first Set on out_a_ completes the set.
  ASSERT_TRUE(PrepareForRun({{"b", MakePacket<int>(2)}}).ok());
  const Packet first = MakePacket<int>(1);
  out_a_.Set(first);
  // The producer refuses this itself and does not forward it: the single error names the output
  // side packet, not the handler's input.
  out_a_.Set(MakePacket<int>(7));
  EXPECT_THAT(errors_,
              ElementsAre(absl::AlreadyExistsError(
                  "Output side packet \"a\" was already set.")));
  EXPECT_EQ(out_a_.GetPacket(), first);
  EXPECT_EQ(handler_.InputSidePackets().Tag("A"), first);
  EXPECT_EQ(ready_calls_, 1);

  // The next run accepts a packet again; the previous one is still readable
  // until then.
  errors_.clear();
  ASSERT_TRUE(PrepareForRun({{"b", MakePacket<int>(2)}}).ok());
  // Preparing a new run does not clear the producer's old packet; it goes when the next one is
  // set.
  EXPECT_EQ(out_a_.GetPacket(), first);
  out_a_.Set(MakePacket<int>(8));
  EXPECT_THAT(errors_, IsEmpty());
  EXPECT_EQ(handler_.InputSidePackets().Tag("A").Get<int>(), 8);
}

TEST_F(SidePacketTest, RefusedOutputSidePackets) {
  struct Case {
    Packet packet;
    absl::StatusCode code;
    std::string message;
  };
  // Each entry breaks one rule for output side packets: not empty, no timestamp, whether ordinary
  // or special, and the declared type.
  const std::vector<Case> cases = {
      {Packet(), absl::StatusCode::kInvalidArgument,
       "Empty packet set on output side packet \"a\"."},
      {MakePacket<int>(1).At(Timestamp(5)),
       absl::StatusCode::kInvalidArgument,
       "Output side packet \"a\" has a timestamp 5."},
      {MakePacket<int>(1).At(Timestamp::PreStream()),
       absl::StatusCode::kInvalidArgument,
       "Output side packet \"a\" has a timestamp Timestamp::PreStream()."},
      {MakePacket<std::string>("x"), absl::StatusCode::kInvalidArgument,
       "Packet type mismatch on calculator output side packet \"a\": "
       "The Packet stores \""},
  };
  for (const Case& c : cases) {
    errors_.clear();
    // Every case starts a new run in which only a is missing, so earlier cases cannot affect it.
    ASSERT_TRUE(PrepareForRun({{"b", MakePacket<int>(2)}}).ok());
    out_a_.Set(c.packet);
    ASSERT_EQ(errors_.size(), 1u) << c.message;
    EXPECT_EQ(errors_[0].code(), c.code) << c.message;
    EXPECT_THAT(std::string(errors_[0].message()), HasSubstr(c.message));
    // The count stays at 1, which shows that the refused packet never reached the handler's slot.
    EXPECT_EQ(handler_.MissingInputSidePacketCount(), 1) << c.message;
    EXPECT_EQ(ready_calls_, 0);
  }
}

TEST_F(SidePacketTest, RefusedInputSidePackets) {
  ASSERT_TRUE(PrepareForRun({}).ok());
  const CollectionItemId a = types_.GetId("A", 0);
  // The wrong type leaves slot A empty, so the int 1 after it is accepted, and only the third
  // packet finds the slot taken.
  handler_.Set(a, MakePacket<std::string>("x"));
  handler_.Set(a, MakePacket<int>(1));
  handler_.Set(a, MakePacket<int>(2));
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_EQ(errors_[0].code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(errors_[0].message()),
              HasSubstr("Packet type mismatch on calculator input side packet "
                        "with id 0: The Packet stores"));
  EXPECT_EQ(errors_[1], absl::AlreadyExistsError(
                            "Input side packet with id 0 was already set."));
  // The count went from 2 to 1 because B is never set. That open gap is also why the third packet
  // passed the count check and got the already-exists error.
  EXPECT_EQ(handler_.MissingInputSidePacketCount(), 1);
  EXPECT_EQ(handler_.InputSidePackets().Tag("A").Get<int>(), 1);
}

TEST_F(SidePacketTest, ChangeIsJudgedByPayloadIdentity) {
  const Packet a = MakePacket<int>(1);
  const Packet b = MakePacket<int>(2);
  ASSERT_TRUE(PrepareForRun({{"a", a}, {"b", b}}).ok());
  // The first run has no previous set to compare with, which counts as changed.
  EXPECT_TRUE(handler_.InputSidePacketsChanged());
  ASSERT_TRUE(PrepareForRun({{"a", a}, {"b", b}}).ok());
  // The same payload objects were given again, so nothing changed.
  EXPECT_FALSE(handler_.InputSidePacketsChanged());
  // The value is again 1, but in a new payload object, and that alone makes the sets differ.
  ASSERT_TRUE(PrepareForRun({{"a", MakePacket<int>(1)}, {"b", b}}).ok());
  EXPECT_TRUE(handler_.InputSidePacketsChanged());
}

TEST_F(SidePacketTest, FailedPreparationKeepsTheOldCallbacks) {
  ASSERT_TRUE(PrepareForRun({}).ok());
  // Calls the handler directly, with a string where A needs an int, so filling the set fails
  // before the null callbacks are stored.
  const absl::Status status =
      handler_.PrepareForRun(&types_, {{"a", MakePacket<std::string>("x")}},
                             nullptr, nullptr);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(status.message()),
              HasSubstr("FillPacketSet failed:\nPacket \"a\" with tag \"A\" "
                        "and index 0 failed validation.  "));
  // The failed call left no current set, so the result is true without any packets being compared.
  EXPECT_TRUE(handler_.InputSidePacketsChanged());
}

}  // namespace
}  // namespace plenthar
