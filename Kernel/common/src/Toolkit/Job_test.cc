/*
 * Exercises the toolkit's job, result and processor handles on a small table job, checking both
 * what they compute and the text of their errors. The fixture builds a kernel job; most tests lend
 * it to a vtk_Job, compute whole or partial results from it, and stream the handles to memory and
 * files and back. Outcomes are compared by binary bytes, job id or number of cached values. The
 * last test runs the other way: a kernel job and result enter through a processor's plug, and the
 * effect of the callback is read off the kernel result.
 */
#include "Kernel/common/src/Toolkit/Job.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Clustering/DistributedClustererJob.h"
#include "Kernel/common/src/Clustering/DistributedClustererJobResult.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Processor.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/TableJob.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using e20_testing::TableJob;
using kernel_testing::errorText;
using kernel_testing::readFile;
using kernel_testing::TempDir;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::StartsWith;
using vtk_testing::vtkErrorText;

typedef std::vector<unsigned char> Bytes;

// The write allocates the buffer and returns its size; the caller must release it with vtk_free.
// The bytes are copied out before that, so tests can compare streams by value.
Bytes written(const vtk_Job& jobA) {
  unsigned char* buffer = nullptr;
  const int size = jobA.write(&buffer);
  Bytes bytes(buffer, buffer + size);
  vtk_free(buffer);
  return bytes;
}

Bytes written(const vtk_Result& resultA) {
  unsigned char* buffer = nullptr;
  const int size = resultA.write(&buffer);
  Bytes bytes(buffer, buffer + size);
  vtk_free(buffer);
  return bytes;
}

// The cast is to a reference, so a result of another class throws std::bad_cast here instead of
// giving a count.
int64 cachedValues(const vtk_Result& resultA) {
  return dynamic_cast<const vcr_DistributedClustererJobResult&>(
             resultA.jobResult())
      .cache()
      .cachedValuesE;
}

// Builds the expected text as class name, signature, colon, line break and message. An empty textA
// leaves just the prefix, which the StartsWith checks use where the rest of the wording is left
// open.
std::string failure(const char* signatureA, const char* textA) {
  return std::string("vtk_Error ") + signatureA + ":\n" + textA;
}

// Writing an empty job is expected to fail under this accessor's signature, not under that of
// write.
const char kJobSig[] = "const ebs_Job& vtk_Job::job() const";
const char kPartialJobSig[] =
    "void createPartialJob( vtk_int64 partA, vtk_int64 partsA, vtk_Job* "
    "jobPtrA ) const";
// createResult is expected to fail under this signature as well, so whole and partial results
// share one error text.
const char kPartialResultSig[] =
    "void vtk_Job::createPartialResult( vtk_int64 partA, vtk_int64 partsA, "
    "vtk_Result* resultPtrA ) const";

// Googletest constructs a new fixture for each test, so neither the job nor the directory carries
// anything over from one test to the next.
class JobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vtk_init();
    e20_init();
  }

  // The tests rely on these six values costing 36.0 in total, and so 12.0 for one part of three.
  // Changing the list changes those numbers.
  TableJob workE{{1, 2, 3, 10, 11, 30}};
  TempDir dirE;
};

// Empty handles answer queries with neutral values (job id 0, cost -1.0, not complete) but refuse
// operations that need an object.
TEST_F(JobTest, EmptyJobsAndResults) {
  vtk_Job job;
  EXPECT_EQ(job.jobId(), 0);
  EXPECT_EQ(job.cost(), -1.0);
  const std::string undefined =
      failure(kJobSig, "Job not defined or invalid.\n");
  unsigned char block[64];
  unsigned char* buffer = nullptr;
  // All three forms of write must refuse in the same words, whether the target is a file, a
  // caller's block or a new buffer.
  EXPECT_EQ(vtkErrorText([&] { job.write(dirE.file("job").c_str()); }),
            undefined);
  EXPECT_EQ(vtkErrorText([&] { job.write(block, 64); }), undefined);
  EXPECT_EQ(vtkErrorText([&] { job.write(&buffer); }), undefined);
  // The refused write must not have stored anything through the pointer, or a caller would not
  // know whether there is a buffer to free.
  EXPECT_EQ(buffer, nullptr);
  vtk_Job target;
  vtk_Result result;
  EXPECT_EQ(vtkErrorText([&] { job.createPartialJob(0, 2, &target); }),
            failure(kPartialJobSig, "This job is empty.\n"));
  EXPECT_EQ(vtkErrorText([&] { job.createResult(&result); }),
            failure(kPartialResultSig, "This job is empty.\n"));
  e20_TableRelator plugin;
  job.setPlugin(&plugin);  // nothing to hand it to

  // An empty result writes a null reference and reads back empty.
  EXPECT_EQ(result.jobId(), 0);
  EXPECT_FALSE(result.complete());
  result.clear();
  // These bytes hold a null reference. They are used twice: a result accepts them below, while a
  // job refuses them further down.
  const Bytes empty = written(result);
  vtk_Result back;
  back.read(empty.data(), static_cast<vtk_int64>(empty.size()));
  EXPECT_TRUE(back.ref().empty());
  result.write(dirE.file("result").c_str());
  EXPECT_THAT(readFile(dirE.file("result")),
              StartsWith("ebs_ObjectRef to NULL"));
  back.read(dirE.file("result").c_str());
  EXPECT_TRUE(back.ref().empty());
  EXPECT_EQ(vtkErrorText([&] { result.mergeTo(&back); }),
            failure("void vtk_Result::mergeTo( vtk_Result* resultPtrA ) const",
                    "This result is empty.\n"));

  // A null reference read into a job is refused, and the job stays empty.
  vtk_Job lent(&workE.job());
  // The handle starts out with a lent job, so the id of 0 afterwards shows that the refused read
  // dropped it.
  EXPECT_EQ(vtkErrorText([&] {
              lent.read(empty.data(), static_cast<vtk_int64>(empty.size()));
            }),
            failure("void vtk_Job::read( const void* bufferPtrA, vtk_int64 "
                    "bufferSizeA )",
                    "Invalid object\n"));
  EXPECT_EQ(lent.jobId(), 0);
  EXPECT_EQ(
      vtkErrorText([&] { lent.read(dirE.file("result").c_str()); }),
      failure("void vtk_Job::read( const char* fileA )", "Invalid object\n"));
}

// One binary stream serves as the reference: each way of writing the job must produce it, and a
// job read back from file or memory must write it again unchanged.
TEST_F(JobTest, WriteFormsAgreeAndReadBackInEveryForm) {
  const vtk_Job job(&workE.job());
  EXPECT_EQ(job.jobId(), workE.job().jobId());
  EXPECT_EQ(job.cost(), 36.0);
  EXPECT_EQ(&job.job(), &workE.job());

  // A null pointer asks for the size alone; no buffer is handed out.
  const int size = job.write(static_cast<unsigned char**>(nullptr));
  const Bytes bytes = written(job);
  ASSERT_EQ(static_cast<int>(bytes.size()), size);
  Bytes block(bytes.size());
  EXPECT_EQ(job.write(block.data(), static_cast<vtk_int64>(block.size())),
            size);
  EXPECT_EQ(block, bytes);
  // One byte less than the stream needs must be refused. Only the start and end of the text are
  // checked, since what lies between comes from the kernel.
  EXPECT_THAT(vtkErrorText([&] { job.write(block.data(), size - 1); }),
              AllOf(StartsWith(failure("vtk_int64 vtk_Job::write( unsigned "
                                       "char* bufferPtrA, vtk_int64 "
                                       "bufferSizeA ) const",
                                       "")),
                    EndsWith("attempt to write beyond end of stream")));
  // Job files are binary, so the file must match the memory stream byte for byte. Result files are
  // text, which is why they are checked by their opening words instead.
  job.write(dirE.file("job").c_str());
  EXPECT_EQ(readFile(dirE.file("job")),
            std::string(bytes.begin(), bytes.end()));

  vtk_Job fromFile, fromMemory;
  fromFile.read(dirE.file("job").c_str());
  fromMemory.read(bytes.data(), size);
  for (const vtk_Job* back : {&fromFile, &fromMemory}) {
    EXPECT_EQ(back->jobId(), job.jobId());
    EXPECT_EQ(back->cost(), 36.0);
    EXPECT_EQ(written(*back), bytes);
  }

  // Results: buffers binary, files text; both read back.
  vtk_Result result;
  job.createResult(&result);
  EXPECT_TRUE(result.complete());
  const Bytes stored = written(result);
  result.write(dirE.file("result").c_str());
  EXPECT_THAT(readFile(dirE.file("result")),
              StartsWith("ebs_ObjectRef to vcr_DistributedClustererJobResult"));
  vtk_Result textBack, binaryBack;
  textBack.read(dirE.file("result").c_str());
  binaryBack.read(stored.data(), static_cast<vtk_int64>(stored.size()));
  // Text and binary streams cannot be compared directly, so both copies are written again in
  // binary and matched with the first stream.
  EXPECT_EQ(written(textBack), stored);
  EXPECT_EQ(written(binaryBack), stored);
  EXPECT_EQ(binaryBack.jobId(), job.jobId());
}

// A read that fails must not leave the former object behind. Each refusal is therefore tried on a
// handle that was filled just before, except where the handle is already empty from the refusal
// above it.
TEST_F(JobTest, RefusedReadsLeaveTheHandleEmpty) {
  vtk_Job job;
  const Bytes bytes = written(vtk_Job(&workE.job()));
  job.read(bytes.data(), static_cast<vtk_int64>(bytes.size()));
  // A sound stream of the wrong class: the kernel can read it, so the refusal has to come from the
  // handle's own class check, which names the class it found.
  const std::string relator =
      e20_testing::buffer(e20_TableRelator(), esm_IO_BINARY);
  EXPECT_EQ(vtkErrorText([&] {
              job.read(relator.data(), static_cast<vtk_int64>(relator.size()));
            }),
            failure("void vtk_Job::read( const void* bufferPtrA, vtk_int64 "
                    "bufferSizeA )",
                    "Invalid object (e20_TableRelator)\n"));
  EXPECT_TRUE(job.ref().empty());
  // The job is loaded again because the refusal above emptied it; otherwise the check after the
  // short read would prove nothing.
  job.read(bytes.data(), static_cast<vtk_int64>(bytes.size()));
  // Twenty bytes cut the stream short, so the failure arises while reading and not in the class
  // check. Only the signature is compared.
  EXPECT_THAT(vtkErrorText([&] { job.read(bytes.data(), 20); }),
              StartsWith(failure("void vtk_Job::read( const void* bufferPtrA, "
                                 "vtk_int64 bufferSizeA )",
                                 "")));
  EXPECT_TRUE(job.ref().empty());

  vtk_Result result;
  job.read(bytes.data(), static_cast<vtk_int64>(bytes.size()));
  job.createResult(&result);
  e20_testing::writeFile(e20_TableRelator(), dirE.file("relator"),
                         esm_IO_ASCII);
  // The message for a file quotes its name, so the expected text is put together at run time. The
  // memory form below has no such part.
  const std::string file = dirE.file("relator");
  EXPECT_EQ(
      vtkErrorText([&] { result.read(file.c_str()); }),
      failure("void vtk_Result::read( const char* fileA )",
              ("Invalid object (e20_TableRelator) in file '" + file + "'\n")
                  .c_str()));
  EXPECT_TRUE(result.ref().empty());
  EXPECT_EQ(vtkErrorText([&] {
              result.read(relator.data(),
                          static_cast<vtk_int64>(relator.size()));
            }),
            failure("void vtk_Result::read( const void* bufferPtrA, vtk_int64 "
                    "bufferSizeA )",
                    "Invalid object (e20_TableRelator)\n"));
  // The null block is refused by the kernel stream, whose own error text follows the toolkit
  // signature unchanged.
  EXPECT_EQ(vtkErrorText([&] { result.read(nullptr, 4); }),
            failure("void vtk_Result::read( const void* bufferPtrA, vtk_int64 "
                    "bufferSizeA )",
                    "ert_Error bool esm_InMemStream::open( const void* blockA, "
                    "int64 sizeA, esm_IOType ioTypeA  ): blockA is NULL"));
}

TEST_F(JobTest, CopiesPartialJobsAndPartialResults) {
  // This handle only borrows the fixture's job. Copying it clones the job, so the copy has a
  // filled reference and a different address.
  const vtk_Job lent(&workE.job());
  vtk_Job copy(lent);
  EXPECT_FALSE(copy.ref().empty());
  EXPECT_NE(&copy.job(), &workE.job());
  EXPECT_EQ(copy.jobId(), lent.jobId());
  const Bytes before = written(copy);
  // Self-assignment must keep the job; releasing the old object before copying would lose it.
  copy = copy;
  EXPECT_EQ(written(copy), before);

  // The target's job is replaced; a job may narrow itself.
  vtk_Job part;
  lent.createPartialJob(0, 2, &part);
  lent.createPartialJob(2, 3, &part);
  // The cost is 36.0 / 3 = 12.0, not 18.0, which shows that the second call started from the full
  // job and replaced the half stored before.
  EXPECT_EQ(part.cost(), 12.0);
  const auto& narrowed =
      dynamic_cast<const vcr_DistributedClustererJob&>(part.job());
  EXPECT_EQ(narrowed.jobPart(), 2);
  EXPECT_EQ(narrowed.jobParts(), 3);
  // Source and target are the same handle, so the new job must be made before the old one is let
  // go. Halving part 2 of 3 gives sixths numbered 0 to 5, and the second half of the last third is
  // number 5.
  part.createPartialJob(1, 2, &part);
  EXPECT_EQ(
      dynamic_cast<const vcr_DistributedClustererJob&>(part.job()).jobPart(),
      5);
  EXPECT_EQ(vtkErrorText([&] { lent.createPartialJob(0, 2, nullptr); }),
            failure(kPartialJobSig, "jobPtrA == NULL\n"));

  // A partial result fills the object the target holds.
  vtk_Result result;
  lent.createPartialResult(0, 2, &result);
  // The address is kept to show that the second part goes into the same result object and does not
  // replace it.
  const ebs_JobResult* held = &result.jobResult();
  EXPECT_FALSE(result.complete());
  lent.createPartialResult(1, 2, &result);
  EXPECT_EQ(&result.jobResult(), held);
  EXPECT_EQ(vtkErrorText([&] { lent.createPartialResult(0, 1, nullptr); }),
            failure(kPartialResultSig, "resultPtrA == NULL\n"));
  // Parts count from zero, so with two parts the valid numbers are 0 and 1, and 2 is the first one
  // refused.
  EXPECT_EQ(vtkErrorText([&] { lent.createPartialResult(2, 2, &result); }),
            failure(kPartialResultSig,
                    "ert_Error void vcr_DistributedClustererJob::run( int64 "
                    "partA, int64 partsA, ebs_JobResult& resultA ) "
                    "const:\npartA '2' out of range [0, 1]"));
  // Two kinds of wrong target follow. A tally result is a job result of another class and is
  // refused by the kernel job; a relator is no job result at all and already fails in jobResult().
  result.ref().create(ebs_classOf<e20_TALLY_RESULT_ID>());
  EXPECT_THAT(vtkErrorText([&] { lent.createResult(&result); }),
              EndsWith("must be 'vcr_DistributedClustererJobResult'"));
  result.ref() = e20_TableRelator();
  EXPECT_EQ(vtkErrorText([&] { lent.createResult(&result); }),
            failure("ebs_JobResult& vtk_Result::jobResult()",
                    "Result not defined or invalid.\n"));
}

// Two halves joined must equal the whole. mergeTo leaves its source intact, while migrateTo
// empties it, as the job ids of first and second show.
TEST_F(JobTest, MergeAndMigrate) {
  const vtk_Job job(&workE.job());
  vtk_Result whole, first, second;
  job.createResult(&whole);
  job.createPartialResult(0, 2, &first);
  job.createPartialResult(1, 2, &second);

  // The target starts empty, so the first merge has to give it an object before the second half
  // can join.
  vtk_Result merged;
  first.mergeTo(&merged);
  EXPECT_FALSE(merged.ref().empty());
  EXPECT_EQ(merged.jobId(), job.jobId());
  EXPECT_EQ(first.jobId(), job.jobId());
  second.migrateTo(&merged);
  EXPECT_EQ(second.jobId(), 0);
  EXPECT_TRUE(merged.complete());
  EXPECT_EQ(cachedValues(merged), cachedValues(whole));

  // Into itself nothing changes.
  merged.migrateTo(&merged);
  merged.mergeTo(&merged);
  EXPECT_EQ(merged.jobId(), job.jobId());
  EXPECT_EQ(cachedValues(merged), cachedValues(whole));
  EXPECT_EQ(vtkErrorText([&] { merged.migrateTo(nullptr); }),
            failure("void vtk_Result::migrateTo( vtk_Result* resultPtrA )",
                    "resultPtrA == NULL\n"));
  // The tally is a valid result but of a class that cannot take this merge, so the kernel's error
  // is expected behind the toolkit signature.
  vtk_Result tally;
  tally.ref().create(ebs_classOf<e20_TALLY_RESULT_ID>());
  EXPECT_THAT(
      vtkErrorText([&] { merged.mergeTo(&tally); }),
      StartsWith(failure("void vtk_Result::mergeTo( vtk_Result* "
                         "resultPtrA ) const",
                         "ert_Error void "
                         "vcr_DistributedClustererJobResult::mergeTo")));

  // A sharing handle acts on the kernel's object and leaves it alive.
  vcr_DistributedClustererJobResult kernel;
  {
    vtk_Result shared(&kernel);
    job.createResult(&shared);
    EXPECT_EQ(&shared.jobResult(), &kernel);
    vtk_Result copy(shared);
    EXPECT_NE(&copy.jobResult(), &kernel);
    shared = copy;  // drops the share
    // By now the handle has its own object, so clearing it must not reach the kernel's, which is
    // still complete below.
    shared.clear();
  }
  EXPECT_TRUE(kernel.complete());
  // A count of 1 shows that the handle gave back the reference it took.
  EXPECT_EQ(kernel.refCount(), 1);
}

// Processors over a kernel job and result as a clusterer hands them out.
class Keeping : public vtk_Processor {
 public:
  // Leaves the work to the base class. The job's reference is empty because the handle only points
  // at the kernel's job and owns no copy.
  bool process(const vtk_Job& jobA, vtk_Result* resultPtrA) const override {
    EXPECT_TRUE(jobA.ref().empty());  // lent
    return vtk_Processor::process(jobA, resultPtrA);
  }
};

class Emptying : public vtk_Processor {
 public:
  // Drops the result object and reports false, to show how both reach the kernel caller.
  bool process(const vtk_Job&, vtk_Result* resultPtrA) const override {
    resultPtrA->ref().free();
    return false;
  }
};

// Reads the bytes given into its result handle.
class Reading : public vtk_Processor {
 public:
  explicit Reading(Bytes bytesA) : bytesE(std::move(bytesA)) {}
  bool process(const vtk_Job&, vtk_Result* resultPtrA) const override {
    resultPtrA->read(bytesE.data(), static_cast<vtk_int64>(bytesE.size()));
    return true;
  }

 private:
  Bytes bytesE;
};

// One kernel result passes through all the steps, so each step starts from what the last one left;
// the order matters.
TEST_F(JobTest, ProcessorCallbackOutcomes) {
  const ebs_Job& job = workE.job();
  vcr_DistributedClustererJobResult kernel;
  Keeping keeping;
  EXPECT_TRUE(keeping.plug()->process(job, kernel));
  EXPECT_TRUE(kernel.complete());
  EXPECT_EQ(kernel.jobId(), job.jobId());

  Emptying emptying;
  EXPECT_FALSE(emptying.plug()->process(job, kernel));
  // The result was complete after the step before, so these zeros show that freeing the handle's
  // object cleared the kernel's result.
  EXPECT_EQ(kernel.jobId(), 0);
  EXPECT_EQ(kernel.cache().cachedValuesE, 0);

  // A result of the job's class read in is migrated into the kernel's.
  vtk_Result computed;
  vtk_Job(&job).createResult(&computed);
  Reading sameClass(written(computed));
  EXPECT_TRUE(sameClass.plug()->process(job, kernel));
  EXPECT_TRUE(kernel.complete());
  EXPECT_EQ(kernel.jobId(), job.jobId());

  vtk_Result tally;
  tally.ref().create(ebs_classOf<e20_TALLY_RESULT_ID>());
  Reading otherClass(written(tally));
  // The caller here is the kernel, so the mismatch arrives as an ert_Error and is caught with
  // errorText, not vtkErrorText.
  EXPECT_EQ(errorText([&] { otherClass.plug()->process(job, kernel); }),
            "ert_Error bool vtk_processorProcessCallback( void* parentA, const "
            "ebs_Job& jobA, ebs_JobResult* resultPtrA ):\nResult class id "
            "mismatch (e20_TallyResult (returned) vs. "
            "vcr_DistributedClustererJobResult (expected))\n");

  // Each processor, copies included, has its own plug bound to itself.
  Keeping copy(keeping);
  EXPECT_NE(copy.plug(), keeping.plug());
  copy = keeping;
  // Cleared first, so that a complete result can only come from the copy's own run.
  kernel.clear();
  EXPECT_TRUE(copy.plug()->process(job, kernel));
  EXPECT_TRUE(kernel.complete());
}

}  // namespace
