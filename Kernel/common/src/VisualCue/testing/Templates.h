#ifndef KERNEL_COMMON_SRC_VISUALCUE_TESTING_TEMPLATES_H_
#define KERNEL_COMMON_SRC_VISUALCUE_TESTING_TEMPLATES_H_

#include <initializer_list>
#include <vector>

#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"

// Cues and flat templates built for the cue module's tests.
namespace cue_testing {

inline evc_FloatCue floatCue(std::initializer_list<float> valuesA,
                             int32 formatIdA = 0) {
  evc_FloatCue cue;
  for (float v : valuesA) cue.vecE.add(v);
  cue.formatIdE = formatIdA;
  return cue;
}

inline evc_FloatCue floatCue(const std::vector<float>& valuesA,
                             int32 formatIdA = 0) {
  evc_FloatCue cue;
  for (float v : valuesA) cue.vecE.add(v);
  cue.formatIdE = formatIdA;
  return cue;
}

inline evc_CompactCue compactCue(const evc_FloatCue& cueA, int32 bitsA) {
  evc_CompactCue cue;
  cue.create(cueA, bitsA);
  return cue;
}

// The cue's exported template.
inline std::vector<uint32> exported(const evc_CompactCue& cueA) {
  std::vector<uint32> words(static_cast<size_t>(cueA.exportArrSize()));
  cueA.exportArr(words.data(), static_cast<int32>(words.size()));
  return words;
}

// A cue-array template holding the given element templates one after
// another (no check word: the template similarity does not test sums).
inline std::vector<uint32> cueArray(
    std::initializer_list<std::vector<uint32>> elementsA) {
  std::vector<uint32> words = {0, evc_CUE_ARR_ID,
                               static_cast<uint32>(elementsA.size()), 0};
  for (const auto& e : elementsA) words.insert(words.end(), e.begin(), e.end());
  words[0] = static_cast<uint32>(words.size() * 4);
  return words;
}

// Sets the check word wordA so that all words of the template sum to
// 0xFFFFFFFF.
inline void seal(std::vector<uint32>& wordsA, size_t wordA) {
  wordsA[wordA] = 0;
  uint32 sum = 0;
  for (uint32 w : wordsA) sum += w;
  wordsA[wordA] = ~sum;
}

}  // namespace cue_testing

#endif  // KERNEL_COMMON_SRC_VISUALCUE_TESTING_TEMPLATES_H_
