// libFuzzer target: reads one object of any registered class, the Gabor
// classes included, from arbitrary bytes as text and as binary (rewritten
// and compared). A jet that reads is compared with itself, shifted and
// combined with a copy; a jet array that reads hands out each of its jets.
// Errors are expected; crashes, overruns, hangs and leaks are not.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/GaborCue/AbsHomCueArr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  egc_init();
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
