#include "framework/profiler/graph_profiler.h"

#include <utility>

#include "absl/time/time.h"
#include "base/logging.h"
#include "framework/deps/monotonic_clock.h"
#include "framework/tool/name_util.h"
#include "framework/validated_graph_config.h"
#include "util/task/ret_check.h"

namespace plenthar {

GraphProfiler::GraphProfiler()
    : clock_(MonotonicClock::CreateSynchronizedMonotonicClock()) {}

GraphProfiler::~GraphProfiler() = default;

void GraphProfiler::Initialize(
    const ValidatedGraphConfig& validated_graph_config) {
  absl::MutexLock lock(&profiler_mutex_);
  CHECK(!is_initialized_)
      << "Cannot initialize the profiler for the same graph multiple times.";
  const ostrevin::CalculatorGraphConfig& config =
      validated_graph_config.Config();
  for (int node_id = 0; node_id < config.node_size(); ++node_id) {
    const std::string name = tool::CanonicalNodeName(config, node_id);
    ostrevin::CalculatorProfile profile;
    profile.set_name(name);
    CHECK(calculator_profiles_.emplace(name, std::move(profile)).second)
        << "Calculator \"" << name << "\" has already been added.";
  }
  is_initialized_ = true;
}

absl::Status GraphProfiler::Start(Executor* /*executor*/) {
  return absl::OkStatus();
}

absl::Status GraphProfiler::Stop() {
  is_profiling_ = false;
  is_tracing_ = false;
  return absl::OkStatus();
}

void GraphProfiler::LogEvent(const TraceEvent& /*event*/) {}

absl::Status GraphProfiler::GetCalculatorProfiles(
    std::vector<ostrevin::CalculatorProfile>* profiles) const {
  absl::ReaderMutexLock lock(&profiler_mutex_);
  RET_CHECK(is_initialized_)
      << "GetCalculatorProfiles can only be called after Initialize()";
  for (const auto& entry : calculator_profiles_) {
    profiles->push_back(entry.second);
  }
  return absl::OkStatus();
}

int64_t GraphProfiler::TimeNowUsec() {
  return absl::ToUnixMicros(clock_->TimeNow());
}

}  // namespace plenthar
