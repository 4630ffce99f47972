#ifndef KERNEL_COMMON_SRC_BASIC_JOB_H_
#define KERNEL_COMMON_SRC_BASIC_JOB_H_

#include "Kernel/common/src/Basic/Object.h"

class ebs_JobResult;

// A piece of work that may be split into numbered partial jobs whose
// partial results merge into one result (class 43).
class ebs_Job : public ebs_Object {
 public:
  const ebs_ClassId& pid() const override;
  virtual int64 jobId() const { return 0; }
  virtual float cost() const { return -1.0f; }
  virtual const ebs_ClassId& resultPid() const = 0;
  virtual int64 supportedPartialJobs() const { return 0; }
  virtual int64 supportedPartialResults() const { return 0; }
  // The base cannot split: throws ert_Error.
  virtual void createPartialJob(int64 partA, int64 partsA, ebs_Job& jobA) const;
  virtual void createPartialResult(int64 partA, int64 partsA,
                                   ebs_JobResult& resultA) const = 0;
  // createPartialResult(0, 1, resultA).
  virtual void createResult(ebs_JobResult& resultA) const;
  virtual void setPlugin(ebs_Object*) {}
};

// The result of a job (class 44).
class ebs_JobResult : public ebs_Object {
 public:
  const ebs_ClassId& pid() const override;
  virtual int64 jobId() const { return 0; }
  virtual bool complete() const { return false; }
  virtual void clear() = 0;
  virtual void mergeTo(ebs_JobResult& targetA) const = 0;
  // mergeTo, then clear.
  virtual void migrateTo(ebs_JobResult& targetA) {
    mergeTo(targetA);
    clear();
  }
};

// Runs a job in one piece (class 45).
class ebs_Processor : public ebs_Object {
 public:
  ebs_Processor() {}
  ebs_Processor(const ebs_Processor&) : ert_RefCounter(), ebs_Object() {}
  ~ebs_Processor() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any ebs_Processor.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  esm_InStream& read(esm_InStream& inA) override { return readChecked(inA); }
  virtual ebs_Processor& operator=(const ebs_Processor&) { return *this; }
  virtual bool process(const ebs_Job& jobA, ebs_JobResult& resultA) const;
};

typedef bool (*ebs_ProcessCallback)(void* userA, const ebs_Job& jobA,
                                    ebs_JobResult* resultA);

// Hands each job to a caller's function (class 46). The callback and its
// user data are never copied, cloned or stored: a copy needs its own init.
class ebs_CallbackProcessor : public ebs_Processor {
 public:
  ebs_CallbackProcessor() : callbackE(nullptr), userE(nullptr) {}
  ebs_CallbackProcessor(const ebs_CallbackProcessor&)
      : ert_RefCounter(), ebs_Processor(), callbackE(nullptr), userE(nullptr) {}
  ~ebs_CallbackProcessor() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  // Short version header 1.00, then in text an empty "{" "}" block.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
  ebs_Processor& operator=(const ebs_Processor&) override { return *this; }
  virtual ebs_CallbackProcessor& operator=(const ebs_CallbackProcessor&) {
    return *this;
  }

  void init(void* userA, ebs_ProcessCallback callbackA) {
    userE = userA;
    callbackE = callbackA;
  }
  // Throws ert_Error without a callback.
  bool process(const ebs_Job& jobA, ebs_JobResult& resultA) const override;

 private:
  ebs_ProcessCallback callbackE;
  void* userE;
};

#endif  // KERNEL_COMMON_SRC_BASIC_JOB_H_
