#ifndef KERNEL_COMMON_SRC_GRAPHS_RAWNODE_H_
#define KERNEL_COMMON_SRC_GRAPHS_RAWNODE_H_

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"

// A graph node: an id chosen by the caller (not necessarily unique) and a
// group bit field whose bit 31 is always set. A group mask selects a node
// when mask AND field is not zero, so 0x80000000 selects every node and 0
// none.
//
// Stored form: the class header, then text "id = 3" and "group bit field =
// 0X80000001" on lines of their own, binary the int32 and the uint32. The
// reader takes the header only when one of a node class is there, accepts
// "no groups" for the field, and sets bit 31.
class egp_RawNode : public ebs_Stored<egp_RawNode, egp_RAW_NODE_ID> {
 public:
  static const uint32 kAllGroups = 0x80000000u;

  int32 idE = 0;
  ebs_BitField groupBFE = ebs_BitField(kAllGroups);

  // True for a node (or derived) with the same id and field.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const egp_RawNode& nodeA) const {
    return idE == nodeA.idE && groupBFE == nodeA.groupBFE;
  }
  bool operator!=(const egp_RawNode& nodeA) const { return !operator==(nodeA); }
  void free() override {}
  using ebs_Object::read;
  esm_InStream& read(esm_InStream& inA) override;

  // Stores the bits with bit 31 set.
  void groupBF(ebs_BitField bitFieldA) {
    groupBFE = ebs_BitField(bitFieldA.wordE | kAllGroups);
  }
  void rawInit() {
    idE = 0;
    groupBFE = ebs_BitField(kAllGroups);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  // Takes a class header when one of a node class follows.
  void readNodeHeader(esm_InStream& inA);
};

// Shared pointer to a node.
class egp_NodePtr : public ert_TmplPtr<egp_RawNode> {
 public:
  egp_NodePtr() {}
  egp_NodePtr(egp_RawNode* nodeA) : ert_TmplPtr<egp_RawNode>(nodeA) {}
  // Holds a new default node of the class, which must be egp_RawNode or
  // derived from it (else ert_Error and nothing changes).
  egp_NodePtr& create(const ebs_ClassId& classIdA);
};

class egp_NodePtrArr : public ert_TmplArr<egp_NodePtr> {};

#endif  // KERNEL_COMMON_SRC_GRAPHS_RAWNODE_H_
