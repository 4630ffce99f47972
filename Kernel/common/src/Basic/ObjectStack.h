#ifndef KERNEL_COMMON_SRC_BASIC_OBJECTSTACK_H_
#define KERNEL_COMMON_SRC_BASIC_OBJECTSTACK_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"

// A pool of reusable scratch objects (class 47): pushing asks for an object
// of a class, popping keeps it in the pool for the next push.
class ebs_ObjectStack : public ebs_Object {
 public:
  ebs_ObjectStack() { rawInit(); }
  ebs_ObjectStack(const ebs_ObjectStack& stackA) : ert_RefCounter(), ebs_Object() {
    rawInit();
    operator=(stackA);
  }
  explicit ebs_ObjectStack(const ebs_Object& objectA) {
    rawInit();
    operator=(objectA);
  }
  // Entries still in use are reported as a warning.
  ~ebs_ObjectStack() override;
  void rawInit() {
    sizeE = 0;
    lookAheadStepsE = 8;
  }

  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any stack; the contents are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override { poolE.collectivate(); }
  void free() override {
    poolE.free();
    sizeE = 0;
  }
  using ebs_Object::write;
  using ebs_Object::read;
  virtual ebs_ObjectStack& operator=(const ebs_ObjectStack& stackA);

  ebs_ObjectRef& push();
  ebs_Object& push(const ebs_ClassId& cidA);
  ebs_Object& push(const ebs_Object& objectA);
  ebs_ObjectRef& pop();
  ebs_Object& pop(const ebs_ClassId& cidA);
  // Negative counts are refused like too large ones.
  void pop(int32 sizeA);

  int32 size() const { return sizeE; }
  const ebs_ObjectArr& pool() const { return poolE; }
  int32 lookAheadSteps() const { return lookAheadStepsE; }
  void lookAheadSteps(int32 stepsA) { lookAheadStepsE = stepsA; }

 private:
  ebs_ObjectArr poolE;
  int32 sizeE;
  int32 lookAheadStepsE;
};

#endif  // KERNEL_COMMON_SRC_BASIC_OBJECTSTACK_H_
