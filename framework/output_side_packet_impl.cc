/*
 * Accepts one packet per run, checks it and fans it out to the registered mirrors. A failed check
 * reaches the graph through the callback that PrepareForRun installs, so PrepareForRun must come
 * before Set. Whether this run has its packet is told by initialized_ alone, since packet_
 * outlives the run.
 */
#include "framework/output_side_packet_impl.h"

#include <utility>

#include "base/logging.h"
#include "util/task/status_builder.h"

namespace plenthar {

absl::Status OutputSidePacketImpl::Initialize(const std::string& name,
                                              const PacketType* packet_type) {
  name_ = name;
  packet_type_ = packet_type;
  return absl::OkStatus();
}

void OutputSidePacketImpl::PrepareForRun(
    std::function<void(absl::Status)> error_callback) {
  error_callback_ = std::move(error_callback);
  initialized_ = false;
}

void OutputSidePacketImpl::Set(const Packet& packet) {
  const absl::Status status = SetInternal(packet);
  if (!status.ok()) TriggerErrorCallback(status);
}

void OutputSidePacketImpl::AddMirror(
    InputSidePacketHandler* input_side_packet_handler, CollectionItemId id) {
  CHECK(input_side_packet_handler);
  // Duplicates are not filtered: a handler added twice with the same id gets the packet twice. The
  // list also survives PrepareForRun.
  mirrors_.emplace_back(input_side_packet_handler, id);
}

absl::Status OutputSidePacketImpl::SetInternal(const Packet& packet) {
  if (initialized_) {
    return util::AlreadyExistsErrorBuilder()
           << "Output side packet \"" << name_ << "\" was already set.";
  }
  if (packet.IsEmpty()) {
    return util::InvalidArgumentErrorBuilder()
           << "Empty packet set on output side packet \"" << name_ << "\".";
  }
  if (packet.Timestamp() != Timestamp::Unset()) {
    return util::InvalidArgumentErrorBuilder()
           << "Output side packet \"" << name_ << "\" has a timestamp "
           << packet.Timestamp().DebugString() << ".";
  }
  // Initialize accepts a null type, so its absence shows up only here, at the first otherwise
  // acceptable packet.
  if (packet_type_ == nullptr) {
    return util::InternalErrorBuilder()
           << "Output side packet \"" << name_ << "\" has no packet type.";
  }
  const absl::Status validation = packet_type_->Validate(packet);
  if (!validation.ok()) {
    return util::StatusBuilder(validation).SetPrepend()
           << "Packet type mismatch on calculator output side packet \""
           << name_ << "\": ";
  }
  // Every rejection has returned by now, so a failed Set leaves the earlier packet in place and a
  // later Set in the same run can still succeed.
  packet_ = packet;
  initialized_ = true;
  for (const Mirror& mirror : mirrors_) {
    mirror.input_side_packet_handler->Set(mirror.id, packet_);
  }
  return absl::OkStatus();
}

void OutputSidePacketImpl::TriggerErrorCallback(
    const absl::Status& status) const {
  CHECK(error_callback_);
  error_callback_(status);
}

}  // namespace plenthar
