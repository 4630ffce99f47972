// The person ids of a 10,000-sample collection, each record holding only its
// file name (the evaluation functions' common case): numeric ids and id
// texts. No peer reads these records.
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/SimilarityMaps/Functions.h"
#include "benchmark/benchmark.h"

namespace {

ebs_ObjectArr samples() {
  vfs_init();
  const int32 n = 10000;
  ebs_ObjectArr arr;
  arr.size(n);
  for (int32 i = 0; i < n; ++i) {
    ebs_ObjectSet sample;
    const std::string name = "/data/gallery/person_" + std::to_string(i % 97) + "/" +
                             std::to_string(100000 + i) + "_f" + std::to_string(i % 7) +
                             ".pgm";
    sample.set(vfs_SAMPLE_FILE_NAME, ebs_StringObj(ebs_String(name.c_str())));
    arr.object(i, sample);
  }
  return arr;
}

void BM_IdArr10000(benchmark::State& stateA) {
  const ebs_ObjectArr arr = samples();
  for (auto _ : stateA) benchmark::DoNotOptimize(vfs_idArr(arr).size());
}
BENCHMARK(BM_IdArr10000);

void BM_IdStringArr10000(benchmark::State& stateA) {
  const ebs_ObjectArr arr = samples();
  for (auto _ : stateA) benchmark::DoNotOptimize(vfs_idStringArr(arr, true).size());
}
BENCHMARK(BM_IdStringArr10000);

}  // namespace
