/*
 * Implements the job and result handles over reference-counted kernel objects. Each operation
 * first finds the kernel object behind the handle, then runs the kernel work under vtk_guard, so
 * that kernel errors come out as vtk_Error with the operation's signature. A job handle looks at
 * its lent job before its own reference, so operations that store a new job must also drop the
 * lent pointer. Jobs compute into result handles, whose contents can then be merged or migrated
 * into other results.
 */
#include "Kernel/common/src/Toolkit/Job.h"

#include <climits>

#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Toolkit/Guard.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/JobForms.h"

namespace vtk_job_signatures {

// These texts open the error messages, both those thrown here and those vtk_guard builds from
// kernel errors.
const char kJobAssign[] = "vtk_Job& vtk_Job::operator=( const vtk_Job& jobA )";
const char kJobWriteFile[] = "void vtk_Job::write( const char* fileA ) const";
const char kJobWriteBuffer[] =
    "vtk_int64 vtk_Job::write( unsigned char* bufferPtrA, vtk_int64 "
    "bufferSizeA ) const";
const char kJobWriteNew[] =
    "int vtk_Job::write( unsigned char** bufferPtrPtrA ) const";
const char kJobReadFile[] = "void vtk_Job::read( const char* fileA )";
const char kJobReadBuffer[] =
    "void vtk_Job::read( const void* bufferPtrA, vtk_int64 bufferSizeA )";
const char kCreatePartialJob[] =
    "void createPartialJob( vtk_int64 partA, vtk_int64 partsA, vtk_Job* "
    "jobPtrA ) const";
const char kCreatePartialResult[] =
    "void vtk_Job::createPartialResult( vtk_int64 partA, vtk_int64 partsA, "
    "vtk_Result* resultPtrA ) const";
const char kSetPlugin[] = "void vtk_Job::setPlugin( ebs_Object* objectPtrA )";
const char kJob[] = "const ebs_Job& vtk_Job::job() const";

const char kResultAssign[] =
    "vtk_Result& vtk_Result::operator=( const vtk_Result& resultA )";
const char kResultWriteFile[] =
    "void vtk_Result::write( const char* fileA ) const";
const char kResultWriteBuffer[] =
    "vtk_int64 vtk_Result::write( unsigned char* bufferPtrA, vtk_int64 "
    "bufferSizeA ) const";
const char kResultWriteNew[] =
    "int vtk_Result::write( unsigned char** bufferPtrPtrA ) const";
const char kResultReadFile[] = "void vtk_Result::read( const char* fileA )";
const char kResultReadBuffer[] =
    "void vtk_Result::read( const void* bufferPtrA, vtk_int64 bufferSizeA )";
const char kClear[] = "void vtk_Result::clear()";
const char kMergeTo[] =
    "void vtk_Result::mergeTo( vtk_Result* resultPtrA ) const";
const char kMigrateTo[] =
    "void vtk_Result::migrateTo( vtk_Result* resultPtrA )";
const char kJobResultConst[] =
    "const ebs_JobResult& vtk_Result::jobResult() const";
const char kJobResult[] = "ebs_JobResult& vtk_Result::jobResult()";

// The stream's bytes in a new buffer of exactly its size (vtk_malloc) at
// *bufferPtrPtrA when that is not null; returns the size.
int writeNew(const char* signatureA, const vtk_jobs::Writer& writerA,
             unsigned char** bufferPtrPtrA) {
  // The vtk_Errors thrown inside pass through vtk_guard unchanged, so their messages carry the
  // signature just once.
  const int64 size = vtk_guard(signatureA, [&] {
    return vtk_jobs::grown(writerA, [&](const esm_OutMemStream& outA) {
      const int64 n = outA.size();
      // Tested before the null check, so a call that asks just for the size fails as well. It also
      // makes the cast to int at the end lossless.
      if (n > INT_MAX) {
        throw vtk_Error("%s:\nthe stream's %lli bytes exceed an int\n",
                        signatureA, static_cast<long long>(n));
      }
      if (bufferPtrPtrA == nullptr) return;
      unsigned char* buffer = static_cast<unsigned char*>(vtk_malloc(n));
      if (buffer == nullptr) {
        throw vtk_Error("%s:\ncannot allocate %lli bytes\n", signatureA,
                        static_cast<long long>(n));
      }
      // The caller's pointer is set after the copy, so a failure up to here leaves it as it was.
      outA.getData(buffer, n);
      *bufferPtrPtrA = buffer;
    });
  });
  return static_cast<int>(size);
}

}  // namespace vtk_job_signatures

namespace jsig = vtk_job_signatures;

// ---- vtk_Job

vtk_Job::vtk_Job() : refE(nullptr), lentE(nullptr) {
  // The kernel is started before the reference is made, so a handle can be the first thing a
  // program creates.
  vtk_init();
  refE = new ebs_ObjectRef();
}

// The reference exists here too, but stays empty: lentE alone names the job, and the destructor
// does not delete it.
vtk_Job::vtk_Job(const ebs_Job* jobPtrA) : vtk_Job() { lentE = jobPtrA; }

// The delegated constructor has finished by the time the assignment runs, so if cloning throws,
// the destructor still frees refE.
vtk_Job::vtk_Job(const vtk_Job& jobA) : vtk_Job() { operator=(jobA); }

vtk_Job::~vtk_Job() { delete refE; }

vtk_Job& vtk_Job::operator=(const vtk_Job& jobA) {
  if (this == &jobA) return *this;
  // Cloned apart first: the source may be lent this handle's own job.
  ebs_ObjectRef clone = vtk_guard(jsig::kJobAssign, [&] {
    // A lent job is cloned from the object itself, because the source's reference does not hold
    // it. With no job at all the reference is copied, so assigning from an empty handle empties
    // this one.
    const ebs_Job* job = jobA.current();
    return job != nullptr ? ebs_ObjectRef(*job) : ebs_ObjectRef(*jobA.refE);
  });
  // Nothing of this handle changes until the clone exists, so a failed clone leaves it as it was.
  // The old content moves into the local reference and is released on return.
  refE->swap(clone);
  lentE = nullptr;
  return *this;
}

// The lent job wins even when the reference holds one, which is why reads, assignments and
// createPartialJob reset lentE.
const ebs_Job* vtk_Job::current() const {
  return lentE != nullptr ? lentE : vtk_jobs::jobIn(*refE);
}

const ebs_Job& vtk_Job::job() const {
  const ebs_Job* job = current();
  if (job == nullptr)
    throw vtk_Error("%s:\nJob not defined or invalid.\n", jsig::kJob);
  return *job;
}

// An empty handle fails in job() before the file is touched, and the message then carries the
// signature of job(), not of write.
void vtk_Job::write(const char* fileA) const {
  const ebs_Job& j = job();
  vtk_guard(jsig::kJobWriteFile, [&] { j.write(fileA, esm_IO_BINARY); });
}

vtk_int64 vtk_Job::write(unsigned char* bufferPtrA,
                         vtk_int64 bufferSizeA) const {
  const ebs_Job& j = job();
  // A block that is too small raises the stream's bounds error, which the guard turns into a
  // vtk_Error.
  return vtk_guard(jsig::kJobWriteBuffer, [&] {
    return vtk_jobs::intoBlock([&](esm_OutStream& outA) { j.write(outA); },
                               bufferPtrA, bufferSizeA);
  });
}

int vtk_Job::write(unsigned char** bufferPtrPtrA) const {
  const ebs_Job& j = job();
  return jsig::writeNew(
      jsig::kJobWriteNew, [&](esm_OutStream& outA) { j.write(outA); },
      bufferPtrPtrA);
}

// Shared by both reads: loadA fills the reference, then the content must prove to be a job.
// Failure on any path frees the reference and rethrows, so no half-read or foreign object stays
// behind.
template <class Load>
void vtk_Job::load(const char* signatureA, Load loadA) {
  // Dropped before reading, so that after a failed read the handle is empty and does not fall back
  // to the lent job.
  lentE = nullptr;
  try {
    vtk_guard(signatureA, [&] { loadA(*refE); });
    // A stream may hold a null reference, which reads without error. A job handle refuses it,
    // while a result handle accepts it as an empty result.
    if (refE->empty()) throw vtk_Error("%s:\nInvalid object\n", signatureA);
    if (vtk_jobs::jobIn(*refE) == nullptr) {
      // The class name is put into the message while the object is still held; the handler below
      // frees it.
      throw vtk_Error("%s:\nInvalid object (%s)\n", signatureA,
                      refE->get()->pid().nameE);
    }
  } catch (...) {
    refE->free();
    throw;
  }
}

void vtk_Job::read(const char* fileA) {
  load(jsig::kJobReadFile, [&](ebs_ObjectRef& refA) { refA.read(fileA); });
}

void vtk_Job::read(const void* bufferPtrA, vtk_int64 bufferSizeA) {
  load(jsig::kJobReadBuffer, [&](ebs_ObjectRef& refA) {
    // The stream reads from the caller's block, which must stay valid until the call returns.
    esm_InMemStream in(bufferPtrA, bufferSizeA, esm_IO_DETECT);
    refA.read(in);
  });
}

// Unlike job(), this does not throw on an empty handle, so a caller can query without checking
// first.
vtk_int64 vtk_Job::jobId() const {
  const ebs_Job* job = current();
  return job != nullptr ? job->jobId() : 0;
}

double vtk_Job::cost() const {
  const ebs_Job* job = current();
  return job != nullptr ? job->cost() : -1.0;
}

void vtk_Job::createPartialJob(vtk_int64 partA, vtk_int64 partsA,
                               vtk_Job* jobPtrA) const {
  const ebs_Job* job = current();
  if (job == nullptr) {
    throw vtk_Error("%s:\nThis job is empty.\n", jsig::kCreatePartialJob);
  }
  if (jobPtrA == nullptr) {
    throw vtk_Error("%s:\njobPtrA == NULL\n", jsig::kCreatePartialJob);
  }
  // The target may be this very handle: the new job is made apart, and the source is not released
  // until the narrowing has succeeded.
  vtk_guard(jsig::kCreatePartialJob,
            [&] { vtk_jobs::partialJob(*job, partA, partsA, *jobPtrA->refE); });
  // Without this a target that lent a job would go on showing it instead of the new one. It
  // follows the guarded call, so a failure keeps the lent job.
  jobPtrA->lentE = nullptr;
}

void vtk_Job::createPartialResult(vtk_int64 partA, vtk_int64 partsA,
                                  vtk_Result* resultPtrA) const {
  const ebs_Job* job = current();
  if (job == nullptr) {
    throw vtk_Error("%s:\nThis job is empty.\n", jsig::kCreatePartialResult);
  }
  if (resultPtrA == nullptr) {
    throw vtk_Error("%s:\nresultPtrA == NULL\n", jsig::kCreatePartialResult);
  }
  // An empty target gets a new result of the job's result class. The null returned for a target
  // that holds something else is not examined here, since jobResult() below throws in that case.
  vtk_guard(jsig::kCreatePartialResult,
            [&] { vtk_jobs::resultTarget(*job, resultPtrA->ref()); });
  ebs_JobResult& result = resultPtrA->jobResult();
  // The result object is in place before the computation starts, so if the computation throws, a
  // formerly empty handle is left holding a result.
  vtk_guard(jsig::kCreatePartialResult,
            [&] { job->createPartialResult(partA, partsA, result); });
}

void vtk_Job::createResult(vtk_Result* resultPtrA) const {
  createPartialResult(0, 1, resultPtrA);
}

void vtk_Job::setPlugin(ebs_Object* objectPtrA) {
  // A lent job is reached through a const pointer and belongs to someone else, so it is left
  // untouched.
  if (lentE != nullptr) return;
  ebs_Job* job = vtk_jobs::jobIn(*refE);
  if (job == nullptr) return;
  vtk_guard(jsig::kSetPlugin, [&] { job->setPlugin(objectPtrA); });
}

// ---- vtk_Result

vtk_Result::vtk_Result() : refE(nullptr) {
  vtk_init();
  refE = new ebs_ObjectRef();
}

// The object is shared, not cloned, so filling or clearing through this handle acts on the
// caller's result.
vtk_Result::vtk_Result(ebs_JobResult* resultPtrA) : vtk_Result() {
  refE->ptr(ebs_ObjectPtr(resultPtrA));
}

vtk_Result::vtk_Result(const vtk_Result& resultA) : vtk_Result() {
  operator=(resultA);
}

vtk_Result::~vtk_Result() { delete refE; }

vtk_Result& vtk_Result::operator=(const vtk_Result& resultA) {
  if (this == &resultA) return *this;
  // Cloning the reference also covers an empty source, which leaves this handle empty. The swap
  // then drops a shared result without changing it.
  ebs_ObjectRef clone = vtk_guard(jsig::kResultAssign,
                                  [&] { return ebs_ObjectRef(*resultA.refE); });
  refE->swap(clone);
  return *this;
}

void vtk_Result::write(const char* fileA) const {
  // The reference is written, not the result itself, so an empty handle can be written too. Files
  // are text, while the buffer forms below use binary streams.
  vtk_guard(jsig::kResultWriteFile, [&] { refE->write(fileA, esm_IO_ASCII); });
}

vtk_int64 vtk_Result::write(unsigned char* bufferPtrA,
                            vtk_int64 bufferSizeA) const {
  return vtk_guard(jsig::kResultWriteBuffer, [&] {
    return vtk_jobs::intoBlock([&](esm_OutStream& outA) { refE->write(outA); },
                               bufferPtrA, bufferSizeA);
  });
}

int vtk_Result::write(unsigned char** bufferPtrPtrA) const {
  return jsig::writeNew(
      jsig::kResultWriteNew, [&](esm_OutStream& outA) { refE->write(outA); },
      bufferPtrPtrA);
}

// Accepts an empty reference, but frees the handle and rethrows when reading fails or the object
// is no result. fileA serves just the error message and is null for reads from a buffer.
template <class Load>
void vtk_Result::load(const char* signatureA, const char* fileA, Load loadA) {
  try {
    vtk_guard(signatureA, [&] { loadA(*refE); });
    if (!refE->empty() && vtk_jobs::resultIn(*refE) == nullptr) {
      const char* name = refE->get()->pid().nameE;
      if (fileA != nullptr) {
        throw vtk_Error("%s:\nInvalid object (%s) in file '%s'\n", signatureA,
                        name, fileA);
      }
      throw vtk_Error("%s:\nInvalid object (%s)\n", signatureA, name);
    }
  } catch (...) {
    refE->free();
    throw;
  }
}

void vtk_Result::read(const char* fileA) {
  load(jsig::kResultReadFile, fileA,
       [&](ebs_ObjectRef& refA) { refA.read(fileA); });
}

void vtk_Result::read(const void* bufferPtrA, vtk_int64 bufferSizeA) {
  load(jsig::kResultReadBuffer, nullptr, [&](ebs_ObjectRef& refA) {
    esm_InMemStream in(bufferPtrA, bufferSizeA, esm_IO_DETECT);
    refA.read(in);
  });
}

vtk_int64 vtk_Result::jobId() const {
  const ebs_JobResult* result = vtk_jobs::resultIn(*refE);
  return result != nullptr ? result->jobId() : 0;
}

bool vtk_Result::complete() const {
  const ebs_JobResult* result = vtk_jobs::resultIn(*refE);
  return result != nullptr && result->complete();
}

// Empties the result's contents, not the handle: the object stays in place and keeps its class.
void vtk_Result::clear() {
  ebs_JobResult* result = vtk_jobs::resultIn(*refE);
  if (result == nullptr) return;
  vtk_guard(jsig::kClear, [&] { result->clear(); });
}

void vtk_Result::mergeTo(vtk_Result* resultPtrA) const {
  const ebs_JobResult* result = vtk_jobs::resultIn(*refE);
  if (result == nullptr) {
    throw vtk_Error("%s:\nThis result is empty.\n", jsig::kMergeTo);
  }
  if (resultPtrA == nullptr) {
    throw vtk_Error("%s:\nresultPtrA == NULL\n", jsig::kMergeTo);
  }
  // A target holding some other kind of object raises a kernel error, which leaves here as a
  // vtk_Error. Passing this same handle as the target changes nothing.
  vtk_guard(jsig::kMergeTo,
            [&] { vtk_jobs::mergeInto(*result, *resultPtrA->refE); });
}

// Not const, unlike mergeTo, because the source result is cleared once its content has moved.
void vtk_Result::migrateTo(vtk_Result* resultPtrA) {
  ebs_JobResult* result = vtk_jobs::resultIn(*refE);
  if (result == nullptr) {
    throw vtk_Error("%s:\nThis result is empty.\n", jsig::kMigrateTo);
  }
  if (resultPtrA == nullptr) {
    throw vtk_Error("%s:\nresultPtrA == NULL\n", jsig::kMigrateTo);
  }
  vtk_guard(jsig::kMigrateTo,
            [&] { vtk_jobs::migrateInto(*result, *resultPtrA->refE); });
}

const ebs_JobResult& vtk_Result::jobResult() const {
  const ebs_JobResult* result = vtk_jobs::resultIn(*refE);
  if (result == nullptr) {
    throw vtk_Error("%s:\nResult not defined or invalid.\n",
                    jsig::kJobResultConst);
  }
  return *result;
}

// The same check as the const form, but with its own signature in the message; createPartialResult
// relies on it to refuse a target without a result.
ebs_JobResult& vtk_Result::jobResult() {
  ebs_JobResult* result = vtk_jobs::resultIn(*refE);
  if (result == nullptr) {
    throw vtk_Error("%s:\nResult not defined or invalid.\n", jsig::kJobResult);
  }
  return *result;
}
