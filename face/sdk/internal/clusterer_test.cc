/*
 * Runs the clusterer handle over fourteen plug-in templates and checks its results, its settings
 * and the messages it dies with. Kernel clusterers are serialised and loaded through the handle;
 * SetUp turns kValues into templates, Records wraps them, a cluster operation fills the out fields
 * and OutsOf extracts these for comparison. Four small processors stand in for external workers
 * that succeed, decline, or hand back an unusable result. The plain fixture leaves the SDK
 * unstarted, which the first death test depends on, while the derived one calls InitSdk for tests
 * that run in the process itself.
 */
#include "face/sdk/internal/clusterer.h"

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Clustering/Clusterer.h"
#include "Kernel/common/src/Clustering/DistributedClusterer.h"
#include "Kernel/common/src/FaceRecognition/SowGrowClusterer.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Clusterer.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/TableJob.h"
#include "Kernel/common/src/VisualCue/CueInfo.h"
#include "face/sdk/internal/job.h"
#include "face/sdk/internal/relator.h"
#include "face/sdk/internal/sdk.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

using kernel_testing::TempDir;

typedef std::vector<std::vector<uint32>> Templates;
typedef std::vector<std::pair<long long, float>> Outs;

// Parallel to kInIds, fourteen entries each: entry i gives template i its value and its in cluster
// id. Value 3 occurs twice, at 2 and 13, and 900 at 11 has no close neighbour. A value added here
// needs an id there, since Records indexes kInIds by template.
const std::vector<int32> kValues = {1,   2,   3,   40,  41,  100,  200,
                                    201, 202, 500, 501, 900, 1000, 3};
const std::vector<long long> kInIds = {0, 0, 0, 5, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0};

// Goes through the memory-buffer Load, so each use also covers a binary round trip of the object.
void Load(Clusterer& clusterer, const ebs_Object& object) {
  const std::string bytes = e20_testing::buffer(object, esm_IO_BINARY);
  clusterer.Load(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// The records point into templates, which must outlive them and stay unchanged.
std::vector<ClusterInfo> Records(const Templates& templates) {
  std::vector<ClusterInfo> infos(templates.size());
  for (size_t i = 0; i < infos.size(); ++i) {
    infos[i].template_ptr = templates[i].data();
    infos[i].in_cluster_id = kInIds[i];
    // 777 and 9 are marks no expected result contains, so an out field that an operation failed to
    // write shows up in the comparisons.
    infos[i].out_cluster_id = 777;
    infos[i].out_confidence = 9.0f;
  }
  return infos;
}

Outs OutsOf(const std::vector<ClusterInfo>& infos) {
  Outs o;
  for (const auto& i : infos)
    o.emplace_back(i.out_cluster_id, i.out_confidence);
  return o;
}

// Splits the lent job into three partial jobs that go through strings, are
// read back, get the plug-in again, are computed, and whose results merge
// back in shuffled order.
class Splitting : public Processor {
 public:
  explicit Splitting(ebs_Object* plugin) : plugin_(plugin) {}
  bool Process(const Job& job, Result* result) const override {
    // Process is const, hence the mutable counter.
    ++calls_;
    std::vector<std::string> results;
    // Each part lives only for its own turn; what survives is the byte string of its result, as if
    // the work had been done elsewhere.
    for (int p = 0; p < 3; ++p) {
      Job part;
      job.CreatePartialJob(p, 3, &part);
      std::string shipped;
      part.Write(&shipped);
      Job there;
      there.Read(shipped);
      there.SetPlugin(plugin_);
      Result computed;
      there.CreateResult(&computed);
      results.emplace_back();
      computed.Write(&results.back());
    }
    // The fixed seed repeats the same order on each run with a given library; equal results then
    // show that merging does not depend on part order.
    std::shuffle(results.begin(), results.end(), std::mt19937(7));
    for (const auto& bytes : results) {
      Result back;
      back.Read(bytes);
      back.MergeTo(result);
    }
    return true;
  }
  mutable int calls_ = 0;

 private:
  ebs_Object* plugin_;
};

class Declining : public Processor {
 public:
  // Leaves the result untouched and returns false, which CreateClusters reports as -1.
  bool Process(const Job&, Result*) const override { return false; }
};

class Emptying : public Processor {
 public:
  bool Process(const Job& job, Result* result) const override {
    // A proper result is computed and then replaced by an empty one, yet success is returned. The
    // clusterer has to notice by the job id, which reads 0 in the expected message.
    job.CreateResult(result);
    *result = Result();
    return true;
  }
};

class OtherClass : public Processor {
 public:
  bool Process(const Job&, Result* result) const override {
    // Fills the result with an object of a class that does not belong to the job, to reach the
    // class id check.
    result->Read(e20_testing::buffer(e20_TallyResult(), esm_IO_BINARY));
    return true;
  }
};

// Death tests run before the others, while the process has not started the
// SDK; their statements start it themselves.
class ClustererDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // InitSdk is left out on purpose of the fixture: the first death test expects the message for
    // an SDK that was not started.
    vtk_init();
    e20_init();
    e20_testing::attachHost(plugin_);
    relator_.SetPlugin(&plugin_);
    for (int32 v : kValues)
      templates_.push_back(e20_testing::pluginTemplate(v));
  }
  int Size() const { return static_cast<int>(templates_.size()); }

  // Declared before relator_, which is given its address, so it is destroyed last.
  vcv_RelatorPluginRelator plugin_;
  Relator relator_;
  Templates templates_;
};

class ClustererTest : public ClustererDeathTest {
 protected:
  void SetUp() override {
    ClustererDeathTest::SetUp();
    InitSdk();
  }
  TempDir dir_;
};

TEST_F(ClustererDeathTest, LoadsAndRecordChecks) {
  Clusterer clusterer;
  // A death statement runs in a child process, so nothing it does reaches this one. The SDK stays
  // unstarted and the clusterer unloaded here, which is why the later blocks repeat InitSdk and
  // Load.
  EXPECT_DEATH(Load(clusterer, vcr_Clusterer()),
               "SDK was not initialized! Call 'InitSdk' once\\.");
  EXPECT_DEATH(clusterer.GetThreads(), "Clusterer was not loaded");
  // The stream form of a null reference. With no object there is no class to name, so the expected
  // message ends right after the colon.
  const std::string null = "ebs_ObjectRef to NULL ";
  EXPECT_DEATH(
      {
        InitSdk();
        clusterer.Load(null.data(), static_cast<unsigned>(null.size()));
      },
      "Incorrect object loaded: \n");
  EXPECT_DEATH(
      {
        InitSdk();
        Load(clusterer, e20_TableRelator());
      },
      "Incorrect object loaded: e20_TableRelator");

  // The SDK loads a clusterer without the cue-info operations; they refuse.
  std::vector<ClusterInfo> infos = Records(templates_);
  EXPECT_DEATH(
      {
        InitSdk();
        Load(clusterer, vfr_SowGrowClusterer());
        clusterer.CreateClusters(relator_, 0.4f, Size(), infos.data());
      },
      "This function is not supported by the current clusterer module "
      "\\(vfr_SowGrowClusterer\\)");

  EXPECT_DEATH(
      {
        InitSdk();
        Load(clusterer, vcr_Clusterer());
        clusterer.CreateClusters(Relator(), 0.4f, Size(), infos.data());
      },
      "Relator was not loaded");
  // Record 4 is spoiled while the ones before it stay valid, so the check has to go past the first
  // record.
  infos[4].template_ptr = nullptr;
  EXPECT_DEATH(
      {
        InitSdk();
        Load(clusterer, vcr_Clusterer());
        clusterer.AssignClusters(relator_, 0.4f, Size(), infos.data());
      },
      "Template pointer is NULL");
  // Must stay alive as long as infos[4] points at it, which includes the checks below.
  const std::vector<uint32> bad = e20_testing::broken(templates_[4]);
  infos[4].template_ptr = bad.data();
  EXPECT_DEATH(infos[4].CheckConsistency(), "Template is corrupt");
  EXPECT_DEATH(clusterer.CheckConsistency(2, nullptr), "info_arr != nullptr");
  EXPECT_DEATH(
      {
        InitSdk();
        Load(clusterer, vcr_Clusterer());
        clusterer.MergeClusters(relator_, 0.4f, -2, infos.data());
      },
      "Invalid number of records: -2");
}

TEST_F(ClustererDeathTest, SettingsAndProcessorOutcomes) {
  Clusterer clusterer;
  EXPECT_DEATH(
      {
        InitSdk();
        Load(clusterer, vcr_DistributedClusterer());
        clusterer.SetMemoryLimit(0);
      },
      "Specifying a memory limit is not supported in "
      "vcr_DistributedClusterer\\.");
  EXPECT_DEATH(
      {
        InitSdk();
        Load(clusterer, vcr_DistributedClusterer());
        clusterer.SetProcessorPlug(&plugin_);
      },
      "Invalid Processor vcv_RelatorPluginRelator");
  // Even null, which would only remove a processor, is refused by a clusterer without external
  // processing.
  EXPECT_DEATH(
      {
        InitSdk();
        Load(clusterer, vcr_Clusterer());
        clusterer.SetProcessor(nullptr);
      },
      "does not support external processing");
  std::vector<ClusterInfo> infos = Records(templates_);
  OtherClass other;
  EXPECT_DEATH(
      {
        InitSdk();
        Load(clusterer, vcr_DistributedClusterer());
        clusterer.SetProcessor(&other);
        clusterer.CreateClusters(relator_, 0.4f, Size(), infos.data());
      },
      "Result class id mismatch\\.");
  Emptying emptying;
  EXPECT_DEATH(
      {
        InitSdk();
        Load(clusterer, vcr_DistributedClusterer());
        clusterer.SetProcessor(&emptying);
        clusterer.CreateClusters(relator_, 0.4f, Size(), infos.data());
      },
      "job ids differ \\(0 vs\\. ");
}

TEST_F(ClustererTest, ProcessorsTakeOverTheWork) {
  Clusterer clusterer;
  Load(clusterer, vcr_DistributedClusterer());
  EXPECT_TRUE(clusterer.SupportsProcessor());
  // The baseline: no processor is set, so the clusterer does the work itself. Every later run is
  // held against it.
  std::vector<ClusterInfo> inline_ = Records(templates_);
  const int expected =
      clusterer.CreateClusters(relator_, 0.4f, Size(), inline_.data());
  // More than one cluster is needed for the comparisons below to tell good results from trivial
  // ones.
  EXPECT_GT(expected, 1);
  // Record 11 has value 900; its nearest neighbour, 1000, is 100 away.
  EXPECT_EQ(inline_[11].out_cluster_id, 0);  // a loner

  // The toolkit's handle gives the same.
  vtk_Clusterer toolkit;
  const std::string bytes =
      e20_testing::buffer(vcr_DistributedClusterer(), esm_IO_BINARY);
  toolkit.read(bytes.data(), static_cast<unsigned>(bytes.size()));
  vtk_Relator toolkitRelator;
  toolkitRelator.setPlugin(&plugin_);
  std::vector<vtk_ClusterInfo> toolkitInfos(templates_.size());
  for (size_t i = 0; i < templates_.size(); ++i) {
    toolkitInfos[i].templatePtr = templates_[i].data();
    toolkitInfos[i].inClusterId = kInIds[i];
  }
  EXPECT_EQ(
      toolkit.createClusters(toolkitRelator, 0.4f, Size(), toolkitInfos.data()),
      expected);
  for (size_t i = 0; i < templates_.size(); ++i) {
    EXPECT_EQ(toolkitInfos[i].outClusterId, inline_[i].out_cluster_id);
    EXPECT_EQ(toolkitInfos[i].outConfidence, inline_[i].out_confidence);
  }

  Splitting splitting(&plugin_);
  clusterer.SetProcessor(&splitting);
  std::vector<ClusterInfo> split = Records(templates_);
  EXPECT_EQ(clusterer.CreateClusters(relator_, 0.4f, Size(), split.data()),
            expected);
  // One operation lends one job, however many parts the processor cuts it into.
  EXPECT_EQ(splitting.calls_, 1);
  EXPECT_EQ(OutsOf(split), OutsOf(inline_));

  Declining declining;
  clusterer.SetProcessor(&declining);
  std::vector<ClusterInfo> declined = Records(templates_);
  EXPECT_EQ(clusterer.CreateClusters(relator_, 0.4f, Size(), declined.data()),
            -1);
  // After a declined job the out fields repeat the input: record 3 gets id 5 with confidence 1,
  // the others 0 and 0. The marks 777 and 9 are gone, so the records were still written.
  for (size_t i = 0; i < declined.size(); ++i) {
    EXPECT_EQ(declined[i].out_cluster_id, kInIds[i]);
    EXPECT_EQ(declined[i].out_confidence, kInIds[i] != 0 ? 1.0f : 0.0f);
  }

  // Null removes the processor; a copy clones the clusterer.
  clusterer.SetProcessor(nullptr);
  Clusterer copy;
  copy.CopyFrom(clusterer);
  std::vector<ClusterInfo> again = Records(templates_);
  EXPECT_EQ(copy.CreateClusters(relator_, 0.4f, Size(), again.data()),
            expected);
  EXPECT_EQ(OutsOf(again), OutsOf(inline_));
  // Zero records may come with a null array, whereas a null array with a size of 2 dies in the
  // first death test.
  EXPECT_EQ(copy.CreateClusters(relator_, 0.4f, 0, nullptr),
            clusterer.CreateClusters(relator_, 0.4f, 0, nullptr));
}

TEST_F(ClustererTest, SettingsFilesAndRecordCopies) {
  Clusterer clusterer;
  const std::string file = dir_.file("clusterer");
  // Written as text, so loading by file name is covered in the other stream format.
  e20_testing::writeFile(vcr_Clusterer(), file, esm_IO_ASCII);
  clusterer.Load(file.c_str());
  clusterer.SetThreads(2);
  clusterer.SetMemoryLimit(4096);
  clusterer.SetMinEfficiency(0.5f);
  EXPECT_EQ(clusterer.GetThreads(), 2);
  EXPECT_EQ(clusterer.GetMemoryLimit(), 4096);
  EXPECT_EQ(clusterer.GetMinEfficiency(), 0.5f);
  EXPECT_FALSE(clusterer.SupportsProcessor());
  // Copying a handle onto itself must keep its clusterer and settings; the thread count of 2 would
  // be lost if the old one were released first.
  clusterer.CopyFrom(clusterer);
  EXPECT_EQ(clusterer.GetThreads(), 2);

  ClusterInfo info;
  EXPECT_EQ(info.template_ptr, nullptr);
  EXPECT_EQ(info.in_cluster_id + info.out_cluster_id, 0);
  info.template_ptr = templates_[0].data();
  info.in_cluster_id = 4;
  info.in_repel_id = 5;
  info.in_attract_id = 6;
  EXPECT_TRUE(info.CheckConsistency());
  ClusterInfo copy;
  EXPECT_EQ(&copy.CopyFrom(info), &copy);
  EXPECT_EQ(copy.in_attract_id, 6);
  evc_CueInfo kernel;
  // The kernel record's cue pointer must come through as null although copy has a template:
  // linking the cue is left to the caller.
  CopyInputInfo(&copy, &kernel);
  EXPECT_EQ(kernel.cuePtrE, nullptr);
  EXPECT_EQ(kernel.inClusterIdE, 4);
  EXPECT_EQ(kernel.inRepelIdE, 5);
  EXPECT_EQ(kernel.inAttractIdE, 6);
  kernel.outClusterIdE = 8;
  // 0.75 is exact in binary, so comparing floats for equality holds.
  kernel.outConfidenceE = 0.75f;
  CopyOutputInfo(&kernel, &copy);
  EXPECT_EQ(copy.out_cluster_id, 8);
  EXPECT_EQ(copy.out_confidence, 0.75f);
  EXPECT_EQ(copy.in_cluster_id, 4);
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
