/*
 * Measures how far apart two graph nodes, chosen by id, lie in 3D or in xy, and stores the two ids
 * with a reference value. Both measurements take their positions from one shared search and turn
 * its failure into -1; the reference value plays no part in them. Reading also accepts a bare
 * distance in place of the full record.
 */
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const int32 kRefDistanceVersionG = 100;

}  // namespace

bool vde_RefDistance::find(const egp_SpatialGraph& graphA, ets_Float3DVec& p1A,
                           ets_Float3DVec& p2A) const {
  bool first = false;
  bool second = false;
  for (int32 i = 0; i < graphA.numberOfNodes() && !(first && second); ++i) {
    const int32 id = graphA.id(i);
    // With id1E equal to id2E this branch takes every match, so second stays false and the search
    // fails.
    if (id == id1E) {
      p1A = graphA.position(i);
      first = true;
    } else if (id == id2E) {
      p2A = graphA.position(i);
      second = true;
    }
  }
  return first && second;
}

float vde_RefDistance::distance3D(const egp_SpatialGraph& graphA) const {
  ets_Float3DVec p1, p2;
  if (!find(graphA, p1, p2)) return -1.0f;
  return static_cast<float>((p1 - p2).norm());
}

float vde_RefDistance::distanceXY(const egp_SpatialGraph& graphA) const {
  ets_Float3DVec p1, p2;
  if (!find(graphA, p1, p2)) return -1.0f;
  return static_cast<float>((p1.xy() - p2.xy()).norm());
}

esm_OutStream& vde_RefDistance::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kRefDistanceVersionG, true);
  esm_writeAligned(outA, "id1 =  ", id1E);
  esm_writeAligned(outA, "id2 =  ", id2E);
  return esm_writeAligned(outA, "value = ", valueE);
}

esm_InStream& vde_RefDistance::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kRefDistanceVersionG, true);
  // The fields go into a temporary first, so a read that throws leaves this object as it was.
  vde_RefDistance read;
  esm_readField(inA, "id1", read.id1E);
  esm_readField(inA, "id2", read.id2E);
  esm_readField(inA, "value", read.valueE);
  init(read.id1E, read.id2E, read.valueE);
  return inA;
}

void vde_readRefDistanceField(esm_InStream& inA, const char* labelA,
                              bool recordA, vde_RefDistance& distanceA) {
  if (recordA) {
    esm_readField(inA, labelA, distanceA);
    return;
  }
  // The bare form carries no ids, so init below overwrites the ones distanceA held.
  float distance = 0;
  esm_readField(inA, labelA, distance);
  distanceA.init(0, 1, distance);
}
