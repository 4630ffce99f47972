#ifndef KERNEL_COMMON_SRC_GRAPHS_GRAPHINTERFACE_H_
#define KERNEL_COMMON_SRC_GRAPHS_GRAPHINTERFACE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Runtime/Error.h"

// The frame of the graph module's plug-in interfaces (mergers, operators,
// maps, map creators): no fields, stored as the class header alone. The
// converting assignment takes an object of the interface (or derived)
// through Self's typed assignment and refuses everything else; with
// AnyOfClassA the comparison is true for every object of the interface
// (derived classes use it as their class test), else the class ids decide.
template <class Self, uint32 IdA, bool AnyOfClassA>
class egp_InterfaceT : public ebs_Stored<Self, IdA> {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const Self* other = objectA.is(IdA) ? dynamic_cast<const Self*>(&objectA)
                                        : nullptr;
    if (other == nullptr) {
      const char* name = ebs_classOf<IdA>().nameE;
      throw ert_Error(
          "ebs_Object& %s::operator=( const ebs_Object& objectA ) : cannot "
          "convert class '%s&' into '%s&'",
          name, objectA.pid().nameE, name);
    }
    return this->self() = *other;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return AnyOfClassA ? objectA.is(IdA) : ebs_Object::operator==(objectA);
  }
  using ebs_Object::operator!=;
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_GRAPHINTERFACE_H_
