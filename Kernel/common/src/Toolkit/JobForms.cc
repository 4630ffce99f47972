/*
 * Finds jobs and results behind object references and writes, narrows, merges and settles them for
 * the handle classes. Empty targets are first given an object of the class the source calls for.
 * Partial jobs are built apart and swapped in when complete, while merges work directly on the
 * target's result.
 */
#include "Kernel/common/src/Toolkit/JobForms.h"

#include <algorithm>

#include "Kernel/common/src/Basic/ClassRegistry.h"

namespace vtk_jobs {

// An empty reference and an object of another class both give null, so callers that must tell them
// apart test the reference themselves.
ebs_Job* jobIn(const ebs_ObjectRef& refA) {
  ebs_Object* object = refA.get();
  return object != nullptr && object->is(ebs_JOB_ID)
             ? dynamic_cast<ebs_Job*>(object)
             : nullptr;
}

ebs_JobResult* resultIn(const ebs_ObjectRef& refA) {
  ebs_Object* object = refA.get();
  return object != nullptr && object->is(ebs_JOB_RESULT_ID)
             ? dynamic_cast<ebs_JobResult*>(object)
             : nullptr;
}

int64 intoBlock(const Writer& writerA, unsigned char* blockA, int64 capacityA) {
  esm_OutMemStream out(blockA, capacityA, esm_IO_BINARY);
  writerA(out);
  return out.size();
}

int64 grown(const Writer& writerA,
            const std::function<void(const esm_OutMemStream&)>& takeA) {
  esm_OutMemStream out(esm_IO_BINARY);
  writerA(out);
  // The stream dies when this function returns, so takeA must copy whatever it wants to keep.
  takeA(out);
  return out.size();
}

void appendBlocks(const esm_OutMemStream& outA, std::string* textA) {
  textA->clear();
  int64 due = outA.size();
  textA->reserve(static_cast<size_t>(due));
  // The last block is filled only as far as the stream got: each block
  // gives at most the bytes still due.
  for (int32 i = 0; i < outA.blocks() && due > 0; ++i) {
    // With two blocks of 100 bytes and a stream of 150, the first gives 100 and the second
    // min(100, 50) = 50.
    const int64 n = std::min(outA.blockSize(i), due);
    textA->append(reinterpret_cast<const char*>(outA.blockPtr(i)),
                  static_cast<size_t>(n));
    due -= n;
  }
}

void partialJob(const ebs_Job& jobA, int64 partA, int64 partsA,
                ebs_ObjectRef& targetA) {
  ebs_ObjectRef made;
  made.create(jobA.pid());
  ebs_Job* part = jobIn(made);
  if (part == nullptr) {
    throw ert_Error("void vtk_jobs::partialJob( .... ):\n'%s' made no job\n",
                    jobA.pid().nameE);
  }
  jobA.createPartialJob(partA, partsA, *part);
  // The target's former content goes into made and is released on return, after jobA was last
  // used.
  targetA.swap(made);
}

ebs_JobResult* resultTarget(const ebs_Job& jobA, ebs_ObjectRef& targetA) {
  // Just an empty target is filled; an object of another class is kept and shows up as a null
  // return.
  if (targetA.empty()) targetA.create(jobA.resultPid());
  return resultIn(targetA);
}

namespace {

// Fails with a kernel error when the target holds something other than a result, and leaves that
// object in place.
ebs_JobResult& mergeTarget(const ebs_JobResult& sourceA,
                           ebs_ObjectRef& targetA) {
  if (targetA.empty()) targetA.create(sourceA.pid());
  ebs_JobResult* target = resultIn(targetA);
  if (target == nullptr) {
    throw ert_Error(
        "void vtk_jobs::mergeInto( .... ):\nthe target holds '%s', no "
        "result\n",
        targetA.get()->pid().nameE);
  }
  return *target;
}

}  // namespace

void mergeInto(const ebs_JobResult& sourceA, ebs_ObjectRef& targetA) {
  ebs_JobResult& target = mergeTarget(sourceA, targetA);
  if (&target == &sourceA) return;
  sourceA.mergeTo(target);
}

void migrateInto(ebs_JobResult& sourceA, ebs_ObjectRef& targetA) {
  ebs_JobResult& target = mergeTarget(sourceA, targetA);
  // Migrating into itself would clear what it just kept.
  if (&target == &sourceA) return;
  sourceA.migrateTo(target);
}

Settled settle(const ebs_ObjectRef& handleA, ebs_JobResult& kernelA) {
  ebs_Object* held = handleA.get();
  if (held == nullptr) {
    kernelA.clear();
    return kCleared;
  }
  // Must precede the class test: the same object has the same class and would otherwise be
  // migrated into itself.
  if (held == &kernelA) return kFilledInPlace;
  // Compares class ids for equality, so a result of a derived class counts as a mismatch too.
  if (held->pid().idE != kernelA.pid().idE) return kClassMismatch;
  // Of the kernel result's class, so a result.
  dynamic_cast<ebs_JobResult&>(*held).migrateTo(kernelA);
  return kMigrated;
}

}  // namespace vtk_jobs
