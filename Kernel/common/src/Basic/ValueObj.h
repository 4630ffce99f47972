/*
 * Wraps single values, such as a number, a flag, a string or a string list, as objects that can be
 * stored, compared and shared. ebs_ValueObj supplies the common behaviour and leaves writing,
 * reading and freeing to the Value specialisation for the value's type. The concrete classes add
 * constructors and assignment, where a statically typed source may convert although the same
 * source seen as ebs_Object is refused. ebs_ValueObjPtr loads such objects from a stream or a
 * file.
 */
#ifndef KERNEL_COMMON_SRC_BASIC_VALUEOBJ_H_
#define KERNEL_COMMON_SRC_BASIC_VALUEOBJ_H_

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/StringList.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InFStream.h"

namespace ebs_value_internal {

// The stored value: numbers with the stream's writer and one blank, bool
// with none, strings as string blocks.
template <class T>
struct Value {
  // The blank separates a number from what follows and is added in text streams only, so binary
  // data holds just the value. An int 5 becomes "5 " in text.
  static void write(esm_OutStream& outA, const T& valueA) {
    outA.write(valueA);
    if (outA.text()) outA.write(' ');
  }
  static void read(esm_InStream& inA, T& valueA) { inA.read(valueA); }
  // A number owns nothing, so freeing leaves it as it is: 7 stays 7.
  static void free(T&) {}
};
template <>
struct Value<bool> {
  static void write(esm_OutStream& outA, bool valueA) { outA.write(valueA); }
  static void read(esm_InStream& inA, bool& valueA) { inA.read(valueA); }
  static void free(bool&) {}
};
template <>
struct Value<ebs_String> {
  static void write(esm_OutStream& outA, const ebs_String& valueA) {
    valueA.writeBlock(outA);
  }
  static void read(esm_InStream& inA, ebs_String& valueA) {
    valueA.readBlock(inA);
  }
  // Releases the content, after which the string is empty.
  static void free(ebs_String& valueA) { valueA.free(); }
};

template <>
struct Value<ebs_StringList> {
  static void write(esm_OutStream& outA, const ebs_StringList& valueA) {
    valueA.writeBlock(outA);
  }
  static void read(esm_InStream& inA, ebs_StringList& valueA) {
    valueA.readBlock(inA);
  }
  static void free(ebs_StringList& valueA) { valueA.free(); }
};

}  // namespace ebs_value_internal

// The frame of the single-value objects: one public value after the object
// part, stored after the class header with no version. Equality needs the
// very same class (no derived one) and equal values (IEEE equality for
// floats). Self supplies the converting assignment.
template <class T, class Self, uint32 IdA>
class ebs_ValueObj : public ebs_Stored<Self, IdA> {
 public:
  T valueE;

  // The explicit valueE() matters for the plain types: it makes a new number 0 and a new bool
  // false instead of leaving them indeterminate.
  ebs_ValueObj() : valueE() {}
  explicit ebs_ValueObj(const T& valueA) : valueE(valueA) {}
  ~ebs_ValueObj() override {}

  // The class ids are compared first, so an int object 1 differs from a 64-bit object 1. The cast
  // then gives access to the other value, and a failed cast counts as unequal. A float NaN is
  // unequal even to itself, while 0.0 equals -0.0.
  bool operator==(const ebs_Object& objectA) const override {
    if (objectA.pid().idE != this->pid().idE) return false;
    const Self* other = dynamic_cast<const Self*>(&objectA);
    return other != nullptr && other->valueE == valueE;
  }
  // Writes the value alone. In "ebs_IntObj 5 " this method supplies only the "5 " after the class
  // name.
  esm_OutStream& writeData(esm_OutStream& outA) const {
    ebs_value_internal::Value<T>::write(outA, valueE);
    return outA;
  }
  // Must take the value in the form writeData gives it, as both go through the same Value
  // specialisation.
  esm_InStream& readData(esm_InStream& inA) {
    ebs_value_internal::Value<T>::read(inA, valueE);
    return inA;
  }
  void free() override { ebs_value_internal::Value<T>::free(valueE); }
};

// Declared ahead because the int and float classes refer to each other. The int class comes first,
// so its conversions from float are defined in the source file, where valueE of the float class is
// visible.
class ebs_FloatObj;

class ebs_IntObj : public ebs_ValueObj<int32, ebs_IntObj, ebs_INT_OBJ_ID> {
 public:
  ebs_IntObj() {}
  explicit ebs_IntObj(int32 valueA) : ebs_ValueObj(valueA) {}
  // Truncation toward zero.
  explicit ebs_IntObj(const ebs_FloatObj& objectA);
  // Chosen at compile time when the source is known to be a float object: -2.7 becomes -2.
  ebs_IntObj& operator=(const ebs_FloatObj& objectA);
  // Chosen when the source is only known as ebs_Object. It accepts no float object, even though
  // the overload above converts one; the refusal throws and keeps the old value.
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
};

class ebs_FloatObj
    : public ebs_ValueObj<float, ebs_FloatObj, ebs_FLOAT_OBJ_ID> {
 public:
  ebs_FloatObj() {}
  explicit ebs_FloatObj(float valueA) : ebs_ValueObj(valueA) {}
  // A float holds 24 significant bits, so large integers are rounded: 16777217 becomes 16777216.
  explicit ebs_FloatObj(const ebs_IntObj& objectA) {
    valueE = static_cast<float>(objectA.valueE);
  }
  ebs_FloatObj& operator=(const ebs_IntObj& objectA) {
    valueE = static_cast<float>(objectA.valueE);
    return *this;
  }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
};

class ebs_DoubleObj
    : public ebs_ValueObj<double, ebs_DoubleObj, ebs_DOUBLE_OBJ_ID> {
 public:
  ebs_DoubleObj() {}
  explicit ebs_DoubleObj(double valueA) : ebs_ValueObj(valueA) {}
  // Exact for every int32, since a double has 53 significant bits.
  explicit ebs_DoubleObj(const ebs_IntObj& objectA) {
    valueE = objectA.valueE;
  }
  ebs_DoubleObj& operator=(const ebs_IntObj& objectA) {
    valueE = objectA.valueE;
    return *this;
  }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
};

// Unlike the other number classes here, this one also converts when the source is passed as
// ebs_Object: its override tries the 64-bit, int and float classes in turn.
class ebs_Int64Obj
    : public ebs_ValueObj<int64, ebs_Int64Obj, ebs_INT64_OBJ_ID> {
 public:
  ebs_Int64Obj() {}
  explicit ebs_Int64Obj(int64 valueA) : ebs_ValueObj(valueA) {}
  // Overload resolution picks the float assignment, so construction and assignment truncate alike.
  explicit ebs_Int64Obj(const ebs_FloatObj& objectA) { operator=(objectA); }
  ebs_Int64Obj& operator=(const ebs_IntObj& objectA) {
    valueE = objectA.valueE;
    return *this;
  }
  ebs_Int64Obj& operator=(const ebs_FloatObj& objectA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
};

class ebs_BoolObj : public ebs_ValueObj<bool, ebs_BoolObj, ebs_BOOL_OBJ_ID> {
 public:
  ebs_BoolObj() {}
  explicit ebs_BoolObj(bool valueA) : ebs_ValueObj(valueA) {}
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
};

class ebs_StringObj
    : public ebs_ValueObj<ebs_String, ebs_StringObj, ebs_STRING_OBJ_ID> {
 public:
  ebs_StringObj() {}
  explicit ebs_StringObj(const ebs_String& valueA) : ebs_ValueObj(valueA) {}
  using ebs_ValueObj::operator=;
};

// There is no constructor from a list; a new object starts with a default list, which the caller
// fills through valueE.
class ebs_StringListObj : public ebs_ValueObj<ebs_StringList, ebs_StringListObj,
                                              ebs_STRING_LIST_OBJ_ID> {
 public:
  ebs_StringListObj() {}
  using ebs_ValueObj::operator=;
};

// Shared pointer over a value object whose load makes a fresh object and
// reads it.
template <class T>
class ebs_ValueObjPtr : public ert_TmplPtr<T> {
 public:
  ebs_ValueObjPtr() {}
  // Not explicit, so a raw object pointer converts by itself where such a pointer is expected. The
  // pointer then shares that object and does not copy it.
  ebs_ValueObjPtr(T* objectA) : ert_TmplPtr<T>(objectA) {}

  // The pointer ends up on another object than before, and the former one is not overwritten. If
  // reading fails, the error passes through and the pointer keeps what it held.
  T& load(esm_InStream& inA) { return this->readFresh(inA); }
  // The stream kind is detected from the file, so callers need not know whether it was written as
  // text or binary. The stream is local and lives until the object has been read.
  T& load(const char* fileA) {
    esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
    return load(in);
  }
};

typedef ebs_ValueObjPtr<ebs_IntObj> ebs_IntObjPtr;
typedef ebs_ValueObjPtr<ebs_FloatObj> ebs_FloatObjPtr;
typedef ebs_ValueObjPtr<ebs_DoubleObj> ebs_DoubleObjPtr;
typedef ebs_ValueObjPtr<ebs_Int64Obj> ebs_Int64ObjPtr;
typedef ebs_ValueObjPtr<ebs_BoolObj> ebs_BoolObjPtr;
typedef ebs_ValueObjPtr<ebs_StringObj> ebs_StringObjPtr;
typedef ebs_ValueObjPtr<ebs_StringListObj> ebs_StringListObjPtr;

#endif  // KERNEL_COMMON_SRC_BASIC_VALUEOBJ_H_
