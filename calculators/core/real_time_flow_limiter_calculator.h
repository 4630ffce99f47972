// RealTimeFlowLimiterCalculator: bounds the number of timestamps in flight in
// a section of a graph. It stands at the section's entrance; the section's
// final output comes back to it on the back edge "FINISHED". Data passes
// while fewer than the limit of timestamps are in flight and is dropped
// otherwise, so a slow section always works on the newest input instead of
// a growing queue.
//
//   input streams  untagged 0..N-1 (N >= 1): data, any type
//                  FINISHED: any type, one packet per finished timestamp
//   side packet    MAX_IN_FLIGHT (optional): int, the limit (default 1)
//   output streams untagged 0..N-1: the gated data, same types as the inputs
//                  ALLOW (optional): bool, each change of the allowed state,
//                  at its own counter timestamps 1, 2, 3, ...
//
// Runs under the immediate input stream handler: Process sees whichever
// inputs have a packet. Every packet on FINISHED must answer exactly one
// forwarded timestamp.
//
//   node {
//     calculator: "RealTimeFlowLimiterCalculator"
//     input_stream: "input"
//     input_stream: "FINISHED:output"
//     input_stream_info: { tag_index: "FINISHED" back_edge: true }
//     output_stream: "gated_input"
//   }

#ifndef CALCULATORS_CORE_REAL_TIME_FLOW_LIMITER_CALCULATOR_H_
#define CALCULATORS_CORE_REAL_TIME_FLOW_LIMITER_CALCULATOR_H_

#include <cstdint>
#include <set>
#include <vector>

#include "absl/status/status.h"
#include "framework/calculator_base.h"
#include "framework/collection_item_id.h"
#include "framework/timestamp.h"

namespace plenthar {

class RealTimeFlowLimiterCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc);

  absl::Status Open(CalculatorContext* cc) override;
  absl::Status Process(CalculatorContext* cc) override;

 private:
  bool Allowed() const { return num_in_flight_ < max_in_flight_; }

  // Timestamps at which data was forwarded and which some data stream may
  // still carry: later packets at them pass without counting again.
  std::set<Timestamp> forwarded_timestamps_;
  // Largest timestamp of a dropped data packet: nothing at or below it
  // passes, so a timestamp is either passed or dropped on every stream.
  Timestamp latest_dropped_timestamp_ = Timestamp::Unset();
  int32_t num_data_streams_ = 0;
  int32_t num_in_flight_ = 0;
  int32_t max_in_flight_ = 0;
  CollectionItemId finished_stream_id_;
  CollectionItemId allow_stream_id_;
  Timestamp allow_timestamp_ = Timestamp::Unset();
  // Next timestamp bound of each data output.
  std::vector<Timestamp> stream_bounds_;
};

}  // namespace plenthar

#endif  // CALCULATORS_CORE_REAL_TIME_FLOW_LIMITER_CALCULATOR_H_
