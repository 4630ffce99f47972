/*
 * Copies, compares and reads a spatial node together with the object it owns. The assignment
 * overload chosen decides what moves: from another object node both parts, from a plain spatial
 * node the spatial part alone. The read methods parse into locals, install the spatial part with
 * the second overload and hand the object over by swap. Object references are read through one
 * helper, which bounds recursion with a file-wide counter.
 */
#include "Kernel/common/src/Graphs/ObjNode.h"

#include "Kernel/common/src/Runtime/Error.h"

namespace {

// How deep node objects holding nodes with objects are read.
const int32 kMaxObjectNestingG = 64;
int32 objectNestingG = 0;

// Counts one level for its lifetime, so leaving a read by an exception also lowers the count. The
// limit is tested before the increment: with 64 levels open, the next one is reported.
class ObjectNesting {
 public:
  explicit ObjectNesting(esm_InStream& inA) {
    if (objectNestingG >= kMaxObjectNestingG) {
      inA.parseError("esm_InStream& egp_ObjNode::read( esm_InStream& inA ): "
                     "node objects nested deeper than %i levels",
                     kMaxObjectNestingG);
    }
    ++objectNestingG;
  }
  ~ObjectNesting() { --objectNestingG; }
  ObjectNesting(const ObjectNesting&) = delete;
  ObjectNesting& operator=(const ObjectNesting&) = delete;
};

}  // namespace

void egp_ObjNode::readObjectRef(esm_InStream& inA, ebs_ObjectRef& refA) {
  ObjectNesting nesting(inA);
  refA.read(inA);
}

ebs_Object& egp_ObjNode::operator=(const ebs_Object& objectA) {
  if (const egp_ObjNode* other = as<egp_ObjNode>(objectA, egp_OBJ_NODE_ID)) {
    return operator=(*other);
  }
  return egp_SpatialNode::operator=(objectA);
}

bool egp_ObjNode::operator==(const ebs_Object& objectA) const {
  if (const egp_ObjNode* other = as<egp_ObjNode>(objectA, egp_OBJ_NODE_ID)) {
    return operator==(*other);
  }
  return egp_SpatialNode::operator==(objectA);
}

egp_ObjNode& egp_ObjNode::operator=(const egp_ObjNode& nodeA) {
  if (this == &nodeA) return *this;
  egp_SpatialNode::operator=(static_cast<const egp_SpatialNode&>(nodeA));
  objectE = nodeA.objectE;
  return *this;
}

egp_ObjNode& egp_ObjNode::operator=(const egp_SpatialNode& nodeA) {
  egp_SpatialNode& spatial = *this;
  if (&spatial != &nodeA) spatial = nodeA;
  return *this;
}

void egp_ObjNode::copy(const egp_ObjNode& nodeA) {
  if (this == &nodeA) return;
  operator=(static_cast<const egp_SpatialNode&>(nodeA));
  if (nodeA.objectE.empty()) {
    objectE.free();
  } else {
    objectE.copy(*nodeA.objectE.get());
  }
}

bool egp_ObjNode::operator==(const egp_ObjNode& nodeA) const {
  return egp_SpatialNode::operator==(static_cast<const egp_SpatialNode&>(
             nodeA)) &&
         objectE == nodeA.objectE;
}

esm_InStream& egp_ObjNode::read(esm_InStream& inA) {
  readNodeHeader(inA);
  return readData(inA);
}

esm_OutStream& egp_ObjNode::writeData(esm_OutStream& outA) const {
  egp_SpatialNode::writeData(outA);
  return objectE.write(outA);
}

esm_InStream& egp_ObjNode::readData(esm_InStream& inA) {
  egp_SpatialNode spatial;
  spatial.readData(inA);
  ebs_ObjectRef object;
  readObjectRef(inA, object);
  operator=(spatial);
  // The old object passes to the local and is released with it on return.
  objectE.swap(object);
  return inA;
}

esm_InStream& egp_ObjNode::readOldVersion(esm_InStream& inA) {
  // Runs before parsing, so a failed read here leaves the old spatial part without its object.
  free();
  egp_SpatialNode spatial;
  spatial.read(inA);
  ebs_ObjectRef object;
  bool present = false;
  if (inA.text()) {
    present = inA.take("object:");
  } else {
    inA.read(present);
  }
  if (present) readObjectRef(inA, object);
  operator=(spatial);
  objectE.swap(object);
  return inA;
}
