// The face SDK's job, result and processor handles. A clusterer that
// supports external processing hands its similarity work as a job, with a
// cleared result to fill, to a processor: a caller derives from Processor
// and overrides Process. The caller may compute the result on the spot, or
// write the job out, cut it into partial jobs computed elsewhere (read back
// there and computed with CreateResult) and merge the partial results into
// the result the clusterer waits for.
//
// Every broken precondition and every kernel error ends the process with a
// fatal log; JobId, Cost, Complete and Clear let kernel errors pass.

#ifndef FACE_SDK_INTERNAL_JOB_H_
#define FACE_SDK_INTERNAL_JOB_H_

#include <functional>
#include <string>

class ebs_CallbackProcessor;
class ebs_Job;
class ebs_JobResult;
class ebs_Object;
class ebs_ObjectRef;

namespace brambeth_vision_face_sdk {

class Result;

// Empty, owning its job (after a read, a copy or as the target of
// CreatePartialJob) or lending a kernel job it was made from. A copy always
// owns a clone.
class Job {
 public:
  Job();
  // Lends job (not owned).
  explicit Job(const ebs_Job* job);
  Job(const Job& other);
  Job& operator=(const Job& other);
  virtual ~Job();

  // The job itself, binary. An empty job ends the process ("Job not defined
  // or invalid."). The buffer forms return the bytes written; the
  // allocating form allocates exactly that many with MemAlloc (freed by the
  // caller with MemFree), or only reports the size for a null pointer.
  void Write(const char* file) const;
  int Write(unsigned char* buffer, int size) const;
  int Write(unsigned char** buffer) const;
  int Write(std::string* text) const;
  // The file name is opened as given; a stored null reference leaves the
  // job empty; anything but a job ends the process.
  void Read(const char* file);
  void Read(const void* buffer, int size);
  void Read(const std::string& text);

  // 0 and -1 for an empty job.
  long long JobId() const;
  double Cost() const;
  // job_ptr comes to own this job's share `part` of `parts`.
  void CreatePartialJob(long long part, long long parts, Job* job_ptr) const;
  // Computes share `part` of `parts` into the result (made of the job's
  // result class when empty; a result it holds is filled).
  void CreatePartialResult(long long part, long long parts,
                           Result* result_ptr) const;
  void CreateResult(Result* result_ptr) const;
  // Hands a plug-in to an owned job whose relator waits for one.
  void SetPlugin(ebs_Object* plugin);

  // The current job, null for an empty job.
  const ebs_Job* InternalJob() const;

 private:
  void RawInit();
  const ebs_Job& Current() const;
  void Load(const std::function<void()>& load);

  ebs_ObjectRef* ref_;
  const ebs_Job* lent_;
};

// Empty, owning a kernel result, or sharing one it was made from (what is
// done through the handle acts on that object). Written as a reference; an
// empty result writes and reads back empty.
class Result {
 public:
  Result();
  // Shares result (one reference count, no copy).
  explicit Result(ebs_JobResult* result);
  Result(const Result& other);
  Result& operator=(const Result& other);
  virtual ~Result();

  void Write(const char* file) const;
  int Write(unsigned char* buffer, int size) const;
  int Write(unsigned char** buffer) const;
  int Write(std::string* text) const;
  void Read(const char* file);
  void Read(const void* buffer, int size);
  void Read(const std::string& text);

  long long JobId() const;
  bool Complete() const;
  bool empty() const;
  void Clear();
  // The target gains this result's share (its result made of this class
  // first when empty); migrating then clears this result.
  void MergeTo(Result* target) const;
  void MigrateTo(Result* target);

  // The kernel result, null for an empty result.
  const ebs_JobResult* JobResult() const;
  ebs_JobResult* JobResult();

 private:
  friend class Job;
  friend bool ProcessorProcessCallback(void*, const ebs_Job&, ebs_JobResult*);
  void RawInit();
  void Load(const std::function<void()>& load);

  ebs_ObjectRef* ref_;
};

// Owns a plug, a kernel callback processor bound to this handle, for
// Clusterer::SetProcessor; every handle, copies included, has its own, and
// assignment changes neither. It must outlive its use by a clusterer.
class Processor {
 public:
  Processor();
  Processor(const Processor& other);
  Processor& operator=(const Processor& other);
  virtual ~Processor();
  // Computes the whole job into the result on the caller's thread; true.
  virtual bool Process(const Job& job, Result* result) const;

  ebs_CallbackProcessor* Plug() { return plug_; }

 private:
  void RawInit();

  ebs_CallbackProcessor* plug_;
};

// The plug's callback (user: the Processor). The job is lent and the result
// shared with a handle each; Process answers. An emptied result clears the
// kernel's; another result of the same class is migrated into it; one of
// another class ends the process ("Result class id mismatch.").
bool ProcessorProcessCallback(void* user, const ebs_Job& job,
                              ebs_JobResult* result);

}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_JOB_H_
