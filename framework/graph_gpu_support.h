// The GPU as the calculator graph sees it. GPU resources (gpu/) are built
// on the framework, so the graph cannot name their parts: it reaches them
// through this interface, which the GPU library registers when it is linked
// into the program.

#ifndef FRAMEWORK_GRAPH_GPU_SUPPORT_H_
#define FRAMEWORK_GRAPH_GPU_SUPPORT_H_

#include <map>
#include <memory>
#include <string>

#include "framework/graph_service.h"
#include "util/task/statusor.h"

namespace plenthar {

class CalculatorNode;
class Executor;
class GpuResources;
struct GpuSharedData;

// The service through which nodes receive the graph's GPU resources.
inline constexpr GraphServiceBase kGpuService("kGpuService");

// What the graph does with GPU resources when a node uses the GPU.
class GraphGpuSupport {
 public:
  virtual ~GraphGpuSupport();
  // New resources with a new shared GL context.
  virtual util::StatusOr<std::shared_ptr<GpuResources>> CreateResources()
      const = 0;
  // What older calculators receive through the "gpu_shared" side packet,
  // made for `resources`; and the resources such a holder carries.
  virtual std::shared_ptr<GpuSharedData> MakeSharedData(
      std::shared_ptr<GpuResources> resources) const = 0;
  virtual std::shared_ptr<GpuResources> ResourcesOf(
      const GpuSharedData& shared) const = 0;
  // Binds a node that uses the GPU to its GL context and executor.
  virtual void PrepareNode(GpuResources* resources,
                           CalculatorNode* node) const = 0;
  // The executors that run tasks on the resources' GL contexts, by name.
  virtual const std::map<std::string, std::shared_ptr<Executor>>& Executors(
      const GpuResources& resources) const = 0;
};

// Called once by the GPU library at load time; `support` lives for the rest
// of the process.
void RegisterGraphGpuSupport(const GraphGpuSupport* support);
// Null in a program without the GPU library.
const GraphGpuSupport* GetGraphGpuSupport();

}  // namespace plenthar

#endif  // FRAMEWORK_GRAPH_GPU_SUPPORT_H_
