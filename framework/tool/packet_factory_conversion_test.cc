/*
 * Checks the conversion in two stages: first the rewritten configuration as plain data, then the
 * wrapper generator running against factories the fixture registers. The fixture takes its
 * generator options from a converted one-factory configuration, so the second stage relies on the
 * conversion as well. Options are compared as serialized bytes, which shows whether anything was
 * lost or added between the factory entry and the call that finally receives it.
 */
#include "framework/tool/packet_factory_conversion.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/deps/registration_token.h"
#include "framework/packet.h"
#include "framework/packet_factory.h"
#include "framework/packet_generator.h"
#include "framework/test_wire_bytes.h"
#include "framework/tool/tag_map.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace {

using ::plenthar::Packet;
using ::plenthar::PacketSet;
using ::plenthar::PacketType;
using ::plenthar::PacketTypeSet;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Makes a string packet holding its options' wire bytes, so that tests see
// exactly which options reached it.
class EchoOptionsFactory {
 public:
  static absl::Status FillExpectations(const PacketFactoryOptions&,
                                       PacketType* output_side_packet) {
    output_side_packet->Set<std::string>();
    return absl::OkStatus();
  }
  static absl::Status CreatePacket(const PacketFactoryOptions& options,
                                   Packet* output_side_packet) {
    *output_side_packet = ::plenthar::MakePacket<std::string>(
        options.SerializeAsString());
    return absl::OkStatus();
  }
};

// Fails both calls with one status code but different texts, so a test can tell which call an
// error came from and whether the code survives the wrapper.
class FailingFactory {
 public:
  static absl::Status FillExpectations(const PacketFactoryOptions&,
                                       PacketType*) {
    return absl::UnavailableError("no types");
  }
  static absl::Status CreatePacket(const PacketFactoryOptions&, Packet*) {
    return absl::UnavailableError("no packet");
  }
};

// Uses EXPECT_TRUE because ASSERT macros need a function returning void; after a failed parse the
// options are still returned and the test goes on, marked as failed.
PacketFactoryOptions FactoryOptions(const std::string& payload) {
  PacketFactoryOptions options;
  EXPECT_TRUE(options.ParseFromString(testing::Record(20005, payload)));
  return options;
}

// Two factories and one existing generator must give three generators in the order one, second
// factory, three: the wrappers take indices 0 and 1 and push the existing entry to index 2.
TEST(ConvertPacketFactoriesTest, FactoriesBecomeWrappersBeforeGenerators) {
  CalculatorGraphConfig config;
  config.set_package("my::pkg");
  auto* first = config.add_packet_factory();
  first->set_packet_factory("FirstFactory");
  first->set_output_side_packet("one");
  *first->mutable_options() = FactoryOptions("opts");
  auto* second = config.add_packet_factory();
  second->set_packet_factory("SecondFactory");
  // Only the older field names its packet: this conversion does not read it.
  second->set_external_output("two");
  auto* present = config.add_packet_generator();
  present->set_packet_generator("PresentGenerator");
  present->add_output_side_packet("three");

  ASSERT_TRUE(tool::ConvertPacketFactories(&config).ok());
  EXPECT_EQ(config.packet_factory_size(), 0);
  // An ASSERT, because the checks below index entries 0 to 2 and must not run on a shorter list.
  ASSERT_EQ(config.packet_generator_size(), 3);

  const PacketGeneratorConfig& wrapped_first = config.packet_generator(0);
  EXPECT_EQ(wrapped_first.packet_generator(), "PacketFactoryWrapperGenerator");
  EXPECT_THAT(wrapped_first.output_side_packet(), ElementsAre("one"));
  const auto& first_options = wrapped_first.options().GetExtension(
      PacketFactoryWrapperGeneratorOptions::ext);
  EXPECT_EQ(first_options.package(), "my::pkg");
  EXPECT_EQ(first_options.type(), "FirstFactory");
  EXPECT_EQ(first_options.options().SerializeAsString(),
            FactoryOptions("opts").SerializeAsString());

  const PacketGeneratorConfig& wrapped_second = config.packet_generator(1);
  // With only external_output set on the factory, the wrapper still gets exactly one output entry,
  // and its name is empty.
  EXPECT_THAT(wrapped_second.output_side_packet(), ElementsAre(""));
  const auto& second_options = wrapped_second.options().GetExtension(
      PacketFactoryWrapperGeneratorOptions::ext);
  EXPECT_TRUE(second_options.has_type());
  EXPECT_EQ(second_options.type(), "SecondFactory");
  // A factory without options must give a wrapper whose options field is absent, not one that is
  // present but empty.
  EXPECT_FALSE(second_options.has_options());

  EXPECT_EQ(config.packet_generator(2).packet_generator(), "PresentGenerator");
  EXPECT_THAT(config.packet_generator(2).output_side_packet(),
              ElementsAre("three"));

  // Nothing is left to convert.
  const std::string converted = config.SerializeAsString();
  // Running the conversion again finds no factories, so the three generators must serialize to the
  // same bytes as before.
  ASSERT_TRUE(tool::ConvertPacketFactories(&config).ok());
  EXPECT_EQ(config.SerializeAsString(), converted);
  // A null configuration is reported as an internal error instead of being dereferenced.
  EXPECT_EQ(tool::ConvertPacketFactories(nullptr).code(),
            absl::StatusCode::kInternal);
}

class PacketFactoryWrapperGeneratorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The vector is allocated once and never deleted, so the registrations stay held until the
    // process ends. The check for emptiness keeps a repeated run of the suite in one process, as
    // with --gtest_repeat, from registering the same names twice.
    static auto* const registrations = new std::vector<plenthar::Unregister>();
    if (!registrations->empty()) return;
    registrations->emplace_back(
        plenthar::RegisterPacketFactory<EchoOptionsFactory>(
            "EchoOptionsFactory"));
    registrations->emplace_back(
        plenthar::RegisterPacketFactory<EchoOptionsFactory>(
            "::test_pkg::ScopedFactory"));
    registrations->emplace_back(
        plenthar::RegisterPacketFactory<FailingFactory>("FailingFactory"));
  }

  // The generator options of one converted factory.
  static PacketGeneratorOptions WrapperOptions(
      const std::string& package, const std::string& type,
      const PacketFactoryOptions* factory_options) {
    // Passing nullptr as `factory_options` leaves the field unset, which lets tests separate
    // absent options from present ones. The result is returned by value because `config` dies with
    // this function.
    CalculatorGraphConfig config;
    config.set_package(package);
    auto* factory = config.add_packet_factory();
    factory->set_packet_factory(type);
    if (factory_options != nullptr) {
      *factory->mutable_options() = *factory_options;
    }
    EXPECT_TRUE(tool::ConvertPacketFactories(&config).ok());
    return config.packet_generator(0).options();
  }

  // Goes through the registry instead of calling the class directly, so the tests also cover that
  // the wrapper is registered under the name the conversion writes.
  static std::unique_ptr<plenthar::internal::StaticAccessToGenerator>
  Wrapper() {
    auto wrapper = plenthar::PacketGeneratorRegistry::CreateByNameInNamespace(
        "", "PacketFactoryWrapperGenerator");
    EXPECT_TRUE(wrapper.ok()) << wrapper.status();
    return std::move(wrapper).value();
  }

  // An entry such as "out" is untagged and becomes index 0, "TAG:out" is tagged, and an empty list
  // gives a set without entries.
  static std::shared_ptr<plenthar::tool::TagMap> Map(
      const std::vector<std::string>& entries) {
    return plenthar::tool::TagMap::Create(entries).value();
  }
};

TEST_F(PacketFactoryWrapperGeneratorTest, RunsTheNamedFactory) {
  const PacketFactoryOptions factory_options = FactoryOptions("abc");
  const PacketGeneratorOptions options =
      WrapperOptions("", "EchoOptionsFactory", &factory_options);
  auto wrapper = Wrapper();

  PacketTypeSet inputs(Map({}));
  PacketTypeSet outputs(Map({"out"}));
  // The same options object serves both calls, as neither one is handed anything that the other
  // looked up.
  ASSERT_TRUE(wrapper->FillExpectations(options, &inputs, &outputs).ok());
  EXPECT_TRUE(plenthar::ValidatePacketTypeSet(outputs).ok());

  PacketSet input_packets(Map({}));
  PacketSet output_packets(Map({"out"}));
  ASSERT_TRUE(wrapper->Generate(options, input_packets, &output_packets).ok());
  EXPECT_EQ(output_packets.Index(0).Get<std::string>(),
            factory_options.SerializeAsString());

  // Without options the factory sees the empty default options.
  const PacketGeneratorOptions bare =
      WrapperOptions("", "EchoOptionsFactory", nullptr);
  // The output set is reused, so this call has to overwrite the packet left there by the first
  // one.
  ASSERT_TRUE(wrapper->Generate(bare, input_packets, &output_packets).ok());
  EXPECT_EQ(output_packets.Index(0).Get<std::string>(), "");
}

// The short name "ScopedFactory" is found from package test_pkg, where it matches the registered
// "::test_pkg::ScopedFactory", but not from the empty package, which must answer kNotFound.
TEST_F(PacketFactoryWrapperGeneratorTest, FactoryNamesResolveInThePackage) {
  auto wrapper = Wrapper();
  PacketSet input_packets(Map({}));
  PacketSet output_packets(Map({"out"}));
  EXPECT_TRUE(wrapper
                  ->Generate(WrapperOptions("test_pkg", "ScopedFactory", nullptr),
                             input_packets, &output_packets)
                  .ok());
  const absl::Status status =
      wrapper->Generate(WrapperOptions("", "ScopedFactory", nullptr),
                        input_packets, &output_packets);
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
}

// Covers three sources of failure: a name that is not registered, a factory that returns an error,
// and an output set of the wrong shape.
TEST_F(PacketFactoryWrapperGeneratorTest, Failures) {
  auto wrapper = Wrapper();
  PacketTypeSet inputs(Map({}));
  PacketTypeSet outputs(Map({"out"}));
  PacketSet input_packets(Map({}));
  PacketSet output_packets(Map({"out"}));

  const PacketGeneratorOptions unknown = WrapperOptions("", "X", nullptr);
  // Each call does its own lookup, so both must report the unknown name with the same code and
  // text.
  for (const absl::Status& status :
       {wrapper->FillExpectations(unknown, &inputs, &outputs),
        wrapper->Generate(unknown, input_packets, &output_packets)}) {
    EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
    EXPECT_EQ(status.message(),
              "No registered object with name: X; Unable to find "
              "PacketFactory \"X\"");
  }

  const PacketGeneratorOptions failing =
      WrapperOptions("", "FailingFactory", nullptr);
  // The wrapper keeps the factory's status code and puts the factory and method name before its
  // text: "no types" becomes "FailingFactory::FillExpectations() failed: no types".
  absl::Status status = wrapper->FillExpectations(failing, &inputs, &outputs);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnavailable);
  EXPECT_EQ(status.message(),
            "FailingFactory::FillExpectations() failed: no types");
  status = wrapper->Generate(failing, input_packets, &output_packets);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnavailable);
  EXPECT_EQ(status.message(), "FailingFactory::CreatePacket() failed: no packet");

  // A packet set without the untagged output 0 is refused, not looked up.
  PacketSet tagged_packets(Map({"TAG:out"}));
  // This factory succeeds with a proper output set, so the error can only come from the tagged
  // one.
  status = wrapper->Generate(WrapperOptions("", "EchoOptionsFactory", nullptr),
                             input_packets, &tagged_packets);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
}

}  // namespace
}  // namespace ostrevin
