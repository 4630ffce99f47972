/*
 * Runs one node of a calculator graph through its life. Initialize wires streams, side packets and
 * handlers from the validated configuration, and PrepareForRun creates a calculator for the coming
 * run. Once headers and side packets are there, OpenNode can run; after that, new input leads
 * through CheckIfBecameReady to a scheduling loop that asks the input handler for invocations,
 * ProcessNode carries them out, and EndScheduling frees their slots and may start another round.
 * CloseNode and CleanupAfterRun end the run. The life state changes under status_mutex_, which is
 * released before scheduling rounds, callbacks and calculator code run.
 */
#include "framework/calculator_node.h"

#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/substitute.h"
#include "base/logging.h"
#include "framework/calculator_registry_util.h"
#include "framework/legacy_calculator_support.h"
#include "framework/scheduler_queue.h"
#include "framework/tool/name_util.h"
#include "framework/tool/status_util.h"
#include "util/task/ret_check.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace {

// The calculator's status with the node's debug name in front.
absl::Status AddNodePrefix(const char* format, const std::string& debug_name,
                           const absl::Status& status) {
  return util::StatusBuilder(status).SetPrepend()
         << absl::Substitute(format, debug_name);
}

// In these three formats $0 takes the node's debug name, and the text ends in a colon and a space
// because the calculator's own message follows directly.
constexpr char kOpenFailed[] = "Calculator::Open() for node \"$0\" failed: ";
constexpr char kProcessFailed[] =
    "Calculator::Process() for node \"$0\" failed: ";
constexpr char kCloseFailed[] = "Calculator::Close() for node \"$0\" failed: ";

// The node whose scheduling loop hands out invocations on this thread.
thread_local CalculatorNode* slot_holder = nullptr;

}  // namespace

CalculatorNode::CalculatorNode() = default;
CalculatorNode::~CalculatorNode() = default;

// Looks the contract up in the validated graph at each call, so it needs validated_graph_ and
// node_id_, which Initialize sets before its first helper runs.
const CalculatorContract& CalculatorNode::Contract() const {
  return validated_graph_->CalculatorInfos()[node_id_].Contract();
}

// Wires the node to arrays that the caller owns. The order of steps matters: the output handler
// must exist before its stream managers are attached, and both handlers must exist before
// is_source_ can be computed. A failing step returns at once and leaves the node partly set up.
absl::Status CalculatorNode::Initialize(
    const ValidatedGraphConfig* validated_graph, int node_id,
    InputStreamManager* input_stream_managers,
    OutputStreamManager* output_stream_managers,
    OutputSidePacketImpl* output_side_packets, int* buffer_size_hint,
    std::shared_ptr<ProfilingContext> profiling_context) {
  RET_CHECK(buffer_size_hint) << "buffer_size_hint is NULL";
  RET_CHECK(validated_graph != nullptr);
  // Checked before node_id is used as an index into the configuration and the calculator infos.
  // With 3 calculators, 0 to 2 pass.
  RET_CHECK(node_id >= 0 &&
            node_id < static_cast<int>(
                          validated_graph->CalculatorInfos().size()));
  node_id_ = node_id;
  validated_graph_ = validated_graph;
  profiling_context_ = std::move(profiling_context);
  const ostrevin::CalculatorGraphConfig::Node& node_config =
      validated_graph->Config().node(node_id);
  name_ = tool::CanonicalNodeName(validated_graph->Config(), node_id);

  max_in_flight_ = node_config.max_in_flight();
  // A configured 0 means one invocation at a time. Only values above 1 make the context manager
  // and both stream handlers work in parallel mode.
  if (max_in_flight_ == 0) max_in_flight_ = 1;
  if (!node_config.executor().empty()) executor_ = node_config.executor();
  source_layer_ = node_config.source_layer();

  const NodeTypeInfo& node_type_info =
      validated_graph->CalculatorInfos()[node_id];
  const CalculatorContract& contract = node_type_info.Contract();
  uses_gpu_ = contract.InputSidePackets().HasTag("GPU_SHARED") ||
              contract.ServiceRequests().count("kGpuService") > 0;

  RETURN_IF_ERROR(
      InitializeOutputSidePackets(node_type_info, output_side_packets));
  RETURN_IF_ERROR(
      InitializeInputSidePackets(node_type_info, output_side_packets));
  // Without a configured handler the default instance of the message is used. It has to carry a
  // handler name, since InitializeOutputStreamHandler rejects an empty one.
  RETURN_IF_ERROR(InitializeOutputStreamHandler(
      node_config.has_output_stream_handler()
          ? node_config.output_stream_handler()
          : ostrevin::OutputStreamHandlerConfig::default_instance(),
      node_type_info));
  RETURN_IF_ERROR(
      InitializeOutputStreams(node_type_info, output_stream_managers));

  calculator_state_ = std::make_unique<CalculatorState>(
      name_, node_id_, node_config.calculator(), node_config,
      profiling_context_);
  *buffer_size_hint = node_config.buffer_size_hint();
  // The output handler created above was given the address of this manager, and the input handler
  // below gets it too, so the manager has to stay at the same place as long as the handlers do.
  calculator_context_manager_.Initialize(
      calculator_state_.get(), contract.Inputs().TagMap(),
      contract.Outputs().TagMap(), max_in_flight_ > 1);

  // The configuration's handler wins; the contract's request applies only
  // when the configuration names none.
  ostrevin::InputStreamHandlerConfig contract_handler_config;
  const bool use_contract_handler =
      !node_config.input_stream_handler().has_input_stream_handler() &&
      !contract.GetInputStreamHandler().empty();
  if (use_contract_handler) {
    contract_handler_config.set_input_stream_handler(
        contract.GetInputStreamHandler());
    *contract_handler_config.mutable_options() =
        contract.GetInputStreamHandlerOptions();
  }
  RETURN_IF_ERROR(InitializeInputStreamHandler(
      use_contract_handler ? contract_handler_config
                           : node_config.input_stream_handler(),
      node_type_info));

  // A source has outputs but no inputs. With 0 inputs and 2 outputs this is true; a node with 0
  // inputs and 0 outputs is not a source, and NodeOpened does nothing for it.
  is_source_ = input_stream_handler_->NumInputStreams() == 0 &&
               output_stream_handler_->NumOutputStreams() != 0;
  EnableTimestampOffsets();
  input_stream_handler_->SetProcessTimestampBounds(
      contract.ProcessTimestampBounds());

  return InitializeInputStreams(node_type_info, input_stream_managers,
                                output_stream_managers);
}

absl::Status CalculatorNode::InitializeOutputSidePackets(
    const NodeTypeInfo& node_type_info,
    OutputSidePacketImpl* output_side_packets) {
  // The set holds pointers into the caller's array, not packets of its own, so that array must
  // outlive the node and must not be moved.
  output_side_packets_ = std::make_unique<OutputSidePacketSet>(
      node_type_info.Contract().OutputSidePackets().TagMap());
  const int base_index = node_type_info.OutputSidePacketBaseIndex();
  RET_CHECK_LE(0, base_index);
  for (CollectionItemId id = output_side_packets_->BeginId();
       id < output_side_packets_->EndId(); ++id) {
    output_side_packets_->GetPtr(id) =
        &output_side_packets[base_index + id.value()];
  }
  return absl::OkStatus();
}

// Registers this node's side packet handler with each output side packet that feeds one of its
// inputs. For example, with base index 5, id 2 has flat index 7; if the upstream entry there is 3,
// output_side_packets[3] gets a mirror for id 2.
absl::Status CalculatorNode::InitializeInputSidePackets(
    const NodeTypeInfo& node_type_info,
    OutputSidePacketImpl* output_side_packets) {
  const PacketTypeSet& input_side_packet_types =
      node_type_info.Contract().InputSidePackets();
  const int base_index = node_type_info.InputSidePacketBaseIndex();
  RET_CHECK_LE(0, base_index);
  for (CollectionItemId id = input_side_packet_types.BeginId();
       id < input_side_packet_types.EndId(); ++id) {
    const int flat_index = base_index + id.value();
    const int output_side_packet_index =
        validated_graph_->InputSidePacketInfos()[flat_index].upstream;
    if (output_side_packet_index < 0) continue;  // Given to the run.
    VLOG(2) << "Adding mirror for input side packet with id " << id.value()
            << " and flat index " << flat_index
            << " which will be connected to output side packet with flat "
               "index "
            << output_side_packet_index;
    output_side_packets[output_side_packet_index].AddMirror(
        &input_side_packet_handler_, id);
  }
  return absl::OkStatus();
}

absl::Status CalculatorNode::InitializeOutputStreamHandler(
    const ostrevin::OutputStreamHandlerConfig& handler_config,
    const NodeTypeInfo& node_type_info) {
  const std::string& output_stream_handler_name =
      handler_config.output_stream_handler();
  RET_CHECK(!output_stream_handler_name.empty());
  auto handler = OutputStreamHandlerRegistry::CreateByNameInNamespace(
      validated_graph_->Package(), output_stream_handler_name,
      node_type_info.Contract().Outputs().TagMap(),
      &calculator_context_manager_, handler_config.options(),
      max_in_flight_ > 1);
  if (!handler.ok()) {
    // Keeps the registry's error and adds the requested name, so that a misspelled handler in the
    // configuration can be found from the message.
    return util::StatusBuilder(handler.status())
           << "\"" << output_stream_handler_name
           << "\" is not a registered output stream handler.";
  }
  output_stream_handler_ = std::move(handler).value();
  return absl::OkStatus();
}

absl::Status CalculatorNode::InitializeInputStreamHandler(
    const ostrevin::InputStreamHandlerConfig& handler_config,
    const NodeTypeInfo& node_type_info) {
  const std::string& input_stream_handler_name =
      handler_config.input_stream_handler();
  RET_CHECK(!input_stream_handler_name.empty());
  auto handler = InputStreamHandlerRegistry::CreateByNameInNamespace(
      validated_graph_->Package(), input_stream_handler_name,
      node_type_info.Contract().Inputs().TagMap(),
      &calculator_context_manager_, handler_config.options(),
      max_in_flight_ > 1);
  if (!handler.ok()) {
    return util::StatusBuilder(handler.status())
           << "\"" << input_stream_handler_name
           << "\" is not a registered input stream handler.";
  }
  input_stream_handler_ = std::move(handler).value();
  return absl::OkStatus();
}

// Hands the output handler the part of the shared manager array that starts at this node's base
// index. It uses output_stream_handler_, so InitializeOutputStreamHandler must have succeeded
// before.
absl::Status CalculatorNode::InitializeOutputStreams(
    const NodeTypeInfo& node_type_info,
    OutputStreamManager* output_stream_managers) {
  RET_CHECK(output_stream_managers) << "output_stream_managers is NULL";
  RET_CHECK_LE(0, node_type_info.OutputStreamBaseIndex());
  return output_stream_handler_->InitializeOutputStreamManagers(
      &output_stream_managers[node_type_info.OutputStreamBaseIndex()]);
}

// Attaches the node's own input managers first, then registers the input handler as a mirror of
// each producing output stream. The producers are found by flat index across the whole graph, so
// both arrays must cover all nodes and not just this one.
absl::Status CalculatorNode::InitializeInputStreams(
    const NodeTypeInfo& node_type_info,
    InputStreamManager* input_stream_managers,
    OutputStreamManager* output_stream_managers) {
  RET_CHECK(input_stream_managers) << "input_stream_managers is NULL";
  RET_CHECK(output_stream_managers) << "output_stream_managers is NULL";
  RET_CHECK_LE(0, node_type_info.InputStreamBaseIndex());
  const int base_index = node_type_info.InputStreamBaseIndex();
  RETURN_IF_ERROR(input_stream_handler_->InitializeInputStreamManagers(
      &input_stream_managers[base_index]));
  const PacketTypeSet& inputs = node_type_info.Contract().Inputs();
  for (CollectionItemId id = inputs.BeginId(); id < inputs.EndId(); ++id) {
    const int flat_index = base_index + id.value();
    const int output_stream_index =
        validated_graph_->InputStreamInfos()[flat_index].upstream;
    // Unlike a side packet, an input stream cannot be given to the run from outside here: an entry
    // without a producer is an error.
    RET_CHECK_LE(0, output_stream_index);
    VLOG(2) << "Adding mirror for input stream with id " << id.value()
            << " and flat index " << flat_index
            << " which will be connected to output stream with flat index "
            << output_stream_index;
    output_stream_managers[output_stream_index].AddMirror(
        input_stream_handler_.get(), id);
  }
  return absl::OkStatus();
}

// Copies the contract's timestamp offset into the spec of each output stream. An unset offset
// leaves the specs untouched instead of clearing them.
void CalculatorNode::EnableTimestampOffsets() {
  const TimestampDiff offset = Contract().TimestampOffset();
  if (offset == TimestampDiff::Unset()) return;
  OutputStreamHandler::OutputStreamManagerSet& managers =
      output_stream_handler_->OutputStreams();
  for (CollectionItemId id = managers.BeginId(); id < managers.EndId(); ++id) {
    OutputStreamSpec* spec = managers.Get(id).Spec();
    spec->offset_enabled = true;
    spec->offset = offset;
  }
}

void CalculatorNode::SetExecutor(const std::string& executor) {
  std::lock_guard<std::mutex> lock(status_mutex_);
  // The executor can change only before the node is opened; a later call ends the process.
  CHECK(status_ < kStateOpened);
  executor_ = executor;
}

void CalculatorNode::SetQueueSizeCallbacks(
    InputStreamManager::QueueSizeCallback becomes_full_callback,
    InputStreamManager::QueueSizeCallback becomes_not_full_callback) {
  CHECK(input_stream_handler_);
  input_stream_handler_->SetQueueSizeCallbacks(
      std::move(becomes_full_callback), std::move(becomes_not_full_callback));
}

void CalculatorNode::SetMaxInputStreamQueueSize(int max_queue_size) {
  CHECK(input_stream_handler_);
  input_stream_handler_->SetMaxQueueSize(max_queue_size);
}

// Makes the node ready for one run and can be called again after CleanupAfterRun. Callbacks and
// handlers come first, then the calculator, and the state is published last.
// InputStreamHeadersReady and InputSidePacketsReady check for kStatePrepared, so neither may
// arrive before this method has finished.
absl::Status CalculatorNode::PrepareForRun(
    const std::map<std::string, Packet>& all_side_packets,
    const std::map<std::string, Packet>& service_packets,
    std::function<void()> ready_for_open_callback,
    std::function<void()> source_node_opened_callback,
    std::function<void(CalculatorContext*)> schedule_callback,
    std::function<void(absl::Status)> error_callback,
    CounterFactory* counter_factory) {
  RET_CHECK(ready_for_open_callback) << "ready_for_open_callback is NULL";
  RET_CHECK(schedule_callback) << "schedule_callback is NULL";
  RET_CHECK(error_callback) << "error_callback is NULL";
  // Must come before the setters below, which fill the calculator state again for this run.
  calculator_state_->ResetBetweenRuns();
  ready_for_open_callback_ = std::move(ready_for_open_callback);
  source_node_opened_callback_ = std::move(source_node_opened_callback);

  // schedule_callback and error_callback are copied here rather than moved, because error_callback
  // is needed again by the output handler and the side packet handler.
  input_stream_handler_->PrepareForRun(
      [this]() { InputStreamHeadersReady(); },
      [this]() { CheckIfBecameReady(); }, schedule_callback, error_callback);
  output_stream_handler_->PrepareForRun(error_callback);
  // Preparing the streams forgets their offsets; the contract's offset
  // holds for every run.
  EnableTimestampOffsets();

  const CalculatorContract& contract = Contract();
  RETURN_IF_ERROR(input_side_packet_handler_.PrepareForRun(
      &contract.InputSidePackets(), all_side_packets,
      [this]() { InputSidePacketsReady(); }, error_callback));
  calculator_state_->SetInputSidePackets(
      &input_side_packet_handler_.InputSidePackets());
  calculator_state_->SetOutputSidePackets(output_side_packets_.get());
  calculator_state_->SetCounterFactory(counter_factory);

  for (const auto& [key, req] : contract.ServiceRequests()) {
    const auto packet = service_packets.find(key);
    if (packet == service_packets.end()) {
      // A missing optional service is skipped and the calculator state gets no packet for it; a
      // missing required one fails the preparation.
      RET_CHECK(req.IsOptional())
          << "required service '" << key << "' was not provided";
      continue;
    }
    calculator_state_->SetServicePacket(key, packet->second);
  }

  RETURN_IF_ERROR(calculator_context_manager_.PrepareForRun(
      [this](CalculatorContext* calculator_context) {
        return ConnectShardsToStreams(calculator_context);
      }));

  // Each run gets a new calculator. Its state and the default context are passed in, so side
  // packets, services and contexts have to be set up by now.
  ASSIGN_OR_RETURN(
      std::unique_ptr<CalculatorBase> calculator,
      CreateCalculator(input_stream_handler_->TagMap(),
                       output_stream_handler_->TagMap(),
                       validated_graph_->Package(), calculator_state_.get(),
                       calculator_context_manager_.GetDefaultCalculatorContext()));
  calculator_ = std::move(calculator);

  needs_to_close_ = false;
  std::lock_guard<std::mutex> lock(status_mutex_);
  status_ = kStatePrepared;
  current_in_flight_ = 0;
  reserved_slots_ = 0;
  notifications_ = 0;
  round_notifications_ = 0;
  quiet_ = false;
  quiet_rounds_allowed_ = false;
  scheduling_state_ = kIdle;
  input_stream_headers_ready_called_ = false;
  input_side_packets_ready_called_ = false;
  // A node with no headers or side packets outstanding starts with the matching flag already true.
  // If both are true from the start, ready_for_open_callback_ need not be called at all, so the
  // caller has to ask ReadyForOpen as well.
  input_stream_headers_ready_ = input_stream_handler_->UnsetHeaderCount() == 0;
  input_side_packets_ready_ =
      input_side_packet_handler_.MissingInputSidePacketCount() == 0;
  return absl::OkStatus();
}

absl::Status CalculatorNode::ConnectShardsToStreams(
    CalculatorContext* calculator_context) {
  RET_CHECK(calculator_context);
  RETURN_IF_ERROR(
      input_stream_handler_->SetupInputShards(&calculator_context->Inputs()));
  return output_stream_handler_->SetupOutputShards(
      &calculator_context->Outputs());
}

// Counterpart of InputSidePacketsReady. Each sets its own flag and reads the other's under the
// same lock, so the one that comes second reports readiness. If side packets arrive first, that
// call sees the headers flag false and stays silent; this call then finds both true and fires the
// callback.
void CalculatorNode::InputStreamHeadersReady() {
  bool ready_for_open = false;
  {
    std::lock_guard<std::mutex> lock(status_mutex_);
    CHECK(status_ == kStatePrepared) << DebugName();
    CHECK(!input_stream_headers_ready_called_);
    input_stream_headers_ready_called_ = true;
    input_stream_headers_ready_ = true;
    ready_for_open = input_side_packets_ready_;
  }
  // Called after the lock is released: ReadyForOpen and OpenNode take the same mutex, which is not
  // recursive, so a callback that reaches them would otherwise deadlock.
  if (ready_for_open) ready_for_open_callback_();
}

void CalculatorNode::InputSidePacketsReady() {
  bool ready_for_open = false;
  {
    std::lock_guard<std::mutex> lock(status_mutex_);
    CHECK(status_ == kStatePrepared) << DebugName();
    CHECK(!input_side_packets_ready_called_);
    input_side_packets_ready_called_ = true;
    input_side_packets_ready_ = true;
    ready_for_open = input_stream_headers_ready_;
  }
  if (ready_for_open) ready_for_open_callback_();
}

bool CalculatorNode::ReadyForOpen() const {
  std::lock_guard<std::mutex> lock(status_mutex_);
  return input_stream_headers_ready_ && input_side_packets_ready_;
}

// Decides whether the calculator can be skipped. That needs a context with no input and no output
// streams and unchanged input side packets; OpenNode, ProcessNode and CloseNode then leave out
// their calls to the calculator.
bool CalculatorNode::OutputsAreConstant(CalculatorContext* cc) {
  if (cc->Inputs().NumEntries() > 0 || cc->Outputs().NumEntries() > 0) {
    return false;
  }
  return !input_side_packet_handler_.InputSidePacketsChanged();
}

// Calls Open with the default context at timestamp Unstarted and, on success, moves the node to
// kStateOpened. On failure the state stays as it was and needs_to_close_ stays false, so
// CleanupAfterRun will not call Close on a calculator that did not open.
absl::Status CalculatorNode::OpenNode() {
  VLOG(2) << "CalculatorNode::OpenNode() for " << DebugName();
  CalculatorContext* default_context =
      calculator_context_manager_.GetDefaultCalculatorContext();
  InputStreamShardSet* inputs = &default_context->Inputs();
  OutputStreamShardSet* outputs = &default_context->Outputs();
  // Headers go into the shards before Open so that the calculator can read them there.
  input_stream_handler_->UpdateInputShardHeaders(inputs);
  output_stream_handler_->PrepareOutputs(Timestamp::Unstarted(), outputs);
  calculator_context_manager_.PushInputTimestampToContext(
      default_context, Timestamp::Unstarted());

  absl::Status result;
  if (OutputsAreConstant(default_context)) {
    // Same side packets as last run: publish last run's results again.
    for (CollectionItemId id = output_side_packets_->BeginId();
         id < output_side_packets_->EndId(); ++id) {
      auto* impl =
          dynamic_cast<OutputSidePacketImpl*>(&output_side_packets_->Get(id));
      // Side packets that the last run left empty are passed over, so they stay unset in this run
      // too.
      if (impl != nullptr && !impl->GetPacket().IsEmpty()) {
        impl->Set(impl->GetPacket());
      }
    }
  } else {
    GraphProfiler::Scope profiler_scope(ostrevin::GraphTrace::OPEN,
                                        default_context,
                                        profiling_context_.get());
    LegacyCalculatorSupport::Scoped<CalculatorContext> scoped(default_context);
    internal::SchedulerQueue::FlushDeferredTasks();
    result = calculator_->Open(default_context);
  }

  // Undone before the result is looked at, so the Unstarted timestamp does not stay on the context
  // when Open fails.
  calculator_context_manager_.PopInputTimestampFromContext(default_context);
  // This timestamp stays on the default context until CloseNode replaces it with Done.
  if (IsSource()) {
    // Every Process call of a source sees input timestamp 0.
    calculator_context_manager_.PushInputTimestampToContext(default_context,
                                                            Timestamp(0));
  }
  // Ends the process: a stop from Open is a programming error in the calculator, not a failure of
  // the run.
  LOG_IF(FATAL, result == tool::StatusStop()) << absl::Substitute(
      "Open() on node \"$0\" returned tool::StatusStop() which should only be "
      "used to signal that a source node is done producing data.",
      DebugName());
  if (!result.ok()) return AddNodePrefix(kOpenFailed, DebugName(), result);

  needs_to_close_ = true;
  output_stream_handler_->Open(outputs);
  // A round that finds the node not ready does nothing else but hand its
  // input bound to outputs with a timestamp offset (or to the bookkeeping
  // of parallel invocations) and trace it: without those, EndScheduling
  // may skip a round known to find nothing. Offsets are fixed once Open is
  // over.
  bool any_offset = false;
  OutputStreamHandler::OutputStreamManagerSet& managers =
      output_stream_handler_->OutputStreams();
  for (CollectionItemId id = managers.BeginId(); id < managers.EndId(); ++id) {
    any_offset = any_offset || managers.Get(id).Spec()->offset_enabled;
  }
  const bool quiet_rounds_allowed =
      max_in_flight_ == 1 && !any_offset && !input_stream_handler_->Tracing();
  std::lock_guard<std::mutex> lock(status_mutex_);
  quiet_rounds_allowed_ = quiet_rounds_allowed;
  // Set last, after the outputs are open, because from here on CheckIfBecameReady may start
  // scheduling rounds on other threads.
  status_ = kStateOpened;
  return absl::OkStatus();
}

// Input that arrived before kStateOpened was only counted by CheckIfBecameReady, which then
// returned. This call looks again, so that such input does not wait for the next packet.
void CalculatorNode::NodeOpened() {
  if (IsSource()) {
    if (source_node_opened_callback_) source_node_opened_callback_();
  } else if (input_stream_handler_->NumInputStreams() != 0) {
    CheckIfBecameReady();
  }
}

// Once the node is active, CheckIfBecameReady returns early, while EndScheduling still frees slots
// and may start rounds.
void CalculatorNode::ActivateNode() {
  std::lock_guard<std::mutex> lock(status_mutex_);
  CHECK(status_ == kStateOpened) << DebugName();
  status_ = kStateActive;
}

// Takes a slot for one invocation, or returns false when max_in_flight_ are in use. A caller that
// got true owes one EndScheduling call, which gives the slot back.
bool CalculatorNode::TryToBeginScheduling() {
  // An invocation that this node's own scheduling loop hands out uses a
  // slot the loop took ahead.
  if (slot_holder == this && reserved_slots_ > 0) {
    --reserved_slots_;
    return true;
  }
  std::lock_guard<std::mutex> lock(status_mutex_);
  if (current_in_flight_ < max_in_flight_) {
    ++current_in_flight_;
    return true;
  }
  return false;
}

// Called when input may have made the node ready. At most one thread runs the scheduling loop; the
// others leave a mark and return, so a notice is not lost and two loops do not hand out
// invocations at once.
void CalculatorNode::CheckIfBecameReady() {
  int max_allowance;
  {
    std::lock_guard<std::mutex> lock(status_mutex_);
    // Counted before any early return, so that EndScheduling can tell that something arrived even
    // when this call starts no round.
    ++notifications_;
    if (status_ != kStateOpened) return;
    // The running loop may already have looked past the new input, so it is told to do another
    // round.
    if (scheduling_state_ == kScheduling) {
      scheduling_state_ = kSchedulingPending;
      return;
    }
    // With every slot taken, no round starts now. The EndScheduling call that frees a slot sees
    // the changed count and starts one.
    if (scheduling_state_ != kIdle || current_in_flight_ >= max_in_flight_) {
      return;
    }
    scheduling_state_ = kScheduling;
    // The loop's start, taken in the same critical section.
    max_allowance = max_in_flight_ - current_in_flight_;
    StartRoundLocked(max_allowance);
  }
  SchedulingLoop(max_allowance);
}

// Returns the slot of a finished invocation and then looks for more work. A loop already running
// is only marked to go round again; otherwise this thread runs a loop itself, unless the last
// round showed that it would find nothing.
void CalculatorNode::EndScheduling() {
  int max_allowance = 0;
  bool loop = false;
  bool stopped = false;
  {
    std::lock_guard<std::mutex> lock(status_mutex_);
    // For a closed node the counters are left as they are; CleanupAfterRun sets them back to zero.
    if (status_ != kStateOpened && status_ != kStateActive) return;
    --current_in_flight_;
    CHECK(current_in_flight_ >= 0);
    if (scheduling_state_ == kScheduling) {
      scheduling_state_ = kSchedulingPending;
      return;
    }
    if (scheduling_state_ == kSchedulingPending) return;
    // For example, a round that started at notification 7 left round_notifications_ at 7. If it
    // ended quiet and the count is still 7, a new round is skipped; at 8 something came in during
    // or after that round, and a new one is needed.
    if (quiet_ && notifications_ == round_notifications_) {
      // The last round left nothing to do until a notification, and none
      // came since it started: a new round would find the node not ready.
      stopped = current_in_flight_ == 0;
    } else {
      scheduling_state_ = kScheduling;
      // The loop's start, taken in the same critical section.
      max_allowance = max_in_flight_ - current_in_flight_;
      StartRoundLocked(max_allowance);
      loop = true;
    }
  }
  if (loop) {
    SchedulingLoop(max_allowance);
  } else if (stopped) {
    input_stream_handler_->ReleaseDrainWatches();
  }
}

// Takes all free slots at once, so the invocations of a round need no lock of their own. With
// max_in_flight_ 4 and 1 running, count is 3: current_in_flight_ becomes 4 and reserved_slots_ 3.
// If the round uses 2, SchedulingLoop gives the last one back and 3 stay in flight. The caller
// must hold status_mutex_.
void CalculatorNode::StartRoundLocked(int count) {
  round_notifications_ = notifications_;
  // A source reserves nothing, so TryToBeginScheduling counts its slots one by one under the lock.
  if (is_source_) return;
  current_in_flight_ += count;
  reserved_slots_ = count;
}

// Runs rounds until no further one is asked for or no slot is free. The caller must already have
// set kScheduling and called StartRoundLocked with the same max_allowance.
void CalculatorNode::SchedulingLoop(int max_allowance) {
  bool stopped = false;
  while (true) {
    Timestamp input_bound = Timestamp::Unset();
    // Saved and restored rather than cleared: if the loop of another node runs nested on this
    // thread, the outer node gets its claim to its reserved slots back afterwards.
    CalculatorNode* const outer_holder = slot_holder;
    slot_holder = this;
    input_stream_handler_->ScheduleInvocations(max_allowance, &input_bound);
    slot_holder = outer_holder;
    if (input_bound != Timestamp::Unset()) {
      output_stream_handler_->UpdateTaskTimestampBound(input_bound);
    }
    std::lock_guard<std::mutex> lock(status_mutex_);
    // Slots the round did not use go back before the decision below; otherwise the node would look
    // full and a pending round would be dropped.
    current_in_flight_ -= reserved_slots_;
    reserved_slots_ = 0;
    quiet_ = quiet_rounds_allowed_ &&
             input_stream_handler_->QuietUntilNotified();
    // A pending mark with no free slot also ends the loop. Nothing is lost, because the
    // EndScheduling call for one of the running invocations finds kIdle and starts the round then.
    if (scheduling_state_ == kSchedulingPending &&
        current_in_flight_ < max_in_flight_) {
      max_allowance = max_in_flight_ - current_in_flight_;
      scheduling_state_ = kScheduling;
      StartRoundLocked(max_allowance);
    } else {
      scheduling_state_ = kIdle;
      stopped = current_in_flight_ == 0;
      break;
    }
  }
  // Nothing more runs until new input: adders waiting for its queues to
  // drain further are woken now.
  if (stopped) input_stream_handler_->ReleaseDrainWatches();
}

// Runs the calculator for the timestamps of one context, or closes the node when the context
// carries Done. A source gets one Process call per invocation; other nodes may get a batch of
// timestamps. Calculator errors come back with the node's name in front, while the stop status of
// a node that is no source is returned unchanged.
absl::Status CalculatorNode::ProcessNode(CalculatorContext* calculator_context) {
  if (IsSource()) {
    // A source can still have invocations scheduled when an earlier one has closed it; those do
    // nothing.
    if (Closed()) return absl::OkStatus();  // A void invocation.
    const Timestamp input_timestamp = calculator_context->InputTimestamp();
    output_stream_handler_->PrepareOutputs(input_timestamp,
                                           &calculator_context->Outputs());
    VLOG(2) << "Calling Calculator::Process() for node: " << DebugName();
    absl::Status result;
    {
      GraphProfiler::Scope profiler_scope(ostrevin::GraphTrace::PROCESS,
                                          calculator_context,
                                          profiling_context_.get());
      LegacyCalculatorSupport::Scoped<CalculatorContext> scoped(
          calculator_context);
      internal::SchedulerQueue::FlushDeferredTasks();
      result = calculator_->Process(calculator_context);
    }
    if (result.ok()) {
      output_stream_handler_->PostProcess(input_timestamp);
      return absl::OkStatus();
    }
    // The output of the last call is still sent before the node closes, so a source may return its
    // final packets together with the stop.
    if (result == tool::StatusStop()) {
      // The source has finished.
      output_stream_handler_->PostProcess(input_timestamp);
      return CloseNode(absl::OkStatus(), /*graph_run_ended=*/false);
    }
    return AddNodePrefix(kProcessFailed, DebugName(), result);
  }

  InputStreamShardSet* inputs = &calculator_context->Inputs();
  OutputStreamShardSet* outputs = &calculator_context->Outputs();
  const int num_invocations =
      calculator_context_manager_.NumberOfContextTimestamps(
          calculator_context);
  // Batches and parallel invocations exclude each other: 3 timestamps pass with max_in_flight_ 1
  // but fail with 4.
  RET_CHECK(num_invocations <= 1 || max_in_flight_ <= 1)
      << "num_invocations:" << num_invocations
      << ", max_in_flight_:" << max_in_flight_;
  // Made only when it is the answer: a status with a message allocates.
  if (num_invocations <= 0) {
    return absl::InternalError("Calculator context has no input packets.");
  }
  absl::Status result;
  for (int i = 0; i < num_invocations; ++i) {
    const Timestamp input_timestamp = calculator_context->InputTimestamp();
    if (!input_timestamp.IsAllowedInStream()) {
      // Only the close invocation carries Done.
      if (input_timestamp != Timestamp::Done()) {
        RET_CHECK_FAIL()
            << "Invalid input timestamp in ProcessNode(). timestamp: "
            << input_timestamp;
      }
      // Done must be the last timestamp left in the context, since closing the node would drop any
      // that follow it.
      LOG_IF(FATAL, calculator_context_manager_.NumberOfContextTimestamps(
                        calculator_context) != 1)
          << "Check failed: calculator_context_manager_."
             "NumberOfContextTimestamps( *calculator_context) == 1 ";
      return CloseNode(absl::OkStatus(), /*graph_run_ended=*/false);
    }
    input_stream_handler_->FinalizeInputSet(input_timestamp, inputs);
    output_stream_handler_->PrepareOutputs(input_timestamp, outputs);
    VLOG(2) << "Calling Calculator::Process() for node: " << DebugName()
            << " timestamp: " << input_timestamp;
    if (OutputsAreConstant(calculator_context)) {
      result = absl::OkStatus();
    } else {
      GraphProfiler::Scope profiler_scope(ostrevin::GraphTrace::PROCESS,
                                          calculator_context,
                                          profiling_context_.get());
      LegacyCalculatorSupport::Scoped<CalculatorContext> scoped(
          calculator_context);
      internal::SchedulerQueue::FlushDeferredTasks();
      result = calculator_->Process(calculator_context);
    }
    VLOG(2) << "Called Calculator::Process() for node: " << DebugName()
            << " timestamp: " << input_timestamp;
    // Done for failed calls as well, before the result is examined, so the inputs of this
    // timestamp do not stay in the context.
    input_stream_handler_->ClearCurrentInputs(calculator_context);
    if (!result.ok() && result != tool::StatusStop()) {
      // The outputs of this timestamp are not propagated.
      return AddNodePrefix(kProcessFailed, DebugName(), result);
    }
    output_stream_handler_->PostProcess(input_timestamp);
    // Only the stop is left among the errors here.
    if (!result.ok()) break;
  }
  return result;
}

// Closes the inputs, calls the calculator's Close, then closes the outputs and sets kStateClosed.
// graph_run_ended is true only when CleanupAfterRun calls, and then the output streams are not
// closed here. The state becomes closed even when Close fails.
absl::Status CalculatorNode::CloseNode(const absl::Status& graph_status,
                                       bool graph_run_ended) {
  {
    std::lock_guard<std::mutex> lock(status_mutex_);
    // The lock covers just this check. It must not be held across the calculator's Close, and it
    // is taken again further down.
    RET_CHECK_NE(status_, kStateClosed) << "CloseNode() must only be called once.";
  }
  CloseInputStreams();
  CalculatorContext* default_context =
      calculator_context_manager_.GetDefaultCalculatorContext();
  OutputStreamShardSet* outputs = &default_context->Outputs();
  output_stream_handler_->PrepareOutputs(Timestamp::Done(), outputs);
  // Replaces the timestamp 0 that OpenNode left for the Process calls, so Close sees Done.
  if (IsSource()) {
    calculator_context_manager_.PopInputTimestampFromContext(default_context);
    calculator_context_manager_.PushInputTimestampToContext(default_context,
                                                            Timestamp::Done());
  }
  calculator_context_manager_.SetGraphStatusInContext(default_context,
                                                      graph_status);

  absl::Status result;
  if (!OutputsAreConstant(default_context)) {
    GraphProfiler::Scope profiler_scope(ostrevin::GraphTrace::CLOSE,
                                        default_context,
                                        profiling_context_.get());
    LegacyCalculatorSupport::Scoped<CalculatorContext> scoped(default_context);
    internal::SchedulerQueue::FlushDeferredTasks();
    result = calculator_->Close(default_context);
  }
  // Cleared before the result is checked, so CleanupAfterRun does not call Close a second time
  // after a failure.
  needs_to_close_ = false;
  LOG_IF(FATAL, result == tool::StatusStop()) << absl::Substitute(
      "Close() on node \"$0\" returned tool::StatusStop() which should only "
      "be used to signal that a source node is done producing data.",
      DebugName());

  // Must come before kStateClosed is set, because CloseOutputStreams returns without doing
  // anything once Closed() is true.
  if (!graph_run_ended) CloseOutputStreams(outputs);
  {
    std::lock_guard<std::mutex> lock(status_mutex_);
    status_ = kStateClosed;
  }
  if (!result.ok()) return AddNodePrefix(kCloseFailed, DebugName(), result);
  VLOG(2) << "Closed node " << DebugName();
  return absl::OkStatus();
}

void CalculatorNode::CloseInputStreams() {
  if (Closed()) return;
  VLOG(2) << "Closing node " << DebugName() << " input streams.";
  input_stream_handler_->Close();
}

void CalculatorNode::CloseOutputStreams(OutputStreamShardSet* outputs) {
  if (Closed()) return;
  VLOG(2) << "Closing node " << DebugName() << " output streams.";
  output_stream_handler_->Close(outputs);
}

// Ends a run whatever state the node is in. If Open succeeded but the node was not closed, for
// instance after a Process error, the calculator still gets its Close call, with the final graph
// status in its context.
void CalculatorNode::CleanupAfterRun(const absl::Status& graph_status) {
  if (needs_to_close_) {
    // CloseNode puts Done on the context only for sources, so it is pushed here for the other
    // nodes.
    calculator_context_manager_.PushInputTimestampToContext(
        calculator_context_manager_.GetDefaultCalculatorContext(),
        Timestamp::Done());
    // The run already has its final status, so an error from this late Close is dropped.
    CloseNode(graph_status, /*graph_run_ended=*/true).IgnoreError();
  }
  calculator_.reset();
  // Destroying the contexts drops every output that was not propagated.
  calculator_context_manager_.CleanupAfterRun();
  // Both calls do nothing for a node that CloseNode has closed. They take effect for one that was
  // not opened or whose Open failed; the contexts are gone by then, so there are no output shards
  // to pass.
  CloseInputStreams();
  CloseOutputStreams(nullptr);
  std::lock_guard<std::mutex> lock(status_mutex_);
  status_ = kStateUninitialized;
  scheduling_state_ = kIdle;
  current_in_flight_ = 0;
  reserved_slots_ = 0;
  notifications_ = 0;
  round_notifications_ = 0;
  quiet_ = false;
  quiet_rounds_allowed_ = false;
}

// The states are ordered, so each of these queries also holds in the later states: a closed node
// still counts as opened. The acquire load lets them run without status_mutex_, which matters
// where they are called on hot paths such as ProcessNode.
bool CalculatorNode::Prepared() const {
  return status_.load(std::memory_order_acquire) >= kStatePrepared;
}

bool CalculatorNode::Opened() const {
  return status_.load(std::memory_order_acquire) >= kStateOpened;
}

bool CalculatorNode::Active() const {
  return status_.load(std::memory_order_acquire) >= kStateActive;
}

bool CalculatorNode::Closed() const {
  return status_.load(std::memory_order_acquire) >= kStateClosed;
}

bool CalculatorNode::IsSource() const { return is_source_; }

// Asks the calculator itself, so it may be called only between PrepareForRun and CleanupAfterRun,
// while calculator_ exists.
Timestamp CalculatorNode::SourceProcessOrder(
    const CalculatorContext* cc) const {
  return calculator_->SourceProcessOrder(cc);
}

// Can be used at any stage, including error messages during Initialize: without a calculator state
// it falls back to name_ and an empty type. A node named n of type T whose first output is out
// gives "[n, T with output stream: out]"; a node without outputs is described by its ID and inputs
// instead.
std::string CalculatorNode::DebugName() const {
  const std::string& node_name =
      calculator_state_ ? calculator_state_->NodeName() : name_;
  const std::string calculator_type =
      calculator_state_ ? calculator_state_->CalculatorType() : "";
  if (output_stream_handler_ && output_stream_handler_->NumOutputStreams() > 0) {
    return absl::Substitute("[$0, $1 with output stream: $2]", node_name,
                            calculator_type,
                            output_stream_handler_->FirstStreamName());
  }
  return absl::Substitute("[$0, $1 with node ID: $2 and $3]", node_name,
                          calculator_type, node_id_, DebugInputStreamNames());
}

std::string CalculatorNode::DebugInputStreamNames() const {
  if (!input_stream_handler_) return "no input streams";
  return input_stream_handler_->DebugStreamNames();
}

}  // namespace plenthar
