/*
 * Times three paths through the error helpers: a call chain that succeeds, an error annotated
 * through a StatusBuilder, and a StatusOr that is filled and read. Results go to DoNotOptimize so
 * that the compiler cannot drop the work being timed.
 */
#include "benchmark/benchmark.h"
#include "util/task/ret_check.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"
#include "util/task/statusor.h"

namespace util {
namespace {

absl::Status MaybeFail(int i) {
  if (i < 0) return absl::InvalidArgumentError("negative");
  return absl::OkStatus();
}

absl::Status Chain(int i) {
  RETURN_IF_ERROR(MaybeFail(i)) << "while chaining";
  RET_CHECK_GE(i, 0);
  return absl::OkStatus();
}

// The success path: no builder representation, no allocation.
void BM_ReturnIfErrorOk(benchmark::State& state) {
  int i = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Chain(i));
  }
}
BENCHMARK(BM_ReturnIfErrorOk);

void BM_ReturnIfErrorAnnotated(benchmark::State& state) {
  // A negative value makes MaybeFail fail, so each iteration builds "negative; while chaining".
  int i = -1;
  for (auto _ : state) {
    absl::Status s = MaybeFail(i);
    absl::Status annotated = StatusBuilder(s, UTIL_LOC) << "while chaining";
    benchmark::DoNotOptimize(annotated);
  }
}
BENCHMARK(BM_ReturnIfErrorAnnotated);

void BM_StatusOrValue(benchmark::State& state) {
  for (auto _ : state) {
    StatusOr<int> v = static_cast<int>(state.iterations());
    benchmark::DoNotOptimize(*v);
  }
}
BENCHMARK(BM_StatusOrValue);

}  // namespace
}  // namespace util
