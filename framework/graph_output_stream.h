// Graph output streams: how an application receives the packets of one of
// a graph's output streams.
//
// Both kinds mirror the chosen output stream into a private input stream
// with a minimal handler, so observed packets travel the same propagation
// path as packets to calculators:
//   - OutputStreamObserver calls an application callback for every packet,
//     synchronously, on the thread that propagated the packet;
//   - OutputStreamPollerImpl queues the packets; the application takes them
//     one by one with a blocking Next().

#ifndef FRAMEWORK_GRAPH_OUTPUT_STREAM_H_
#define FRAMEWORK_GRAPH_OUTPUT_STREAM_H_

#include <functional>
#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "framework/input_stream_handler.h"
#include "framework/input_stream_manager.h"
#include "framework/output_stream_manager.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/timestamp.h"

namespace plenthar {
namespace internal {

class GraphOutputStream {
 public:
  // Only mirrors one stream: readiness and input sets are never asked for.
  class GraphOutputStreamHandler : public InputStreamHandler {
   public:
    GraphOutputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                             CalculatorContextManager* cc_manager,
                             const ostrevin::OstrevinOptions& options,
                             bool calculator_run_in_parallel)
        : InputStreamHandler(std::move(tag_map), cc_manager, options,
                             calculator_run_in_parallel) {}

   protected:
    NodeReadiness GetNodeReadiness(Timestamp* min_stream_timestamp) override;
    void FillInputSet(Timestamp input_timestamp,
                      InputStreamShardSet* input_set) override;
  };

  GraphOutputStream() = default;
  GraphOutputStream(const GraphOutputStream&) = delete;
  GraphOutputStream& operator=(const GraphOutputStream&) = delete;
  virtual ~GraphOutputStream() = default;

  // Mirrors the stream of `output_stream_manager` named `stream_name`.
  absl::Status Initialize(const std::string& stream_name,
                          const PacketType* packet_type,
                          OutputStreamManager* output_stream_manager);

  // Readies the mirror for a run; `notification_callback` runs whenever a
  // packet or bound reaches it.
  virtual void PrepareForRun(std::function<void()> notification_callback,
                             std::function<void(absl::Status)> error_callback);

  // Delivers what arrived.
  virtual absl::Status Notify() = 0;
  // The graph recorded an error.
  virtual void NotifyError() = 0;

  // The mirror stream.
  InputStreamManager* input_stream() { return input_stream_.get(); }

 protected:
  std::unique_ptr<InputStreamHandler> input_stream_handler_;
  std::unique_ptr<InputStreamManager> input_stream_;
};

class OutputStreamObserver : public GraphOutputStream {
 public:
  ~OutputStreamObserver() override = default;

  absl::Status Initialize(
      const std::string& stream_name, const PacketType* packet_type,
      std::function<absl::Status(const Packet&)> packet_callback,
      OutputStreamManager* output_stream_manager);

  // Hands every queued packet to the callback, oldest first. A failing
  // callback ends the delivery; the packets after it stay for the next
  // call.
  absl::Status Notify() override;
  void NotifyError() override {}

 private:
  std::function<absl::Status(const Packet&)> packet_callback_;
};

class OutputStreamPollerImpl : public GraphOutputStream {
 public:
  ~OutputStreamPollerImpl() override = default;

  // `queue_size_callback` is told when the queue becomes full and when it
  // stops being full.
  absl::Status Initialize(
      const std::string& stream_name, const PacketType* packet_type,
      std::function<void(InputStreamManager*, bool*)> queue_size_callback,
      OutputStreamManager* output_stream_manager);

  void PrepareForRun(std::function<void()> notification_callback,
                     std::function<void(absl::Status)> error_callback) override;

  // Forgets an error and empties the queue.
  void Reset();
  // -1 means unbounded.
  void SetMaxQueueSize(int queue_size);
  int QueueSize();

  absl::Status Notify() override;
  void NotifyError() override;

  // Blocks until a packet is queued, the stream is done or the graph has
  // an error. Packets queued before an error are still returned; false
  // once nothing more will come.
  bool Next(Packet* packet);

 private:
  absl::Mutex mutex_;
  absl::CondVar handler_condvar_;
  bool graph_has_error_ ABSL_GUARDED_BY(mutex_) = false;
};

}  // namespace internal

// The application's handle on a poller the graph owns.
class OutputStreamPoller {
 public:
  OutputStreamPoller(const OutputStreamPoller&) = delete;
  OutputStreamPoller& operator=(const OutputStreamPoller&) = delete;
  OutputStreamPoller(OutputStreamPoller&&) = default;
  OutputStreamPoller& operator=(OutputStreamPoller&&) = default;

  explicit OutputStreamPoller(
      std::shared_ptr<internal::OutputStreamPollerImpl> poller)
      : internal_poller_impl_(std::move(poller)) {}

  // Once the graph is gone: Reset and SetMaxQueueSize do nothing,
  // QueueSize is 0 and Next returns false.
  void Reset();
  void SetMaxQueueSize(int queue_size);
  int QueueSize();
  bool Next(Packet* packet);

 private:
  std::weak_ptr<internal::OutputStreamPollerImpl> internal_poller_impl_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_GRAPH_OUTPUT_STREAM_H_
