/*
 * Tests the job, result and processor handles against real kernel jobs built from small integer
 * tables. The death tests work on a process without the SDK started, so that its absence can be
 * tested, and start it inside a death statement where needed; the other tests start it in SetUp.
 * Small Processor subclasses are driven through their plugs, as a clusterer would do it, to cover
 * each way a callback can leave its result. Written bytes are the usual means of comparing two
 * objects.
 */
#include "face/sdk/internal/job.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Clustering/DistributedClustererJob.h"
#include "Kernel/common/src/Clustering/DistributedClustererJobResult.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Job.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/TableJob.h"
#include "face/sdk/internal/sdk.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

using e20_testing::TableJob;
using kernel_testing::TempDir;

// Builds runs of seven consecutive numbers, each run starting 10 higher than the last: i = 6 gives
// 6, i = 7 gives 10 and i = 13 gives 16.
std::vector<int32> Values(int n) {
  std::vector<int32> values;
  for (int i = 0; i < n; ++i) values.push_back(i % 7 + 10 * (i / 7));
  return values;
}

std::string Written(const Job& job) {
  std::string text;
  job.Write(&text);
  return text;
}

std::string Written(const Result& result) {
  std::string text;
  result.Write(&text);
  return text;
}

// A tally is a genuine job result, so it passes the class check on reading, but it is not the
// class that the clusterer's job fills.
std::string TallyBytes() {
  e20_TallyResult tally;
  return e20_testing::buffer(tally, esm_IO_BINARY);
}

// Death tests run before the others, while the process has not started the
// SDK; their statements start it themselves.
class JobDeathTest : public ::testing::Test {
 protected:
  // InitSdk is left out on purpose, as the first death tests expect the message about the missing
  // call.
  void SetUp() override {
    vtk_init();
    e20_init();
  }
  // Six values give a job of cost 36, the square of their number; the shares in the tests below
  // are measured against that.
  TableJob work_{{1, 2, 3, 10, 11, 30}};
};

class JobTest : public JobDeathTest {
 protected:
  void SetUp() override {
    JobDeathTest::SetUp();
    InitSdk();
  }
  TempDir dir_;
};

TEST_F(JobDeathTest, BrokenPreconditionsEndTheProcess) {
  Job job;
  EXPECT_DEATH(job.Read("no such file"),
               "SDK was not initialized! Call 'InitSdk' once\\.");
  Result result;
  EXPECT_DEATH(result.Read(nullptr, 0),
               "SDK was not initialized! Call 'InitSdk' once\\.");
  unsigned char block[8];
  EXPECT_DEATH(job.Write(block, 8), "Job not defined or invalid\\.");
  // The job is passed as its own target because the null check on the target comes before the
  // check for an empty job.
  EXPECT_DEATH(job.CreatePartialJob(0, 2, &job), "This job is empty\\.");
  EXPECT_DEATH(job.CreateResult(&result), "This job is empty\\.");
  EXPECT_DEATH(result.MergeTo(&result), "This result is empty\\.");

  const Job lent(&work_.job());
  EXPECT_DEATH(lent.CreatePartialJob(0, 2, nullptr), "job_ptr != nullptr");
  EXPECT_DEATH(lent.CreatePartialResult(0, 2, nullptr),
               "result_ptr != nullptr");
  // Writing works before InitSdk, so the bytes can be made in the test process itself.
  const std::string bytes = Written(lent);
  // The block is one byte shorter than the stream, the smallest shortage that must be caught.
  EXPECT_DEATH(lent.Write(reinterpret_cast<unsigned char*>(
                              std::string(bytes.size() - 1, ' ').data()),
                          static_cast<int>(bytes.size()) - 1),
               "attempt to write beyond end of stream");
  const std::string relator =
      e20_testing::buffer(e20_TableRelator(), esm_IO_BINARY);
  // A death statement runs in a child process, so InitSdk is called there to get past the first
  // check and leaves the parent process unstarted.
  EXPECT_DEATH(
      {
        InitSdk();
        job.Read(relator);
      },
      "Incorrect object loaded: e20_TableRelator");
  EXPECT_DEATH(
      {
        InitSdk();
        result.Read(relator);
      },
      "Incorrect object loaded: e20_TableRelator");
  // With two parts the valid shares are 0 and 1, so 2 is the first one out of range. The kernel
  // raises this error and the guard turns it into a fatal end.
  EXPECT_DEATH(lent.CreatePartialResult(2, 2, &result),
               "partA '2' out of range \\[0, 1\\]");
}

// Processors over a kernel job and result as a clusterer hands them out.
class Keeping : public Processor {
 public:
  // Leaves the kernel's own object in the handle, so settling has nothing to carry over.
  bool Process(const Job& job, Result* result) const override {
    return Processor::Process(job, result);
  }
};

class Emptying : public Processor {
 public:
  // The assignment detaches the handle from the kernel's result without clearing it; the clearing
  // is left to the callback. Returning false also shows that the answer is passed through.
  bool Process(const Job&, Result* result) const override {
    *result = Result();
    return false;
  }
};

class Reading : public Processor {
 public:
  explicit Reading(std::string bytes) : bytes_(std::move(bytes)) {}
  bool Process(const Job&, Result* result) const override {
    // Puts a separately loaded object into the handle, which must then be migrated or rejected
    // according to its class.
    result->Read(bytes_);
    return true;
  }

 private:
  std::string bytes_;
};

TEST_F(JobDeathTest, AResultOfAnotherClassEndsTheProcess) {
  vcr_DistributedClustererJobResult kernel;
  Reading other(TallyBytes());
  EXPECT_DEATH(
      {
        InitSdk();
        other.Plug()->process(work_.job(), kernel);
      },
      "Result class id mismatch\\.");
}

TEST_F(JobTest, EmptyJobsAndResults) {
  Job job;
  EXPECT_EQ(job.JobId(), 0);
  EXPECT_EQ(job.Cost(), -1.0);
  EXPECT_EQ(job.InternalJob(), nullptr);
  Result result;
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(result.JobId(), 0);
  EXPECT_FALSE(result.Complete());
  result.Clear();
  const std::string empty = Written(result);
  Result back(Result{});
  back.Read(empty);
  EXPECT_TRUE(back.empty());
  // A null reference read into a job leaves it empty.
  Job lent(&work_.job());
  // Starts from a lending handle to show that a read drops the lent job even when nothing replaces
  // it.
  lent.Read(empty.data(), static_cast<int>(empty.size()));
  EXPECT_EQ(lent.InternalJob(), nullptr);
  EXPECT_EQ(lent.JobId(), 0);
}

TEST_F(JobTest, WriteFormsAgreeAndBothLayersReadThem) {
  // Large enough for the stream to take several memory blocks.
  const TableJob big(Values(300));
  const Job job(&big.job());
  // The cost is again the square of the number of values: 300 times 300.
  EXPECT_EQ(job.Cost(), 90000.0);
  // The cast picks the allocating overload; a bare nullptr would be ambiguous among the pointer
  // forms of Write.
  const int size = job.Write(static_cast<unsigned char**>(nullptr));
  ASSERT_GT(size, 3 * 4096);
  unsigned char* buffer = nullptr;
  ASSERT_EQ(job.Write(&buffer), size);
  const std::string allocated(reinterpret_cast<char*>(buffer), size);
  MemFree(buffer);
  std::string block(size, '\0');
  EXPECT_EQ(job.Write(reinterpret_cast<unsigned char*>(&block[0]), size), size);
  EXPECT_EQ(Written(job), allocated);
  EXPECT_EQ(block, allocated);

  // SDK files are binary; the toolkit reads them, and the SDK reads the
  // toolkit's text result files.
  const std::string jobFile = dir_.file("job"),
                    resultFile = dir_.file("result");
  job.Write(jobFile.c_str());
  vtk_Job toolkitJob;
  toolkitJob.read(jobFile.c_str());
  EXPECT_EQ(toolkitJob.jobId(), job.JobId());
  vtk_Result toolkitResult;
  toolkitJob.createResult(&toolkitResult);
  toolkitResult.write(resultFile.c_str());
  Result result;
  // This file comes from the toolkit, and is overwritten below by the SDK's binary form of the
  // same result. Equal bytes at the end show that nothing was lost in either direction.
  result.Read(resultFile.c_str());
  EXPECT_TRUE(result.Complete());
  EXPECT_EQ(result.JobId(), job.JobId());
  const std::string stored = Written(result);
  result.Write(resultFile.c_str());
  toolkitResult.read(resultFile.c_str());
  unsigned char* toolkitBytes = nullptr;
  const int toolkitSize = toolkitResult.write(&toolkitBytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(toolkitBytes), toolkitSize),
            stored);
  // The toolkit allocated this block, so its own function releases it, not MemFree.
  vtk_free(toolkitBytes);

  Job back;
  back.Read(allocated);
  EXPECT_EQ(Written(back), allocated);
  back.Read(jobFile.c_str());
  EXPECT_EQ(Written(back), allocated);
}

TEST_F(JobTest, CopiesPartialJobsMergesAndMigrates) {
  const Job lent(&work_.job());
  Job copy(lent);
  ASSERT_NE(copy.InternalJob(), nullptr);
  EXPECT_NE(copy.InternalJob(), &work_.job());
  const std::string before = Written(copy);
  // Self-assignment must leave the clone in place with the same contents.
  copy = copy;
  EXPECT_EQ(Written(copy), before);

  Job part;
  lent.CreatePartialJob(0, 2, &part);
  // The second call replaces the share from the first: the cost is a third of 36, which is 12, and
  // the part number is 2.
  lent.CreatePartialJob(2, 3, &part);
  EXPECT_EQ(part.Cost(), 12.0);
  EXPECT_EQ(dynamic_cast<const vcr_DistributedClustererJob*>(part.InternalJob())
                ->jobPart(),
            2);

  Result first, second, merged;
  lent.CreatePartialResult(0, 2, &first);
  const ebs_JobResult* held = first.JobResult();
  // Computing the same share again must fill the object already held, so the pointer taken before
  // stays the same.
  lent.CreatePartialResult(0, 2, &first);
  EXPECT_EQ(first.JobResult(), held);
  part.CreateResult(&second);  // a third of the job, not half
  // This supplies the half that first lacks: shares 0 and 1 of 2 together make merged complete.
  lent.CreatePartialResult(1, 2, &second);
  first.MergeTo(&merged);
  EXPECT_FALSE(merged.empty());
  EXPECT_EQ(merged.JobId(), lent.JobId());
  EXPECT_EQ(first.JobId(), lent.JobId());
  // Merging above left the source with its job id; migrating clears it, hence the id of 0
  // afterwards.
  second.MigrateTo(&merged);
  EXPECT_EQ(second.JobId(), 0);
  EXPECT_TRUE(merged.Complete());
  // Migrating a result into itself must not clear it, although the source is normally emptied.
  merged.MigrateTo(&merged);
  EXPECT_TRUE(merged.Complete());
}

TEST_F(JobTest, ProcessorCallbackOutcomes) {
  const ebs_Job& job = work_.job();
  vcr_DistributedClustererJobResult kernel;
  Keeping keeping;
  EXPECT_TRUE(keeping.Plug()->process(job, kernel));
  EXPECT_TRUE(kernel.complete());
  EXPECT_EQ(kernel.jobId(), job.jobId());

  Emptying emptying;
  // The kernel result is complete from the previous step, so the zero id and the empty cache prove
  // that the callback cleared it.
  EXPECT_FALSE(emptying.Plug()->process(job, kernel));
  EXPECT_EQ(kernel.jobId(), 0);
  EXPECT_EQ(kernel.cache().cachedValuesE, 0);

  Result computed;
  Job(&job).CreateResult(&computed);
  Reading same(Written(computed));
  // The kernel result was emptied just before, so its completeness can only come from the object
  // that was read and migrated.
  EXPECT_TRUE(same.Plug()->process(job, kernel));
  EXPECT_TRUE(kernel.complete());
  EXPECT_EQ(kernel.jobId(), job.jobId());

  Keeping copy(keeping);
  EXPECT_NE(copy.Plug(), keeping.Plug());
  copy = keeping;
  // Clearing first makes the completeness below the work of the copy's own plug, after an
  // assignment that should not have changed it.
  kernel.clear();
  EXPECT_TRUE(copy.Plug()->process(job, kernel));
  EXPECT_TRUE(kernel.complete());
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
