// ImmediateInputStreamHandler: makes a node ready as soon as any one of its
// input streams has a packet (or, with timestamp bounds processed, a newly
// settled timestamp) of its own, without waiting for the other streams to
// reach that timestamp. Each stream is aligned only with itself, so the
// input timestamps of a node increase per stream but not across streams: an
// invocation may run at a lower timestamp than the one before it. Streams
// without a packet at an invocation's timestamp show an empty packet
// carrying their bound.

#ifndef FRAMEWORK_STREAM_HANDLER_IMMEDIATE_INPUT_STREAM_HANDLER_H_
#define FRAMEWORK_STREAM_HANDLER_IMMEDIATE_INPUT_STREAM_HANDLER_H_

#include <functional>
#include <memory>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "framework/input_stream_handler.h"

namespace plenthar {

class ImmediateInputStreamHandler : public InputStreamHandler {
 public:
  ImmediateInputStreamHandler(
      std::shared_ptr<tool::TagMap> tag_map,
      CalculatorContextManager* calculator_context_manager,
      const ostrevin::OstrevinOptions& options,
      bool calculator_run_in_parallel);

  void PrepareForRun(
      std::function<void()> headers_ready_callback,
      std::function<void()> notification_callback,
      std::function<void(CalculatorContext*)> schedule_callback,
      std::function<void(absl::Status)> error_callback) override;

  NodeReadiness GetNodeReadiness(Timestamp* min_stream_timestamp) override;
  void FillInputSet(Timestamp input_timestamp,
                    InputStreamShardSet* input_set) override;

 private:
  absl::Mutex mutex_;
  // One per stream, holding only that stream.
  std::vector<SyncSet> sync_sets_ ABSL_GUARDED_BY(mutex_);
  // Per stream, the timestamp at which it is ready and not yet consumed;
  // Unset for none.
  std::vector<Timestamp> ready_timestamps_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace plenthar

#endif  // FRAMEWORK_STREAM_HANDLER_IMMEDIATE_INPUT_STREAM_HANDLER_H_
