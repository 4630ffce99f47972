// Runs a graph's packet generators: once at initialisation over the side
// packets given then (whatever can run makes the base side packets), and
// before every run for the generators that could not run at
// initialisation. Generators run in dependency order, in parallel on the
// executor where they can, or on the calling thread without one.

#ifndef FRAMEWORK_PACKET_GENERATOR_GRAPH_H_
#define FRAMEWORK_PACKET_GENERATOR_GRAPH_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/calculator.pb.h"
#include "framework/executor.h"
#include "framework/packet.h"
#include "framework/packet_factory.pb.h"
#include "framework/packet_generator.pb.h"
#include "framework/validated_graph_config.h"
#include "google/protobuf/repeated_field.h"

namespace plenthar {

class PacketGeneratorGraph {
 public:
  PacketGeneratorGraph() = default;
  PacketGeneratorGraph(const PacketGeneratorGraph&) = delete;
  PacketGeneratorGraph& operator=(const PacketGeneratorGraph&) = delete;
  virtual ~PacketGeneratorGraph();

  // Keeps the configuration and the executor (null: the calling thread runs
  // the generators), and runs every generator whose inputs are among
  // `input_side_packets` or made by other generators; the given and the
  // made packets become the base side packets. Given packets that a
  // generator makes are refused.
  virtual absl::Status Initialize(
      const ValidatedGraphConfig* validated_graph, Executor* executor,
      const std::map<std::string, Packet>& input_side_packets);

  // The side packets of one run: the base ones, `input_side_packets`, and
  // the outputs of the generators that did not run at initialisation.
  // Leaves the object unchanged.
  virtual absl::Status RunGraphSetup(
      const std::map<std::string, Packet>& input_side_packets,
      std::map<std::string, Packet>* output_side_packets) const;

  virtual const std::map<std::string, Packet>& BaseSidePackets() const {
    return base_packets_;
  }

  // Builds and owns a configuration of only these factories and
  // generators and a five-thread pool, then initialises over them.
  absl::Status InitializeGraph(
      const std::map<std::string, Packet>& input_side_packets,
      const google::protobuf::RepeatedPtrField<ostrevin::PacketFactoryConfig>&
          packet_factories,
      const google::protobuf::RepeatedPtrField<ostrevin::PacketGeneratorConfig>&
          packet_generators);

  absl::Status ProcessGraph(
      const std::map<std::string, Packet>& input_side_packets,
      std::map<std::string, Packet>* output_side_packets) const {
    return RunGraphSetup(input_side_packets, output_side_packets);
  }

  // Copies of the entries of the generators that run before each run, in
  // index order.
  google::protobuf::RepeatedPtrField<ostrevin::PacketGeneratorConfig>
  GetNonBaseGenerators() const;

 private:
  // Runs the candidate generators into `output_side_packets`: all of them
  // (`initial`) or the non-base ones. Lists those that did not run.
  absl::Status ExecuteGenerators(
      std::map<std::string, Packet>* output_side_packets,
      std::vector<int>* non_scheduled_generators, bool initial) const;

  const ValidatedGraphConfig* validated_graph_ = nullptr;
  std::unique_ptr<ValidatedGraphConfig> owned_validated_graph_;
  Executor* executor_ = nullptr;
  std::unique_ptr<Executor> owned_executor_;
  std::map<std::string, Packet> base_packets_;
  std::vector<int> non_base_generators_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_PACKET_GENERATOR_GRAPH_H_
