#ifndef KERNEL_COMMON_SRC_BASIC_ENUMTEXT_H_
#define KERNEL_COMMON_SRC_BASIC_ENUMTEXT_H_

#include "Kernel/common/src/Basic/EnumNames.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// The text forms of an enumeration that the kernel stores by name, from its
// name table (Basic/EnumNames.h): five functions a family, alike but for
// their names and messages.
//
//   EBS_DECLARE_ENUM_TEXT(eim_CameraType, eim_string);          // header
//   EBS_DEFINE_ENUM_TEXT(eim_CameraType, cameraType, "camera type",
//                        kCameraTypeNames, eim_string);          // .cc
//
// - operator<<(ebs_String&, E) replaces the string's contents with the
//   value's name; a value without a name throws ert_Error
//   "ebs_String& operator<<( ebs_String& stringA, E argA ): undefined <what>";
// - operator>>(const ebs_String&, E&) takes the value whose name equals the
//   string exactly; otherwise ert_Error "const ebs_String& operator>>( const
//   ebs_String& stringA, E& argA ): could not parse '<string>'" and the value
//   stays;
// - operator<<(esm_OutStream&, E) writes the bare name (no separator, in
//   every stream kind); operator>>(esm_InStream&, E&) reads one word and
//   parses it;
// - the string function returns the name as a new string.
#define EBS_DECLARE_ENUM_TEXT(TypeA, StringFnA)                          \
  ebs_String& operator<<(ebs_String& stringA, TypeA valueA);             \
  const ebs_String& operator>>(const ebs_String& stringA, TypeA& valueA); \
  esm_OutStream& operator<<(esm_OutStream& outA, TypeA valueA);          \
  esm_InStream& operator>>(esm_InStream& inA, TypeA& valueA);            \
  ebs_String StringFnA(TypeA valueA)

#define EBS_DEFINE_ENUM_TEXT(TypeA, ArgA, WhatA, TableA, StringFnA)           \
  ebs_String& operator<<(ebs_String& stringA, TypeA valueA) {                 \
    const char* name = ebs_enumName(TableA, static_cast<int32>(valueA));      \
    if (name == nullptr) {                                                    \
      throw ert_Error("ebs_String& operator<<( ebs_String& stringA, " #TypeA \
                      " " #ArgA "A ): undefined " WhatA);                     \
    }                                                                         \
    stringA = name;                                                           \
    return stringA;                                                           \
  }                                                                           \
  const ebs_String& operator>>(const ebs_String& stringA, TypeA& valueA) {    \
    int32 value = 0;                                                          \
    const char* text = stringA.cStr() != nullptr ? stringA.cStr() : "";       \
    if (!ebs_enumValue(TableA, text, value)) {                                \
      throw ert_Error("const ebs_String& operator>>( const ebs_String& "     \
                      "stringA, " #TypeA "& " #ArgA "A ): could not parse "   \
                      "'%s'",                                                 \
                      text);                                                  \
    }                                                                         \
    valueA = static_cast<TypeA>(value);                                       \
    return stringA;                                                           \
  }                                                                           \
  esm_OutStream& operator<<(esm_OutStream& outA, TypeA valueA) {              \
    ebs_String name;                                                          \
    return (name << valueA).write(outA);                                      \
  }                                                                           \
  esm_InStream& operator>>(esm_InStream& inA, TypeA& valueA) {                \
    ebs_String word;                                                          \
    word.readWord(inA);                                                       \
    word >> valueA;                                                           \
    return inA;                                                               \
  }                                                                           \
  ebs_String StringFnA(TypeA valueA) {                                        \
    ebs_String name;                                                          \
    return name << valueA;                                                    \
  }

#endif  // KERNEL_COMMON_SRC_BASIC_ENUMTEXT_H_
