/*
 * Turns a feature vector into packed codes. The map method checks the bit count, runs the optional
 * vector map into the work vector, checks thresholds and indices, and then fills a copy of the cue
 * with the codes found by qtm. The caller's cue is assigned last, so a throw on the way leaves it
 * as it was.
 */
#include "Kernel/common/src/QuantizedCue/Quantizer.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/QuantizedCue/Cue.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Map.h"

namespace {

const char kMap[] =
    "void vqc_Quantizer::map( const ets_FloatVec& fVecA, vqc_Cue& cueA ) const";

}  // namespace

vqc_Quantizer& vqc_Quantizer::operator=(const vqc_Quantizer& quantizerA) {
  if (this == &quantizerA) return *this;
  // The work vector is not copied: map fills it before reading it.
  vecMapE = quantizerA.vecMapE;
  qtmExpE = quantizerA.qtmExpE;
  idxArrE = quantizerA.idxArrE;
  thrArrE = quantizerA.thrArrE;
  return *this;
}

int32 vqc_Quantizer::qtm(float xA, const float* thrA, int32 bitsA) {
  int32 a = int32((int64(1) << bitsA) - 1);
  // The answer lies in a - (2s - 1) .. a before each step, so a - s is never negative. With
  // thresholds -1, 0, 1 and x = -0.5: a = 3, thr[1] = 0 is above, a = 1; thr[0] = -1 is not, so
  // the code is 1.
  for (int32 s = int32(int64(1) << (bitsA - 1)); s >= 1; s >>= 1) {
    if (thrA[a - s] > xA) a -= s;
  }
  return a;
}

void vqc_Quantizer::map(const ets_FloatVec& vecA, vqc_Cue& cueA) const {
  const int32 b = qtmExpE;
  if (b < 1 || b > 31) {
    throw ert_Error("%s:\nqtmExpE = %i is not in 1 .. 31", kMap, b);
  }
  const ets_FloatVec* vec = &vecA;
  if (!vecMapE.empty()) {
    const ets_VectorMap* map =
        vecMapE.get()->is(ets_VECTOR_MAP_ID)
            ? dynamic_cast<const ets_VectorMap*>(vecMapE.get())
            : nullptr;
    if (map == nullptr) {
      throw ert_Error("%s:\nvecMapE (%s) is no vector map", kMap,
                      vecMapE.get()->pid().nameE);
    }
    map->map(vecA, workE);
    vec = &workE;
  }
  const int32 n = idxArrE.size();
  const int64 step = (int64(1) << b) - 1;
  // An empty mapped vector reads neither thresholds nor indices, so neither is checked.
  if (vec->size() > 0) {
    if (step * n > thrArrE.size()) {
      throw ert_Error("%s:\nthrArrE has incorrect size", kMap);
    }
    for (int32 j = 0; j < n; ++j) {
      if (idxArrE[j] < 0 || idxArrE[j] >= vec->size()) {
        throw ert_Error("%s:\nidxArrE[%i] = %i is outside the %i mapped values",
                        kMap, j, idxArrE[j], vec->size());
      }
    }
  }
  // The copy carries over the fields that size and the codes do not set.
  vqc_Cue cue(cueA);
  cue.size(n, b);
  if (vec->size() > 0) {
    uint32* words = cue.words();
    const int32 pack = cue.packSizeE;
    for (int32 j = 0; j < n; ++j) {
      const uint32 c = uint32(qtm((*vec)[idxArrE[j]], thrArrE.arrPtrE + j * step, b));
      // The OR needs words that start at zero. With 4 bits and 8 codes per word, code 10 goes to
      // word 1, shifted by 8.
      words[j / pack] |= c << ((j % pack) * b);
    }
  }
  cueA = cue;
}

vqc_Cue vqc_Quantizer::operator()(const ets_FloatVec& vecA) const {
  vqc_Cue cue;
  map(vecA, cue);
  return cue;
}

esm_OutStream& vqc_Quantizer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "vec map = ", vecMapE);
  esm_writeAligned(outA, "qtm exp = ", qtmExpE);
  esm_writeAligned(outA, "idx arr = ", idxArrE);
  esm_writeAligned(outA, "thr arr = ", thrArrE);
  return outA;
}

esm_InStream& vqc_Quantizer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reading into a local object keeps this one unchanged if a field fails to read.
  vqc_Quantizer read;
  esm_readField(inA, "vec map", read.vecMapE);
  esm_readField(inA, "qtm exp", read.qtmExpE);
  esm_readField(inA, "idx arr", read.idxArrE);
  esm_readField(inA, "thr arr", read.thrArrE);
  *this = read;
  return inA;
}
