/*
 * Compares two fused cues position by position and reduces the similarities to one number. Cue
 * objects and flat word templates enter through separate sim overloads; each builds an array with
 * one similarity per position by asking the relator held there, and both hand that array to fuse.
 * fuse returns the weighted mean or, when a scalar map is set, the map of the weighted values,
 * while vec returns the weighted values unfused. Cue objects of unequal length are cut to the
 * shortest array involved, whereas flat templates must agree exactly in count.
 */
#include "Kernel/common/src/FaceRecognition/FusedRelator.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FusedCue.h"
#include "Kernel/common/src/FaceRecognition/Types.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Map.h"

namespace {

const char kFusedSimSig[] =
    "float vfr_FusedRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
const char kFusedVecSig[] =
    "float vfr_FusedRelator::vec( const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& "
    "vecA ) const";
const char kFusedArrSig[] =
    "virtual float vfr_FusedRelator::sim( const uint32* arr1A, int32 arr1SizeA, const uint32* "
    "arr2A, int32 arr2SizeA ) const";

// Null stands for a cue of another class, so the caller can report both class names under its own
// signature.
const vfr_FusedCue* asFused(const evc_Cue& cueA) {
  return cueA.is(vfr_FUSED_CUE_ID) ? dynamic_cast<const vfr_FusedCue*>(&cueA) : nullptr;
}

// The start word of every sub-template of a fused template of sizeA words
// (checked to lie inside it, each at least one word), and its end.
std::vector<int32> subTemplates(const uint32* arrA, int32 sizeA, int32 countA) {
  std::vector<int32> starts;
  // With two six-word sub-templates in a 17-word template the starts are 5 and 11, and the walk
  // ends at 17.
  int32 at = vfr_FusedCue::kHeaderWords;
  for (int32 i = 0; i < countA; ++i) {
    // Tested before the length word is read, so a count larger than the template can hold throws
    // instead of reading past its end.
    if (at >= sizeA) throw ert_Error("%s:\nCorrupt cue data", kFusedArrSig);
    const int32 words = int32(arrA[at] / 4);
    // Comparing with the words left, not adding to the position first, keeps a huge claimed length
    // from overflowing. The lower bound makes every step advance and guarantees that word 0 of
    // each sub-template exists.
    if (words < 1 || words > sizeA - at) throw ert_Error("%s:\nCorrupt cue data", kFusedArrSig);
    starts.push_back(at);
    at += words;
  }
  return starts;
}

}  // namespace

// workVecE is not copied, because fuse sizes and fills it anew before each use.
vfr_FusedRelator& vfr_FusedRelator::operator=(const vfr_FusedRelator& relatorA) {
  if (this == &relatorA) return *this;
  evc_Relator::operator=(static_cast<const evc_Relator&>(relatorA));
  relatorArrE = relatorA.relatorArrE;
  weightArrE = relatorA.weightArrE;
  sclMapE = relatorA.sclMapE;
  return *this;
}

const evc_Relator& vfr_FusedRelator::relator(int32 iA, const char* signatureA) const {
  const ebs_Object* held = iA < relatorArrE.size() ? relatorArrE[iA].get() : nullptr;
  const evc_Relator* r =
      held != nullptr && held->is(evc_RELATOR_ID) ? dynamic_cast<const evc_Relator*>(held) : nullptr;
  // Reached for an index past the array, for an empty element and for an object that is no
  // relator. relatorArrE is public and can change after loading, so this is tested on each use.
  if (r == nullptr) throw ert_Error("%s:\nrelator %i missing", signatureA, iA);
  return *r;
}

ebs_FloatArr vfr_FusedRelator::positionSims(const evc_Cue& cue1A, const evc_Cue& cue2A,
                                            const char* signatureA) const {
  const vfr_FusedCue* a = asFused(cue1A);
  const vfr_FusedCue* b = asFused(cue2A);
  if (a == nullptr || b == nullptr) {
    throw ert_Error("%s:\nCannot compare %s with %s", signatureA, cue1A.pid().nameE,
                    cue2A.pid().nameE);
  }
  // Three relators and weights with cues of two and three positions give n = 2. An empty array on
  // either side gives no similarities at all, which fuse turns into 0 when there is no map.
  const int32 n = std::min({relatorArrE.size(), weightArrE.size(), a->cueArrE.size(),
                            b->cueArrE.size()});
  ebs_FloatArr sims;
  sims.size(n, false);
  for (int32 i = 0; i < n; ++i) sims[i] = relator(i, signatureA).sim(a->cue(i), b->cue(i));
  return sims;
}

float vfr_FusedRelator::fuse(const ebs_FloatArr& simsA) const {
  // The map gets every position, including negative similarities, because it needs a vector of
  // fixed length; only the mean below leaves positions out.
  if (const ebs_Object* held = sclMapE.get()) {
    const auto* map = dynamic_cast<const ets_ScalarMap*>(held);
    if (map == nullptr) {
      throw ert_Error("%s:\nscl map (%s) is no scalar map", kFusedSimSig, held->pid().nameE);
    }
    workVecE.size(simsA.size(), false);
    for (int32 i = 0; i < simsA.size(); ++i) workVecE[i] = weightArrE[i] * simsA[i];
    return map->map(workVecE);
  }
  // Weights {1, 3} with similarities {0.5, 0.7} give w = 4 and t = 2.6, so 0.65. A skipped
  // position adds to neither sum and thus does not pull the mean down. The negated comparison also
  // skips NaN, which fails every ordering test.
  float w = 0.0f, t = 0.0f;
  for (int32 i = 0; i < simsA.size(); ++i) {
    // A negative or undefined similarity marks a position not comparable.
    if (!(simsA[i] >= 0.0f)) continue;
    w += weightArrE[i];
    t += weightArrE[i] * simsA[i];
  }
  return w > 0.0f ? t / w : 0.0f;
}

float vfr_FusedRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  return fuse(positionSims(cue1A, cue2A, kFusedSimSig));
}

void vfr_FusedRelator::vec(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA) const {
  // Similarities are computed before vecA is touched, so an error from a relator leaves the
  // caller's vector as it was. Negative values stay in.
  const ebs_FloatArr sims = positionSims(cue1A, cue2A, kFusedVecSig);
  ets_FloatVec v;
  v.size(sims.size(), false);
  for (int32 i = 0; i < sims.size(); ++i) v[i] = weightArrE[i] * sims[i];
  vecA = v;
}

float vfr_FusedRelator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                            int32 arr2SizeA) const {
  // Guarantees that words 0 and 1 can be read; the later words wait for the header check.
  if (arr1SizeA <= 1 || arr2SizeA <= 1) throw ert_Error("%s:\nIncorrect cue formet", kFusedArrSig);
  // Word 0 counts bytes. A template shorter than its buffer is accepted, and from here on its own
  // length is the limit, not the buffer's.
  if (int64(arr1A[0] / 4) > arr1SizeA || int64(arr2A[0] / 4) > arr2SizeA) {
    throw ert_Error("%s:\nCorrupt cue data", kFusedArrSig);
  }
  // Each template ends where its word 0 says; it needs its header.
  const int32 size1 = int32(arr1A[0] / 4), size2 = int32(arr2A[0] / 4);
  if (size1 < vfr_FusedCue::kHeaderWords || size2 < vfr_FusedCue::kHeaderWords) {
    throw ert_Error("%s:\nCorrupt cue data", kFusedArrSig);
  }
  // Testing the second id against the first is enough, since the first has already been matched
  // with the class id.
  if (arr1A[1] != vfr_FUSED_CUE_ID || arr2A[1] != arr1A[1]) {
    throw ert_Error("%s:\nCue relates to different object", kFusedArrSig);
  }
  if (arr1A[3] != arr2A[3]) throw ert_Error("%s:\nNumber of fused cues differ", kFusedArrSig);
  // Widening keeps a count above the int32 range from turning negative. After this check the
  // weight count n can stand for both templates' counts.
  if (int64(arr1A[3]) != weightArrE.size()) {
    throw ert_Error("%s:\nImproper amount of weights", kFusedArrSig);
  }
  const int32 n = weightArrE.size();
  // Both templates are walked completely before any relator sees a word of them.
  const std::vector<int32> starts1 = subTemplates(arr1A, size1, n);
  const std::vector<int32> starts2 = subTemplates(arr2A, size2, n);
  ebs_FloatArr sims;
  sims.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    const uint32* sub1 = arr1A + starts1[size_t(i)];
    const uint32* sub2 = arr2A + starts2[size_t(i)];
    sims[i] = relator(i, kFusedArrSig).sim(sub1, int32(sub1[0] / 4), sub2, int32(sub2[0] / 4));
  }
  return fuse(sims);
}

esm_OutStream& vfr_FusedRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "relator arr = ", relatorArrE);
  esm_writeAligned(outA, "weight arr = ", weightArrE);
  esm_writeAligned(outA, "scl map = ", sclMapE);
  return outA;
}

esm_InStream& vfr_FusedRelator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Fields go into a copy, so a parse error leaves this object unchanged. A field the stored
  // version lacks keeps the value it had here.
  vfr_FusedRelator read(*this);
  esm_readField(inA, "relator arr", read.relatorArrE);
  esm_readField(inA, "weight arr", read.weightArrE);
  if (version > 100) esm_readField(inA, "scl map", read.sclMapE);
  // Only this one version has the extra fields; they must be consumed in stored order to leave the
  // stream behind the object.
  if (version == 102) {
    // Clustering settings the relator no longer carries.
    float f = 0.0f;
    int32 n = 0;
    vfr_SimNorm norm = vfr_SimNorm();
    for (const char* label : {"sim thr", "max sim thr", "fuse thr"}) esm_readField(inA, label, f);
    for (const char* label : {"create clusters pairs cap", "assign clusters pairs cap",
                              "compare clusters pairs cap"}) {
      esm_readField(inA, label, n);
    }
    for (const char* label : {"compare clusters norm", "compare to cluster norm"}) {
      if (inA.text()) inA.check((std::string(label) + " =").c_str());
      vfr_readChecked(inA, norm);
    }
  }
  // Surplus relators are accepted, because comparisons stop at the weight count.
  if (read.relatorArrE.size() < read.weightArrE.size()) {
    inA.parseError("esm_InStream& vfr_FusedRelator::read( esm_InStream& inA ): %i relators for "
                   "%i weights",
                   read.relatorArrE.size(), read.weightArrE.size());
  }
  for (int32 i = 0; i < read.relatorArrE.size(); ++i) {
    const ebs_Object* r = read.relatorArrE[i].get();
    if (r == nullptr || !r->is(evc_RELATOR_ID)) {
      inA.parseError("esm_InStream& vfr_FusedRelator::read( esm_InStream& inA ): element %i is "
                     "no relator",
                     i);
    }
  }
  *this = read;
  return inA;
}
