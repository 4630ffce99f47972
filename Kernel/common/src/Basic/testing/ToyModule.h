#ifndef KERNEL_COMMON_SRC_BASIC_TESTING_TOYMODULE_H_
#define KERNEL_COMMON_SRC_BASIC_TESTING_TOYMODULE_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/TypedArr.h"

// A module made the way every kernel module is, for the registry's tests: it
// sits in library 30 of the kernel branch (tag "30", so its class names
// begin with "e30_") and exists in this test binary only.
#define E30_CLASS_LIST(CLASS, ROW)                  \
  CLASS(e30_TOY_ARR_ID, e30_ToyArr, ebs_Object)     \
  ROW(e30_TOY_SHAPE_ID, e30_ToyShape, ebs_Object)   \
  CLASS(e30_TOY_POINT_ID, e30_ToyPoint, e30_ToyShape)

EBS_DECLARE_CLASS_MODULE(e30, 30 << 12, E30_CLASS_LIST);

// A typed array of the module's own.
class e30_ToyArr
    : public ebs_TypedArr<int16, e30_ToyArr, e30_TOY_ARR_ID, false> {};

// An abstract class: registered for is() and stored names, never created.
class e30_ToyShape : public ebs_Stored<e30_ToyShape, e30_TOY_SHAPE_ID> {
 public:
  virtual float area() const = 0;
};

// A class with fields of its own over the abstract one.
class e30_ToyPoint
    : public ebs_Stored<e30_ToyPoint, e30_TOY_POINT_ID, e30_ToyShape> {
 public:
  float xE = 0;
  float yE = 0;

  float area() const override { return 0; }
  bool operator==(const ebs_Object& objectA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_BASIC_TESTING_TOYMODULE_H_
