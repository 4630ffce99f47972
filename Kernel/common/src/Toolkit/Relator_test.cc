/*
 * Checks the toolkit's relator handle from outside, mostly by comparing its results and exact
 * error texts with what the kernel gives for the same templates. Relators are written to a file or
 * buffer and read back, so a test works on the handle's own object and looks inside it through
 * tableOf. Call counters and marker values in the output arrays show whether a refused call did
 * any work. Two error helpers separate failures that arrive as vtk_Error from kernel errors that
 * arrive as ert_Error. One test drives the id view directly, without a handle.
 */
#include "Kernel/common/src/Toolkit/Relator.h"

#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/FaceRecognition/SowGrowClusterer.h"
#include "Kernel/common/src/FaceRecognition/StdClusterRelator.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/RelatorData.h"
#include "Kernel/common/src/Toolkit/RelatorInputs.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "Kernel/common/src/VisualCue/testing/Templates.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using e20_testing::broken;
using e20_testing::pointers;
using e20_testing::tableTemplate;
using kernel_testing::errorText;
using kernel_testing::TempDir;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vtk_testing::vtkErrorText;

// Each inner vector owns the words of one flat template. The pointer arrays made from it refer to
// that memory, so it has to outlive every call and any gallery that uses them.
typedef std::vector<std::vector<uint32>> Templates;

const char kReadFile[] = "void vtk_Relator::read( const char* fileA )";
const char kReadBuffer[] =
    "void vtk_Relator::read( void* bufferPtrA, uint32 bufferSizeA )";
const char kCreate[] =
    "uint32 vtk_Relator::createClusters( const void* const* templatePtrArrA, "
    "int32* idArrA, uint32 numberOfTemplatesA, float thresholdA, int32 "
    "maxClusterSizeA, vtk_SimFuncPtr simFuncPtrA, void* contextPtrA )";
// Begins with the colon and line break that follow a signature, so a test appends it directly to
// the signature text.
const char kMissing[] =
    ":\nRelator Module missing:\nThis function requires loading of a "
    "relator module file.";
const char kUnsupported[] =
    ":\nThe current relator module does not support this function.\n"
    "Consider loading another relator module.";

Templates tables(const std::vector<int32>& valuesA) {
  Templates out;
  for (int32 v : valuesA) out.push_back(tableTemplate(v));
  return out;
}

// Finds the table relator the handle really compares with, either as the current relator or inside
// a bundle, so that a test can read its call counter. Null when the current relator is neither.
e20_TableRelator* tableOf(const vtk_Relator& relatorA) {
  evc_Relator* current = relatorA.internalRelatorPtr();
  if (auto* table = dynamic_cast<e20_TableRelator*>(current)) return table;
  auto* bundle = dynamic_cast<vfr_SdkRelator*>(current);
  return bundle == nullptr
             ? nullptr
             : dynamic_cast<e20_TableRelator*>(bundle->relatorRefE.get());
}

// The ids the kernel's clusterer gives the templates directly.
std::vector<int32> kernelIds(const evc_Clusterer& clustererA,
                             const evc_Relator& relatorA,
                             const Templates& templatesA,
                             std::vector<int32> idsA, float thresholdA) {
  ebs_ObjectArr cues;
  for (const auto& t : templatesA) {
    // The pointer is set on the element that the array holds, not on the temporary passed to add.
    evc_ExtCue& cue = dynamic_cast<evc_ExtCue&>(cues.add(evc_ExtCue()));
    cue.templatePtrE = t.data();
  }
  evc_ExtRelator ext;
  // No callback is set, so each pair is compared by the relator, as in a handle call with a null
  // function.
  ext.relatorE = &relatorA;
  ebs_IntArr ids;
  for (int32 id : idsA) ids.add(id);
  // The -1 is the same cluster size argument the tests give the handle; the two runs must get
  // equal input for their ids to be comparable.
  clustererA.createClusters(cues, ext, ids, thresholdA, -1);
  return std::vector<int32>(ids.arrPtrE, ids.arrPtrE + ids.size());
}

// Every test gets a fresh fixture, with the init calls made before its body runs and a temporary
// directory of its own.
class RelatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vtk_init();
    e20_init();
    e29_init();
  }

  // A handle that read relatorA from a binary buffer.
  void load(vtk_Relator& handleA, const ebs_Object& relatorA) {
    // The handle ends up with an object rebuilt from the bytes, not with relatorA. Fields such as
    // formatIdE or throwsE must therefore be set before this call, and later changes to relatorA
    // do not reach the handle.
    const std::string bytes = e20_testing::buffer(relatorA, esm_IO_BINARY);
    handleA.read(bytes.data(), static_cast<uint32>(bytes.size()));
  }

  TempDir dirE;
};

// Without a relator the score must equal evc_sim exactly, so no tolerance is allowed. The corrupt
// template is passed in each position in turn to show that the message names the right one.
TEST_F(RelatorTest, WithoutRelatorComparesAsTheKernelAndChecksBothTemplates) {
  const std::vector<uint32> a =
      cue_testing::exported(cue_testing::compactCue(
          cue_testing::floatCue({1, 2, 3, 4, 5, 6, 7, 8}), 8));
  const std::vector<uint32> b =
      cue_testing::exported(cue_testing::compactCue(
          cue_testing::floatCue({2, 1, 3, 5, 4, 6, 8, 7}), 8));
  ASSERT_TRUE(evc_consistent(a.data()));
  vtk_Relator relator;
  EXPECT_EQ(relator.internalRelatorPtr(), nullptr);
  EXPECT_EQ(relator.templateId(), -1);
  EXPECT_EQ(relator.compare(a.data(), b.data()), evc_sim(a.data(), b.data()));

  std::vector<uint32> bad = a;
  bad[9] += 1;  // the check word
  const std::string sig =
      "vtk_Error float vtk_Relator::compare( void* templatePtr1A, void* "
      "templatePtr2A ):\n";
  EXPECT_EQ(vtkErrorText([&] { relator.compare(bad.data(), b.data()); }),
            sig + "template 1 is corrupt");
  EXPECT_EQ(vtkErrorText([&] { relator.compare(b.data(), bad.data()); }),
            sig + "template 2 is corrupt");
  relator.consistencyCheck(false);
  // With the switch off the corrupt template is no longer refused and reaches the kernel's
  // similarity, which gives the same score when called directly.
  EXPECT_EQ(relator.compare(bad.data(), b.data()),
            evc_sim(bad.data(), b.data()));
}

// Covers both stream kinds through both read overloads. Throughout these tests the table relator's
// expected scores fit 1 / (1 + difference): values 1 and 3 differ by 2, which gives 1/3.
TEST_F(RelatorTest, ReadsFilesAsNamedAndBuffersOfBothKinds) {
  e20_TableRelator table;
  table.formatIdE = 9;
  const Templates t = tables({1, 3});
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const std::string path = dirE.file("table.rel");
    e20_testing::writeFile(table, path, kind);
    vtk_Relator fromFile;
    fromFile.read(path.c_str());
    EXPECT_EQ(fromFile.templateId(), 9);
    EXPECT_FLOAT_EQ(fromFile.compare(t[0].data(), t[1].data()), 1.0f / 3);
    // The counter shows that the score came from the relator just read, in a single call.
    EXPECT_EQ(tableOf(fromFile)->callsE, 1);

    const std::string bytes = e20_testing::buffer(table, kind);
    vtk_Relator fromBuffer;
    fromBuffer.read(bytes.data(), static_cast<uint32>(bytes.size()));
    EXPECT_EQ(fromBuffer.templateId(), 9);
  }

  // The toolkit opens the name as given: a root of QVM_PATH is not searched.
  e20_testing::writeFile(table, dirE.file("rooted.rel"), esm_IO_BINARY);
  // The file does exist under this root, so a read that searched the variable would succeed and
  // the expectation below would fail.
  setenv("QVM_PATH", dirE.path().c_str(), 1);
  vtk_Relator relator;
  EXPECT_THAT(vtkErrorText([&] { relator.read("rooted.rel"); }),
              StartsWith(std::string("vtk_Error ") + kReadFile + ":\n"));
  // The environment belongs to the whole process; left set, it would reach the tests that run
  // later.
  unsetenv("QVM_PATH");
  EXPECT_EQ(relator.internalRelatorPtr(), nullptr);
}

// A good relator is loaded before each failing read, so that a null relator afterwards proves the
// failure dropped it and not that the handle was empty all along.
TEST_F(RelatorTest, RefusedOrFailedReadsLeaveNoRelator) {
  vtk_Relator relator;
  load(relator, e20_TableRelator());
  ASSERT_NE(relator.internalRelatorPtr(), nullptr);

  const std::string module = dirE.file("module.mod");
  e20_testing::writeFile(e29_FakeModule(), module, esm_IO_BINARY);
  // The signature appears twice: once in the kernel error for the wrong class and once in the
  // vtk_Error wrapped around it.
  EXPECT_EQ(vtkErrorText([&] { relator.read(module.c_str()); }),
            std::string("vtk_Error ") + kReadFile + ":\nert_Error " +
                kReadFile + ":\ninvalid relator module 'e29_FakeModule'");
  EXPECT_EQ(relator.internalRelatorPtr(), nullptr);
  EXPECT_EQ(relator.templateId(), -1);
  relator.setPlugin(nullptr);  // nothing of the refused object is kept
  EXPECT_EQ(relator.internalRelatorPtr(), nullptr);

  load(relator, e20_TableRelator());
  const std::string garbage = "no relator here";
  EXPECT_THAT(vtkErrorText([&] {
                relator.read(garbage.data(), static_cast<uint32>(garbage.size()));
              }),
              StartsWith(std::string("vtk_Error ") + kReadBuffer + ":\n"));
  EXPECT_EQ(relator.internalRelatorPtr(), nullptr);

  // The kernel's retired relator refuses to be read: a failed read.
  const std::string retired = dirE.file("retired.rel");
  // Writing the retired class works; it is reading it back that throws.
  e20_testing::writeFile(vfr_AdvancedSowGrowRelator(), retired, esm_IO_ASCII);
  load(relator, e20_TableRelator());
  EXPECT_THAT(vtkErrorText([&] { relator.read(retired.c_str()); }),
              AllOf(StartsWith(std::string("vtk_Error ") + kReadFile +
                               ":\nert_Error "),
                    HasSubstr("vfr_AdvancedSowGrowRelator is deprecated")));
  EXPECT_EQ(relator.internalRelatorPtr(), nullptr);
}

// Uses errorText because these refusals arrive unwrapped, starting with ert_Error. The object was
// read completely before it was refused, so the casts find the exact class that was written still
// current.
TEST_F(RelatorTest, RetiredRelatorsAreRefusedAsKernelErrorsYetStayCurrent) {
  const std::string path = dirE.file("advanced.rel");
  e20_testing::writeFile(e20_ReadableAdvancedSowGrowRelator(), path,
                         esm_IO_ASCII);
  vtk_Relator relator;
  EXPECT_EQ(errorText([&] { relator.read(path.c_str()); }),
            std::string("ert_Error ") + kReadFile +
                ":\nSince SDK version 1.5.2 RELstd_101 must be replaced by "
                "RELstd_102!\n");
  EXPECT_NE(dynamic_cast<e20_ReadableAdvancedSowGrowRelator*>(
                relator.internalRelatorPtr()),
            nullptr);

  const std::string bytes =
      e20_testing::buffer(e20_ReadableSowGrowClusterRelator(), esm_IO_BINARY);
  EXPECT_EQ(errorText([&] {
              relator.read(bytes.data(), static_cast<uint32>(bytes.size()));
            }),
            std::string("ert_Error ") + kReadBuffer +
                ":\nSince SDK version 1.5.2 RELstd_100 must be replaced by "
                "RELstd_102!\n");
  EXPECT_NE(dynamic_cast<e20_ReadableSowGrowClusterRelator*>(
                relator.internalRelatorPtr()),
            nullptr);
}

// The gallery holds the values 0 to 9 at the matching indices and the probe is 8, so an entry's
// score follows from its index.
TEST_F(RelatorTest, GalleryComparesTheEntriesThatExist) {
  Templates gallery;
  for (int32 v = 0; v < 10; ++v) gallery.push_back(tableTemplate(v));
  const std::vector<const void*> ptrs = pointers(gallery);
  const std::vector<uint32> probe = tableTemplate(8);
  vtk_Relator relator;
  load(relator, e20_TableRelator());
  // The value -7 cannot be mistaken for a score, so an entry that still holds it was not written.
  float scores[6] = {-7, -7, -7, -7, -7, -7};
  EXPECT_EQ(relator.compareToGallery(probe.data(), scores, 0, 5), 0u);

  relator.assignGallery(ptrs.data(), 10);
  // Five entries are asked for from index 8, but only 8 and 9 exist. Their differences of 0 and 1
  // give 1.0 and 0.5, stored from scores[0] on and not at the gallery index.
  EXPECT_EQ(relator.compareToGallery(probe.data(), scores, 8, 5), 2u);
  EXPECT_FLOAT_EQ(scores[0], 1.0f);
  EXPECT_FLOAT_EQ(scores[1], 0.5f);
  EXPECT_EQ(scores[2], -7);
  EXPECT_EQ(tableOf(relator)->callsE, 2);
  // A start equal to the gallery size is already past the end and compares nothing.
  EXPECT_EQ(relator.compareToGallery(probe.data(), scores, 10, 5), 0u);
  // This start does not fit in int32; taken as a signed number it would be negative and seem to
  // lie before the end.
  EXPECT_EQ(relator.compareToGallery(probe.data(), scores, 4000000000u, 5), 0u);

  const std::vector<uint32> bad = broken(tableTemplate(3));
  EXPECT_EQ(vtkErrorText([&] { relator.compareToGallery(bad.data(), scores, 0, 1); }),
            "vtk_Error uint32 vtk_Relator::compareToGallery( const void* probeA, "
            "float* simArrA, uint32 firstA, uint32 countA ) const:\nprobe "
            "template is corrupt");

  // A refused gallery keeps the previous one.
  std::vector<const void*> refused = {gallery[0].data(), bad.data()};
  EXPECT_EQ(vtkErrorText([&] { relator.assignGallery(refused.data(), 2); }),
            "vtk_Error void vtk_Relator::assignGallery( const void** "
            "templatePtrArrA, uint32 numberOfTemplatesA ):\nConsistency check "
            "failed.");
  // Pointer equality shows that the handle keeps the caller's array itself and not a copy.
  EXPECT_EQ(relator.relatorData().galleryE, ptrs.data());
  EXPECT_EQ(relator.compareToGallery(probe.data(), scores, 0, 6), 6u);
  // Entry 5 differs from the probe by 3, so 1 / (1 + 3).
  EXPECT_FLOAT_EQ(scores[5], 1.0f / 4);
}

// Removes one obstacle at a time to fix the order of the refusals: corrupt templates first, then
// no relator, then a relator that cannot cluster.
TEST_F(RelatorTest, ClusteringRefusalsComeInOrderAndChangeNothing) {
  Templates t = tables({1, 1, 2});
  // Only the fourth template is broken, so a count of 4 fails the consistency check and a count of
  // 3 passes it.
  t.push_back(broken(tableTemplate(5)));
  const std::vector<const void*> ptrs = pointers(t);
  int32 ids[4] = {-1, -1, -1, -1};
  vtk_Relator relator;
  const std::string sig = std::string("vtk_Error ") + kCreate;
  EXPECT_EQ(vtkErrorText([&] {
              relator.createClusters(ptrs.data(), ids, 4, 0.7f, -1, nullptr,
                                     nullptr);
            }),
            sig + ":\nConsistency check failed.");
  EXPECT_EQ(vtkErrorText([&] {
              relator.createClusters(ptrs.data(), ids, 3, 0.7f, -1, nullptr,
                                     nullptr);
            }),
            sig + kMissing);
  load(relator, e20_TableRelator());
  EXPECT_EQ(vtkErrorText([&] {
              relator.createClusters(ptrs.data(), ids, 3, 0.7f, -1, nullptr,
                                     nullptr);
            }),
            sig + kUnsupported);
  // The nines are markers: a refused call must leave the index array as it was.
  uint32 index[3] = {9, 9, 9};
  EXPECT_THAT(vtkErrorText([&] {
                relator.createClusterSubSet(ptrs.data(), 3, 2, index);
              }),
              HasSubstr(kUnsupported));
  // No comparison ran, so the refusal came before the clusterer could start.
  EXPECT_EQ(tableOf(relator)->callsE, 0);
  EXPECT_EQ(ids[0], -1);
  EXPECT_EQ(index[0], 9u);
}

// Equal values score 1.0, while 10 and 50 score 1/41, far below the threshold of 0.7. The four
// tens and the three fifties therefore form clusters and the single 90 stays outside.
TEST_F(RelatorTest, ClusteringGoesThroughTheBundlesClusterer) {
  const Templates t = tables({10, 10, 10, 50, 50, 50, 90, 10});
  const std::vector<const void*> ptrs = pointers(t);
  vtk_Relator relator;
  load(relator, e20_testing::bundle());
  const auto* bundle =
      dynamic_cast<const vfr_SdkRelator*>(relator.internalRelatorPtr());
  ASSERT_NE(bundle, nullptr);

  std::vector<int32> ids(8, -1);
  const uint32 made = relator.createClusters(ptrs.data(), ids.data(), 8, 0.7f,
                                             -1, nullptr, nullptr);
  // The reference run uses the bundle's own clusterer with the table relator inside the bundle, so
  // any difference in the ids would come from the handle.
  const std::vector<int32> expected =
      kernelIds(*bundle->clustererPtr(), *tableOf(relator), t,
                std::vector<int32>(8, -1), 0.7f);
  EXPECT_EQ(ids, expected);
  // At least the tens and the fifties make a cluster each.
  EXPECT_GE(made, 2u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ids[0], ids[7]);
  EXPECT_NE(ids[0], ids[3]);
  EXPECT_EQ(ids[6], -1);  // alone

  // The long forms give the same ids.
  std::vector<long> longIds(8, -1);
  EXPECT_EQ(relator.createClusters(ptrs.data(), longIds.data(), 8, 0.7f, -1,
                                   nullptr, nullptr),
            made);
  EXPECT_EQ(std::vector<int32>(longIds.begin(), longIds.end()), ids);
  std::vector<long> wide(8, -1);
  // Two to the power of 40 needs a long of 64 bits. It is placed at index 2 so that the message
  // has to name the entry as well as the value.
  wide[2] = 1L << 40;
  EXPECT_EQ(vtkErrorText([&] {
              relator.createClusters(ptrs.data(), wide.data(), 8, 0.7f, -1,
                                     nullptr, nullptr);
            }),
            "vtk_Error uint32 vtk_Relator::createClusters( const void* const* "
            "templatePtrArrA, long* idArrA, uint32 numberOfTemplatesA, float "
            "thresholdA, int32 maxClusterSizeA, vtk_SimFuncPtr simFuncPtrA, "
            "void* contextPtrA ):\nidArrA[2] (1099511627776) is outside the "
            "int32 range");
  // The refused value is still there: nothing was converted and written back.
  EXPECT_EQ(wide[2], 1L << 40);

  // A new template near the first cluster joins it.
  Templates more = t;
  more.push_back(tableTemplate(10));
  const std::vector<const void*> morePtrs = pointers(more);
  std::vector<int32> grown = ids;
  // The new entry enters with -1, the id that also marks the lone template above, while the others
  // keep the ids from the first run.
  grown.push_back(-1);
  relator.assignClusters(morePtrs.data(), grown.data(), 9, 0.7f, nullptr,
                         nullptr);
  EXPECT_EQ(grown[8], ids[0]);
  // The long overload goes through a temporary int32 copy, so the new id must also make its way
  // back into the caller's array.
  std::vector<long> grownLong(ids.begin(), ids.end());
  grownLong.push_back(-1);
  relator.assignClusters(morePtrs.data(), grownLong.data(), 9, 0.7f, nullptr,
                         nullptr);
  EXPECT_EQ(grownLong[8], ids[0]);

  uint32 index[8] = {};
  const uint32 chosen = relator.createClusterSubSet(ptrs.data(), 8, 3, index);
  // Only the number and the range of the indices are checked; which templates are chosen is left
  // to the clusterer.
  EXPECT_EQ(chosen, 3u);
  for (uint32 i = 0; i < chosen; ++i) EXPECT_LT(index[i], 8u);
}

TEST_F(RelatorTest, KernelErrorsAreWrappedBehindTheSignature) {
  // Two-word templates are sound but too short for the table relator.
  const std::vector<uint32> shortOne = {8, ~8u};
  const std::vector<const void*> ptrs = {shortOne.data(), shortOne.data()};
  vtk_Relator relator;
  load(relator, e20_testing::bundle());
  EXPECT_EQ(vtkErrorText([&] { relator.compare(shortOne.data(), shortOne.data()); }),
            "vtk_Error float vtk_Relator::compare( void* templatePtr1A, void* "
            "templatePtr2A ):\nert_Error e20_TableRelator::sim: template too "
            "short");
  int32 ids[2] = {-1, -1};
  // Clustering puts a hint about the relator module between the signature and the kernel's text,
  // which compare above does not.
  EXPECT_EQ(vtkErrorText([&] {
              relator.createClusters(ptrs.data(), ids, 2, 0.7f, -1, nullptr,
                                     nullptr);
            }),
            std::string("vtk_Error ") + kCreate +
                ":\nRelator Error (Please check if the correct relator module "
                "was loaded).\nOriginal error message:\nert_Error "
                "e20_TableRelator::sim: template too short");
}

// Follows one id array through both states of the view: borrowed, then replaced by a block of the
// kernel's.
TEST(RelatorInputsTest, IdsTheKernelMovedElsewhereComeBack) {
  int32 ids[3] = {4, 5, 6};
  {
    vtk_relator::IdView view(ids, 3);
    EXPECT_EQ(view.arr().arrPtrE, ids);
    view.arr()[0] = 7;  // in place
    view.arr().size(3, true);  // a borrowed block is replaced, values kept
    ASSERT_NE(view.arr().arrPtrE, ids);
    // This write reaches only the new block; finish() has to carry it over. The 7 was written in
    // place, the 5 was kept by the resize and the 9 comes from here, which gives 7, 5, 9.
    view.arr()[2] = 9;
    view.finish();
  }
  EXPECT_EQ(std::vector<int32>(ids, ids + 3), std::vector<int32>({7, 5, 9}));
}

// Calls any two templates alike and counts its calls in the int that the context points to. Its
// 1.0 lies above the 0.7 threshold, so no pair is kept apart.
float allAlike(void* contextA, const void*, const void*) {
  ++*static_cast<int*>(contextA);
  return 1.0f;
}

// The four values are 40 or more apart, so the table relator would score each pair at 1/41 or
// less. A shared cluster can only come from the callback.
TEST_F(RelatorTest, ACallbackAnswersEveryPairInsteadOfTheRelator) {
  const Templates t = tables({10, 50, 90, 130});
  const std::vector<const void*> ptrs = pointers(t);
  vtk_Relator relator;
  load(relator, e20_testing::bundle());
  int calls = 0;
  std::vector<int32> ids(4, -1);
  relator.createClusters(ptrs.data(), ids.data(), 4, 0.7f, -1, allAlike,
                         &calls);
  // The exact number of comparisons depends on the clusterer, so only a use of the callback is
  // required.
  EXPECT_GT(calls, 0);
  EXPECT_EQ(tableOf(relator)->callsE, 0);
  EXPECT_EQ(ids, std::vector<int32>(4, ids[0]));
  // Four ids of -1 would also be equal to each other; this rules out that nothing was clustered.
  EXPECT_GE(ids[0], 0);
}

// Starts with the two refusals, missing relator and unsupported function, then compares the scores
// with the kernel's and ends with the errors.
TEST_F(RelatorTest, ClusterComparisonsGoThroughTheClusterRelator) {
  const Templates a = tables({10, 11}), b = tables({12, 40});
  const std::vector<const void*> pa = pointers(a), pb = pointers(b);
  vtk_Relator relator;
  const std::string two =
      "vtk_Error float vtk_Relator::compareClusters( const void* const* "
      "templatePtrArr1A, uint32 numberOfTemplates1A, const void** "
      "templatePtrArr2A, uint32 numberOfTemplates2A ) const";
  const std::string one =
      "vtk_Error float vtk_Relator::compareToCluster( const void* "
      "probeTemplateBufA, const void* const* templatePtrArrA, uint32 "
      "numberOfTemplatesA ) const";
  EXPECT_EQ(vtkErrorText([&] { relator.compareClusters(pa.data(), 2, pb.data(), 2); }),
            two + kMissing);
  // The bare table relator compares templates but is refused for cluster comparison; only the
  // bundle loaded further down supports it.
  load(relator, e20_TableRelator());
  EXPECT_EQ(vtkErrorText([&] { relator.compareToCluster(a[0].data(), pb.data(), 2); }),
            one + kUnsupported);

  load(relator, e20_testing::bundle());
  ebs_ObjectArr cues1, cues2;
  // Builds by hand the cues the handle makes internally, the first set in cues1 and the second in
  // cues2, keeping the order of the templates.
  for (const auto* set : {&a, &b}) {
    for (const auto& w : *set) {
      auto& cue = dynamic_cast<evc_ExtCue&>(
          (set == &a ? cues1 : cues2).add(evc_ExtCue()));
      cue.templatePtrE = w.data();
    }
  }
  evc_ExtRelator ext;
  ext.relatorE = tableOf(relator);
  // A default-constructed cluster relator is the reference, so the one in the bundle must give the
  // same scores.
  const vfr_StdClusterRelator standard;
  EXPECT_FLOAT_EQ(relator.compareClusters(pa.data(), 2, pb.data(), 2),
                  standard.compareClusters(ext, cues1, cues2));
  evc_ExtCue probe;
  probe.templatePtrE = a[0].data();
  EXPECT_FLOAT_EQ(relator.compareToCluster(a[0].data(), pb.data(), 2),
                  standard.compareToCluster(ext, probe, cues2));

  const std::vector<uint32> bad = broken(tableTemplate(1));
  // A set with a single corrupt template, passed in each position with a count of 1, so that the
  // message shows which argument was refused.
  const std::vector<const void*> pbad = {bad.data()};
  EXPECT_EQ(vtkErrorText([&] { relator.compareClusters(pbad.data(), 1, pb.data(), 2); }),
            two + ":\nConsistency check for cluster 1 failed.");
  EXPECT_EQ(vtkErrorText([&] { relator.compareClusters(pa.data(), 2, pbad.data(), 1); }),
            two + ":\nConsistency check for cluster 2 failed.");
  EXPECT_EQ(vtkErrorText([&] { relator.compareToCluster(bad.data(), pb.data(), 2); }),
            one + ":\nConsistency check for probe template failed.");
  EXPECT_EQ(vtkErrorText([&] { relator.compareToCluster(a[0].data(), pbad.data(), 1); }),
            one + ":\nConsistency check for cluster failed.");

  // Kernel errors reach the caller as they are: a two-word template is sound
  // but too short for the table relator.
  const std::vector<uint32> shortOne = {8, ~8u};
  // Shows that the error below comes from the relator and not from the handle's consistency check.
  ASSERT_TRUE(evc_consistent(shortOne.data()));
  // Read with errorText: unlike compare and createClusters, the two cluster comparisons add no
  // signature and no vtk_Error.
  EXPECT_EQ(errorText([&] { relator.compareToCluster(shortOne.data(), pb.data(), 2); }),
            "ert_Error e20_TableRelator::sim: template too short");
  const std::vector<const void*> pshort = {shortOne.data()};
  EXPECT_EQ(errorText([&] { relator.compareClusters(pshort.data(), 1, pb.data(), 2); }),
            "ert_Error e20_TableRelator::sim: template too short");
}

TEST_F(RelatorTest, IsConsistentCopiesTheReportAsStrncpyDoes) {
  const std::vector<uint32> good = tableTemplate(3), bad = broken(good);
  vtk_Relator relator;
  // This signature ends with a tab, so the colon that opens kMissing comes after the tab in the
  // full text.
  const std::string sig =
      "vtk_Error bool vtk_Relator::isConsistent( const void* templatePtrA, "
      "char* messageBufA, int messageBufSizeA ) const\t";
  EXPECT_EQ(vtkErrorText([&] { relator.isConsistent(good.data(), nullptr, 0); }),
            sig + kMissing);
  load(relator, e20_TableRelator());
  EXPECT_TRUE(relator.isConsistent(good.data(), nullptr, 0));
  char buffer[8];
  std::memset(buffer, 'X', sizeof(buffer));
  // The report begins with "the words", so 4 bytes take "the " and leave no room for a terminating
  // zero. The other four bytes keep their X.
  EXPECT_FALSE(relator.isConsistent(bad.data(), buffer, 4));
  // Built with an explicit length, because the buffer holds no terminating zero to stop at.
  EXPECT_EQ(std::string(buffer, 8), "the XXXX");
  std::memset(buffer, 'X', sizeof(buffer));
  EXPECT_FALSE(relator.isConsistent(bad.data(), buffer, 0));
  // A negative size must not turn into a huge unsigned count; the X marks below show that nothing
  // was written.
  EXPECT_FALSE(relator.isConsistent(bad.data(), buffer, -3));
  EXPECT_EQ(std::string(buffer, 8), "XXXXXXXX");
  char wide[80];
  // Large enough for the whole report and its terminating zero, so it can be read as a C string.
  EXPECT_FALSE(relator.isConsistent(bad.data(), wide, sizeof(wide)));
  EXPECT_STREQ(wide, "the words of the template do not sum to 0xFFFFFFFF");

  e20_TableRelator throwing;
  // Set before loading, since the handle works on the object read back. A sound template is used
  // below, so the error can only come from this switch.
  throwing.throwsE = true;
  load(relator, throwing);
  EXPECT_EQ(errorText([&] { relator.isConsistent(good.data(), buffer, 8); }),
            "ert_Error e20_TableRelator::isConsistent: asked to fail");
}

// The two relators are told apart by address and by format id. The plug-in is a local object that
// the handle does not own, so it has to live as long as it is current.
TEST_F(RelatorTest, PluginsStandInForTheLoadedRelator) {
  vtk_Relator relator;
  load(relator, e20_TableRelator());
  evc_Relator* loaded = relator.internalRelatorPtr();
  e20_TableRelator plugin;
  plugin.formatIdE = 31;
  relator.setPlugin(&plugin);
  EXPECT_EQ(relator.internalRelatorPtr(), &plugin);
  EXPECT_EQ(relator.templateId(), 31);

  e29_FakeModule module;
  EXPECT_EQ(vtkErrorText([&] { relator.setPlugin(&module); }),
            "vtk_Error Error in void vtk_Relator::setPlugin( ebs_Object* "
            "pluginPtrA ):\nObject 'e29_FakeModule' is not a valid plugin for "
            "this module.\n");
  // The refused object changes nothing: the earlier plug-in is still current, not the loaded
  // relator.
  EXPECT_EQ(relator.internalRelatorPtr(), &plugin);
  relator.setPlugin(nullptr);
  // The same address as before: the loaded relator was kept while the plug-in stood in and was not
  // read again.
  EXPECT_EQ(relator.internalRelatorPtr(), loaded);

  vtk_Relator empty;
  empty.setPlugin(&plugin);
  empty.setPlugin(nullptr);
  EXPECT_EQ(empty.internalRelatorPtr(), nullptr);
}

// Source and target start out different from what is expected after the assignment, so each effect
// can be seen.
TEST_F(RelatorTest, AssignmentDropsTheGalleryCopiesTheSwitchAndClones) {
  const Templates t = tables({1, 2});
  const std::vector<const void*> ptrs = pointers(t);
  e20_TableRelator table;
  table.formatIdE = 12;
  vtk_Relator source;
  load(source, table);
  source.assignGallery(ptrs.data(), 2);
  // Off, because on is the default and a copied default would prove nothing.
  source.consistencyCheck(false);

  vtk_Relator target;
  // The target has a gallery of its own, so a null gallery later means that it was dropped and the
  // source's was not taken over.
  target.assignGallery(ptrs.data(), 2);
  target = source;
  EXPECT_EQ(target.relatorData().galleryE, nullptr);
  EXPECT_EQ(target.relatorData().gallerySizeE, 0u);
  EXPECT_FALSE(target.relatorData().consistencyCheckE);
  ASSERT_NE(target.internalRelatorPtr(), nullptr);
  // Different addresses but the same format id: the relator was cloned, not shared.
  EXPECT_NE(target.internalRelatorPtr(), source.internalRelatorPtr());
  EXPECT_EQ(target.templateId(), 12);

  const vtk_Relator copied(source);
  EXPECT_EQ(copied.templateId(), 12);
  EXPECT_NE(copied.internalRelatorPtr(), source.internalRelatorPtr());

  // Assigning an empty handle removes the relator and also brings back its consistency switch,
  // which is on.
  target = vtk_Relator();
  EXPECT_EQ(target.internalRelatorPtr(), nullptr);
  EXPECT_TRUE(target.relatorData().consistencyCheckE);
}

}  // namespace
