// libFuzzer target: reads one object of any registered class, the Gabor
// classes included, from arbitrary bytes as text and as binary (rewritten
// and compared). A jet that reads is compared with itself, shifted and
// combined with a copy; a jet array that reads hands out each of its jets.
// The bytes are also imported as compact and reduced jet-array templates;
// one that imports exports the same words again and converts onwards. They
// are also split into two templates (the first as long as its word 0 says)
// and compared by the compact relator in both of its forms.
// Errors are expected; crashes, overruns, hangs and leaks are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/GaborCue/APhCompactCueArrRelator.h"
#include "Kernel/common/src/GaborCue/AbsHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhReducedCueArr.h"

namespace {

// Exactly the input's words on the heap, so a read past them is caught.
void importTemplates(const uint8_t* dataA, size_t sizeA) {
  const size_t n = sizeA / 4;
  if (n == 0 || n > (1u << 16)) return;
  std::vector<uint32> words(n);
  std::memcpy(words.data(), dataA, n * 4);
  try {
    egc_APhCompactCueArr compact;
    const int32 used = compact.importArr(words.data(), static_cast<int32>(n));
    if (words[1] == egc_APH_COMPACT_CUE_ARR_ID) {
      std::vector<uint32> again(compact.exportArrSize());
      compact.exportArr(again.data(), static_cast<int32>(again.size()));
      // Everything but the size and the version word (older versions
      // import and export as the current one) comes back.
      if (again.size() > static_cast<size_t>(used) || again[1] != words[1] ||
          std::memcmp(again.data() + 3, words.data() + 3, (again.size() - 3) * 4) != 0) {
        std::abort();
      }
    }
    egc_APhHomCueArr hom;
    hom = compact;
    egc_APhReducedCueArr reduced;
    reduced = compact;
  } catch (const ert_Error&) {
  }
  try {
    egc_APhReducedCueArr reduced;
    reduced.importArr(words.data(), static_cast<int32>(n));
    egc_APhCompactCueArr compact;
    compact = reduced;
  } catch (const ert_Error&) {
  }
}

void compareTemplates(const uint8_t* dataA, size_t sizeA) {
  const size_t n = sizeA / 4;
  if (n < 2 || n > (1u << 16)) return;
  std::vector<uint32> words(n);
  std::memcpy(words.data(), dataA, n * 4);
  const bool wordSized = words[1] == egc_APH_COMPACT_CUE_ARR_ID ||
                         words[1] == egc_APH_REDUCED_CUE_ARR_ID;
  size_t first = wordSized ? words[0] : words[0] / 4;
  if (first < 2 || first > n) first = n;
  // Each part on the heap by itself, so a read past one is caught.
  std::vector<uint32> a(words.begin(), words.begin() + first);
  std::vector<uint32> b(words.begin() + first, words.end());
  if (b.size() < 2) b = a;
  for (bool disp : {true, false}) {
    egc_APhCompactCueArrRelator relator;
    relator.useDispSimE = disp;
    try {
      relator.sim(a.data(), static_cast<int32>(a.size()), b.data(),
                  static_cast<int32>(b.size()));
    } catch (const ert_Error&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  egc_init();
  importTemplates(dataA, sizeA);
  compareTemplates(dataA, sizeA);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (auto* jet = dynamic_cast<egc_APhCue*>(object.ptr())) {
        ets_Float2DVec d;
        jet->sim(*jet);
        try {
          jet->disp(*jet, d);
          jet->extrapolate(ets_Float2DVec(0.5f, -0.25f));
        } catch (const ert_Error&) {
        }
        jet->combineByPhaseShift(*jet);
      } else if (auto* jet = dynamic_cast<egc_AbsCue*>(object.ptr())) {
        jet->sim(*jet);
        jet->normalize();
      } else if (auto* arr = dynamic_cast<evc_CueCollection*>(object.ptr())) {
        for (int32 i = 0; i < arr->size() && i < 64; ++i) arr->cue(i).sim(arr->cue(i));
      } else if (auto* param = dynamic_cast<egc_GaborParam*>(object.ptr())) {
        if (param->sortedE) {
          param->highLevelBeginIndex(2);
          param->lowLevelEndIndex(2);
        }
        param->convertToCompact();
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
