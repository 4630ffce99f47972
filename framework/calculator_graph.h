// CalculatorGraph: the running form of one graph configuration. It owns the
// validated configuration, the stream managers, the calculator nodes, the
// side packets, the executors, the scheduler, the profiler and the graph
// input and output streams.
//
// Calling order: construct; optionally SetExecutor and SetServicePacket /
// SetGpuResources; Initialize once; ObserveOutputStream /
// AddOutputStreamPoller; then any number of runs (StartRun, adding packets,
// closing inputs, WaitUntilDone); destroy. Destroying a graph during a run
// cancels the run, waits for it to end and joins the worker threads; it
// does not close the calculators (call Cancel and WaitUntilDone for that).

#ifndef FRAMEWORK_CALCULATOR_GRAPH_H_
#define FRAMEWORK_CALCULATOR_GRAPH_H_

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_node.h"
#include "framework/counter_factory.h"
#include "framework/executor.h"
#include "framework/graph_input_stream.h"
#include "framework/graph_output_stream.h"
#include "framework/graph_service.h"
#include "framework/input_stream_manager.h"
#include "framework/output_side_packet_impl.h"
#include "framework/output_stream_manager.h"
#include "framework/packet.h"
#include "framework/packet_generator_graph.h"
#include "framework/packet_type.h"
#include "framework/profiler/calculator_profile.pb.h"
#include "framework/profiler/graph_profiler.h"
#include "framework/scheduler.h"
#include "framework/thread_pool_executor.pb.h"
#include "framework/tool/calculator_graph_template.pb.h"
#include "framework/validated_graph_config.h"
#include "util/task/statusor.h"

namespace plenthar {

class GpuResources;
struct GpuSharedData;

class CalculatorGraph {
 public:
  // How adding to a throttled graph input stream behaves.
  enum GraphInputStreamAddMode {
    // Wait until the stream is no longer throttled (the default).
    WAIT_WHILE_THROTTLED = 0,
    // Fail at once with UNAVAILABLE "Graph is throttled.".
    REJECT_IF_THROTTLED = 1,
  };

  // When status handlers are called.
  enum GraphRunState {
    BEFORE_RUN = 0,
    AFTER_RUN = 1,
  };

  using GraphInputStream = internal::GraphInputStream;

  // At most this many errors are kept per run; more are logged and dropped.
  static constexpr int kMaxAccumulatedErrors = 1000;

  CalculatorGraph();
  // For configurations known to be valid: a failing initialisation is
  // logged at error level and leaves the graph uninitialised.
  explicit CalculatorGraph(const ostrevin::CalculatorGraphConfig& config);
  CalculatorGraph(const CalculatorGraph&) = delete;
  CalculatorGraph& operator=(const CalculatorGraph&) = delete;
  virtual ~CalculatorGraph();

  // ---- Initialisation ----
  absl::Status Initialize(const ostrevin::CalculatorGraphConfig& config);
  absl::Status Initialize(const ostrevin::CalculatorGraphConfig& config,
                          const std::map<std::string, Packet>& side_packets);
  // Builds the graph of type `graph_type` from `configs` and `templates`
  // (each registered under its configuration's type), with `options`
  // applied to it when given.
  absl::Status Initialize(
      const std::vector<ostrevin::CalculatorGraphConfig>& configs,
      const std::vector<ostrevin::CalculatorGraphTemplate>& templates,
      const std::map<std::string, Packet>& side_packets,
      const std::string& graph_type,
      const ostrevin::CalculatorGraphConfig::Node* options);
  absl::Status Initialize(std::unique_ptr<ValidatedGraphConfig> validated_graph,
                          const std::map<std::string, Packet>& side_packets);

  // ---- Outputs ----
  absl::Status ObserveOutputStream(
      const std::string& stream_name,
      std::function<absl::Status(const Packet&)> packet_callback);
  util::StatusOr<OutputStreamPoller> AddOutputStreamPoller(
      const std::string& stream_name);
  util::StatusOr<Packet> GetOutputSidePacket(const std::string& packet_name);
  absl::Status GetCalculatorProfiles(
      std::vector<ostrevin::CalculatorProfile>* profiles) const;
  // Null when the graph has no such output stream.
  OutputStreamManager* FindOutputStreamManager(const std::string& stream_name);

  // ---- Runs ----
  virtual absl::Status Run(
      const std::map<std::string, Packet>& extra_side_packets);
  absl::Status Run() { return Run({}); }
  absl::Status StartRun(const std::map<std::string, Packet>& extra_side_packets,
                        const std::map<std::string, Packet>& stream_headers);
  absl::Status StartRun(
      const std::map<std::string, Packet>& extra_side_packets) {
    return StartRun(extra_side_packets, {});
  }
  absl::Status WaitUntilIdle();
  absl::Status WaitUntilDone();
  absl::Status WaitForObservedOutput();
  void Cancel();
  void Pause();
  void Resume();

  // Records an error of the current run; any thread.
  void RecordError(const absl::Status& error) ABSL_LOCKS_EXCLUDED(error_mutex_);
  // The run's errors combined behind `error_prefix`; false (and `*status`
  // unchanged) when there is none.
  bool GetCombinedErrors(const std::string& error_prefix, absl::Status* status)
      ABSL_LOCKS_EXCLUDED(error_mutex_);
  bool GetCombinedErrors(absl::Status* status)
      ABSL_LOCKS_EXCLUDED(error_mutex_);

  // ---- Graph input streams ----
  absl::Status AddPacketToInputStream(const std::string& stream_name,
                                      const Packet& packet);
  absl::Status AddPacketToInputStream(const std::string& stream_name,
                                      Packet&& packet);
  // Applied by the next StartRun, which refuses an unknown name.
  absl::Status SetInputStreamMaxQueueSize(const std::string& stream_name,
                                          int max_queue_size);
  bool HasInputStream(const std::string& stream_name) const;
  absl::Status CloseInputStream(const std::string& stream_name);
  absl::Status CloseAllInputStreams();
  // Closes the graph inputs and makes source calculators close.
  absl::Status CloseAllPacketSources();
  void SetGraphInputStreamAddMode(GraphInputStreamAddMode mode)
      ABSL_LOCKS_EXCLUDED(full_streams_mutex_);
  GraphInputStreamAddMode GetGraphInputStreamAddMode()
      ABSL_LOCKS_EXCLUDED(full_streams_mutex_);
  int GetMaxInputStreamQueueSize() const { return max_queue_size_; }

  // The queue-size callback of every node input stream and every poller.
  void UpdateThrottledNodes(InputStreamManager* stream, bool* stream_was_full)
      ABSL_LOCKS_EXCLUDED(full_streams_mutex_);
  // Asked by the scheduler before it queues an invocation.
  bool IsNodeThrottled(int node_id) ABSL_LOCKS_EXCLUDED(full_streams_mutex_);
  // Deadlock resolution, called by the scheduler when the graph is idle
  // while sources are throttled. True when it acted.
  bool UnthrottleSources() ABSL_LOCKS_EXCLUDED(full_streams_mutex_);

  // ---- Executors ----
  // Only before Initialize. The empty name is the default executor.
  absl::Status SetExecutor(const std::string& name,
                           std::shared_ptr<Executor> executor);
  static bool IsReservedExecutorName(const std::string& name);

  // ---- Services ----
  absl::Status SetServicePacket(const GraphServiceBase& service, Packet packet);
  Packet GetServicePacket(const GraphServiceBase& service) const;
  absl::Status SetGpuResources(std::shared_ptr<GpuResources> resources);
  std::shared_ptr<GpuResources> GetGpuResources() const;

 private:
  friend class CalculatorGraphTestPeer;

  absl::Status InitializeExecutors();
  absl::Status InitializeDefaultExecutor(
      const ostrevin::ThreadPoolExecutorOptions& options,
      bool use_application_thread);
  absl::Status CreateDefaultThreadPool(
      const ostrevin::ThreadPoolExecutorOptions& options, int num_threads);
  absl::Status SetExecutorInternal(const std::string& name,
                                   std::shared_ptr<Executor> executor);
  absl::Status InitializePacketGeneratorGraph(
      const std::map<std::string, Packet>& side_packets);
  absl::Status InitializeStreams();
  absl::Status InitializeCalculatorNodes();

  util::StatusOr<std::map<std::string, Packet>> PrepareGpu(
      const std::map<std::string, Packet>& side_packets);
  absl::Status PrepareForRun(
      const std::map<std::string, Packet>& extra_side_packets,
      const std::map<std::string, Packet>& stream_headers);
  void ScheduleAllOpenableNodes();
  absl::Status FinishRun();
  void CleanupAfterRun(absl::Status* status);
  // Lowers every flag of node_throttled_.
  void ClearThrottledNodes() ABSL_EXCLUSIVE_LOCKS_REQUIRED(full_streams_mutex_);
  void CallStatusHandlers(GraphRunState graph_run_state,
                          const absl::Status& status);

  template <typename T>
  absl::Status AddPacketToInputStreamInternal(const std::string& stream_name,
                                              T&& packet);
  bool AllGraphInputStreamsClosed() const;

  // Fields in the order in which the graph's parts are built; they are
  // destroyed in the reverse order, the scheduler first.
  // Made by the GPU library (through GraphGpuSupport), which alone knows
  // the type.
  std::shared_ptr<GpuSharedData> gpu_shared_data_;
  bool initialized_ = false;
  PacketType any_type_;
  std::unique_ptr<ValidatedGraphConfig> validated_graph_;
  PacketGeneratorGraph generator_graph_;
  bool has_source_nodes_ = false;
  std::unique_ptr<InputStreamManager[]> input_managers_;
  std::unique_ptr<OutputStreamManager[]> output_managers_;
  std::unique_ptr<OutputSidePacketImpl[]> output_side_packets_;
  std::unique_ptr<CalculatorNode[]> nodes_;
  int num_nodes_ = 0;
  std::vector<std::shared_ptr<internal::GraphOutputStream>>
      graph_output_streams_;
  int max_queue_size_ = -1;
  GraphInputStreamAddMode input_add_mode_
      ABSL_GUARDED_BY(full_streams_mutex_) = WAIT_WHILE_THROTTLED;
  std::vector<absl::flat_hash_set<InputStreamManager*>> full_streams_by_node_
      ABSL_GUARDED_BY(full_streams_mutex_);
  // Per node id (nodes, then graph input streams): whether its entry of
  // full_streams_by_node_ is not empty. Written under full_streams_mutex_,
  // read without it before every invocation is queued.
  std::unique_ptr<std::atomic<bool>[]> node_throttled_;
  int node_throttled_size_ = 0;
  absl::flat_hash_map<std::string, std::unique_ptr<GraphInputStream>>
      graph_input_streams_;
  absl::flat_hash_map<std::string, int> input_node_ids_;
  absl::flat_hash_map<std::string, int> input_max_queue_sizes_;
  std::unique_ptr<CounterFactory> counter_factory_;
  std::map<std::string, std::shared_ptr<Executor>> executors_;
  std::map<std::string, Packet> run_side_packets_;
  std::map<std::string, Packet> service_packets_;
  std::vector<absl::Status> errors_ ABSL_GUARDED_BY(error_mutex_);
  bool runs_on_application_thread_ = false;
  absl::Mutex error_mutex_;
  std::atomic<bool> has_error_{false};
  absl::Mutex full_streams_mutex_;
  std::atomic<int> closed_input_count_{0};
  std::shared_ptr<ProfilingContext> profiler_;
  internal::Scheduler scheduler_;
};

// True when `stream` is the input stream of one of `graph_output_streams`.
bool IsGraphOutputStream(
    InputStreamManager* stream,
    const std::vector<std::shared_ptr<internal::GraphOutputStream>>&
        graph_output_streams);

}  // namespace plenthar

#endif  // FRAMEWORK_CALCULATOR_GRAPH_H_
