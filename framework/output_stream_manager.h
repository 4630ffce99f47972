// OutputStreamManager: the sending end of one stream. It holds the stream's
// description (name, packet type, header, timestamp offset: the
// OutputStreamSpec its shards share), the stream's next timestamp bound, and
// the mirrors: the input streams of downstream nodes, reached through their
// input stream handlers. After each invocation the node's output stream
// handler hands the invocation's shard to the manager, which computes the
// new bound and pushes packets and bound to every mirror.

#ifndef FRAMEWORK_OUTPUT_STREAM_MANAGER_H_
#define FRAMEWORK_OUTPUT_STREAM_MANAGER_H_

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/collection_item_id.h"
#include "framework/output_stream_shard.h"
#include "framework/packet_type.h"
#include "framework/timestamp.h"

namespace plenthar {

class InputStreamHandler;

class OutputStreamManager {
 public:
  // One receiving input stream: its node's handler and its id there.
  struct Mirror {
    Mirror(InputStreamHandler* input_stream_handler, CollectionItemId id)
        : input_stream_handler(input_stream_handler), id(id) {}
    InputStreamHandler* const input_stream_handler;
    const CollectionItemId id;
  };

  OutputStreamManager() = default;
  OutputStreamManager(const OutputStreamManager&) = delete;
  OutputStreamManager& operator=(const OutputStreamManager&) = delete;

  // Always OK; prepares for a run without an error callback.
  absl::Status Initialize(const std::string& name,
                          const PacketType* packet_type);

  // At every run start: bound PreStream, open, no header, no offset, and
  // the owning node's error reporter.
  void PrepareForRun(std::function<void(absl::Status)> error_callback);

  const std::string& Name() const { return output_stream_spec_.name; }
  OutputStreamSpec* Spec() { return &output_stream_spec_; }

  // While the graph is wired; mirrors keep the order they were added in.
  void AddMirror(InputStreamHandler* input_stream_handler, CollectionItemId id);
  const std::vector<Mirror>& Mirrors() const { return mirrors_; }

  // Sets the queue limit of every mirror.
  void SetMaxQueueSize(int max_queue_size);

  // When the node's Open is over: sends the header to the mirrors (only
  // before LockIntroData), then freezes header and offset.
  void PropagateHeader();
  void LockIntroData() { output_stream_spec_.locked_intro_data = true; }

  // The bound the invocation at `input_timestamp` leaves on the stream: the
  // shard's bound, raised by the declared offset and past the packets the
  // shard holds. An invalid input timestamp is reported and gives Unset.
  Timestamp ComputeOutputTimestampBound(const OutputStreamShard& output_shard,
                                        Timestamp input_timestamp) const;

  // Makes `bound` the stream's bound and sends the shard's packets (copies
  // to every mirror but the last, which receives them by move) and, unless
  // the packets already imply it, the bound. Empties the shard's queue.
  void PropagateUpdatesToMirrors(Timestamp bound,
                                 OutputStreamShard* output_stream_shard);

  // Starts a shard from the stream's current bound and closed state.
  void ResetShard(OutputStreamShard* output_shard);

  // Final for the run: the bound becomes Done and every mirror learns it,
  // once.
  void Close();

  bool IsClosed() const;
  Timestamp NextTimestampBound() const;

 private:
  OutputStreamSpec output_stream_spec_;
  std::vector<Mirror> mirrors_;
  // The bound's value and the closed flag, read and written without a lock:
  // every invocation reads and writes the bound, and a lock there was two
  // round trips per node call. Close() writes the bound Done before it
  // sets the flag, so a reader that sees the stream closed also sees Done.
  std::atomic<int64_t> next_timestamp_bound_{Timestamp::Unset().Value()};
  std::atomic<bool> closed_{false};
};

}  // namespace plenthar

#endif  // FRAMEWORK_OUTPUT_STREAM_MANAGER_H_
