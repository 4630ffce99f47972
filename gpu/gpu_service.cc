#include "gpu/gpu_service.h"

#include "absl/status/status.h"
#include "base/logging.h"
#include "framework/calculator_node.h"

namespace plenthar {

util::StatusOr<std::shared_ptr<GpuResources>> GpuResources::Create() {
  return absl::UnavailableError("GPU support is not available in this build.");
}

GpuResources::~GpuResources() = default;

void GpuResources::PrepareGpuNode(CalculatorNode* node) {
  CHECK(node->UsesGpu());
}

}  // namespace plenthar
