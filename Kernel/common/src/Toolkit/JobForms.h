#ifndef KERNEL_COMMON_SRC_TOOLKIT_JOBFORMS_H_
#define KERNEL_COMMON_SRC_TOOLKIT_JOBFORMS_H_

#include <functional>
#include <string>

#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/OutMemStream.h"

// What the toolkit's and the face SDK's job, result and processor handles
// do with the kernel's jobs and results, once for both layers. Kernel
// errors pass through as ert_Error; each layer checks its own
// preconditions first and reports failures its own way.
namespace vtk_jobs {

// Writes one stored form (a job itself, or a result's reference).
typedef std::function<void(esm_OutStream&)> Writer;

// The job a reference holds, null when it holds none (or another object).
ebs_Job* jobIn(const ebs_ObjectRef& refA);
// The result a reference holds, null when it holds none (or another object).
ebs_JobResult* resultIn(const ebs_ObjectRef& refA);

// writerA into the caller's block of capacityA bytes, binary; the bytes
// written. A block too small fails with the stream's bounds error.
int64 intoBlock(const Writer& writerA, unsigned char* blockA, int64 capacityA);

// writerA into a growing binary stream, which takeA then reads; returns the
// stream's size.
int64 grown(const Writer& writerA,
            const std::function<void(const esm_OutMemStream&)>& takeA);

// The stream's bytes, block by block, into *textA (replaced).
void appendBlocks(const esm_OutMemStream& outA, std::string* textA);

// targetA's reference comes to hold a new job of jobA's class that jobA
// narrowed to share partA of partsA of its own share. The new job is made
// apart and put in place only once made, so the target may be the job's
// own holder; a failed narrowing leaves the target as it was.
void partialJob(const ebs_Job& jobA, int64 partA, int64 partsA,
                ebs_ObjectRef& targetA);

// The result object of targetA, made of jobA's result class first when
// targetA is empty; null when targetA holds no result.
ebs_JobResult* resultTarget(const ebs_Job& jobA, ebs_ObjectRef& targetA);

// sourceA merged (or migrated, which clears it afterwards) into the result
// of targetA, made of sourceA's class first when targetA is empty. Merging
// or migrating a result into itself changes nothing.
void mergeInto(const ebs_JobResult& sourceA, ebs_ObjectRef& targetA);
void migrateInto(ebs_JobResult& sourceA, ebs_ObjectRef& targetA);

// What a processor callback does once the caller's process returned, given
// the reference of the result handle it made over the kernel's result.
enum Settled {
  kFilledInPlace,  // the handle still holds the kernel's result
  kCleared,        // the caller emptied the handle: the kernel's is cleared
  kMigrated,       // another result of the same class, migrated in
  kClassMismatch,  // another class: nothing was done
};
Settled settle(const ebs_ObjectRef& handleA, ebs_JobResult& kernelA);

}  // namespace vtk_jobs

#endif  // KERNEL_COMMON_SRC_TOOLKIT_JOBFORMS_H_
