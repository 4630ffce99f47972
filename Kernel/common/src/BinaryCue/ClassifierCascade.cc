/*
 * Evaluates a cascade of threshold stages on a vector and stores and loads it. The three arrays
 * run in parallel: entry i of each belongs to stage i, and add extends them together. Code may
 * fill the public arrays directly, so map checks sizes and stage classes itself, while readData
 * makes the same checks at load time.
 */
#include "Kernel/common/src/BinaryCue/ClassifierCascade.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Vec.h"

namespace {

const char kMapSig[] = "float vfh_ClassifierCascade::map( const ets_FloatVec& vecA ) const";

// The stage's linear classifier, or null.
const ets_FloatVec* linear(const ebs_Object* stageA) {
  return stageA != nullptr && stageA->is(ets_FLOAT_VEC_ID) ? dynamic_cast<const ets_FloatVec*>(stageA)
                                                           : nullptr;
}

const char* className(const ebs_Object* stageA) {
  return stageA == nullptr ? "NULL" : stageA->pid().nameE;
}

}  // namespace

vfh_ClassifierCascade& vfh_ClassifierCascade::operator=(const vfh_ClassifierCascade& cascadeA) {
  if (this == &cascadeA) return *this;
  ets_ScalarMap::operator=(static_cast<const ets_ScalarMap&>(cascadeA));
  clArrE = cascadeA.clArrE;
  utArrE = cascadeA.utArrE;
  ltArrE = cascadeA.ltArrE;
  return *this;
}

float vfh_ClassifierCascade::map(const ets_FloatVec& vecA) const {
  const int32 n = clArrE.size();
  if (n == 0) return 0.0f;
  // Surplus thresholds are tolerated; a missing one would make the loop read past the end.
  if (ltArrE.size() < n || utArrE.size() < n) {
    throw ert_Error("%s:\n%i stages but %i lower and %i upper thresholds", kMapSig, n,
                    ltArrE.size(), utArrE.size());
  }
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    const ebs_Object* stage = clArrE.arrPtrE[i].get();
    float b;
    if (const ets_FloatVec* vec = linear(stage)) {
      b = *vec * vecA;
    } else if (const auto* scalar = dynamic_cast<const ets_ScalarMap*>(stage)) {
      b = scalar->map(vecA);
    } else {
      throw ert_Error("%s:\nstage %i is %s, neither ets_FloatVec nor ets_ScalarMap", kMapSig, i,
                      className(stage));
    }
    // With thresholds 0 and 1, b = -2 returns -1, b = 3 returns 1, and b = 0.75 adds 0.75 to the
    // sum and goes on to the next stage.
    const float lt = ltArrE[i], ut = utArrE[i];
    if (b < lt) return (b - lt) * 0.25f - 0.5f;
    if (b > ut) return (b - ut) * 0.25f + 0.5f;
    // Here lt <= b <= ut; equal thresholds leave b in the middle.
    sum += ut > lt ? (b - lt) / (ut - lt) : 0.5f;
  }
  // The mean lies in 0 to 1, so an undecided vector scores within -0.5 to 0.5, between the
  // rejected and the accepted ones.
  return sum / static_cast<float>(n) - 0.5f;
}

void vfh_ClassifierCascade::add(const ebs_Object& objectA, float lowerA, float upperA) {
  clArrE.add(objectA);
  utArrE.add(upperA);
  ltArrE.add(lowerA);
}

esm_OutStream& vfh_ClassifierCascade::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeField(outA, "cl arr", clArrE);
  // Upper thresholds are stored before lower ones, the reverse of add's parameters; readData
  // relies on this order.
  esm_writeField(outA, "ut arr", utArrE);
  esm_writeField(outA, "lt arr", ltArrE);
  return outA;
}

esm_InStream& vfh_ClassifierCascade::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Filled and checked apart from *this, which changes in the last step.
  vfh_ClassifierCascade c;
  esm_readField(inA, "cl arr", c.clArrE);
  esm_readField(inA, "ut arr", c.utArrE);
  esm_readField(inA, "lt arr", c.ltArrE);
  const int32 n = c.clArrE.size();
  if (c.utArrE.size() < n || c.ltArrE.size() < n) {
    inA.parseError("vfh_ClassifierCascade: %i stages but %i upper and %i lower thresholds", n,
                   c.utArrE.size(), c.ltArrE.size());
  }
  for (int32 i = 0; i < n; ++i) {
    const ebs_Object* stage = c.clArrE.arrPtrE[i].get();
    if (linear(stage) == nullptr && dynamic_cast<const ets_ScalarMap*>(stage) == nullptr) {
      inA.parseError("vfh_ClassifierCascade: stage %i is %s, neither ets_FloatVec nor ets_ScalarMap",
                     i, className(stage));
    }
  }
  *this = c;
  return inA;
}
