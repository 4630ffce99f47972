#ifndef KERNEL_COMMON_SRC_TOOLKIT_JOB_H_
#define KERNEL_COMMON_SRC_TOOLKIT_JOB_H_

#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Toolkit/Error.h"
#include "Kernel/common/src/Toolkit/Int64.h"

class ebs_Job;
class ebs_JobResult;
class ebs_Object;
class ebs_ObjectRef;
class vtk_Result;

// The toolkit's job handle: a kernel job (the similarity work of a
// clusterer that hands it out) that can be written, read back elsewhere,
// cut into partial jobs and computed into results. The handle is empty,
// owns its job (after a read, a copy or as the target of createPartialJob)
// or lends a kernel job it was made from (inside a processor's process).
// A copy always owns a clone. A refused or failed read leaves the handle
// empty. Failures throw vtk_Error beginning with the operation's signature.
class vtk_Job {
 public:
  vtk_Job();
  // Lends jobPtrA (not owned; it must outlive the handle's use of it).
  explicit vtk_Job(const ebs_Job* jobPtrA);
  vtk_Job(const vtk_Job& jobA);
  virtual ~vtk_Job();
  virtual vtk_Job& operator=(const vtk_Job& jobA);

  // The job itself, binary (a file is created or overwritten). The buffer
  // forms return the bytes written; the allocating form allocates exactly
  // that many bytes with vtk_malloc (the caller frees them with vtk_free),
  // and with a null bufferPtrPtrA only reports the size.
  void write(const char* fileA) const;
  vtk_int64 write(unsigned char* bufferPtrA, vtk_int64 bufferSizeA) const;
  int write(unsigned char** bufferPtrPtrA) const;
  // The file name is opened as given; text or binary is detected.
  void read(const char* fileA);
  void read(const void* bufferPtrA, vtk_int64 bufferSizeA);

  // 0 and -1 for an empty job.
  vtk_int64 jobId() const;
  double cost() const;
  // jobPtrA comes to own this job's share partA of partsA (a job of its
  // own, whatever it held before).
  void createPartialJob(vtk_int64 partA, vtk_int64 partsA,
                        vtk_Job* jobPtrA) const;
  // Computes share partA of partsA into the result (made of the job's
  // result class when empty; a result it holds is filled).
  void createPartialResult(vtk_int64 partA, vtk_int64 partsA,
                           vtk_Result* resultPtrA) const;
  // The whole job: part 0 of 1.
  void createResult(vtk_Result* resultPtrA) const;
  // Hands a plug-in to an owned job whose relator waits for one (a job
  // read back from a stream); nothing for an empty or a lent job.
  void setPlugin(ebs_Object* objectPtrA);

  // The current job; throws for an empty job.
  const ebs_Job& job() const;
  ebs_ObjectRef& ref() { return *refE; }
  const ebs_ObjectRef& ref() const { return *refE; }

 private:
  // The lent job, else the job the reference holds, else null.
  const ebs_Job* current() const;
  template <class Load>
  void load(const char* signatureA, Load loadA);

  ebs_ObjectRef* refE;
  const ebs_Job* lentE;
};

// The toolkit's result handle: empty, owning a kernel result, or sharing
// one it was made from (the kernel's own result inside a processor's
// process: what is done through the handle acts on that object, and the
// handle never deletes it). Written as a reference (an empty result as a
// null reference); files are text. Reading or assigning into a sharing
// handle drops its share. A refused or failed read leaves it empty.
class vtk_Result {
 public:
  vtk_Result();
  // Shares resultPtrA (one reference count, no copy).
  explicit vtk_Result(ebs_JobResult* resultPtrA);
  vtk_Result(const vtk_Result& resultA);
  virtual ~vtk_Result();
  // Clones the other's result (or empties this one).
  virtual vtk_Result& operator=(const vtk_Result& resultA);

  void write(const char* fileA) const;
  vtk_int64 write(unsigned char* bufferPtrA, vtk_int64 bufferSizeA) const;
  int write(unsigned char** bufferPtrPtrA) const;
  void read(const char* fileA);
  void read(const void* bufferPtrA, vtk_int64 bufferSizeA);

  // 0 and false for an empty result.
  vtk_int64 jobId() const;
  bool complete() const;
  // Nothing for an empty result.
  void clear();
  // The target gains this result's share (its result made of this class
  // first when empty); migrating then clears this result.
  void mergeTo(vtk_Result* resultPtrA) const;
  void migrateTo(vtk_Result* resultPtrA);

  // The result; throws when the handle holds none.
  const ebs_JobResult& jobResult() const;
  ebs_JobResult& jobResult();
  ebs_ObjectRef& ref() { return *refE; }
  const ebs_ObjectRef& ref() const { return *refE; }

 private:
  template <class Load>
  void load(const char* signatureA, const char* fileA, Load loadA);

  ebs_ObjectRef* refE;
};

#endif  // KERNEL_COMMON_SRC_TOOLKIT_JOB_H_
