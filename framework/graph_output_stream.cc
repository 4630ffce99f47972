/*
 * Attaches a private input stream to a graph output stream and delivers what reaches it, either by
 * pushing packets into a callback or by holding them for a blocking reader. Initialize builds the
 * handler and the stream and registers the handler as a mirror; PrepareForRun then installs the
 * callbacks for a run. The observer drains the stream inside Notify, while the poller's Notify
 * only signals a condition variable and Next does the popping on the reader's thread.
 * OutputStreamPoller keeps a weak pointer, so its calls lock it first and fall back to a default
 * once the poller is gone.
 */
#include "framework/graph_output_stream.h"

#include <utility>
#include <vector>

#include "absl/strings/substitute.h"
#include "base/logging.h"
#include "framework/tool/tag_map.h"
#include "util/task/ret_check.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace internal {

NodeReadiness GraphOutputStream::GraphOutputStreamHandler::GetNodeReadiness(
    Timestamp*) {
  LOG(FATAL) << "GraphOutputStreamHandler::GetNodeReadiness should never be "
                "invoked.";
  // LOG(FATAL) ends the process, so this value only satisfies the return type.
  return NodeReadiness::kNotReady;
}

void GraphOutputStream::GraphOutputStreamHandler::FillInputSet(
    Timestamp, InputStreamShardSet*) {
  LOG(FATAL) << "GraphOutputStreamHandler::FillInputSet should never be "
                "invoked.";
}

absl::Status GraphOutputStream::Initialize(
    const std::string& stream_name, const PacketType* packet_type,
    OutputStreamManager* output_stream_manager) {
  RET_CHECK(output_stream_manager);
  util::StatusOr<std::shared_ptr<tool::TagMap>> tag_map =
      tool::TagMap::Create(std::vector<std::string>{stream_name});
  // A stream name that TagMap rejects ends the process here, whereas the failures below come back
  // as a status.
  CHECK(tag_map.ok()) << tag_map.status();
  input_stream_handler_ = std::make_unique<GraphOutputStreamHandler>(
      *tag_map, /*cc_manager=*/nullptr, ostrevin::OstrevinOptions(),
      /*calculator_run_in_parallel=*/false);
  input_stream_ = std::make_unique<InputStreamManager>();
  RETURN_IF_ERROR(
      input_stream_->Initialize(stream_name, packet_type, /*back_edge=*/false));
  RETURN_IF_ERROR(
      input_stream_handler_->InitializeInputStreamManagers(input_stream_.get()));
  // Registering comes last, so a failure above leaves no mirror behind. The tag map was built from
  // one name, hence id 0. The manager gets a raw pointer to a handler that this object owns, so
  // this object must outlive the manager's use of it.
  output_stream_manager->AddMirror(input_stream_handler_.get(),
                                   CollectionItemId(0));
  return absl::OkStatus();
}

void GraphOutputStream::PrepareForRun(
    std::function<void()> notification_callback,
    std::function<void(absl::Status)> error_callback) {
  input_stream_handler_->PrepareForRun(
      /*headers_ready_callback=*/[] {}, std::move(notification_callback),
      /*schedule_callback=*/nullptr, std::move(error_callback));
}

absl::Status OutputStreamObserver::Initialize(
    const std::string& stream_name, const PacketType* packet_type,
    std::function<absl::Status(const Packet&)> packet_callback,
    OutputStreamManager* output_stream_manager) {
  RET_CHECK(output_stream_manager);
  packet_callback_ = std::move(packet_callback);
  return GraphOutputStream::Initialize(stream_name, packet_type,
                                       output_stream_manager);
}

absl::Status OutputStreamObserver::Notify() {
  while (true) {
    bool empty;
    const Timestamp min_timestamp = input_stream_->MinTimestampOrBound(&empty);
    // With an empty queue the returned timestamp is only a bound and there is nothing to pop.
    if (empty) break;
    int num_packets_dropped = 0;
    bool stream_is_done = false;
    Packet packet = input_stream_->PopPacketAtTimestamp(
        min_timestamp, &num_packets_dropped, &stream_is_done);
    // The pop uses the smallest queued timestamp, so no earlier packet can be skipped; a nonzero
    // count means that rule was broken.
    RET_CHECK_EQ(num_packets_dropped, 0) << absl::Substitute(
        "Dropped $0 packet(s) on input stream \"$1\".", num_packets_dropped,
        input_stream_->Name());
    // The packet has already left the queue, so one whose callback fails is not offered again:
    // with 1, 2, 3 queued and a failure on 2, only 3 remains.
    RETURN_IF_ERROR(packet_callback_(packet));
  }
  return absl::OkStatus();
}

absl::Status OutputStreamPollerImpl::Initialize(
    const std::string& stream_name, const PacketType* packet_type,
    std::function<void(InputStreamManager*, bool*)> queue_size_callback,
    OutputStreamManager* output_stream_manager) {
  // The base call creates input_stream_handler_, which the next statement uses.
  RETURN_IF_ERROR(GraphOutputStream::Initialize(stream_name, packet_type,
                                                output_stream_manager));
  // One callback serves both the full and the not-full event, so it has to ask the stream which of
  // the two happened.
  input_stream_handler_->SetQueueSizeCallbacks(queue_size_callback,
                                               queue_size_callback);
  return absl::OkStatus();
}

void OutputStreamPollerImpl::PrepareForRun(
    std::function<void()> notification_callback,
    std::function<void(absl::Status)> error_callback) {
  GraphOutputStream::PrepareForRun(std::move(notification_callback),
                                   std::move(error_callback));
  absl::MutexLock lock(&mutex_);
  graph_has_error_ = false;
}

void OutputStreamPollerImpl::Reset() {
  // Both changes happen under mutex_, so the wait loop in Next sees either neither or both.
  absl::MutexLock lock(&mutex_);
  graph_has_error_ = false;
  input_stream_->PrepareForRun();
}

void OutputStreamPollerImpl::SetMaxQueueSize(int queue_size) {
  CHECK(queue_size >= -1)
      << "Max queue size must be either -1 or non-negative.";
  input_stream_handler_->SetMaxQueueSize(queue_size);
}

int OutputStreamPollerImpl::QueueSize() {
  return static_cast<int>(input_stream_->QueueSize());
}

absl::Status OutputStreamPollerImpl::Notify() {
  // Next tests the queue and starts waiting under the same mutex, so this signal cannot fall
  // between its test and its wait and be lost.
  absl::MutexLock lock(&mutex_);
  handler_condvar_.Signal();
  return absl::OkStatus();
}

void OutputStreamPollerImpl::NotifyError() {
  absl::MutexLock lock(&mutex_);
  // The flag stays set until PrepareForRun or Reset, so a reader that arrives after the signal
  // still sees the error.
  graph_has_error_ = true;
  handler_condvar_.Signal();
}

bool OutputStreamPollerImpl::Next(Packet* packet) {
  CHECK(packet);
  bool empty_queue = true;
  Timestamp min_timestamp = Timestamp::Unset();
  {
    absl::MutexLock lock(&mutex_);
    // A wakeup does not prove that a packet came, since a mere bound change also notifies, so the
    // state is read afresh on each pass.
    while (true) {
      min_timestamp = input_stream_->MinTimestampOrBound(&empty_queue);
      if (graph_has_error_ || !empty_queue ||
          min_timestamp == Timestamp::Done()) {
        break;
      }
      handler_condvar_.Wait(&mutex_);
    }
    // An error with packets still queued falls through to the pop, so the reader drains the queue
    // before it gets false.
    if (graph_has_error_ && empty_queue) return false;
  }
  if (min_timestamp == Timestamp::Done()) return false;
  int num_packets_dropped = 0;
  bool stream_is_done = false;
  *packet = input_stream_->PopPacketAtTimestamp(
      min_timestamp, &num_packets_dropped, &stream_is_done);
  // Next has no status to return, so a dropped packet is fatal here instead of being reported as
  // in OutputStreamObserver::Notify.
  CHECK(num_packets_dropped == 0) << absl::Substitute(
      "Dropped $0 packet(s) on input stream \"$1\".", num_packets_dropped,
      input_stream_->Name());
  return true;
}

}  // namespace internal

void OutputStreamPoller::Reset() {
  if (auto poller = internal_poller_impl_.lock()) poller->Reset();
}

void OutputStreamPoller::SetMaxQueueSize(int queue_size) {
  if (auto poller = internal_poller_impl_.lock()) {
    poller->SetMaxQueueSize(queue_size);
  }
}

int OutputStreamPoller::QueueSize() {
  if (auto poller = internal_poller_impl_.lock()) return poller->QueueSize();
  return 0;
}

bool OutputStreamPoller::Next(Packet* packet) {
  // The locked shared_ptr keeps the poller alive while Next blocks, even if its owner lets go in
  // the meantime.
  if (auto poller = internal_poller_impl_.lock()) return poller->Next(packet);
  return false;
}

}  // namespace plenthar
