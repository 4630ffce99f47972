/*
 * Scores windows with one or more main features, optionally after a pre feature, and records a
 * detection with pose, roll and graph index for each main feature that responds. The refs and
 * lists are the stored form; init checks them against each other and fills preArrE and mainArrE,
 * which scan and rotate work on. These arrays share their objects with the refs, so turning an
 * array entry turns the referenced feature too. Pose, graph and weight lists run parallel to the
 * main features, entry i of each belonging to main feature i.
 */
#include "Kernel/common/src/integral_image_detectors/PyramidSatFeature.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/LocalDetector.h"

namespace {

const char kInit[] = "void vpf_PyramidSatFeature::init() const";

}  // namespace

vpf_PyramidSatFeature& vpf_PyramidSatFeature::operator=(
    const vpf_PyramidSatFeature& featureA) {
  if (this == &featureA) return *this;
  preScanStrideE = featureA.preScanStrideE;
  preScanActivityE = featureA.preScanActivityE;
  preFeatureRefE = featureA.preFeatureRefE;
  mainFeatureRefE = featureA.mainFeatureRefE;
  mainPoseListE = featureA.mainPoseListE;
  mainGraphListE = featureA.mainGraphListE;
  mainWeightArrE = featureA.mainWeightArrE;
  rollE = featureA.rollE;
  graphIdArrE = featureA.graphIdArrE;
  preArrE = featureA.preArrE;
  mainArrE = featureA.mainArrE;
  // The arrays just copied serve only until the next init, which refills them from this object's
  // own refs.
  initializedE = false;
  return *this;
}

namespace {

const vpf_Feature& firstOf(const ebs_ObjectRef& mainA, const char* sigA) {
  const ebs_Object* object = mainA.get();
  // For a collection the first member stands for all, so the window size comes from it. An empty
  // collection ends as null and throws, as a missing main feature does.
  if (const auto* c = dynamic_cast<const ebs_ObjectCollection*>(object)) {
    object = c->size() > 0 ? &c->object(0) : nullptr;
  }
  const auto* feature = dynamic_cast<const vpf_Feature*>(object);
  if (feature == nullptr) throw ert_Error("%s:\nmain feature missing", sigA);
  return *feature;
}

}  // namespace

int32 vpf_PyramidSatFeature::patchWidth() const {
  return firstOf(mainFeatureRefE,
                 "int32 vpf_PyramidSatFeature::patchWidth() const")
      .patchWidth();
}

int32 vpf_PyramidSatFeature::patchHeight() const {
  return firstOf(mainFeatureRefE,
                 "int32 vpf_PyramidSatFeature::patchHeight() const")
      .patchHeight();
}

bool vpf_PyramidSatFeature::supportsRoll() const {
  return vbf_collectionOf(mainFeatureRefE) != nullptr;
}

float vpf_PyramidSatFeature::activity(const uint8*, int32, float,
                                      float) const {
  throw ert_Error("%s:\nfunction is not implemented",
                  "float vpf_PyramidSatFeature::activity( const uint8* "
                  "patchA, int32 imageWidthA, float avgA, float invDevA ) "
                  "const");
}

void vpf_PyramidSatFeature::init() const {
  if (initializedE) return;
  initializedE = true;
  preArrE.size(0);
  mainArrE.size(0);
  if (!preFeatureRefE.empty()) {
    if (vbf_collectionOf(preFeatureRefE) != nullptr) {
      throw ert_Error("%s:\n there can only be one pre feature in \n", kInit);
    }
    preArrE.add().ptr(preFeatureRefE.ptr());
  }
  if (mainFeatureRefE.empty()) {
    throw ert_Error("%s:\n no main feature attached\n", kInit);
  }
  const ebs_ObjectCollection* main = vbf_collectionOf(mainFeatureRefE);
  // A ref that is not a collection counts as a single main feature and still needs a pose list and
  // a graph list of one entry each.
  const int32 n = main == nullptr ? 1 : main->size();
  if (mainPoseListE.size() != n || mainGraphListE.size() != n) {
    throw ert_Error("%s:\n mismatch in main feature size with pose and/or "
                    "graph \n",
                    kInit);
  }
  // A weight list of the wrong length is not refused but replaced by 1.0 throughout, which leaves
  // the activities as they are. Data stored without weights is filled in this way.
  if (mainWeightArrE.size() != n) {
    mainWeightArrE.size(n, false);
    for (int32 i = 0; i < n; ++i) mainWeightArrE[i] = 1.0f;
  }
  for (int32 i = 0; i < n; ++i) {
    mainArrE.add().ptr(main == nullptr ? mainFeatureRefE.ptr()
                                       : main->objectPtr(i));
  }
}

void vpf_PyramidSatFeature::scan(const vpf_SatScanner& scannerA,
                                 float varianceFloorA, vde_DetInfoArr& hitsA,
                                 vde_DetInfo& bestA) const {
  init();
  const vpf_Feature* pre =
      preArrE.size() > 0
          ? static_cast<const vpf_Feature*>(&preArrE.object(0))
          : nullptr;
  // The roll is brought into -180 to 180 by a single step, for example 200 becomes -160 and -190
  // becomes 170. One step is enough for rolls between -540 and 540. Only windows reported as
  // prescanned use this value; the others carry rollE as it stands.
  float turnedRoll = rollE;
  if (turnedRoll > 180.0f) turnedRoll -= 360.0f;
  if (turnedRoll < -180.0f) turnedRoll += 360.0f;
  const int32 n = mainArrE.size();
  vpf_walkWindows(
      scannerA, preScanStrideE, pre, preScanActivityE, varianceFloorA,
      patchWidth(), patchHeight(), [&](bool preScannedA) {
        for (int32 i = 0; i < n; ++i) {
          const auto& main = static_cast<const vpf_Feature&>(mainArrE.object(i));
          const float a = scannerA.activity(main, varianceFloorA);
          const float v = mainWeightArrE[i] * a;
          // Until setGraphId has run there are no ids, and index 0 is recorded.
          const int32 gdx = i < graphIdArrE.size() ? graphIdArrE[i] : 0;
          const ets_Float3DVec& pose = mainPoseListE[i];
          const vde_DetInfo record(scannerA.pos(), v, pose.xE, pose.yE,
                                   preScannedA ? turnedRoll : rollE, gdx, 1);
          // The sign of the raw activity decides what is a hit, while the record carries the
          // weighted one. With a = 0.8 and weight 0.5 the record gets 0.4; a weight of 0 would
          // still leave it a hit.
          if (a >= 0) hitsA.add(record);
          // The raw activity is what competes for the best window.
          if (a > bestA.actE) bestA = record;
        }
      });
}

// Turns what init has put in the arrays, so init must have run before; on empty arrays only the
// roll is set. Turns add up over repeated calls, but the roll is replaced by rollA, not added to.
void vpf_PyramidSatFeature::rotate(int32 turnsA, float rollA) {
  for (ebs_ObjectArr* arr : {&preArrE, &mainArrE}) {
    for (int32 i = 0; i < arr->size(); ++i) {
      vpf_turn(static_cast<vpf_Feature&>(arr->object(i)), turnsA);
    }
  }
  rollE = rollA;
}

void vpf_PyramidSatFeature::setGraphId(ebs_ObjectList& graphListA) {
  init();
  const int32 n = mainArrE.size();
  graphIdArrE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    // The list's size before the add is the index the graph is about to get. If the list already
    // holds 4 graphs, three main features get ids 4, 5 and 6. A second call appends the graphs
    // again and moves the ids to the new entries.
    graphIdArrE[i] = graphListA.size();
    graphListA.add(mainGraphListE.object(i));
  }
}

void vpf_PyramidSatFeature::convertToCompactRectFeature() {
  vpf_compactRef(preFeatureRefE);
  vpf_compactRef(mainFeatureRefE);
  // The arrays still hold the objects from before the conversion, so they are refilled from the
  // refs.
  initializedE = false;
  init();
}

void vpf_PyramidSatFeature::mirrorX() {
  // Cleared first: a failure below leaves a feature that rebuilds.
  initializedE = false;
  preArrE.size(0);
  mainArrE.size(0);
  const char* sig = "float vpf_PyramidSatFeature::mirrorX() ";
  // Mirroring reverses a roll r to -r, so getting back to r takes 2r, counted in quarter turns.
  // The cast cuts towards zero: a roll of 45 gives 1 turn, 90 gives 2, -45 gives -1 and 30 gives
  // none.
  auto turnBack = [](float rollA) { return int32((2.0f * rollA) / 90.0); };
  if (!preFeatureRefE.empty()) {
    auto* pre = dynamic_cast<vpf_Feature*>(preFeatureRefE.get());
    if (pre == nullptr) {
      throw ert_Error(" %s, non rectangle feature detected ", sig);
    }
    pre->mirrorX();
    // The one pre feature serves all main features and is turned by the roll of the first pose.
    vpf_turn(*pre, mainPoseListE.size() > 0 ? turnBack(mainPoseListE[0].zE) : 0);
  }
  if (mainFeatureRefE.empty()) {
    throw ert_Error("%s:\n no main feature attached\n", kInit);
  }
  auto* main = dynamic_cast<ebs_ObjectCollection*>(mainFeatureRefE.get());
  const int32 n = main == nullptr ? 1 : main->size();
  // Only lists that are too short are stopped here, as the loop would run past their end. Lists
  // that are too long fail in the init at the end.
  if (mainPoseListE.size() < n || mainGraphListE.size() < n) {
    throw ert_Error("%s:\n mismatch in main feature size with pose and/or "
                    "graph \n",
                    kInit);
  }
  for (int32 i = 0; i < n; ++i) {
    auto* feature = dynamic_cast<vpf_Feature*>(
        main == nullptr ? mainFeatureRefE.get() : &main->object(i));
    if (feature == nullptr) {
      throw ert_Error(" %s, non rectangle feature detected ", sig);
    }
    feature->mirrorX();
    // Only yE changes sign; zE stays and sets the turn on the next line.
    mainPoseListE[i].yE = -mainPoseListE[i].yE;
    vpf_turn(*feature, turnBack(mainPoseListE[i].zE));
    if (!mainGraphListE.objectPtr(i).isNull() &&
        mainGraphListE.object(i).is(egp_SPATIAL_GRAPH_ID)) {
      // The graph is mirrored as a local copy and then put back into the list. patchWidth reads
      // the first main feature, which at this point has already been mirrored and turned.
      egp_SpatialGraph graph(
          static_cast<const egp_SpatialGraph&>(mainGraphListE.object(i)));
      vpf_mirrorGraph(graph, float(patchWidth()));
      mainGraphListE.object(i, graph);
    }
  }
  init();
}

// The roll, the graph ids and the two arrays are not stored: rotate, setGraphId and init supply
// them.
esm_OutStream& vpf_PyramidSatFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "pre scan stride =   ", preScanStrideE);
  esm_writeAligned(outA, "pre scan activity = ", preScanActivityE);
  esm_writeAligned(outA, "pre feature ref =   ", preFeatureRefE);
  esm_writeAligned(outA, "main feature ref =  ", mainFeatureRefE);
  esm_writeAligned(outA, "main pose list =    ", mainPoseListE);
  esm_writeAligned(outA, "main graph list =   ", mainGraphListE);
  esm_writeAligned(outA, "main weight arr =   ", mainWeightArrE);
  return outA;
}

esm_InStream& vpf_PyramidSatFeature::readData(esm_InStream& inA) {
  const char* sig =
      "esm_InStream& vpf_PyramidSatFeature::read( esm_InStream& inA )";
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Everything is read and checked in a copy, and this object is assigned only at the end.
  vpf_PyramidSatFeature read(*this);
  esm_readField(inA, "pre scan stride", read.preScanStrideE);
  esm_readField(inA, "pre scan activity", read.preScanActivityE);
  vpf_readRef(inA, "pre feature ref", read.preFeatureRefE,
              vpf_PyramidSatFeature_readFeature);
  vpf_readRef(inA, "main feature ref", read.mainFeatureRefE,
              vpf_PyramidSatFeature_readFeature);
  esm_readField(inA, "main pose list", read.mainPoseListE);
  esm_readField(inA, "main graph list", read.mainGraphListE);
  if (version >= 102) esm_readField(inA, "main weight arr", read.mainWeightArrE);
  // A stride of 1 needs no pre feature; 2 or more without one is a parse error.
  if (read.preScanStrideE > 1 && read.preFeatureRefE.empty()) {
    inA.parseError("%s:\npreScanStrideE > 1 but no pre feature attached", sig);
  }
  // The scans score these as features and hand these graphs out.
  bool graphs = true;
  for (int32 i = 0; i < read.mainGraphListE.size(); ++i) {
    // A stored list may hold empty references: no graph at all is refused
    // like a graph of another class.
    graphs = graphs && !read.mainGraphListE.objectPtr(i).isNull() &&
             read.mainGraphListE.object(i).is(egp_SPATIAL_GRAPH_ID);
  }
  if (!graphs || !vpf_onlyFeatures(read.preFeatureRefE) ||
      !vpf_onlyFeatures(read.mainFeatureRefE)) {
    inA.parseError("%s:\na feature or graph of the wrong class", sig);
  }
  read.initializedE = false;
  read.init();  // sizes that do not match fail here, nothing changed
  *this = read;
  // The assignment has cleared the flag, so the arrays are filled here from this object's refs
  // instead of at the first scan.
  init();
  return inA;
}

// The reader that readData hands to vpf_readRef for both the pre and the main feature ref, so the
// two accept the same stored features.
void vpf_PyramidSatFeature_readFeature(esm_InStream& inA, ebs_ObjectRef& refA) {
  vpf_readFeatureRef(inA, refA,
                     "void vpf_PyramidSatFeature_readFeature( esm_InStream& "
                     "inA, ebs_ObjectRef& refA )",
                     true);
}
