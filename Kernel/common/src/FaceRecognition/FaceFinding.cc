/*
 * Turns a finder's roll and region commands into search settings and carries a detection from the
 * turned work image to the finished output. vfr_SlantSearch writes through references, so a
 * command changes the owner's start, step and count directly. For one angle, vfr_turnStep yields
 * the work image and a transform, which vfr_unturnedWindow needs to bring a window found there
 * back into the image. vfr_placeGraph then fits a reference graph to that window, and
 * vfr_deliverFace stores the graph, box and confidence in the carrier.
 */
#include "Kernel/common/src/FaceRecognition/FaceFinding.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/detector_interfaces/ModuleOutput.h"

namespace {

// min(rangeA, 180) / stepA rounded to nearest (ties to even) as a signed
// 16-bit number.
int32 halfSteps(float rangeA, float stepA) {
  const double q = std::nearbyint(double(std::min(rangeA, 180.0f) / stepA));
  // Written as a negated comparison so that NaN also ends here; the casts below need a value that
  // fits 32 bits.
  if (!(std::fabs(q) < 2147483648.0)) return 0;
  return int32(int16(uint16(uint32(int32(q)))));
}

}  // namespace

void vfr_SlantSearch::cover(float rangeA) {
  const int32 h = halfSteps(rangeA, stepE);
  if (h == 0) {
    startE = 0;
    stepsE = 0;
    return;
  }
  // There are h steps on each side plus angle 0. Range 50 with step 22.5 gives h = 2, so five
  // angles from -45 to 45: the start comes from whole steps, not from the range.
  stepsE = 2 * h + 1;
  startE = -(stepE * float(h));
}

bool vfr_SlantSearch::execute(const ebs_String& commandA, const void* argPtrA,
                              const char* signatureA) {
  if (commandA == "set roll") {
    const float r = *vfr_commandArguments<float>(argPtrA, commandA, signatureA);
    if (r < 0) {
      throw ert_Error("%s:\nroll angle must be positive or zero", signatureA);
    }
    // Handled before the step check, so roll can be switched off even when the step is 0.
    if (r == 0) {
      startE = 0;
      stepsE = 0;
      return true;
    }
    if (stepE == 0) {
      throw ert_Error(
          "%s:\nmodule is not configured for roll adjustment "
          "(slantStepAngleDegE == 0)",
          signatureA);
    }
    cover(r);
    return true;
  }
  if (commandA == "set roll step range") {
    const float* v = vfr_commandArguments<float>(argPtrA, commandA, signatureA);
    // The negated form refuses NaN as well as zero and negative steps.
    if (!(v[0] > 0)) throw ert_Error("%s:\nroll step must be positive", signatureA);
    if (v[1] < 0) {
      throw ert_Error("%s:\nroll angle must be positive or zero", signatureA);
    }
    // Stored only after both values have passed, because cover divides by the new step.
    stepE = v[0];
    cover(v[1]);
    return true;
  }
  return false;
}

bool vfr_regionCommand(const ebs_String& commandA, const void* argPtrA,
                       const char* signatureA, ets_IntRect& regionA) {
  if (!(commandA == "set region")) return false;
  const int32* v = vfr_commandArguments<int32>(argPtrA, commandA, signatureA);
  // Equal corners pass, so a region may be a single point.
  if (v[0] > v[2] || v[1] > v[3]) {
    throw ert_Error(
        "%s:\nInvalid scan region: xMin = %i, yMin = %i, xMax = %i, yMax = %i",
        signatureA, v[0], v[1], v[2], v[3]);
  }
  regionA = ets_IntRect(v[0], v[1], v[2], v[3]);
  return true;
}

const eim_ByteImage& vfr_mainByteImage(const epi_CommonDCR& dcrA,
                                       const char* signatureA) {
  const ebs_Object& object = dcrA.object(epi_MAIN_BYTE_IMAGE);
  const auto* image = object.is(eim_BYTE_IMAGE_ID)
                          ? dynamic_cast<const eim_ByteImage*>(&object)
                          : nullptr;
  if (image == nullptr) {
    throw ert_Error("%s:\nepi_MAIN_BYTE_IMAGE holds '%s', not an eim_ByteImage",
                    signatureA, object.pid().nameE);
  }
  return *image;
}

ets_Float2DAlt vfr_turnStep(const eim_ByteImage& imageA, eim_ByteImage& workA,
                            float angleA) {
  if (std::fabs(double(angleA)) < 0.0001) {
    workA = imageA;
    // The caller gets a transform it can invert just as after a real turn.
    ets_Float2DAlt identity;
    identity.setIdentity();
    return identity;
  }
  return vfr_fullRotate(imageA, workA, angleA);
}

ets_Float3DVec vfr_unturnedWindow(const ets_Float3DVec& ulsA,
                                  const ets_Float2DAlt& toWorkA, int32 widthA,
                                  int32 heightA) {
  // The centre is mapped, not the corner, since a turn moves the corner away from the upright
  // window. A 20 x 10 window at (30, 40) with scale 2 has its centre at (50, 50).
  ets_Float3DVec c = vde_convertRdsVec(ulsA, widthA, heightA);
  const ets_Float2DVec p = toWorkA.inverted() * ets_Float2DVec(c.xE, c.yE);
  c.xE = p.xE;
  c.yE = p.yE;
  return vde_convertUlsVec(c, widthA, heightA);
}

void vfr_placeGraph(egp_SpatialGraph& graphA, const ets_Float3DVec& ulsA,
                    float angleA, int32 widthA, int32 heightA) {
  const ebs_BitField all(0xFFFFFFFFu);
  // Scaling about the origin must come before the move, or the offset would be scaled too: node
  // (10, 5) in a window at (40, 20) with scale 2 lands on (60, 30).
  graphA.scale(ulsA.zE, ets_Float3DVec(0, 0, 0), all);
  graphA.move(ets_Float3DVec(ulsA.xE, ulsA.yE, 0), all);
  if (angleA == 0) return;
  const ets_Float3DVec c = vde_convertRdsVec(ulsA, widthA, heightA);
  ets_Float2DAlt turn;
  turn.setRotation(angleA, ets_Float2DVec(c.xE, c.yE));
  graphA.transformXY(turn, all);
}

void vfr_deliverFace(epi_CommonDCR& dcrA, const ebs_ObjectSet& savedA,
                     float actA, const ets_Float3DVec& ulsA, int32 widthA,
                     int32 heightA, const egp_SpatialGraph& graphA) {
  vde_freshOutput(dcrA, savedA);
  // Maps activity -1 .. 1 to 0 .. 1: 0.8 gives 0.9 and -0.2 gives 0.4.
  dcrA.confidence(float((double(actA) + 1) * 0.5));
  dcrA.set(epi_TOOLKIT_BOUNDING_BOX,
           ets_FloatRect(ulsA.xE, ulsA.yE, ulsA.xE + float(widthA) * ulsA.zE,
                         ulsA.yE + float(heightA) * ulsA.zE));
  dcrA.ready(actA > 0);
  dcrA.set(epi_MAIN_SPATIAL_GRAPH, graphA);
  dcrA.set(epi_TOOLKIT_GRAPH, graphA);
}
