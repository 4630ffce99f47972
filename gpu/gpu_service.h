// GPU resources of a graph, offered to nodes as a graph service: the GL
// contexts (one shared context plus contexts made on demand per key), the
// texture buffer pool, the context key of every GPU node and one executor
// per context that runs node work on that context's GL thread.

#ifndef GPU_GPU_SERVICE_H_
#define GPU_GPU_SERVICE_H_

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/executor.h"
#include "framework/graph_gpu_support.h"
#include "gpu/gl_context.h"
#include "gpu/gl_texture_buffer_pool.h"
#include "util/task/statusor.h"

namespace plenthar {

class CalculatorContext;
class CalculatorNode;

// The executor of the shared context made with the resources.
inline constexpr char kGpuExecutorName[] = "__gpu";

class GpuResources {
 public:
  using StatusOrGpuResources = util::StatusOr<std::shared_ptr<GpuResources>>;

  // New resources with a new shared GL context on its own thread, sharing
  // objects with `external_context` (an EGLContext) when given.
  static StatusOrGpuResources Create();
  static StatusOrGpuResources Create(void* external_context);

  explicit GpuResources(std::shared_ptr<ostrevin::GlContext> gl_context);
  GpuResources(const GpuResources&) = delete;
  GpuResources& operator=(const GpuResources&) = delete;
  ~GpuResources();

  // The shared context; the context of `cc`'s node; the context of `key`,
  // made (sharing with the shared context) on first use.
  const std::shared_ptr<ostrevin::GlContext>& gl_context();
  const std::shared_ptr<ostrevin::GlContext>& gl_context(
      CalculatorContext* cc);
  const std::shared_ptr<ostrevin::GlContext>& gl_context(
      const std::string& key);

  // Binds a node that uses the GPU to its GL context and executor.
  void PrepareGpuNode(CalculatorNode* node);

  ostrevin::GpuBufferMultiPool& gpu_buffer_pool() { return buffer_pool_; }

  // The executors that run tasks on GL contexts, by name ("__gpu...").
  const std::map<std::string, std::shared_ptr<Executor>>& GetGpuExecutors()
      const {
    return executors_by_name_;
  }

 private:
  static const std::string& SharedContextKey();

  std::map<std::string, std::string> context_key_by_node_;
  std::map<std::string, std::shared_ptr<ostrevin::GlContext>>
      context_by_key_;
  ostrevin::GpuBufferMultiPool buffer_pool_;
  std::map<std::string, std::shared_ptr<Executor>> executors_by_name_;
};

// What older calculators receive through the "gpu_shared" side packet.
struct GpuSharedData {
  GpuSharedData() : GpuSharedData(nullptr) {}
  explicit GpuSharedData(void* external_context)
      : GpuSharedData(CreateGpuResourcesOrDie(external_context)) {}
  explicit GpuSharedData(std::shared_ptr<GpuResources> resources)
      : gpu_resources(std::move(resources)),
        gl_context(gpu_resources->gl_context()),
        buffer_pool(gpu_resources->gpu_buffer_pool()) {}

  static std::shared_ptr<GpuResources> CreateGpuResourcesOrDie(
      void* external_context);

  std::shared_ptr<GpuResources> gpu_resources;
  std::shared_ptr<ostrevin::GlContext> gl_context;
  ostrevin::GpuBufferMultiPool& buffer_pool;
};

}  // namespace plenthar

namespace ostrevin {

using ::plenthar::GpuResources;
using ::plenthar::GpuSharedData;

// Runs tasks on one GL context's thread, in submission order.
class GlContextExecutor : public ::plenthar::Executor {
 public:
  explicit GlContextExecutor(GlContext* gl_context)
      : target_context_(gl_context) {}
  ~GlContextExecutor() override = default;
  void Schedule(std::function<void()> task) override {
    target_context_->RunWithoutWaiting(std::move(task));
  }

 private:
  GlContext* const target_context_;
};

}  // namespace ostrevin

#endif  // GPU_GPU_SERVICE_H_
