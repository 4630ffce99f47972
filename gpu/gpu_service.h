// GPU resources as a graph service. This build has no GL side: creating
// resources reports that GPU support is unavailable, so a graph with a node
// that uses the GPU does not start, and no other graph is affected.

#ifndef GPU_GPU_SERVICE_H_
#define GPU_GPU_SERVICE_H_

#include <map>
#include <memory>
#include <string>

#include "framework/executor.h"
#include "framework/graph_service.h"
#include "util/task/statusor.h"

namespace plenthar {

class CalculatorNode;

class GpuResources {
 public:
  // New resources with their own shared GL context; UNAVAILABLE in this
  // build.
  static util::StatusOr<std::shared_ptr<GpuResources>> Create();

  GpuResources(const GpuResources&) = delete;
  GpuResources& operator=(const GpuResources&) = delete;
  ~GpuResources();

  // Binds a node that uses the GPU to its GL context and executor.
  void PrepareGpuNode(CalculatorNode* node);

  // The executors that run tasks on GL contexts, by name ("__gpu...").
  const std::map<std::string, std::shared_ptr<Executor>>& GetGpuExecutors()
      const {
    return named_executors_;
  }

 private:
  GpuResources() = default;

  std::map<std::string, std::shared_ptr<Executor>> named_executors_;
};

// What older calculators receive through the "gpu_shared" side packet.
struct GpuSharedData {
  explicit GpuSharedData(std::shared_ptr<GpuResources> resources)
      : gpu_resources(std::move(resources)) {}
  std::shared_ptr<GpuResources> gpu_resources;
};

inline constexpr GraphServiceBase kGpuService("kGpuService");

}  // namespace plenthar

#endif  // GPU_GPU_SERVICE_H_
