// CalculatorContext: what one invocation of a calculator's Open, Process or
// Close sees: the node's input and output stream shards, the input
// timestamps the invocation is for, and at close the graph's status. Every
// other accessor reads the node's CalculatorState.

#ifndef FRAMEWORK_CALCULATOR_CONTEXT_H_
#define FRAMEWORK_CALCULATOR_CONTEXT_H_

#include <memory>
#include <queue>
#include <string>

#include "absl/status/status.h"
#include "framework/calculator_options.pb.h"
#include "framework/calculator_state.h"
#include "framework/input_stream_shard.h"
#include "framework/output_stream_shard.h"
#include "framework/packet_set.h"
#include "framework/timestamp.h"
#include "framework/tool/tag_map.h"

namespace plenthar {

class CalculatorContext {
 public:
  // One default shard per entry of each tag map.
  CalculatorContext(CalculatorState* calculator_state,
                    std::shared_ptr<tool::TagMap> input_tag_map,
                    std::shared_ptr<tool::TagMap> output_tag_map);
  CalculatorContext(const CalculatorContext&) = delete;
  CalculatorContext& operator=(const CalculatorContext&) = delete;

  InputStreamShardSet& Inputs() { return inputs_; }
  const InputStreamShardSet& Inputs() const { return inputs_; }
  OutputStreamShardSet& Outputs() { return outputs_; }
  const OutputStreamShardSet& Outputs() const { return outputs_; }

  // The oldest queued input timestamp, or Unset.
  Timestamp InputTimestamp() const;
  void PushInputTimestamp(Timestamp timestamp) {
    input_timestamps_.push(timestamp);
  }
  void PopInputTimestamp();
  int NumberOfTimestamps() const {
    return static_cast<int>(input_timestamps_.size());
  }

  const std::string& CalculatorType() const;
  const std::string& NodeName() const;
  int NodeId() const;
  const ostrevin::CalculatorOptions& Options() const;
  template <typename T>
  const T& Options() const {
    return State()->Options<T>();
  }

  const PacketSet& InputSidePackets() const;
  OutputSidePacketSet& OutputSidePackets();
  InputStreamSet& InputStreams();
  OutputStreamSet& OutputStreams();

  // The counter "<node name>-<name>" of the run's counter factory.
  Counter* GetCounter(const std::string& name);

  // Calls SetOffset on every output shard in index order.
  void SetOffset(TimestampDiff offset);

  // The graph's profiler, or null.
  ProfilingContext* GetProfilingContext() const {
    return calculator_state_->GetSharedProfilingContext().get();
  }

  // The graph's status, recorded just before Close; not OK means the run
  // has already failed.
  const absl::Status& GraphStatus() const { return graph_status_; }
  void SetGraphStatus(const absl::Status& status) { graph_status_ = status; }

 private:
  CalculatorState* State() const;

  CalculatorState* calculator_state_;
  InputStreamShardSet inputs_;
  OutputStreamShardSet outputs_;
  std::queue<Timestamp> input_timestamps_;
  absl::Status graph_status_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_CALCULATOR_CONTEXT_H_
