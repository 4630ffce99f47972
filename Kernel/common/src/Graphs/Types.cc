#include "Kernel/common/src/Graphs/Types.h"

#include "Kernel/common/src/Basic/EnumNames.h"

namespace {

const ebs_EnumName kNodeRefTypeNamesG[] = {{egp_NODE_INDEX, "NodeIndex"},
                                           {egp_NODE_ID, "NodeId"},
                                           {egp_NODE_GROUP_MASK,
                                            "NodeGroupMask"}};
const ebs_EnumName kEqualTypeNamesG[] = {{egp_EQUAL_TOPOLOGY, "EqualTopology"}};

}  // namespace

// The five text operations of one enumeration: TypeA its type, ArgA the
// argument's name in the messages, TableA its names, UndefinedA the end of
// the message for a value without a name.
#define EGP_ENUM_TEXTS(TypeA, ArgA, TableA, UndefinedA)                      \
  ebs_String& operator<<(ebs_String& stringA, TypeA ArgA) {                 \
    return ebs_enumNameInto(stringA, TableA, ArgA,                          \
                            "ebs_String& operator<<( ebs_String& stringA, " \
                            #TypeA " " #ArgA " ): " UndefinedA);            \
  }                                                                         \
  esm_OutStream& operator<<(esm_OutStream& outA, TypeA ArgA) {              \
    return egp_string(ArgA).write(outA);                                    \
  }                                                                         \
  const ebs_String& operator>>(const ebs_String& stringA, TypeA& ArgA) {    \
    ebs_enumParseInto(stringA, TableA, ArgA,                                \
                      "const ebs_String& operator>>( const ebs_String& "    \
                      "stringA, " #TypeA "& " #ArgA " )");                  \
    return stringA;                                                         \
  }                                                                         \
  esm_InStream& operator>>(esm_InStream& inA, TypeA& ArgA) {                \
    ebs_String word;                                                        \
    word.readWord(inA);                                                     \
    word >> ArgA;                                                           \
    return inA;                                                             \
  }                                                                         \
  ebs_String egp_string(TypeA ArgA) {                                       \
    ebs_String text;                                                        \
    return text << ArgA;                                                    \
  }

EGP_ENUM_TEXTS(egp_NodeRefType, nodeRefTypeA, kNodeRefTypeNamesG,
               "undefined node ref type")
EGP_ENUM_TEXTS(egp_EqualType, equalTypeA, kEqualTypeNamesG,
               "undefined equality type")
