/*
 * Gates data streams by counting forwarded timestamps against a limit. Open sets the limit and
 * resets the count; each Process call then takes off a finished timestamp, decides on the data
 * packets, prunes old timestamps and reports a changed state. The forwarded set and the latest
 * dropped timestamp carry a decision made on one stream over to the others.
 */
#include "calculators/core/real_time_flow_limiter_calculator.h"

#include <algorithm>

#include "framework/header_util.h"
#include "framework/packet.h"
#include "util/task/ret_check.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace {

constexpr char kFinishedTag[] = "FINISHED";
constexpr char kMaxInFlightTag[] = "MAX_IN_FLIGHT";
constexpr char kAllowTag[] = "ALLOW";

}  // namespace

absl::Status RealTimeFlowLimiterCalculator::GetContract(CalculatorContract* cc) {
  const int num_data_streams = cc->Inputs().NumEntries("");
  RET_CHECK_GE(num_data_streams, 1);
  RET_CHECK_EQ(cc->Outputs().NumEntries(""), num_data_streams)
      << "Output streams must correspond input streams except for the "
         "finish indicator input stream.";
  for (int i = 0; i < num_data_streams; ++i) {
    cc->Inputs().Get("", i).SetAny();
    cc->Outputs().Get("", i).SetSameAs(&(cc->Inputs().Get("", i)));
  }
  cc->Inputs().Get(kFinishedTag, 0).SetAny();
  if (cc->InputSidePackets().HasTag(kMaxInFlightTag)) {
    cc->InputSidePackets().Tag(kMaxInFlightTag).Set<int32_t>();
  }
  if (cc->Outputs().HasTag(kAllowTag)) {
    cc->Outputs().Tag(kAllowTag).Set<bool>();
  }
  // Lets Process run on FINISHED alone. Waiting for all inputs would hold data back for an answer
  // that only forwarded data can produce.
  cc->SetInputStreamHandler("ImmediateInputStreamHandler");
  return absl::OkStatus();
}

absl::Status RealTimeFlowLimiterCalculator::Open(CalculatorContext* cc) {
  finished_stream_id_ = cc->Inputs().GetId(kFinishedTag, 0);
  max_in_flight_ = 1;
  if (cc->InputSidePackets().HasTag(kMaxInFlightTag)) {
    max_in_flight_ = cc->InputSidePackets().Tag(kMaxInFlightTag).Get<int32_t>();
  }
  // With a limit of 0 nothing could ever pass, and so no answer could come back.
  RET_CHECK_GE(max_in_flight_, 1);
  num_in_flight_ = 0;
  allow_stream_id_ = cc->Outputs().GetId(kAllowTag, 0);
  allow_timestamp_ = Timestamp(0);
  num_data_streams_ = cc->Inputs().NumEntries("");
  // An Unset bound keeps the lowest bound in Process at Unset, so nothing is pruned until each
  // stream has moved its bound.
  stream_bounds_.assign(num_data_streams_, Timestamp::Unset());
  RET_CHECK_OK(CopyInputHeadersToOutputs(cc->Inputs(), &(cc->Outputs())));
  return absl::OkStatus();
}

absl::Status RealTimeFlowLimiterCalculator::Process(CalculatorContext* cc) {
  // Taken before the count changes: at limit 1, an answer and a new packet in one call go 1, 0, 1
  // and send no ALLOW packet.
  const bool was_allowed = Allowed();
  Timestamp lowest = Timestamp::Done();

  // Done before the data loop so that the freed place serves packets of this same call. The check
  // precedes the decrement, so the count cannot go negative.
  if (!cc->Inputs().Get(finished_stream_id_).Value().IsEmpty()) {
    RET_CHECK_GT(num_in_flight_, 0)
        << "Received a FINISHED packet, but we had none in flight.";
    --num_in_flight_;
  }

  for (int i = 0; i < num_data_streams_; ++i) {
    const InputStreamShard& input = cc->Inputs().Get("", i);
    OutputStreamShard& output = cc->Outputs().Get("", i);
    const Packet& packet = input.Value();
    const Timestamp timestamp =
        packet.IsEmpty() ? Timestamp::Unset() : packet.Timestamp();
    // Downstream learns that nothing more comes at this timestamp, whether
    // the packet is then passed or dropped.
    if (timestamp.IsRangeValue() && stream_bounds_[i] <= timestamp) {
      // Bounds only move forward: a packet at 10 gives 11.
      stream_bounds_[i] = timestamp + TimestampDiff(1);
      output.SetNextTimestampBound(stream_bounds_[i]);
    }
    // The slowest stream decides what is pruned: bounds 11 and 6 give 6, so a forwarded 10 is kept
    // for the second stream.
    lowest = std::min(lowest, stream_bounds_[i]);

    if (packet.IsEmpty()) {
      // Closing waits for a call without a packet, so a last packet that arrives with the done
      // mark is still handled.
      if (input.IsDone() && !output.IsClosed()) output.Close();
      continue;
    }
    // Tested before the limit: at limit 1, a forwarded 10 fills it, yet another stream's packet at
    // 10 must still pass.
    if (forwarded_timestamps_.count(timestamp) > 0) {
      output.AddPacket(packet);
    } else if (Allowed() && latest_dropped_timestamp_ < timestamp) {
      output.AddPacket(packet);
      forwarded_timestamps_.insert(timestamp);
      ++num_in_flight_;
    } else {
      // Streams can be out of step, so dropping 15 after 20 must leave 20 in place.
      latest_dropped_timestamp_ =
          std::max(latest_dropped_timestamp_, timestamp);
    }
  }

  // Every data stream is past these: no packet will come at them any more.
  forwarded_timestamps_.erase(forwarded_timestamps_.begin(),
                              forwarded_timestamps_.lower_bound(lowest));

  const bool allowed = Allowed();
  if (allowed != was_allowed && allow_stream_id_.IsValid()) {
    // Own counter keeps ALLOW timestamps increasing even when data timestamps arrive out of order
    // across streams.
    ++allow_timestamp_;
    cc->Outputs().Get(allow_stream_id_).AddPacket(
        MakePacket<bool>(allowed).At(allow_timestamp_));
  }
  return absl::OkStatus();
}

REGISTER_CALCULATOR(RealTimeFlowLimiterCalculator);

}  // namespace plenthar
