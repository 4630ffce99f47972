/*
 * Runs a wrapped detector only when the graph's tilt and pan lie near that detector's reference
 * pose, and can run it again on a mirrored graph. The tilt test comes first, then the direct and
 * the mirrored side are tried and the more confident result is kept. The held detector and id map
 * are checked at each use, and a wrong type throws. Mirroring works on a flat list of id pairs,
 * which reading builds from names when an association was stored.
 */
#include "Kernel/common/src/detector_interfaces/LocalPoseDetector.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

const int32 kPoseDetectorVersionG = 100;

// The search resumes behind the inserted text, so a replacement that contains fromA is not
// replaced again. fromA must not be empty.
std::string replaceAll(std::string textA, const std::string& fromA,
                       const std::string& toA) {
  for (size_t at = textA.find(fromA); at != std::string::npos;
       at = textA.find(fromA, at + toA.size())) {
    textA.replace(at, fromA.size(), toA);
  }
  return textA;
}

bool intArrContains(const ebs_IntArr& arrA, int32 valueA) {
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (arrA[i] == valueA) return true;
  }
  return false;
}

}  // namespace

// The copy constructor and readData both go through this assignment, so a new field has to be
// copied here too or it is lost in both.
vde_LocalPoseDetector& vde_LocalPoseDetector::operator=(
    const vde_LocalPoseDetector& detectorA) {
  if (this == &detectorA) return *this;
  detectorE = detectorA.detectorE;
  nodeIdMapE = detectorA.nodeIdMapE;
  enforcePanSymmetryE = detectorA.enforcePanSymmetryE;
  tiltDevE = detectorA.tiltDevE;
  panDevE = detectorA.panDevE;
  return *this;
}

ebs_IntArr vde_LocalPoseDetector::idMap(const ebs_IntAssoc& assocA) const {
  static const char kSignature[] =
      "ebs_IntArr vde_LocalPoseDetector::idMap( const ebs_IntAssoc& assocA ) "
      "const";
  ebs_IntArr pairs;
  for (int32 i = 0; i < assocA.size(); ++i) {
    const std::string name = assocA.name(i).cStr();
    const int32 id = assocA.key(i);
    if (name.find("Left") == std::string::npos) continue;
    if (name.find("####") != std::string::npos) {
      throw ert_Error(
          "%s:\npartial string '####' is used as indentifyer in node registry",
          kSignature);
    }
    // The placeholder keeps the two replacements apart: "LeftRight" becomes "####Right",
    // "####Left", then "RightLeft". Replacing directly would turn the fresh "Right" back into
    // "Left".
    const std::string mirror = replaceAll(
        replaceAll(replaceAll(name, "Left", "####"), "Right", "Left"), "####",
        "Right");
    int32 partner = 0;
    if (!assocA.contains(ebs_String(mirror.c_str()), partner)) continue;
    // A name holding both words is met from either side: "LeftRight" adds the pair, and
    // "RightLeft" then finds its id present and is skipped. A known id with an unlisted partner
    // means conflicting ids.
    if (intArrContains(pairs, id)) {
      if (!intArrContains(pairs, partner)) {
        throw ert_Error("%s:\nid mismatch (%i, %i)", kSignature, id, partner);
      }
      continue;
    }
    pairs.add(id);
    pairs.add(partner);
  }
  return pairs;
}

void vde_LocalPoseDetector::mirrorNodeIds(egp_SpatialGraph& graphA) const {
  const ebs_Object* held = nodeIdMapE.get();
  const ebs_IntArr* map = held != nullptr && held->is(ebs_INT_ARR_ID)
                              ? dynamic_cast<const ebs_IntArr*>(held)
                              : nullptr;
  if (map == nullptr) {
    throw ert_Error("%s:\ninvalid node id map",
                    "void vde_LocalPoseDetector::mirrorNodeIds( "
                    "egp_SpatialGraph& graphA ) const");
  }
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    for (int32 k = 0; k < map->size(); ++k) {
      if ((*map)[k] != graphA.id(i)) continue;
      // An even position pairs with the next odd one; a lone last id of an
      // odd-length map has no partner and stays.
      const int32 partner = k ^ 1;
      if (partner < map->size()) graphA.id(i, (*map)[partner]);
      // Stopping at the first match keeps the exchange from being undone: with the map (3, 7) node
      // 3 becomes 7, and going on to k = 1 would turn it back into 3.
      break;
    }
  }
  vde_mirrorPanAngle(graphA.principalMatE, vde_EULER_CONVENTION_0);
}

const vde_LocalDetector& vde_LocalPoseDetector::detector() const {
  const ebs_Object* held = detectorE.get();
  const vde_LocalDetector* d =
      held != nullptr && held->is(vde_LOCAL_DETECTOR_ID)
          ? dynamic_cast<const vde_LocalDetector*>(held)
          : nullptr;
  if (d == nullptr) {
    throw ert_Error("%s:\nMissing or incorrect detector object",
                    "float vde_LocalPoseDetector::process( .... )");
  }
  return *d;
}

ets_Float2DVec vde_LocalPoseDetector::refDepthPose() const {
  ets_Float2DVec r = detector().refDepthPose();
  if (enforcePanSymmetryE) r.yE = 0;
  return r;
}

float vde_LocalPoseDetector::process(const eim_Image& imageA,
                                     const egp_SpatialGraph& inGraphA,
                                     egp_SpatialGraph& outGraphA) const {
  const vde_LocalDetector& wrapped = detector();
  const ets_Float3DVec pose =
      vde_poseVec(inGraphA.principalMatE, vde_EULER_CONVENTION_0);
  // The wrapped detector's own pose is needed here, since refDepthPose of this class reports pan 0
  // under symmetry and the side would be lost.
  const ets_Float2DVec r = wrapped.refDepthPose();
  if (std::fabs(r.xE - pose.xE) > tiltDevE) {
    outGraphA = inGraphA;
    return 0;
  }
  egp_SpatialGraph result;
  float conf = -FLT_MAX;
  if (std::fabs(r.yE - pose.yE) <= panDevE) {
    conf = wrapped.process(imageA, inGraphA, result);
  }
  // With reference pan 30 and deviation 15, a pose pan of -20 fails the direct test (50) but
  // passes here (10). Near pan 0 both runs can happen. This branch needs a valid id map, or
  // mirrorNodeIds throws.
  if (enforcePanSymmetryE && std::fabs(r.yE + pose.yE) <= panDevE) {
    egp_SpatialGraph mirrored(inGraphA);
    mirrorNodeIds(mirrored);
    const float c2 = wrapped.process(imageA, mirrored, mirrored);
    mirrorNodeIds(mirrored);
    // On a tie the direct result stays.
    if (c2 > conf) {
      result = mirrored;
      conf = c2;
    }
  }
  // Covers both a negative confidence and the starting value left when neither side ran; the
  // caller gets its input graph back with 0.
  if (conf < 0) {
    outGraphA = inGraphA;
    return 0;
  }
  outGraphA = result;
  return conf;
}

// The field order has to match readData.
esm_OutStream& vde_LocalPoseDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kPoseDetectorVersionG, true);
  if (outA.text()) outA.write("detector =             ");
  detectorE.write(outA);
  if (outA.text()) {
    esm_endl(outA);
    outA.write("node id map =          ");
  }
  nodeIdMapE.write(outA);
  if (outA.text()) esm_endl(outA);
  esm_writeAligned(outA, "enforce pan symmetry = ", enforcePanSymmetryE);
  esm_writeAligned(outA, "tilt dev =             ", tiltDevE);
  return esm_writeAligned(outA, "pan dev =              ", panDevE);
}

esm_InStream& vde_LocalPoseDetector::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kPoseDetectorVersionG, true);
  // Everything is read into a local object and assigned at the end, so an exception on the way
  // leaves this detector unchanged.
  vde_LocalPoseDetector read;
  if (inA.text()) inA.check("detector =");
  read.detectorE.read(inA);
  if (inA.text()) inA.check("node id map =");
  read.nodeIdMapE.read(inA);
  esm_readField(inA, "enforce pan symmetry", read.enforcePanSymmetryE);
  esm_readField(inA, "tilt dev", read.tiltDevE);
  esm_readField(inA, "pan dev", read.panDevE);
  const ebs_Object* map = read.nodeIdMapE.get();
  // mirrorNodeIds accepts only an id array, so names are converted here, before the assignment; a
  // later write then stores the ids.
  if (map != nullptr && map->is(ebs_INT_ASSOC_ID)) {
    read.nodeIdMapE = read.idMap(static_cast<const ebs_IntAssoc&>(*map));
  }
  *this = read;
  return inA;
}
