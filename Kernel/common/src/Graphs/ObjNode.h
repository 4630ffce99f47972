#ifndef KERNEL_COMMON_SRC_GRAPHS_OBJNODE_H_
#define KERNEL_COMMON_SRC_GRAPHS_OBJNODE_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/TypedPtr.h"
#include "Kernel/common/src/Graphs/SpatialNode.h"

// A spatial node that owns one kernel object (or none). Copying a node
// clones its object; two nodes are equal when their spatial parts and their
// objects are.
//
// Stored form: the spatial node's, then the object reference's ("ebs_ObjectRef
// to " and the object or "NULL "; binary the reference's class id, a bool
// and the object). The node changes only once both parts have been read.
// Objects held by nodes of object graphs held by nodes ... are read at most
// 64 levels deep; deeper data is a read error, not a stack overflow.
class egp_ObjNode
    : public ebs_Stored<egp_ObjNode, egp_OBJ_NODE_ID, egp_SpatialNode> {
 public:
  ebs_ObjectRef objectE;

  egp_ObjNode() {}
  egp_ObjNode(const egp_ObjNode& nodeA) : ert_RefCounter(), ebs_Stored() {
    operator=(nodeA);
  }
  ~egp_ObjNode() override {}

  // An object node (or derived) whole; another spatial node's spatial part;
  // another node's id and groups (raw node assignment).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  using ebs_Object::operator!=;
  // Releases the object.
  void free() override { objectE.free(); }
  using ebs_Object::read;
  esm_InStream& read(esm_InStream& inA) override;

  // The spatial part and a clone of nodeA's object (none when it has none).
  egp_ObjNode& operator=(const egp_ObjNode& nodeA);
  // The spatial part alone; the object stays.
  egp_ObjNode& operator=(const egp_SpatialNode& nodeA);
  // The spatial part and a new object of nodeA's object's class into which
  // that object is copied (deep); none when nodeA has none.
  void copy(const egp_ObjNode& nodeA);
  using ebs_Object::copy;
  bool operator==(const egp_ObjNode& nodeA) const;
  bool operator!=(const egp_ObjNode& nodeA) const { return !operator==(nodeA); }

  // The held object; null when there is none.
  ebs_Object* object() { return objectE.get(); }
  const ebs_Object* object() const { return objectE.get(); }

  // The older node form: the spatial node's form, then in text an optional
  // "object:" and an object reference, in binary a bool and, when set, an
  // object reference. The object is released first.
  esm_InStream& readOldVersion(esm_InStream& inA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  // Reads an object reference into refA within the nesting bound above.
  static void readObjectRef(esm_InStream& inA, ebs_ObjectRef& refA);
};

typedef ebs_TypedPtr<egp_ObjNode, egp_OBJ_NODE_ID, false> egp_ObjNodePtr;

#endif  // KERNEL_COMMON_SRC_GRAPHS_OBJNODE_H_
