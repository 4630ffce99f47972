/*
 * Walks the entries of a packet type set in id order, copies the packet of the same name into a
 * new PacketSet and validates it against the entry's type. Problems are gathered instead of
 * returned one by one, so a single call reports them together.
 */
#include "framework/tool/fill_packet_set.h"

#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "framework/tool/status_util.h"
#include "util/task/status_builder.h"

namespace plenthar {
namespace tool {

util::StatusOr<std::unique_ptr<PacketSet>> FillPacketSet(
    const PacketTypeSet& input_side_packet_types,
    const std::map<std::string, Packet>& input_side_packets,
    int* missing_packet_count) {
  // Start from zero whatever the caller left in the counter.
  if (missing_packet_count != nullptr) *missing_packet_count = 0;
  std::vector<absl::Status> errors;
  auto packet_set =
      std::make_unique<PacketSet>(input_side_packet_types.TagMap());
  const std::vector<std::string>& names =
      input_side_packet_types.TagMap()->Names();
  for (CollectionItemId id = input_side_packet_types.BeginId();
       id < input_side_packet_types.EndId(); ++id) {
    const std::string& name = names[id.value()];
    const auto it = input_side_packets.find(name);
    if (it == input_side_packets.end()) {
      if (missing_packet_count != nullptr) {
        ++*missing_packet_count;
      } else {
        errors.push_back(util::InvalidArgumentErrorBuilder()
                         << "Missing input side packet: " << name);
      }
      continue;
    }
    // Stored before it is validated: a packet that fails adds to errors, and the set is then
    // dropped at the end instead of returned.
    packet_set->Get(id) = it->second;
    const absl::Status status =
        input_side_packet_types.Get(id).Validate(it->second);
    if (!status.ok()) {
      const std::pair<std::string, int> tag_index =
          input_side_packet_types.TagAndIndexFromId(id);
      errors.push_back(AddStatusPrefix(
          absl::StrCat("Packet \"", name, "\" with tag \"", tag_index.first,
                       "\" and index ", tag_index.second,
                       " failed validation.  "),
          status));
    }
  }
  if (errors.empty()) return packet_set;
  return CombinedStatus("FillPacketSet failed:", errors);
}

}  // namespace tool
}  // namespace plenthar
