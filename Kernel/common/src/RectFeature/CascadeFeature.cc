/*
 * Runs an ordered list of features against one threshold each, and also edits, paints, converts
 * and streams such lists. Additions go through addStage(), which grows features and thresholds
 * together and refreshes the cached 1 / n that staged() multiplies by. Both activity() forms only
 * supply staged() with a way to evaluate one stage. The readers fill a separate cascade, have
 * checkStages() examine it and assign it last, so a failed read leaves the target as it was.
 * Assignment recounts, so the cached value need not be streamed.
 */
#include "Kernel/common/src/RectFeature/CascadeFeature.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/RectFeature/TreeFeature.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

// ---- stages

template <class Self, uint32 IdA, class BaseA>
const erf_Feature& erf_StagesT<Self, IdA, BaseA>::stage(int32 iA) const {
  // An index out of range becomes a null pointer, and dynamic_cast turns null or an object of
  // another class into null, so one test below covers all these cases.
  const ebs_Object* object =
      iA >= 0 && iA < size() ? featureArrE[iA].get() : nullptr;
  auto* feature = dynamic_cast<const erf_Feature*>(object);
  if (feature == nullptr) {
    throw ert_Error(
        "const erf_Feature& %s::stage( int32 iA ) const:\nstage %i of %i is "
        "no feature",
        this->pid().nameE, iA, size());
  }
  return *feature;
}

template <class Self, uint32 IdA, class BaseA>
void erf_StagesT<Self, IdA, BaseA>::recount() {
  int32 n = size();
  inverseCountE = n == 0 ? 0.0f : static_cast<float>(1.0 / n);
}

template <class Self, uint32 IdA, class BaseA>
void erf_StagesT<Self, IdA, BaseA>::assignStages(const erf_StagesT& otherA) {
  // The callers rule out self-assignment. inverseCountE is recomputed rather than copied, because
  // the readers fill featureArrE directly and leave the value in their temporary object out of
  // date.
  featureArrE = otherA.featureArrE;
  thrArrE = otherA.thrArrE;
  patchWidthE = otherA.patchWidthE;
  patchHeightE = otherA.patchHeightE;
  recount();
}

template <class Self, uint32 IdA, class BaseA>
void erf_StagesT<Self, IdA, BaseA>::addStage(const erf_Feature& featureA,
                                             float thrA) {
  featureArrE.shrink(false);
  featureArrE.add(featureA);
  thrArrE.add(thrA);
  recount();
}

template <class Self, uint32 IdA, class BaseA>
void erf_StagesT<Self, IdA, BaseA>::size(int32 sizeA) {
  // Checked before either array is touched, so a refused size changes nothing. The current size
  // itself is allowed; growing is not, as there would be no features to fill the new places.
  if (sizeA < 0 || sizeA > size()) {
    throw ert_Error(
        "void erf_CascadetFeature::size( int32 sizeA ) const:\nCannot reduce "
        "to size %i",
        sizeA);
  }
  featureArrE.shrink(false);
  thrArrE.shrink(false);
  featureArrE.size(sizeA);
  thrArrE.size(sizeA, true);
  recount();
}

template <class Self, uint32 IdA, class BaseA>
template <class Activity>
float erf_StagesT<Self, IdA, BaseA>::staged(Activity activityA) const {
  int32 n = size();
  if (n == 0) return 1.0f;
  // Surplus thresholds are tolerated, missing ones are not, since the loop reads thrArrE[i] for
  // every stage it reaches.
  if (thrArrE.size() < n) {
    throw ert_Error("float %s::activity:\n%i stages but %i thresholds",
                    this->pid().nameE, n, thrArrE.size());
  }
  // Starting at -n costs a rejected window exactly 0.5 after the final scaling; an accepted one
  // gets the n back. Activities 0.5 and 0.7 with thresholds 0.1 and 0.2 give -2 + 0.4 + 0.5 + 2 =
  // 0.9, and 0.9 / 4 = 0.225. An activity of 0 against threshold 0.1 at the first of two stages
  // gives (-2 - 0.1) / 4 = -0.525.
  float acc = -float(n);
  bool passed = true;
  for (int32 i = 0; i < n; ++i) {
    float d = activityA(stage(i)) - thrArrE[i];
    acc += d;
    // The failing margin is already in acc, so a wider miss scores lower. Leaving the loop here
    // spares the cost of the later stages, so their order affects both speed and score.
    if (d < 0.0f) {
      passed = false;
      break;
    }
  }
  if (passed) acc += float(n);
  // Relies on inverseCountE matching n: code that changes featureArrE directly must call recount()
  // before evaluating.
  return acc * inverseCountE * 0.5f;
}

template <class Self, uint32 IdA, class BaseA>
float erf_StagesT<Self, IdA, BaseA>::activity(const eim_IntImage& imageA,
                                              int32 xA, int32 yA,
                                              float scaleA) const {
  return staged([&](const erf_Feature& featureA) {
    return featureA.activity(imageA, xA, yA, scaleA);
  });
}

template <class Self, uint32 IdA, class BaseA>
void erf_StagesT<Self, IdA, BaseA>::paint(eim_FloatImage& imageA) const {
  int32 n = size(), pw = patchWidthE, ph = patchHeightE;
  // An eighth of the patch width, used as the gap in both directions: 24 gives 3, while 4 would
  // give 0 and is raised to 1.
  int32 m = (pw >> 3) > 0 ? (pw >> 3) : 1;
  // The root is rounded down before 1 is added, so there is at least one column and the division
  // below is defined even for n = 0. Five stages give 2 + 1 = 3 columns.
  int32 columns = int32(std::floor(std::sqrt(double(n)))) + 1;
  // Division rounded up: 5 stages in 3 columns fill one row and start a second, so rows is 2.
  int32 rows = n / columns + (columns * (n / columns) < n ? 1 : 0);
  int64 width = int64(columns) * (pw + m), height = int64(rows) * (ph + m);
  if (pw < 0 || ph < 0 || width > 0x7fffffff || height > 0x7fffffff) {
    throw ert_RangeError("void %s::paint( eim_FloatImage& imageA ) const:\n"
                         "no mosaic of %i cells of %i x %i",
                         this->pid().nameE, n, pw, ph);
  }
  imageA.size(int32(width), int32(height));
  // Margins and grid places without a stage are not painted below and keep this 0.
  imageA.init(0.0f);
  for (int32 i = 0; i < n; ++i) {
    eim_FloatImage cell;
    // The stage decides the size of its own picture; only the cell's position comes from this
    // cascade's patch size.
    stage(i).paint(cell);
    imageA.copy((i % columns) * (pw + m), (i / columns) * (ph + m), cell);
  }
}

template <class Self, uint32 IdA, class BaseA>
void erf_StagesT<Self, IdA, BaseA>::checkStages(
    esm_InStream& inA, std::initializer_list<int32> lengthsA) const {
  const char* name = this->pid().nameE;
  int32 n = size();
  // The caller passes the lengths of the arrays its class holds: thresholds and slp values for the
  // scanning cascade, thresholds alone for the local one.
  for (int32 length : lengthsA) {
    if (length != n) {
      inA.parseError("%s::read: %i stages but a parallel array of %i values",
                     name, n, length);
    }
  }
  for (int32 i = 0; i < n; ++i) {
    const ebs_Object* object = featureArrE[i].get();
    if (dynamic_cast<const erf_Feature*>(object) == nullptr) {
      inA.parseError("%s::read: stage %i of class '%s' is no erf_Feature",
                     name, i,
                     object == nullptr ? "(none)" : object->pid().nameE);
    }
  }
  if (patchWidthE < 0 || patchHeightE < 0) {
    inA.parseError("%s::read: negative patch size %i x %i", name, patchWidthE,
                   patchHeightE);
  }
}

// ---- erf_CascadeFeature

ebs_Object& erf_CascadeFeature::operator=(const ebs_Object& objectA) {
  // The class id chooses the conversion. A tree must pass both the id test and the cast;
  // everything else falls through to cannotConvert(), which must not return, as no value follows
  // it.
  if (objectA.is(erf_CASCADE_FEATURE_ID)) return assignSame(objectA);
  if (objectA.is(erf_TREE_FEATURE_ID)) {
    if (auto* tree = dynamic_cast<const erf_TreeFeature*>(&objectA)) {
      return operator=(*tree);
    }
  }
  cannotConvert(objectA);
}

erf_CascadeFeature& erf_CascadeFeature::operator=(
    const erf_CascadeFeature& cascadeA) {
  if (this == &cascadeA) return *this;
  assignStages(cascadeA);
  slpArrE = cascadeA.slpArrE;
  refClusterE = cascadeA.refClusterE;
  refIdArrE = cascadeA.refIdArrE;
  preferredScanParamE = cascadeA.preferredScanParamE;
  return *this;
}

// The chain of upper children, every slp 0; lower branches are dropped.
erf_CascadeFeature& erf_CascadeFeature::operator=(const erf_TreeFeature& treeA) {
  // Built aside and assigned at the end, so an exception while stages are added leaves this
  // cascade unchanged.
  erf_CascadeFeature out;
  out.refClusterE = treeA.refCluster();
  out.refIdArrE = treeA.refIdArr();
  out.patchWidthE = treeA.patchWidth();
  out.patchHeightE = treeA.patchHeight();
  out.preferredScanParamE = treeA.preferredScanParam();
  // The walk ends at a missing child or at a node without a feature. A root without a feature
  // therefore gives a cascade with no stages, which scores 1.
  for (const erf_NodeFeature* node = &treeA.rootE;
       node != nullptr && node->feature() != nullptr; node = node->upper()) {
    out.add(*node->feature(), node->thresholdE, 0.0f);
  }
  return *this = out;
}

// No recount is needed: with no stages staged() returns 1 before it uses inverseCountE, and the
// next addStage() recounts.
void erf_CascadeFeature::free() {
  featureArrE.free();
  thrArrE.size(0, false);
  slpArrE.size(0, false);
  refIdArrE.size(0, false);
  refClusterE.free();
}

float erf_CascadeFeature::activity(const eim_IntImage& imageA, int32 xA,
                                   int32 yA, float scaleA,
                                   uint32 mirrorA) const {
  return staged([&](const erf_Feature& featureA) {
    return featureA.activity(imageA, xA, yA, scaleA, mirrorA);
  });
}

void erf_CascadeFeature::add(const erf_Feature& featureA, float thrA,
                             float slpA) {
  // Feature, threshold and slp value must be added together, because readData() refuses a stored
  // cascade whose three arrays differ in length.
  addStage(featureA, thrA);
  slpArrE.add(slpA);
}

void erf_CascadeFeature::size(int32 sizeA) {
  // The shared part goes first because it throws on a bad size, before slpArrE is touched.
  erf_StagesT::size(sizeA);
  slpArrE.shrink(false);
  // slpArrE is public and may be shorter than the stages; the minimum means it is cut but never
  // lengthened.
  slpArrE.size(std::min(sizeA, slpArrE.size()), true);
}

esm_OutStream& erf_CascadeFeature::writeData(esm_OutStream& outA) const {
  // The number 102 stands for form 1.02. Names and order must match the version 102 path in
  // readData(), where the slp values come last as in the older forms.
  ebs_version(outA, pid(), 102, false);
  esm_writeAligned(outA, "feature arr = ", featureArrE);
  esm_writeAligned(outA, "thr arr =     ", thrArrE);
  esm_writeAligned(outA, "ref cluster = ", refClusterE);
  esm_writeAligned(outA, "ref id arr =  ", refIdArrE);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "preferred scan param = ", preferredScanParamE);
  return esm_writeAligned(outA, "slp arr = ", slpArrE);
}

esm_InStream& erf_CascadeFeature::readData(esm_InStream& inA) {
  int32 version = ebs_version(inA, pid(), 102, false);
  if (version < 100) {
    inA.parseError("erf_CascadeFeature::read: version %i is older than 1.00",
                   version);
  }
  // Items an older form does not hold keep their values.
  erf_CascadeFeature fresh(*this);
  esm_readField(inA, "feature arr", fresh.featureArrE);
  esm_readField(inA, "thr arr", fresh.thrArrE);
  // Form 1.01 holds exactly two reference points with an id each as separate items; they become a
  // cluster and an id array of two, point and id sharing an index.
  if (version == 101) {
    ets_Float2DVec pos0, pos1;
    int32 id0 = 0, id1 = 0;
    esm_readField(inA, "ref node pos 0", pos0);
    esm_readField(inA, "ref node pos 1", pos1);
    esm_readField(inA, "ref node id 0", id0);
    esm_readField(inA, "ref node id 1", id1);
    fresh.refClusterE.size(2);
    fresh.refClusterE[0] = pos0;
    fresh.refClusterE[1] = pos1;
    fresh.refIdArrE.size(2, false);
    fresh.refIdArrE[0] = id0;
    fresh.refIdArrE[1] = id1;
  } else if (version == 102) {
    esm_readField(inA, "ref cluster", fresh.refClusterE);
    esm_readField(inA, "ref id arr", fresh.refIdArrE);
  }
  // Form 1.00 has no patch size and goes straight from the thresholds to the slp values.
  if (version >= 101) {
    esm_readField(inA, "patch width", fresh.patchWidthE);
    esm_readField(inA, "patch height", fresh.patchHeightE);
  }
  if (version == 102) {
    esm_readField(inA, "preferred scan param", fresh.preferredScanParamE);
  }
  esm_readField(inA, "slp arr", fresh.slpArrE);
  // The last step that can report a parse error, placed before the assignment that replaces this
  // cascade and recomputes inverseCountE.
  fresh.checkStages(inA, {fresh.thrArrE.size(), fresh.slpArrE.size()});
  *this = fresh;
  return inA;
}

// ---- erf_LocalCascadeFeature

erf_LocalCascadeFeature& erf_LocalCascadeFeature::operator=(
    const erf_LocalCascadeFeature& cascadeA) {
  if (this != &cascadeA) assignStages(cascadeA);
  return *this;
}

esm_OutStream& erf_LocalCascadeFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "feature arr =  ", featureArrE);
  esm_writeAligned(outA, "thr arr =      ", thrArrE);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  return esm_writeAligned(outA, "patch height = ", patchHeightE);
}

esm_InStream& erf_LocalCascadeFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  // Starts from defaults rather than from a copy of this object, because the single stored form
  // supplies each of its fields.
  erf_LocalCascadeFeature fresh;
  esm_readField(inA, "feature arr", fresh.featureArrE);
  esm_readField(inA, "thr arr", fresh.thrArrE);
  esm_readField(inA, "patch width", fresh.patchWidthE);
  esm_readField(inA, "patch height", fresh.patchHeightE);
  fresh.checkStages(inA, {fresh.thrArrE.size()});
  *this = fresh;
  return inA;
}

// The template's members are defined in this source file, so other sources can link to them only
// through these instantiations. A further class built on erf_StagesT needs its own line here.
template class erf_StagesT<erf_CascadeFeature, erf_CASCADE_FEATURE_ID,
                           erf_ScanFeature>;
template class erf_StagesT<erf_LocalCascadeFeature,
                           erf_LOCAL_CASCADE_FEATURE_ID, erf_Feature>;
