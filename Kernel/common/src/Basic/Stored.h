#ifndef KERNEL_COMMON_SRC_BASIC_STORED_H_
#define KERNEL_COMMON_SRC_BASIC_STORED_H_

#include <type_traits>

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// The frame of a stored kernel class: Self is the class, IdA its class id
// (any module's: the row comes from the module's own table), BaseA
// ebs_Object or the class it derives from. It gives
// - pid(): the row of IdA;
// - a copy constructor, so Self may leave its own implicit (every copy
//   starts with its own reference count);
// - write and read: the class header (read checks that the stored class is
//   this one, a base or a derived one), then Self's writeData / readData.
//   Self declares neither write nor read, and the file, string and byte-array
//   forms of ebs_Object stay visible. Over ebs_Object the default data is
//   none (a header-only class); over another class Self writes its own;
// - the converting assignment: an object registered as Self (or derived
//   from it) is copied with Self's own assignment; anything else throws
//   "ebs_Object& <class>::operator=( const ebs_Object& objectA ) : cannot
//   convert class '<other>&' into '<this>&'". Self overrides it when it
//   converts more classes, ending with cannotConvert(objectA).
template <class Self, uint32 IdA, class BaseA = ebs_Object>
class ebs_Stored : public BaseA {
 public:
  using BaseA::BaseA;
  using ebs_Object::write;
  using ebs_Object::read;

  ebs_Stored() {}
  ebs_Stored(const ebs_Stored& objectA) : ert_RefCounter(), BaseA(objectA) {}
  ebs_Stored& operator=(const ebs_Stored&) = default;
  ~ebs_Stored() override {}

  const ebs_ClassId& pid() const override { return ebs_classOf<IdA>(); }

  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA);
  }

  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    return self().writeData(outA);
  }
  esm_InStream& read(esm_InStream& inA) override {
    this->readChecked(inA);
    return self().readData(inA);
  }

  // The data after the class header (none by default).
  esm_OutStream& writeData(esm_OutStream& outA) const {
    static_assert(std::is_same<BaseA, ebs_Object>::value,
                  "a class over another stored class writes its own data");
    return outA;
  }
  esm_InStream& readData(esm_InStream& inA) {
    static_assert(std::is_same<BaseA, ebs_Object>::value,
                  "a class over another stored class reads its own data");
    return inA;
  }

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }

  // objectA as class U when it is registered as idA (or derived from it).
  template <class U>
  static const U* as(const ebs_Object& objectA, uint32 idA) {
    return objectA.is(idA) ? dynamic_cast<const U*>(&objectA) : nullptr;
  }
  // The standard converting assignment (tightA: as cannotConvert).
  ebs_Object& assignSame(const ebs_Object& objectA, bool tightA = false) {
    if (const Self* other = as<Self>(objectA, IdA)) return self() = *other;
    cannotConvert(objectA, tightA);
  }
  // The converting assignment's refusal; tightA drops the blank before the
  // colon, as some older classes print it.
  [[noreturn]] void cannotConvert(const ebs_Object& objectA,
                                  bool tightA = false) const {
    throw ert_Error(
        "ebs_Object& %s::operator=( const ebs_Object& objectA )%s: cannot "
        "convert class '%s&' into '%s&'",
        ebs_classOf<IdA>().nameE, tightA ? "" : " ", objectA.pid().nameE,
        this->pid().nameE);
  }
};

#endif  // KERNEL_COMMON_SRC_BASIC_STORED_H_
