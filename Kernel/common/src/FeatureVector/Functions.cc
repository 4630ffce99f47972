/*
 * Measures the distance between the two eye nodes of a face graph and relabels graph nodes after a
 * left-right flip. The relabelling takes two passes: the first turns the registry into a flat list
 * of ids in which partners stand side by side, the second gives a node the id of its neighbour in
 * that list. Nodes whose id is not in the list keep it.
 */
#include "Kernel/common/src/FeatureVector/Functions.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

// Every fromA in textA replaced by toA, scanning on after each insertion.
void replaceAll(std::string& textA, const std::string& fromA, const std::string& toA) {
  for (size_t at = textA.find(fromA); at != std::string::npos;
       at = textA.find(fromA, at + toA.size())) {
    textA.replace(at, fromA.size(), toA);
  }
}

}  // namespace

float vfv_eyeDistance3D(const egp_SpatialGraph& graphA) {
  ets_Float3DVec p0, p1;
  bool seen0 = false, seen1 = false;
  for (int32 i = 0; i < graphA.numberOfNodes() && !(seen0 && seen1); ++i) {
    const egp_SpatialNode& node = graphA.spatialNode(i);
    if (node.idE == 0) {
      p0 = node.positionE;
      seen0 = true;
    } else if (node.idE == 1) {
      p1 = node.positionE;
      seen1 = true;
    }
  }
  if (!(seen0 && seen1)) return -1.0f;
  const double dx = double(p0.xE) - p1.xE, dy = double(p0.yE) - p1.yE,
               dz = double(p0.zE) - p1.zE;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void vfv_mirrorNodeIds(egp_SpatialGraph& graphA, const ebs_IntAssoc& registryA) {
  static const char kSig[] =
      "void vfv_mirrorNodeIds( egp_SpatialGraph& graphA, const ebs_IntAssoc& "
      "registryA ) const";
  ebs_IntArr pairs;
  for (int32 i = 0; i < registryA.size(); ++i) {
    const ebs_String& name = registryA.name(i);
    std::string s(name.cStr(), static_cast<size_t>(name.length()));
    // A pair is entered from its "Left" name, which supplies both ids.
    if (s.find("Left") == std::string::npos) continue;
    if (s.find("####") != std::string::npos) {
      throw ert_Error(
          "%s:\npartial string '####' is used as indentifyer in node registry", kSig);
    }
    // The placeholder keeps the two words apart: without it the third step could not tell an
    // original "Left" from one just made out of "Right". "LeftEye" passes through "####Eye" to
    // "RightEye".
    replaceAll(s, "Left", "####");
    replaceAll(s, "Right", "Left");
    replaceAll(s, "####", "Right");
    int32 partner = 0;
    if (!registryA.contains(ebs_String(s.c_str()), partner)) continue;
    const int32 h = registryA.key(i);
    if (!pairs.contains(h)) {
      pairs.add(h);
      pairs.add(partner);
    } else if (!pairs.contains(partner)) {
      throw ert_Error("%s:\nid mismatch (%i, %i)", kSig, h, partner);
    }
  }
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    egp_SpatialNode& node = graphA.spatialNode(i);
    const int32 b = pairs.firstIndexEqual(node.idE);
    // Pairs start at even indices, so flipping the lowest bit leads to the partner: 4 to 5 and 5
    // to 4.
    if (b < pairs.size()) node.idE = pairs[b ^ 1];
  }
  vde_mirrorPanAngle(graphA.principalMatE, vde_EulerConvention(0));
}
