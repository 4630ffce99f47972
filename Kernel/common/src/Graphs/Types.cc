/*
 * Pairs enum values with their texts, one table per enum, and hands each table to the macro that
 * defines the text operators. A new enum value needs a row here, or converting it to text throws.
 */
#include "Kernel/common/src/Graphs/Types.h"

#include "Kernel/common/src/Basic/EnumNames.h"
#include "Kernel/common/src/Basic/EnumText.h"

namespace {

const ebs_EnumName kNodeRefTypeNamesG[] = {{egp_NODE_INDEX, "NodeIndex"},
                                           {egp_NODE_ID, "NodeId"},
                                           {egp_NODE_GROUP_MASK,
                                            "NodeGroupMask"}};
const ebs_EnumName kEqualTypeNamesG[] = {{egp_EQUAL_TOPOLOGY, "EqualTopology"}};

}  // namespace

EBS_DEFINE_ENUM_TEXT(egp_NodeRefType, nodeRefType, "node ref type",
                     kNodeRefTypeNamesG, egp_string)
EBS_DEFINE_ENUM_TEXT(egp_EqualType, equalType, "equality type",
                     kEqualTypeNamesG, egp_string)
