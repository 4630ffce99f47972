/*
 * Holds the parts of a class module that do not depend on its list: the error a creator ends in,
 * and the choice of branch at registration. The functions generated by EBS_DEFINE_CLASS_MODULE
 * call both with their descriptor.
 */
#include "Kernel/common/src/Basic/ClassModule.h"

#include <cstring>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Runtime/Error.h"

void ebs_refuseCreate(const ebs_ClassModule& moduleA, uint32 idA) {
  // Only the low 12 bits are looked at, so an id of another library with a small index is reported
  // under this module's row name.
  uint32 index = idA & 0xfff;
  if (index < static_cast<uint32>(moduleA.sizeE)) {
    throw ert_Error(
        "ebs_Object* %s_create( uint32 classIdA ): creation of class '%s' is "
        "disabled or not implemented",
        moduleA.prefixE, moduleA.rowsE[index].nameE);
  }
  // The base and graph libraries print the number as a signed one.
  if (std::strcmp(moduleA.prefixE, "ebs") == 0 ||
      std::strcmp(moduleA.prefixE, "egp") == 0) {
    throw ert_Error(
        "ebs_Object* %s_create( uint32 classIdA ): cannot create class of "
        "type number '%i' class is not registred",
        moduleA.prefixE, static_cast<int32>(idA));
  }
  throw ert_Error(
      "ebs_Object* %s_create( uint32 classIdA ): cannot create class of type "
      "number '%u' class is not registred",
      moduleA.prefixE, idA);
}

void ebs_registerClassModule(const ebs_ClassModule& moduleA) {
  uint32 branch = moduleA.firstIdE >> 22;
  // The branch bits stay in: for 0x400000 this gives 1024, not 0.
  uint32 lib = moduleA.firstIdE >> 12;
  if (branch == 0) {
    ebs_registerLib(lib, moduleA.rowsE, moduleA.sizeE, moduleA.createE);
  } else if (branch == 1) {
    vbs_registerLib(lib, moduleA.rowsE, moduleA.sizeE, moduleA.createE);
  } else {
    throw ert_Error(
        "void ebs_registerClassModule( const ebs_ClassModule& moduleA ): "
        "branch %u of module '%s' holds no libraries",
        branch, moduleA.prefixE);
  }
}
