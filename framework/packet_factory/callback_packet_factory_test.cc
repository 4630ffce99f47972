/*
 * Tests the callback factory first through direct calls to its two static functions, then through
 * the wrapper generator and a graph configuration. The direct tests register a container in the
 * handle table, put the handle's text into the options, run the resulting callback and look at the
 * container. They also pin down the error texts, the order of the checks, and who keeps the
 * container alive. The handle object has to live until CreatePacket has run, since resetting it
 * makes its text invalid.
 */
#include "framework/packet_factory/callback_packet_factory.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/packet.h"
#include "framework/packet_factory.h"
#include "framework/packet_generator.h"
#include "framework/packet_type.h"
#include "framework/timestamp.h"
#include "framework/tool/callback_handle_table.h"
#include "framework/tool/packet_factory_conversion.h"
#include "framework/tool/tag_map.h"
#include "framework/validated_graph_config.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace {

using ::plenthar::MakePacket;
using ::plenthar::Packet;
using ::plenthar::PacketType;
using ::plenthar::Timestamp;
using ::plenthar::tool::CallbackHandle;
using ::plenthar::tool::CallbackHandleTable;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kInvalidPointer[] = "Stored pointer value in options is invalid.";
using PointerType = CallbackPacketFactoryOptions::PointerType;

// Takes the handle as plain text, so tests can also pass text that the table never issued.
PacketFactoryOptions Options(PointerType type, const std::string& pointer) {
  PacketFactoryOptions options;
  auto* extension = options.MutableExtension(CallbackPacketFactoryOptions::ext);
  extension->set_type(type);
  extension->set_pointer(pointer);
  return options;
}

// Makes the callback packet and returns the callback it holds.
PacketCallback* MakeCallback(const PacketFactoryOptions& options,
                             Packet* packet) {
  const absl::Status status =
      CallbackPacketFactory::CreatePacket(options, packet);
  EXPECT_TRUE(status.ok()) << status;
  if (!status.ok()) return nullptr;
  // The pointer is borrowed from the payload, so the caller must keep the packet, or a copy of it,
  // for as long as it runs the callback.
  return packet->Get<std::unique_ptr<PacketCallback>>().get();
}

// Get<int>() dies on an empty packet or another payload type, so this suits vectors filled with
// int packets only.
std::vector<int> Values(const std::vector<Packet>& packets) {
  std::vector<int> values;
  for (const Packet& packet : packets) values.push_back(packet.Get<int>());
  return values;
}

TEST(CallbackPacketFactoryTest, FillExpectationsChecksTheType) {
  for (PointerType type : {CallbackPacketFactoryOptions::VECTOR_PACKET,
                           CallbackPacketFactoryOptions::POST_STREAM_PACKET}) {
    PacketType packet_type;
    // The handle is not looked at here.
    ASSERT_TRUE(CallbackPacketFactory::FillExpectations(Options(type, "junk"),
                                                        &packet_type)
                    .ok());
    // A null unique_ptr is enough here, because validation is about the payload's type and not
    // about what it points to.
    Packet callback_packet = ::plenthar::Adopt(
        new std::unique_ptr<PacketCallback>());
    EXPECT_TRUE(packet_type.Validate(callback_packet).ok());
    EXPECT_FALSE(packet_type.Validate(MakePacket<int>(1)).ok());
  }
  // An explicit UNKNOWN and options without the extension must be refused alike.
  for (const PacketFactoryOptions& options :
       {Options(CallbackPacketFactoryOptions::UNKNOWN, ""),
        PacketFactoryOptions()}) {
    PacketType packet_type;
    const absl::Status status =
        CallbackPacketFactory::FillExpectations(options, &packet_type);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), "Invalid type of callback to produce.");
  }
}

TEST(CallbackPacketFactoryTest, RefusesInvalidHandlesAndTypes) {
  auto packets = std::make_shared<std::vector<Packet>>();
  CallbackHandle vector_handle = CallbackHandleTable::Register(packets);
  auto post_stream = std::make_shared<Packet>();
  CallbackHandle packet_handle = CallbackHandleTable::Register(post_stream);
  // A second registration of the same vector. Resetting it must kill its own text only: the last
  // case below still needs vector_handle to be live to get past the handle check.
  CallbackHandle stale = CallbackHandleTable::Register(packets);
  const std::string stale_text = stale.text();
  stale.Reset();
  std::string dead_text;
  {
    // The handle goes out of scope at the end of this block, along with the last owner of its
    // vector. The text copied out of it must then be refused.
    CallbackHandle dead =
        CallbackHandleTable::Register(std::make_shared<std::vector<Packet>>());
    dead_text = dead.text();
  }
  char address[32];
  snprintf(address, sizeof(address), "%p", static_cast<void*>(packets.get()));

  struct Case {
    PacketFactoryOptions options;
    std::string message;
  };
  // Default options carry neither a handle nor a type, and the expected message shows which check
  // comes first. Only the last case, with a live handle and an unknown type, reaches the type
  // error.
  const Case cases[] = {
      {PacketFactoryOptions(), kInvalidPointer},
      {Options(CallbackPacketFactoryOptions::VECTOR_PACKET, ""),
       kInvalidPointer},
      // A real address of a live container is still only forged text.
      {Options(CallbackPacketFactoryOptions::VECTOR_PACKET, address),
       kInvalidPointer},
      {Options(CallbackPacketFactoryOptions::VECTOR_PACKET, "0x0"),
       kInvalidPointer},
      {Options(CallbackPacketFactoryOptions::VECTOR_PACKET, stale_text),
       kInvalidPointer},
      {Options(CallbackPacketFactoryOptions::VECTOR_PACKET, dead_text),
       kInvalidPointer},
      // A handle of the wrong kind of target.
      {Options(CallbackPacketFactoryOptions::VECTOR_PACKET,
               packet_handle.text()),
       kInvalidPointer},
      {Options(CallbackPacketFactoryOptions::POST_STREAM_PACKET,
               vector_handle.text()),
       kInvalidPointer},
      // The handle is checked before the type.
      {Options(CallbackPacketFactoryOptions::UNKNOWN, "0x1234"),
       kInvalidPointer},
      {Options(CallbackPacketFactoryOptions::UNKNOWN, vector_handle.text()),
       "Invalid type to dump into."},
  };
  for (const Case& c : cases) {
    // Names the handle text in failure messages, to tell the cases apart.
    SCOPED_TRACE(c.options.GetExtension(CallbackPacketFactoryOptions::ext)
                     .pointer());
    // Filled beforehand, so that a write to the output on a failing path would show up as
    // something other than 7.
    Packet output = MakePacket<int>(7);
    const absl::Status status =
        CallbackPacketFactory::CreatePacket(c.options, &output);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(output.Get<int>(), 7);  // untouched
  }
}

TEST(CallbackPacketFactoryTest, VectorDumpAppendsInOrder) {
  auto packets = std::make_shared<std::vector<Packet>>();
  CallbackHandle handle = CallbackHandleTable::Register(packets);
  Packet callback_packet;
  PacketCallback* callback = MakeCallback(
      Options(CallbackPacketFactoryOptions::VECTOR_PACKET, handle.text()),
      &callback_packet);
  ASSERT_NE(callback, nullptr);
  // The callback is run five times below, so it must not delete itself after the first run.
  EXPECT_TRUE(callback->IsRepeatable());
  EXPECT_EQ(callback_packet.Timestamp(), Timestamp::Unset());
  // Not a protobuf message.
  EXPECT_FALSE(callback_packet.ValidateAsProtoMessageLite().ok());

  // Kept in a variable so that the same payload can be run twice and compared by identity
  // afterwards.
  const Packet one = MakePacket<int>(1).At(Timestamp(10));
  callback->Run(one);
  callback->Run(MakePacket<int>(2).At(Timestamp(20)));
  callback->Run(one);
  callback->Run(MakePacket<int>(3).At(Timestamp::PostStream()));
  // The vector kind does not filter: the repeated packet appears twice and the one at PostStream
  // is stored like the others.
  EXPECT_THAT(Values(*packets), ElementsAre(1, 2, 1, 3));
  // Packet equality means the same payload object, so this shows that the payload was shared and
  // not cloned. It ignores timestamps, hence the separate check that follows.
  EXPECT_EQ((*packets)[2], one);
  EXPECT_EQ((*packets)[2].Timestamp(), Timestamp(10));

  // The callback keeps its target alive after the owner let go of it.
  std::weak_ptr<std::vector<Packet>> weak = packets;
  // With the handle and the local pointer both gone, the reference bound into the callback is what
  // keeps the vector alive. The weak pointer observes this without adding an owner.
  handle.Reset();
  packets.reset();
  callback->Run(MakePacket<int>(4));
  ASSERT_FALSE(weak.expired());
  EXPECT_THAT(Values(*weak.lock()), ElementsAre(1, 2, 1, 3, 4));
  // Assigning an empty packet drops the last reference to the holder. That deletes the unique_ptr,
  // the callback and its bound reference in turn, so the vector dies too and `callback` must not
  // be used from here on.
  callback_packet = Packet();
  EXPECT_TRUE(weak.expired());
}

TEST(CallbackPacketFactoryTest, PostStreamDumpKeepsLastPostStreamPacket) {
  // The target starts with -1, a value no run below uses, so an unwanted store of 0 would be
  // visible.
  auto target = std::make_shared<Packet>(MakePacket<int>(-1));
  CallbackHandle handle = CallbackHandleTable::Register(target);
  Packet callback_packet;
  PacketCallback* callback = MakeCallback(
      Options(CallbackPacketFactoryOptions::POST_STREAM_PACKET, handle.text()),
      &callback_packet);
  ASSERT_NE(callback, nullptr);

  // Ordinary, special and unset timestamps other than PostStream, none of which may touch the
  // target.
  for (Timestamp timestamp : {Timestamp(5), Timestamp::PreStream(),
                              Timestamp::Max(), Timestamp::Unset()}) {
    callback->Run(MakePacket<int>(0).At(timestamp));
  }
  EXPECT_EQ(target->Get<int>(), -1);
  callback->Run(MakePacket<int>(1).At(Timestamp::PostStream()));
  EXPECT_EQ(target->Get<int>(), 1);
  callback->Run(MakePacket<int>(2).At(Timestamp(6)));
  // Replaces the 1 stored earlier, since the last packet at PostStream wins over the first.
  callback->Run(MakePacket<int>(3).At(Timestamp::PostStream()));
  EXPECT_EQ(target->Get<int>(), 3);
  EXPECT_EQ(target->Timestamp(), Timestamp::PostStream());
}

TEST(CallbackPacketFactoryTest, ErrorsReachTheGraphWithTheFactoryName) {
  // Looks the wrapper up by name in the registry, the way registered generators are found, instead
  // of calling a class directly.
  auto wrapper = plenthar::PacketGeneratorRegistry::CreateByNameInNamespace(
      "", "PacketFactoryWrapperGenerator");
  ASSERT_TRUE(wrapper.ok()) << wrapper.status();
  PacketGeneratorOptions options;
  auto* wrapper_options =
      options.MutableExtension(PacketFactoryWrapperGeneratorOptions::ext);
  // The wrapper finds the factory by this name and hands it the nested options set next.
  wrapper_options->set_type("CallbackPacketFactory");
  *wrapper_options->mutable_options() =
      Options(CallbackPacketFactoryOptions::VECTOR_PACKET, "0x7f0000001000");
  // The factory makes one side packet and reads none, so the output set has a single entry and the
  // input set is empty.
  auto map = plenthar::tool::TagMap::Create(std::vector<std::string>{"out"});
  auto empty = plenthar::tool::TagMap::Create(std::vector<std::string>{});
  plenthar::PacketSet inputs(*empty);
  plenthar::PacketSet outputs(*map);
  const absl::Status status = (*wrapper)->Generate(options, inputs, &outputs);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  // The wrapper keeps the factory's status code and puts the factory and function name in front of
  // its message.
  EXPECT_EQ(status.message(),
            std::string("CallbackPacketFactory::CreatePacket() failed: ") +
                kInvalidPointer);

  // A whole graph: the factory runs through the wrapper generator.
  CalculatorGraphConfig config;
  // The entry has no options, so no target kind is named. Initialize() therefore already fails on
  // FillExpectations, before a callback would be made.
  auto* factory = config.add_packet_factory();
  factory->set_packet_factory("CallbackPacketFactory");
  factory->set_output_side_packet("callback");
  plenthar::ValidatedGraphConfig validated;
  const absl::Status graph_status = validated.Initialize(config);
  // Matches a part of the message, which leaves room for text that graph validation may add around
  // it.
  EXPECT_THAT(graph_status.message(),
              HasSubstr("CallbackPacketFactory::FillExpectations() failed: "
                        "Invalid type of callback to produce."));
}

}  // namespace
}  // namespace ostrevin
