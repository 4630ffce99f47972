/*
 * Decides which GL context, and so which thread, a graph's GPU nodes run on. A node is first
 * prepared: its options or type give a context key, the key gives a context made on first use, and
 * an executor for that context is set on the node. While the node runs, gl_context(cc) finds the
 * same context again through the recorded key. The support class at the end connects all this to
 * the graph, which calls it through an interface.
 */
#include "gpu/gpu_service.h"

#include "base/logging.h"
#include "framework/calculator_context.h"
#include "framework/calculator_node.h"
#include "gpu/gl_context_options.pb.h"
#include "util/task/status_macros.h"

namespace plenthar {

const std::string& GpuResources::SharedContextKey() {
  static const std::string* const kSharedContextKey = new std::string();
  return *kSharedContextKey;
}

GpuResources::StatusOrGpuResources GpuResources::Create() {
  return Create(nullptr);
}

GpuResources::StatusOrGpuResources GpuResources::Create(
    void* external_context) {
  // A failure here is returned as a status, unlike the later contexts made per key, whose failure
  // stops the process.
  auto context = ostrevin::GlContext::Create(external_context, true);
  if (!context.ok()) return context.status();
  return std::make_shared<GpuResources>(*std::move(context));
}

// The shared context must be entered first, since contexts for other keys are made to share with
// it.
GpuResources::GpuResources(std::shared_ptr<ostrevin::GlContext> gl_context) {
  context_by_key_[SharedContextKey()] = gl_context;
  // The executor gets a raw pointer; context_by_key_ is what keeps the context alive.
  executors_by_name_[kGpuExecutorName] =
      std::make_shared<ostrevin::GlContextExecutor>(gl_context.get());
}

GpuResources::~GpuResources() {
  // Executors first: they point at the contexts.
  executors_by_name_.clear();
}

const std::shared_ptr<ostrevin::GlContext>& GpuResources::gl_context() {
  return gl_context(static_cast<CalculatorContext*>(nullptr));
}

const std::shared_ptr<ostrevin::GlContext>& GpuResources::gl_context(
    CalculatorContext* cc) {
  if (cc == nullptr) return gl_context(SharedContextKey());
  // emplace keeps the key that PrepareGpuNode recorded; a node without one is entered under the
  // shared key.
  auto it = context_key_by_node_.emplace(cc->NodeName(), SharedContextKey())
                .first;
  return gl_context(it->second);
}

// The returned reference stays valid as more contexts are added, because inserting into a std::map
// does not move its entries.
const std::shared_ptr<ostrevin::GlContext>& GpuResources::gl_context(
    const std::string& key) {
  auto it = context_by_key_.find(key);
  if (it != context_by_key_.end()) return it->second;
  auto context = ostrevin::GlContext::Create(
      *context_by_key_[SharedContextKey()], /*create_thread=*/true);
  CHECK(context.ok()) << context.status();
  return context_by_key_.emplace(key, *std::move(context)).first->second;
}

void GpuResources::PrepareGpuNode(CalculatorNode* node) {
  CHECK(node->UsesGpu());
  const CalculatorState* state = node->GetCalculatorState();
  const std::string& node_id = state->NodeName();
  const std::string& node_type = state->CalculatorType();
  // These node types get a context per type, not per node: two sinks of the same type share one.
  const bool gets_own_context =
      node_type == "ImageFrameToGpuBufferCalculator" ||
      node_type == "GpuBufferToImageFrameCalculator" ||
      node_type == "GlSurfaceSinkCalculator";
  const auto& options = state->Options<ostrevin::GlContextOptions>();
  std::string context_key;
  // A name in the options wins over the node's type, and an empty name counts as none. The
  // prefixes keep the two kinds of key apart: the name "n" gives "user:n", which cannot meet an
  // "auto:" key.
  if (!options.gl_context_name().empty()) {
    context_key = "user:" + options.gl_context_name();
  } else if (gets_own_context) {
    context_key = "auto:" + node_type;
  } else {
    context_key = SharedContextKey();
  }
  context_key_by_node_[node_id] = context_key;

  // For the key "user:n" this is "__gpu_user:n".
  const std::string executor_name =
      std::string(kGpuExecutorName) + "_" + context_key;
  node->SetExecutor(executor_name);
  const std::shared_ptr<ostrevin::GlContext>& context =
      gl_context(context_key);
  // Nodes with the same key share one executor, so their work is queued on one GL thread.
  if (executors_by_name_.count(executor_name) == 0) {
    executors_by_name_[executor_name] =
        std::make_shared<ostrevin::GlContextExecutor>(context.get());
  }
  // The first node prepared on a context decides whether it is timed.
  context->SetProfilingContext(state->GetSharedProfilingContext());
}

// Serves a constructor's initializer, which has no way to return a status, so failure stops the
// process.
std::shared_ptr<GpuResources> GpuSharedData::CreateGpuResourcesOrDie(
    void* external_context) {
  auto resources = GpuResources::Create(external_context);
  CHECK(resources.ok()) << resources.status()
                        << ": could not create GpuResources";
  return *std::move(resources);
}

namespace {

// The graph's view of these resources, registered when this library is
// loaded.
class GpuServiceSupport : public GraphGpuSupport {
 public:
  util::StatusOr<std::shared_ptr<GpuResources>> CreateResources()
      const override {
    return GpuResources::Create();
  }
  std::shared_ptr<GpuSharedData> MakeSharedData(
      std::shared_ptr<GpuResources> resources) const override {
    // The result shares ownership of the resources, which keeps its reference to their buffer pool
    // valid.
    return std::make_shared<GpuSharedData>(std::move(resources));
  }
  std::shared_ptr<GpuResources> ResourcesOf(
      const GpuSharedData& shared) const override {
    return shared.gpu_resources;
  }
  void PrepareNode(GpuResources* resources,
                   CalculatorNode* node) const override {
    resources->PrepareGpuNode(node);
  }
  const std::map<std::string, std::shared_ptr<Executor>>& Executors(
      const GpuResources& resources) const override {
    return resources.GetGpuExecutors();
  }
};

// The constant exists for its initializer, which runs the registration during static
// initialization.
const bool kGpuServiceSupportRegistered = [] {
  RegisterGraphGpuSupport(new GpuServiceSupport);
  return true;
}();

}  // namespace

}  // namespace plenthar
