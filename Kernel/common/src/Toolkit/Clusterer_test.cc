/*
 * Checks the toolkit's vtk_Clusterer against the kernel clusterers it holds: loading and refusals,
 * clustering over record arrays, the checks on records, forwarded settings, and processors that
 * take over the work. The fixture supplies templates and a table relator, records() builds the
 * toolkit's input from them, kernelRun() hands the same templates and ids straight to the kernel,
 * and outs() reduces both sides to pairs that compare directly. Out fields start from noise, so a
 * test can tell a field that was written from one left alone. Expected error texts are largely
 * compared whole, built by failure() from a method's signature and the message.
 */
#include "Kernel/common/src/Toolkit/Clusterer.h"

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Clustering/Clusterer.h"
#include "Kernel/common/src/Clustering/DistributedClusterer.h"
#include "Kernel/common/src/FaceRecognition/SowGrowClusterer.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Job.h"
#include "Kernel/common/src/Toolkit/Processor.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/TableJob.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::TempDir;
using ::testing::HasSubstr;
using vtk_testing::vtkErrorText;

// One inner vector holds one template. Records keep raw pointers into these vectors, so a
// Templates object must outlive its records and must not change after they are built.
typedef std::vector<std::vector<uint32>> Templates;
// Out cluster id and confidence in record order. Pairs compare exactly, with no tolerance on the
// float.
typedef std::vector<std::pair<vtk_int64, float>> Outs;

// The signature texts are matched character for character, blanks inside the brackets included.
const char kCreate[] =
    "int vtk_Clusterer::createClusters( const vtk_Relator& relatorA, float "
    "thresholdA, int sizeA, vtk_ClusterInfo* infoArrA ) const";
const char kReadBuffer[] =
    "void vtk_Clusterer::read( const void* bufferPtrA, unsigned int "
    "bufferSizeA )";
// Kept apart from kReadBuffer so that a test can tell which form of read reported the error.
const char kReadFile[] = "void vtk_Clusterer::read( const char* fileA )";

// Values in runs one apart (one cluster each at threshold 0.4) and loners.
const std::vector<int32> kValues = {1,   2,   3,   40,  41,  100,  200,
                                    201, 202, 500, 501, 900, 1000, 3};

// Builds the whole text expected from a vtk_Error: failure("f()", "x\n") gives "vtk_Error
// f():\nx\n". The closing line break has to come with textA.
std::string failure(const char* signatureA, const std::string& textA) {
  return std::string("vtk_Error ") + signatureA + ":\n" + textA;
}

// Passes the clusterer through its binary stream form, so the handle builds its object from bytes
// and is not given clustererA itself.
void load(vtk_Clusterer& handleA, const ebs_Object& clustererA) {
  const std::string bytes = e20_testing::buffer(clustererA, esm_IO_BINARY);
  handleA.read(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Records over the templates, in ids given, out fields preset to noise.
std::vector<vtk_ClusterInfo> records(
    const Templates& templatesA, const std::vector<vtk_int64>& inIdsA = {}) {
  std::vector<vtk_ClusterInfo> infos(templatesA.size());
  for (size_t i = 0; i < infos.size(); ++i) {
    // The record points at the template's words and takes no ownership of them.
    infos[i].templatePtr = templatesA[i].data();
    // The id list may be shorter than the templates or empty; records past its end keep the id
    // their constructor set.
    if (i < inIdsA.size()) infos[i].inClusterId = inIdsA[i];
    // Tests look for 777 later to see whether a call wrote this field.
    infos[i].outClusterId = 777;
    infos[i].outConfidence = 9.0f;
  }
  return infos;
}

// Leaves out template pointers and in ids, so runs over different records are equal when their
// results are.
Outs outs(const std::vector<vtk_ClusterInfo>& infosA) {
  Outs o;
  for (const auto& i : infosA) o.emplace_back(i.outClusterId, i.outConfidence);
  return o;
}

// The kernel's own call over the same templates and in ids.
std::pair<int32, Outs> kernelRun(const evc_Clusterer& clustererA,
                                 const evc_Relator& relatorA,
                                 const Templates& templatesA,
                                 const std::vector<vtk_int64>& inIdsA,
                                 float thresholdA) {
  const int32 n = static_cast<int32>(templatesA.size());
  // Declared before infos, whose entries point into it, so the cues are still there when infos is
  // destroyed.
  ert_TmplArr<evc_ExtCue> cues(n);
  evc_CueInfoArr infos;
  infos.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    cues[i].templatePtrE = templatesA[size_t(i)].data();
    infos[i].cuePtrE = &cues[i];
    // Same rule as in records(): a missing id leaves the default, which keeps both inputs alike.
    if (size_t(i) < inIdsA.size()) infos[i].inClusterIdE = inIdsA[size_t(i)];
  }
  // Refers to relatorA by address; it is needed only for the one call below.
  evc_ExtRelator ext;
  ext.relatorE = &relatorA;
  const int32 result = clustererA.createClusters(ext, thresholdA, infos);
  Outs o;
  for (int32 i = 0; i < n; ++i) {
    o.emplace_back(infos[i].outClusterIdE, infos[i].outConfidenceE);
  }
  return {result, o};
}

// Each test gets a fixture of its own, so relator call counts and files from one test do not reach
// the next.
class ClustererTest : public ::testing::Test {
 protected:
  // Both initialisations run before a template is built or an object is written.
  void SetUp() override {
    vtk_init();
    e20_init();
    for (int32 v : kValues) tablesE.push_back(e20_testing::tableTemplate(v));
    relatorE.setPlugin(&tableE);
  }

  // Declared before relatorE, which is given its address, and therefore destroyed after it.
  e20_TableRelator tableE;
  vtk_Relator relatorE;
  // Entry i belongs to kValues[i]; the tests rely on this to pick records by index.
  Templates tablesE;
  TempDir dirE;
};

// Takes one handle through a chain of states, so the order of the steps matters: empty, loaded,
// refused reads, holding an object of another class, and empty again after a failed read.
TEST_F(ClustererTest, LoadsAndRefusals) {
  vtk_Clusterer clusterer;
  EXPECT_EQ(vtkErrorText([&] { clusterer.getThreads(); }),
            failure("int vtk_Clusterer::getThreads() const",
                    "clusterer was not loaded\n"));
  const std::string file = dirE.file("clusterer");
  // Written as ASCII here and as binary further down; the same read call takes both.
  e20_testing::writeFile(vcr_Clusterer(), file, esm_IO_ASCII);
  clusterer.read(file.c_str());
  EXPECT_TRUE(clusterer.supportsProcessor() == false);

  // A clusterer without the cue-info operations is refused, from a file and
  // from memory alike.
  e20_testing::writeFile(vfr_SowGrowClusterer(), file, esm_IO_BINARY);
  EXPECT_EQ(
      vtkErrorText([&] { clusterer.read(file.c_str()); }),
      failure(kReadFile, "Clusterer vfr_SowGrowClusterer in file " + file +
                             " does not support this interface.\nYou "
                             "might have selected the wrong module "
                             "file.\n"));
  // The memory form has no file to name, so its text differs from the file form's in more than the
  // signature.
  EXPECT_EQ(vtkErrorText([&] { load(clusterer, vfr_SowGrowClusterer()); }),
            failure(kReadBuffer,
                    "Clusterer vfr_SowGrowClusterer does not support this "
                    "interface.\nYou might have selected the wrong module.\n"));

  // A null reference, and an object of another class, which stays held.
  const std::string null = "ebs_ObjectRef to NULL ";
  // The file gets the same raw text that is read from memory below. There is no object behind it,
  // so the messages carry no class name.
  kernel_testing::writeFile(file, null);
  EXPECT_EQ(vtkErrorText([&] { clusterer.read(file.c_str()); }),
            failure(kReadFile, "Invalid object in file '" + file + "'\n"));
  EXPECT_EQ(vtkErrorText([&] {
              clusterer.read(null.data(), static_cast<unsigned>(null.size()));
            }),
            failure(kReadBuffer, "Invalid object\n"));
  EXPECT_EQ(vtkErrorText([&] { load(clusterer, tableE); }),
            failure(kReadBuffer, "Invalid object (e20_TableRelator)\n"));
  e20_testing::writeFile(tableE, file, esm_IO_BINARY);
  EXPECT_EQ(vtkErrorText([&] { clusterer.read(file.c_str()); }),
            failure(kReadFile, "Invalid object (e20_TableRelator) in file '" +
                                   file + "'\n"));
  // Relies on the read just before: the message names e20_TableRelator, which shows that the
  // refused object is still in the handle.
  EXPECT_EQ(vtkErrorText([&] { clusterer.setThreads(2); }),
            failure("void vtk_Clusterer::setThreads( int threadsA )",
                    "invalid clusterer (e20_TableRelator)\n"));
  std::vector<vtk_ClusterInfo> infos = records(tablesE);
  // Relator and records are in order here, which leaves the held object as the one reason to
  // refuse.
  EXPECT_EQ(vtkErrorText([&] {
              clusterer.createClusters(relatorE, 0.4f, 3, infos.data());
            }),
            failure(kCreate, "invalid clusterer (e20_TableRelator)\n"));
  // A read that fails in the kernel leaves no clusterer.
  EXPECT_THAT(vtkErrorText([&] { clusterer.read("no such file"); }),
              HasSubstr(kReadFile));
  // The text is that of a new handle again and no longer names e20_TableRelator.
  EXPECT_EQ(vtkErrorText([&] { clusterer.getEfficiency(); }),
            failure("float vtk_Clusterer::getEfficiency() const",
                    "clusterer was not loaded\n"));
}

// Compares return value, ids and confidences with a direct kernel run over the same input, then
// feeds the created ids into assigning and merging.
TEST_F(ClustererTest, OperationsMatchTheKernelAndOverwriteEveryRecord) {
  // Serves both as the source of the loaded clusterer and as the reference to compare with.
  const vcr_Clusterer kernel;
  vtk_Clusterer clusterer;
  load(clusterer, kernel);
  // One zero for each of the fourteen values: no record comes in with a cluster.
  const std::vector<vtk_int64> inIds = {0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0};
  std::vector<vtk_ClusterInfo> infos = records(tablesE, inIds);
  const auto expected = kernelRun(kernel, tableE, tablesE, inIds, 0.4f);
  EXPECT_EQ(clusterer.createClusters(
                relatorE, 0.4f, static_cast<int>(infos.size()), infos.data()),
            expected.first);
  EXPECT_EQ(outs(infos), expected.second);
  // The four are 1, 2, 3 with the second 3, then 40 and 41, then 200 to 202, then 500 and 501. The
  // values 100, 900 and 1000 stay alone.
  EXPECT_EQ(expected.first, 4);
  // Index 11 holds 900, whose nearest value is 1000.
  EXPECT_EQ(infos[11].outClusterId, 0);                      // a loner
  // The first and the last record belong to the same run, so their distance in the array must not
  // matter.
  EXPECT_EQ(infos[0].outClusterId, infos[13].outClusterId);  // 1 and 3

  // Assigning and merging take the ids created; out fields again fresh.
  std::vector<vtk_ClusterInfo> next = records(tablesE);
  for (size_t i = 0; i < next.size(); ++i) {
    // Even places bring the id found above and odd ones go in as 0. Index 0 thus carries the id of
    // the run 1, 2, 3, while index 1, the value 2, arrives without one.
    next[i].inClusterId = i % 2 == 0 ? infos[i].outClusterId : 0;
  }
  EXPECT_GE(clusterer.assignClusters(
                relatorE, 0.4f, static_cast<int>(next.size()), next.data()),
            0);
  // records() preset 777, so another value shows that the call wrote the record.
  for (const auto& info : next) EXPECT_NE(info.outClusterId, 777);
  // Works on the records as assignClusters left them, with in ids unchanged by this test.
  EXPECT_GE(clusterer.mergeClusters(relatorE, 0.4f,
                                    static_cast<int>(next.size()), next.data()),
            0);

  // No records: the kernel's result for an empty set.
  const auto none = kernelRun(kernel, tableE, {}, {}, 0.4f);
  // With a count of 0 a null array is accepted.
  EXPECT_EQ(clusterer.createClusters(relatorE, 0.4f, 0, nullptr), none.first);
}

// Looks for two traces of a kernel that ran too early: relator calls, counted in callsE, and out
// fields that lost their noise.
TEST_F(ClustererTest, RecordsAreCheckedBeforeTheKernelRuns) {
  vtk_Clusterer clusterer;
  load(clusterer, vcr_Clusterer());
  std::vector<vtk_ClusterInfo> infos = records(tablesE);
  // Holds out fields alone, so the template pointer changed next does not disturb the later
  // comparison.
  const Outs before = outs(infos);
  // A record in the middle, so the check has to go past the first one to find it.
  infos[5].templatePtr = nullptr;
  const int n = static_cast<int>(infos.size());
  // The record check's kernel error reaches the caller as it is.
  EXPECT_EQ(errorText([&] {
              // The inner try turns a vtk_Error into a test failure; what reaches errorText must
              // be the kernel's own error, not wrapped.
              try {
                clusterer.createClusters(relatorE, 0.4f, n, infos.data());
              } catch (const vtk_Error&) {
                FAIL() << "a vtk_Error";
              }
            }),
            "ert_Error void vtk_ClusterInfo::checkConsistency() const:\n"
            "template pointer is NULL\n");
  EXPECT_EQ(tableE.callsE, 0);
  // Has to live as long as infos[5] points at it. The pointer is no longer null, so the check now
  // has to look at the template's content.
  const std::vector<uint32> bad = e20_testing::broken(tablesE[5]);
  infos[5].templatePtr = bad.data();
  EXPECT_EQ(errorText([&] {
              clusterer.mergeClusters(relatorE, 0.4f, n, infos.data());
            }),
            "ert_Error void vtk_ClusterInfo::checkConsistency() const:\n"
            "template is inconsistent\n");
  EXPECT_EQ(outs(infos), before);
  // A negative count is refused before any record is read.
  EXPECT_EQ(vtkErrorText([&] {
              clusterer.createClusters(relatorE, 0.4f, -1, infos.data());
            }),
            failure(kCreate, "sizeA (-1) < 0\n"));
  // Record 5 still points at the broken template, so getting this text shows that the relator is
  // checked ahead of the records.
  EXPECT_EQ(vtkErrorText([&] {
              clusterer.createClusters(vtk_Relator(), 0.4f, n, infos.data());
            }),
            failure(kCreate, "relator was not loaded\n"));
  EXPECT_EQ(outs(infos), before);
  // Checked on their own, records need an array as well.
  EXPECT_EQ(vtkErrorText([&] { clusterer.checkConsistency(2, nullptr); }),
            failure("void vtk_Clusterer::checkConsistency( int sizeA, const "
                    "vtk_ClusterInfo* infoArrA ) const",
                    "infoArrA == NULL\n"));
  // Zero records need no array; an exception here would fail the test.
  clusterer.checkConsistency(0, nullptr);

  vtk_ClusterInfo copy(infos[3]);
  // The copy shares the template's address; the words themselves are not duplicated.
  EXPECT_EQ(copy.templatePtr, infos[3].templatePtr);
  // Self-assignment must leave the record as it was, noise included.
  copy = copy;
  EXPECT_EQ(copy.outClusterId, 777);
  const vtk_ClusterInfo fresh;
  EXPECT_EQ(fresh.templatePtr, nullptr);
  EXPECT_EQ(fresh.inClusterId + fresh.outClusterId, 0);
  EXPECT_EQ(fresh.outConfidence, 0.0f);
}

// Reads the settings back through a copy, which checks forwarding and copying together, then loads
// a clusterer with other abilities into the same handle.
TEST_F(ClustererTest, SettingsAndProcessorPlugsAreForwarded) {
  vtk_Clusterer clusterer;
  load(clusterer, vcr_Clusterer());
  clusterer.setThreads(3);
  // 1 << 20 is 1048576 bytes.
  clusterer.setMemoryLimit(1 << 20);
  clusterer.setMinEfficiency(0.25f);
  // Made after the setters ran, so the settings have to travel with the clusterer.
  vtk_Clusterer copy(clusterer);
  EXPECT_EQ(copy.getThreads(), 3);
  EXPECT_EQ(copy.getMemoryLimit(), 1 << 20);
  EXPECT_EQ(copy.getMinEfficiency(), 0.25f);
  copy = copy;
  EXPECT_EQ(copy.getThreads(), 3);
  EXPECT_FALSE(copy.supportsProcessor());
  // Even null is refused by a clusterer without processor support. The kernel's complete error
  // text becomes the message of the vtk_Error, which adds a line break of its own; hence the two
  // at the end.
  EXPECT_EQ(vtkErrorText([&] { clusterer.setProcessor(nullptr); }),
            failure("void vtk_Clusterer::setProcessor( ebs_Object* plugA )",
                    "ert_Error virtual void evc_Clusterer::setProcessor( "
                    "ebs_Processor* processorPtrA ):\nThe current clusterer "
                    "module (vcr_Clusterer) does not support external "
                    "processing.\nYou might want to check for a newer module "
                    "version.\n\n"));

  load(clusterer, vcr_DistributedClusterer());
  EXPECT_TRUE(clusterer.supportsProcessor());
  // The 1 << 20 set above went with the clusterer that was replaced.
  EXPECT_EQ(clusterer.getMemoryLimit(), -1);
  EXPECT_EQ(vtkErrorText([&] { clusterer.setMemoryLimit(0); }),
            failure("void vtk_Clusterer::setMemoryLimit( vtk_int64 bytesA )",
                    "ert_Error void evc_Clusterer::setMemoryLimit( int64 "
                    "bytesA ):\nSpecifying a memory limit is not supported in "
                    "vcr_DistributedClusterer.\n\n"));
  // The reported signature is that of setProcessor, though the call is setProcessorPlug.
  EXPECT_EQ(vtkErrorText([&] { clusterer.setProcessorPlug(&tableE); }),
            failure("void vtk_Clusterer::setProcessor( ebs_Object* plugA )",
                    "invalid processor (e20_TableRelator)\n"));
}

// Splits the lent job into three partial jobs that go through memory, are
// read back, get the plug-in again, are computed, and whose results merge
// back in shuffled order.
class Splitting : public vtk_Processor {
 public:
  // Keeps the pointer without taking ownership, so the plug-in must outlive this processor.
  explicit Splitting(ebs_Object* pluginA) : pluginE(pluginA) {}
  // Mutable because process() is const and still has to count its calls.
  mutable int callsE = 0;
  bool process(const vtk_Job& jobA, vtk_Result* resultPtrA) const override {
    ++callsE;
    std::vector<std::vector<unsigned char>> results;
    for (int p = 0; p < 3; ++p) {
      vtk_Job part;
      jobA.createPartialJob(p, 3, &part);
      // Writing to a null pointer yields the number of bytes, which sizes the vector; the next
      // line fills it. The cast selects the overload.
      std::vector<unsigned char> shipped(
          part.write(static_cast<unsigned char**>(nullptr)));
      part.write(shipped.data(), static_cast<vtk_int64>(shipped.size()));
      vtk_Job there;
      there.read(shipped.data(), static_cast<vtk_int64>(shipped.size()));
      vtk_Result refused;
      // The plug-in does not travel with the bytes: a job read back refuses to compute until
      // setPlugin() is called.
      EXPECT_THAT(vtkErrorText([&] { there.createResult(&refused); }),
                  HasSubstr("Use function 'setPlugin'."));
      there.setPlugin(pluginE);
      vtk_Result result;
      there.createResult(&result);
      // The byte count becomes the size of a new vector at the end of results, which is then
      // filled in place.
      results.emplace_back(result.write(static_cast<unsigned char**>(nullptr)));
      result.write(results.back().data(),
                   static_cast<vtk_int64>(results.back().size()));
    }
    // The fixed seed repeats the same order from run to run, so a failure that depends on merge
    // order can be reproduced.
    std::shuffle(results.begin(), results.end(), std::mt19937(7));
    for (const auto& bytes : results) {
      vtk_Result back;
      back.read(bytes.data(), static_cast<vtk_int64>(bytes.size()));
      back.mergeTo(resultPtrA);
    }
    // True tells the clusterer that the result has been filled in.
    return true;
  }

 private:
  ebs_Object* pluginE;
};

// Turns the job down without touching the result; the clusterer is then expected to return -1.
class Declining : public vtk_Processor {
 public:
  bool process(const vtk_Job&, vtk_Result*) const override { return false; }
};

// Computes a proper result and then empties it, so the clusterer is told of success but finds
// nothing in it.
class Emptying : public vtk_Processor {
 public:
  bool process(const vtk_Job& jobA, vtk_Result* resultPtrA) const override {
    jobA.createResult(resultPtrA);
    resultPtrA->ref().free();
    return true;
  }
};

// Reports success with an object of a class the clusterer does not expect, brought in through the
// result's own read().
class OtherClass : public vtk_Processor {
 public:
  bool process(const vtk_Job&, vtk_Result* resultPtrA) const override {
    const std::string bytes =
        e20_testing::buffer(e20_TallyResult(), esm_IO_BINARY);
    resultPtrA->read(bytes.data(), static_cast<vtk_int64>(bytes.size()));
    return true;
  }
};

// Takes one run without a processor as the reference and then changes processors on the same
// clusterer. Each setProcessor() call replaces the one before, so the order of the steps counts.
TEST_F(ClustererTest, ProcessorsTakeOverTheWork) {
  // Its address goes to the relator and to Splitting, so it is declared ahead of both.
  vcv_RelatorPluginRelator plugin;
  e20_testing::attachHost(plugin);
  vtk_Relator relator;
  relator.setPlugin(&plugin);
  Templates templates;
  for (int32 v : kValues) templates.push_back(e20_testing::pluginTemplate(v));
  // Index 3, the value 40, comes in with cluster id 5. This single non-zero id gives the declined
  // run below something to tell apart.
  const std::vector<vtk_int64> inIds = {0, 0, 0, 5, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0};
  const int n = static_cast<int>(templates.size());

  vtk_Clusterer clusterer;
  load(clusterer, vcr_DistributedClusterer());
  std::vector<vtk_ClusterInfo> inline_ = records(templates, inIds);
  const int expected =
      clusterer.createClusters(relator, 0.4f, n, inline_.data());
  // More than one cluster, so that agreement with the split run means something.
  EXPECT_GT(expected, 1);

  Splitting splitting(&plugin);
  clusterer.setProcessor(&splitting);
  std::vector<vtk_ClusterInfo> split = records(templates, inIds);
  EXPECT_EQ(clusterer.createClusters(relator, 0.4f, n, split.data()), expected);
  // One call covers the whole clustering; the division into three happens inside process().
  EXPECT_EQ(splitting.callsE, 1);
  EXPECT_EQ(outs(split), outs(inline_));

  // Declined: -1, and the out fields as the kernel preset them.
  Declining declining;
  clusterer.setProcessor(&declining);
  std::vector<vtk_ClusterInfo> declined = records(templates, inIds);
  EXPECT_EQ(clusterer.createClusters(relator, 0.4f, n, declined.data()), -1);
  for (int i = 0; i < n; ++i) {
    // Index 3 must read 5 with confidence 1 and the others 0 with confidence 0, so the 777 and 9
    // from records() are gone even though no work was done.
    EXPECT_EQ(declined[i].outClusterId, inIds[i]);
    EXPECT_EQ(declined[i].outConfidence, inIds[i] != 0 ? 1.0f : 0.0f);
  }

  // An emptied result clears the kernel's: no job id any more.
  Emptying emptying;
  clusterer.setProcessor(&emptying);
  // Only the first id, 0, is known beforehand, so the text is matched up to the second.
  EXPECT_THAT(vtkErrorText([&] {
                clusterer.createClusters(relator, 0.4f, n, declined.data());
              }),
              HasSubstr("job ids differ (0 vs. "));
  OtherClass other;
  clusterer.setProcessor(&other);
  EXPECT_EQ(vtkErrorText([&] {
              clusterer.createClusters(relator, 0.4f, n, declined.data());
            }),
            failure(kCreate,
                    "ert_Error bool vtk_processorProcessCallback( void* "
                    "parentA, const ebs_Job& jobA, ebs_JobResult* resultPtrA "
                    "):\nResult class id mismatch (e20_TallyResult (returned) "
                    "vs. vcr_DistributedClustererJobResult (expected))\n\n"));

  // Null removes the processor: the clusterer computes the work itself.
  clusterer.setProcessor(nullptr);
  std::vector<vtk_ClusterInfo> again = records(templates, inIds);
  EXPECT_EQ(clusterer.createClusters(relator, 0.4f, n, again.data()), expected);
  EXPECT_EQ(outs(again), outs(inline_));
}

}  // namespace
