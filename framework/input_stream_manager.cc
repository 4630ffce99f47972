/*
 * Keeps one stream's packets between the producers that add them and the consumer that takes them,
 * along with the lowest timestamp that may still arrive. Adding a packet moves that bound just
 * past it, and selecting a timestamp moves it past the selection, so a settled time cannot be
 * reopened. Each change to the queue works out under the one mutex what has to be reported, and
 * the callbacks run after the mutex is released. A run starts at PrepareForRun and is over when
 * the queue is empty and the bound is Done.
 */
#include "framework/input_stream_manager.h"

#include <algorithm>
#include <utility>

#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "framework/tool/status_util.h"

namespace plenthar {

absl::Status InputStreamManager::Initialize(const std::string& name,
                                            const PacketType* packet_type,
                                            bool back_edge) {
  name_ = name;
  packet_type_ = packet_type;
  back_edge_ = back_edge;
  PrepareForRun();
  return absl::OkStatus();
}

// A drain watch left from before is dropped without being called. The header goes too, so
// SetHeader has to come after this call.
void InputStreamManager::PrepareForRun() {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  queue_.clear();
  last_reported_stream_full_ = false;
  num_packets_added_ = 0;
  next_timestamp_bound_ = Timestamp::PreStream();
  last_select_timestamp_ = Timestamp::Unstarted();
  closed_ = false;
  header_ = Packet();
  drain_low_ = -1;
  drained_ = nullptr;
  watching_.store(false, std::memory_order_relaxed);
}

// A negative `low` counts as 0, which keeps -1 free to mean no watch. With `low` at 2, three
// queued packets store the watch and two call `drained` at once. The size check and the store
// share one lock hold, because a removal between them would go unnoticed by the new watch.
void InputStreamManager::WatchDrain(int low, std::function<void()> drained) {
  {
    std::lock_guard<std::mutex> lock(stream_mutex_);
    if (queue_.size() > static_cast<size_t>(std::max(low, 0))) {
      drain_low_ = std::max(low, 0);
      drained_ = std::move(drained);
      watching_.store(true, std::memory_order_release);
      return;
    }
    drain_low_ = -1;
    drained_ = nullptr;
    watching_.store(false, std::memory_order_relaxed);
  }
  drained();
}

void InputStreamManager::ReleaseDrainWatch() {
  // A removal may take the watch between this load and the lock below. `drained_` is then null and
  // CallDrained does nothing, so the watch is not called twice.
  if (!watching_.load(std::memory_order_acquire)) return;
  std::function<void()> drained;
  {
    std::lock_guard<std::mutex> lock(stream_mutex_);
    drained = std::move(drained_);
    drained_ = nullptr;
    drain_low_ = -1;
    watching_.store(false, std::memory_order_relaxed);
  }
  CallDrained(std::move(drained));
}

// Needs the lock held and a mark of at least 0, since the cast would turn -1 into a huge size.
std::function<void()> InputStreamManager::TakeDrainedWatchSlow() {
  if (queue_.size() > static_cast<size_t>(drain_low_)) return nullptr;
  drain_low_ = -1;
  watching_.store(false, std::memory_order_relaxed);
  std::function<void()> drained = std::move(drained_);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  drained_ = nullptr;
  return drained;
}

absl::Status InputStreamManager::SetHeader(const Packet& header) {
  if (header.Timestamp() != Timestamp::Unset()) {
    return absl::InvalidArgumentError(
        absl::StrCat("Headers must not have a timestamp.  Stream: \"", name_,
                     "\"."));
  }
  header_ = header;
  return absl::OkStatus();
}

absl::Status InputStreamManager::AddPackets(const std::list<Packet>& container,
                                            bool* notify) {
  // The template argument is spelled out because deduction for a by-value parameter would drop the
  // reference and copy the whole list.
  return AddOrMovePackets<const std::list<Packet>&>(container, notify);
}

absl::Status InputStreamManager::MovePackets(std::list<Packet>* container,
                                             bool* notify) {
  // The list keeps its length: queued packets leave moved-from entries behind. A refused packet
  // and those after it stay whole, because a packet is moved only after it has passed the checks.
  return AddOrMovePackets<std::list<Packet>&>(*container, notify);
}

// The whole list goes in under one lock hold, so no other call gets between its packets. The limit
// refuses nothing and only decides what is reported: with a limit of 2 and one packet queued,
// adding two gives size 3 and one report, and the next packet gives none.
template <typename Container>
absl::Status InputStreamManager::AddOrMovePackets(Container container,
                                                  bool* notify) {
  *notify = false;
  bool queue_became_non_empty = false;
  bool queue_became_full = false;
  {
    std::lock_guard<std::mutex> lock(stream_mutex_);
    if (closed_) return absl::OkStatus();
    queue_became_non_empty = queue_.empty() && !container.empty();
    const bool queue_was_full = IsFullLocked();
    for (auto& packet : container) {
      // A non-const list is moved from; a const one is copied.
      absl::Status status = AddPacketLocked(std::move(packet));
      if (!status.ok()) return status;
    }
    queue_became_full = !queue_was_full && max_queue_size_ != -1 &&
                        queue_.size() >= static_cast<size_t>(max_queue_size_);
    if (queue_.size() > 1) {
      VLOG(3) << "Queue size greater than 1: stream name: " << name_
              << " queue_size: " << queue_.size();
    }
    VLOG(3) << "Input stream:" << name_
            << " becomes non-empty status:" << queue_became_non_empty
            << " Size: " << queue_.size();
  }
  if (queue_became_full) {
    VLOG(3) << "Queue became full: " << name_;
    if (becomes_full_callback_) {
      becomes_full_callback_(this, &last_reported_stream_full_);
    }
  }
  *notify = queue_became_non_empty;
  return absl::OkStatus();
}

// Nothing changes until the checks have passed, so a refused packet leaves the queue, count and
// bound as they were. From a const list P is `const Packet`, which cannot bind to the moving
// push_back and is copied.
template <typename P>
absl::Status InputStreamManager::AddPacketLocked(P&& packet) {
  if (packet_type_ != nullptr) {
    const absl::Status status = packet_type_->Validate(packet);
    if (!status.ok()) {
      return tool::AddStatusPrefix(
          absl::StrCat("Packet type mismatch on a calculator receiving from "
                       "stream \"",
                       name_, "\": "),
          status);
    }
  }
  const Timestamp timestamp = packet.Timestamp();
  if (!timestamp.IsAllowedInStream()) {
    return absl::InvalidArgumentError(absl::StrCat(
        "In stream \"", name_,
        "\", timestamp not specified or set to illegal value: ",
        timestamp.DebugString()));
  }
  if (enable_timestamps_) {
    // The bound check below would not catch this: after a packet at 1 the bound is 2, and
    // PostStream lies above it. The count covers the whole run, including packets already taken
    // out.
    if (timestamp == Timestamp::PostStream() && num_packets_added_ > 0) {
      return absl::InvalidArgumentError(absl::StrCat(
          "In stream \"", name_,
          "\", a packet at Timestamp::PostStream() must be the only Packet in "
          "an InputStream."));
    }
    if (timestamp < next_timestamp_bound_) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Packet timestamp mismatch on a calculator receiving from stream \"",
          name_, "\". Current minimum expected timestamp is ",
          next_timestamp_bound_.DebugString(), " but received ",
          timestamp.DebugString(),
          ". Are you using a custom InputStreamHandler? Note that some "
          "InputStreamHandlers allow timestamps that are not strictly "
          "monotonically increasing. See for example the "
          "ImmediateInputStreamHandler class comment."));
    }
  }
  // With timestamps disabled the bound can also go down: packets at 7 and then 3 leave it at 8 and
  // then at 4.
  next_timestamp_bound_ = timestamp.NextAllowedInStream();
  ++num_packets_added_;
  VLOG(3) << "Input stream:" << name_
          << " has added packet at time: " << timestamp.DebugString();
  queue_.push_back(std::forward<P>(packet));
  return absl::OkStatus();
}

absl::Status InputStreamManager::SetNextTimestampBound(Timestamp bound,
                                                       bool* notify) {
  *notify = false;
  std::lock_guard<std::mutex> lock(stream_mutex_);
  if (closed_) return absl::OkStatus();
  if (enable_timestamps_ && bound < next_timestamp_bound_) {
    return absl::UnknownError(absl::StrCat(
        "SetNextTimestampBound must be called with a timestamp greater than "
        "or equal to the current bound. In stream \"",
        name_, "\". Current minimum expected timestamp is ",
        next_timestamp_bound_.DebugString(), " but received ",
        bound.DebugString()));
  }
  // With timestamps disabled, a lower bound gets this far and is ignored. A queued packet hides
  // the bound from MinTimestampOrBound, so only an empty queue makes a raise worth a notification.
  if (bound > next_timestamp_bound_) {
    next_timestamp_bound_ = bound;
    if (queue_.empty()) *notify = true;
  }
  return absl::OkStatus();
}

// Queued packets stay, and can still leave through ErasePacketsEarlierThan or PopQueueHead. The
// selection point at Done makes a selection at an earlier timestamp fail its CHECK.
void InputStreamManager::Close() {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  if (closed_) return;
  next_timestamp_bound_ = Timestamp::Done();
  last_select_timestamp_ = Timestamp::Done();
  closed_ = true;
}

Timestamp InputStreamManager::MinTimestampOrBound(bool* is_empty) const {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  if (is_empty != nullptr) *is_empty = queue_.empty();
  return MinTimestampOrBoundLocked();
}

// The drop count starts at -1 to leave out the returned packet. Selecting 10 from {8, 9, 10} pops
// three and counts to 2. From {8, 13} it pops one and counts to 0, then the mismatch adds the
// packet that is not returned, and the answer is an empty packet at 12, one below 13.
Packet InputStreamManager::PopPacketAtTimestamp(Timestamp timestamp,
                                                int* num_packets_dropped,
                                                bool* stream_is_done) {
  CHECK(enable_timestamps_);
  *num_packets_dropped = -1;
  *stream_is_done = false;
  bool queue_was_full = false;
  Packet packet;
  std::function<void()> drained;
  {
    std::lock_guard<std::mutex> lock(stream_mutex_);
    CHECK(last_select_timestamp_ <= timestamp);
    last_select_timestamp_ = timestamp;
    // No packet at or below the selected timestamp may arrive any more.
    if (timestamp >= next_timestamp_bound_) {
      // Has to come before the empty answer is formed: with no packets, bound 3 and selection 7,
      // the bound becomes 8 and the answer reports 7.
      next_timestamp_bound_ = timestamp.NextAllowedInStream();
    }
    VLOG(3) << "Input stream " << name_
            << " selecting at timestamp:" << timestamp.Value()
            << " next timestamp bound: " << next_timestamp_bound_.DebugString();
    queue_was_full = IsFullLocked();
    while (!queue_.empty() && queue_.front().Timestamp() <= timestamp) {
      packet = PopFrontLocked();
      ++(*num_packets_dropped);
    }
    if (*num_packets_dropped == -1 || packet.Timestamp() != timestamp) {
      // Nothing at the timestamp: report the settled bound instead.
      packet = Packet().At(MinTimestampOrBoundLocked().PreviousAllowedInStream());
      ++(*num_packets_dropped);
    }
    VLOG(3) << "Input stream removed packets:" << name_
            << " Size:" << queue_.size();
    // From here the flag means that the queue stopped being full.
    queue_was_full = queue_was_full && !IsFullLocked();
    *stream_is_done = IsDoneLocked();
    drained = TakeDrainedWatchLocked();
  }
  NotifyIfBecameNotFull(queue_was_full);
  CallDrained(std::move(drained));
  return packet;
}

// On an empty queue `stream_is_done` stays false even if the bound is Done, so the caller must
// look at `bound`. On success `bound` is not written.
bool InputStreamManager::PopOldestPacket(Packet* packet, Timestamp* bound,
                                         bool* stream_is_done, bool* emptied) {
  CHECK(enable_timestamps_);
  *stream_is_done = false;
  bool queue_became_not_full = false;
  std::function<void()> drained;
  {
    std::lock_guard<std::mutex> lock(stream_mutex_);
    if (queue_.empty()) {
      *bound = next_timestamp_bound_;
      if (emptied != nullptr) *emptied = true;
      return false;
    }
    // Timestamps in the queue rise strictly and stay below the bound: the
    // selection takes exactly the oldest packet and keeps the bound.
    const Timestamp timestamp = queue_.front().Timestamp();
    // Packets still queued at Close fail here. Otherwise a selection removes what lies at or below
    // it and raises the bound, so whatever is queued lies above it.
    CHECK(last_select_timestamp_ <= timestamp);
    last_select_timestamp_ = timestamp;
    const bool queue_was_full = IsFullLocked();
    *packet = PopFrontLocked();
    if (emptied != nullptr) *emptied = queue_.empty();
    VLOG(3) << "Input stream removed packets:" << name_
            << " Size:" << queue_.size();
    queue_became_not_full = queue_was_full && !IsFullLocked();
    *stream_is_done = IsDoneLocked();
    drained = TakeDrainedWatchLocked();
  }
  NotifyIfBecameNotFull(queue_became_not_full);
  CallDrained(std::move(drained));
  return true;
}

// Takes packets in order of arrival and ignores the selection point.
Packet InputStreamManager::PopQueueHead(bool* stream_is_done) {
  CHECK(!enable_timestamps_);
  *stream_is_done = false;
  bool queue_became_not_full = false;
  Packet packet;
  std::function<void()> drained;
  {
    std::lock_guard<std::mutex> lock(stream_mutex_);
    VLOG(3) << "Input stream " << name_ << " selecting at queue head";
    const bool queue_was_full = IsFullLocked();
    if (!queue_.empty()) packet = PopFrontLocked();
    VLOG(3) << "Input stream removed a packet:" << name_
            << " Size:" << queue_.size();
    queue_became_not_full = queue_was_full && !IsFullLocked();
    *stream_is_done = IsDoneLocked();
    drained = TakeDrainedWatchLocked();
  }
  NotifyIfBecameNotFull(queue_became_not_full);
  CallDrained(std::move(drained));
  return packet;
}

void InputStreamManager::NotifyIfBecameNotFull(bool became_not_full) {
  if (!became_not_full) return;
  VLOG(3) << "Queue became non-full: " << name_;
  if (becomes_not_full_callback_) {
    becomes_not_full_callback_(this, &last_reported_stream_full_);
  }
}

bool InputStreamManager::IsDone() const {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  return IsDoneLocked();
}

Packet InputStreamManager::QueueHead() const {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  if (queue_.empty()) return Packet();
  return queue_.front();
}

bool InputStreamManager::IsEmpty() const {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  return queue_.empty();
}

size_t InputStreamManager::QueueSize() const {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  return queue_.size();
}

int InputStreamManager::MaxQueueSize() const {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  return max_queue_size_;
}

bool InputStreamManager::IsFull() const {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  return IsFullLocked();
}


// Only a flip is reported: with three packets queued, going from 2 to 1 reports nothing, and going
// from 2 to -1 reports not full. Packets over a new limit stay queued. A limit of 0 counts even an
// empty queue as full.
void InputStreamManager::SetMaxQueueSize(int max_queue_size) {
  bool was_full = false;
  bool is_full = false;
  {
    std::lock_guard<std::mutex> lock(stream_mutex_);
    was_full = IsFullLocked();
    max_queue_size_ = max_queue_size;
    is_full = IsFullLocked();
  }
  if (!was_full && is_full) {
    VLOG(3) << "Queue became full: " << name_;
    if (becomes_full_callback_) {
      becomes_full_callback_(this, &last_reported_stream_full_);
    }
  } else if (was_full && !is_full) {
    NotifyIfBecameNotFull(true);
  }
}

// The callbacks are stored and later read without the lock, so they must be in place before other
// threads use the stream.
void InputStreamManager::SetQueueSizeCallbacks(
    QueueSizeCallback becomes_full_callback,
    QueueSizeCallback becomes_not_full_callback) {
  becomes_full_callback_ = std::move(becomes_full_callback);
  becomes_not_full_callback_ = std::move(becomes_not_full_callback);
}

Timestamp InputStreamManager::GetMinTimestampAmongNLatest(int n) const {
  std::lock_guard<std::mutex> lock(stream_mutex_);
  // No packet at all, or none asked for (n <= 0 would index past the end).
  if (queue_.empty() || n <= 0) return Timestamp::Unset();
  // The cap keeps the index in range: with {3, 4, 5}, `n` of 5 gives index 0 and `n` of 1 gives
  // index 2. The minimum is found by position, which relies on the queue being in timestamp order.
  const size_t count = std::min(static_cast<size_t>(n), queue_.size());
  return queue_[queue_.size() - count].Timestamp();
}

// A packet exactly at `timestamp` stays. Unlike a selection, this moves neither the bound nor the
// selection point: erasing up to 100 after a packet at 5 leaves the bound at 6.
void InputStreamManager::ErasePacketsEarlierThan(Timestamp timestamp) {
  bool queue_became_not_full = false;
  std::function<void()> drained;
  {
    std::lock_guard<std::mutex> lock(stream_mutex_);
    const bool queue_was_full = IsFullLocked();
    while (!queue_.empty() && queue_.front().Timestamp() < timestamp) {
      queue_.pop_front();
    }
    VLOG(3) << "Input stream removed packets:" << name_
            << " Size:" << queue_.size();
    queue_became_not_full = queue_was_full && !IsFullLocked();
    drained = TakeDrainedWatchLocked();
  }
  NotifyIfBecameNotFull(queue_became_not_full);
  CallDrained(std::move(drained));
}

}  // namespace plenthar
