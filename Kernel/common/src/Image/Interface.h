#ifndef KERNEL_COMMON_SRC_IMAGE_INTERFACE_H_
#define KERNEL_COMMON_SRC_IMAGE_INTERFACE_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Runtime/Error.h"

// The frame of the image module's abstract plug-in classes (image
// transforms, image-vector maps, pre-images and their creators): Self is the
// interface class with id IdA. An object of Self's class (or of one derived
// from it) is assigned through Self's virtual typed assignment, anything else
// is refused naming the interface. With kAnyOfClassA, two objects compare
// equal whenever the other is of the interface's class at all (their
// contents are not compared); otherwise the base rule (same class) holds.
template <class Self, uint32 IdA, bool kAnyOfClassA>
class eim_Interface : public ebs_Object {
 public:
  eim_Interface() {}
  eim_Interface(const eim_Interface&) : ert_RefCounter(), ebs_Object() {}
  ~eim_Interface() override {}

  const ebs_ClassId& pid() const override { return ebs_classOf<IdA>(); }

  ebs_Object& operator=(const ebs_Object& objectA) override {
    if (objectA.is(IdA)) {
      if (auto* other = dynamic_cast<const Self*>(&objectA)) {
        return static_cast<Self&>(*this).operator=(*other);
      }
    }
    const char* name = ebs_classOf<IdA>().nameE;
    throw ert_Error(
        "ebs_Object& %s::operator=( const ebs_Object& objectA ) : cannot "
        "convert class '%s&' into '%s&'",
        name, objectA.pid().nameE, name);
  }
  bool operator==(const ebs_Object& objectA) const override {
    if (kAnyOfClassA) return objectA.pid().is(IdA);
    return ebs_Object::operator==(objectA);
  }
  using ebs_Object::read;
  using ebs_Object::write;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_INTERFACE_H_
