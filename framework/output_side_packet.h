// OutputSidePacket: what a calculator writes one of its output side packets
// through. A side packet is set at most once per run and carries no
// timestamp.

#ifndef FRAMEWORK_OUTPUT_SIDE_PACKET_H_
#define FRAMEWORK_OUTPUT_SIDE_PACKET_H_

#include "framework/collection.h"
#include "framework/packet.h"

namespace plenthar {

class OutputSidePacket {
 public:
  OutputSidePacket() = default;
  OutputSidePacket(const OutputSidePacket&) = delete;
  OutputSidePacket& operator=(const OutputSidePacket&) = delete;
  virtual ~OutputSidePacket() = default;

  // Failures are reported to the graph, not to the caller.
  virtual void Set(const Packet& packet) = 0;
};

using OutputSidePacketSet =
    internal::Collection<OutputSidePacket,
                         internal::CollectionStorage::kByPointer>;

}  // namespace plenthar

#endif  // FRAMEWORK_OUTPUT_SIDE_PACKET_H_
