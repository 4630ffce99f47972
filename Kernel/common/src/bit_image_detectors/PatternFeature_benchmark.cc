// The activity of each pattern kind on a 32-column patch (24 columns where
// the kind's window is limited), as every scan position runs it. Features
// come from create with random training arrays; there is no peer.
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "Kernel/common/src/bit_image_detectors/I04Dns2x2Ftr.h"
#include "Kernel/common/src/bit_image_detectors/I04Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/I04Tld2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L00Tld1x1Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Cpt4x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Reduced2x2.h"
#include "Kernel/common/src/bit_image_detectors/L01Tld1x1Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Tld2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns2x2Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns3x3Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Tld2x4Ftr.h"
#include "benchmark/benchmark.h"

namespace {

// Times the activity of one feature after another on a small bit patch. A macro registers a maker
// for each kind; BM_Kind calls it when the benchmark runs, and run then loops over the finished
// feature, so creation stays outside the timed part. The training arrays and the patch draw from
// one generator with a fixed seed, so their values depend on how many draws came before, including
// those of benchmarks run earlier in the same process.
std::mt19937& rng() {
  static std::mt19937 generator(5);
  return generator;
}
// The modulus is maxA + 1, so maxA itself can occur: 7 gives values 0 to 7, and 255 gives the full
// range of a byte.
ebs_ByteArr bytes(int32 nA, int32 maxA) {
  ebs_ByteArr arr;
  for (int32 i = 0; i < nA; ++i) arr.add(uint8(rng()() % (maxA + 1)));
  return arr;
}
// Keeps nine random bits, 0 to 511, which no longer fit the bytes used for the smaller patterns.
ebs_ShortArr shorts(int32 nA) {
  ebs_ShortArr arr;
  for (int32 i = 0; i < nA; ++i) arr.add(int16(rng()() & 511));
  return arr;
}
ebs_IntArr mask(int32 nA) {
  ebs_IntArr arr;
  for (int32 i = 0; i < nA; ++i) arr.add(int32(rng()() & 1));
  return arr;
}
ebs_FloatArr weights(int32 nA) {
  ebs_FloatArr arr;
  for (int32 i = 0; i < nA; ++i) arr.add(float(rng()() % 100) / 100);
  return arr;
}

// The patch has 32 columns, so a kind created 32 wide reads just inside it. Summing into sink and
// handing the sum to DoNotOptimize keeps the compiler from dropping the calls.
void run(benchmark::State& stateA, const vbf_Feature& featureA) {
  std::vector<uint32> patch(32);
  for (uint32& w : patch) w = rng()();
  float sink = 0;
  for (auto _ : stateA) {
    // Flips bits 0, 8 and 16 of the first column. A second flip restores them, so the input
    // alternates between two patches.
    patch[0] ^= 0x10101u;  // a new patch each time, as the scan moves on
    sink += featureA.activity(patch.data());
  }
  benchmark::DoNotOptimize(sink);
}

// The cast to vbf_Feature is unchecked, so makeA must return an object of a class derived from it.
void BM_Kind(benchmark::State& stateA,
             const std::function<ebs_ObjectPtr()>& makeA) {
  vbf_init();
  const ebs_ObjectPtr feature = makeA();
  run(stateA, static_cast<const vbf_Feature&>(*feature));
}

// The arguments of create sit inside the lambda body, so the random arrays are built when the
// benchmark runs and not while it is being registered.
#define VBF_KIND_BENCHMARK(NameA, TypeA, ...)                                \
  BENCHMARK_CAPTURE(BM_Kind, NameA, std::function<ebs_ObjectPtr()>([] {     \
                      auto* made = new TypeA();                             \
                      made->create(__VA_ARGS__);                            \
                      ebs_ObjectPtr feature;                                \
                      feature.adopt(made);                                  \
                      return feature;                                       \
                    }))

// The array length must match the number of pattern positions in the window. Tiles do not overlap:
// 1x1 gives 32 * 32 = 1024, 2x2 gives 16 * 16 = 256, 4x4 gives 8 * 8 = 64, and 2x4 gives 16 * 8 =
// 128.
VBF_KIND_BENCHMARK(L00Tld1x1, vbf_L00Tld1x1Ftr, 32, 32, bytes(1024, 1));
VBF_KIND_BENCHMARK(L01Tld1x1, vbf_L01Tld1x1Ftr, 32, 32, bytes(1024, 1), mask(1024));
VBF_KIND_BENCHMARK(L01Raa2x2, vbf_L01Raa2x2Ftr, 32, 32, bytes(256, 1), mask(256));
VBF_KIND_BENCHMARK(L01Sum2x2, vbf_L01Sum2x2Ftr, 32, 32, bytes(256, 1), mask(256));
VBF_KIND_BENCHMARK(L01Cpt4x4, vbf_L01Cpt4x4Ftr, 32, 32, 3, 1, bytes(64, 1), mask(64));
// Dense patterns start at each pixel where they still fit: 2 columns by 4 rows in a 24 x 32 window
// gives 23 * 29 = 667 positions.
VBF_KIND_BENCHMARK(L01Dns2x4, vbf_L01Dns2x4Ftr, 24, 32, bytes(667, 255), bytes(667, 7),
                   mask(667));
VBF_KIND_BENCHMARK(L01Tld2x4, vbf_L01Tld2x4Ftr, 32, 32, bytes(128, 255), bytes(128, 7),
                   mask(128));
// Dense 2x2 patterns in 32 x 32 have 31 * 31 = 961 positions, and their four pixels make values up
// to 15. Dense 2x4 patterns have 31 * 29 = 899.
VBF_KIND_BENCHMARK(I04Dns2x2, vbf_I04Dns2x2Ftr, 32, 32, bytes(961, 15), weights(961));
VBF_KIND_BENCHMARK(I04Dns2x4, vbf_I04Dns2x4Ftr, 32, 32, bytes(899, 255), bytes(899, 7),
                   weights(899));
VBF_KIND_BENCHMARK(I04Tld2x4, vbf_I04Tld2x4Ftr, 32, 32, bytes(128, 255), bytes(128, 7),
                   weights(128));
VBF_KIND_BENCHMARK(L04Dns2x2, vbf_L04Dns2x2Ftr, 32, 32, bytes(961, 15), weights(961));
VBF_KIND_BENCHMARK(L04Dns2x4, vbf_L04Dns2x4Ftr, 32, 32, bytes(899, 255), bytes(899, 7),
                   weights(899), nullptr);
VBF_KIND_BENCHMARK(L04Dns3x3, vbf_L04Dns3x3Ftr, 32, 32, shorts(900), bytes(900, 15),
                   weights(900));
VBF_KIND_BENCHMARK(L04Tld2x4, vbf_L04Tld2x4Ftr, 32, 32, bytes(128, 255), bytes(128, 7),
                   weights(128), nullptr);

}  // namespace
