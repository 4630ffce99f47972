/*
 * Measures a detector module against a list of labelled images and fails when its error rates
 * exceed set limits. run() configures a clone of the module, loads each record's image, passes it
 * through in() and out(), and matches the detections with the expected objects. Counts, pixels and
 * seconds are summed over all records and turned into rates at the end. The remaining methods copy
 * the settings and store or read them.
 */
#include "Kernel/common/src/processing_modules/DetectorTest.h"

#include <vector>

#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/InfoMatching.h"
#include "Kernel/common/src/processing_modules/Module.h"
#include "Kernel/common/src/processing_modules/Types.h"

namespace {

const char kRunG[] = "void epi_DetectorTest::run() const";
const int32 kDetectorTestVersionG = 100;

}  // namespace

epi_DetectorTest& epi_DetectorTest::operator=(const epi_DetectorTest& testA) {
  if (this == &testA) return *this;
  ebs_Test::operator=(testA);
  moduleRefE = testA.moduleRefE;
  minDistanceE = testA.minDistanceE;
  maxDistanceE = testA.maxDistanceE;
  maxRollE = testA.maxRollE;
  groundTruthRefE = testA.groundTruthRefE;
  graphSimThresholdE = testA.graphSimThresholdE;
  maxFprE = testA.maxFprE;
  maxFnrE = testA.maxFnrE;
  return *this;
}

void epi_DetectorTest::run() const {
  if (moduleRefE.empty()) throw ert_Error("%s:\nno module defined", kRunG);
  // The object's class is tested by id first, so the casts further down meet the class they
  // expect.
  if (!moduleRefE.get()->is(epi_MODULE_ID)) {
    throw ert_Error("%s:\nunknown module defined", kRunG);
  }
  if (groundTruthRefE.empty()) {
    throw ert_Error("%s:\nno ground truth defined", kRunG);
  }
  if (!groundTruthRefE.get()->is(ebs_OBJECT_LIST_ID)) {
    throw ert_Error("%s:\nunknown ground truth format", kRunG);
  }
  const auto& truth = static_cast<const ebs_ObjectList&>(*groundTruthRefE.get());

  // The configured module: a clone told the ranges, then a clone of that.
  ebs_ObjectPtr configured = moduleRefE.get()->clone();
  auto& setup = dynamic_cast<epi_Module&>(*configured);
  // Handed over as one array, the smaller distance first, while the roll below is a single float
  // passed by its address.
  const float range[2] = {minDistanceE, maxDistanceE};
  setup.execute("set range", range);
  setup.execute("set roll", &maxRollE);
  ebs_ObjectPtr cloned = setup.clone();
  const epi_Module& module = dynamic_cast<const epi_Module&>(*cloned);

  epi_CommonDCR carrier;
  eim_RGBByteImage image;
  int32 falsePositives = 0;
  int32 objectsTotal = 0;
  int32 missed = 0;
  int64 pixels = 0;
  double seconds = 0;
  for (int32 e = 0; e < truth.size(); ++e) {
    // Holds the element for the whole pass, since record is only a plain pointer to it.
    ebs_ObjectPtr held = truth.objectPtr(e);
    const ebs_ObjectSet* record =
        !held.isNull() && held->is(ebs_OBJECT_SET_ID)
            ? dynamic_cast<const ebs_ObjectSet*>(held.ptr())
            : nullptr;
    // A null element, one of another class and a set without entry 0 all end here, so a single bad
    // record stops the whole run.
    if (record == nullptr || !record->contains(0)) {
      throw ert_Error("%s:\nimage file missing", kRunG);
    }
    ebs_ObjectList objects;
    // Entry 9 is optional. Without it the list stays empty, and a detection in that image has
    // nothing to match.
    if (record->contains(9)) {
      static_cast<ebs_Object&>(objects) = record->object(9);
    }
    // One flag per expected object: a second detection of the same object sets it again and counts
    // neither as another hit nor as a false positive.
    std::vector<bool> found(size_t(objects.size()), false);
    const ebs_Object& name = record->object(0);
    if (!name.is(ebs_STRING_OBJ_ID)) {
      throw ert_Error("%s:\nimage file missing", kRunG);
    }
    const ebs_String path = ebs_composePath(
        static_cast<const ebs_StringObj&>(name).valueE.cStr(), "QVM_PATH", 4,
        nullptr);
    image.ebs_Object::read(path.cStr());

    // The clock starts after the image is loaded and stops before the results are fetched, so the
    // time covers filling the carrier and in(), but not file access, out() or matching.
    const ebs_Time t0;
    image >> carrier;
    module.in(carrier);
    seconds += ebs_Time() - t0;

    // A module may give several detections per image, so out() is called until it returns a
    // carrier that is not ready.
    for (epi_CommonDCR out = module.out(); out.ready(); out = module.out()) {
      const int32 k = epi_bestInfoIndex(
          out.spatialGraph(epi_MAIN_SPATIAL_GRAPH), objects, graphSimThresholdE);
      if (k >= 0) {
        found[size_t(k)] = true;
      } else {
        ++falsePositives;
      }
    }
    objectsTotal += objects.size();
    // Widened before multiplying, so that a large image does not overflow int32.
    pixels += int64(image.width()) * image.height();
    for (bool f : found) missed += f ? 0 : 1;
  }
  // False positives per million pixels: 3 in ten 640 x 480 images, 3072000 pixels, give about
  // 0.98. No pixels give 0 instead of a division by zero.
  const float fpr =
      pixels > 0 ? float(double(falsePositives) * 1e6 / double(pixels)) : 0.0f;
  // The share of expected objects not found: 2 missed of 8 give 0.25, and no objects at all give
  // 0.
  const float fnr =
      objectsTotal > 0 ? float(missed) / float(objectsTotal) : 0.0f;
  const float time =
      pixels > 0 ? float(seconds * 1e6 / double(pixels)) : 0.0f;
  // Logged before the limits are checked, so the figures are there for a failing run too.
  log("images  = %i\n", truth.size());
  log("pixels  = %g\n", double(pixels));
  log("objects = %i\n", objectsTotal);
  log("FPR     = %g (FP/MPixel)\n", double(fpr));
  log("FNR     = %g\n", double(fnr));
  log("Time    = %g (Seconds/MPixel)\n", double(time));
  // A rate equal to its limit passes. If both rates are too high, only this one is reported, as
  // the throw ends the run.
  if (fpr > maxFprE) {
    throw ert_Error("%s:\nFPR (%g) exceeds expected maximum (%g)", kRunG,
                    double(fpr), double(maxFprE));
  }
  if (fnr > maxFnrE) {
    throw ert_Error("%s:\nFNR (%g) exceeds expected maximum (%g)", kRunG,
                    double(fnr), double(maxFnrE));
  }
}

esm_OutStream& epi_DetectorTest::writeData(esm_OutStream& outA) const {
  // The base class's version comes before this class's own, and readData() must take both in the
  // same order.
  ebs_version(outA, ebs_classOf<ebs_TEST_ID>(), 100, true);
  ebs_version(outA, pid(), kDetectorTestVersionG, true);
  esm_writeAligned(outA, "module =              ", moduleRefE);
  esm_writeAligned(outA, "min distance =        ", minDistanceE);
  esm_writeAligned(outA, "max distance =        ", maxDistanceE);
  esm_writeAligned(outA, "max roll =            ", maxRollE);
  esm_writeAligned(outA, "ground truth =        ", groundTruthRefE);
  esm_writeAligned(outA, "graph sim threshold = ", graphSimThresholdE);
  esm_writeAligned(outA, "max fpr =             ", maxFprE);
  return esm_writeAligned(outA, "max fnr =             ", maxFnrE);
}

esm_InStream& epi_DetectorTest::readData(esm_InStream& inA) {
  ebs_version(inA, ebs_classOf<ebs_TEST_ID>(), 100, true);
  ebs_version(inA, pid(), kDetectorTestVersionG, true);
  // Fields go into a temporary first, so an error halfway through leaves this test's settings
  // unchanged.
  epi_DetectorTest read;
  esm_readField(inA, "module", read.moduleRefE);
  esm_readField(inA, "min distance", read.minDistanceE);
  esm_readField(inA, "max distance", read.maxDistanceE);
  esm_readField(inA, "max roll", read.maxRollE);
  esm_readField(inA, "ground truth", read.groundTruthRefE);
  esm_readField(inA, "graph sim threshold", read.graphSimThresholdE);
  esm_readField(inA, "max fpr", read.maxFprE);
  esm_readField(inA, "max fnr", read.maxFnrE);
  operator=(read);
  return inA;
}
