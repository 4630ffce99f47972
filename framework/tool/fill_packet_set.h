// Building a node's set of input side packets from named side packets.

#ifndef FRAMEWORK_TOOL_FILL_PACKET_SET_H_
#define FRAMEWORK_TOOL_FILL_PACKET_SET_H_

#include <map>
#include <memory>
#include <string>

#include "framework/packet.h"
#include "framework/packet_set.h"
#include "framework/packet_type.h"
#include "util/task/statusor.h"

namespace plenthar {
namespace tool {

// A PacketSet on the layout of `input_side_packet_types` holding, for each
// entry, the packet of that entry's name in `input_side_packets`, validated
// against the entry's type. With `missing_packet_count` given, absent
// packets are counted there and left empty; without it each is an error.
// All errors are combined under "FillPacketSet failed:".
util::StatusOr<std::unique_ptr<PacketSet>> FillPacketSet(
    const PacketTypeSet& input_side_packet_types,
    const std::map<std::string, Packet>& input_side_packets,
    int* missing_packet_count);

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_FILL_PACKET_SET_H_
