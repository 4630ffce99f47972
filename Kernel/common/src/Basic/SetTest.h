#ifndef KERNEL_COMMON_SRC_BASIC_SETTEST_H_
#define KERNEL_COMMON_SRC_BASIC_SETTEST_H_

#include "Kernel/common/src/Basic/Test.h"

// Self-tests of the keyed sets: fill with random keys, look up, check
// consistency, round-trip through binary and text memory streams and
// remove, printing timings to eout when verbose. run() throws ert_Error at
// the first failing check. Stored form: the short version header 1.00,
// then "size =", "verbose =" and "remove test =".
template <class Self>
class ebs_SetTestT : public ebs_Test {
 public:
  int32 sizeE;
  bool verboseE;
  bool removeTestE;

  ebs_SetTestT() { rawInit(); }
  ~ebs_SetTestT() override {}
  void rawInit() {
    sizeE = 20000;
    verboseE = true;
    removeTestE = true;
  }

  const ebs_ClassId& pid() const override;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ebs_Test& operator=(const ebs_Test& testA) override {
    ebs_Object::copy(testA);
    return *this;
  }
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
  void run() const override;

 protected:
  void assign(const ebs_SetTestT& testA) {
    sizeE = testA.sizeE;
    verboseE = testA.verboseE;
    removeTestE = testA.removeTestE;
  }
};

class ebs_ObjectISetTest : public ebs_SetTestT<ebs_ObjectISetTest> {
 public:
  ebs_ObjectISetTest() {}
  ebs_ObjectISetTest(const ebs_ObjectISetTest& testA)
      : ert_RefCounter(), ebs_SetTestT() {
    operator=(testA);
  }
  using ebs_SetTestT::operator=;
  virtual ebs_ObjectISetTest& operator=(const ebs_ObjectISetTest& testA) {
    if (this != &testA) assign(testA);
    return *this;
  }
};

class ebs_ObjectSSetTest : public ebs_SetTestT<ebs_ObjectSSetTest> {
 public:
  ebs_ObjectSSetTest() {}
  ebs_ObjectSSetTest(const ebs_ObjectSSetTest& testA)
      : ert_RefCounter(), ebs_SetTestT() {
    operator=(testA);
  }
  using ebs_SetTestT::operator=;
  virtual ebs_ObjectSSetTest& operator=(const ebs_ObjectSSetTest& testA) {
    if (this != &testA) assign(testA);
    return *this;
  }
};

extern template class ebs_SetTestT<ebs_ObjectISetTest>;
extern template class ebs_SetTestT<ebs_ObjectSSetTest>;

#endif  // KERNEL_COMMON_SRC_BASIC_SETTEST_H_
