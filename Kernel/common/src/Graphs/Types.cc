#include "Kernel/common/src/Graphs/Types.h"

#include "Kernel/common/src/Basic/EnumNames.h"

namespace {

const ebs_EnumName kNodeRefTypeNamesG[] = {{egp_NODE_INDEX, "NodeIndex"},
                                           {egp_NODE_ID, "NodeId"},
                                           {egp_NODE_GROUP_MASK,
                                            "NodeGroupMask"}};
const ebs_EnumName kEqualTypeNamesG[] = {{egp_EQUAL_TOPOLOGY, "EqualTopology"}};

}  // namespace

ebs_String& operator<<(ebs_String& stringA, egp_NodeRefType nodeRefTypeA) {
  return ebs_enumNameInto(stringA, kNodeRefTypeNamesG, nodeRefTypeA,
                          "ebs_String& operator<<( ebs_String& stringA, "
                          "egp_NodeRefType nodeRefTypeA ): undefined node ref "
                          "type");
}

esm_OutStream& operator<<(esm_OutStream& outA, egp_NodeRefType nodeRefTypeA) {
  return egp_string(nodeRefTypeA).write(outA);
}

const ebs_String& operator>>(const ebs_String& stringA,
                             egp_NodeRefType& nodeRefTypeA) {
  ebs_enumParseInto(stringA, kNodeRefTypeNamesG, nodeRefTypeA,
                    "const ebs_String& operator>>( const ebs_String& stringA, "
                    "egp_NodeRefType& nodeRefTypeA )");
  return stringA;
}

esm_InStream& operator>>(esm_InStream& inA, egp_NodeRefType& nodeRefTypeA) {
  ebs_String word;
  word.readWord(inA);
  word >> nodeRefTypeA;
  return inA;
}

ebs_String egp_string(egp_NodeRefType nodeRefTypeA) {
  ebs_String text;
  return text << nodeRefTypeA;
}

ebs_String& operator<<(ebs_String& stringA, egp_EqualType equalTypeA) {
  return ebs_enumNameInto(stringA, kEqualTypeNamesG, equalTypeA,
                          "ebs_String& operator<<( ebs_String& stringA, "
                          "egp_EqualType equalTypeA ): undefined equality "
                          "type");
}

esm_OutStream& operator<<(esm_OutStream& outA, egp_EqualType equalTypeA) {
  return egp_string(equalTypeA).write(outA);
}

const ebs_String& operator>>(const ebs_String& stringA,
                             egp_EqualType& equalTypeA) {
  ebs_enumParseInto(stringA, kEqualTypeNamesG, equalTypeA,
                    "const ebs_String& operator>>( const ebs_String& stringA, "
                    "egp_EqualType& equalTypeA )");
  return stringA;
}

esm_InStream& operator>>(esm_InStream& inA, egp_EqualType& equalTypeA) {
  ebs_String word;
  word.readWord(inA);
  word >> equalTypeA;
  return inA;
}

ebs_String egp_string(egp_EqualType equalTypeA) {
  ebs_String text;
  return text << equalTypeA;
}
