/*
 * Moves a way point by running one network on the image patch around it. evaluate() has the patch
 * cut at the network's input size, runs the network, applies the optional vector map, checks the
 * indices and only then changes the way point. The network comes from a non-owning pointer that
 * update() derives from the "net" reference; when that reference is a name, registerShared() must
 * supply the object before evaluate() can run. Assignment, free() and reading all call update(),
 * so the pointer follows the reference.
 */
#include "Kernel/common/src/NeuralNet/NetTracer.h"

#include <cmath>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/NeuralNet/NetFeature.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Map.h"

namespace {

const char kEvaluateSig[] =
    "int32 vin_NetTracer::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& wayPointA ) "
    "const";

}  // namespace

// ---- shared pieces

void vin_activityStep(vlf_WayPoint& wayPointA, float valueA, float rejThrA) {
  // The threshold applies to the running sum, not to valueA alone. An activity of 0.25 plus 0.5
  // against a threshold of 0.5 leaves d = 0.25 and status 0; 0.25 plus 0.25 leaves d = 0 and
  // status -1.
  wayPointA.activityE += valueA;
  const float d = wayPointA.activityE - rejThrA;
  wayPointA.statusE = d > 0.0f ? 0 : -1;
  wayPointA.confidenceE += vin_confidenceGain(d);
}

// The result points into the set and is not owned. A reference that holds a network instead of a
// name also gives null, so registering or clearing a set has no effect on it.
const ebs_Object* vin_NetInUse::named(const ebs_ObjectRef& netRefA,
                                      const ebs_Object& sharedA) {
  const ebs_Object* held = netRefA.get();
  if (held == nullptr || !held->is(ebs_STRING_OBJ_ID) || !sharedA.is(ebs_OBJECT_SSET_ID)) {
    return nullptr;
  }
  const auto* name = dynamic_cast<const ebs_StringObj*>(held);
  const auto* set = dynamic_cast<const ebs_ObjectSSet*>(&sharedA);
  if (name == nullptr || set == nullptr || !set->contains(name->valueE)) return nullptr;
  return &set->object(name->valueE);
}

void vin_NetInUse::update(const ebs_ObjectRef& netRefA) {
  const ebs_Object* held = netRefA.get();
  // A name resolves to null here, even if a network was registered under it before. The shared set
  // has to be registered again after each update.
  netE = held != nullptr && !held->is(ebs_STRING_OBJ_ID) && fits(*held) ? held : nullptr;
}

void vin_NetInUse::registerShared(const ebs_ObjectRef& netRefA, const ebs_Object& sharedA) {
  const ebs_Object* net = named(netRefA, sharedA);
  if (net != nullptr && fits(*net)) netE = net;
}

void vin_checkOutputIndex(const char* keyA, int32 indexA, int32 nA, const char* sigA) {
  if (indexA < 0 || indexA >= nA) {
    throw ert_Error("%s:\n%s %i is outside the network output (%i values)", sigA, keyA, indexA,
                    nA);
  }
}

void vin_NetInUse::clearShared(const ebs_ObjectRef& netRefA, const ebs_Object& sharedA) {
  const ebs_Object* net = named(netRefA, sharedA);
  // Compared by address, so a set holding a different object under the same name leaves the
  // current network in use.
  if (net != nullptr && net == netE) netE = nullptr;
}

void vin_applyVecMap(const ebs_ObjectRef& mapRefA, ets_FloatVec& vA, const char* sigA) {
  const ebs_Object* held = mapRefA.get();
  if (held == nullptr) return;
  const auto* map = held->is(ets_VECTOR_MAP_ID) ? dynamic_cast<const ets_VectorMap*>(held)
                                                : nullptr;
  if (map == nullptr) {
    throw ert_Error("%s:\nvec map (%s) is no ets_VectorMap", sigA, held->pid().nameE);
  }
  // The map writes to a separate vector because it still reads vA. The result may differ in
  // length, which is why evaluate() checks its indices after this step.
  ets_FloatVec mapped = map->map(vA);
  vA = mapped;
}

// ---- the tracer

vin_NetTracer& vin_NetTracer::operator=(const vin_NetTracer& tracerA) {
  if (this == &tracerA) return *this;
  warpInputE = tracerA.warpInputE;
  netE = tracerA.netE;
  vecMapE = tracerA.vecMapE;
  refGraphE = tracerA.refGraphE;
  specsE = tracerA.specsE;
  actIndexE = tracerA.actIndexE;
  xIndexE = tracerA.xIndexE;
  yIndexE = tracerA.yIndexE;
  lScaleIndexE = tracerA.lScaleIndexE;
  rollIndexE = tracerA.rollIndexE;
  tiltIndexE = tracerA.tiltIndexE;
  panIndexE = tracerA.panIndexE;
  rejThrE = tracerA.rejThrE;
  transLimitE = tracerA.transLimitE;
  lScaleLimitE = tracerA.lScaleLimitE;
  rollLimitE = tracerA.rollLimitE;
  cosRollIndexE = tracerA.cosRollIndexE;
  cosRollLimitE = tracerA.cosRollLimitE;
  // The other tracer's network pointer is not copied but derived anew from this tracer's own
  // reference. A copy of a tracer with a named network thus has none until registerShared() is
  // called on it.
  update();
  return *this;
}

void vin_NetTracer::free() {
  // The reference goes first, so that update() finds it empty and clears the pointer; otherwise
  // the pointer would outlive the network it refers to.
  netE.free();
  update();
}

void vin_NetTracer::getRefGraph(egp_SpatialGraph& graphA) const {
  if (refGraphE.empty()) {
    throw ert_Error("%s:\nno ref graph specified",
                    "void vin_NetTracer::getRefGraph( egp_SpatialGraph& graphA ) const");
  }
  static_cast<ebs_Object&>(graphA) = *refGraphE.get();
}

void vin_NetTracer::getSpecs(vlf_Specs& specsA) const {
  if (specsE.empty()) {
    throw ert_Error("%s:\nno specs specified",
                    "void vin_NetTracer::getSpecs( vlf_Specs& specsA ) const");
  }
  static_cast<ebs_Object&>(specsA) = *specsE.get();
}

vlf_PatchSize vin_NetTracer::sampleSize() const {
  // Only an empty reference is an error. A name that has not been registered yet passes this test
  // and ends in the (0, 0) size below.
  if (netE.empty()) {
    throw ert_Error("%s:\nno network specified", "vlf_PatchSize vin_NetTracer::sampleSize() const");
  }
  const ebs_Object* net = netInUse();
  if (net != nullptr && net->is(vin_NET_ID)) {
    const vin_ImageSize& f = dynamic_cast<const vin_Net&>(*net).fArea();
    return vlf_PatchSize(f.wE, f.hE);
  }
  if (net != nullptr && net->is(vin_INT8_NET_ID)) {
    const vin_ImageSize& f = dynamic_cast<const vin_Int8Net&>(*net).fArea();
    return vlf_PatchSize(f.wE, f.hE);
  }
  return vlf_PatchSize(0, 0);
}

template <class ImageT>
void vin_NetTracer::cut(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                        const vin_ImageSize& sizeA, ImageT& outA) const {
  typedef typename std::remove_reference<decltype(*outA.arrPtrE)>::type Value;
  const int32 w = sizeA.wE;
  const int32 h = sizeA.hE;
  if (w < 0 || h < 0) {
    throw ert_Error("%s:\nnegative sample size (%i,%i)",
                    "void vin_NetTracer::createImage( const eim_ByteImage& imageA, const "
                    "vlf_WayPoint& wayPointA, const vin_ImageSize& sizeA, vin_Image& imageA ) "
                    "const",
                    w, h);
  }
  outA.size(w, h);
  const float x = wayPointA.posE.xE;
  const float y = wayPointA.posE.yE;
  // Rounded half to even; a corner that is no number fails the test and
  // goes to the warp, which refuses it.
  const double left = std::nearbyint(double(x) - 0.5 * w);
  // With y = 10 and h = 5 the corner 7.5 rounds to 8, while y = 9 gives 6.5, which rounds to 6.
  const double top = std::nearbyint(double(y) - 0.5 * h);
  Value* to = outA.arrPtrE;
  // Never dereferenced; its type alone selects the float or the 8-bit overload of vin_greyValue.
  Value* const kind = nullptr;
  // The bounds are tested in double before the casts below, so a far-off position cannot overflow
  // int32. A patch that only partly overlaps the image takes the warp, even when upright.
  if (!warpInputE && left >= 0 && top >= 0 && left + w <= imageA.widthE &&
      top + h <= imageA.heightE) {
    const int32 l = static_cast<int32>(left);
    const int32 t = static_cast<int32>(top);
    for (int32 r = 0; r < h; ++r) {
      // The row offset is computed in 64 bits, since row times width can exceed int32 in a large
      // image.
      const uint8* from = imageA.arrPtrE + int64(t + r) * imageA.widthE + l;
      for (int32 c = 0; c < w; ++c) *to++ = vin_greyValue(from[c], kind);
    }
    return;
  }
  // Image to sample: M (q - pos) + c0.
  ets_Float2DMat m(1.0f, 0.0f, 0.0f, 1.0f);
  if (warpInputE) {
    // A log scale of 1 gives f = 0.1, so ten image pixels shrink to one sample pixel. The roll is
    // negated and converted from degrees to radians, which turns the patch upright.
    const float f = std::pow(10.0f, -wayPointA.lScaleE);
    const float phi = -wayPointA.rollE * static_cast<float>(M_PI) / 180.0f;
    const float c = std::cos(phi), s = std::sin(phi);
    m = ets_Float2DMat(f * c, -f * s, f * s, f * c);
  }
  const ets_Float2DVec mPos = m * wayPointA.posE;
  // The shift carries the way point to the sample's centre. With the identity matrix, position
  // (100, 50) and a 20 by 10 sample it is (-90, -45), which maps (100, 50) to (10, 5).
  const ets_Float2DVec shift(0.5f * w - mPos.xE, 0.5f * h - mPos.yE);
  eim_ByteImage sample;
  eim_filterWarp(sample, imageA, ets_Float2DAlt(shift, m), w, h, 2.0f, true, false);
  // The warp works on bytes, and the grey mapping follows it, so both paths give the network the
  // same value range.
  for (int32 i = 0; i < sample.sizeE; ++i) to[i] = vin_greyValue(sample.arrPtrE[i], kind);
}

void vin_NetTracer::createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                                const vin_ImageSize& sizeA, vin_Image& outA) const {
  cut(imageA, wayPointA, sizeA, outA);
}

void vin_NetTracer::createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                                const vin_ImageSize& sizeA, vin_Int8Image& outA) const {
  // The exponent gives the stored bytes their scale: grey 192 is stored as 64 and means 64 / 128 =
  // 0.5.
  outA.expE = -7;
  cut(imageA, wayPointA, sizeA, outA);
}

void vin_NetTracer::checkIndices(int32 nA, const char* sigA) const {
  // The used flags mirror the conditions in evaluate() and must change together with them. x and y
  // count only as a pair, and the cos roll index only with a non-negative limit. An index of -2
  // counts as used and is refused, because only -1 means none.
  struct Use {
    const char* key;
    int32 index;
    bool used;
  } uses[] = {
      {"act index", actIndexE, actIndexE != -1},
      {"x index", xIndexE, xIndexE != -1 && yIndexE != -1},
      {"y index", yIndexE, xIndexE != -1 && yIndexE != -1},
      {"l scale index", lScaleIndexE, lScaleIndexE != -1},
      {"roll index", rollIndexE, rollIndexE != -1},
      {"tilt index", tiltIndexE, tiltIndexE != -1},
      {"pan index", panIndexE, panIndexE != -1},
      {"cos roll index", cosRollIndexE, cosRollIndexE != -1 && cosRollLimitE >= 0.0f},
  };
  for (const Use& use : uses) {
    if (use.used) vin_checkOutputIndex(use.key, use.index, nA, sigA);
  }
}

int32 vin_NetTracer::evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const {
  const ebs_Object* net = netInUse();
  if (net == nullptr) throw ert_Error("%s:\nmissing network", kEvaluateSig);
  vin_StackScratch<ets_FloatVec> scratch(wayPointA.stackE, ets_FLOAT_VEC_ID);
  ets_FloatVec& v = scratch.get();
  // The generic lambda lets the image type that vin_netOutput passes in choose the matching
  // createImage overload.
  vin_netOutput(
      *net, wayPointA.stackE,
      [&](const vin_ImageSize& sizeA, auto& inA) { createImage(imageA, wayPointA, sizeA, inA); },
      v, kEvaluateSig);
  vin_applyVecMap(vecMapE, v, kEvaluateSig);
  // Checked before the way point changes.
  checkIndices(v.size(), kEvaluateSig);

  vlf_WayPoint& p = wayPointA;
  // This step must come first because it sets the status outright, while the limits below only
  // ever lower it to -1. Run later, it could revive a way point that a limit had rejected. Without
  // an activity index the status from the caller stands.
  if (actIndexE != -1) vin_activityStep(p, v[actIndexE], rejThrE);
  if (xIndexE != -1 && yIndexE != -1) {
    const float dx = v[xIndexE], dy = v[yIndexE];
    p.posE.xE += dx;
    p.posE.yE += dy;
    // Squaring would hide the sign of a negative limit, hence the separate test. A correction of
    // (3, 4) against a limit of 5 compares 25 with 25 and passes. The position has already moved
    // even when the step is rejected.
    if (transLimitE >= 0.0f && dx * dx + dy * dy > transLimitE * transLimitE) p.statusE = -1;
  }
  if (lScaleIndexE != -1) {
    const float a = v[lScaleIndexE];
    // A warped sample is already normalised by the current scale, so the output is a remainder to
    // add; an unwarped one yields the scale itself. The limit tests the raw output in both cases.
    p.lScaleE = warpInputE ? p.lScaleE + a : a;
    if (lScaleLimitE >= 0.0f && std::fabs(a) > lScaleLimitE) p.statusE = -1;
  }
  if (rollIndexE != -1) {
    const float a = v[rollIndexE];
    // With a roll of 30 and an output of 5, the new roll is 35 with warping and 5 without.
    p.rollE = warpInputE ? p.rollE + a : a;
    if (rollLimitE >= 0.0f && std::fabs(a) > rollLimitE) p.statusE = -1;
  }
  if (tiltIndexE != -1) p.tiltE = v[tiltIndexE];
  if (panIndexE != -1) p.panE = v[panIndexE];
  // Unlike the other limits this is a lower bound, and a value equal to it passes.
  if (cosRollIndexE != -1 && cosRollLimitE >= 0.0f && cosRollLimitE > v[cosRollIndexE]) {
    p.statusE = -1;
  }
  // Comes after every limit, so a rejected way point does not gain a stage.
  vin_stageRule(p);
  return p.statusE;
}

esm_OutStream& vin_NetTracer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  // The labels, without padding and equals sign, have to match the keys in readData().
  esm_writeAligned(outA, "warp input =     ", warpInputE);
  esm_writeAligned(outA, "net =            ", netE);
  esm_writeAligned(outA, "vec map =        ", vecMapE);
  esm_writeAligned(outA, "ref graph ref =  ", refGraphE);
  esm_writeAligned(outA, "specs ref =      ", specsE);
  esm_writeAligned(outA, "act index =      ", actIndexE);
  esm_writeAligned(outA, "x index =        ", xIndexE);
  esm_writeAligned(outA, "y index =        ", yIndexE);
  esm_writeAligned(outA, "l scale index =  ", lScaleIndexE);
  esm_writeAligned(outA, "roll index =     ", rollIndexE);
  esm_writeAligned(outA, "tilt index =     ", tiltIndexE);
  esm_writeAligned(outA, "pan index =      ", panIndexE);
  esm_writeAligned(outA, "rej thr =        ", rejThrE);
  esm_writeAligned(outA, "trans limit =    ", transLimitE);
  esm_writeAligned(outA, "l scale limit =  ", lScaleLimitE);
  esm_writeAligned(outA, "roll limit =     ", rollLimitE);
  esm_writeAligned(outA, "cos roll index = ", cosRollIndexE);
  esm_writeAligned(outA, "cos roll limit = ", cosRollLimitE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vin_NetTracer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Parsing fills a copy, so the members here are assigned only after the whole block was read.
  vin_NetTracer r(*this);
  esm_readKeyedBlock(
      inA, {esm_key("warp input", r.warpInputE), esm_key("net", r.netE),
            esm_key("vec map", r.vecMapE), esm_key("ref graph ref", r.refGraphE),
            esm_key("specs ref", r.specsE), esm_key("act index", r.actIndexE),
            esm_key("x index", r.xIndexE), esm_key("y index", r.yIndexE),
            esm_key("l scale index", r.lScaleIndexE), esm_key("roll index", r.rollIndexE),
            esm_key("tilt index", r.tiltIndexE), esm_key("pan index", r.panIndexE),
            esm_key("rej thr", r.rejThrE), esm_key("trans limit", r.transLimitE),
            esm_key("l scale limit", r.lScaleLimitE), esm_key("roll limit", r.rollLimitE),
            esm_key("cos roll index", r.cosRollIndexE),
            esm_key("cos roll limit", r.cosRollLimitE)});
  // The assignment also calls update(), which puts a directly held network into use; a named one
  // still has to be registered.
  operator=(r);
  return inA;
}
