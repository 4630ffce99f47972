#ifndef KERNEL_COMMON_SRC_TOOLKIT_PROCESSOR_H_
#define KERNEL_COMMON_SRC_TOOLKIT_PROCESSOR_H_

#include "Kernel/common/src/Toolkit/Job.h"

class ebs_CallbackProcessor;

// The toolkit's processor handle: a caller derives from it and overrides
// process to take over the work a clusterer hands out (setProcessor of
// vtk_Clusterer). The handle owns a plug, a kernel callback processor bound
// to the handle itself, which turns the clusterer's call into a call of
// process on the clusterer's thread. Every handle, copies included, has a
// plug of its own; assignment changes neither plug. The handle must outlive
// its use by any clusterer holding its plug.
class vtk_Processor {
 public:
  vtk_Processor();
  vtk_Processor(const vtk_Processor& processorA);
  virtual ~vtk_Processor();
  virtual vtk_Processor& operator=(const vtk_Processor& processorA);
  // Computes the whole job into the result on the caller's thread; true.
  virtual bool process(const vtk_Job& jobA, vtk_Result* resultPtrA) const;

  ebs_CallbackProcessor* plug() { return plugE; }

 private:
  ebs_CallbackProcessor* plugE;
};

// The plug's callback: parentA is the processor handle. The job is lent and
// the result shared with a handle each; process answers. A result handle
// emptied by process clears the kernel's result; another result of the
// same class is migrated into it; one of another class raises the kernel
// error "Result class id mismatch". Exceptions of process pass unchanged.
bool vtk_processorProcessCallback(void* parentA, const ebs_Job& jobA,
                                  ebs_JobResult* resultPtrA);

#endif  // KERNEL_COMMON_SRC_TOOLKIT_PROCESSOR_H_
