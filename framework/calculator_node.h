// CalculatorNode: the runtime form of one calculator node of a validated
// graph. The graph initialises it once, prepares it at the start of every
// run and cleans it up at the end; in between the scheduler opens it,
// activates it if it is a source, runs invocations of its calculator on
// executor threads and closes it.
//
// The node owns the calculator of the current run, its state and contexts,
// its input and output stream handlers, its input side packet handler and
// the collection of its output side packets. It learns from the handlers'
// callbacks when it is ready to open and when to look for invocations, and
// keeps the number of invocations in flight within its limit. At most one
// thread at a time looks for invocations of a node; requests that arrive
// meanwhile fold into one more pass.
//
// A node with no input streams and at least one output stream is a source:
// it is invoked again and again at input timestamp 0 until it returns
// tool::StatusStop() or the graph stops its sources.

#ifndef FRAMEWORK_CALCULATOR_NODE_H_
#define FRAMEWORK_CALCULATOR_NODE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "absl/status/status.h"
#include "framework/calculator_base.h"
#include "framework/calculator_context.h"
#include "framework/calculator_context_manager.h"
#include "framework/calculator_state.h"
#include "framework/counter_factory.h"
#include "framework/input_side_packet_handler.h"
#include "framework/input_stream_handler.h"
#include "framework/input_stream_manager.h"
#include "framework/output_side_packet.h"
#include "framework/output_side_packet_impl.h"
#include "framework/output_stream_handler.h"
#include "framework/output_stream_manager.h"
#include "framework/packet.h"
#include "framework/profiler/graph_profiler.h"
#include "framework/timestamp.h"
#include "framework/validated_graph_config.h"

namespace plenthar {

namespace internal {
class SchedulerQueue;
}  // namespace internal

class CalculatorNode {
 public:
  // Ordered: each state implies the ones before it.
  enum NodeStatus {
    kStateUninitialized = 0,
    kStatePrepared = 1,
    kStateOpened = 2,
    kStateActive = 3,
    kStateClosed = 4,
  };

  CalculatorNode();
  CalculatorNode(const CalculatorNode&) = delete;
  CalculatorNode& operator=(const CalculatorNode&) = delete;
  ~CalculatorNode();

  // Set-up, on the graph's controlling thread.

  // Builds the node `node_id` of `validated_graph`. The three arrays are the
  // graph's flat arrays of all input stream managers, output stream
  // managers and output side packets; `buffer_size_hint` receives the
  // node's hint.
  absl::Status Initialize(const ValidatedGraphConfig* validated_graph,
                          int node_id,
                          InputStreamManager* input_stream_managers,
                          OutputStreamManager* output_stream_managers,
                          OutputSidePacketImpl* output_side_packets,
                          int* buffer_size_hint,
                          std::shared_ptr<ProfilingContext> profiling_context);

  // Only before the node opens.
  void SetExecutor(const std::string& executor);
  void SetQueueSizeCallbacks(
      InputStreamManager::QueueSizeCallback becomes_full_callback,
      InputStreamManager::QueueSizeCallback becomes_not_full_callback);
  void SetMaxInputStreamQueueSize(int max_queue_size);

  // Starts a run: prepares handlers, side packets, services, contexts and a
  // fresh calculator. `schedule_callback` queues a prepared invocation;
  // `error_callback` receives the errors met while packets travel.
  absl::Status PrepareForRun(
      const std::map<std::string, Packet>& all_side_packets,
      const std::map<std::string, Packet>& service_packets,
      std::function<void()> ready_for_open_callback,
      std::function<void()> source_node_opened_callback,
      std::function<void(CalculatorContext*)> schedule_callback,
      std::function<void(absl::Status)> error_callback,
      CounterFactory* counter_factory);

  // Ends a run after every invocation has ended: closes a calculator that
  // was opened and not closed, drops the calculator and all contexts.
  void CleanupAfterRun(const absl::Status& graph_status);

  // Run control, from the graph and the scheduler.

  // Every header and every input side packet is there.
  bool ReadyForOpen() const;
  // Opens the calculator; on an executor thread.
  absl::Status OpenNode();
  // After a successful open: a source reports itself to the graph, a node
  // with inputs looks for work.
  void NodeOpened();
  // A source whose layer the scheduler started.
  void ActivateNode();
  // Reserves one invocation slot; false when all are taken.
  bool TryToBeginScheduling();
  // Runs the invocation prepared in `calculator_context`; on an executor
  // thread.
  absl::Status ProcessNode(CalculatorContext* calculator_context);
  // After every process invocation has ended.
  void EndScheduling();
  // Packets or bounds arrived: looks for invocations unless another thread
  // is looking already.
  void CheckIfBecameReady();
  // Closes the calculator, once per run. With `graph_run_ended` the output
  // streams are left open.
  absl::Status CloseNode(const absl::Status& graph_status,
                         bool graph_run_ended);
  void CloseInputStreams();
  // Null shards at clean-up.
  void CloseOutputStreams(OutputStreamShardSet* outputs);

  // Queries.
  bool Prepared() const;
  bool Opened() const;
  bool Active() const;
  bool Closed() const;
  bool IsSource() const;
  int Id() const { return node_id_; }
  const std::string& Executor() const { return executor_; }
  int SourceLayer() const { return source_layer_; }
  bool UsesGpu() const { return uses_gpu_; }
  CalculatorState* GetCalculatorState() { return calculator_state_.get(); }
  const CalculatorState* GetCalculatorState() const {
    return calculator_state_.get();
  }
  internal::SchedulerQueue* GetSchedulerQueue() const {
    return scheduler_queue_;
  }
  void SetSchedulerQueue(internal::SchedulerQueue* queue) {
    scheduler_queue_ = queue;
  }
  CalculatorContextManager& GetCalculatorContextManager() {
    return calculator_context_manager_;
  }
  // The context of opening, closing, sources and every invocation of a node
  // that runs one at a time; only during a run.
  CalculatorContext* GetDefaultCalculatorContext() const {
    return calculator_context_manager_.GetDefaultCalculatorContext();
  }
  // The calculator's order among ready sources.
  Timestamp SourceProcessOrder(const CalculatorContext* cc) const;

  // "[name, type with output stream: first]", or for a node without
  // outputs "[name, type with node ID: id and <input stream names>]".
  std::string DebugName() const;
  std::string DebugInputStreamNames() const;

  InputStreamHandler* GetInputStreamHandler() const {
    return input_stream_handler_.get();
  }
  OutputStreamHandler* GetOutputStreamHandler() const {
    return output_stream_handler_.get();
  }

 private:
  enum SchedulingState {
    kIdle = 0,
    kScheduling = 1,
    kSchedulingPending = 2,
  };

  // Called by the handlers once all headers, or all input side packets,
  // have arrived; the later of the two calls the ready-for-open callback.
  void InputStreamHeadersReady();
  void InputSidePacketsReady();

  // Asks the input stream handler for invocations while requests keep
  // coming, up to `max_allowance` at first; only the thread that set
  // kScheduling (in a state that is neither closed nor only prepared) runs
  // it.
  void SchedulingLoop(int max_allowance);
  // With the loop's start or next round: notes the notifications so far and
  // takes `count` slots ahead for a node with inputs. The caller holds
  // status_mutex_.
  void StartRoundLocked(int count);

  // Connects a new context's shards to the node's streams.
  absl::Status ConnectShardsToStreams(CalculatorContext* calculator_context);

  // No streams and the same side packets as in the previous run: the
  // calculator is not called and its output side packets are republished.
  bool OutputsAreConstant(CalculatorContext* cc);

  // Declares the contract's timestamp offset on every output stream.
  void EnableTimestampOffsets();

  absl::Status InitializeOutputSidePackets(
      const NodeTypeInfo& node_type_info,
      OutputSidePacketImpl* output_side_packets);
  absl::Status InitializeInputSidePackets(
      const NodeTypeInfo& node_type_info,
      OutputSidePacketImpl* output_side_packets);
  absl::Status InitializeOutputStreamHandler(
      const ostrevin::OutputStreamHandlerConfig& handler_config,
      const NodeTypeInfo& node_type_info);
  absl::Status InitializeInputStreamHandler(
      const ostrevin::InputStreamHandlerConfig& handler_config,
      const NodeTypeInfo& node_type_info);
  absl::Status InitializeOutputStreams(
      const NodeTypeInfo& node_type_info,
      OutputStreamManager* output_stream_managers);
  absl::Status InitializeInputStreams(
      const NodeTypeInfo& node_type_info,
      InputStreamManager* input_stream_managers,
      OutputStreamManager* output_stream_managers);

  const CalculatorContract& Contract() const;

  std::unique_ptr<CalculatorBase> calculator_;
  std::unique_ptr<CalculatorState> calculator_state_;
  int node_id_ = -1;
  std::string name_;
  std::string executor_;
  int source_layer_ = 0;

  // Guards the status, the in-flight count, the scheduling state and the
  // readiness flags. A plain mutex: it is taken several times for every
  // invocation.
  mutable std::mutex status_mutex_;
  // Written under status_mutex_; the queries read it without the lock.
  std::atomic<NodeStatus> status_{kStateUninitialized};
  int max_in_flight_ = 1;
  // Includes the slots reserved below.
  int current_in_flight_ = 0;
  SchedulingState scheduling_state_ = kIdle;
  // Slots that the running scheduling loop took, together with its start,
  // for the invocations it hands out, so that handing one out takes no
  // lock; unused ones go back when the loop ends its round. Only for nodes
  // with inputs: a source's slot is also sought by the scheduler, which
  // must find it free. Used only by the thread running the loop.
  int reserved_slots_ = 0;
  // Calls of CheckIfBecameReady (the inputs' notifications), and their
  // count when the last scheduling round started.
  uint64_t notifications_ = 0;
  uint64_t round_notifications_ = 0;
  // The last round ended with the input stream handler quiet until its
  // next notification (see InputStreamHandler::QuietUntilNotified), and
  // rounds that would find nothing else may be skipped for this node.
  bool quiet_ = false;
  bool quiet_rounds_allowed_ = false;

  std::function<void()> ready_for_open_callback_;
  std::function<void()> source_node_opened_callback_;
  bool input_stream_headers_ready_called_ = false;
  bool input_side_packets_ready_called_ = false;
  bool input_stream_headers_ready_ = false;
  bool input_side_packets_ready_ = false;

  CalculatorContextManager calculator_context_manager_;
  std::shared_ptr<ProfilingContext> profiling_context_;

  InputSidePacketHandler input_side_packet_handler_;
  std::unique_ptr<OutputSidePacketSet> output_side_packets_;
  std::unique_ptr<InputStreamHandler> input_stream_handler_;
  std::unique_ptr<OutputStreamHandler> output_stream_handler_;

  bool uses_gpu_ = false;
  // No input streams but some output streams; fixed by Initialize.
  bool is_source_ = false;
  // The calculator was opened and not yet closed. Written by the thread
  // that opens or closes the node and by clean-up, which never overlap.
  bool needs_to_close_ = false;

  internal::SchedulerQueue* scheduler_queue_ = nullptr;
  const ValidatedGraphConfig* validated_graph_ = nullptr;
};

}  // namespace plenthar

#endif  // FRAMEWORK_CALCULATOR_NODE_H_
