#ifndef KERNEL_COMMON_SRC_GRAPHS_TYPES_H_
#define KERNEL_COMMON_SRC_GRAPHS_TYPES_H_

#include "Kernel/common/src/Basic/EnumText.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// How an int32 reference names graph nodes: the node at that index, every
// node with that id, or every node selected by that group mask. The fixed
// underlying type makes every int32 a value; the graph refuses the others.
enum egp_NodeRefType : int32 {
  egp_NODE_INDEX = 1,
  egp_NODE_ID = 2,
  egp_NODE_GROUP_MASK = 3
};

// Kinds of graph comparison.
enum egp_EqualType : int32 { egp_EQUAL_TOPOLOGY = 1 };

// The texts "NodeIndex", "NodeId", "NodeGroupMask" and "EqualTopology":
// operator<< on a string replaces its content with the value's text (a value
// without one throws ert_Error), on a stream writes it alone; operator>>
// takes the value whose text equals the string exactly, or the next word of
// the stream.
EBS_DECLARE_ENUM_TEXT(egp_NodeRefType, egp_string);
EBS_DECLARE_ENUM_TEXT(egp_EqualType, egp_string);

#endif  // KERNEL_COMMON_SRC_GRAPHS_TYPES_H_
