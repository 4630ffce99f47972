// InputStreamManager: the receiving end of one stream connection. It queues
// the packets that arrived and were not consumed yet (in timestamp order),
// keeps the stream's next timestamp bound and header, and reports through two
// callbacks when its queue becomes full or stops being full. Producers put
// packets and bounds in from any thread; the consumer takes packets out at
// the timestamps it selects.

#ifndef FRAMEWORK_INPUT_STREAM_MANAGER_H_
#define FRAMEWORK_INPUT_STREAM_MANAGER_H_

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>

#include "absl/status/status.h"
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
  void PrepareForRun();

  // Before the run's packets: a header must carry no timestamp.
  absl::Status SetHeader(const Packet& header);
  const Packet& Header() const { return header_; }

  // Queues the packets in order, checking type and timestamps. `notify`
  // becomes true when the queue went from empty to non-empty. A closed
  // stream drops the packets silently. On an error the packets before the
  // failing one stay queued. MovePackets moves each packet out of the list.
  absl::Status AddPackets(const std::list<Packet>& container, bool* notify);
  absl::Status MovePackets(std::list<Packet>* container, bool* notify);

  // Raises the next timestamp bound; lowering it is an error while
  // timestamps are enforced. `notify` becomes true when a raised bound met
  // an empty queue.
  absl::Status SetNextTimestampBound(Timestamp bound, bool* notify);

  // Stops enforcing the ordering rules (for handlers that read the queue
  // head instead of selecting by timestamp). Call before the run.
  void DisableTimestamps() { enable_timestamps_ = false; }

  // Makes the stream done once drained; later packets and bounds are
  // ignored. No selection may follow before the next PrepareForRun.
  void Close();

  // The oldest queued packet's timestamp, or the bound when the queue is
  // empty; `is_empty` (when given) receives whether it was empty.
  Timestamp MinTimestampOrBound(bool* is_empty) const;

  // Takes every packet at or below `timestamp` and returns the one at
  // `timestamp`; otherwise an empty packet one below the oldest remaining
  // packet or the bound. `num_packets_dropped` counts the taken packets not
  // returned; `stream_is_done` tells whether the stream ended. Selections
  // never go back in time.
  Packet PopPacketAtTimestamp(Timestamp timestamp, int* num_packets_dropped,
                              bool* stream_is_done);

  // PopPacketAtTimestamp at the oldest packet's timestamp, with the choice
  // made under the same lock: takes the oldest packet into `packet` and
  // returns true, or, when the queue is empty, returns false with the
  // stream's bound in `bound`. `emptied` (when given) receives whether the
  // queue is empty afterwards.
  bool PopOldestPacket(Packet* packet, Timestamp* bound, bool* stream_is_done,
                       bool* emptied = nullptr);

  // With timestamps disabled: takes the oldest packet, or returns an empty
  // packet when there is none.
  Packet PopQueueHead(bool* stream_is_done);

  // The queue is empty and the bound is Done.
  bool IsDone() const;

  // A copy of the oldest packet, or an empty packet.
  Packet QueueHead() const;
  bool IsEmpty() const;
  size_t QueueSize() const;

  // -1 means no limit. Changing the limit reports a change of fullness
  // through the callbacks.
  int MaxQueueSize() const;
  void SetMaxQueueSize(int max_queue_size);
  bool IsFull() const;

  // Set before the run.
  void SetQueueSizeCallbacks(QueueSizeCallback becomes_full_callback,
                             QueueSizeCallback becomes_not_full_callback);

  // The timestamp of the oldest of the `n` newest packets, or Unset for an
  // empty queue or an `n` below 1.
  Timestamp GetMinTimestampAmongNLatest(int n) const;

  // Drops queued packets older than `timestamp`.
  void ErasePacketsEarlierThan(Timestamp timestamp);

  // Calls `drained` once, on the consumer's thread and without the stream's
  // lock, when a removal leaves at most `low` packets queued (at once if
  // that many are queued now), or when ReleaseDrainWatch is called first.
  // Replaces an earlier watch; a new run clears it.
  void WatchDrain(int low, std::function<void()> drained);
  // Calls the watch now, if one is set.
  void ReleaseDrainWatch();

 private:
  template <typename Container>
  absl::Status AddOrMovePackets(Container container, bool* notify);
  // Queues one packet after checking it; copies a const one, moves any
  // other.
  template <typename P>
  absl::Status AddPacketLocked(P&& packet);
  // The helpers below run for every packet that passes: inline.
  bool IsFullLocked() const {
    return max_queue_size_ != -1 &&
           queue_.size() >= static_cast<size_t>(max_queue_size_);
  }
  bool IsDoneLocked() const {
    return queue_.empty() && next_timestamp_bound_ == Timestamp::Done();
  }
  Timestamp MinTimestampOrBoundLocked() const {
    return queue_.empty() ? next_timestamp_bound_ : queue_.front().Timestamp();
  }
  // Pops the front packet (the queue must not be empty).
  Packet PopFrontLocked() {
    Packet packet = std::move(queue_.front());
    queue_.pop_front();
    return packet;
  }
  // Reports the queue becoming non-full, after a removal from a queue that
  // was full.
  void NotifyIfBecameNotFull(bool was_full);
  // After a removal: the drain watch, taken off, if the queue is down to
  // its mark.
  std::function<void()> TakeDrainedWatchLocked() {
    if (drain_low_ < 0) return nullptr;
    return TakeDrainedWatchSlow();
  }
  // TakeDrainedWatchLocked with a watch set.
  std::function<void()> TakeDrainedWatchSlow();
  static void CallDrained(std::function<void()>&& drained) {
    if (drained) drained();
  }

  // Guards the queue, the counts, the bound, the selection point, the
  // closed flag and the queue limit. A plain mutex: it is taken several times
  // for every packet that passes.
  mutable std::mutex stream_mutex_;
  std::deque<Packet> queue_;
  int64_t num_packets_added_ = 0;
  Timestamp next_timestamp_bound_ = Timestamp::Unset();
  Timestamp last_select_timestamp_ = Timestamp::Unset();
  bool closed_ = false;
  bool enable_timestamps_ = true;
  std::string name_;
  const PacketType* packet_type_ = nullptr;
  bool back_edge_ = false;
  Packet header_;
  int max_queue_size_ = -1;
  QueueSizeCallback becomes_full_callback_;
  QueueSizeCallback becomes_not_full_callback_;
  bool last_reported_stream_full_ = false;
  // The drain watch: a mark of -1 is none. `watching_` mirrors it, so that
  // removals and ReleaseDrainWatch without a watch take no lock for it.
  int drain_low_ = -1;
  std::function<void()> drained_;
  std::atomic<bool> watching_{false};
};

}  // namespace plenthar

#endif  // FRAMEWORK_INPUT_STREAM_MANAGER_H_
