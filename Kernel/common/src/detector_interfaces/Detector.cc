/*
 * Supplies the fallback behaviour of a detector, for operations a concrete class does not
 * override. The two region forms of process forward to each other through virtual calls, and so do
 * the two range setters, so overriding one of a pair serves both. A flag per pair marks a
 * forwarding in progress; a base form that finds it set knows that its partner was not overridden
 * and stops the recursion, with an error for process and false for the setters.
 */
#include "Kernel/common/src/detector_interfaces/Detector.h"

#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// The errors for a loop name the form at which the call began, not the one that detected the loop.
const char kProcessImage[] =
    "int32 process( const eim_Image& imageA, const ets_IntRect& regionA, "
    "vde_DetInfoArr& infoArrA ) const";
const char kProcessByteImage[] =
    "int32 process( const eim_ByteImage& imageA, const ets_IntRect& regionA, "
    "vde_DetInfoArr& infoArrA ) const";

}  // namespace

// Marks a base form's forwarding for the time of one call.
class vde_Detector::Forwarding {
 public:
  explicit Forwarding(Loop& loopA) : loopE(loopA) {
    // The note of an earlier call is cleared here, so looped() speaks of the present call alone.
    loopE.forwardingE = true;
    loopE.loopedE = false;
  }
  // Runs on exceptions too; a flag left set would make the next call look like a loop.
  ~Forwarding() { loopE.forwardingE = false; }
  Forwarding(const Forwarding&) = delete;
  Forwarding& operator=(const Forwarding&) = delete;

  // True, and the loop noted, when the call came back to the base.
  static bool cameBack(Loop& loopA) {
    // Must be asked before a Forwarding is built: a second one would erase the loop note and, on
    // leaving, the outer call's mark.
    if (!loopA.forwardingE) return false;
    loopA.loopedE = true;
    return true;
  }
  bool looped() const { return loopE.loopedE; }

 private:
  Loop& loopE;
};

const egp_SpatialGraph& vde_Detector::refGraph() const {
  throw ert_Error("%s:\nfunction is not implemented in %s",
                  "const egp_SpatialGraph& vde_Detector::refGraph() const",
                  pid().nameE);
}

void vde_Detector::createHeatMap(const eim_Image&, eim_Image&) const {
  throw ert_Error("%s:\nFunction is not available in %s",
                  "void vde_Detector::createHeatMap( const eim_Image& "
                  "inImageA, eim_Image& outImageA ) const",
                  pid().nameE);
}

int32 vde_Detector::process(const eim_Image& imageA, const ets_IntRect& regionA,
                            vde_DetInfoArr& infoArrA) const {
  const eim_ByteImage* bytes =
      imageA.is(eim_BYTE_IMAGE_ID) ? dynamic_cast<const eim_ByteImage*>(&imageA)
                                   : nullptr;
  if (bytes == nullptr) {
    throw ert_Error("%s:\n%s is not handled in %s", kProcessImage,
                    imageA.pid().nameE, pid().nameE);
  }
  if (Forwarding::cameBack(processLoopE)) {
    throw ert_Error("%s:\nfunction is not implemented in %s", kProcessByteImage,
                    pid().nameE);
  }
  Forwarding forwarding(processLoopE);
  // The static type of *bytes selects the byte image overload, and the virtual call then reaches a
  // detector's override.
  return process(*bytes, regionA, infoArrA);
}

int32 vde_Detector::process(const eim_ByteImage& imageA,
                            const ets_IntRect& regionA,
                            vde_DetInfoArr& infoArrA) const {
  if (Forwarding::cameBack(processLoopE)) {
    throw ert_Error("%s:\nfunction is not implemented in %s", kProcessImage,
                    pid().nameE);
  }
  Forwarding forwarding(processLoopE);
  // Without the cast, overload resolution would pick this same function again.
  return process(static_cast<const eim_Image&>(imageA), regionA, infoArrA);
}

int32 vde_Detector::process(const eim_ByteImage& imageA,
                            vde_DetInfoArr& infoArrA) const {
  // A region of zero area stands for the whole image; passing it on keeps detectors from having to
  // override this form as well.
  const ets_IntRect whole(0, 0, 0, 0);
  return process(imageA, whole, infoArrA);
}

bool vde_Detector::setRange(float minA, float maxA) {
  // With neither setter overridden, setRange calls the base setScaleRange, which finds the flag
  // set, notes the loop and returns false, and that becomes the result here.
  if (Forwarding::cameBack(rangeLoopE)) return false;
  Forwarding forwarding(rangeLoopE);
  const bool applied = setScaleRange(minA, maxA);
  return applied && !forwarding.looped();
}

bool vde_Detector::setScaleRange(float minA, float maxA) {
  if (Forwarding::cameBack(rangeLoopE)) return false;
  Forwarding forwarding(rangeLoopE);
  setRange(minA, maxA);
  return !forwarding.looped();
}

const ebs_ClassId& vde_Detector::createGraphPreferredCid() const {
  return ebs_classOf<egp_SPATIAL_GRAPH_ID>();
}

bool vde_Detector::createGraph(const vde_DetInfo& infoA, const eim_Image&,
                               egp_SpatialGraph& graphA,
                               float* confidenceA) const {
  // On failure confidenceA is left unwritten. The image is not used, and the activity is passed on
  // as it is, without convertConfidence.
  if (!createGraph(infoA, graphA)) return false;
  if (confidenceA != nullptr) *confidenceA = infoA.actE;
  return true;
}
