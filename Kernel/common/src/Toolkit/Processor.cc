/*
 * Carries a kernel clusterer's job to the process method of a toolkit handle and brings the answer
 * back. The constructor binds a kernel callback processor to the handle, and the callback wraps
 * job and result before calling process.
 */
#include "Kernel/common/src/Toolkit/Processor.h"

#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/JobForms.h"

vtk_Processor::vtk_Processor() : plugE(nullptr) {
  vtk_init();
  plugE = new ebs_CallbackProcessor();
  plugE->init(this, vtk_processorProcessCallback);
}

// Delegating to the default constructor binds the new plug to the copy; nothing is taken from the
// source.
vtk_Processor::vtk_Processor(const vtk_Processor&) : vtk_Processor() {}

vtk_Processor::~vtk_Processor() { delete plugE; }

vtk_Processor& vtk_Processor::operator=(const vtk_Processor&) { return *this; }

bool vtk_Processor::process(const vtk_Job& jobA, vtk_Result* resultPtrA) const {
  jobA.createResult(resultPtrA);
  return true;
}

bool vtk_processorProcessCallback(void* parentA, const ebs_Job& jobA,
                                  ebs_JobResult* resultPtrA) {
  const vtk_Processor& processor = *static_cast<const vtk_Processor*>(parentA);
  const vtk_Job job(&jobA);
  vtk_Result result(resultPtrA);
  const bool answer = processor.process(job, &result);
  // Settling waits until process has returned, since process may have emptied its result handle or
  // put another object there.
  if (vtk_jobs::settle(result.ref(), *resultPtrA) == vtk_jobs::kClassMismatch) {
    throw ert_Error(
        "%s:\nResult class id mismatch (%s (returned) vs. %s (expected))\n",
        "bool vtk_processorProcessCallback( void* parentA, const ebs_Job& "
        "jobA, ebs_JobResult* resultPtrA )",
        result.ref().get()->pid().nameE, resultPtrA->pid().nameE);
  }
  return answer;
}
