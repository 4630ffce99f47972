/*
 * Keeps one process-wide pointer, null until registered; the release store pairs with the acquire
 * load, so readers see a fully built object.
 */
#include "framework/graph_gpu_support.h"

#include <atomic>

namespace plenthar {
namespace {

std::atomic<const GraphGpuSupport*> g_support{nullptr};

}  // namespace

GraphGpuSupport::~GraphGpuSupport() = default;

void RegisterGraphGpuSupport(const GraphGpuSupport* support) {
  g_support.store(support, std::memory_order_release);
}

const GraphGpuSupport* GetGraphGpuSupport() {
  return g_support.load(std::memory_order_acquire);
}

}  // namespace plenthar
