/*
 * Builds a dataflow graph from a validated configuration and drives its runs. Initialize creates
 * executors, side packets, streams and nodes once; after that a run goes through StartRun, which
 * prepares these parts and starts the scheduler, then WaitUntilDone, which collects the errors and
 * cleans up for the next run. Failures from nodes, streams and status handlers meet in
 * RecordError, and has_error_ and errors_ carry them to the callers. Full queues are tracked per
 * source node and graph input stream under full_streams_mutex_, so the scheduler can hold back
 * sources and AddPacketToInputStream can wait or refuse.
 */
#include "framework/calculator_graph.h"

#include <algorithm>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/string_view.h"
#include "absl/strings/substitute.h"
#include "base/logging.h"
#include "framework/delegating_executor.h"
#include "framework/deps/cpu_util.h"
#include "framework/deps/map_util.h"
#include "framework/graph_gpu_support.h"
#include "framework/profiler/trace_event.h"
#include "framework/status_handler.h"
#include "framework/thread_pool_executor.h"
#include "framework/tool/fill_packet_set.h"
#include "framework/tool/status_util.h"
#include "framework/tool/tag_map.h"
#include "util/task/ret_check.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"

namespace plenthar {

namespace {

constexpr char kRunErrorPrefix[] = "CalculatorGraph::Run() failed in Run: ";
constexpr char kGraphErrorsPrefix[] = "Graph has errors: ";
constexpr char kApplicationThreadExecutorType[] = "ApplicationThreadExecutor";
constexpr char kGpuSharedSidePacketName[] = "gpu_shared";

}  // namespace

// Matches by address. UnthrottleSources uses it to leave the queues of observers and pollers out
// of deadlock handling.
bool IsGraphOutputStream(
    InputStreamManager* stream,
    const std::vector<std::shared_ptr<internal::GraphOutputStream>>&
        graph_output_streams) {
  for (const auto& graph_output_stream : graph_output_streams) {
    if (stream == graph_output_stream->input_stream()) return true;
  }
  return false;
}

// The scheduler's callbacks capture `this`, so the graph must stay at one address for its whole
// life. Through them the scheduler reports errors and asks the graph about throttling and closed
// inputs.
CalculatorGraph::CalculatorGraph()
    : counter_factory_(std::make_unique<BasicCounterFactory>()),
      profiler_(std::make_shared<ProfilingContext>()),
      scheduler_(internal::SchedulerGraphCallbacks{
          [this](const absl::Status& error) { RecordError(error); },
          [this](int node_id) { return IsNodeThrottled(node_id); },
          [this] { return UnthrottleSources(); },
          [this] { return AllGraphInputStreamsClosed(); }}) {}

// A constructor has no status to return, so a failed Initialize is logged here; initialized_ stays
// false and StartRun then refuses to run.
CalculatorGraph::CalculatorGraph(const ostrevin::CalculatorGraphConfig& config)
    : CalculatorGraph() {
  counter_factory_ = std::make_unique<BasicCounterFactory>();
  const absl::Status status = Initialize(config);
  LOG_IF(ERROR, !status.ok()) << status;
}

CalculatorGraph::~CalculatorGraph() {
  const absl::Status status = profiler_->Stop();
  LOG_IF(ERROR, !status.ok()) << "During graph destruction: " << status;
  // The members go in reverse order: the scheduler cancels a started run and
  // waits for its end before the executors join their threads.
}

// ---- Initialisation ----

absl::Status CalculatorGraph::Initialize(
    const ostrevin::CalculatorGraphConfig& config) {
  return Initialize(config, {});
}

absl::Status CalculatorGraph::Initialize(
    const ostrevin::CalculatorGraphConfig& config,
    const std::map<std::string, Packet>& side_packets) {
  auto validated_graph = std::make_unique<ValidatedGraphConfig>();
  RETURN_IF_ERROR(validated_graph->Initialize(config));
  return Initialize(std::move(validated_graph), side_packets);
}

absl::Status CalculatorGraph::Initialize(
    const std::vector<ostrevin::CalculatorGraphConfig>& configs,
    const std::vector<ostrevin::CalculatorGraphTemplate>& templates,
    const std::map<std::string, Packet>& side_packets,
    const std::string& graph_type,
    const ostrevin::CalculatorGraphConfig::Node* options) {
  auto validated_graph = std::make_unique<ValidatedGraphConfig>();
  RETURN_IF_ERROR(
      validated_graph->Initialize(configs, templates, graph_type, options));
  return Initialize(std::move(validated_graph), side_packets);
}

// The overloads above end here. The order of the steps matters: the generator graph takes the
// default executor, and the nodes take the stream managers and output side packets, so those must
// exist first. initialized_ is set last, after the steps that can fail, and so stays false when
// one of them does.
absl::Status CalculatorGraph::Initialize(
    std::unique_ptr<ValidatedGraphConfig> validated_graph,
    const std::map<std::string, Packet>& side_packets) {
  RET_CHECK(!initialized_) << "CalculatorGraph can be initialized only once.";
  RET_CHECK(validated_graph->Initialized())
      << "validated_graph is not initialized.";
  validated_graph_ = std::move(validated_graph);
  num_nodes_ = static_cast<int>(validated_graph_->CalculatorInfos().size());

  RETURN_IF_ERROR(InitializeExecutors());
  RETURN_IF_ERROR(InitializePacketGeneratorGraph(side_packets));
  RETURN_IF_ERROR(InitializeStreams());
  RETURN_IF_ERROR(InitializeCalculatorNodes());
  profiler_->Initialize(*validated_graph_);
  initialized_ = true;
  return absl::OkStatus();
}

absl::Status CalculatorGraph::InitializePacketGeneratorGraph(
    const std::map<std::string, Packet>& side_packets) {
  const std::vector<EdgeInfo>& side_packet_infos =
      validated_graph_->OutputSidePacketInfos();
  if (!side_packet_infos.empty()) {
    output_side_packets_ =
        std::make_unique<OutputSidePacketImpl[]>(side_packet_infos.size());
    for (size_t i = 0; i < side_packet_infos.size(); ++i) {
      RETURN_IF_ERROR(output_side_packets_[i].Initialize(
          side_packet_infos[i].name, side_packet_infos[i].packet_type));
    }
  }
  Executor* executor = nullptr;
  // The generator graph gets a null executor when the application thread does the work. In the
  // other case InitializeExecutors has made sure of an entry under the empty name, so a missing
  // one is a programming error.
  if (!runs_on_application_thread_) {
    auto iter = executors_.find("");
    CHECK(iter != executors_.end()) << "default_executor";
    executor = iter->second.get();
  }
  return generator_graph_.Initialize(validated_graph_.get(), executor,
                                     side_packets);
}

// Builds one manager per input and output edge, then wraps the configured graph inputs. A graph
// input stream has no calculator behind it, so it gets a node ID of its own above the calculators
// and can be throttled like a source.
absl::Status CalculatorGraph::InitializeStreams() {
  any_type_.SetAny();

  const std::vector<EdgeInfo>& input_infos =
      validated_graph_->InputStreamInfos();
  input_managers_ = std::make_unique<InputStreamManager[]>(input_infos.size());
  for (size_t i = 0; i < input_infos.size(); ++i) {
    RETURN_IF_ERROR(input_managers_[i].Initialize(input_infos[i].name,
                                                  input_infos[i].packet_type,
                                                  input_infos[i].back_edge));
  }

  const std::vector<EdgeInfo>& output_infos =
      validated_graph_->OutputStreamInfos();
  output_managers_ =
      std::make_unique<OutputStreamManager[]>(output_infos.size());
  for (size_t i = 0; i < output_infos.size(); ++i) {
    RETURN_IF_ERROR(output_managers_[i].Initialize(
        output_infos[i].name, output_infos[i].packet_type));
  }

  ASSIGN_OR_RETURN(std::shared_ptr<tool::TagMap> input_tag_map,
                   tool::TagMap::Create(validated_graph_->Config().input_stream()));
  int graph_input_stream_count = 0;
  for (const std::string& stream_name : input_tag_map->Names()) {
    RET_CHECK(!::plenthar::ContainsKey(graph_input_streams_, stream_name))
        << "CalculatorGraph Initialization failed, graph input stream \""
        << stream_name << "\" was specified twice.";
    const int output_stream_index =
        validated_graph_->OutputStreamIndex(stream_name);
    RET_CHECK_LE(0, output_stream_index);
    const EdgeInfo& edge_info = output_infos[output_stream_index];
    RET_CHECK(NodeTypeInfo::NodeType::GRAPH_INPUT_STREAM ==
              edge_info.parent_node.type);
    graph_input_streams_[stream_name] = std::make_unique<GraphInputStream>(
        &output_managers_[output_stream_index]);
    // With 3 calculators (0 to 2) and two graph inputs, the inputs get IDs 3 and 4, and
    // node_throttled_ below has 5 flags. The ID must match the producer that OutputStreamToNode
    // returns in UpdateThrottledNodes, which indexes the same tables.
    input_node_ids_[stream_name] = num_nodes_ + graph_input_stream_count;
    ++graph_input_stream_count;
  }

  absl::MutexLock lock(&full_streams_mutex_);
  input_add_mode_ = WAIT_WHILE_THROTTLED;
  node_throttled_size_ = num_nodes_ + graph_input_stream_count;
  node_throttled_ = std::make_unique<std::atomic<bool>[]>(node_throttled_size_);
  ClearThrottledNodes();
  return absl::OkStatus();
}

absl::Status CalculatorGraph::InitializeCalculatorNodes() {
  const int configured = validated_graph_->Config().max_queue_size();
  // Zero means unset and gives 100. A node's hint can raise the limit but not lower it: from 100,
  // a hint of 150 gives 150 and a hint of 20 leaves 100. The limit applies to the whole graph, so
  // one node's hint raises it for the others too.
  max_queue_size_ = configured == 0 ? 100 : configured;

  nodes_ = std::make_unique<CalculatorNode[]>(num_nodes_);
  std::vector<absl::Status> errors;
  for (int node_id = 0; node_id < num_nodes_; ++node_id) {
    int buffer_size_hint = 0;
    const absl::Status status = nodes_[node_id].Initialize(
        validated_graph_.get(), node_id, input_managers_.get(),
        output_managers_.get(), output_side_packets_.get(), &buffer_size_hint,
        profiler_);
    if (buffer_size_hint > 0) {
      max_queue_size_ = std::max(max_queue_size_, buffer_size_hint);
    }
    // Failures are gathered instead of returned at once, so one call reports the problems of all
    // nodes.
    if (!status.ok()) errors.push_back(status);
  }
  if (!errors.empty()) {
    return tool::CombinedStatus(
        "CalculatorGraph::InitializeCalculatorNodes failed: ", errors);
  }
  VLOG(2) << "Maximum input stream queue size based on graph config: "
          << max_queue_size_;
  return absl::OkStatus();
}

// ---- Outputs ----

absl::Status CalculatorGraph::ObserveOutputStream(
    const std::string& stream_name,
    std::function<absl::Status(const Packet&)> packet_callback) {
  RET_CHECK(initialized_).SetNoLogging()
      << "CalculatorGraph is not initialized.";
  const int output_stream_index =
      validated_graph_->OutputStreamIndex(stream_name);
  if (output_stream_index < 0) {
    return absl::NotFoundError(
        absl::StrCat("Unable to attach observer to output stream \"",
                     stream_name, "\" because it doesn't exist."));
  }
  auto observer = std::make_shared<internal::OutputStreamObserver>();
  RETURN_IF_ERROR(observer->Initialize(stream_name, &any_type_,
                                       std::move(packet_callback),
                                       &output_managers_[output_stream_index]));
  // PrepareForRun walks this list to hook up Notify, so an observer takes part in runs prepared
  // after it was added.
  graph_output_streams_.push_back(std::move(observer));
  return absl::OkStatus();
}

// Works like ObserveOutputStream, but the packets wait until the application fetches them. The
// poller therefore gets a queue-size callback: a reader that falls behind fills its queue, and
// UpdateThrottledNodes then holds back the sources upstream.
util::StatusOr<OutputStreamPoller> CalculatorGraph::AddOutputStreamPoller(
    const std::string& stream_name) {
  RET_CHECK(initialized_).SetNoLogging()
      << "CalculatorGraph is not initialized.";
  const int output_stream_index =
      validated_graph_->OutputStreamIndex(stream_name);
  if (output_stream_index < 0) {
    return absl::NotFoundError(
        absl::StrCat("Unable to attach observer to output stream \"",
                     stream_name, "\" because it doesn't exist."));
  }
  auto poller = std::make_shared<internal::OutputStreamPollerImpl>();
  RETURN_IF_ERROR(poller->Initialize(
      stream_name, &any_type_,
      [this](InputStreamManager* stream, bool* stream_was_full) {
        UpdateThrottledNodes(stream, stream_was_full);
      },
      &output_managers_[output_stream_index]));
  graph_output_streams_.push_back(poller);
  return OutputStreamPoller(poller);
}

util::StatusOr<Packet> CalculatorGraph::GetOutputSidePacket(
    const std::string& packet_name) {
  const int side_packet_index =
      validated_graph_ == nullptr
          ? -1
          : validated_graph_->OutputSidePacketIndex(packet_name);
  if (side_packet_index < 0) {
    return absl::NotFoundError(
        absl::StrCat("Unable to get the output side packet \"", packet_name,
                     "\" because it doesn't exist."));
  }
  Packet output_packet;
  // The state is read once so that both branches below agree on it even if the run ends in
  // between.
  const bool terminated = scheduler_.IsTerminated();
  if (terminated) {
    output_packet = output_side_packets_[side_packet_index].GetPacket();
  }
  // Before the run has terminated, packets made by calculators are not looked at, and a name is
  // served from the generator graph's base packets, then from those of the last setup. After
  // termination these two are the fallback for a side packet left empty. Nothing found gives
  // Unavailable, as opposed to NotFound for a name the graph does not have.
  if (output_packet.IsEmpty() || !terminated) {
    const std::map<std::string, Packet> base_packets =
        generator_graph_.BaseSidePackets();
    const std::map<std::string, Packet>* const sources[] = {
        &base_packets, &run_side_packets_};
    for (const std::map<std::string, Packet>* packets : sources) {
      auto iter = packets->find(packet_name);
      if (iter != packets->end() && !iter->second.IsEmpty()) {
        output_packet = iter->second;
        break;
      }
    }
  }
  if (output_packet.IsEmpty()) {
    return absl::UnavailableError(absl::StrCat(
        "The output side packet \"", packet_name, "\" is unavailable."));
  }
  return output_packet;
}

absl::Status CalculatorGraph::GetCalculatorProfiles(
    std::vector<ostrevin::CalculatorProfile>* profiles) const {
  return profiler_->GetCalculatorProfiles(profiles);
}

OutputStreamManager* CalculatorGraph::FindOutputStreamManager(
    const std::string& stream_name) {
  if (validated_graph_ == nullptr) return nullptr;
  const int index = validated_graph_->OutputStreamIndex(stream_name);
  return index < 0 ? nullptr : &output_managers_[index];
}

// ---- Executors ----

bool CalculatorGraph::IsReservedExecutorName(const std::string& name) {
  return ValidatedGraphConfig::IsReservedExecutorName(name);
}

absl::Status CalculatorGraph::SetExecutor(const std::string& name,
                                          std::shared_ptr<Executor> executor) {
  RET_CHECK(!initialized_)
      << "SetExecutor can only be called before Initialize()";
  if (IsReservedExecutorName(name)) {
    return absl::InvalidArgumentError(
        absl::StrCat("\"", name, "\" is a reserved executor name."));
  }
  return SetExecutorInternal(name, std::move(executor));
}

absl::Status CalculatorGraph::SetExecutorInternal(
    const std::string& name, std::shared_ptr<Executor> executor) {
  // Taken before the move below empties `executor`. executors_ owns the object and the scheduler
  // works with the raw pointer, so entries must stay in the map while the scheduler uses them.
  Executor* raw_executor = executor.get();
  if (!executors_.emplace(name, std::move(executor)).second) {
    return absl::AlreadyExistsError(absl::StrCat(
        "SetExecutor must be called only once for the executor \"", name,
        "\""));
  }
  if (name.empty()) {
    scheduler_.SetExecutor(raw_executor);
    return absl::OkStatus();
  }
  return scheduler_.SetNonDefaultExecutor(name, raw_executor);
}

// Settles one executor per configured name and makes sure of a default under the empty name. An
// executor already given through SetExecutor wins, and its configuration entry may then name no
// type; other named entries must have one, since the registry needs it to build the object.
absl::Status CalculatorGraph::InitializeExecutors() {
  ostrevin::ThreadPoolExecutorOptions default_pool_options;
  bool use_application_thread = false;
  for (const ostrevin::ExecutorConfig& executor_config :
       validated_graph_->Config().executor()) {
    const std::string& name = executor_config.name();
    if (::plenthar::ContainsKey(executors_, name)) {
      if (!executor_config.type().empty()) {
        return absl::InvalidArgumentError(absl::StrCat(
            "ExecutorConfig for \"", name,
            "\" has a \"type\" field but is also provided to the graph with "
            "a CalculatorGraph::SetExecutor() call."));
      }
      continue;
    }
    // For the default executor an entry without a type just supplies thread pool options, and the
    // application-thread type sets a flag; both are acted on after the loop. With another type it
    // is built from the registry like a named executor.
    if (name.empty()) {
      if (executor_config.type().empty()) {
        default_pool_options = executor_config.options().GetExtension(
            ostrevin::ThreadPoolExecutorOptions::ext);
        continue;
      }
      if (executor_config.type() == kApplicationThreadExecutorType) {
        use_application_thread = true;
        continue;
      }
    }
    if (executor_config.type().empty()) {
      return absl::InvalidArgumentError(absl::StrCat(
          "ExecutorConfig for \"", name,
          "\" does not have a \"type\" field. The executor \"", name,
          "\" must be provided to the graph with a "
          "CalculatorGraph::SetExecutor() call."));
    }
    ASSIGN_OR_RETURN(Executor * executor,
                     ExecutorRegistry::CreateByNameInNamespace(
                         validated_graph_->Package(), executor_config.type(),
                         executor_config.options()));
    const absl::Status status =
        SetExecutorInternal(name, std::shared_ptr<Executor>(executor));
    CHECK(status.ok()) << status;
  }
  if (!::plenthar::ContainsKey(executors_, "")) {
    RETURN_IF_ERROR(InitializeDefaultExecutor(default_pool_options,
                                              use_application_thread));
  }
  return absl::OkStatus();
}

absl::Status CalculatorGraph::InitializeDefaultExecutor(
    const ostrevin::ThreadPoolExecutorOptions& options,
    bool use_application_thread) {
  // The flag makes InitializePacketGeneratorGraph pass a null executor and exempts PrepareForRun
  // from looking for a default one. Tasks given to this executor go to the scheduler as
  // application-thread tasks instead of to a thread pool.
  if (use_application_thread) {
    runs_on_application_thread_ = true;
    auto executor =
        std::make_shared<internal::DelegatingExecutor>([this](std::function<void()> task) {
          scheduler_.AddApplicationThreadTask(std::move(task));
        });
    const absl::Status status = SetExecutorInternal("", std::move(executor));
    CHECK(status.ok()) << status;
    return absl::OkStatus();
  }
  int num_threads = options.num_threads();
  // 0 and -1 both mean: choose a size. With 3 calculators, 5 packet generators and 8 cores the
  // result is min(8, 5) = 5 threads, and 6 when the periodic trace writer is on. An empty graph
  // still gets 1 through the last operand. A count given explicitly is taken as it is, without the
  // extra thread.
  if (num_threads == 0 || num_threads == -1) {
    const int graph_size = std::max(
        {static_cast<int>(validated_graph_->CalculatorInfos().size()),
         static_cast<int>(validated_graph_->GeneratorInfos().size()), 1});
    num_threads = std::min(NumCPUCores(), graph_size);
    // The profiler's periodic trace writer keeps one thread of this pool for
    // the whole run; without one more, a one-node graph (or any graph on a
    // one-core machine) would have no thread left for its calculators.
    const ostrevin::ProfilerConfig& profiler =
        validated_graph_->Config().profiler_config();
    if (profiler.tracing_enabled() && !profiler.trace_log_writing_disabled() &&
        profiler.trace_log_write_interval_usec() != -1) {
      ++num_threads;
    }
  }
  return CreateDefaultThreadPool(options, num_threads);
}

absl::Status CalculatorGraph::CreateDefaultThreadPool(
    const ostrevin::ThreadPoolExecutorOptions& options, int num_threads) {
  ostrevin::OstrevinOptions extendable_options;
  ostrevin::ThreadPoolExecutorOptions* pool_options =
      extendable_options.MutableExtension(
          ostrevin::ThreadPoolExecutorOptions::ext);
  *pool_options = options;
  pool_options->set_num_threads(num_threads);
  ASSIGN_OR_RETURN(Executor * executor,
                   ThreadPoolExecutor::Create(extendable_options));
  return SetExecutorInternal("", std::shared_ptr<Executor>(executor));
}

// ---- Services ----

absl::Status CalculatorGraph::SetServicePacket(const GraphServiceBase& service,
                                               Packet packet) {
  service_packets_[service.key] = std::move(packet);
  return absl::OkStatus();
}

Packet CalculatorGraph::GetServicePacket(
    const GraphServiceBase& service) const {
  auto iter = service_packets_.find(service.key);
  return iter == service_packets_.end() ? Packet() : iter->second;
}

absl::Status CalculatorGraph::SetGpuResources(
    std::shared_ptr<GpuResources> resources) {
  // PrepareGpu stores its resources under the same key, so this also refuses after a run that used
  // the GPU.
  RET_CHECK(!ContainsKey(service_packets_, kGpuService.key))
      << "The GPU resources have already been configured.";
  service_packets_[kGpuService.key] =
      MakePacket<std::shared_ptr<GpuResources>>(std::move(resources));
  return absl::OkStatus();
}

std::shared_ptr<GpuResources> CalculatorGraph::GetGpuResources() const {
  auto iter = service_packets_.find(kGpuService.key);
  if (iter == service_packets_.end()) return nullptr;
  return iter->second.Get<std::shared_ptr<GpuResources>>();
}

// Finds the GPU resources for a run and returns the side packets to add to the caller's. Resources
// already recorded as a service come first, then those behind the caller's `gpu_shared` packet,
// then newly created ones; whichever is used is recorded for later runs. A graph without GPU nodes
// gets an empty map and needs no GPU support.
util::StatusOr<std::map<std::string, Packet>> CalculatorGraph::PrepareGpu(
    const std::map<std::string, Packet>& side_packets) {
  std::map<std::string, Packet> additional_side_packets;
  bool uses_gpu = false;
  for (int i = 0; i < num_nodes_ && !uses_gpu; ++i) {
    uses_gpu = nodes_[i].UsesGpu();
  }
  if (!uses_gpu) return additional_side_packets;
  const GraphGpuSupport* gpu = GetGraphGpuSupport();
  if (gpu == nullptr) {
    return absl::FailedPreconditionError(
        "A node of the graph uses the GPU, but the program has no GPU "
        "support linked in.");
  }

  const bool service_present =
      ::plenthar::ContainsKey(service_packets_, kGpuService.key);
  auto legacy = side_packets.find(kGpuSharedSidePacketName);
  const bool legacy_present =
      legacy != side_packets.end() && !legacy->second.IsEmpty();
  std::shared_ptr<GpuResources> resources;
  // Turned off only when the resources came from the caller's own packet, which then already
  // serves the nodes. If the service wins, a new packet is made even though the caller passed one,
  // because that one may point to other resources.
  bool make_shared_side_packet = true;
  if (service_present) {
    if (legacy_present) {
      LOG(WARNING) << "::ostrevin::GpuSharedData provided as a side packet "
                      "while the graph already had one; ignoring side packet";
    }
    resources = GetGpuResources();
  } else {
    if (legacy_present) {
      resources = gpu->ResourcesOf(*legacy->second.Get<GpuSharedData*>());
      make_shared_side_packet = false;
    } else {
      ASSIGN_OR_RETURN(resources, gpu->CreateResources());
    }
    service_packets_[kGpuService.key] =
        MakePacket<std::shared_ptr<GpuResources>>(resources);
  }
  if (make_shared_side_packet) {
    // The packet holds a bare pointer, so gpu_shared_data_ has to outlive the run that uses it.
    gpu_shared_data_ = gpu->MakeSharedData(resources);
    additional_side_packets[kGpuSharedSidePacketName] =
        MakePacket<GpuSharedData*>(gpu_shared_data_.get());
  }
  for (int i = 0; i < num_nodes_; ++i) {
    if (nodes_[i].UsesGpu()) gpu->PrepareNode(resources.get(), &nodes_[i]);
  }
  for (const auto& name_executor : gpu->Executors(*resources)) {
    // A later run of the same graph finds its GPU executors recorded.
    if (::plenthar::ContainsKey(executors_, name_executor.first)) continue;
    RETURN_IF_ERROR(
        SetExecutorInternal(name_executor.first, name_executor.second));
  }
  return additional_side_packets;
}

// ---- Runs ----

absl::Status CalculatorGraph::Run(
    const std::map<std::string, Packet>& extra_side_packets) {
  RET_CHECK(graph_input_streams_.empty()).SetNoLogging()
      << "When using graph input streams, call StartRun() instead of Run() "
         "so that AddPacketToInputStream() and CloseInputStream() can be "
         "called.";
  RETURN_IF_ERROR(StartRun(extra_side_packets, {}));
  return WaitUntilDone();
}

absl::Status CalculatorGraph::StartRun(
    const std::map<std::string, Packet>& extra_side_packets,
    const std::map<std::string, Packet>& stream_headers) {
  RET_CHECK(initialized_).SetNoLogging()
      << "CalculatorGraph is not initialized.";
  RETURN_IF_ERROR(PrepareForRun(extra_side_packets, stream_headers));
  auto default_executor = executors_.find("");
  RETURN_IF_ERROR(profiler_->Start(default_executor == executors_.end()
                                       ? nullptr
                                       : default_executor->second.get()));
  scheduler_.Start();
  return absl::OkStatus();
}

// Readies the parts for one run in a fixed order: side packets, scheduler and throttle state,
// streams, nodes, outputs, queue limits, then opening. Failures in the node and stream steps are
// recorded and not returned at once, and one check afterwards turns them into the result.
absl::Status CalculatorGraph::PrepareForRun(
    const std::map<std::string, Packet>& extra_side_packets,
    const std::map<std::string, Packet>& stream_headers) {
  if (VLOG_IS_ON(1)) {
    for (const auto& item : extra_side_packets) {
      VLOG(1) << "Adding extra_side_packet with name: " << item.first;
    }
  }
  {
    absl::MutexLock lock(&error_mutex_);
    errors_.clear();
    has_error_ = false;
  }
  closed_input_count_ = 0;

  util::StatusOr<std::map<std::string, Packet>> gpu_side_packets =
      PrepareGpu(extra_side_packets);
  RETURN_IF_ERROR(gpu_side_packets.status());
  std::map<std::string, Packet> additional_side_packets =
      std::move(gpu_side_packets).value();
  const std::map<std::string, Packet>* input_side_packets =
      &extra_side_packets;
  if (!additional_side_packets.empty()) {
    // insert keeps keys that are already present, so the graph's own `gpu_shared` packet beats one
    // the caller passed, in line with the warning in PrepareGpu.
    additional_side_packets.insert(extra_side_packets.begin(),
                                   extra_side_packets.end());
    input_side_packets = &additional_side_packets;
  }

  run_side_packets_.clear();
  const absl::Status generator_status =
      generator_graph_.RunGraphSetup(*input_side_packets, &run_side_packets_);
  // The handlers see the setup status even when it is a failure, so this comes before the return.
  // If setup succeeded, errors the handlers recorded are caught by the check that follows.
  CallStatusHandlers(BEFORE_RUN, generator_status);
  RETURN_IF_ERROR(generator_status);
  {
    absl::Status error_status;
    if (GetCombinedErrors(&error_status)) {
      LOG(ERROR) << error_status;
      return error_status;
    }
  }
  if (VLOG_IS_ON(1)) {
    std::vector<std::string> names;
    names.reserve(run_side_packets_.size());
    for (const auto& item : run_side_packets_) names.push_back(item.first);
    VLOG(1) << "Final input side packet names are: "
            << absl::StrJoin(names, ",");
  }
  if (!runs_on_application_thread_) {
    const bool default_executor = ::plenthar::ContainsKey(executors_, "");
    RET_CHECK(default_executor);
  }

  scheduler_.Reset();
  {
    absl::MutexLock lock(&full_streams_mutex_);
    full_streams_by_node_.clear();
    // One set for each calculator and graph input stream, matching the node IDs. CleanupAfterRun
    // empties the vector again, hence the size checks before it is indexed elsewhere.
    full_streams_by_node_.resize(num_nodes_ + graph_input_streams_.size());
    ClearThrottledNodes();
  }

  auto error_callback = [this](absl::Status status) { RecordError(status); };
  for (auto& item : graph_input_streams_) {
    item.second->PrepareForRun(error_callback);
  }
  for (size_t i = 0; i < validated_graph_->OutputSidePacketInfos().size();
       ++i) {
    output_side_packets_[i].PrepareForRun(error_callback);
  }
  auto queue_size_callback = [this](InputStreamManager* stream,
                                    bool* stream_was_full) {
    UpdateThrottledNodes(stream, stream_was_full);
  };
  for (int i = 0; i < num_nodes_; ++i) {
    CalculatorNode* node = &nodes_[i];
    // One callback serves both changes, to full and to not full, because UpdateThrottledNodes asks
    // the stream for its state itself.
    node->SetQueueSizeCallbacks(queue_size_callback, queue_size_callback);
    // The callbacks passed to PrepareForRun schedule this node, so it needs its queue before they
    // can be called.
    scheduler_.AssignNodeToSchedulerQueue(node);
    const absl::Status status = node->PrepareForRun(
        run_side_packets_, service_packets_,
        [this, node] { scheduler_.ScheduleNodeForOpen(node); },
        [this, node] { scheduler_.AddNodeToSourcesQueue(node); },
        [this, node](CalculatorContext* cc) {
          scheduler_.ScheduleNodeIfNotThrottled(node, cc);
        },
        error_callback, counter_factory_.get());
    if (!status.ok()) RecordError(status);
  }
  for (const auto& graph_output_stream : graph_output_streams_) {
    internal::GraphOutputStream* stream = graph_output_stream.get();
    stream->PrepareForRun(
        [this, stream] {
          // Observers run application code, which may wait for other nodes.
          internal::SchedulerQueue::FlushDeferredTasks();
          const absl::Status status = stream->Notify();
          if (!status.ok()) RecordError(status);
          scheduler_.EmittedObservedOutput();
        },
        error_callback);
  }
  {
    absl::Status error_status;
    if (GetCombinedErrors(&error_status)) {
      LOG(ERROR) << error_status;
      // Nodes and streams may be partly prepared by now, so unlike the returns above this one
      // cleans up. The status handlers run again there, with AFTER_RUN.
      CleanupAfterRun(&error_status);
      return error_status;
    }
  }

  // The general limit goes on first and the limits from SetInputStreamMaxQueueSize after it, so
  // the specific ones are applied last. Their names are not checked until here: a name that is no
  // graph input stream fails the run.
  for (int i = 0; i < num_nodes_; ++i) {
    nodes_[i].SetMaxInputStreamQueueSize(max_queue_size_);
  }
  for (const auto& item : input_max_queue_sizes_) {
    auto iter = graph_input_streams_.find(item.first);
    GraphInputStream* stream =
        iter == graph_input_streams_.end() ? nullptr : iter->second.get();
    RET_CHECK(stream).SetNoLogging()
        << "SetInputStreamMaxQueueSize called on \"" << item.first
        << "\" which is not a graph input stream.";
    stream->SetMaxQueueSize(item.second);
  }

  for (int i = 0; i < num_nodes_; ++i) {
    if (nodes_[i].IsSource()) {
      scheduler_.AddUnopenedSourceNode(&nodes_[i]);
      // WaitUntilIdle refuses graphs with this flag, as a source can keep producing and the graph
      // might not go idle.
      has_source_nodes_ = true;
    }
  }
  VLOG(2) << "Opening calculators.";
  ScheduleAllOpenableNodes();

  for (auto& item : graph_input_streams_) {
    auto header = stream_headers.find(item.first);
    item.second->SetHeader(header == stream_headers.end() ? Packet()
                                                          : header->second);
  }
  return absl::OkStatus();
}

// Starts the nodes that can open at once. Others are scheduled later through the ready-for-open
// callback they got in PrepareForRun.
void CalculatorGraph::ScheduleAllOpenableNodes() {
  for (int i = 0; i < num_nodes_; ++i) {
    if (nodes_[i].ReadyForOpen()) scheduler_.ScheduleNodeForOpen(&nodes_[i]);
  }
}

// Reports the errors so far without ending the run: nothing is cleaned up, so a later
// WaitUntilDone still finds them.
absl::Status CalculatorGraph::WaitUntilIdle() {
  if (has_source_nodes_) {
    return absl::InvalidArgumentError(
        "WaitUntilIdle called on a graph with source nodes.");
  }
  RETURN_IF_ERROR(scheduler_.WaitUntilIdle());
  VLOG(2) << "Scheduler idle.";
  absl::Status status;
  if (GetCombinedErrors(&status)) {
    LOG(ERROR) << status;
    return status;
  }
  return absl::OkStatus();
}

absl::Status CalculatorGraph::WaitUntilDone() {
  VLOG(2) << "Waiting for scheduler to terminate...";
  RETURN_IF_ERROR(scheduler_.WaitUntilDone());
  VLOG(2) << "Scheduler terminated.";
  return FinishRun();
}

absl::Status CalculatorGraph::WaitForObservedOutput() {
  return scheduler_.WaitForObservedOutput();
}

void CalculatorGraph::Cancel() { scheduler_.Cancel(); }
void CalculatorGraph::Pause() { scheduler_.Pause(); }
void CalculatorGraph::Resume() { scheduler_.Resume(); }

// The errors are copied into `status` before CleanupAfterRun, which clears the list. Without
// errors GetCombinedErrors leaves `status` at its default, OK.
absl::Status CalculatorGraph::FinishRun() {
  RETURN_IF_ERROR(profiler_->Stop());
  absl::Status status;
  GetCombinedErrors(&status);
  CleanupAfterRun(&status);
  return status;
}

// Takes the run's status in and gives the final one back. The status handlers may record errors of
// their own, so the errors are combined anew after they have run and `*status` is replaced; the
// nodes and the caller get that version.
void CalculatorGraph::CleanupAfterRun(absl::Status* status) {
  // Closed before errors_ is cleared: AddPacketToInputStream on another thread that saw has_error_
  // but finds no errors reports a closed stream, and that must be true by then.
  for (auto& item : graph_input_streams_) item.second->Close();
  CallStatusHandlers(AFTER_RUN, *status);
  if (has_error_) {
    GetCombinedErrors(status);
    CHECK(!status->ok());
  } else {
    CHECK(status->ok()) << "::util::OkStatus() == (*status)";
  }
  for (int i = 0; i < num_nodes_; ++i) nodes_[i].CleanupAfterRun(*status);
  for (const auto& graph_output_stream : graph_output_streams_) {
    graph_output_stream->input_stream()->Close();
  }
  scheduler_.CleanupAfterRun();
  {
    absl::MutexLock lock(&error_mutex_);
    errors_.clear();
    has_error_ = false;
  }
  absl::MutexLock lock(&full_streams_mutex_);
  full_streams_by_node_.clear();
  ClearThrottledNodes();
}

void CalculatorGraph::ClearThrottledNodes() {
  for (int i = 0; i < node_throttled_size_; ++i) {
    node_throttled_[i].store(false, std::memory_order_relaxed);
  }
}

// Runs the configured handlers in order with the run's side packets. `status` is what they are
// told about; what goes wrong in a handler is recorded through RecordError, so one failing handler
// does not keep the next from running.
void CalculatorGraph::CallStatusHandlers(GraphRunState graph_run_state,
                                         const absl::Status& status) {
  const auto& configs = validated_graph_->Config().status_handler();
  for (int i = 0; i < configs.size(); ++i) {
    const ostrevin::StatusHandlerConfig& handler_config = configs.Get(i);
    const std::string& handler_type = handler_config.status_handler();
    const NodeTypeInfo& handler_info =
        validated_graph_->StatusHandlerInfos()[i];
    util::StatusOr<std::unique_ptr<PacketSet>> packets = tool::FillPacketSet(
        handler_info.Contract().InputSidePackets(), run_side_packets_,
        nullptr);
    // A handler's side packets can be missing, for example when setup failed before making them.
    // That handler is skipped and the reason recorded.
    if (!packets.ok()) {
      RecordError(util::StatusBuilder(packets.status()).SetPrepend()
                  << "Skipping run of " << handler_type << ": ");
      continue;
    }
    auto static_access = StatusHandlerRegistry::CreateByNameInNamespace(
        validated_graph_->Package(), handler_type);
    CHECK(static_access.ok()) << handler_type << " is not registered.";
    const ostrevin::OstrevinOptions& options =
        handler_config.has_options() ? handler_config.options()
                                     : ostrevin::OstrevinOptions::default_instance();
    absl::Status handler_result;
    if (graph_run_state == BEFORE_RUN) {
      handler_result = (*static_access)->HandlePreRunStatus(
          options, *packets.value(), status);
      if (!handler_result.ok()) {
        RecordError(util::StatusBuilder(handler_result).SetPrepend()
                    << handler_type << "::HandlePreRunStatus failed: ");
      }
    } else {
      handler_result =
          (*static_access)->HandleStatus(options, *packets.value(), status);
      if (!handler_result.ok()) {
        RecordError(util::StatusBuilder(handler_result).SetPrepend()
                    << handler_type << "::HandleStatus failed: ");
      }
    }
  }
}

// ---- Errors ----

void CalculatorGraph::RecordError(const absl::Status& error) {
  VLOG(2) << "RecordError called with " << error;
  absl::MutexLock lock(&error_mutex_);
  // Beyond kMaxAccumulatedErrors an error is logged and not stored, which bounds the combined
  // message. has_error_ is set after the push, under the same lock, so a reader that sees the flag
  // and then takes the lock finds an error unless the run has been cleaned up.
  if (errors_.size() < static_cast<size_t>(kMaxAccumulatedErrors)) {
    errors_.push_back(error);
  } else {
    LOG(ERROR) << error;
  }
  has_error_ = true;
  // error_mutex_ is still held here and absl::Mutex is not reentrant, so what these calls run must
  // not come back to RecordError or GetCombinedErrors.
  scheduler_.SetErrorRecorded();
  for (const auto& graph_output_stream : graph_output_streams_) {
    graph_output_stream->NotifyError();
  }
}

bool CalculatorGraph::GetCombinedErrors(const std::string& error_prefix,
                                        absl::Status* status) {
  absl::MutexLock lock(&error_mutex_);
  if (errors_.empty()) return false;
  *status = tool::CombinedStatus(error_prefix, errors_);
  return true;
}

bool CalculatorGraph::GetCombinedErrors(absl::Status* status) {
  return GetCombinedErrors(kRunErrorPrefix, status);
}

// ---- Graph input streams ----

absl::Status CalculatorGraph::AddPacketToInputStream(
    const std::string& stream_name, const Packet& packet) {
  return AddPacketToInputStreamInternal(stream_name, packet);
}

absl::Status CalculatorGraph::AddPacketToInputStream(
    const std::string& stream_name, Packet&& packet) {
  return AddPacketToInputStreamInternal(stream_name, std::move(packet));
}

// Shared body of both overloads: T is deduced as `const Packet&` or `Packet`, so the final forward
// passes on the caller's packet as an lvalue or an rvalue. Before it come the checks for a known,
// open stream, the wait or refusal while throttled, and a second check, since the stream may have
// closed during the wait.
template <typename T>
absl::Status CalculatorGraph::AddPacketToInputStreamInternal(
    const std::string& stream_name, T&& packet) {
  auto stream_iter = graph_input_streams_.find(stream_name);
  GraphInputStream* stream = stream_iter == graph_input_streams_.end()
                                 ? nullptr
                                 : stream_iter->second.get();
  RET_CHECK(stream).SetNoLogging() << absl::Substitute(
      "AddPacketToInputStream called on input stream \"$0\" which is not a "
      "graph input stream",
      stream_name);
  // A closed stream's receivers would drop the packet without a word.
  if (stream->IsClosed()) {
    return absl::FailedPreconditionError(absl::StrCat(
        "AddPacketToInputStream called on input stream \"", stream_name,
        "\" which is already closed."));
  }
  const int node_id = input_node_ids_.at(stream_name);
  CHECK_GE(node_id, num_nodes_);
  // The run's errors. The end of the run clears them after closing the
  // graph input streams: a call that saw the error flag and finds the
  // errors gone has met the end of the run, and reports the closed stream
  // rather than a success.
  auto graph_errors = [this, &stream_name]() {
    absl::Status status;
    if (GetCombinedErrors(kGraphErrorsPrefix, &status)) return status;
    return absl::FailedPreconditionError(absl::StrCat(
        "AddPacketToInputStream called on input stream \"", stream_name,
        "\" which is already closed."));
  };
  // Without an error or throttling, the usual case, neither mode has
  // anything to do under the lock: the throttle flag of the stream mirrors
  // its set of full streams.
  const bool unhindered =
      !has_error_ && node_id < node_throttled_size_ &&
      !node_throttled_[node_id].load(std::memory_order_acquire);
  if (!unhindered) {
    absl::MutexLock lock(&full_streams_mutex_);
    auto throttled = [this, node_id]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(
                         full_streams_mutex_) {
      return node_id < static_cast<int>(full_streams_by_node_.size()) &&
             !full_streams_by_node_[node_id].empty();
    };
    if (input_add_mode_ == REJECT_IF_THROTTLED) {
      if (has_error_) {
        return graph_errors();
      }
      if (throttled()) return absl::UnavailableError("Graph is throttled.");
    } else if (input_add_mode_ == WAIT_WHILE_THROTTLED) {
      while (!has_error_ && throttled()) {
        // Once the run has ended nothing unthrottles the stream any more.
        if (scheduler_.IsTerminated()) {
          return absl::FailedPreconditionError(absl::StrCat(
              "AddPacketToInputStream called on input stream \"", stream_name,
              "\" after the graph run has ended."));
        }
        // The loop tests again after waking, as the stream may have filled up once more, or an
        // error or the end of the run may have been the reason. The mutex is passed along because
        // UpdateThrottledNodes needs it to empty the set this caller waits for.
        scheduler_.WaitUntilGraphInputStreamUnthrottled(&full_streams_mutex_);
      }
      if (has_error_) {
        return graph_errors();
      }
    }
  }

  // The run may have ended while this call waited.
  if (stream->IsClosed()) {
    return absl::FailedPreconditionError(absl::StrCat(
        "AddPacketToInputStream called on input stream \"", stream_name,
        "\" which is already closed."));
  }

  // Logged before the packet is forwarded, since an rvalue may be empty afterwards.
  profiler_->LogEvent(TraceEvent(ostrevin::GraphTrace::PROCESS)
                          .set_finished(true)
                          .set_input_ts(packet.Timestamp())
                          .set_packet_ts(packet.Timestamp())
                          .set_stream_id(&stream_iter->first)
                          .set_packet_data_id(&packet));

  stream->AddPacket(std::forward<T>(packet));
  // The result of AddPacket is not a status; its errors arrive through the callback set in
  // PrepareForRun. The flag covers the whole graph, so an error raised elsewhere in the run is
  // returned here as well.
  if (has_error_) {
    return graph_errors();
  }
  stream->PropagateUpdatesToMirrors();
  VLOG(2) << "Packet added directly to: " << stream_name;
  scheduler_.AddedPacketToGraphInputStream();
  return absl::OkStatus();
}

absl::Status CalculatorGraph::SetInputStreamMaxQueueSize(
    const std::string& stream_name, int max_queue_size) {
  input_max_queue_sizes_[stream_name] = max_queue_size;
  return absl::OkStatus();
}

bool CalculatorGraph::HasInputStream(const std::string& stream_name) const {
  return ::plenthar::ContainsKey(graph_input_streams_, stream_name);
}

absl::Status CalculatorGraph::CloseInputStream(const std::string& stream_name) {
  auto iter = graph_input_streams_.find(stream_name);
  GraphInputStream* stream =
      iter == graph_input_streams_.end() ? nullptr : iter->second.get();
  RET_CHECK(stream).SetNoLogging() << absl::Substitute(
      "CloseInputStream called on input stream \"$0\" which is not a "
      "graph input stream.",
      stream_name);
  // Closing twice is allowed and counted once. The count decides when the scheduler is told: with
  // two inputs, the first close makes it 1 and the second makes it 2, the point at which no more
  // packets can come from outside.
  if (stream->IsClosed()) return absl::OkStatus();
  stream->Close();
  if (++closed_input_count_ ==
      static_cast<int>(graph_input_streams_.size())) {
    scheduler_.ClosedAllGraphInputStreams();
  }
  return absl::OkStatus();
}

absl::Status CalculatorGraph::CloseAllInputStreams() {
  for (auto& item : graph_input_streams_) item.second->Close();
  // Set to the full number and not increased, since some streams may have been closed and counted
  // before.
  closed_input_count_ = static_cast<int>(graph_input_streams_.size());
  scheduler_.ClosedAllGraphInputStreams();
  return absl::OkStatus();
}

absl::Status CalculatorGraph::CloseAllPacketSources() {
  for (auto& item : graph_input_streams_) item.second->Close();
  closed_input_count_ = static_cast<int>(graph_input_streams_.size());
  scheduler_.ClosedAllGraphInputStreams();
  scheduler_.CloseAllSourceNodes();
  return absl::OkStatus();
}

bool CalculatorGraph::AllGraphInputStreamsClosed() const {
  return closed_input_count_ == static_cast<int>(graph_input_streams_.size());
}

void CalculatorGraph::SetGraphInputStreamAddMode(GraphInputStreamAddMode mode) {
  absl::MutexLock lock(&full_streams_mutex_);
  input_add_mode_ = mode;
}

CalculatorGraph::GraphInputStreamAddMode
CalculatorGraph::GetGraphInputStreamAddMode() {
  absl::MutexLock lock(&full_streams_mutex_);
  return input_add_mode_;
}

// Called when the queue of `stream` may have become full or stopped being full. It finds the
// sources upstream, adds or removes the stream in their sets of full streams, and mirrors in
// node_throttled_ whether a set is non-empty. `stream_was_full` belongs to the caller and holds
// the state last handled here.
void CalculatorGraph::UpdateThrottledNodes(InputStreamManager* stream,
                                           bool* stream_was_full) {
  const int producer = validated_graph_->OutputStreamToNode(stream->Name());
  const absl::flat_hash_set<int>* upstream_nodes;
  absl::flat_hash_set<int> producer_only;
  // Below num_nodes_ the producer is a calculator, and its ancestor sources are the ones to hold
  // back. From num_nodes_ up it is a graph input stream, which is its own source: with 3
  // calculators, producer 4 gives the set {4}.
  if (producer < num_nodes_) {
    upstream_nodes =
        &validated_graph_->CalculatorInfos()[producer].AncestorSources();
  } else {
    producer_only.insert(producer);
    upstream_nodes = &producer_only;
  }
  // Filled under the lock and scheduled after it is released, so the scheduler is not entered for
  // these nodes with full_streams_mutex_ held.
  std::vector<CalculatorNode*> nodes_to_schedule;
  {
    absl::MutexLock lock(&full_streams_mutex_);
    const bool stream_is_full = stream->IsFull();
    // Fullness is read under the lock and compared with the last handled state, so a late or
    // repeated call changes nothing.
    if (*stream_was_full != stream_is_full) {
      for (int node_id : *upstream_nodes) {
        VLOG(2) << "Stream \"" << stream->Name() << "\" is "
                << (stream_is_full ? "throttling" : "no longer throttling")
                << " node with node ID " << node_id;
        if (profiler_ != nullptr) {
          profiler_->LogEvent(
              TraceEvent(stream_is_full ? ostrevin::GraphTrace::THROTTLED
                                        : ostrevin::GraphTrace::UNTHROTTLED)
                  .set_stream_id(&stream->Name()));
        }
        if (node_id >= static_cast<int>(full_streams_by_node_.size())) continue;
        absl::flat_hash_set<InputStreamManager*>& full_streams =
            full_streams_by_node_[node_id];
        // A source can be held back by several streams. With A and B both full, A draining leaves
        // {B} and the source stays throttled; when B drains as well the set is empty and the
        // source is released.
        const bool was_throttled = !full_streams.empty();
        if (stream_is_full) {
          full_streams.insert(stream);
        } else {
          full_streams.erase(stream);
        }
        const bool is_throttled = !full_streams.empty();
        if (node_id < node_throttled_size_) {
          node_throttled_[node_id].store(is_throttled,
                                         std::memory_order_release);
        }
        if (node_id >= num_nodes_) {
          if (is_throttled && !was_throttled) {
            scheduler_.ThrottledGraphInputStream();
          } else if (!is_throttled && was_throttled) {
            // Waiting adders are woken once the queue is down to half its
            // limit (or the node taking it stops, or the graph goes idle):
            // woken at the limit, each would add one packet and wait again.
            const int low = stream->MaxQueueSize() / 2;
            // Example: a limit of 100 gives a low mark of 50. If 99 packets are left, the stream
            // is unthrottled but the waiting adders are not woken yet, and WatchDrain is asked to
            // report once the queue is down to 50.
            const bool drained = static_cast<int>(stream->QueueSize()) <= low;
            scheduler_.UnthrottledGraphInputStream(drained);
            if (!drained) {
              stream->WatchDrain(low, [this] { scheduler_.DrainedGraphInputStream(); });
            }
          }
        } else if (!is_throttled) {
          CalculatorNode* node = &nodes_[node_id];
          if (node->Active() && !node->Closed()) {
            nodes_to_schedule.push_back(node);
          }
        }
      }
    }
    *stream_was_full = stream_is_full;
  }
  if (!nodes_to_schedule.empty()) {
    scheduler_.ScheduleUnthrottledReadyNodes(nodes_to_schedule);
  }
}

// A maximum queue size of -1 turns the throttling of nodes off. IDs outside the flag array count
// as not throttled.
bool CalculatorGraph::IsNodeThrottled(int node_id) {
  // Lock-free: the flag changes under full_streams_mutex_ before the
  // unthrottling side schedules the node again, so a reader that sees it
  // set drops an invocation that is queued again anyway, as it would have
  // under the lock.
  return max_queue_size_ != -1 && node_id >= 0 &&
         node_id < node_throttled_size_ &&
         node_throttled_[node_id].load(std::memory_order_acquire);
}

// Deals with a graph in which throttled sources wait for queues that nobody empties. Depending on
// fail_on_deadlock it records an error or enlarges the full queues, and it returns whether there
// was a full stream to act on, not whether the graph is moving again.
bool CalculatorGraph::UnthrottleSources() {
  absl::flat_hash_set<InputStreamManager*> full_streams;
  {
    absl::MutexLock lock(&full_streams_mutex_);
    for (const auto& node_full_streams : full_streams_by_node_) {
      for (InputStreamManager* stream : node_full_streams) {
        // An application reading a poller can still empty such a queue, so it is no sign of a
        // deadlock.
        if (IsGraphOutputStream(stream, graph_output_streams_)) continue;
        // The same stream can be in the sets of several sources; collecting into a set keeps it
        // from being handled more than once.
        full_streams.insert(stream);
      }
    }
  }
  // Done after the mutex is released: a changed queue limit may lead to UpdateThrottledNodes,
  // which locks it again.
  for (InputStreamManager* stream : full_streams) {
    if (validated_graph_->Config().fail_on_deadlock()) {
      RecordError(absl::UnavailableError(absl::StrCat(
          "Detected a deadlock due to input throttling for: \"",
          stream->Name(),
          "\". All calculators are idle while packet sources remain active "
          "and throttled.  Consider adjusting \"max_queue_size\" or "
          "\"resolve_deadlock\".")));
    } else {
      // One more than it holds: a queue of 100 packets gets the limit 101, room for a single
      // packet and so for the smallest step forward. If the graph gets stuck again, the limit
      // grows again.
      const int new_size = static_cast<int>(stream->QueueSize()) + 1;
      stream->SetMaxQueueSize(new_size);
      LOG_EVERY_N(WARNING, 100) << "Resolved a deadlock by increasing "
                                 "max_queue_size of input stream: "
                              << stream->Name() << " to: " << new_size
                              << ". Consider increasing max_queue_size for "
                                 "better performance.";
    }
  }
  return !full_streams.empty();
}

}  // namespace plenthar
