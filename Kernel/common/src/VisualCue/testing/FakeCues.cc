#include "Kernel/common/src/VisualCue/testing/FakeCues.h"

#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(e28, E28_CLASS_LIST);

void e28_init() {
  static bool done = false;
  if (done) return;
  done = true;
  evc_init();
  e28_classRegistryInit();
}

int32 e28_FixedCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  if (arrSizeA < wordsE || wordsE < 4) throw ert_Error("e28_FixedCue::exportArr: no room");
  uint32 sum = 0;
  for (int32 i = 0; i < wordsE; ++i) arrA[i] = 0;
  arrA[0] = static_cast<uint32>(wordsE) * 4u;
  arrA[1] = pid().idE;
  arrA[2] = static_cast<uint32>(valueE);
  for (int32 i = 0; i < wordsE; ++i) sum += arrA[i];
  arrA[wordsE - 1] = ~sum;
  return wordsE;
}

int32 e28_FixedCue::importArr(const uint32* arrA, int32 arrSizeA) {
  const uint32 n = arrA[0] >> 2;
  if (n < 4 || n > static_cast<uint32>(arrSizeA) || arrA[1] != pid().idE) {
    throw ert_Error("e28_FixedCue::importArr: not a fixed cue");
  }
  wordsE = static_cast<int32>(n);
  valueE = static_cast<int32>(arrA[2]);
  return wordsE;
}

float e28_FixedCue::sim(const evc_Cue& cueA) const {
  const e28_FixedCue& other = dynamic_cast<const e28_FixedCue&>(cueA);
  return 1.0f / (1.0f + std::fabs(static_cast<float>(valueE - other.valueE)));
}

float e28_FixedCue::disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const {
  vecA = ets_Float2DVec(static_cast<float>(valueE), -static_cast<float>(valueE));
  return sim(cueA);
}

esm_OutStream& e28_FixedCue::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "words", wordsE);
  esm_writeField(outA, "value", valueE);
  return outA;
}

esm_InStream& e28_FixedCue::readData(esm_InStream& inA) {
  esm_readField(inA, "words", wordsE);
  esm_readField(inA, "value", valueE);
  return inA;
}
