/*
 * Finds the brightest pixel of an image and judges a way point by its distance from it, which
 * gives a test an outcome it can work out by hand. The result goes into the way point, and
 * evaluate changes nothing in the tracer but its counter. Announced grids are appended to a list
 * in call order. The stream methods write and read named fields in one fixed order, which each
 * pair has to share.
 */
#include "Kernel/common/src/LocalFeature/testing/FakeTracer.h"

#include <cmath>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

EBS_DEFINE_CLASS_MODULE(e18, E18_CLASS_LIST);

void e18_init() {
  // The flag is set before the work starts, so a call that comes back here during registration
  // returns at once.
  static bool doneL = false;
  if (doneL) return;
  doneL = true;
  vlf_init();
  e18_classRegistryInit();
}

// The copy constructor runs through here, so a copy-constructed tracer starts with no tilings and
// a count of 0.
e18_FakeTracer& e18_FakeTracer::operator=(const e18_FakeTracer& tracerA) {
  radiusE = tracerA.radiusE;
  stagesE = tracerA.stagesE;
  refDistanceE = tracerA.refDistanceE;
  rollE = tracerA.rollE;
  return *this;
}

void e18_FakeTracer::getRefGraph(egp_SpatialGraph& graphA) const {
  // Assigning an empty graph first drops the nodes of a graph that is used again; ids and
  // positions below can then count from 0.
  graphA = egp_SpatialGraph();
  const float points[2][2] = {{-5, -3}, {5, -3}};
  for (int32 i = 0; i < 2; ++i) {
    graphA.addNode();
    graphA.id(i, i);
    graphA.position(i, ets_Float3DVec(points[i][0], points[i][1], 0));
  }
}

void e18_FakeTracer::getSpecs(vlf_Specs& specsA) const {
  specsA = vlf_Specs();
  specsA.refDistanceE.valueE = refDistanceE;
}

int32 e18_FakeTracer::evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const {
  ++evaluationsE;
  int32 best = 0;
  // Only a strictly brighter pixel replaces the best one, so the earliest of equals wins.
  for (int32 i = 1; i < imageA.widthE * imageA.heightE; ++i) {
    if (imageA.pixels()[i] > imageA.pixels()[best]) best = i;
  }
  // Turns the index back into column and row: in an image 110 wide, index 3340 gives x = 40 and y
  // = 30.
  const float tx = static_cast<float>(best % imageA.widthE);
  const float ty = static_cast<float>(best / imageA.widthE);
  const float dx = wayPointA.posE.xE - tx, dy = wayPointA.posE.yE - ty;
  const float d = std::sqrt(dx * dx + dy * dy);
  // The pose is set before the distance test, so a rejected way point carries it as well; its
  // position, stage and activity stay as they came in.
  wayPointA.lScaleE = 0.0f;
  wayPointA.rollE = rollE;
  wayPointA.tiltE = 0.0f;
  wayPointA.panE = 0.0f;
  if (d > radiusE) {
    wayPointA.statusE = -1;
    wayPointA.confidenceE = -d;
    return wayPointA.statusE;
  }
  // A distance equal to the radius still passes, with activity 0. With radius 3, 4 stages and
  // distance 1.5 the activity is 0.5 and the confidence 4.5. The status is not written on this
  // path, so the way point must arrive with status 0 for a pass to return 0.
  wayPointA.stageE = stagesE;
  wayPointA.activityE = 1.0f - d / radiusE;
  wayPointA.confidenceE = static_cast<float>(stagesE) + 1.0f - d / radiusE;
  wayPointA.posE = ets_Float2DVec(tx, ty);
  return wayPointA.statusE;
}

void e18_FakeTracer::initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A,
                                int32 xStepA, int32 yStepA, int32 xStepsA, int32 yStepsA) {
  tilingsE.push_back(Tiling{x0A, y0A, xStepA, yStepA, xStepsA, yStepsA, srcA.widthE,
                            srcA.heightE});
}

esm_OutStream& e18_FakeTracer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeField(outA, "radius", radiusE);
  esm_writeField(outA, "stages", stagesE);
  esm_writeField(outA, "ref distance", refDistanceE);
  esm_writeField(outA, "roll", rollE);
  return outA;
}

esm_InStream& e18_FakeTracer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  esm_readField(inA, "radius", radiusE);
  esm_readField(inA, "stages", stagesE);
  esm_readField(inA, "ref distance", refDistanceE);
  esm_readField(inA, "roll", rollE);
  return inA;
}

// Unlike the tracer's form, this one has no version header: the five fields follow one another
// directly.
esm_OutStream& e18_FixedFeature::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "confidence", confidenceE);
  esm_writeField(outA, "x step", xStepE);
  esm_writeField(outA, "status", statusE);
  esm_writeField(outA, "passed", passedE);
  return esm_writeField(outA, "active", activeE);
}

esm_InStream& e18_FixedFeature::readData(esm_InStream& inA) {
  esm_readField(inA, "confidence", confidenceE);
  esm_readField(inA, "x step", xStepE);
  esm_readField(inA, "status", statusE);
  esm_readField(inA, "passed", passedE);
  return esm_readField(inA, "active", activeE);
}
