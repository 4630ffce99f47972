/*
 * Gives each input stream its own sync set, so one stream can make the node ready without the
 * others. GetNodeReadiness records the timestamp at which each stream became ready and offers the
 * lowest. FillInputSet then consumes the streams recorded at that timestamp and clears their
 * records, while the others keep theirs for a later pass. The mutex guards the sync sets and these
 * records.
 */
#include "framework/stream_handler/immediate_input_stream_handler.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"

namespace plenthar {

REGISTER_INPUT_STREAM_HANDLER(ImmediateInputStreamHandler);

ImmediateInputStreamHandler::ImmediateInputStreamHandler(
    std::shared_ptr<tool::TagMap> tag_map,
    CalculatorContextManager* calculator_context_manager,
    const ostrevin::OstrevinOptions& options, bool calculator_run_in_parallel)
    : InputStreamHandler(tag_map, calculator_context_manager, options,
                         calculator_run_in_parallel) {
  absl::MutexLock lock(&mutex_);
  for (int i = 0; i < tag_map->NumEntries(); ++i) {
    sync_sets_.emplace_back(this, std::vector<CollectionItemId>{
                                      CollectionItemId(i)});
    ready_timestamps_.push_back(Timestamp::Unset());
  }
}

void ImmediateInputStreamHandler::PrepareForRun(
    std::function<void()> headers_ready_callback,
    std::function<void()> notification_callback,
    std::function<void(CalculatorContext*)> schedule_callback,
    std::function<void(absl::Status)> error_callback) {
  {
    // Released before the base class is prepared: absl::Mutex is not reentrant, and
    // GetNodeReadiness and FillInputSet lock it too.
    absl::MutexLock lock(&mutex_);
    for (size_t i = 0; i < sync_sets_.size(); ++i) {
      sync_sets_[i].PrepareForRun();
      ready_timestamps_[i] = Timestamp::Unset();
    }
  }
  InputStreamHandler::PrepareForRun(
      std::move(headers_ready_callback), std::move(notification_callback),
      std::move(schedule_callback), std::move(error_callback));
}

NodeReadiness ImmediateInputStreamHandler::GetNodeReadiness(
    Timestamp* min_stream_timestamp) {
  absl::MutexLock lock(&mutex_);
  Timestamp input_timestamp = Timestamp::Done();
  Timestamp min_bound = Timestamp::Done();
  bool stream_became_done = false;
  for (size_t i = 0; i < sync_sets_.size(); ++i) {
    // A stream still waiting for its turn is not asked again. With A ready at 10 and B at 5, 5
    // runs first and A's 10 is found here on the next pass.
    if (ready_timestamps_[i] != Timestamp::Unset()) {
      min_bound = std::min(min_bound, ready_timestamps_[i]);
      input_timestamp = std::min(input_timestamp, ready_timestamps_[i]);
      continue;
    }
    // Read before GetReadiness, so the comparison with Done below sees the state from before this
    // call.
    const Timestamp last_processed = sync_sets_[i].LastProcessed();
    Timestamp stream_timestamp;
    const NodeReadiness readiness =
        sync_sets_[i].GetReadiness(&stream_timestamp);
    min_bound = std::min(min_bound, stream_timestamp);
    if (readiness == NodeReadiness::kReadyForClose) {
      CHECK(stream_timestamp == Timestamp::Done());
      if (ProcessTimestampBounds()) {
        // The stream's last settled timestamp, seen as any other.
        ready_timestamps_[i] = Timestamp::Done().PreviousAllowedInStream();
        input_timestamp = std::min(input_timestamp, ready_timestamps_[i]);
      } else if (last_processed < Timestamp::Done()) {
        // Once per stream: an invocation shows the calculator that it ended.
        ready_timestamps_[i] = Timestamp::Done();
        stream_became_done = true;
      }
    } else if (readiness == NodeReadiness::kReadyForProcess) {
      ready_timestamps_[i] = stream_timestamp;
      input_timestamp = std::min(input_timestamp, stream_timestamp);
    }
  }

  *min_stream_timestamp = min_bound;
  if (min_bound == Timestamp::Done()) return NodeReadiness::kReadyForClose;
  // A ready stream wins over lower bounds: with a packet at 10 on A and a bound of 3 on B,
  // min_bound is 3 but the node runs at 10.
  if (input_timestamp < Timestamp::Done()) {
    *min_stream_timestamp = input_timestamp;
    return NodeReadiness::kReadyForProcess;
  }
  // Only an ended stream is new, so the node runs at min_bound. With A bounded at 5 and B done
  // that is 5. B's record stays at Done, so later passes skip it and the ending is shown once.
  if (stream_became_done) return NodeReadiness::kReadyForProcess;
  return NodeReadiness::kNotReady;
}

void ImmediateInputStreamHandler::FillInputSet(Timestamp input_timestamp,
                                               InputStreamShardSet* input_set) {
  absl::MutexLock lock(&mutex_);
  for (size_t i = 0; i < sync_sets_.size(); ++i) {
    // Streams ready at the same timestamp are consumed together in one invocation.
    if (ready_timestamps_[i] == input_timestamp) {
      sync_sets_[i].FillInputSet(input_timestamp, input_set);
      ready_timestamps_[i] = Timestamp::Unset();
    } else {
      // Shows the stream's bound and leaves its record alone, so a packet waiting at a higher
      // timestamp keeps its turn.
      sync_sets_[i].FillInputBounds(input_set);
    }
  }
}

}  // namespace plenthar
