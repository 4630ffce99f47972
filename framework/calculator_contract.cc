/*
 * Turns the stream and side-packet name lists of a graph entry into the packet-type sets that the
 * entry's class then fills. The three Initialize overloads share one path: MakeTagMaps parses the
 * lists and, once all have succeeded, MakeSet wraps each map in a set. Members are assigned after
 * that check, so a failed call leaves the contract as it was.
 */
#include "framework/calculator_contract.h"

#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "framework/tool/tag_map.h"

namespace plenthar {
namespace {

// Tag maps of the lists, or UNKNOWN with `header` and one line per failure.
template <typename... Lists>
util::StatusOr<std::vector<std::shared_ptr<tool::TagMap>>> MakeTagMaps(
    absl::string_view header, const Lists&... lists) {
  std::vector<std::shared_ptr<tool::TagMap>> maps;
  std::string message;
  bool failed = false;
  // The braces form one initializer list of pointers, so the lists passed in must share a type.
  // Maps are appended in argument order, and callers pick them by that position.
  for (const auto* list : {&lists...}) {
    auto tag_map = tool::TagMap::Create(*list);
    if (tag_map.ok()) {
      maps.push_back(std::move(tag_map).value());
    } else {
      failed = true;
      absl::StrAppend(&message, "\n", tag_map.status().message());
    }
  }
  // A failed list adds no map, which would shift the positions after it, so the vector is returned
  // only when none failed.
  if (failed) return absl::UnknownError(absl::StrCat(header, message));
  return maps;
}

std::unique_ptr<PacketTypeSet> MakeSet(std::shared_ptr<tool::TagMap> map) {
  return std::make_unique<PacketTypeSet>(std::move(map));
}

}  // namespace

absl::Status CalculatorContract::Initialize(
    const ostrevin::CalculatorGraphConfig::Node& node) {
  auto maps = MakeTagMaps("Unable to initialize TagMaps for node.",
                          node.input_stream(), node.output_stream(),
                          node.input_side_packet(), node.output_side_packet());
  if (!maps.ok()) return maps.status();
  node_config_ = &node;
  options_.Initialize(node);
  inputs_ = MakeSet((*maps)[0]);
  outputs_ = MakeSet((*maps)[1]);
  input_side_packets_ = MakeSet((*maps)[2]);
  output_side_packets_ = MakeSet((*maps)[3]);
  return absl::OkStatus();
}

absl::Status CalculatorContract::Initialize(
    const ostrevin::PacketGeneratorConfig& generator) {
  auto maps = MakeTagMaps("NodeTypeInfo Initialization failed.",
                          generator.input_side_packet(),
                          generator.output_side_packet());
  if (!maps.ok()) return maps.status();
  input_side_packets_ = MakeSet((*maps)[0]);
  output_side_packets_ = MakeSet((*maps)[1]);
  return absl::OkStatus();
}

absl::Status CalculatorContract::Initialize(
    const ostrevin::StatusHandlerConfig& status_handler) {
  auto maps = MakeTagMaps("NodeTypeInfo Initialization failed.",
                          status_handler.input_side_packet());
  if (!maps.ok()) return maps.status();
  input_side_packets_ = MakeSet((*maps)[0]);
  return absl::OkStatus();
}

const ostrevin::CalculatorOptions& CalculatorContract::Options() const {
  if (node_config_ == nullptr) {
    return ostrevin::CalculatorOptions::default_instance();
  }
  return node_config_->options();
}

CalculatorContract::GraphServiceRequest& CalculatorContract::RequestService(
    const GraphServiceBase& service) {
  // A repeated request replaces the stored one, so an earlier Optional() is lost and the service
  // is required again. The returned reference stays valid while other services are added, since
  // std::map does not move its elements.
  auto it = service_requests_.insert_or_assign(service.key,
                                               GraphServiceRequest(service));
  return it.first->second;
}

}  // namespace plenthar
