#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_OPERATOR_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_OPERATOR_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"

// The frame of the module's operators and maps: a stored class Self (id IdA)
// over one of the tensor module's function interfaces (BaseA), whose typed
// assignment through the interface is the class-checked converting one.
template <class Self, uint32 IdA, class BaseA>
class vop_Stored : public ebs_Stored<Self, IdA, BaseA> {
 public:
  using ebs_Stored<Self, IdA, BaseA>::operator=;
  BaseA& operator=(const BaseA& otherA) override {
    this->operator=(static_cast<const ebs_Object&>(otherA));
    return *this;
  }
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_OPERATOR_H_
