/*
 * Turns a raw similarity of two cues into a score through an optional scalar map and a linear
 * step. The comparison picks its source from two optional references: the held relator stands in
 * for the first cue's own comparison, and the map decides whether a vector or a single number is
 * asked for. Writing and reading keep the same field order, which the stored form depends on.
 */
#include "Kernel/common/src/FaceRecognition/ScalarMapRelator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/VisualCue/Cue.h"

namespace {

const char kScalarMapSimSig[] =
    "float vfr_ScalarMapRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";

}  // namespace

// The work vector is left out, since each map-based comparison passes it to be filled before
// reading it.
vfr_ScalarMapRelator& vfr_ScalarMapRelator::operator=(const vfr_ScalarMapRelator& relatorA) {
  if (this == &relatorA) return *this;
  evc_Relator::operator=(static_cast<const evc_Relator&>(relatorA));
  relatorE = relatorA.relatorE;
  sclMapE = relatorA.sclMapE;
  simOffsetE = relatorA.simOffsetE;
  simFactorE = relatorA.simFactorE;
  return *this;
}

float vfr_ScalarMapRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const ebs_Object* held = relatorE.get();
  // An empty reference is allowed and selects the cue's own comparison; an object of another class
  // throws.
  const evc_Relator* relator =
      held != nullptr && held->is(evc_RELATOR_ID) ? dynamic_cast<const evc_Relator*>(held) : nullptr;
  if (held != nullptr && relator == nullptr) {
    throw ert_Error("%s:\nrelator (%s) is no relator", kScalarMapSimSig, held->pid().nameE);
  }
  float s = 0.0f;
  if (const ebs_Object* mapObject = sclMapE.get()) {
    const auto* map = dynamic_cast<const ets_ScalarMap*>(mapObject);
    if (map == nullptr) {
      throw ert_Error("%s:\nscl map (%s) is no scalar map", kScalarMapSimSig,
                      mapObject->pid().nameE);
    }
    if (relator != nullptr) {
      relator->vec(cue1A, cue2A, workVecE);
    } else {
      cue1A.vec(cue2A, workVecE);
    }
    s = map->map(workVecE);
  } else {
    s = relator != nullptr ? relator->sim(cue1A, cue2A) : cue1A.sim(cue2A);
  }
  // The offset comes before the factor: raw 0.75 with offset -0.5 and factor 2 gives 0.5.
  return (s + simOffsetE) * simFactorE;
}

esm_OutStream& vfr_ScalarMapRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "relator = ", relatorE);
  esm_writeAligned(outA, "scl map = ", sclMapE);
  esm_writeAligned(outA, "sim offset = ", simOffsetE);
  esm_writeAligned(outA, "sim factor = ", simFactorE);
  return outA;
}

esm_InStream& vfr_ScalarMapRelator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Starting from a copy lets 1.00 data keep the object's present offset and factor, and a
  // throwing field read leaves the object unchanged.
  vfr_ScalarMapRelator read(*this);
  esm_readField(inA, "relator", read.relatorE);
  esm_readField(inA, "scl map", read.sclMapE);
  if (version > 100) {
    esm_readField(inA, "sim offset", read.simOffsetE);
    esm_readField(inA, "sim factor", read.simFactorE);
  }
  *this = read;
  return inA;
}
