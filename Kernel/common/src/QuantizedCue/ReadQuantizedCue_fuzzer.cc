// Reads one object of any registered class, with the quantised-template
// table registered, as text and as binary. The input's words are also taken
// as exported templates: imported into both template classes, self-tested,
// compared with a sound template and repaired (on a copy), none of which may
// read outside the words; an import that succeeds must export the same
// words. Vector maps read map, and quantisers read quantise, a vector of up
// to 12 values of the input (expansions of it stay small).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/QuantizedCue/AdvancedCue.h"
#include "Kernel/common/src/QuantizedCue/AdvancedRelator.h"
#include "Kernel/common/src/QuantizedCue/Integrity.h"
#include "Kernel/common/src/QuantizedCue/Quantizer.h"
#include "Kernel/common/src/QuantizedCue/Relator.h"
#include "Kernel/common/src/QuantizedCue/testing/Models.h"
#include "Kernel/common/src/Tensor/Map.h"

namespace {

template <class C>
void importExport(const std::vector<uint32>& wordsA) {
  C cue;
  int32 n = 0;
  try {
    n = cue.importArr(wordsA.data(), static_cast<int32>(wordsA.size()));
  } catch (const ert_Error&) {
    return;
  }
  const std::vector<uint32> out = vqc_testing::words(cue);
  if (static_cast<int32>(out.size()) != n ||
      std::memcmp(out.data(), wordsA.data(), 4 * out.size()) != 0) {
    std::abort();
  }
}

template <class R, class C>
void compare(const R& relatorA, const C& soundA,
             const std::vector<uint32>& wordsA) {
  const int32 n = static_cast<int32>(wordsA.size());
  ebs_String report;
  relatorA.isConsistent(wordsA.data(), 4 * n, &report);
  try {
    relatorA.sim(wordsA.data(), n, soundA.data(),
                 static_cast<int32>(soundA.size()));
  } catch (const ert_Error&) {
  }
}

void templates(const uint8_t* dataA, size_t sizeA) {
  static const vqc_Relator* relator = [] {
    vqc_Relator* made = new vqc_Relator(vqc_testing::relator<vqc_Relator>(
        vqc_testing::model(vqc_testing::rampWeights(256), 4), 0.5f));
    made->trmThrArrE.add(-1e9f);
    made->initializedE = false;
    made->init();
    return made;
  }();
  static const vqc_AdvancedRelator* advanced = [] {
    vqc_AdvancedRelator* made = new vqc_AdvancedRelator();
    *made = *relator;
    return made;
  }();
  static const std::vector<uint32> sound =
      vqc_testing::words(vqc_testing::cue(*relator, 256, 4, 1));
  static const std::vector<uint32> soundAdvanced = [] {
    vqc_AdvancedCue cue;
    cue = vqc_testing::cue(*relator, 256, 4, 1);
    return vqc_testing::words(cue);
  }();
  if (sizeA > 1 << 16) return;
  std::vector<uint32> words((sizeA + 3) / 4, 0);
  if (sizeA > 0) std::memcpy(words.data(), dataA, sizeA);
  importExport<vqc_Cue>(words);
  importExport<vqc_AdvancedCue>(words);
  compare(*relator, sound, words);
  compare(*advanced, soundAdvanced, words);
  std::vector<uint32> copy = words;
  if (!copy.empty()) {
    advanced->repair(copy.data(), static_cast<int32>(4 * copy.size()));
    vqc_hammingTest(copy.data(), static_cast<int32>(copy.size()), 4, 5);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vqc_init();
  templates(dataA, sizeA);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      ets_FloatVec in;
      for (size_t i = 0; i < sizeA && i < 12; ++i) in.add(float(dataA[i]) - 100.0f);
      if (auto* map = dynamic_cast<ets_VectorMap*>(object.ptr())) {
        ets_FloatVec out;
        map->map(in, out);
        // Again in place, unless the first result is large (expansions grow
        // fast; a cubic one of 1140 values is a gigabyte).
        if (out.size() <= 64) map->map(out, out);
      }
      if (auto* quantizer = dynamic_cast<vqc_Quantizer*>(object.ptr())) {
        (*quantizer)(in);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
