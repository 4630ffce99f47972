/*
 * Searches one scale of a SAT scanner for windows that a main feature scores at zero or more, once
 * for each roll in a requested interval. init expands the stored references into sets of pre
 * features, main features and roll angles that share one index. The outer scan then runs the
 * per-roll scan over every index, removes overlapping hits and refines their rolls. The sets are a
 * cache written from const methods without a lock, so one object must not be scanned by several
 * threads at once. readData checks the classes of the references before it accepts them, since
 * scans cast main-set entries statically.
 */
#include "Kernel/common/src/integral_image_detectors/SatFeature.h"

#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/LocalDetector.h"
#include "Kernel/common/src/integral_image_detectors/CompactRectFeature.h"
#include "Kernel/common/src/integral_image_detectors/RectFeature.h"
#include "Kernel/common/src/integral_image_detectors/RollEstimator.h"

namespace {

// Gives null both for a null object and for one of another class, so callers need a single test to
// cover a missing and a wrong element.
const vpf_Feature* featureOf(const ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(vpf_FEATURE_ID)
             ? dynamic_cast<const vpf_Feature*>(objectA)
             : nullptr;
}

// A compact copy of a rectangle feature, else nothing.
bool compacted(const ebs_Object& objectA, ebs_ObjectRef& outA) {
  if (!objectA.is(vpf_RECT_FEATURE_ID)) return false;
  vpf_CompactRectFeature compact;
  compact = static_cast<const vpf_RectFeature&>(objectA);
  outA = compact;
  return true;
}

}  // namespace

void vpf_readRef(esm_InStream& inA, const char* labelA, ebs_ObjectRef& refA,
             void (*textReaderA)(esm_InStream&, ebs_ObjectRef&)) {
  if (inA.text()) {
    inA.check((std::string(labelA) + " =").c_str());
    textReaderA(inA, refA);
  } else {
    refA.read(inA);
  }
}

// A collection is tested before a single feature. An empty collection passes because the loop
// finds nothing to reject, while a null element fails through featureOf.
bool vpf_onlyFeatures(const ebs_ObjectRef& refA) {
  if (refA.empty()) return true;
  const ebs_ObjectCollection* c = vbf_collectionOf(refA);
  if (c == nullptr) return featureOf(refA.get()) != nullptr;
  for (int32 i = 0; i < c->size(); ++i) {
    if (featureOf(c->objectPtr(i).ptr()) == nullptr) return false;
  }
  return true;
}

// Replaces what the reference holds instead of changing the feature in place. A collection is
// rebuilt as an array even when none of its elements was a rectangle feature.
void vpf_compactRef(ebs_ObjectRef& refA) {
  if (refA.empty()) return;
  ebs_ObjectRef out;
  if (compacted(*refA.get(), out)) {
    refA = out;
    return;
  }
  const ebs_ObjectCollection* collection = vbf_collectionOf(refA);
  if (collection == nullptr) return;
  ebs_ObjectArr arr;
  arr = *refA.get();  // arrays and lists; anything else throws
  for (int32 i = 0; i < arr.size(); ++i) {
    if (compacted(arr.object(i), out)) arr.objectRef(i, out);
  }
  refA = arr;
}

// Mirroring twice restores the graph: in a width of 24, x = 5 becomes 19 and then 5 again.
void vpf_mirrorGraph(egp_SpatialGraph& graphA, float widthA) {
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    ets_Float3DVec p = graphA.position(i);
    p.xE = widthA - p.xE;
    graphA.position(i, p);
    // The id is read once before both tests, so a swapped id is not swapped back. 481 is 240 +
    // 241, hence 481 - 240 gives 241 and the reverse.
    const int32 id = graphA.id(i);
    if (id == 0 || id == 1) graphA.id(i, 1 - id);
    if (id == 240 || id == 241) graphA.id(i, 481 - id);
  }
}

// At most one of the loops runs, since one of the two bounds is zero or negative; zero turns leave
// the feature as it is.
void vpf_turn(vpf_Feature& featureA, int32 turnsA) {
  for (int32 k = 0; k < turnsA; ++k) featureA.rotateRight90();
  for (int32 k = 0; k < -turnsA; ++k) featureA.rotateLeft90();
}

vpf_SatFeature& vpf_SatFeature::operator=(const vpf_SatFeature& featureA) {
  if (this == &featureA) return *this;
  preScanStrideE = featureA.preScanStrideE;
  preScanActivityE = featureA.preScanActivityE;
  graphRefE = featureA.graphRefE;
  preFeatureRefE = featureA.preFeatureRefE;
  mainFeatureRefE = featureA.mainFeatureRefE;
  rollEstimatorRefE = featureA.rollEstimatorRefE;
  rollStartE = featureA.rollStartE;
  rollRangeE = featureA.rollRangeE;
  // The sets of this object were built from its former references, so they must be rebuilt before
  // the next scan. The self-assignment test above keeps a valid cache from being dropped.
  initializedE = false;
  return *this;
}

namespace {

// For a collection the first element speaks for the whole: scans use its patch size at every roll,
// and the sizes of the other elements are not compared with it. sigA only names the calling method
// in the error text.
const vpf_Feature& firstMain(const ebs_ObjectRef& mainA, const char* sigA) {
  if (mainA.empty()) throw ert_Error("%s:\nmain feature missing", sigA);
  const ebs_Object* object = mainA.get();
  if (const auto* c = dynamic_cast<const ebs_ObjectCollection*>(object)) {
    object = c->size() > 0 ? &c->object(0) : nullptr;
  }
  const vpf_Feature* feature = featureOf(object);
  if (feature == nullptr) throw ert_Error("%s:\nmain feature missing", sigA);
  return *feature;
}

}  // namespace

int32 vpf_SatFeature::patchWidth() const {
  return firstMain(mainFeatureRefE, "int32 vpf_SatFeature::patchWidth() const")
      .patchWidth();
}

int32 vpf_SatFeature::patchHeight() const {
  return firstMain(mainFeatureRefE, "int32 vpf_SatFeature::patchHeight() const")
      .patchHeight();
}

// hasGraph tests only that the reference is filled, so this can still throw when it holds an
// object of another class. mirrorX replaces the referenced graph, so fetch the result again after
// it.
const egp_SpatialGraph& vpf_SatFeature::graph() const {
  if (graphRefE.empty() || !graphRefE.get()->is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%s:\nno graph available",
                    "const egp_SpatialGraph& vpf_SatFeature::graph() const");
  }
  return static_cast<const egp_SpatialGraph&>(*graphRefE.get());
}

bool vpf_SatFeature::supportsRoll() const {
  return vbf_collectionOf(mainFeatureRefE) != nullptr;
}

// Scores are obtained through scan, which hands the main feature to the scanner; a lone patch
// cannot be scored here.
float vpf_SatFeature::activity(const uint8*, int32, float, float) const {
  throw ert_Error("%s:\nfunction is not implemented",
                  "float vpf_SatFeature::activity( const uint8* patchA, int32 "
                  "imageWidthA, float avgA, float invDevA ) const");
}

int32 vpf_SatFeature::rollFeatures() const {
  if (mainFeatureRefE.empty()) {
    throw ert_Error("%s:\nno main feature attached",
                    "int32 vpf_SatFeature::rollFeatures() const");
  }
  const ebs_ObjectCollection* main = vbf_collectionOf(mainFeatureRefE);
  return main == nullptr ? 0 : main->size();
}

// Builds the three parallel sets once and keeps them until initializedE is cleared. The flag is
// set last, so a throw on the way leaves it false and the next call tries again.
void vpf_SatFeature::init() const {
  if (initializedE) return;
  const char* sig = "void vpf_SatFeature::init() const";
  const int32 n = rollFeatures();
  preSetE.size(0);
  mainSetE.size(0);
  rollsE.clear();
  if (n == 0) {
    // Other rolls are assembled from a collection of trained features, so a single main feature
    // accepts only the interval of start 0 and range 0.
    if (rollStartE != 0.0f || rollRangeE != 0.0f) {
      throw ert_Error("%s:\nSatFeature is not configured for roll handling",
                      sig);
    }
    preSetE.add().ptr(preFeatureRefE.ptr());
    mainSetE.add().ptr(mainFeatureRefE.ptr());
    rollsE.assign(1, 0.0f);
  } else {
    // Each roll's pre feature comes from the same element of the pre
    // collection: a single pre feature or a smaller collection has none.
    const ebs_ObjectCollection* pre = vbf_collectionOf(preFeatureRefE);
    if (!preFeatureRefE.empty() && (pre == nullptr || pre->size() < n)) {
      throw ert_Error("%s:\nthe pre feature is no collection of %i features",
                      sig, n);
    }
    // Each initArr call clears and refills rollsE. Both calls use the same n and interval, so the
    // angles left by the second also fit the pre set.
    if (pre != nullptr) initArr(preSetE, *pre);
    initArr(mainSetE, *vbf_collectionOf(mainFeatureRefE));
    if (pre == nullptr) {
      // Without a pre feature the set is filled with empty entries, one per roll, to keep its
      // indices in step with the main set. scan reads an empty entry as no pre scan.
      preSetE.size(0);
      for (int32 i = 0; i < mainSetE.size(); ++i) preSetE.add();
    }
  }
  initializedE = true;
}

// With n = 3, start -40 and range 80 the step is 30 and the open interval is (-55, 55), giving
// rolls -30, 0 and 30. Roll -30 is k = -1, so r = 5 % 3 = 2 and q = 5 / 3 - 2 = -1: trained
// feature 2 turned left once.
void vpf_SatFeature::initArr(ebs_ObjectArr& setA,
                             const ebs_ObjectCollection& featuresA) const {
  const int32 n = rollFeatures();
  setA.size(0);
  rollsE.clear();
  if (n <= 0) return;
  vpf_forRolls(n, rollStartE, rollRangeE, [&](int32, int32 r, int32 q, float roll) {
    // n counts the main features even when featuresA is the pre collection, so the index has to be
    // checked against the collection passed in.
    if (r >= featuresA.size() || featureOf(featuresA.objectPtr(r).ptr()) == nullptr) {
      throw ert_Error("%s:\nelement %i is no vpf_Feature",
                      "void vpf_SatFeature::initArr( ebs_ObjectArr& setA, "
                      "ebs_ObjectCollection& featuresA ) const",
                      r);
    }
    // An unturned roll shares the trained feature. A turned one needs its own copy, as turning the
    // shared object would also change the collection and the other rolls that use it.
    if (q == 0) {
      setA.add().ptr(featuresA.objectPtr(r));
    } else {
      vpf_Feature& copy =
          static_cast<vpf_Feature&>(setA.add(featuresA.object(r)));
      vpf_turn(copy, q);
    }
    rollsE.push_back(roll);
  });
}

void vpf_SatFeature::scan(int32 rollIndexA, const vpf_SatScanner& scannerA,
                          float varianceFloorA, vde_DetInfoArr& hitsA,
                          vde_DetInfo& bestA) const {
  // rollIndexA must lie within the main set that this call builds. Hits are appended and bestA is
  // only ever raised, so the caller decides when either starts afresh.
  init();
  const vpf_Feature& main =
      static_cast<const vpf_Feature&>(mainSetE.object(rollIndexA));
  const vpf_Feature* pre =
      rollIndexA < preSetE.size() ? featureOf(preSetE.objectPtr(rollIndexA).ptr())
                                  : nullptr;
  const float roll = rollsE[size_t(rollIndexA)];
  vpf_walkWindows(scannerA, preScanStrideE, pre, preScanActivityE,
                  varianceFloorA, patchWidth(), patchHeight(), [&](bool) {
                    const float v = scannerA.activity(main, varianceFloorA);
                    const vde_DetInfo record(scannerA.pos(), v, 0, 0, roll, 0,
                                             1);
                    // Only scores of zero or more become hits, but bestA also follows negative
                    // ones. On equal scores the earlier window stays best.
                    if (v >= 0) hitsA.add(record);
                    if (v > bestA.actE) bestA = record;
                  });
}

void vpf_SatFeature::scan(const vpf_SatScanner& scannerA, float rollStartA,
                          float rollRangeA, float overlapThrA,
                          float varianceFloorA, vde_DetInfoArr& hitsA,
                          vde_DetInfo& bestA) const {
  // The interval is part of the cache key: repeating the same values reuses the sets, and any
  // change rebuilds them.
  if (rollStartA != rollStartE || rollRangeA != rollRangeE) {
    rollStartE = rollStartA;
    rollRangeE = rollRangeA;
    initializedE = false;
  }
  init();
  // Hits start empty here, whereas bestA is kept, so a caller can carry the best record across
  // several scales.
  hitsA.free();
  for (int32 i = 0; i < mainSetE.size(); ++i) {
    scan(i, scannerA, varianceFloorA, hitsA, bestA);
  }
  // The hits of all rolls are pooled by now, so overlaps are removed across rolls too. Doing this
  // before the refinement spares the estimator the discarded records.
  if (hitsA.size() > 0) {
    hitsA.removeOverlaps(overlapThrA, patchWidth(), patchHeight());
  }
  const int32 n = rollFeatures();
  if (n <= 0 || rollEstimatorRefE.empty() ||
      !rollEstimatorRefE.get()->is(vpf_ROLL_ESTIMATOR_ID)) {
    return;
  }
  const auto& estimator =
      static_cast<const vpf_RollEstimator&>(*rollEstimatorRefE.get());
  // The step is the spacing of the trained rolls, 30 degrees for n = 3, and tells the estimator
  // how coarse the recorded roll is.
  const float step = float(90.0 / n);
  float scratch = 0;
  for (int32 i = 0; i < hitsA.size(); ++i) {
    vde_DetInfo& record = hitsA[i];
    int32 x = 0, y = 0;
    // The integer scan position is recovered from the record, so this must happen while the
    // scanner is still at the scale that produced the hits.
    scannerA.getScanPos(ets_Float2DVec(record.ulsE.xE, record.ulsE.yE), x, y);
    // Only the roll is replaced. scratch is never read, so the record keeps the main feature's
    // activity, and bestA keeps its coarse roll.
    record.rollE =
        scannerA.rollDeg(estimator, x, y, record.rollE, step, &scratch);
  }
}

void vpf_SatFeature::compactFeatures() {
  vpf_compactRef(preFeatureRefE);
  vpf_compactRef(mainFeatureRefE);
}

void vpf_SatFeature::mirrorX() {
  auto mirrorSet = [](ebs_ObjectArr& setA) {
    for (int32 i = 0; i < setA.size(); ++i) {
      if (auto* f = dynamic_cast<vpf_Feature*>(&setA.object(i))) f->mirrorX();
    }
  };
  // Checked before anything is mirrored, so this failure leaves the object unchanged.
  if (mainFeatureRefE.empty()) {
    throw ert_Error("vpf_SatFeature::mirrorX(): no main feature");
  }
  float width = 0;
  if (vbf_collectionOf(mainFeatureRefE) == nullptr) {
    // A single main feature has no roll set to mirror: mirror it (and the
    // pre feature) directly, the graph in its patch width.
    for (ebs_ObjectRef* ref : {&preFeatureRefE, &mainFeatureRefE}) {
      // A missing pre feature gives null from the cast and is passed over.
      if (auto* f = dynamic_cast<vpf_Feature*>(ref->get())) f->mirrorX();
    }
    width = float(patchWidth());
  } else {
    if (const ebs_ObjectCollection* pre = vbf_collectionOf(preFeatureRefE)) {
      initArr(preSetE, *pre);
      mirrorSet(preSetE);
    }
    initArr(mainSetE, *vbf_collectionOf(mainFeatureRefE));
    mirrorSet(mainSetE);
    width = mainSetE.size() > 0
                ? float(static_cast<const vpf_Feature&>(mainSetE.object(0))
                            .patchWidth())
                : float(patchWidth());
  }
  if (!graphRefE.empty() && graphRefE.get()->is(egp_SPATIAL_GRAPH_ID)) {
    // The graph is copied, mirrored and then put in place of the old one, so another holder of the
    // former graph does not see it change.
    egp_SpatialGraph mirrored(
        static_cast<const egp_SpatialGraph&>(*graphRefE.get()));
    vpf_mirrorGraph(mirrored, width);
    graphRefE = mirrored;
  }
}

// The order here must match readData, which takes the fields in sequence. The roll interval and
// the roll sets are not stored.
esm_OutStream& vpf_SatFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "pre scan stride =   ", preScanStrideE);
  esm_writeAligned(outA, "pre scan activity = ", preScanActivityE);
  esm_writeAligned(outA, "graph ref =         ", graphRefE);
  esm_writeAligned(outA, "pre feature ref =   ", preFeatureRefE);
  esm_writeAligned(outA, "main feature ref =  ", mainFeatureRefE);
  esm_writeAligned(outA, "roll estimator ref = ", rollEstimatorRefE);
  return outA;
}

esm_InStream& vpf_SatFeature::readData(esm_InStream& inA) {
  const char* sig = "esm_InStream& vpf_SatFeature::read( esm_InStream& inA )";
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Fields are read into a copy and assigned only at the end, so a reader that throws leaves this
  // object as it was. That final assignment also clears the cached roll sets.
  vpf_SatFeature read(*this);
  esm_readField(inA, "pre scan stride", read.preScanStrideE);
  esm_readField(inA, "pre scan activity", read.preScanActivityE);
  vpf_readRef(inA, "graph ref", read.graphRefE, vpf_SatFeature_readGraph);
  vpf_readRef(inA, "pre feature ref", read.preFeatureRefE,
          vpf_SatFeature_readFeature);
  vpf_readRef(inA, "main feature ref", read.mainFeatureRefE,
          vpf_SatFeature_readFeature);
  // Version 100 streams lack this field, in which case read keeps the value it was copied with.
  if (version >= 101) esm_readField(inA, "roll estimator ref", read.rollEstimatorRefE);
  if (read.preScanStrideE > 1 && read.preFeatureRefE.empty()) {
    inA.parseError("%s:\npreScanStrideE > 1 but no pre feature attached", sig);
  }
  // What the scans take as features, graph and estimator must be those.
  const ebs_Object* estimator = read.rollEstimatorRefE.get();
  const ebs_Object* graph = read.graphRefE.get();
  if ((estimator != nullptr && !estimator->is(vpf_ROLL_ESTIMATOR_ID)) ||
      (graph != nullptr && !graph->is(egp_SPATIAL_GRAPH_ID))) {
    inA.parseError("%s:\nroll estimator or graph of the wrong class", sig);
  }
  // An empty main reference passes this check; it is reported later, when a scan or the patch size
  // needs the feature.
  if (!vpf_onlyFeatures(read.preFeatureRefE) ||
      !vpf_onlyFeatures(read.mainFeatureRefE)) {
    inA.parseError("%s:\na feature reference holds no vpf_Feature", sig);
  }
  *this = read;
  return inA;
}
