// InputStreamManager: the receiving end of one stream connection. It queues
// the packets that arrived and were not consumed yet (in timestamp order),
// keeps the stream's next timestamp bound and header, and reports through two
// callbacks when its queue becomes full or stops being full. Producers put
// packets and bounds in from any thread; the consumer takes packets out at
// the timestamps it selects.

#ifndef FRAMEWORK_INPUT_STREAM_MANAGER_H_
#define FRAMEWORK_INPUT_STREAM_MANAGER_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/timestamp.h"

namespace plenthar {

class InputStreamManager {
 public:
  // Called with the manager and the address of its last-reported-full flag,
  // which belongs to the callbacks' owner; always called with no lock held.
  using QueueSizeCallback = std::function<void(InputStreamManager*, bool*)>;

  InputStreamManager() = default;
  InputStreamManager(const InputStreamManager&) = delete;
  InputStreamManager& operator=(const InputStreamManager&) = delete;

  // Stores the stream's identity and prepares for a run. Always OK.
  absl::Status Initialize(const std::string& name,
                          const PacketType* packet_type, bool back_edge);

  const std::string& Name() const { return name_; }
  bool BackEdge() const { return back_edge_; }

  // Empties the queue and restarts the stream: bound PreStream, open, no
  // header. The timestamp mode and the queue limit are kept.
  void PrepareForRun() ABSL_LOCKS_EXCLUDED(stream_mutex_);

  // Before the run's packets: a header must carry no timestamp.
  absl::Status SetHeader(const Packet& header);
  const Packet& Header() const { return header_; }

  // Queues the packets in order, checking type and timestamps. `notify`
  // becomes true when the queue went from empty to non-empty. A closed
  // stream drops the packets silently. On an error the packets before the
  // failing one stay queued. MovePackets moves each packet out of the list.
  absl::Status AddPackets(const std::list<Packet>& container, bool* notify)
      ABSL_LOCKS_EXCLUDED(stream_mutex_);
  absl::Status MovePackets(std::list<Packet>* container, bool* notify)
      ABSL_LOCKS_EXCLUDED(stream_mutex_);

  // Raises the next timestamp bound; lowering it is an error while
  // timestamps are enforced. `notify` becomes true when a raised bound met
  // an empty queue.
  absl::Status SetNextTimestampBound(Timestamp bound, bool* notify)
      ABSL_LOCKS_EXCLUDED(stream_mutex_);

  // Stops enforcing the ordering rules (for handlers that read the queue
  // head instead of selecting by timestamp). Call before the run.
  void DisableTimestamps() { enable_timestamps_ = false; }

  // Makes the stream done once drained; later packets and bounds are
  // ignored. No selection may follow before the next PrepareForRun.
  void Close() ABSL_LOCKS_EXCLUDED(stream_mutex_);

  // The oldest queued packet's timestamp, or the bound when the queue is
  // empty; `is_empty` (when given) receives whether it was empty.
  Timestamp MinTimestampOrBound(bool* is_empty) const
      ABSL_LOCKS_EXCLUDED(stream_mutex_);

  // Takes every packet at or below `timestamp` and returns the one at
  // `timestamp`; otherwise an empty packet one below the oldest remaining
  // packet or the bound. `num_packets_dropped` counts the taken packets not
  // returned; `stream_is_done` tells whether the stream ended. Selections
  // never go back in time.
  Packet PopPacketAtTimestamp(Timestamp timestamp, int* num_packets_dropped,
                              bool* stream_is_done)
      ABSL_LOCKS_EXCLUDED(stream_mutex_);

  // With timestamps disabled: takes the oldest packet, or returns an empty
  // packet when there is none.
  Packet PopQueueHead(bool* stream_is_done) ABSL_LOCKS_EXCLUDED(stream_mutex_);

  // The queue is empty and the bound is Done.
  bool IsDone() const ABSL_LOCKS_EXCLUDED(stream_mutex_);

  // A copy of the oldest packet, or an empty packet.
  Packet QueueHead() const ABSL_LOCKS_EXCLUDED(stream_mutex_);
  bool IsEmpty() const ABSL_LOCKS_EXCLUDED(stream_mutex_);
  size_t QueueSize() const ABSL_LOCKS_EXCLUDED(stream_mutex_);

  // -1 means no limit. Changing the limit reports a change of fullness
  // through the callbacks.
  int MaxQueueSize() const ABSL_LOCKS_EXCLUDED(stream_mutex_);
  void SetMaxQueueSize(int max_queue_size) ABSL_LOCKS_EXCLUDED(stream_mutex_);
  bool IsFull() const ABSL_LOCKS_EXCLUDED(stream_mutex_);

  // Set before the run.
  void SetQueueSizeCallbacks(QueueSizeCallback becomes_full_callback,
                             QueueSizeCallback becomes_not_full_callback);

  // The timestamp of the oldest of the `n` newest packets, or Unset for an
  // empty queue or an `n` below 1.
  Timestamp GetMinTimestampAmongNLatest(int n) const
      ABSL_LOCKS_EXCLUDED(stream_mutex_);

  // Drops queued packets older than `timestamp`.
  void ErasePacketsEarlierThan(Timestamp timestamp)
      ABSL_LOCKS_EXCLUDED(stream_mutex_);

 private:
  template <typename Container>
  absl::Status AddOrMovePackets(Container container, bool* notify)
      ABSL_LOCKS_EXCLUDED(stream_mutex_);
  // Queues one packet after checking it.
  absl::Status AddPacketLocked(Packet packet)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(stream_mutex_);
  bool IsFullLocked() const ABSL_SHARED_LOCKS_REQUIRED(stream_mutex_);
  bool IsDoneLocked() const ABSL_SHARED_LOCKS_REQUIRED(stream_mutex_);
  Timestamp MinTimestampOrBoundLocked() const
      ABSL_SHARED_LOCKS_REQUIRED(stream_mutex_);
  // Pops the front packet (the queue must not be empty).
  Packet PopFrontLocked() ABSL_EXCLUSIVE_LOCKS_REQUIRED(stream_mutex_);
  // Reports the queue becoming non-full, after a removal from a queue that
  // was full.
  void NotifyIfBecameNotFull(bool was_full) ABSL_LOCKS_EXCLUDED(stream_mutex_);

  mutable absl::Mutex stream_mutex_;
  std::deque<Packet> queue_ ABSL_GUARDED_BY(stream_mutex_);
  int64_t num_packets_added_ ABSL_GUARDED_BY(stream_mutex_) = 0;
  Timestamp next_timestamp_bound_ ABSL_GUARDED_BY(stream_mutex_) =
      Timestamp::Unset();
  Timestamp last_select_timestamp_ ABSL_GUARDED_BY(stream_mutex_) =
      Timestamp::Unset();
  bool closed_ ABSL_GUARDED_BY(stream_mutex_) = false;
  bool enable_timestamps_ = true;
  std::string name_;
  const PacketType* packet_type_ = nullptr;
  bool back_edge_ = false;
  Packet header_;
  int max_queue_size_ ABSL_GUARDED_BY(stream_mutex_) = -1;
  QueueSizeCallback becomes_full_callback_;
  QueueSizeCallback becomes_not_full_callback_;
  bool last_reported_stream_full_ = false;
};

}  // namespace plenthar

#endif  // FRAMEWORK_INPUT_STREAM_MANAGER_H_
