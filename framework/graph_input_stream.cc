/*
 * Joins a shard, which queues added packets, to the manager that passes them on. Packets wait in
 * the shard until PropagateUpdatesToMirrors or Close.
 */
#include "framework/graph_input_stream.h"

#include <utility>

#include "base/logging.h"
#include "framework/timestamp.h"

namespace plenthar {
namespace internal {

GraphInputStream::GraphInputStream(OutputStreamManager* manager)
    : output_manager_(manager) {
  CHECK(manager);
  shard_.SetSpec(manager->Spec());
}

void GraphInputStream::PrepareForRun(
    std::function<void(absl::Status)> error_callback) {
  output_manager_->PrepareForRun(std::move(error_callback));
}

void GraphInputStream::SetHeader(const Packet& header) {
  shard_.SetHeader(header);
  output_manager_->PropagateHeader();
  output_manager_->LockIntroData();
}

void GraphInputStream::PropagateUpdatesToMirrors() {
  // The queue is empty if AddPacket dropped the packet, and calling this then ends the process.
  CHECK(!shard_.OutputQueue()->empty())
      << "Shard with name \"" << output_manager_->Name() << "\" failed";
  output_manager_->PropagateUpdatesToMirrors(
      shard_.LastAddedPacketTimestamp().NextAllowedInStream(), &shard_);
}

void GraphInputStream::Close() {
  if (!shard_.OutputQueue()->empty()) {
    // The bound Done tells the mirrors that nothing follows these packets; closing first would
    // strand them in the shard.
    output_manager_->PropagateUpdatesToMirrors(Timestamp::Done(), &shard_);
  }
  output_manager_->Close();
}

void GraphInputStream::SetMaxQueueSize(int max_queue_size) {
  output_manager_->SetMaxQueueSize(max_queue_size);
}

}  // namespace internal
}  // namespace plenthar
