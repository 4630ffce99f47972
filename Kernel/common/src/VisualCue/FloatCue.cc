/*
 * Compares feature vectors by correlation and maps the result through a Fermi function. Both sim
 * and vec first pass the other cue through one check of class and format id, so the code after it
 * can rely on a matching float cue. Vectors of different sizes are allowed and only their overlap
 * is used. Reading accepts older versions by filling in just the fields each one stores.
 */
#include "Kernel/common/src/VisualCue/FloatCue.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/Functions.h"

namespace {

const char kFloatSimSignature[] =
    "float evc_FloatCue::sim( const evc_Cue& cueA ) const";
const char kFloatVecSignature[] =
    "void evc_FloatCue::vec( const evc_Cue& cueA, ets_FloatVec& vecA ) const";

// cueA as a float cue of this one's format, or the matching refusal.
const evc_FloatCue& comparable(const evc_FloatCue& selfA, const evc_Cue& cueA,
                               const char* signatureA) {
  // The class comes before the format, so a cue of another kind is reported as such. Vector sizes
  // are not compared here, since callers handle differing ones.
  const evc_FloatCue* other =
      cueA.is(evc_FLOAT_CUE_ID) ? dynamic_cast<const evc_FloatCue*>(&cueA)
                                : nullptr;
  if (other == nullptr) {
    throw ert_Error("%s:\ncannot compare with %s", signatureA,
                    cueA.pid().nameE);
  }
  if (other->formatIdE != selfA.formatIdE) {
    throw ert_Error("%s:\nCues have incompatible formats", signatureA);
  }
  return *other;
}

}  // namespace

evc_FloatCue& evc_FloatCue::operator=(const evc_FloatCue& cueA) {
  if (&cueA == this) return *this;
  vecE = cueA.vecE;
  formatIdE = cueA.formatIdE;
  fermiCenterE = cueA.fermiCenterE;
  fermiFactorE = cueA.fermiFactorE;
  return *this;
}

float evc_FloatCue::sim(const evc_Cue& cueA) const {
  const evc_FloatCue& other = comparable(*this, cueA, kFloatSimSignature);
  // Averaging keeps the result independent of which cue is asked: centres 0.2 and 0.4 give 0.3,
  // factors 10 and 30 give 20.
  const float mu = (fermiCenterE + other.fermiCenterE) * 0.5f;
  const float beta = (fermiFactorE + other.fermiFactorE) * 0.5f;
  float c = 0.0f;
  if (vecE.size() == other.vecE.size()) {
    c = vecE * other.vecE;
  } else {
    const bool thisShorter = vecE.size() < other.vecE.size();
    const ets_FloatVec& a = thisShorter ? vecE : other.vecE;
    const ets_FloatVec& b = thisShorter ? other.vecE : vecE;
    float ab = 0.0f;
    float bb = 0.0f;
    for (int32 i = 0; i < a.size(); ++i) {
      ab += a.arrPtrE[i] * b.arrPtrE[i];
      bb += b.arrPtrE[i] * b.arrPtrE[i];
    }
    // Prevents a division by zero when the longer vector vanishes over the overlap. Written as a
    // negation, the test also catches NaN. The 0 is returned directly, without the Fermi map.
    if (!(bb > 0.0f)) return 0.0f;
    // Only the longer vector is rescaled, as it lost elements. For {1,2,3} and {4,5,6,7,8}, ab is
    // 32 and bb is 77, so c is about 3.65; c is not limited to 1.
    c = ab / std::sqrt(bb);
  }
  return evc_fastFermi(beta * (c - mu));
}

void evc_FloatCue::vec(const evc_Cue& cueA, ets_FloatVec& vecA) const {
  const evc_FloatCue& other = comparable(*this, cueA, kFloatVecSignature);
  const int32 n = vecE.size() < other.vecE.size() ? vecE.size() : other.vecE.size();
  // Computed aside first: vecA may be one of the two vectors.
  ets_FloatVec products;
  products.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    products.arrPtrE[i] = vecE.arrPtrE[i] * other.vecE.arrPtrE[i];
  }
  vecA = products;
}

esm_OutStream& evc_FloatCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 102, true);
  esm_writeField(outA, "vec", vecE);
  esm_writeField(outA, "format id", formatIdE);
  esm_writeField(outA, "fermi center", fermiCenterE);
  esm_writeField(outA, "fermi factor", fermiFactorE);
  return outA;
}

esm_InStream& evc_FloatCue::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), 102, true);
  ets_FloatVec vec;
  // Reading goes into locals that start from the current values: fields an old version lacks stay
  // unchanged, and an error thrown midway leaves the cue as it was.
  int32 formatId = formatIdE;
  float center = fermiCenterE;
  float factor = fermiFactorE;
  esm_readField(inA, "vec", vec);
  if (version >= 101) esm_readField(inA, "format id", formatId);
  if (version >= 102) {
    esm_readField(inA, "fermi center", center);
    esm_readField(inA, "fermi factor", factor);
  }
  vecE = vec;
  formatIdE = formatId;
  fermiCenterE = center;
  fermiFactorE = factor;
  return inA;
}
