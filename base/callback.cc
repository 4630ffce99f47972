#include "base/callback.h"

#include <atomic>

namespace base {
namespace {
std::atomic<int> g_live_contexts{0};
}  // namespace

Context::Context() { g_live_contexts.fetch_add(1, std::memory_order_relaxed); }
Context::~Context() { g_live_contexts.fetch_sub(1, std::memory_order_relaxed); }
Context::Context(const Context&) {
  g_live_contexts.fetch_add(1, std::memory_order_relaxed);
}
Context& Context::operator=(const Context&) = default;

int Context::LiveCount() {
  return g_live_contexts.load(std::memory_order_relaxed);
}

}  // namespace base
