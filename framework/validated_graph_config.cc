#include "framework/validated_graph_config.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "framework/calculator_registry_util.h"
#include "framework/legacy_calculator_support.h"
#include "framework/packet_generator.h"
#include "framework/status_handler.h"
#include "framework/tool/name_util.h"
#include "framework/tool/status_util.h"
#include "framework/tool/validate_name.h"
#include "util/task/ret_check.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"

namespace plenthar {

using ostrevin::CalculatorGraphConfig;

std::string NodeTypeInfo::NodeTypeToString(NodeType node_type) {
  switch (node_type) {
    case NodeType::UNKNOWN:
      return "Unknown Node";
    case NodeType::CALCULATOR:
      return "Calculator";
    case NodeType::PACKET_GENERATOR:
      return "Packet Generator";
    case NodeType::GRAPH_INPUT_STREAM:
      return "Graph Input Stream";
    case NodeType::STATUS_HANDLER:
      return "Status Handler";
  }
  LOG(FATAL) << "Unknown NodeTypeInfo::NodeType: "
             << static_cast<int>(node_type);
  return "";
}

absl::Status NodeTypeInfo::Initialize(
    const ValidatedGraphConfig& validated_graph,
    const CalculatorGraphConfig::Node& node, int node_index) {
  node_ = NodeRef(NodeType::CALCULATOR, node_index);
  RETURN_IF_ERROR(contract_.Initialize(node));
  contract_.SetNodeName(
      tool::CanonicalNodeName(validated_graph.Config(), node_index));

  if (node.input_stream_info_size() > 0) {
    std::vector<bool> seen(contract_.Inputs().NumEntries(), false);
    for (const ostrevin::InputStreamInfo& info : node.input_stream_info()) {
      std::string tag;
      int index;
      RETURN_IF_ERROR(tool::ParseTagIndex(info.tag_index(), &tag, &index));
      const CollectionItemId id = contract_.Inputs().GetId(tag, index);
      if (!id.IsValid()) {
        return absl::InvalidArgumentError(absl::StrCat(
            "Input stream with tag_index \"", info.tag_index(),
            "\" requested in InputStreamInfo but is not an input stream of "
            "the calculator."));
      }
      if (seen[id.value()]) {
        return absl::InvalidArgumentError(
            absl::StrCat("Input stream with tag_index \"", info.tag_index(),
                         "\" has more than one InputStreamInfo."));
      }
      seen[id.value()] = true;
    }
  }

  RET_CHECK_EQ(&node.options(), &contract_.Options());

  {
    LegacyCalculatorSupport::Scoped<CalculatorContract> scoped(&contract_);
    RETURN_IF_ERROR(VerifyCalculatorWithContract(
        validated_graph.Package(), node.calculator(), &contract_));
  }

  std::vector<absl::Status> statuses;
  const struct {
    const PacketTypeSet* set;
    const char* prefix;
  } checks[] = {
      {&contract_.Inputs(), "For input streams "},
      {&contract_.Outputs(), "For output streams "},
      {&contract_.InputSidePackets(), "For input side packets "},
  };
  for (const auto& check : checks) {
    const absl::Status status = ValidatePacketTypeSet(*check.set);
    if (!status.ok()) {
      statuses.push_back(util::StatusBuilder(status).SetPrepend()
                         << check.prefix);
    }
  }
  if (!statuses.empty()) {
    const char* function =
        IsLegacyCalculator(validated_graph.Package(), node.calculator())
            ? "::FillExpectations"
            : "::GetContract";
    return tool::CombinedStatus(
        absl::StrCat(node.calculator(), function, " failed to validate: "),
        statuses);
  }
  return absl::OkStatus();
}

absl::Status NodeTypeInfo::Initialize(
    const ValidatedGraphConfig& validated_graph,
    const ostrevin::PacketGeneratorConfig& generator, int generator_index) {
  node_ = NodeRef(NodeType::PACKET_GENERATOR, generator_index);
  RETURN_IF_ERROR(contract_.Initialize(generator));

  const std::string& name = generator.packet_generator();
  auto static_access = PacketGeneratorRegistry::CreateByNameInNamespace(
      validated_graph.Package(), name);
  if (!static_access.ok()) {
    return util::StatusBuilder(static_access.status())
           << "Unable to find PacketGenerator \"" << name << "\"";
  }
  {
    LegacyCalculatorSupport::Scoped<CalculatorContract> scoped(&contract_);
    const absl::Status status = (*static_access)->FillExpectations(
        generator.options(), &contract_.InputSidePackets(),
        &contract_.OutputSidePackets());
    if (!status.ok()) {
      return util::StatusBuilder(status).SetPrepend() << name << ": ";
    }
  }

  std::vector<absl::Status> statuses;
  for (const PacketTypeSet* set :
       {&contract_.InputSidePackets(), &contract_.OutputSidePackets()}) {
    const absl::Status status = ValidatePacketTypeSet(*set);
    if (!status.ok()) statuses.push_back(status);
  }
  if (!statuses.empty()) {
    return tool::CombinedStatus(
        absl::StrCat(name, "::FillExpectations failed to validate: "),
        statuses);
  }
  return absl::OkStatus();
}

absl::Status NodeTypeInfo::Initialize(
    const ValidatedGraphConfig& validated_graph,
    const ostrevin::StatusHandlerConfig& status_handler,
    int status_handler_index) {
  node_ = NodeRef(NodeType::STATUS_HANDLER, status_handler_index);
  RETURN_IF_ERROR(contract_.Initialize(status_handler));

  const std::string& name = status_handler.status_handler();
  auto static_access = StatusHandlerRegistry::CreateByNameInNamespace(
      validated_graph.Package(), name);
  if (!static_access.ok()) {
    return util::StatusBuilder(static_access.status())
           << "Unable to find StatusHandler \"" << name << "\"";
  }
  {
    LegacyCalculatorSupport::Scoped<CalculatorContract> scoped(&contract_);
    const absl::Status status = (*static_access)->FillExpectations(
        status_handler.options(), &contract_.InputSidePackets());
    if (!status.ok()) {
      return util::StatusBuilder(status).SetPrepend() << name << ": ";
    }
  }

  const absl::Status status = ValidatePacketTypeSet(contract_.InputSidePackets());
  if (!status.ok()) {
    return util::StatusBuilder(status).SetPrepend()
           << name << "::FillExpectations failed to validate: ";
  }
  return absl::OkStatus();
}

namespace {

// Appends one record per entry, initialises each with its position, tries
// every entry and combines the failures.
template <typename Entries>
absl::Status InitializeInfos(const ValidatedGraphConfig& validated_graph,
                             const Entries& entries,
                             std::vector<NodeTypeInfo>* infos) {
  infos->reserve(entries.size());
  std::vector<absl::Status> statuses;
  for (int index = 0; index < entries.size(); ++index) {
    infos->emplace_back();
    const absl::Status status =
        infos->back().Initialize(validated_graph, entries.Get(index), index);
    if (!status.ok()) statuses.push_back(status);
  }
  return tool::CombinedStatus("ValidatedGraphConfig Initialization failed.",
                              statuses);
}

}  // namespace

absl::Status ValidatedGraphConfig::InitializeGeneratorInfo() {
  return InitializeInfos(*this, config_.packet_generator(), &generators_);
}

absl::Status ValidatedGraphConfig::InitializeCalculatorInfo() {
  return InitializeInfos(*this, config_.node(), &calculators_);
}

absl::Status ValidatedGraphConfig::InitializeStatusHandlerInfo() {
  return InitializeInfos(*this, config_.status_handler(), &status_handlers_);
}

}  // namespace plenthar
