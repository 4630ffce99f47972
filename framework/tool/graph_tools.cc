/*
 * Rewrites and queries graph configurations by reducing stream and side-packet entries to their
 * names and comparing those. The two sorts build a graph in which names are vertices between
 * producers and consumers, and swap a reordered copy in once it is complete. PruneGraph sorts
 * first and walks the nodes backwards, while PruneGeneratorGraph repeats passes over the
 * generators until none is added. Malformed entries surface as errors in the sorts and the
 * side-packet query, and are skipped by the node indexes and the search for an unused name.
 */
#include "framework/tool/graph_tools.h"

#include <map>
#include <tuple>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/substitute.h"
#include "base/logging.h"
#include "framework/packet_type.h"
#include "framework/thread_pool_executor.pb.h"
#include "framework/tool/external_input_conversion.h"
#include "framework/tool/packet_factory_conversion.h"
#include "framework/tool/status_util.h"
#include "framework/tool/subgraph_expansion.h"
#include "framework/tool/tag_map.h"
#include "framework/tool/validate_name.h"
#include "util/graph/topologicalsorter.h"
#include "util/task/ret_check.h"
#include "util/task/status_macros.h"

namespace ostrevin {
namespace tool {
namespace {

using ::google::protobuf::RepeatedPtrField;
using ::plenthar::tool::AddStatusPrefix;
using ::plenthar::tool::CombinedStatus;
using ::plenthar::tool::ParseTagIndex;
using ::plenthar::tool::ParseTagIndexName;
using ::plenthar::tool::TagMap;
using Node = CalculatorGraphConfig::Node;

constexpr char kThreadPoolExecutor[] = "ThreadPoolExecutor";

// The name part of a "TAG:index:name" entry.
absl::Status ParseName(const std::string& entry, std::string* name) {
  std::string tag;
  int index;
  return ParseTagIndexName(entry, &tag, &index, name);
}

// The name part, or the empty string for a malformed entry (for the tools
// that report no status).
std::string NameOrEmpty(const std::string& entry) {
  std::string name;
  if (!ParseName(entry, &name).ok()) return "";
  return name;
}

// The tag maps of a node's or generator's two entry lists, or their
// combined error.
absl::Status CreateTagMaps(
    const RepeatedPtrField<std::string>& inputs,
    const RepeatedPtrField<std::string>& outputs,
    const std::string& general_comment, const std::string& inputs_prefix,
    const std::string& outputs_prefix, std::shared_ptr<TagMap>* input_map,
    std::shared_ptr<TagMap>* output_map) {
  auto input_result = TagMap::Create(inputs);
  auto output_result = TagMap::Create(outputs);
  // Both lists are parsed before either status is checked, so one error covers bad inputs and bad
  // outputs together. Past this point both results hold a value.
  RETURN_IF_ERROR(CombinedStatus(
      general_comment,
      {AddStatusPrefix(inputs_prefix, input_result.status()),
       AddStatusPrefix(outputs_prefix, output_result.status())}));
  *input_map = std::move(input_result).value();
  *output_map = std::move(output_result).value();
  return absl::OkStatus();
}

// Indexes nodes by the names in one of their entry lists; the member pointer says which list.
// Nodes are copied, so the result does not depend on config staying alive.
NodesByName GetNodesBy(
    const CalculatorGraphConfig& config,
    const RepeatedPtrField<std::string>& (Node::*entries)() const) {
  NodesByName result;
  for (const Node& node : config.node()) {
    for (const std::string& entry : (node.*entries)()) {
      std::string name;
      if (!ParseName(entry, &name).ok()) continue;
      result[name].push_back(node);
    }
  }
  return result;
}

// Adds the names of `entries` to `names`; stops at the first malformed one.
absl::Status InsertNames(const RepeatedPtrField<std::string>& entries,
                         absl::flat_hash_set<std::string>* names) {
  for (const std::string& entry : entries) {
    std::string name;
    RETURN_IF_ERROR(ParseName(entry, &name));
    names->insert(std::move(name));
  }
  return absl::OkStatus();
}

// Counterpart of InsertNames. Erasing a name that is not in the set has no effect.
absl::Status EraseNames(const RepeatedPtrField<std::string>& entries,
                        absl::flat_hash_set<std::string>* names) {
  for (const std::string& entry : entries) {
    std::string name;
    RETURN_IF_ERROR(ParseName(entry, &name));
    names->erase(name);
  }
  return absl::OkStatus();
}

}  // namespace

// The order matters: converted packet factories become packet generators and expanded subgraphs
// bring in new nodes, so both sorts have to come last to cover them.
absl::Status CanonicalizeGraph(CalculatorGraphConfig* config) {
  RETURN_IF_ERROR(ConvertExternalInputs(config));
  RETURN_IF_ERROR(ConvertPacketFactories(config));
  RETURN_IF_ERROR(::plenthar::tool::ExpandSubgraphs(config));
  RETURN_IF_ERROR(SortNodes(config));
  return SortGenerators(config->mutable_packet_generator());
}

// Links producer to stream to consumer. The vertices point into config, so it must not be modified
// until the sorted copy is complete; that is also what leaves it unchanged on an early return.
absl::Status SortNodes(CalculatorGraphConfig* config) {
  CHECK(config != nullptr) << "config";
  // Node vertices carry the node, stream vertices the stream name.
  using Key = std::pair<const Node*, std::string>;
  util::StableTopologicalSorter<Key> sorter;
  for (const Node& node : config->node()) {
    const std::string label = node.name().empty() ? "<unnamed>" : node.name();
    const Key node_key(&node, "");
    sorter.AddNode(node_key);

    std::shared_ptr<TagMap> inputs;
    std::shared_ptr<TagMap> outputs;
    RETURN_IF_ERROR(CreateTagMaps(
        node.input_stream(), node.output_stream(),
        absl::StrCat("Node ", label, " is invalid: "),
        "Improperly specified input streams: ",
        "Improperly specified output streams: ", &inputs, &outputs));

    // One flag per input entry, indexed by the tag map's id, which is also the position in
    // Names(). Because flags belong to entries and not to names, a stream read through a marked
    // and an unmarked entry still orders the node after its producer.
    std::vector<bool> back_edge(inputs->NumEntries(), false);
    for (const InputStreamInfo& info : node.input_stream_info()) {
      std::string tag;
      int index;
      RETURN_IF_ERROR(ParseTagIndex(info.tag_index(), &tag, &index));
      // Checked for infos without back_edge too. With a single IN entry, IN:0 passes and IN:1 is
      // refused, so GetId below is asked just for entries that exist.
      if (index < 0 || index >= inputs->NumEntries(tag)) {
        return absl::InvalidArgumentError(absl::Substitute(
            "The input_stream_info for tag \"$0\" (index $1) does not match "
            "any input_stream.",
            tag, index));
      }
      if (info.back_edge()) back_edge[inputs->GetId(tag, index).value()] = true;
    }

    for (const std::string& name : outputs->Names()) {
      sorter.AddEdge(node_key, Key(nullptr, name));
    }
    const std::vector<std::string>& input_names = inputs->Names();
    for (size_t id = 0; id < input_names.size(); ++id) {
      if (back_edge[id]) continue;
      // A stream that no node produces, such as a graph input, has no incoming edge and so holds
      // nobody back.
      sorter.AddEdge(Key(nullptr, input_names[id]), node_key);
    }
  }

  RepeatedPtrField<Node> final_nodes;
  final_nodes.Reserve(config->node_size());
  Key key;
  bool cyclic = false;
  while (sorter.GetNext(&key, &cyclic)) {
    // Stream vertices come out of the sorter too; they carry order but have no node to copy.
    if (key.first != nullptr) *final_nodes.Add() = *key.first;
  }
  // The loop also ends when a cycle blocks progress, so the flag has to be checked before the
  // partial list could replace the nodes.
  RET_CHECK(!cyclic) << "The CalculatorGraphConfig has a cycle in the nodes.";
  RET_CHECK(config->node_size() == final_nodes.size())
      << "The number of nodes before and after sorting did not match.";
  config->mutable_node()->Swap(&final_nodes);
  return absl::OkStatus();
}

// Same scheme as SortNodes with side packets in place of streams. There are no back edges here, so
// a loop such as p made from q and q made from p fails as a cycle.
absl::Status SortGenerators(
    RepeatedPtrField<PacketGeneratorConfig>* generators) {
  CHECK(generators != nullptr) << "generators";
  // Generator vertices carry the generator, side-packet vertices the name.
  using Key = std::pair<std::string, const PacketGeneratorConfig*>;
  util::StableTopologicalSorter<Key> sorter;
  for (const PacketGeneratorConfig& generator : *generators) {
    const Key generator_key("", &generator);
    sorter.AddNode(generator_key);

    std::shared_ptr<TagMap> inputs;
    std::shared_ptr<TagMap> outputs;
    RETURN_IF_ERROR(CreateTagMaps(
        generator.input_side_packet(), generator.output_side_packet(),
        "PacketGenerator invalid: ",
        "Improperly specified input side packets: ",
        "Improperly specified output side packets: ", &inputs, &outputs));

    for (const std::string& name : inputs->Names()) {
      sorter.AddEdge(Key(name, nullptr), generator_key);
    }
    for (const std::string& name : outputs->Names()) {
      sorter.AddEdge(generator_key, Key(name, nullptr));
    }
  }

  RepeatedPtrField<PacketGeneratorConfig> final_generators;
  final_generators.Reserve(generators->size());
  Key key;
  bool cyclic = false;
  while (sorter.GetNext(&key, &cyclic)) {
    if (key.second != nullptr) *final_generators.Add() = *key.second;
  }
  RET_CHECK(!cyclic) << "The graph of PacketGenerators has a cycle.";
  RET_CHECK(generators->size() == final_generators.size())
      << "The number of PacketGenerators before and after sorting did not "
         "match.";
  generators->Swap(&final_generators);
  return absl::OkStatus();
}

void PruneGraph(const std::vector<std::string>& required_streams,
                CalculatorGraphConfig* config) {
  CHECK(config != nullptr) << "config";
  const absl::Status status = SortNodes(config);
  if (!status.ok()) {
    LOG(ERROR) << "Not pruning a graph whose nodes cannot be sorted: "
               << status;
    return;
  }

  absl::flat_hash_set<std::string> needed(required_streams.begin(),
                                          required_streams.end());
  std::vector<bool> retained(config->node_size(), false);
  // From the last node to the first: a reader through an ordinary input stands after its producer,
  // so its inputs are already in needed when the producer is reached. With b required, the node
  // making b is kept and adds its input a_out, which then keeps the node making a_out.
  for (int i = config->node_size() - 1; i >= 0; --i) {
    const Node& node = config->node(i);
    for (const std::string& entry : node.output_stream()) {
      if (needed.contains(NameOrEmpty(entry))) {
        retained[i] = true;
        break;
      }
    }
    if (!retained[i]) continue;
    for (const std::string& entry : node.input_stream()) {
      needed.insert(NameOrEmpty(entry));
    }
  }

  RepeatedPtrField<Node> kept_nodes;
  for (int i = 0; i < config->node_size(); ++i) {
    // Swapping takes the node's contents without copying and leaves an empty node behind; the
    // whole list is replaced just below.
    if (retained[i]) kept_nodes.Add()->Swap(config->mutable_node(i));
  }
  config->mutable_node()->Swap(&kept_nodes);
}

util::StatusOr<CalculatorGraphConfig> PruneGeneratorGraph(
    const ::plenthar::ValidatedGraphConfig& validated_graph,
    const std::vector<std::string>& input_side_packets) {
  std::map<std::string, ::plenthar::PacketType> side_packet_types;
  for (const std::string& name : input_side_packets) {
    // The empty tuple default-constructs the PacketType inside the map. emplace leaves an existing
    // entry alone and reports it through second, so in x, y, x the third name is refused.
    auto inserted = side_packet_types.emplace(std::piecewise_construct,
                                              std::forward_as_tuple(name),
                                              std::forward_as_tuple());
    if (!inserted.second) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Duplicate input side packet name used for different packet: ",
          name));
    }
    // Callers give names without types, so each name is entered as accepting any type.
    inserted.first->second.SetAny();
  }
  RETURN_IF_ERROR(
      validated_graph.ValidateRequiredSidePacketTypes(side_packet_types));

  const CalculatorGraphConfig& config = validated_graph.Config();
  // Starts from what nodes and status handlers read. The supplied side packets are not consulted,
  // so naming one does not make its generator unneeded.
  absl::flat_hash_set<std::string> needed;
  for (const Node& node : config.node()) {
    RETURN_IF_ERROR(InsertNames(node.input_side_packet(), &needed));
  }
  for (const StatusHandlerConfig& handler : config.status_handler()) {
    RETURN_IF_ERROR(InsertNames(handler.input_side_packet(), &needed));
  }

  // A generator retained late in a pass can make an earlier one needed, so
  // pass again until nothing changes.
  std::vector<bool> retained(config.packet_generator_size(), false);
  bool changed = true;
  // Ends because retained flags only go from false to true. With generators in the order a, b, c,
  // where c needs b, b needs a and a node reads c, the first pass keeps c, the second b, the third
  // a, and the fourth changes nothing.
  while (changed) {
    changed = false;
    for (int i = 0; i < config.packet_generator_size(); ++i) {
      if (retained[i]) continue;
      const PacketGeneratorConfig& generator = config.packet_generator(i);
      for (const std::string& entry : generator.output_side_packet()) {
        if (needed.contains(NameOrEmpty(entry))) {
          retained[i] = true;
          break;
        }
      }
      if (!retained[i]) continue;
      changed = true;
      RETURN_IF_ERROR(InsertNames(generator.input_side_packet(), &needed));
    }
  }

  // Copying the whole and refilling just the generators carries the other fields over. Retained
  // generators keep their relative order.
  CalculatorGraphConfig result = config;
  result.clear_packet_generator();
  for (int i = 0; i < config.packet_generator_size(); ++i) {
    if (retained[i]) *result.add_packet_generator() = config.packet_generator(i);
  }
  return result;
}

std::string GetUnusedStreamName(const CalculatorGraphConfig& config,
                                const std::string& base) {
  absl::flat_hash_set<std::string> used;
  for (const Node& node : config.node()) {
    for (const auto* entries : {&node.input_stream(), &node.output_stream()}) {
      for (const std::string& entry : *entries) {
        std::string name;
        if (ParseName(entry, &name).ok()) used.insert(std::move(name));
      }
    }
  }
  std::string candidate = base;
  // The suffix goes on base itself, not on the last candidate, and %02d is a minimum width. With
  // video and video_02 taken the result is video_03, and after base_99 comes base_100. The loop
  // ends because the used names are finite.
  for (int n = 2; used.contains(candidate); ++n) {
    candidate = absl::StrFormat("%s_%02d", base, n);
  }
  return candidate;
}

NodesByName GetNodesByInputStream(const CalculatorGraphConfig& config) {
  // The accessor is overloaded with one that takes an index; the parameter type of GetNodesBy
  // selects the list form.
  return GetNodesBy(config, &Node::input_stream);
}

NodesByName GetNodesByOutputStream(const CalculatorGraphConfig& config) {
  return GetNodesBy(config, &Node::output_stream);
}

NodesByName GetNodesByInputSidePacket(const CalculatorGraphConfig& config) {
  return GetNodesBy(config, &Node::input_side_packet);
}

std::vector<std::string> GetOutputStreamNames(
    const CalculatorGraphConfig& config) {
  std::vector<std::string> names;
  for (const auto& entry : GetNodesByOutputStream(config)) {
    names.push_back(entry.first);
  }
  return names;
}

// Collects the names that are read, then takes away the names that are made. On a parse error the
// set is left partly processed, so use it only when the status is OK.
absl::Status GetUnspecifiedInputSidePackets(
    const CalculatorGraphConfig& config,
    absl::flat_hash_set<std::string>* input_side_packets) {
  RET_CHECK(input_side_packets);
  input_side_packets->clear();
  for (const Node& node : config.node()) {
    RETURN_IF_ERROR(InsertNames(node.input_side_packet(), input_side_packets));
  }
  for (const PacketGeneratorConfig& generator : config.packet_generator()) {
    RETURN_IF_ERROR(
        InsertNames(generator.input_side_packet(), input_side_packets));
  }
  for (const StatusHandlerConfig& handler : config.status_handler()) {
    RETURN_IF_ERROR(InsertNames(handler.input_side_packet(), input_side_packets));
  }
  // Erasing has to wait until the readers are in: a generator may read what another one makes, and
  // a name erased too early would be inserted again.
  for (const PacketGeneratorConfig& generator : config.packet_generator()) {
    RETURN_IF_ERROR(
        EraseNames(generator.output_side_packet(), input_side_packets));
  }
  for (const PacketFactoryConfig& factory : config.packet_factory()) {
    // A factory still naming its side packet in external_output has none
    // here; that is not a malformed entry.
    if (factory.output_side_packet().empty()) continue;
    std::string name;
    RETURN_IF_ERROR(ParseName(factory.output_side_packet(), &name));
    input_side_packets->erase(name);
  }
  return absl::OkStatus();
}

void EnsureMinimumDefaultExecutorStackSize(int32_t minimum_stack_size,
                                           CalculatorGraphConfig* config) {
  CHECK(config != nullptr) << "config";
  ExecutorConfig* default_executor = nullptr;
  for (ExecutorConfig& executor : *config->mutable_executor()) {
    if (executor.name().empty()) {
      default_executor = &executor;
      break;
    }
  }
  if (default_executor == nullptr) {
    default_executor = config->add_executor();
    // Moving the count into the new executor and zeroing the field keeps it from being set in two
    // places. When an unnamed executor already exists, num_threads stays where it is.
    if (config->num_threads() != 0) {
      default_executor->mutable_options()
          ->MutableExtension(ThreadPoolExecutorOptions::ext)
          ->set_num_threads(config->num_threads());
      config->set_num_threads(0);
    }
  }
  // An empty type counts as the thread pool, which covers the executor just added, whose type is
  // not set.
  if (!default_executor->type().empty() &&
      default_executor->type() != kThreadPoolExecutor) {
    return;
  }
  const int32_t stack_size =
      default_executor->options()
          .GetExtension(ThreadPoolExecutorOptions::ext)
          .stack_size();
  // The stack only grows: with 1 << 20 set, a minimum of 4096 changes nothing.
  if (stack_size < minimum_stack_size) {
    default_executor->mutable_options()
        ->MutableExtension(ThreadPoolExecutorOptions::ext)
        ->set_stack_size(minimum_stack_size);
  }
}

}  // namespace tool
}  // namespace ostrevin
