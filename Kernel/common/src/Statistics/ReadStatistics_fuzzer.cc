// libFuzzer target: reads one object of any registered class, the statistics
// classes included, from arbitrary bytes as text and as binary, then the PCA
// forms. A training state that reads is trained on for a few passes and
// turned into a machine, which is evaluated on the state's vectors; a
// Kalman filter runs two cycles. Errors are expected; crashes, overruns,
// hangs and leaks are not.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Statistics/KalmanFilters.h"
#include "Kernel/common/src/Statistics/PCA.h"
#include "Kernel/common/src/Statistics/SVM.h"
#include "Kernel/common/src/Stream/InMemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  est_init();
  static const uint8_t kEmpty = 0;
  const uint8_t* data = sizeA > 0 ? dataA : &kEmpty;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      esm_InMemStream in(data, static_cast<int64>(sizeA), kind);
      ebs_ObjectPtr object;
      object.load(in);
      if (auto* state = dynamic_cast<est_SVMTrainData*>(object.ptr())) {
        if (state->vecArrE.size() <= 64) {
          state->paramE.maxIterationsE = 3;
          state->train();
          est_SVM machine;
          machine.create(*state);
          if (state->clsArrE.size() == state->vecArrE.size()) {
            machine.test(state->vecArrE, state->clsArrE);
          }
        }
      } else if (auto* machine = dynamic_cast<est_SVM*>(object.ptr())) {
        if (machine->vecArrE.size() > 0) machine->activity(machine->vecArrE[0]);
      } else if (auto* filter = dynamic_cast<est_Kalman*>(object.ptr())) {
        // A filter that reads runs two cycles on a measurement of every
        // state.
        if (filter->stateDimE <= 16 && filter->transCoeffOrderE <= 64 &&
            filter->procNoiseCoeffOrderE <= 64) {
          ets_FloatVec h;
          h.size(filter->stateDimE, false);
          h.init(1.0f);
          for (int cycle = 0; cycle < 2; ++cycle) {
            filter->timeUpdate(filter->dTE + 0.5f);
            filter->setAbsMex(1.0f, h);
            filter->mexsUpdate();
          }
          if (auto* srif = dynamic_cast<est_KalmanSRIF*>(filter)) {
            srif->cmpStateCovFromDataEquation();
          }
        }
      }
    } catch (const ert_Error&) {
    }
    try {
      esm_InMemStream in(data, static_cast<int64>(sizeA), kind);
      est_FloatPCAResult result;
      result.read(in);
    } catch (const ert_Error&) {
    }
    try {
      esm_InMemStream in(data, static_cast<int64>(sizeA), kind);
      est_PCAPtr pca;
      pca.load(in);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
