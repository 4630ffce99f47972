#include "Kernel/common/src/Tensor/Creatable.h"

#include "Kernel/common/src/Tensor/ClassRegistry.h"

ebs_Object* ets_createBuilt(uint32 classIdA) {
  switch (classIdA) {
    default:
      return nullptr;
  }
}
