/*
 * Exercises the calculator at three levels: GetContract through the contract verifier,
 * MakeCallbackPacket directly, and Open with a hand-built context. The tests register a shared
 * container, put the handle's text into the options, call the resulting function with packets and
 * then look into the container. A CallbackHandle has to stay in scope, and not be Reset, until the
 * callback has been made; after that the callback works without it. The refusal cases check the
 * message as well as the code, since both kinds of failure share INVALID_ARGUMENT.
 */
#include "calculators/internal/callback_packet_calculator.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calculators/internal/callback_packet_calculator.pb.h"
#include "framework/calculator_context.h"
#include "framework/calculator_contract.h"
#include "framework/calculator_registry_util.h"
#include "framework/calculator_state.h"
#include "framework/output_side_packet.h"
#include "framework/tool/callback_handle_table.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ostrevin::CalculatorGraphConfig;
using ostrevin::CallbackPacketCalculatorOptions;
using tool::CallbackHandle;
using tool::CallbackHandleTable;
using PacketCallback = std::function<void(const Packet&)>;

// Takes the pointer as plain text, so a test can pass a real handle or any string that is not one.
CallbackPacketCalculatorOptions Options(
    CallbackPacketCalculatorOptions::PointerType type,
    const std::string& pointer) {
  CallbackPacketCalculatorOptions options;
  options.set_pointer_type(type);
  options.set_pointer(pointer);
  return options;
}

TEST(CallbackPacketCalculatorTest, ContractNeedsATargetKind) {
  for (auto type : {CallbackPacketCalculatorOptions::UNKNOWN,
                    CallbackPacketCalculatorOptions::VECTOR_PACKET,
                    CallbackPacketCalculatorOptions::POST_STREAM_PACKET}) {
    // The pointer "x" set below is no registered handle, yet the two real kinds pass: the contract
    // depends on the type only.
    CalculatorGraphConfig::Node node;
    node.set_calculator("CallbackPacketCalculator");
    node.add_output_side_packet("callback");
    *node.mutable_options()->MutableExtension(
        CallbackPacketCalculatorOptions::ext) = Options(type, "x");
    CalculatorContract contract;
    ASSERT_TRUE(contract.Initialize(node).ok());
    // The calculator is given by name, so this relies on its REGISTER_CALCULATOR line as well as
    // on GetContract.
    const absl::Status status = VerifyCalculatorWithContract(
        "", "CallbackPacketCalculator", &contract);
    if (type == CallbackPacketCalculatorOptions::UNKNOWN) {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      EXPECT_THAT(std::string(status.message()),
                  ::testing::HasSubstr("Invalid type of callback to produce."));
    } else {
      ASSERT_TRUE(status.ok()) << status;
      // The packet holds an empty std::function, which is enough because it is never called: what
      // matters is that its type matches the one GetContract declared.
      EXPECT_TRUE(contract.OutputSidePackets().Index(0).Validate(
          MakePacket<PacketCallback>()).ok());
    }
  }
}

TEST(CallbackPacketCalculatorTest, DumpsIntoTheRegisteredTarget) {
  auto packets = std::make_shared<std::vector<Packet>>();
  // Starts at 0, a value that no packet below carries, so reading 2 at the end proves that the
  // callback wrote to it.
  auto last = std::make_shared<Packet>(MakePacket<int>(0));
  CallbackHandle vector_handle = CallbackHandleTable::Register(packets);
  CallbackHandle packet_handle = CallbackHandleTable::Register(last);

  // The type and the handle must agree: a vector handle goes with VECTOR_PACKET and a packet
  // handle with POST_STREAM_PACKET.
  auto to_vector = CallbackPacketCalculator::MakeCallbackPacket(Options(
      CallbackPacketCalculatorOptions::VECTOR_PACKET, vector_handle.text()));
  auto to_packet = CallbackPacketCalculator::MakeCallbackPacket(Options(
      CallbackPacketCalculatorOptions::POST_STREAM_PACKET, packet_handle.text()));
  ASSERT_TRUE(to_vector.ok()) << to_vector.status();
  ASSERT_TRUE(to_packet.ok()) << to_packet.status();
  // The callbacks share the targets: they work after the handles are gone.
  vector_handle.Reset();
  packet_handle.Reset();

  for (const Packet& p : {MakePacket<int>(1).At(Timestamp(5)),
                          MakePacket<int>(2).At(Timestamp::PostStream())}) {
    // Both callbacks see both packets, 1 at timestamp 5 and 2 at PostStream, so the difference in
    // what they keep comes from the callbacks alone.
    to_vector->Get<PacketCallback>()(p);
    to_packet->Get<PacketCallback>()(p);
  }
  // The vector takes the PostStream packet like any other, in call order, with its timestamp
  // intact.
  ASSERT_EQ(packets->size(), 2u);
  EXPECT_EQ((*packets)[0].Get<int>(), 1);
  EXPECT_EQ((*packets)[1].Timestamp(), Timestamp::PostStream());
  // Only the packet at PostStream is kept.
  EXPECT_EQ(last->Get<int>(), 2);

  // No packet at PostStream: the target is untouched.
  auto untouched = std::make_shared<Packet>(MakePacket<int>(7));
  CallbackHandle handle = CallbackHandleTable::Register(untouched);
  auto keep = CallbackPacketCalculator::MakeCallbackPacket(Options(
      CallbackPacketCalculatorOptions::POST_STREAM_PACKET, handle.text()));
  ASSERT_TRUE(keep.ok());
  // Timestamp::Max() is a different value from PostStream(), so the comparison in the callback
  // fails and 7 stays in place.
  keep->Get<PacketCallback>()(MakePacket<int>(8).At(Timestamp::Max()));
  EXPECT_EQ(untouched->Get<int>(), 7);
}

TEST(CallbackPacketCalculatorTest, RefusesBadHandles) {
  auto packets = std::make_shared<std::vector<Packet>>();
  CallbackHandle live = CallbackHandleTable::Register(packets);
  // A second handle for the same vector: resetting it must invalidate its own text while the
  // container itself is still alive.
  CallbackHandle stale = CallbackHandleTable::Register(packets);
  // The text is copied before Reset, as the case needs it afterwards.
  const std::string stale_text = stale.text();
  stale.Reset();
  char address[32];
  // This is the real address of the live vector, so its refusal shows that the string is looked up
  // and not converted into a pointer.
  snprintf(address, sizeof(address), "%p", static_cast<void*>(packets.get()));
  std::string forged = live.text();
  // Changes just the last character, and always to a different one: '0' becomes '1' and anything
  // else, such as 'a', becomes '0'.
  forged.back() = forged.back() == '0' ? '1' : '0';

  struct Case {
    const char* name;
    CallbackPacketCalculatorOptions::PointerType type;
    std::string pointer;
    const char* message;
  };
  // The last two cases use the live handle, so "another type" gets past the liveness check and
  // fails in the typed lookup, while "no kind" gets as far as the switch and earns the other
  // message.
  const Case cases[] = {
      {"an address", CallbackPacketCalculatorOptions::VECTOR_PACKET, address,
       "Stored pointer value in options is invalid."},
      {"empty", CallbackPacketCalculatorOptions::VECTOR_PACKET, "",
       "Stored pointer value in options is invalid."},
      {"stale", CallbackPacketCalculatorOptions::VECTOR_PACKET, stale_text,
       "Stored pointer value in options is invalid."},
      {"forged", CallbackPacketCalculatorOptions::VECTOR_PACKET, forged,
       "Stored pointer value in options is invalid."},
      {"another type", CallbackPacketCalculatorOptions::POST_STREAM_PACKET,
       live.text(), "Stored pointer value in options is invalid."},
      {"no kind", CallbackPacketCalculatorOptions::UNKNOWN, live.text(),
       "Invalid type to dump into."},
  };
  for (const Case& c : cases) {
    auto result =
        CallbackPacketCalculator::MakeCallbackPacket(Options(c.type, c.pointer));
    // Stops the test here, because status() is only of interest below when there is no value.
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(result.status().message(), c.message) << c.name;
  }
  // The container whose only owner let go is refused too.
  CallbackHandle dead =
      CallbackHandleTable::Register(std::make_shared<std::vector<Packet>>());
  // The shared_ptr passed to Register was a temporary and is gone by now, while the handle is
  // still held. The refusal therefore comes from the lost container and not from a reset handle.
  EXPECT_FALSE(CallbackPacketCalculator::MakeCallbackPacket(
                   Options(CallbackPacketCalculatorOptions::VECTOR_PACKET,
                           dead.text()))
                   .ok());
}

// Stands in for a graph's side packet: it keeps a copy of what Open sets, so the test can take the
// callback out and call it.
class RecordingSidePacket : public OutputSidePacket {
 public:
  void Set(const Packet& packet) override { packet_ = packet; }
  Packet packet_;
};

TEST(CallbackPacketCalculatorTest, OpenSetsTheOutputSidePacket) {
  auto packets = std::make_shared<std::vector<Packet>>();
  CallbackHandle handle = CallbackHandleTable::Register(packets);
  CalculatorGraphConfig::Node node;
  node.set_calculator("CallbackPacketCalculator");
  node.add_output_side_packet("callback");
  *node.mutable_options()->MutableExtension(
      CallbackPacketCalculatorOptions::ext) =
      Options(CallbackPacketCalculatorOptions::VECTOR_PACKET, handle.text());
  CalculatorState state("maker", 0, "CallbackPacketCalculator", node, nullptr);
  // The node has no input or output streams, so one empty tag map serves for both.
  auto none = tool::TagMap::Create(std::vector<std::string>{}).value();
  CalculatorContext context(&state, none, none);
  OutputSidePacketSet outputs(tool::TagMap::Create({"callback"}).value());
  RecordingSidePacket recorder;
  // The set holds a plain pointer to the recorder, which must therefore outlive the Open calls
  // below.
  outputs.GetPtr(CollectionItemId(0)) = &recorder;
  state.SetOutputSidePackets(&outputs);

  CallbackPacketCalculator calculator;
  ASSERT_TRUE(calculator.Open(&context).ok());
  EXPECT_TRUE(calculator.Process(&context).ok());
  // Runs the whole path: the handle in the options, the side packet set by Open, and the callback
  // appending to the vector.
  recorder.packet_.Get<PacketCallback>()(MakePacket<int>(3).At(Timestamp(1)));
  ASSERT_EQ(packets->size(), 1u);

  handle.Reset();
  // Uses the same context with the handle now reset. The vector is still alive, so the error shows
  // that each Open looks the handle up afresh.
  CallbackPacketCalculator again;
  EXPECT_EQ(again.Open(&context).message(),
            "Stored pointer value in options is invalid.");
}

}  // namespace
}  // namespace plenthar
