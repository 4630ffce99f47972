/*
 * Adds a position to what a raw node already assigns, compares and streams. Given a plain object,
 * assignment and comparison use the typed form if as finds a spatial node in it, and otherwise
 * fall back on the raw node's. The stream methods handle the raw node's part first, so writeData
 * and readData must keep the same order.
 */
#include "Kernel/common/src/Graphs/SpatialNode.h"

#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"

namespace {

// The tolerance grows with the larger magnitude: 1000 and 1000.05 differ by 0.05, within about
// 0.1, and are close, while 1 and 1.05 are not.
bool spatialNodeClose(float aA, float bA) {
  float larger = std::fabs(aA) > std::fabs(bA) ? std::fabs(aA) : std::fabs(bA);
  return std::fabs(aA - bA) <= 0.0001f * larger;
}

}  // namespace

ebs_Object& egp_SpatialNode::operator=(const ebs_Object& objectA) {
  if (const egp_SpatialNode* other = as<egp_SpatialNode>(objectA,
                                                         egp_SPATIAL_NODE_ID)) {
    return *this = *other;
  }
  return ebs_Stored<egp_RawNode, egp_RAW_NODE_ID>::operator=(objectA);
}

bool egp_SpatialNode::operator==(const ebs_Object& objectA) const {
  if (const egp_SpatialNode* other = as<egp_SpatialNode>(objectA,
                                                         egp_SPATIAL_NODE_ID)) {
    return operator==(*other);
  }
  return egp_RawNode::operator==(objectA);
}

bool egp_SpatialNode::operator==(const egp_SpatialNode& nodeA) const {
  return egp_RawNode::operator==(nodeA) &&
         spatialNodeClose(positionE.xE, nodeA.positionE.xE) &&
         spatialNodeClose(positionE.yE, nodeA.positionE.yE) &&
         spatialNodeClose(positionE.zE, nodeA.positionE.zE);
}

esm_InStream& egp_SpatialNode::read(esm_InStream& inA) {
  readNodeHeader(inA);
  return readData(inA);
}

esm_OutStream& egp_SpatialNode::writeData(esm_OutStream& outA) const {
  egp_RawNode::writeData(outA);
  if (outA.text()) {
    outA.write("position ");
    positionE.write(outA);
    return esm_endl(outA);
  }
  positionE.write(outA);
  return outA.write(false);
}

esm_InStream& egp_SpatialNode::readData(esm_InStream& inA) {
  egp_RawNode::readData(inA);
  if (!inA.text()) {
    positionE.read(inA);
    bool old = false;
    // Matches the false that writeData puts after the floats, and has to be read even though its
    // value is not kept.
    inA.read(old);
    if (old) {
      throw ert_Error(
          "egp_SpatialNode::read( esm_InStream&, esm_IOType ): old file "
          "format");
    }
    return inA;
  }
  inA.check("position");
  inA.check("(");
  // Read into a local, so positionE changes only once the closing parenthesis has been checked.
  ets_Float3DVec p;
  inA.read(p.xE);
  inA.check(",");
  inA.read(p.yE);
  if (inA.take(",")) inA.read(p.zE);
  inA.check(")");
  positionE = p;
  return inA;
}
