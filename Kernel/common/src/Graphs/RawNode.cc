/*
 * Compares, reads, writes and creates graph nodes; reading takes a node class header if one comes
 * next and then the data, so the same call accepts nodes stored with or without a header.
 */
#include "Kernel/common/src/Graphs/RawNode.h"

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

bool egp_RawNode::operator==(const ebs_Object& objectA) const {
  const egp_RawNode* other = as<egp_RawNode>(objectA, egp_RAW_NODE_ID);
  return other != nullptr && operator==(*other);
}

void egp_RawNode::readNodeHeader(esm_InStream& inA) {
  // The peek only looks at the class, so without a node header the data is read from where it
  // starts.
  ebs_ClassId stored;
  stored.peek(inA);
  if (stored.idE != 0 && stored.is(egp_RAW_NODE_ID)) readChecked(inA);
}

esm_InStream& egp_RawNode::read(esm_InStream& inA) {
  readNodeHeader(inA);
  return readData(inA);
}

esm_OutStream& egp_RawNode::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "id", idE);
  return esm_writeField(outA, "group bit field", groupBFE);
}

esm_InStream& egp_RawNode::readData(esm_InStream& inA) {
  esm_readField(inA, "id", idE);
  if (inA.text()) {
    inA.check("group bit field =");
    if (inA.take("no groups")) {
      groupBFE = ebs_BitField(0);
    } else {
      groupBFE.read(inA);
    }
  } else {
    groupBFE.read(inA);
  }
  // The setter puts bit 31 back: "no groups" is read as 0 and becomes 0x80000000, so the mask for
  // all nodes still selects this one.
  groupBF(groupBFE);
  return inA;
}

egp_NodePtr& egp_NodePtr::create(const ebs_ClassId& classIdA) {
  if (!classIdA.is(egp_RAW_NODE_ID)) {
    throw ert_Error(
        "egp_NodePtr::create( const ebs_ClassId& classIdA ): request to "
        "create a class '%s' that is not derived from egp_RawNode",
        classIdA.nameE == nullptr ? "" : classIdA.nameE);
  }
  ebs_ObjectPtr made;
  made.create(classIdA);
  ptr(dynamic_cast<egp_RawNode*>(made.ptr()));
  return *this;
}
