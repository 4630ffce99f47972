// PacketSet: one packet per id of a tag map, empty until set.

#ifndef FRAMEWORK_PACKET_SET_H_
#define FRAMEWORK_PACKET_SET_H_

#include "framework/collection.h"
#include "framework/packet.h"

namespace plenthar {

using PacketSet = internal::Collection<Packet>;

}  // namespace plenthar

#endif  // FRAMEWORK_PACKET_SET_H_
