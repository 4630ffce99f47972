/*
 * Scores cues and models against weighted models, and edits a model by accepting, rejecting or
 * dropping templates. A score is a weighted mean of relator similarities raised to normExpE,
 * brought back by the matching root and then passed through the size map. accept derives the new
 * weight from infoVec and a target map chosen by model size; reject runs the score path backwards
 * to find weights that meet a target. The editing methods are const because they change the model
 * passed in, not the manager. A relator must be set before cues can be compared or accepted.
 */
#include "Kernel/common/src/WeightedModel/WgtModelManager.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/VisualCue/Relator.h"

namespace {

const char kMgrRawSimSignature[] =
    "float rawSim( const evc_Cue& cueA, const vcv_Model& modelA ) const";
const char kMgrCompareModelsSignature[] =
    "float vmm_WgtModelManager::compare( const vcv_Model& model1A, const "
    "vcv_Model& model2A ) const";
const char kMgrAcceptSignature[] =
    "bool vmm_WgtModelManager::accept( const ebs_String& keyA, const evc_Cue& "
    "cueA, vcv_Model& modelA ) const";
const char kMgrRejectSignature[] =
    "bool vmm_WgtModelManager::reject( const evc_Cue& cueA, vcv_Model& modelA "
    ") const";
const char kMgrShrinkSignature[] =
    "bool vmm_WgtModelManager::shrink( int32 sizeA, vcv_Model& modelA ) const";
const char kMgrInfoVecSignature[] =
    "ets_FloatVec vmm_WgtModelManager::infoVec( const evc_Cue& cueA, const "
    "vcv_Model& modelA ) const";

// The object held by refA as T when it is of class idA, else null.
template <class T>
T* heldAs(const ebs_ObjectRef& refA, uint32 idA) {
  return !refA.empty() && refA.get()->is(idA) ? dynamic_cast<T*>(refA.get())
                                              : nullptr;
}

const char* heldName(const ebs_ObjectRef& refA) {
  return refA.empty() ? "NULL" : refA.get()->pid().nameE;
}

// modelA as a weighted model, or "incorrect <argument> (<class>)".
const vmm_WgtModel& weighted(const vcv_Model& modelA, const char* signatureA,
                             const char* argumentA) {
  // The class test comes first so that a wrong model gives an ert_Error naming its class instead
  // of a failed cast.
  if (!modelA.is(vmm_WGT_MODEL_ID)) {
    throw ert_Error("%s:\nincorrect %s (%s)", signatureA, argumentA,
                    modelA.pid().nameE);
  }
  return dynamic_cast<const vmm_WgtModel&>(modelA);
}
vmm_WgtModel& weighted(vcv_Model& modelA, const char* signatureA,
                       const char* argumentA) {
  return const_cast<vmm_WgtModel&>(weighted(
      static_cast<const vcv_Model&>(modelA), signatureA, argumentA));
}

// The index of the first of the smallest weights.
int32 lightest(const vmm_WgtModel& modelA) {
  int32 best = 0;
  for (int32 i = 1; i < modelA.size(); ++i) {
    // The strict comparison keeps the earlier index on a tie: weights 2, 1, 1 give 1. An empty
    // model also gives 0, which is no valid index, so callers must make sure that there is an
    // entry.
    if (modelA.wgtCue(i).weightE < modelA.wgtCue(best).weightE) best = i;
  }
  return best;
}

}  // namespace

// The map starts as the identity, so scores do not depend on the model size until another map is
// set.
vmm_WgtModelManager::vmm_WgtModelManager() { modelSimMapE = vmm_ModelSimMap(); }

vmm_WgtModelManager::vmm_WgtModelManager(const ebs_Object& objectA)
    : vmm_WgtModelManager() {
  operator=(objectA);
}

// Keeps modelSimMapE and the plain numbers such as normExpE and maxSizeE. Afterwards comparing
// throws for want of a relator until one is set again.
void vmm_WgtModelManager::free() {
  relatorE.free();
  rejectTargetSimE.free();
  scoreAcceptFilterE.free();
  scorePowArrE.free();
  simPowMomentsE.free();
  infoTargetMapSetE.free();
}

const ebs_ClassId& vmm_WgtModelManager::modelPid() const {
  return ebs_classOf<vmm_WGT_MODEL_ID>();
}

void vmm_WgtModelManager::setRelator(const evc_Relator& relatorA) {
  relatorE = relatorA;
}

const evc_Relator& vmm_WgtModelManager::relator(const char* signatureA) const {
  const evc_Relator* relator = heldAs<const evc_Relator>(relatorE, evc_RELATOR_ID);
  if (relator == nullptr) throw ert_Error("%s:\nrelator missing", signatureA);
  return *relator;
}

double vmm_WgtModelManager::mapSim(double simA, double sizeA,
                                   bool forwardA) const {
  // A stream may store an empty map: it acts as the identity.
  if (modelSimMapE.empty()) return simA;
  const vmm_ModelSimMap* map =
      heldAs<const vmm_ModelSimMap>(modelSimMapE, vmm_MODEL_SIM_MAP_ID);
  if (map == nullptr) {
    throw ert_Error(
        "double vmm_WgtModelManager::mapSim( double simA, double sizeA, bool "
        "forwardA ) const:\nincorrect modelSimMapE (%s)",
        heldName(modelSimMapE));
  }
  return forwardA ? map->fwdMap(simA, sizeA) : map->bwdMap(simA, sizeA);
}

float vmm_WgtModelManager::probeScore(const evc_Cue& cueA) const {
  const float score = cueA.score();
  // A cue whose score is zero or negative is treated as having none and gets the default.
  return score > 0.0f ? score : defaultScoreE;
}

// Returns the mean of the powered similarities without taking the root, which is left to compare.
// Weights 1 and 3, similarities 0.8 and 0.4 and exponent 2 give (0.64 + 3 * 0.16) / 4 = 0.28.
float vmm_WgtModelManager::rawSim(const evc_Cue& cueA,
                                  const vcv_Model& modelA) const {
  const evc_Relator& rel = relator(kMgrRawSimSignature);
  const vmm_WgtModel& model = weighted(modelA, kMgrRawSimSignature, "modelA");
  double w = 0.0;
  double s = 0.0;
  for (int32 i = 0; i < model.size(); ++i) {
    // A negative weight counts as 0, so it can neither lower the sum nor cancel the divisor.
    const double v = std::max(0.0, model.wgtCue(i).weightE);
    const float sim = rel.sim(cueA, model.cueByIndex(i));
    w += v;
    s += v * powf(sim, normExpE);
  }
  // An empty model, or one without a positive weight, scores 0 instead of dividing by zero.
  return w > 0.0 ? static_cast<float>(s / w) : 0.0f;
}

float vmm_WgtModelManager::compare(const evc_Cue& cueA,
                                   const vcv_Model& modelA) const {
  // Clamped before the root, as a negative base with a fractional exponent would give NaN. A raw
  // 0.28 with exponent 2 becomes about 0.529 before the size map.
  const float r = std::min(1.0f, std::max(0.0f, rawSim(cueA, modelA)));
  const double y = std::pow(static_cast<double>(r), 1.0 / normExpE);
  return static_cast<float>(mapSim(y, modelA.size(), true));
}

float vmm_WgtModelManager::compare(const vcv_Model& model1A,
                                   const vcv_Model& model2A) const {
  const vmm_WgtModel& a =
      weighted(model1A, kMgrCompareModelsSignature, "model1A");
  const vmm_WgtModel& b =
      weighted(model2A, kMgrCompareModelsSignature, "model2A");
  const evc_Relator& rel = relator(kMgrCompareModelsSignature);
  double w = 0.0;
  double s = 0.0;
  for (int32 i = 0; i < a.size(); ++i) {
    const double vi = std::max(0.0, a.wgtCue(i).weightE);
    for (int32 j = 0; j < b.size(); ++j) {
      // Each pair of templates counts with the product of its two weights, so a zero weight on
      // either side drops the pair.
      const double v = vi * std::max(0.0, b.wgtCue(j).weightE);
      const float sim = rel.sim(a.cueByIndex(i), b.cueByIndex(j));
      w += v;
      s += v * powf(sim, normExpE);
    }
  }
  double r = w > 0.0 ? s / w : 0.0;
  r = std::min(1.0, std::max(0.0, r));
  const double y = std::pow(r, 1.0 / normExpE);
  // The number of pairs serves as the size, so models of 2 and 3 templates are mapped as size 6.
  // The conversion to double comes before the product, which could overflow int32.
  return static_cast<float>(
      mapSim(y, static_cast<double>(a.size()) * b.size(), true));
}

// Lists the score powers first and the similarity moments after them, each in the order of its
// array. The target map receives the values by position, so this order must stay. Score 0.5 with
// powers 1 and 2, and similarities 0.2 and 0.8 with moments 1 and 0, give 0.5, 0.25, 0.5, 0.4.
ets_FloatVec vmm_WgtModelManager::infoVec(const evc_Cue& cueA,
                                          const vcv_Model& modelA) const {
  const evc_Relator& rel = relator(kMgrInfoVecSignature);
  const vmm_WgtModel& model = weighted(modelA, kMgrInfoVecSignature, "modelA");
  const int32 n = model.size();
  ebs_FloatArr sims;
  for (int32 i = 0; i < n; ++i) sims.add(rel.sim(cueA, model.cueByIndex(i)));
  const float score = probeScore(cueA);
  ets_FloatVec info;
  for (int32 e = 0; e < scorePowArrE.size(); ++e) {
    info.add(powf(score, scorePowArrE[e]));
  }
  for (int32 m = 0; m < simPowMomentsE.size(); ++m) {
    const float k = simPowMomentsE[m];
    // Exponent 0 would turn every similarity into 1 and tell nothing, so it selects the geometric
    // mean instead. For the other exponents the mean of the powers is stored without a root.
    if (k != 0.0f) {
      double sum = 0.0;
      for (int32 i = 0; i < n; ++i) sum += powf(sims[i], k);
      info.add(static_cast<float>(n > 0 ? sum / n : 0.0));
    } else {
      double product = 1.0;
      for (int32 i = 0; i < n; ++i) product *= sims[i];
      info.add(static_cast<float>(n > 0 ? std::pow(product, 1.0 / n) : 1.0));
    }
  }
  return info;
}

double vmm_WgtModelManager::computeWeight(const evc_Cue& cueA,
                                          const vmm_WgtModel& modelA) const {
  const int32 n = modelA.size();
  // The first template, or any template when no target maps are set, gets weight 1.
  if (n == 0 || infoTargetMapSetE.size() == 0) return 1.0;
  // Walks down to the last entry whose key is not above n, which relies on ascending keys: with
  // keys 1, 5, 10 and n = 7 it takes 5. If even the first key is above n, the first entry is used.
  int32 i = infoTargetMapSetE.size() - 1;
  while (i > 0 && infoTargetMapSetE.key(i) > n) --i;
  const ebs_ObjectRef& ref = infoTargetMapSetE.arrPtrE[i];
  const ets_ScalarMap* map = heldAs<const ets_ScalarMap>(ref, ets_SCALAR_MAP_ID);
  if (map == nullptr) {
    throw ert_Error(
        "double vmm_WgtModelManager::computeWeight( const evc_Cue& cueA, const "
        "vmm_WgtModel& modelA ) const:\nincorrect info target map (%s)",
        heldName(ref));
  }
  const float x = map->map(infoVec(cueA, modelA));
  // The mapped value is an exponent, so for base 2 an output of -1 gives weight 0.5 and 0 gives 1.
  return std::pow(static_cast<double>(wgtBaseE), static_cast<double>(x));
}

bool vmm_WgtModelManager::accept(const ebs_String& keyA, const evc_Cue& cueA,
                                 vcv_Model& modelA) const {
  // Called for its check alone: a missing relator throws before the model is touched, even for an
  // empty model, whose first weight would need no relator.
  relator(kMgrAcceptSignature);
  vmm_WgtModel& model = weighted(modelA, kMgrAcceptSignature, "modelA");
  model.validateKey(keyA);
  if (!scoreAcceptFilterE.empty()) {
    const ets_FlagOperator* filter =
        heldAs<const ets_FlagOperator>(scoreAcceptFilterE, ets_FLAG_OPERATOR_ID);
    if (filter == nullptr) {
      throw ert_Error("%s:\nincorrect scoreAcceptFilterE (%s)",
                      kMgrAcceptSignature, heldName(scoreAcceptFilterE));
    }
    // The filter sees the default score for a cue without a positive one, the same value that
    // infoVec uses.
    if (!filter->map(probeScore(cueA))) return false;
  }
  // Computed while the model is still complete, so the template that may be given up below still
  // counts in the similarities and the size.
  const double w = computeWeight(cueA, model);
  if (model.size() >= maxSizeE) {
    // A model allowed no templates at all has none to give up.
    if (model.size() == 0) return false;
    const int32 light = lightest(model);
    // The newcomer must be strictly heavier; on a tie the present template stays and the model is
    // unchanged.
    if (model.wgtCue(light).weightE >= w) return false;
    // The template offered may be the model's own entry that is given up:
    // a copy is stored, taken before the entry goes.
    const vmm_WgtCue kept(cueA, w);
    // One entry is given up even if the model is above maxSizeE; bringing it down to a size is the
    // work of shrink.
    model.removeByIndex(light);
    model.set(keyA, kept.cue(kMgrAcceptSignature), w);
    return true;
  }
  model.set(keyA, cueA, w);
  return true;
}

// Lowers the score of cueA by moving the weights as little as possible so that the weighted mean
// of the powered similarities equals the target. Powers 0.9 and 0.3, target 0.5 and weights 1, 1
// give d = (0.4, -0.2) and step 1, hence weights 0.6 and 1.2, whose mean is 0.9 / 1.8 = 0.5.
// Returns false when the weights are left alone.
bool vmm_WgtModelManager::reject(const evc_Cue& cueA, vcv_Model& modelA) const {
  vmm_WgtModel& model = weighted(modelA, kMgrRejectSignature, "modelA");
  if (rejectTargetSimE.empty()) {
    throw ert_Error("%s:\nrejectTargetSimE not defined", kMgrRejectSignature);
  }
  const int32 n = model.size();
  // With a single template the weighted mean does not depend on its weight, so there is nothing to
  // adjust.
  if (n < 2) return false;
  const float s = compare(cueA, model);
  float t;
  if (const ebs_FloatObj* fixed =
          heldAs<const ebs_FloatObj>(rejectTargetSimE, ebs_FLOAT_OBJ_ID)) {
    // The target is either a fixed number or, in the next branch, computed from the current score.
    t = fixed->valueE;
  } else if (const ets_ScalarOperator* op = heldAs<const ets_ScalarOperator>(
                 rejectTargetSimE, ets_SCALAR_OPERATOR_ID)) {
    t = op->map(s);
  } else {
    throw ert_Error("%s:\nunhandled rejectTargetSimE (%s)", kMgrRejectSignature,
                    heldName(rejectTargetSimE));
  }
  // Weights are changed only to lower a score, not to raise one that already meets the target.
  if (t >= s) return false;
  // Undoes compare: the inverse map for the same size n, then the power in place of the root. At
  // that level the condition on the weights is linear, which the step below needs.
  const double target = std::pow(mapSim(t, n, false), normExpE);
  const evc_Relator& rel = relator(kMgrRejectSignature);
  ets_DoubleVec d;
  d.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    const float sim = rel.sim(cueA, model.cueByIndex(i));
    d[i] = powf(sim, normExpE) - target;
  }
  const double dd = d * d;
  // Every powered similarity equals the target, so no change of weights could move the mean, and
  // the step would divide by zero.
  if (dd == 0.0) return false;
  ets_DoubleVec w = model.wgtVec();
  const double step = (w * d) / dd;
  double sum = 0.0;
  for (int32 i = 0; i < n; ++i) {
    // The floor keeps each weight positive and so the sum above zero. Where it takes effect, the
    // target need not be met exactly.
    w[i] = std::max(w[i] - step * d[i], 1e-10);
    sum += w[i];
  }
  // Scales the weights to sum to n. The score stays the same, since a common factor cancels in the
  // weighted mean: 0.6 and 1.2 become about 0.667 and 1.333.
  for (int32 i = 0; i < n; ++i) w[i] *= n / sum;
  model.wgtVec(w);
  return true;
}

bool vmm_WgtModelManager::shrink(int32 sizeA, vcv_Model& modelA) const {
  if (sizeA < 0) throw ert_Error("%s:\nsizeA (%i) < 0", kMgrShrinkSignature, sizeA);
  vmm_WgtModel& model = weighted(modelA, kMgrShrinkSignature, "modelA");
  // Reports that nothing had to go. Otherwise the loop looks up the lightest entry afresh each
  // round, because a removal changes the indices: weights 3, 1, 2 shrunk to one entry lose 1, then
  // 2. Size 0 empties the model.
  if (model.size() <= sizeA) return false;
  while (model.size() > sizeA) model.removeByIndex(lightest(model));
  return true;
}

esm_OutStream& vmm_WgtModelManager::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  // Apart from padding and the equals sign, these labels must match the keys in readData, or
  // stored managers no longer read back.
  esm_writeAligned(outA, "relator =             ", relatorE);
  esm_writeAligned(outA, "norm exp =            ", normExpE);
  esm_writeAligned(outA, "max size =            ", maxSizeE);
  esm_writeAligned(outA, "reject target sim =   ", rejectTargetSimE);
  esm_writeAligned(outA, "score pow arr =       ", scorePowArrE);
  esm_writeAligned(outA, "sim pow moments =     ", simPowMomentsE);
  esm_writeAligned(outA, "wgt base =            ", wgtBaseE);
  esm_writeAligned(outA, "info target map set = ", infoTargetMapSetE);
  esm_writeAligned(outA, "model sim map =       ", modelSimMapE);
  esm_writeAligned(outA, "default score =       ", defaultScoreE);
  esm_writeAligned(outA, "score accept filter = ", scoreAcceptFilterE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vmm_WgtModelManager::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Starting from a copy lets settings missing from the block keep their present values, and the
  // manager changes only once the whole block has been read.
  vmm_WgtModelManager read = *this;
  esm_readKeyedBlock(
      inA, {esm_key("relator", read.relatorE), esm_key("norm exp", read.normExpE),
            esm_key("max size", read.maxSizeE),
            esm_key("reject target sim", read.rejectTargetSimE),
            esm_key("score pow arr", read.scorePowArrE),
            esm_key("sim pow moments", read.simPowMomentsE),
            esm_key("wgt base", read.wgtBaseE),
            esm_key("info target map set", read.infoTargetMapSetE),
            esm_key("model sim map", read.modelSimMapE),
            esm_key("default score", read.defaultScoreE),
            esm_key("score accept filter", read.scoreAcceptFilterE)});
  *this = read;
  return inA;
}
