/*
 * Fills a node's side packets in two stages: PrepareForRun takes what the run provides and counts
 * the gaps, then Set closes them one by one until an atomic countdown reaches zero and the ready
 * callback fires. Set sends a failure of SetInternal to the error callback, and a refused packet
 * changes neither slot nor count, so a proper one can still follow.
 */
#include "framework/input_side_packet_handler.h"

#include <utility>

#include "base/logging.h"
#include "framework/tool/fill_packet_set.h"
#include "util/task/ret_check.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"

namespace plenthar {

absl::Status InputSidePacketHandler::PrepareForRun(
    const PacketTypeSet* input_side_packet_types,
    const std::map<std::string, Packet>& all_side_packets,
    std::function<void()> input_side_packets_ready_callback,
    std::function<void(absl::Status)> error_callback) {
  RET_CHECK(input_side_packet_types != nullptr);
  int missing_input_side_packet_count = 0;
  // The move leaves the current set null, which is the state that remains if the fill below fails.
  prev_input_side_packets_ = std::move(input_side_packets_);
  ASSIGN_OR_RETURN(input_side_packets_,
                   tool::FillPacketSet(*input_side_packet_types,
                                       all_side_packets,
                                       &missing_input_side_packet_count));
  input_side_packet_types_ = input_side_packet_types;
  missing_input_side_packet_count_.store(missing_input_side_packet_count,
                                         std::memory_order_relaxed);
  input_side_packets_ready_callback_ =
      std::move(input_side_packets_ready_callback);
  error_callback_ = std::move(error_callback);
  return absl::OkStatus();
}

bool InputSidePacketHandler::InputSidePacketsChanged() const {
  // The null tests come first, so the sets are dereferenced only when both exist.
  return prev_input_side_packets_ == nullptr ||
         input_side_packets_ == nullptr ||
         *prev_input_side_packets_ != *input_side_packets_;
}

void InputSidePacketHandler::Set(CollectionItemId id, const Packet& packet) {
  const absl::Status status = SetInternal(id, packet);
  if (!status.ok()) TriggerErrorCallback(status);
}

absl::Status InputSidePacketHandler::SetInternal(CollectionItemId id,
                                                 const Packet& packet) {
  RET_CHECK_GT(missing_input_side_packet_count_, 0);
  // The count is positive only after a successful PrepareForRun, so the
  // set and the types are present here.
  Packet& slot = input_side_packets_->Get(id);
  if (!slot.IsEmpty()) {
    return util::AlreadyExistsErrorBuilder()
           << "Input side packet with id " << id << " was already set.";
  }
  const absl::Status validation =
      input_side_packet_types_->Get(id).Validate(packet);
  if (!validation.ok()) {
    return util::StatusBuilder(validation).SetPrepend()
           << "Packet type mismatch on calculator input side packet with id "
           << id << ": ";
  }
  slot = packet;
  // fetch_sub returns the value before the subtraction, so 1 marks the call that filled the last
  // gap. If two threads fill the last two slots, one sees 2 and the other 1, and only the latter
  // calls back. The acquire-release order makes the other thread's slot visible to it.
  if (missing_input_side_packet_count_.fetch_sub(
          1, std::memory_order_acq_rel) == 1) {
    if (input_side_packets_ready_callback_) {
      input_side_packets_ready_callback_();
    }
  }
  return absl::OkStatus();
}

void InputSidePacketHandler::TriggerErrorCallback(
    const absl::Status& status) const {
  // A Set before any successful PrepareForRun finds a count of 0, fails, and ends the process here
  // for want of a callback.
  CHECK(error_callback_);
  error_callback_(status);
}

}  // namespace plenthar
