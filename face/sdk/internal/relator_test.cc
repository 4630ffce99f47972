/*
 * Holds the relator handle to the results of the kernel classes and of the toolkit handle.
 * Templates are made from whole numbers by tableTemplate; relators are streamed to bytes and read
 * back through Load, and TableOf then reaches the table relator in the handle so that its fields
 * can be inspected. One fixture leaves the SDK unstarted for tests that expect a fatal end, the
 * other calls InitSdk for tests of results. A death statement runs in a child process, so a
 * relator loaded inside one is not loaded for the statements after it.
 */
#include "face/sdk/internal/relator.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/FaceRecognition/StdClusterRelator.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "Kernel/common/src/VisualCue/testing/Templates.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "base/logging.h"
#include "base/logging_testing.h"
#include "face/sdk/internal/sdk.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

using e20_testing::broken;
using e20_testing::pointers;
using e20_testing::tableTemplate;
using kernel_testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Owns the words the comparisons read. The lists made by pointers hold addresses inside these
// vectors, so a Templates value has to outlive its list and stay unchanged meanwhile.
typedef std::vector<std::vector<uint32>> Templates;

Templates tables(const std::vector<int32>& valuesA) {
  Templates out;
  for (int32 v : valuesA) out.push_back(tableTemplate(v));
  return out;
}

// Passes the object through its stored form, so the handle works with what was read back and not
// with the object itself. Fields a test looks for later, such as formatIdE or throwsE, must be set
// before the call.
void Load(Relator& relator, const ebs_Object& object,
          esm_IOType kind = esm_IO_BINARY) {
  const std::string bytes = e20_testing::buffer(object, kind);
  relator.Load(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Finds the table relator whether it was loaded alone or as the relator inside a bundle; null when
// the handle has no relator or one of another class. The handle's relator keeps ownership.
e20_TableRelator* TableOf(const Relator& relator) {
  evc_Relator* current = internal::CurrentRelator(relator);
  if (auto* table = dynamic_cast<e20_TableRelator*>(current)) return table;
  auto* bundle = dynamic_cast<vfr_SdkRelator*>(current);
  return bundle == nullptr
             ? nullptr
             : dynamic_cast<e20_TableRelator*>(bundle->relatorRefE.get());
}

// Death tests run before the others, while the process has not started the
// SDK (the start-up tests need that); their statements start it themselves.
class RelatorDeathTest : public ::testing::Test {
 protected:
  // Calling vtk_init directly starts the kernel without setting the SDK's own flag, so
  // SdkIsInitialized still answers false after this.
  void SetUp() override {
    vtk_init();
    e20_init();
    e29_init();
  }
};

class RelatorTest : public RelatorDeathTest {
 protected:
  void SetUp() override {
    RelatorDeathTest::SetUp();
    InitSdk();
  }
};

TEST_F(RelatorDeathTest, ComparisonsRefuseCorruptTemplatesWhileChecksAreOn) {
  const std::vector<uint32> good = tableTemplate(1), bad = broken(good);
  Relator relator;
  // No relator is loaded here, so the check also guards the kernel's generic similarity. The
  // number in the message tells which argument failed.
  EXPECT_DEATH(relator.Compare(bad.data(), good.data()),
               "Template 1 is corrupt!");
  EXPECT_DEATH(relator.Compare(good.data(), bad.data()),
               "Template 2 is corrupt!");

  // The list is checked whole before the first comparison: the sound
  // templates here are too short for the table relator, so a comparison
  // made first would end the process with the relator's error instead.
  const std::vector<uint32> short1 = {8, ~8u};
  // The words of short1 add up to 8 + ~8 = 0xFFFFFFFF, the sum a consistent template must have, so
  // entries 0 and 1 pass and index 2 is the first to fail.
  const std::vector<const void*> list = {short1.data(), short1.data(),
                                         bad.data()};
  float scores[3];
  EXPECT_DEATH(
      {
        InitSdk();
        Load(relator, e20_TableRelator());
        relator.Compare(short1.data(), list.data(), 3, scores);
      },
      "Template\\[2\\] is corrupt!");
  // The probe and list[2] are both corrupt; a message without an index shows that the probe is
  // tested first.
  EXPECT_DEATH(relator.Compare(bad.data(), list.data(), 3, scores),
               "Template is corrupt!");
}

TEST_F(RelatorDeathTest, ClusteringChecksTheRelatorThenEachTemplateAndId) {
  const Templates t = tables({1, 1, 2, 2, 3});
  const std::vector<const void*> ptrs = pointers(t);
  const std::vector<uint32> bad = broken(tableTemplate(4));
  const std::vector<const void*> withBad = {t[0].data(), bad.data()};
  // The ids -1 and 0 are accepted, and -2 at index 3 is the first refused. The call further down
  // with n = 2 reads only -1 and 0, and so gets as far as the missing clusterer.
  int ids[5] = {-1, 0, -1, -2, -1};
  int junk[2] = {-1, -5};  // template 1 is tested before id 1
  Relator relator;
  // The second template and its id are faulty too, so this message shows that a missing relator is
  // reported before either is tested.
  EXPECT_DEATH(relator.CreateClusters(withBad.data(), 2, 0.7f, -1, junk),
               "No relator loaded! Call 'Load' once\\.");
  EXPECT_DEATH(relator.ReduceCluster(ptrs.data(), 5, 2, ids),
               "No relator loaded! Call 'Load' once\\.");
  EXPECT_DEATH(
      {
        InitSdk();
        Load(relator, e20_testing::bundle());
        relator.CreateClusters(ptrs.data(), 5, 0.7f, -1, ids);
      },
      "id_arr\\[3\\] contains invalid value");
  EXPECT_DEATH(
      {
        InitSdk();
        Load(relator, e20_testing::bundle());
        relator.AssignClusters(withBad.data(), 2, 0.7f, -1, junk);
      },
      "Template\\[1\\] is corrupt!");
  EXPECT_DEATH(
      {
        InitSdk();
        Load(relator, e20_TableRelator());
        relator.CreateClusters(ptrs.data(), 2, 0.7f, -1, ids);
      },
      "The relator 'e20_TableRelator' offers no clusterer\\.");
  EXPECT_DEATH(
      {
        InitSdk();
        Load(relator, e20_TableRelator());
        relator.CompareToCluster(t[0].data(), ptrs.data(), 2);
      },
      "The relator 'e20_TableRelator' offers no cluster relator\\.");
}

TEST_F(RelatorDeathTest, ClusterComparisonsCheckBothListsAndEndOnKernelErrors) {
  const Templates t = tables({1, 2});
  const std::vector<const void*> ptrs = pointers(t);
  const std::vector<uint32> bad = broken(tableTemplate(4));
  const std::vector<const void*> withBad = {t[0].data(), bad.data()};
  const std::vector<uint32> short1 = {8, ~8u};
  Relator relator;
  EXPECT_DEATH(relator.CompareClusters(ptrs.data(), 2, ptrs.data(), 2),
               "No relator loaded! Call 'Load' once\\.");
  // For use inside EXPECT_DEATH only: run in the test process itself, it would start the SDK for
  // the death tests that follow.
  auto loaded = [&](auto call) {
    InitSdk();
    Load(relator, e20_testing::bundle());
    call();
  };
  EXPECT_DEATH(loaded([&] { relator.CompareClusters(withBad.data(), 2, ptrs.data(), 2); }),
               "Template1\\[1\\] is corrupt!");
  EXPECT_DEATH(loaded([&] { relator.CompareClusters(ptrs.data(), 2, withBad.data(), 2); }),
               "Template2\\[1\\] is corrupt!");
  EXPECT_DEATH(loaded([&] { relator.CompareToCluster(bad.data(), ptrs.data(), 2); }),
               "Probe template is corrupt!");
  EXPECT_DEATH(loaded([&] { relator.CompareToCluster(t[0].data(), withBad.data(), 2); }),
               "Template\\[1\\] is corrupt!");
  // The word sum of short1 is right, so the call passes the consistency check and reaches the
  // table relator, whose own error then ends the process.
  EXPECT_DEATH(loaded([&] { relator.CompareToCluster(short1.data(), ptrs.data(), 2); }),
               "ert_Error e20_TableRelator::sim: template too short");
}

TEST_F(RelatorDeathTest, LoadsRefuseWhatIsNoRelator) {
  TempDir dir;
  const std::string module = dir.file("module.mod");
  e20_testing::writeFile(e29_FakeModule(), module, esm_IO_BINARY);
  Relator relator;
  EXPECT_DEATH(
      {
        InitSdk();
        relator.Load(module.c_str());
      },
      "Incorrect object loaded: e29_FakeModule");
  // The refusal rests on the object's class alone; it needs neither InitSdk nor a loaded relator.
  e29_FakeModule plugin;
  EXPECT_DEATH(relator.SetPlugin(&plugin),
               "Object 'e29_FakeModule' is not a valid plugin\n");
  // The argument is a file name, not a template: the missing relator ends the call before the
  // template test.
  EXPECT_DEATH(relator.IsConsistent(module.c_str(), nullptr),
               "No relator loaded! Call 'Load' once\\.");
}

TEST_F(RelatorTest, WithoutRelatorComparesAsTheKernelUnlessChecksAreOff) {
  const std::vector<uint32> a =
      cue_testing::exported(cue_testing::compactCue(
          cue_testing::floatCue({1, 2, 3, 4, 5, 6, 7, 8}), 8));
  const std::vector<uint32> b =
      cue_testing::exported(cue_testing::compactCue(
          cue_testing::floatCue({2, 1, 3, 5, 4, 6, 8, 7}), 8));
  Relator relator;
  EXPECT_EQ(internal::CurrentRelator(relator), nullptr);
  EXPECT_EQ(relator.Compare(a.data(), b.data()), evc_sim(a.data(), b.data()));
  std::vector<uint32> bad = a;
  bad[9] += 1;  // the check word
  // With the checks on, the next Compare would end the process. With them off the altered words go
  // to the kernel as they are, so the score must equal evc_sim on the same words.
  relator.ConsistencyCheck(false);
  EXPECT_EQ(relator.Compare(bad.data(), b.data()),
            evc_sim(bad.data(), b.data()));
  const std::vector<const void*> list = {a.data(), bad.data()};
  float scores[2] = {-1, -1};
  // The altered template is the second entry, so scores[1] shows that the switch covers the list
  // comparison as well.
  relator.Compare(b.data(), list.data(), 2, scores);
  EXPECT_EQ(scores[1], evc_sim(b.data(), bad.data()));
}

TEST_F(RelatorTest, LoadsFindFilesUnderTheSecondRootAndBothBufferKinds) {
  TempDir first, second;
  e20_TableRelator table;
  // A mark to recognise the object by: finding 17 after a load proves that the stored field was
  // read back.
  table.formatIdE = 17;
  e20_testing::writeFile(table, second.file("found.rel"), esm_IO_ASCII);
  // The first root is an empty directory, so only the second can supply the file. The blank before
  // the semicolon must not stop the search.
  setenv("QVM_PATH", (first.path() + " ;" + second.path()).c_str(), 1);
  Relator relator;
  relator.Load("found.rel");
  // The variable belongs to the whole process; left set, it would still point later file loads at
  // these temporary directories.
  unsetenv("QVM_PATH");
  ASSERT_NE(TableOf(relator), nullptr);
  EXPECT_EQ(TableOf(relator)->formatIdE, 17);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    Relator fromBuffer;
    Load(fromBuffer, table, kind);
    ASSERT_NE(TableOf(fromBuffer), nullptr);
    EXPECT_EQ(TableOf(fromBuffer)->formatIdE, 17);
  }

  // The SDK takes the retired relators as they are.
  Relator retired;
  Load(retired, e20_ReadableAdvancedSowGrowRelator(), esm_IO_ASCII);
  EXPECT_NE(dynamic_cast<e20_ReadableAdvancedSowGrowRelator*>(
                internal::CurrentRelator(retired)),
            nullptr);
}

TEST_F(RelatorTest, ListCompareScoresEveryTemplateThroughTheRelator) {
  const Templates t = tables({4, 5, 8});
  const std::vector<const void*> ptrs = pointers(t);
  const std::vector<uint32> probe = tableTemplate(4);
  Relator relator;
  Load(relator, e20_TableRelator());
  float scores[3];
  relator.Compare(probe.data(), ptrs.data(), 3, scores);
  // The scores fit 1 / (1 + difference): the probe 4 against 4, 5 and 8 gives 1, 1/2 and 1/5.
  EXPECT_THAT(std::vector<float>(scores, scores + 3),
              ElementsAre(1.0f, 0.5f, 0.2f));
  // Read before the next Compare, which would call the relator again: one call per list entry.
  EXPECT_EQ(TableOf(relator)->callsE, 3);
  EXPECT_FLOAT_EQ(relator.Compare(t[0].data(), t[2].data()), 0.2f);
}

TEST_F(RelatorTest, ClusteringMatchesTheToolkitAndTakesIdsOfMinusOne) {
  const Templates t = tables({10, 10, 50, 50, 50, 90, 10});
  const std::vector<const void*> ptrs = pointers(t);
  Relator relator;
  Load(relator, e20_testing::bundle());
  // The reference: a toolkit handle that reads the same kind of bundle must return the same ids
  // and the same subset.
  vtk_Relator toolkit;
  const std::string bytes =
      e20_testing::buffer(e20_testing::bundle(), esm_IO_BINARY);
  toolkit.read(bytes.data(), static_cast<uint32>(bytes.size()));

  std::vector<int> ids(7, -1);
  std::vector<int32> expected(7, -1);
  EXPECT_EQ(relator.CreateClusters(ptrs.data(), 7, 0.7f, -1, ids.data()),
            static_cast<int>(toolkit.createClusters(
                ptrs.data(), expected.data(), 7, 0.7f, -1, nullptr, nullptr)));
  EXPECT_EQ(std::vector<int32>(ids.begin(), ids.end()), expected);
  // The 10 at index 6 must join the 10 at index 0 although other values lie between them.
  EXPECT_EQ(ids[0], ids[6]);

  std::vector<int> grown = ids;
  const std::vector<uint32> extra = tableTemplate(50);
  std::vector<const void*> more = ptrs;
  more.push_back(extra.data());
  grown.push_back(-1);
  // The first seven templates bring their ids along and only the added 50 starts at -1, so it must
  // take the id of the 50 at index 2. The size limit of 12345 is arbitrary, as this call does not
  // use it.
  relator.AssignClusters(more.data(), 8, 0.7f, 12345, grown.data());
  EXPECT_EQ(grown[7], ids[2]);

  int indices[7] = {};
  EXPECT_EQ(relator.ReduceCluster(ptrs.data(), 7, 2, indices), 2);
  uint32 toolkitIndices[7] = {};
  EXPECT_EQ(toolkit.createClusterSubSet(ptrs.data(), 7, 2, toolkitIndices), 2u);
  EXPECT_EQ(static_cast<uint32>(indices[0]), toolkitIndices[0]);
  EXPECT_EQ(static_cast<uint32>(indices[1]), toolkitIndices[1]);
}

TEST_F(RelatorTest, ClusterComparisonsGoThroughTheBundlesClusterRelator) {
  const Templates a = tables({10, 11}), b = tables({12, 40});
  const std::vector<const void*> pa = pointers(a), pb = pointers(b);
  Relator relator;
  Load(relator, e20_testing::bundle());
  ebs_ObjectArr cues2;
  // The reference keeps w.data() pointing into b; a copy would leave each cue with a dangling
  // pointer.
  for (const auto& w : b) {
    dynamic_cast<evc_ExtCue&>(cues2.add(evc_ExtCue())).templatePtrE = w.data();
  }
  evc_ExtRelator ext;
  // Borrowed from the handle's bundle, so the expected value is computed with the same pair scores
  // as the handle's.
  ext.relatorE = TableOf(relator);
  evc_ExtCue probe;
  probe.templatePtrE = a[0].data();
  EXPECT_FLOAT_EQ(relator.CompareToCluster(a[0].data(), pb.data(), 2),
                  vfr_StdClusterRelator().compareToCluster(ext, probe, cues2));
  EXPECT_GT(relator.CompareClusters(pa.data(), 2, pb.data(), 2), 0);
}

TEST_F(RelatorTest, IsConsistentReportsAndLogsKernelErrors) {
  const std::vector<uint32> good = tableTemplate(3), bad = broken(good);
  Relator relator;
  Load(relator, e20_TableRelator());
  std::string message = "untouched";
  EXPECT_TRUE(relator.IsConsistent(good.data(), &message));
  // A passing template must leave the caller's text alone.
  EXPECT_EQ(message, "untouched");
  EXPECT_FALSE(relator.IsConsistent(bad.data(), &message));
  EXPECT_EQ(message, "the words of the template do not sum to 0xFFFFFFFF");
  EXPECT_FALSE(relator.IsConsistent(bad.data(), nullptr));

  e20_TableRelator throwing;
  throwing.throwsE = true;
  Load(relator, throwing);
  // Opened after the load, so it holds just what IsConsistent logs. ElementsAre then demands
  // exactly one ERROR message, and the test going on shows that the process survived.
  base::testing::ScopedLogCapture capture;
  EXPECT_FALSE(relator.IsConsistent(good.data(), &message));
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre("ert_Error e20_TableRelator::isConsistent: asked to "
                          "fail"));
}

TEST_F(RelatorTest, CopyFromClonesAndKeepsItsOwnSwitch) {
  const std::vector<uint32> good = tableTemplate(3), bad = broken(good);
  Relator source;
  e20_TableRelator table;
  table.formatIdE = 44;
  Load(source, table);
  Relator target;
  target.ConsistencyCheck(false);
  target.CopyFrom(source);
  ASSERT_NE(TableOf(target), nullptr);
  // Different addresses with the same formatIdE: a copy, not a shared relator.
  EXPECT_NE(TableOf(target), TableOf(source));
  EXPECT_EQ(TableOf(target)->formatIdE, 44);
  // The source has its checks on by default. Had CopyFrom taken over that switch, the corrupt
  // template would end the process here.
  EXPECT_FLOAT_EQ(target.Compare(bad.data(), good.data()), 1.0f);

  e20_TableRelator plugin;
  target.SetPlugin(&plugin);
  EXPECT_EQ(internal::CurrentRelator(target), &plugin);
  // Taking the plug-in away must bring back the copied relator, which SetPlugin left loaded.
  target.SetPlugin(nullptr);
  EXPECT_EQ(TableOf(target)->formatIdE, 44);
  target.CopyFrom(Relator());
  EXPECT_EQ(internal::CurrentRelator(target), nullptr);
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
