/*
 * Turns a subgraph type name and a node into the graph configuration that replaces the node. The
 * Register overloads for configurations and templates wrap their argument in a factory and pass it
 * to the factory overload, which fills the local registry. CreateByName picks a registry, has it
 * make a Subgraph and asks that for its configuration.
 */
#include "framework/subgraph.h"

#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "framework/tool/template_expander.h"
#include "util/task/status_macros.h"

namespace plenthar {

using ostrevin::CalculatorGraphConfig;
using ostrevin::CalculatorGraphTemplate;

util::StatusOr<CalculatorGraphConfig> ProtoSubgraph::GetConfig(
    const SubgraphOptions& /*node*/) {
  return config_;
}

util::StatusOr<CalculatorGraphConfig> TemplateSubgraph::GetConfig(
    const SubgraphOptions& node) {
  const auto options = GetOptions<ostrevin::TemplateSubgraphOptions>(node);
  // Refers into `options` or to the shared default instance, so `options` must stay alive through
  // the expansion.
  const ostrevin::TemplateDict& arguments =
      options.has_dict() ? options.dict()
                         : ostrevin::TemplateDict::default_instance();
  tool::TemplateExpander expander;
  CalculatorGraphConfig config;
  const absl::Status status =
      expander.ExpandTemplates(arguments, templ_, &config);
  if (!status.ok()) return status;
  return config;
}

GraphRegistry GraphRegistry::global_graph_registry;

GraphRegistry::GraphRegistry()
    : global_factories_(SubgraphRegistry::functions()) {}

GraphRegistry::GraphRegistry(FunctionRegistry* factories)
    : global_factories_(factories) {}

absl::Status GraphRegistry::Register(const std::string& type_name,
                                     Factory factory) {
  // "B" gives one part and "::a::B" starts with an empty part, so both pass; "a::B" starts with
  // "a" and is refused.
  const std::vector<absl::string_view> parts = absl::StrSplit(type_name, "::");
  if (parts.size() > 1 && !parts[0].empty()) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Subgraph type \"", type_name,
        "\" must be unqualified or fully qualified with a leading \"::\"."));
  }
  // Held over both check and insertion, or two threads could each find the name free.
  absl::MutexLock lock(&register_mutex_);
  if (local_factories_.IsRegistered(
          FunctionRegistry::GetNormalizedName(type_name))) {
    return absl::AlreadyExistsError(absl::StrCat(
        "Subgraph type \"", type_name, "\" is registered more than once."));
  }
  // The token is dropped: the entry lives as long as the registry.
  local_factories_.Register(type_name, std::move(factory));
  return absl::OkStatus();
}

absl::Status GraphRegistry::Register(const std::string& type_name,
                                     const CalculatorGraphConfig& config) {
  // std::function needs a copyable callable; the shared pointer lets its copies use one
  // configuration, which no longer depends on the caller's.
  auto copy = std::make_shared<const CalculatorGraphConfig>(config);
  return Register(type_name, [copy]() -> std::unique_ptr<Subgraph> {
    return std::make_unique<ProtoSubgraph>(*copy);
  });
}

absl::Status GraphRegistry::Register(const std::string& type_name,
                                     const CalculatorGraphTemplate& templ) {
  auto copy = std::make_shared<const CalculatorGraphTemplate>(templ);
  return Register(type_name, [copy]() -> std::unique_ptr<Subgraph> {
    return std::make_unique<TemplateSubgraph>(*copy);
  });
}

bool GraphRegistry::IsRegistered(const std::string& ns,
                                 const std::string& type_name) const {
  return local_factories_.IsRegistered(ns, type_name) ||
         global_factories_->IsRegistered(ns, type_name);
}

util::StatusOr<CalculatorGraphConfig> GraphRegistry::CreateByName(
    const std::string& ns, const std::string& type_name,
    const Subgraph::SubgraphOptions* node) const {
  // A null `node` becomes an empty one here, since GetConfig takes a reference.
  const Subgraph::SubgraphOptions node_copy =
      node == nullptr ? Subgraph::SubgraphOptions() : *node;
  // The choice is made once, by name: a local entry hides a global one even if its factory then
  // makes nothing.
  FunctionRegistry* const factories =
      local_factories_.IsRegistered(ns, type_name) ? &local_factories_
                                                   : global_factories_;
  ASSIGN_OR_RETURN(std::unique_ptr<Subgraph> subgraph,
                   factories->Invoke(ns, type_name));
  if (subgraph == nullptr) {
    return absl::InternalError(absl::StrCat(
        "The factory of subgraph type \"", type_name, "\" made no subgraph."));
  }
  return subgraph->GetConfig(node_copy);
}

}  // namespace plenthar
