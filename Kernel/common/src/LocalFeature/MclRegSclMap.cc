/*
 * Turns a float vector into one bounded number through a polynomial without mixed terms. map hands
 * the input to fPrd, which applies the pre map through mapped and weights the powers with vecE;
 * map then adds the offsets and clamps. fMap writes out the same powers in the order in which fPrd
 * reads its coefficients, so the dot product of both vectors equals fPrd's sum up to rounding.
 */
#include "Kernel/common/src/LocalFeature/MclRegSclMap.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Also passed to mapped, so that a bad pre map is reported under the method that asked for it.
const char kMclRegFPrd[] =
    "float vlf_MclRegSclMap::fPrd( const ets_FloatVec& inVecA, const ets_FloatVec& refVecA ) "
    "const";
const char kMclRegFMap[] =
    "void vlf_MclRegSclMap::fMap( const ets_FloatVec& inVecA, ets_FloatVec& outVecA ) const";

}  // namespace

vlf_MclRegSclMap& vlf_MclRegSclMap::operator=(const vlf_MclRegSclMap& mapA) {
  if (this == &mapA) return *this;
  preMapE = mapA.preMapE;
  orderE = mapA.orderE;
  vecE = mapA.vecE;
  useExpE = mapA.useExpE;
  minOutE = mapA.minOutE;
  maxOutE = mapA.maxOutE;
  mapOffsE = mapA.mapOffsE;
  fixOffsE = mapA.fixOffsE;
  return *this;
}

ets_FloatVec vlf_MclRegSclMap::mapped(const ets_FloatVec& inA, const char* signatureA) const {
  if (preMapE.empty()) return inA;
  const ebs_Object& pre = *preMapE.get();
  const auto* vectorMap = pre.is(ets_VECTOR_MAP_ID) ? dynamic_cast<const ets_VectorMap*>(&pre)
                                                    : nullptr;
  if (vectorMap == nullptr) {
    throw ert_Error("%s:\npre map of class %s is no ets_VectorMap", signatureA,
                    pre.pid().nameE);
  }
  return vectorMap->map(inA);
}

void vlf_MclRegSclMap::fMap(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const ets_FloatVec y = mapped(inA, kMclRegFMap);
  const int32 n = y.size();
  const int32 order = orderE > 0 ? orderE : 0;
  // A stored order may be huge: the expansion's size is counted in 64 bits.
  if (int64(order) * n > 0x7FFFFFFF) {
    throw ert_Error("%s:\norder (%i) too large for %i inputs", kMclRegFMap, order, n);
  }
  outA.size(order * n, false);
  // For y = (2, 3) and order 2 this writes 2, 4, 3, 9: all powers of one element, then those of
  // the next.
  for (int32 i = 0; i < n; ++i) {
    const float a = y[i];
    float b = 1.0f;
    for (int32 j = 1; j <= order; ++j) {
      b = b * a;
      outA[i * order + j - 1] = b;
    }
  }
}

float vlf_MclRegSclMap::fPrd(const ets_FloatVec& inA, const ets_FloatVec& refA) const {
  const ets_FloatVec y = mapped(inA, kMclRegFPrd);
  const int32 n = y.size();
  // An order of 0 or less takes no coefficient: only an empty vector fits.
  const int32 order = orderE > 0 ? orderE : 0;
  // The product is formed in 64 bits, so a huge order cannot wrap around to a size that happens to
  // match.
  if (refA.size() != int64(order) * n) {
    throw ert_Error("%s:\nrefVecA has incorrect size", kMclRegFPrd);
  }
  double s = 0.0;
  int32 k = 0;
  // The order test guards the first coefficient, which is read before the inner loop. With y = (2,
  // 3), order 2 and coefficients 1, 0.5, 2, 1 the sum is 2 + 2 + 6 + 9 = 19.
  for (int32 i = 0; i < n && order > 0; ++i) {
    const float a = y[i];
    float p = a;
    s += static_cast<float>(refA[k++] * p);
    for (int32 j = 2; j <= order; ++j) {
      p = p * a;
      s += static_cast<float>(refA[k++] * p);
    }
  }
  return static_cast<float>(s);
}

float vlf_MclRegSclMap::map(const ets_FloatVec& inA) const {
  const float t = fPrd(inA, vecE) + mapOffsE;
  float r = useExpE ? std::exp(t) : t;
  r = r - fixOffsE;
  // The upper limit is applied last and wins if the two are crossed. With both at their default of
  // 0 any number comes out as 0; a NaN fails both comparisons and passes through.
  if (minOutE > r) r = minOutE;
  if (maxOutE < r) r = maxOutE;
  return r;
}

esm_OutStream& vlf_MclRegSclMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "pre map =  ", preMapE);
  esm_writeAligned(outA, "order =    ", orderE);
  esm_writeAligned(outA, "vec =      ", vecE);
  esm_writeAligned(outA, "map offs = ", mapOffsE);
  esm_writeAligned(outA, "use exp =  ", useExpE);
  esm_writeAligned(outA, "fix offs = ", fixOffsE);
  esm_writeAligned(outA, "min out =  ", minOutE);
  return esm_writeAligned(outA, "max out =  ", maxOutE);
}

esm_InStream& vlf_MclRegSclMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Reading into a copy leaves this map unchanged if a field throws. The fields have to be read in
  // the order in which writeData writes them.
  vlf_MclRegSclMap read(*this);
  esm_readField(inA, "pre map", read.preMapE);
  esm_readField(inA, "order", read.orderE);
  esm_readField(inA, "vec", read.vecE);
  esm_readField(inA, "map offs", read.mapOffsE);
  esm_readField(inA, "use exp", read.useExpE);
  esm_readField(inA, "fix offs", read.fixOffsE);
  esm_readField(inA, "min out", read.minOutE);
  esm_readField(inA, "max out", read.maxOutE);
  *this = read;
  return inA;
}
