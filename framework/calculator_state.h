// CalculatorState: what one node keeps across invocations and runs: its
// name, id, calculator type, configuration and options, the graph's
// profiler, the service packets, and per-run pointers to its side packets,
// its legacy stream sets and the counter factory. Pointers are not owned.

#ifndef FRAMEWORK_CALCULATOR_STATE_H_
#define FRAMEWORK_CALCULATOR_STATE_H_

#include <map>
#include <memory>
#include <string>

#include "framework/calculator.pb.h"
#include "framework/calculator_options.pb.h"
#include "framework/collection.h"
#include "framework/input_stream.h"
#include "framework/output_stream.h"
#include "framework/packet.h"
#include "framework/packet_set.h"
#include "framework/tool/options_map.h"

namespace plenthar {

class Counter;
class CounterFactory;
class GraphProfiler;
class OutputSidePacket;
using ProfilingContext = GraphProfiler;
using OutputSidePacketSet =
    internal::Collection<OutputSidePacket,
                         internal::CollectionStorage::kByPointer>;

class CalculatorState {
 public:
  // Copies the names and the configuration; typed options are read from
  // `node_config` itself, which must outlive the state.
  CalculatorState(const std::string& node_name, int node_id,
                  const std::string& calculator_type,
                  const ostrevin::CalculatorGraphConfig::Node& node_config,
                  std::shared_ptr<ProfilingContext> profiling_context);
  CalculatorState(const CalculatorState&) = delete;
  CalculatorState& operator=(const CalculatorState&) = delete;

  // Drops the per-run pointers except the output side packets.
  void ResetBetweenRuns();

  const std::string& NodeName() const { return node_name_; }
  int NodeId() const { return node_id_; }
  const std::string& CalculatorType() const { return calculator_type_; }
  const ostrevin::CalculatorGraphConfig::Node& NodeConfig() const {
    return node_config_;
  }
  const ostrevin::CalculatorOptions& Options() const {
    return node_config_.options();
  }
  template <typename T>
  const T& Options() const {
    return options_.Get<T>();
  }
  const std::shared_ptr<ProfilingContext>& GetSharedProfilingContext() const {
    return profiling_context_;
  }

  // Null arguments are programming errors.
  void SetInputStreamSet(InputStreamSet* input_stream_set);
  void SetOutputStreamSet(OutputStreamSet* output_stream_set);
  void SetInputSidePackets(const PacketSet* input_side_packets);
  void SetOutputSidePackets(OutputSidePacketSet* output_side_packets);
  InputStreamSet* GetInputStreamSet() const { return input_stream_set_; }
  OutputStreamSet* GetOutputStreamSet() const { return output_stream_set_; }
  const PacketSet* InputSidePackets() const { return input_side_packets_; }
  OutputSidePacketSet* OutputSidePackets() const {
    return output_side_packets_;
  }

  void SetCounterFactory(CounterFactory* counter_factory) {
    counter_factory_ = counter_factory;
  }
  CounterFactory* GetCounterFactory() const { return counter_factory_; }
  // The factory's counter "<node name>-<name>"; the factory must be set.
  Counter* GetCounter(const std::string& name);

  void SetServicePacket(const std::string& key, Packet packet);
  const std::map<std::string, Packet>& ServicePackets() const {
    return service_packets_;
  }

 private:
  const std::string node_name_;
  const int node_id_;
  const std::string calculator_type_;
  const ostrevin::CalculatorGraphConfig::Node node_config_;
  tool::OptionsMap options_;
  std::shared_ptr<ProfilingContext> profiling_context_;
  std::map<std::string, Packet> service_packets_;
  InputStreamSet* input_stream_set_ = nullptr;
  OutputStreamSet* output_stream_set_ = nullptr;
  const PacketSet* input_side_packets_ = nullptr;
  OutputSidePacketSet* output_side_packets_ = nullptr;
  CounterFactory* counter_factory_ = nullptr;
};

}  // namespace plenthar

#endif  // FRAMEWORK_CALCULATOR_STATE_H_
