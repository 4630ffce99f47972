#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_TESTING_MODELS_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_TESTING_MODELS_H_

#include <cmath>
#include <cstdint>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/QuantizedCue/Cue.h"
#include "Kernel/common/src/QuantizedCue/RelatorCore.h"

// Small relator models and templates for the module's tests, benchmark and
// fuzzer (no trained model ships with the kernel).
namespace vqc_testing {

// A model set: the weights under key 0, the quantum exponent under key 1,
// the delta term under key 2 when given.
inline ebs_ObjectSet model(const std::vector<float>& weightsA, int32 bitsA,
                           const float* deltaA = nullptr) {
  ebs_FloatArr weights;
  for (float w : weightsA) weights.add(w);
  ebs_ObjectSet set;
  set.insert(0, weights);
  set.insert(1, ebs_IntObj(bitsA));
  if (deltaA != nullptr) set.insert(2, ebs_FloatObj(*deltaA));
  return set;
}

// Weights 1 + (j mod 7) / 8 for codes j = 0 .. countA - 1.
inline std::vector<float> rampWeights(int32 countA) {
  std::vector<float> weights;
  for (int32 j = 0; j < countA; ++j) weights.push_back(1.0f + (j % 7) / 8.0f);
  return weights;
}

// A relator (vqc_Relator or vqc_AdvancedRelator) over the model, unbias
// exponent 1, sim factor 1 and delta 0, initialised.
template <class R>
R relator(const ebs_ObjectSet& modelA, float groupFractionA = 0.0f) {
  R made;
  made.dataE = modelA;
  made.unbiasExpE = 1.0f;
  made.groupFractionE = groupFractionA;
  made.simFactorE = 1.0f;
  made.init();
  return made;
}

// Codes from a linear congruential sequence.
class Codes {
 public:
  explicit Codes(uint32_t seedA) : stateE(seedA) {}
  uint32 next(int32 bitsA) {
    stateE = stateE * 1664525u + 1013904223u;
    return (stateE >> 8) & ((1u << bitsA) - 1u);
  }

 private:
  uint32_t stateE;
};

// A vqc_Cue of sizeA random codes of bitsA bits, its inv norm making its
// self-similarity under relatorA 1 (the way the template creator sets it).
template <class R>
vqc_Cue cue(const R& relatorA, int32 sizeA, int32 bitsA, uint32_t seedA,
            int32 formatIdA = 0) {
  vqc_Cue made;
  made.size(sizeA, bitsA);
  made.formatIdE = formatIdA;
  Codes codes(seedA);
  for (int32 j = 0; j < sizeA; ++j) {
    made.words()[j / made.packSizeE] |= codes.next(bitsA)
                                        << ((j % made.packSizeE) * bitsA);
  }
  const float self = relatorA.rawSim(made.words(), made.words());
  made.invNormE = self > 0.0f ? 1.0f / std::sqrt(self) : 1.0f;
  return made;
}

// The exported words of a cue.
template <class C>
std::vector<uint32> words(const C& cueA) {
  std::vector<uint32> arr(static_cast<size_t>(cueA.exportArrSize()));
  cueA.exportArr(arr.data(), static_cast<int32>(arr.size()));
  return arr;
}

}  // namespace vqc_testing

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_TESTING_MODELS_H_
