/*
 * Implements the SDK's job, result and processor handles over kernel object references. A Job
 * answers from a lent kernel job if it has one and otherwise from its own reference, while a
 * Result works through its reference alone. Writing goes through three shared helpers that differ
 * in where the bytes end up, and reading goes through a Load step that checks the class of what
 * arrived. A Processor binds a kernel callback to itself; when the kernel calls back, job and
 * result are wrapped in handles, the virtual Process runs, and its outcome is settled into the
 * kernel's result.
 */
#include "face/sdk/internal/job.h"

#include <climits>
#include <string>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Toolkit/JobForms.h"
#include "base/logging.h"
#include "face/sdk/internal/object_load.h"
#include "face/sdk/internal/sdk.h"

namespace brambeth_vision_face_sdk {

namespace {

// The caller's block is never enlarged: a stream longer than size becomes a kernel error inside
// the guard and ends the process instead of returning a shortened count.
int WriteInto(const vtk_jobs::Writer& writer, unsigned char* buffer, int size) {
  return static_cast<int>(
      SdkGuard([&] { return vtk_jobs::intoBlock(writer, buffer, size); }));
}

// The stream is first written in full to memory, because its size must be known before a block of
// exactly that size can be allocated.
int WriteNew(const vtk_jobs::Writer& writer, unsigned char** buffer) {
  return static_cast<int>(SdkGuard([&] {
    return vtk_jobs::grown(writer, [&](const esm_OutMemStream& out) {
      const int64 n = out.size();
      // Both MemAlloc and the returned count take an int, so 2147483648 bytes, one more than a
      // 32-bit int holds, must stop here. The test precedes the null check and so covers size
      // queries too.
      if (n > INT_MAX) {
        SdkFatal("The stream's " + std::to_string(n) + " bytes exceed an int");
      }
      if (buffer == nullptr) return;
      unsigned char* block =
          static_cast<unsigned char*>(MemAlloc(static_cast<int>(n)));
      if (block == nullptr) {
        SdkFatal("Cannot allocate " + std::to_string(n) + " bytes");
      }
      // The pointer is handed out only after the block has been filled, so the caller's variable
      // stays untouched until then.
      out.getData(block, n);
      *buffer = block;
    });
  }));
}

int WriteText(const vtk_jobs::Writer& writer, std::string* text) {
  CHECK(text != nullptr);
  return static_cast<int>(SdkGuard([&] {
    return vtk_jobs::grown(writer, [&](const esm_OutMemStream& out) {
      vtk_jobs::appendBlocks(out, text);
    });
  }));
}

}  // namespace

// ---- Job

Job::Job() { RawInit(); }

Job::Job(const ebs_Job* job) {
  RawInit();
  // Only the pointer is kept and ref_ stays empty, so the kernel job must outlive this handle or
  // the next assignment or read that replaces it.
  lent_ = job;
}

// RawInit has to run first: the assignment swaps through ref_, which would otherwise be
// uninitialized.
Job::Job(const Job& other) {
  RawInit();
  *this = other;
}

Job& Job::operator=(const Job& other) {
  // Without this return, assigning a lending handle to itself would replace its lent job with an
  // owned clone.
  if (this == &other) return *this;
  ebs_ObjectRef clone = SdkGuard([&] {
    const ebs_Job* job = other.InternalJob();
    // A lent job is not in other's ref_, so it is cloned from the job itself; when other has no
    // job, its reference is copied as it stands.
    return job != nullptr ? ebs_ObjectRef(*job) : ebs_ObjectRef(*other.ref_);
  });
  // The clone is finished before the old object is given up, which matters when other lends the
  // very job that this handle owns. After the swap the old object sits in the local and goes with
  // it.
  ref_->swap(clone);
  lent_ = nullptr;
  return *this;
}

Job::~Job() { delete ref_; }

void Job::RawInit() {
  ref_ = new ebs_ObjectRef();
  lent_ = nullptr;
}

// The lent job takes precedence, so whoever stores a new object in ref_ must also reset lent_, or
// the new object stays hidden.
const ebs_Job* Job::InternalJob() const {
  return lent_ != nullptr ? lent_ : vtk_jobs::jobIn(*ref_);
}

const ebs_Job& Job::Current() const {
  const ebs_Job* job = InternalJob();
  if (job == nullptr) SdkFatal("Job not defined or invalid.");
  return *job;
}

void Job::Write(const char* file) const {
  const ebs_Job& job = Current();
  // The job is written rather than ref_, since ref_ is empty while a job is lent.
  SdkGuard([&] { job.write(file, esm_IO_BINARY); });
}

int Job::Write(unsigned char* buffer, int size) const {
  const ebs_Job& job = Current();
  return WriteInto([&](esm_OutStream& out) { job.write(out); }, buffer, size);
}

int Job::Write(unsigned char** buffer) const {
  const ebs_Job& job = Current();
  return WriteNew([&](esm_OutStream& out) { job.write(out); }, buffer);
}

int Job::Write(std::string* text) const {
  const ebs_Job& job = Current();
  return WriteText([&](esm_OutStream& out) { job.write(out); }, text);
}

// The class is checked only for a non-empty reference, because a stored null reference is valid
// input and leaves the job empty.
void Job::Load(const std::function<void()>& load) {
  lent_ = nullptr;
  load();
  if (!ref_->empty()) internal::RequireLoadedClass(*ref_, ebs_JOB_ID);
}

void Job::Read(const char* file) {
  Load([&] { internal::LoadObjectAsNamed(file, ref_); });
}

void Job::Read(const void* buffer, int size) {
  Load([&] { internal::LoadObjectSized(buffer, size, ref_); });
}

void Job::Read(const std::string& text) {
  Load([&] {
    // The length goes on as an int64, so a text longer than an int can count is not truncated on
    // the way.
    internal::LoadObjectSized(text.data(), static_cast<int64>(text.size()),
                              ref_);
  });
}

long long Job::JobId() const {
  const ebs_Job* job = InternalJob();
  return job != nullptr ? job->jobId() : 0;
}

double Job::Cost() const {
  const ebs_Job* job = InternalJob();
  return job != nullptr ? job->cost() : -1.0;
}

void Job::CreatePartialJob(long long part, long long parts,
                           Job* job_ptr) const {
  CHECK(job_ptr != nullptr);
  const ebs_Job* job = InternalJob();
  if (job == nullptr) SdkFatal("This job is empty.");
  SdkGuard([&] { vtk_jobs::partialJob(*job, part, parts, *job_ptr->ref_); });
  // A target that was lending would otherwise go on answering with its old job instead of the
  // share now in its ref_.
  job_ptr->lent_ = nullptr;
}

void Job::CreatePartialResult(long long part, long long parts,
                              Result* result_ptr) const {
  CHECK(result_ptr != nullptr);
  const ebs_Job* job = InternalJob();
  if (job == nullptr) SdkFatal("This job is empty.");
  // The result to fill lives in the target's reference: a result already held is reused, so its
  // pointer survives repeated calls. Null means that the reference cannot serve this job.
  ebs_JobResult* result =
      SdkGuard([&] { return vtk_jobs::resultTarget(*job, *result_ptr->ref_); });
  if (result == nullptr) SdkFatal("Result not defined or invalid.");
  SdkGuard([&] { job->createPartialResult(part, parts, *result); });
}

void Job::CreateResult(Result* result_ptr) const {
  // Share 0 of 1 is the whole of this job; for a job that is itself a share, such as part 2 of 3,
  // that means just that third.
  CreatePartialResult(0, 1, result_ptr);
}

void Job::SetPlugin(ebs_Object* plugin) {
  // A lent job is const and belongs to someone else, so the call is silently ignored, as it is for
  // an empty handle.
  if (lent_ != nullptr) return;
  ebs_Job* job = vtk_jobs::jobIn(*ref_);
  if (job == nullptr) return;
  SdkGuard([&] { job->setPlugin(plugin); });
}

// ---- Result

Result::Result() { RawInit(); }

Result::Result(ebs_JobResult* result) {
  RawInit();
  // Unlike a lent job, the result enters ref_ itself, so the other methods need no second path for
  // shared results.
  ref_->ptr(ebs_ObjectPtr(result));
}

Result::Result(const Result& other) {
  RawInit();
  *this = other;
}

Result& Result::operator=(const Result& other) {
  if (this == &other) return *this;
  ebs_ObjectRef clone = SdkGuard([&] { return ebs_ObjectRef(*other.ref_); });
  // The swap exchanges the handle's object and leaves the old one's contents alone. A handle that
  // shared a kernel result therefore stops sharing it on assignment.
  ref_->swap(clone);
  return *this;
}

Result::~Result() { delete ref_; }

void Result::RawInit() { ref_ = new ebs_ObjectRef(); }

void Result::Write(const char* file) const {
  // The reference is written, not the object behind it, which is what lets an empty result be
  // stored and read back.
  SdkGuard([&] { ref_->write(file, esm_IO_BINARY); });
}

int Result::Write(unsigned char* buffer, int size) const {
  return WriteInto([&](esm_OutStream& out) { ref_->write(out); }, buffer, size);
}

int Result::Write(unsigned char** buffer) const {
  return WriteNew([&](esm_OutStream& out) { ref_->write(out); }, buffer);
}

int Result::Write(std::string* text) const {
  return WriteText([&](esm_OutStream& out) { ref_->write(out); }, text);
}

void Result::Load(const std::function<void()>& load) {
  load();
  if (!ref_->empty()) internal::RequireLoadedClass(*ref_, ebs_JOB_RESULT_ID);
}

void Result::Read(const char* file) {
  Load([&] { internal::LoadObjectAsNamed(file, ref_); });
}

void Result::Read(const void* buffer, int size) {
  Load([&] { internal::LoadObjectSized(buffer, size, ref_); });
}

void Result::Read(const std::string& text) {
  Load([&] {
    internal::LoadObjectSized(text.data(), static_cast<int64>(text.size()),
                              ref_);
  });
}

long long Result::JobId() const {
  const ebs_JobResult* result = JobResult();
  return result != nullptr ? result->jobId() : 0;
}

bool Result::Complete() const {
  const ebs_JobResult* result = JobResult();
  return result != nullptr && result->complete();
}

bool Result::empty() const { return JobResult() == nullptr; }

void Result::Clear() {
  ebs_JobResult* result = JobResult();
  // This clears the object itself, so a kernel result shared by the handle is cleared too, whereas
  // assigning an empty Result would only detach the handle.
  if (result != nullptr) result->clear();
}

void Result::MergeTo(Result* target) const {
  const ebs_JobResult* result = JobResult();
  if (result == nullptr) SdkFatal("This result is empty.");
  CHECK(target != nullptr);
  SdkGuard([&] { vtk_jobs::mergeInto(*result, *target->ref_); });
}

void Result::MigrateTo(Result* target) {
  ebs_JobResult* result = JobResult();
  if (result == nullptr) SdkFatal("This result is empty.");
  CHECK(target != nullptr);
  SdkGuard([&] { vtk_jobs::migrateInto(*result, *target->ref_); });
}

const ebs_JobResult* Result::JobResult() const {
  return vtk_jobs::resultIn(*ref_);
}

ebs_JobResult* Result::JobResult() { return vtk_jobs::resultIn(*ref_); }

// ---- Processor

Processor::Processor() { RawInit(); }

// The copy needs a plug of its own: a shared one would call back into the other handle and be
// deleted twice.
Processor::Processor(const Processor&) { RawInit(); }

Processor& Processor::operator=(const Processor&) { return *this; }

Processor::~Processor() { delete plug_; }

void Processor::RawInit() {
  plug_ = new ebs_CallbackProcessor();
  // The plug stores this handle's address, so assignment leaves the plug alone and the handle must
  // stay where it is while the plug is in use.
  plug_->init(this, ProcessorProcessCallback);
}

bool Processor::Process(const Job& job, Result* result) const {
  job.CreateResult(result);
  return true;
}

bool ProcessorProcessCallback(void* user, const ebs_Job& job,
                              ebs_JobResult* result) {
  // The pointer was passed as a Processor in RawInit, so it is cast back to that same type; the
  // virtual call below then reaches the override.
  const Processor& processor = *static_cast<const Processor*>(user);
  const Job lent(&job);
  Result shared(result);
  const bool answer = processor.Process(lent, &shared);
  // Process may have put a different object into the handle by assignment or Read, yet the kernel
  // looks only at its own result. Settling carries the outcome over, even when the answer is
  // false.
  const vtk_jobs::Settled settled =
      SdkGuard([&] { return vtk_jobs::settle(*shared.ref_, *result); });
  if (settled == vtk_jobs::kClassMismatch)
    SdkFatal("Result class id mismatch.");
  return answer;
}

}  // namespace brambeth_vision_face_sdk
