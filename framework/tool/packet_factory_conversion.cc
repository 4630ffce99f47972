/*
 * Lets packet factories run as packet generators. ConvertPacketFactories rewrites each factory
 * entry of a configuration into a generator entry whose options carry the factory's package, type
 * and own options. The wrapper generator reads those options back, looks the factory up by name
 * and hands it output 0, to declare the packet's type in FillExpectations and to create the packet
 * in Generate. It keeps no factory between the two calls, so each does its own lookup.
 */
#include "framework/tool/packet_factory_conversion.h"

#include <memory>
#include <utility>

#include "framework/deps/registration.h"
#include "framework/packet_factory.h"
#include "framework/packet_generator.h"
#include "util/task/ret_check.h"
#include "util/task/status_builder.h"

namespace ostrevin {
namespace {

using StaticAccess = std::unique_ptr<internal::StaticAccessToFactory>;

// The factory that the wrapper's options name, or the lookup error with the
// factory's name added.
util::StatusOr<StaticAccess> FindFactory(
    const PacketFactoryWrapperGeneratorOptions& wrapper_options) {
  auto factory = ::plenthar::PacketFactoryRegistry::CreateByNameInNamespace(
      wrapper_options.package(), wrapper_options.type());
  if (!factory.ok()) {
    return util::StatusBuilder(factory.status())
           << "Unable to find PacketFactory \"" << wrapper_options.type()
           << "\"";
  }
  return std::move(factory).value();
}

// Returns a reference into wrapper_options or to the static default instance, so the argument must
// outlive the use of the result.
const PacketFactoryOptions& FactoryOptions(
    const PacketFactoryWrapperGeneratorOptions& wrapper_options) {
  return wrapper_options.has_options() ? wrapper_options.options()
                                       : PacketFactoryOptions::default_instance();
}

}  // namespace

absl::Status PacketFactoryWrapperGenerator::FillExpectations(
    const PacketGeneratorOptions& options,
    ::plenthar::PacketTypeSet* /*input_side_packets*/,
    ::plenthar::PacketTypeSet* output_side_packets) {
  const auto& wrapper_options =
      options.GetExtension(PacketFactoryWrapperGeneratorOptions::ext);
  util::StatusOr<StaticAccess> factory = FindFactory(wrapper_options);
  if (!factory.ok()) return factory.status();
  // A missing untagged output 0 is recorded by the type set's error handler
  // and reported when the set is validated.
  const absl::Status status = (*factory)->FillExpectations(
      FactoryOptions(wrapper_options), &output_side_packets->Index(0));
  if (!status.ok()) {
    // For a type "Foo" the message then starts with "Foo::FillExpectations() failed: ", followed
    // by the factory's own text.
    return util::StatusBuilder(status).SetPrepend()
           << wrapper_options.type() << "::FillExpectations() failed: ";
  }
  return absl::OkStatus();
}

absl::Status PacketFactoryWrapperGenerator::Generate(
    const PacketGeneratorOptions& options,
    const ::plenthar::PacketSet& /*input_side_packets*/,
    ::plenthar::PacketSet* output_side_packets) {
  const auto& wrapper_options =
      options.GetExtension(PacketFactoryWrapperGeneratorOptions::ext);
  util::StatusOr<StaticAccess> factory = FindFactory(wrapper_options);
  if (!factory.ok()) return factory.status();
  // A packet set looks up missing entries fatally; a set without the one
  // output is refused instead of ending the process.
  if (!output_side_packets->GetId("", 0).IsValid()) {
    return util::InvalidArgumentErrorBuilder()
           << "PacketFactoryWrapperGenerator for \"" << wrapper_options.type()
           << "\" needs an untagged output side packet with index 0.";
  }
  const absl::Status status = (*factory)->CreatePacket(
      FactoryOptions(wrapper_options), &output_side_packets->Index(0));
  if (!status.ok()) {
    return util::StatusBuilder(status).SetPrepend()
           << wrapper_options.type() << "::CreatePacket() failed: ";
  }
  return absl::OkStatus();
}

namespace {

// Initializing this constant registers the wrapper. The name must equal the one
// ConvertPacketFactories writes into its entries, or converted entries would not lead to this
// class.
const ::plenthar::RegistrationToken packet_factory_wrapper_generator_token =
    ::plenthar::RegisterPacketGenerator<PacketFactoryWrapperGenerator>(
        "PacketFactoryWrapperGenerator");

}  // namespace

namespace tool {

// Former factories come first and the existing generators follow in their old order: factories f1,
// f2 and generator g1 give f1, f2, g1. Afterwards no factories are left, so a second call keeps
// the list as it is.
absl::Status ConvertPacketFactories(CalculatorGraphConfig* config) {
  RET_CHECK(config);
  google::protobuf::RepeatedPtrField<PacketGeneratorConfig> generators;
  generators.Reserve(config->packet_factory_size() +
                     config->packet_generator_size());
  for (PacketFactoryConfig& factory : *config->mutable_packet_factory()) {
    PacketGeneratorConfig* generator = generators.Add();
    generator->set_packet_generator("PacketFactoryWrapperGenerator");
    generator->add_output_side_packet(factory.output_side_packet());
    auto* wrapper_options = generator->mutable_options()->MutableExtension(
        PacketFactoryWrapperGeneratorOptions::ext);
    // The package is copied because the wrapper's lookup works from its own options and has no
    // access to the graph configuration.
    wrapper_options->set_package(config->package());
    wrapper_options->set_type(factory.packet_factory());
    // Options are passed on only if the factory had some; otherwise FactoryOptions falls back to
    // the defaults.
    if (factory.has_options()) {
      // The swap takes the options out of the factory's entry, which is acceptable because that
      // list is cleared below.
      wrapper_options->mutable_options()->Swap(factory.mutable_options());
    }
  }
  for (PacketGeneratorConfig& generator : *config->mutable_packet_generator()) {
    generators.Add()->Swap(&generator);
  }
  config->clear_packet_factory();
  // The old list holds only emptied entries by now; it moves into the local variable and is
  // destroyed with it.
  config->mutable_packet_generator()->Swap(&generators);
  return absl::OkStatus();
}

}  // namespace tool
}  // namespace ostrevin
