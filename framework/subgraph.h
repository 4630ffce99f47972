// Subgraphs: registered types that stand for a whole graph configuration.
//
// A node of a graph configuration may name a subgraph type instead of a
// calculator; subgraph expansion (framework/tool/subgraph_expansion.h)
// replaces the node by the nodes of the configuration that the subgraph
// makes for it. A subgraph is either a fixed configuration (ProtoSubgraph) or
// a graph template expanded with the arguments in the node's
// TemplateSubgraphOptions (TemplateSubgraph).
//
// GraphRegistry finds subgraph types by name: first in its own local
// registry, filled for one validation from the configurations and templates
// its caller supplies, then in the process-wide SubgraphRegistry.

#ifndef FRAMEWORK_SUBGRAPH_H_
#define FRAMEWORK_SUBGRAPH_H_

#include <functional>
#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "framework/calculator.pb.h"
#include "framework/deps/registration.h"
#include "framework/tool/calculator_graph_template.pb.h"
#include "framework/tool/options_map.h"
#include "util/task/statusor.h"

namespace plenthar {

class Subgraph {
 public:
  // The node that names the subgraph; its options parameterise it.
  using SubgraphOptions = ostrevin::CalculatorGraphConfig::Node;

  Subgraph() = default;
  virtual ~Subgraph() = default;

  // The configuration that replaces `node`.
  virtual util::StatusOr<ostrevin::CalculatorGraphConfig> GetConfig(
      const SubgraphOptions& node) = 0;

  // The node's options of type T: its T extension when the node has an
  // options message (even an empty one), else its node_options entries of
  // type T in order, the last one winning; a default T when absent.
  template <typename T>
  static T GetOptions(const SubgraphOptions& node) {
    tool::OptionsMap options_map;
    options_map.Initialize(node);
    return options_map.Get<T>();
  }
};

// A fixed configuration, the same for every node.
class ProtoSubgraph : public Subgraph {
 public:
  explicit ProtoSubgraph(const ostrevin::CalculatorGraphConfig& config)
      : config_(config) {}
  util::StatusOr<ostrevin::CalculatorGraphConfig> GetConfig(
      const SubgraphOptions& node) override;

 private:
  ostrevin::CalculatorGraphConfig config_;
};

// A graph template expanded with the dictionary of the node's
// TemplateSubgraphOptions (empty when the node has none).
class TemplateSubgraph : public Subgraph {
 public:
  explicit TemplateSubgraph(const ostrevin::CalculatorGraphTemplate& templ)
      : templ_(templ) {}
  util::StatusOr<ostrevin::CalculatorGraphConfig> GetConfig(
      const SubgraphOptions& node) override;

 private:
  ostrevin::CalculatorGraphTemplate templ_;
};

// The process-wide registry of subgraph types. Nothing is entered into it by
// the framework itself.
using SubgraphRegistry = GlobalFactoryRegistry<std::unique_ptr<Subgraph>>;

class GraphRegistry {
 public:
  using FunctionRegistry = ::plenthar::FunctionRegistry<std::unique_ptr<Subgraph>>;
  using Factory = std::function<std::unique_ptr<Subgraph>()>;

  // An empty local registry over the process-wide SubgraphRegistry.
  GraphRegistry();
  // An empty local registry over `factories`, which must outlive this.
  explicit GraphRegistry(FunctionRegistry* factories);

  GraphRegistry(const GraphRegistry&) = delete;
  GraphRegistry& operator=(const GraphRegistry&) = delete;

  // Enters a subgraph type into the local registry for the registry's life.
  // Type names come from graph configurations, so a bad one is an error
  // status rather than the fatal failure of load-time registrations:
  // INVALID_ARGUMENT for a name with a namespace but no leading "::", and
  // ALREADY_EXISTS for a name the local registry already holds (the earlier
  // entry is kept).
  absl::Status Register(const std::string& type_name, Factory factory);
  // Registers a copy of `config`, taken now; each lookup makes a new
  // ProtoSubgraph of that copy.
  absl::Status Register(const std::string& type_name,
                        const ostrevin::CalculatorGraphConfig& config);
  // The same for a template, making TemplateSubgraphs.
  absl::Status Register(const std::string& type_name,
                        const ostrevin::CalculatorGraphTemplate& templ);

  // Whether `type_name`, looked up from namespace `ns`, is a subgraph type
  // in the local registry or, failing that, in the global one.
  bool IsRegistered(const std::string& ns, const std::string& type_name) const;

  // The configuration that replaces `node` (null reads as a node without
  // options). The local registry is used when it has the name, else the
  // global one; an unknown name gives the global registry's NOT_FOUND.
  util::StatusOr<ostrevin::CalculatorGraphConfig> CreateByName(
      const std::string& ns, const std::string& type_name,
      const Subgraph::SubgraphOptions* node = nullptr) const;

  // The registry used by callers that pass none; its local registry stays
  // empty unless a caller registers into it.
  static GraphRegistry global_graph_registry;

 private:
  // Serialises the check for a duplicate with the insertion.
  absl::Mutex register_mutex_;
  // Lookups invoke factories, which the function registry does through a
  // non-const call; the registry's own lock guards its map.
  mutable FunctionRegistry local_factories_;
  FunctionRegistry* const global_factories_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_SUBGRAPH_H_
