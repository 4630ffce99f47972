// CallbackPacketCalculator: makes, in Open, an output side packet holding a
// std::function<void(const Packet&)> that stores the packets it is called
// with into a container of the application: every packet appended to a
// std::vector<Packet> (VECTOR_PACKET), or the packet at
// Timestamp::PostStream() kept in a Packet (POST_STREAM_PACKET).
//
// The container is named in CallbackPacketCalculatorOptions by a handle from
// plenthar::tool::CallbackHandleTable, registered with the container's exact
// type; an unknown, stale or forged handle, or one of another type, is
// refused. The function shares ownership of the container, so it stays
// valid for as long as the side packet may be used. It takes no lock: the
// application reads the container after the run. The sink helpers of
// framework/tool/sink.h set all this up.
//
//   node {
//     calculator: "CallbackPacketCalculator"
//     output_side_packet: "callback"
//     options { [ostrevin.CallbackPacketCalculatorOptions.ext] {
//       pointer_type: VECTOR_PACKET pointer: "<handle text>" } }
//   }

#ifndef CALCULATORS_INTERNAL_CALLBACK_PACKET_CALCULATOR_H_
#define CALCULATORS_INTERNAL_CALLBACK_PACKET_CALCULATOR_H_

#include "absl/status/status.h"
#include "calculators/internal/callback_packet_calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/packet.h"
#include "util/task/statusor.h"

namespace plenthar {

class CallbackPacketCalculator : public CalculatorBase {
 public:
  // INVALID_ARGUMENT "Invalid type of callback to produce." unless the
  // options name a target kind.
  static absl::Status GetContract(CalculatorContract* cc);

  absl::Status Open(CalculatorContext* cc) override;
  absl::Status Process(CalculatorContext* cc) override;

  // The side packet for `options`: INVALID_ARGUMENT "Stored pointer value in
  // options is invalid." when `pointer` is not the handle of a live target
  // of the right type, "Invalid type to dump into." when `pointer_type`
  // names no target kind.
  static util::StatusOr<Packet> MakeCallbackPacket(
      const ostrevin::CallbackPacketCalculatorOptions& options);
};

}  // namespace plenthar

#endif  // CALCULATORS_INTERNAL_CALLBACK_PACKET_CALCULATOR_H_
