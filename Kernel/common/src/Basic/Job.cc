/*
 * Supplies the base behaviour of jobs, results and processors. The plain processor lets a job
 * compute its whole result in one piece, while the callback processor hands job and result to a
 * function set with init. Assigning a processor only checks the class of the source and copies
 * nothing.
 */
#include "Kernel/common/src/Basic/Job.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

const ebs_ClassId& ebs_Job::pid() const { return ebs_classOf<ebs_JOB_ID>(); }

// pid() is virtual, so the message names the derived class that lacks an override.
void ebs_Job::createPartialJob(int64, int64, ebs_Job&) const {
  throw ert_Error("%s:\nThis function is not available in '%s'",
                  "void ebs_Job::createPartialJob( int64 partA, int64 partsA, "
                  "ebs_Job& jobA ) const",
                  pid().nameE);
}

void ebs_Job::createResult(ebs_JobResult& resultA) const {
  // The whole job is part 0 of 1, so a subclass's createPartialResult serves for both.
  createPartialResult(0, 1, resultA);
}

const ebs_ClassId& ebs_JobResult::pid() const {
  return ebs_classOf<ebs_JOB_RESULT_ID>();
}

ebs_Object& ebs_Processor::operator=(const ebs_Object& objectA) {
  if (!objectA.is(ebs_PROCESSOR_ID)) {
    throwCannotConvert(
        "ebs_Object& ebs_Processor::operator=( const ebs_Object& objectA ) : "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  return *this;
}

bool ebs_Processor::operator==(const ebs_Object& objectA) const {
  return objectA.is(ebs_PROCESSOR_ID);
}

const ebs_ClassId& ebs_Processor::pid() const {
  return ebs_classOf<ebs_PROCESSOR_ID>();
}

bool ebs_Processor::process(const ebs_Job& jobA, ebs_JobResult& resultA) const {
  jobA.createResult(resultA);
  return true;
}

ebs_Object& ebs_CallbackProcessor::operator=(const ebs_Object& objectA) {
  if (!objectA.is(ebs_CALLBACK_PROCESSOR_ID)) {
    throwCannotConvert(
        "ebs_Object& ebs_CallbackProcessor::operator=( const ebs_Object& "
        "objectA ) : cannot convert class '%s&' into '%s&'",
        objectA);
  }
  return *this;
}

const ebs_ClassId& ebs_CallbackProcessor::pid() const {
  return ebs_classOf<ebs_CALLBACK_PROCESSOR_ID>();
}

esm_OutStream& ebs_CallbackProcessor::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  if (outA.text()) {
    outA.write("{");
    esm_endl(outA);
    outA.write("}");
    esm_endl(outA);
  }
  return outA;
}

// Consumes what write produces, in the same order; the braces exist in text form only.
esm_InStream& ebs_CallbackProcessor::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), 100, true);
  if (inA.text()) {
    inA.check("{");
    if (!inA.take("}")) inA.parseError("'}' expected");
  }
  return inA;
}

bool ebs_CallbackProcessor::process(const ebs_Job& jobA,
                                    ebs_JobResult& resultA) const {
  // A default-constructed or copied processor has no callback until init runs on it.
  if (callbackE == nullptr) {
    throw ert_Error("%s:\nNo callback defined.",
                    "void ebs_CallbackProcessor::process( const ebs_Job& jobA, "
                    "ebs_JobResult& resultA ) const");
  }
  // The callback's own return value is passed on, unlike ebs_Processor::process, which returns
  // true whenever createResult returns.
  return callbackE(userE, jobA, &resultA);
}
