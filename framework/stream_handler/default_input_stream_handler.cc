/*
 * Keeps all input streams of the node in one sync set, so readiness and filling are decided for
 * them together. In the one-stream shortcut, GetNodeReadiness already removes the packet from the
 * stream and parks it in a member, and FillInputSet then only hands it over. A ready answer must
 * therefore be followed by a fill at the same timestamp.
 */
#include "framework/stream_handler/default_input_stream_handler.h"

#include <utility>
#include <vector>

#include "framework/stream_handler/default_input_stream_handler.pb.h"

namespace plenthar {
namespace {

// Ids count up from 0: a map of three entries gives 0, 1 and 2, an empty map gives none.
std::vector<CollectionItemId> AllIds(const tool::TagMap& tag_map) {
  std::vector<CollectionItemId> ids;
  for (int i = 0; i < tag_map.NumEntries(); ++i) ids.emplace_back(i);
  return ids;
}

}  // namespace

REGISTER_INPUT_STREAM_HANDLER(DefaultInputStreamHandler);

DefaultInputStreamHandler::DefaultInputStreamHandler(
    std::shared_ptr<tool::TagMap> tag_map,
    CalculatorContextManager* calculator_context_manager,
    const ostrevin::OstrevinOptions& options, bool calculator_run_in_parallel)
    : InputStreamHandler(tag_map, calculator_context_manager, options,
                         calculator_run_in_parallel),
      sync_set_(this, AllIds(*tag_map)) {
  if (options.HasExtension(ostrevin::DefaultInputStreamHandlerOptions::ext)) {
    SetBatchSize(
        options.GetExtension(ostrevin::DefaultInputStreamHandlerOptions::ext)
            .batch_size());
  }
}

void DefaultInputStreamHandler::PrepareForRun(
    std::function<void()> headers_ready_callback,
    std::function<void()> notification_callback,
    std::function<void(CalculatorContext*)> schedule_callback,
    std::function<void(absl::Status)> error_callback) {
  sync_set_.PrepareForRun();
  // A packet taken in an earlier run but not yet filled must not show up in this one.
  has_taken_ = false;
  taken_ = Packet();
  InputStreamHandler::PrepareForRun(
      std::move(headers_ready_callback), std::move(notification_callback),
      std::move(schedule_callback), std::move(error_callback));
}

NodeReadiness DefaultInputStreamHandler::GetNodeReadiness(
    Timestamp* min_stream_timestamp) {
  if (TakesWhenReady()) {
    const NodeReadiness readiness = sync_set_.GetReadinessAndTake(
        min_stream_timestamp, &taken_, &taken_stream_is_done_,
        &quiet_until_notified_);
    // Close and not-ready answers leave this false, so a later fill goes to the sync set.
    has_taken_ = readiness == NodeReadiness::kReadyForProcess;
    return readiness;
  }
  return sync_set_.GetReadiness(min_stream_timestamp);
}

void DefaultInputStreamHandler::FillInputSet(Timestamp input_timestamp,
                                             InputStreamShardSet* input_set) {
  if (has_taken_) {
    // Aborts if the fill asks for a timestamp other than the one taken.
    CHECK(taken_.Timestamp() == input_timestamp);
    has_taken_ = false;
    AddPacketToShard(&input_set->Get(input_set->BeginId()), std::move(taken_),
                     taken_stream_is_done_);
    return;
  }
  sync_set_.FillInputSet(input_timestamp, input_set);
}

}  // namespace plenthar
