/*
 * Checks the search engine through its public calls, with errors compared as text. The fixture
 * loads a table relator before each test, and its helpers feed an engine a serialised searcher and
 * run searches on pre-filled arrays. The tests go from an engine with nothing loaded, through
 * exhaustive searches and refused calls, to cluster data. Similarities can be worked out by hand:
 * against the probe of value 0, the expected score of value v is 1 / (1 + v).
 */
#include "Kernel/common/src/Toolkit/SearchEngine.h"

#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Search/Exhaustive.h"
#include "Kernel/common/src/Search/RandomFlatCluster.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/testing/ModelSamples.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using e20_testing::pointers;
using e20_testing::tableTemplate;
using kernel_testing::TempDir;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vtk_testing::vtkErrorText;

typedef std::vector<std::vector<uint32>> Templates;

// These hold the vtk_Error prefix and the signature up to the line break, so a test adds only the
// reason.
const char kAssign[] =
    "vtk_Error void vtk_SearchEngine::assign( const void** templatePtrArrA , "
    "const vtk_Relator& relatorA ):\n";
const char kSearch[] =
    "vtk_Error int vtk_SearchEngine::search( const void* probeTemplateA, int "
    "sizeA, int* idxArrA, float* simArrA ) const:\n";
const char kNotLoaded[] =
    "Search-Engine module not loaded. Load a module with function 'read'.\n";

// Position i holds the table for valuesA[i]. assign uses templates in place, so the tests keep the
// result in a local while they search.
Templates tables(const std::vector<int32>& valuesA) {
  Templates out;
  for (int32 v : valuesA) out.push_back(tableTemplate(v));
  return out;
}

class SearchEngineTest : public ::testing::Test {
 protected:
  // Runs again before each test, so relatorE starts loaded and both init calls get repeated within
  // one process.
  void SetUp() override {
    vtk_init();
    e20_init();
    const std::string bytes =
        e20_testing::buffer(e20_TableRelator(), esm_IO_BINARY);
    relatorE.read(bytes.data(), static_cast<uint32>(bytes.size()));
  }
  // The serialised bytes are gone once this returns, so the searcher must not depend on the block
  // it was read from.
  static void load(vtk_SearchEngine& engineA, const ebs_Object& searcherA) {
    const std::string bytes = e20_testing::buffer(searcherA, esm_IO_BINARY);
    engineA.read(bytes.data(), static_cast<unsigned>(bytes.size()));
  }
  // The results of a search of sizeA entries, each array pre-filled with 7.
  struct Found {
    int countE;
    std::vector<int> idxE;
    std::vector<float> simE;
  };
  static Found find(const vtk_SearchEngine& engineA, int sizeA,
                    const std::vector<uint32>& probeA) {
    // No gallery here has more than 5 templates, so a 7 left in idxE can only be an entry that
    // search did not write.
    Found f{0, std::vector<int>(size_t(sizeA), 7),
            std::vector<float>(size_t(sizeA), 7.0f)};
    f.countE = engineA.search(probeA.data(), sizeA, f.idxE.data(),
                              f.simE.data());
    return f;
  }
  vtk_Relator relatorE;
  const std::vector<uint32> probeE = tableTemplate(0);
};

TEST_F(SearchEngineTest, EverythingButReadNeedsASearcher) {
  vtk_SearchEngine engine;
  TempDir dir;
  const std::string file = dir.file("cluster.bin");
  const Templates t = tables({1});
  const std::vector<const void*> p = pointers(t);
  int idx = 7;
  float sim = 7;
  // Each call is paired with the signature its error must show. cluster.bin does not exist yet,
  // which does not matter because the searcher is looked up before the file is used.
  const std::vector<std::pair<std::string, std::function<void()>>> ops = {
      {"void vtk_SearchEngine::assign( const void** templatePtrArrA , const "
       "vtk_Relator& relatorA )",
       [&] { engine.assign(p.data(), 1, relatorE); }},
      {"bool vtk_SearchEngine::clusterStep( float* completedPtrA )",
       [&] { engine.clusterStep(nullptr); }},
      {"void vtk_SearchEngine::saveClusterData( const char* fileA ) const",
       [&] { engine.saveClusterData(file.c_str()); }},
      {"void vtk_SearchEngine::loadClusterData( const char* fileA )",
       [&] { engine.loadClusterData(file.c_str()); }},
      {"int vtk_SearchEngine::search( const void* probeTemplateA, int sizeA, "
       "int* idxArrA, float* simArrA ) const",
       [&] { engine.search(probeE.data(), 1, &idx, &sim); }},
  };
  // Run once on the new engine and again after the failed reads, to show that none of them left
  // something behind.
  auto allRefuse = [&] {
    for (const auto& op : ops) {
      EXPECT_EQ(vtkErrorText(op.second),
                "vtk_Error " + op.first + ":\n" + kNotLoaded);
    }
  };
  allRefuse();
  EXPECT_EQ(idx, 7);

  // What is no searcher is refused and never kept.
  const std::string model = dir.file("model.bin");
  // A well-formed model file, so the read itself works and the class check refuses it; the file
  // name then appears in the message.
  e20_testing::writeFile(vtk_model_testing::threeTemplates(), model,
                         esm_IO_BINARY);
  EXPECT_EQ(vtkErrorText([&] { engine.read(model.c_str()); }),
            "vtk_Error void vtk_SearchEngine::read( const char* fileA ):\n"
            "Invalid search engine (vmm_WgtModel) in file (" + model + ")\n");
  // A stored null reference also reads without error but leaves no object, which the message names
  // as NULL.
  const std::string none = vtk_model_testing::refBytes(nullptr);
  EXPECT_EQ(vtkErrorText([&] {
              engine.read(none.data(), static_cast<unsigned>(none.size()));
            }),
            "vtk_Error void vtk_SearchEngine::read( void* bufferPtrA, uint32 "
            "bufferSizeA ):\nInvalid search engine (NULL) loaded\n");
  const std::string relator =
      e20_testing::buffer(e20_TableRelator(), esm_IO_BINARY);
  EXPECT_EQ(vtkErrorText([&] {
              engine.read(relator.data(),
                          static_cast<unsigned>(relator.size()));
            }),
            "vtk_Error void vtk_SearchEngine::read( void* bufferPtrA, uint32 "
            "bufferSizeA ):\nInvalid search engine (e20_TableRelator) "
            "loaded\n");
  // Five bytes cut the object short, so the read itself fails and the kernel's ert_Error text
  // follows the signature instead of the class message.
  EXPECT_THAT(vtkErrorText([&] { engine.read(relator.data(), 5); }),
              StartsWith("vtk_Error void vtk_SearchEngine::read( void* "
                         "bufferPtrA, uint32 bufferSizeA ):\nert_Error"));
  allRefuse();
}

TEST_F(SearchEngineTest, ExhaustiveSearchBestFirstThenEmptyEntries) {
  vtk_SearchEngine engine;
  load(engine, vcs_Exhaustive());
  // Before assign the kernel refuses, once the entries are emptied.
  std::vector<int> idx(2, 7);
  std::vector<float> sim(2, 7.0f);
  EXPECT_EQ(vtkErrorText([&] {
              engine.search(probeE.data(), 2, idx.data(), sim.data());
            }),
            std::string(kSearch) +
                "ert_Error int32 vcs_Exhaustive::search( .... ):\nRelator "
                "missing. Call function 'assign' first.");
  EXPECT_THAT(idx, ElementsAre(-1, -1));
  EXPECT_THAT(sim, ElementsAre(0.0f, 0.0f));

  const Templates t = tables({3, 1, 2});
  const std::vector<const void*> p = pointers(t);
  engine.assign(p.data(), 3, relatorE);
  Found f = find(engine, 5, probeE);
  EXPECT_EQ(f.countE, 3);
  // The values 3, 1, 2 score 0.25, 0.5 and 1/3, which puts position 1 first, then 2, then 0. Only
  // 3 of the 5 entries are found, so the last two keep -1 and 0.
  EXPECT_THAT(f.idxE, ElementsAre(1, 2, 0, -1, -1));
  EXPECT_THAT(f.simE, ElementsAre(0.5f, 1.0f / 3, 0.25f, 0.0f, 0.0f));
  f = find(engine, 0, probeE);
  EXPECT_EQ(f.countE, 0);
  // Null arrays are allowed for size 0, as nothing is filled or copied.
  EXPECT_EQ(engine.search(probeE.data(), 0, nullptr, nullptr), 0);

  // Equal similarities in gallery order.
  const Templates ties = tables({2, 1, 5, 1, 1});
  const std::vector<const void*> q = pointers(ties);
  engine.assign(q.data(), 5, relatorE);
  f = find(engine, 3, probeE);
  // The three tables of value 1 share 0.5 and take all 3 entries; value 2 at position 0 scores
  // less and drops out.
  EXPECT_THAT(f.idxE, ElementsAre(1, 3, 4));

  // An empty gallery finds nothing.
  engine.assign(nullptr, 0, relatorE);
  f = find(engine, 2, probeE);
  EXPECT_EQ(f.countE, 0);
  EXPECT_THAT(f.idxE, ElementsAre(-1, -1));
  EXPECT_THAT(f.simE, ElementsAre(0.0f, 0.0f));

  // A copy holds the searcher alone.
  engine.assign(p.data(), 3, relatorE);
  const vtk_SearchEngine copy(engine);
  // The copy is loaded, so the refusal comes from the kernel searcher, which has been given no
  // relator.
  EXPECT_THAT(vtkErrorText([&] { find(copy, 2, probeE); }),
              HasSubstr("Relator missing"));
  EXPECT_EQ(find(engine, 1, probeE).idxE[0], 1);
}

TEST_F(SearchEngineTest, RefusalsChangeNothing) {
  vtk_SearchEngine engine;
  load(engine, vcs_Exhaustive());
  const Templates t = tables({3, 1, 2});
  const std::vector<const void*> p = pointers(t);
  engine.assign(p.data(), 3, relatorE);

  const std::vector<uint32> bad = e20_testing::broken(tableTemplate(0));
  // The bad entry comes second, so the check has to look past the first template.
  const std::vector<const void*> withBad = {t[0].data(), bad.data()};
  const std::vector<const void*> withNull = {t[0].data(), nullptr};
  vtk_Relator empty;
  const struct {
    std::function<void()> callE;
    std::string textE;
  } refused[] = {
      {[&] { engine.assign(withBad.data(), 2, relatorE); },
       "Template-consistency check failed."},
      {[&] { engine.assign(withNull.data(), 2, relatorE); },
       "Template-consistency check failed."},
      {[&] { engine.assign(nullptr, 2, relatorE); },
       "Template-consistency check failed."},
      {[&] { engine.assign(p.data(), -1, relatorE); }, "sizeA (-1) < 0"},
      {[&] { engine.assign(p.data(), 3, empty); },
       "Relator module not loaded. Load a module with function "
       "'vtk_Relator::read'\n"},
  };
  // The old gallery is searched after each refusal, so a call that replaced it before failing
  // would show up at once.
  for (const auto& r : refused) {
    EXPECT_EQ(vtkErrorText(r.callE), kAssign + r.textE);
    const Found f = find(engine, 3, probeE);
    EXPECT_EQ(f.countE, 3);
    EXPECT_THAT(f.idxE, ElementsAre(1, 2, 0));
  }

  int idx = 7;
  float sim = 7;
  // sizeA is checked before the probe and both before the fills, so idx and sim still hold 7
  // afterwards.
  EXPECT_EQ(vtkErrorText([&] { engine.search(probeE.data(), -2, &idx, &sim); }),
            std::string(kSearch) + "sizeA (-2) < 0");
  EXPECT_EQ(vtkErrorText([&] { engine.search(bad.data(), 1, &idx, &sim); }),
            std::string(kSearch) + "Template-consistency check failed.");
  EXPECT_EQ(idx, 7);
  EXPECT_EQ(sim, 7.0f);
}

TEST_F(SearchEngineTest, ClusterStepsAndClusterData) {
  TempDir dir;
  const std::string file = dir.file("cluster.bin");
  vtk_SearchEngine engine;
  load(engine, vcs_Exhaustive());
  float done = 0;
  // The exhaustive searcher has no clusters to build: the first step reports all done, with a
  // share of 1.0.
  EXPECT_FALSE(engine.clusterStep(&done));
  EXPECT_EQ(done, 1.0f);
  EXPECT_FALSE(engine.clusterStep(nullptr));
  // Nothing is compared after the round trip; an exception from either call would fail the test.
  engine.saveClusterData(file.c_str());
  engine.loadClusterData(file.c_str());
  EXPECT_THAT(
      vtkErrorText([&] { engine.loadClusterData(dir.file("none").c_str()); }),
      StartsWith("vtk_Error void vtk_SearchEngine::loadClusterData( const "
                 "char* fileA ):\n"));

  // The clustered searcher is built without threads here.
  vtk_SearchEngine clustered;
  load(clustered, vcs_RandomFlatCluster());
  const Templates t = tables({3, 1});
  const std::vector<const void*> p = pointers(t);
  const std::string threads =
      "This function uses the Threads library.\nPlease make sure "
      "qvm_SDK_DISABLE_THREADS is not defined";
  // The arguments pass the toolkit's own checks and the kernel refuses inside the guard, hence
  // ert_Error after the signature.
  EXPECT_THAT(vtkErrorText([&] { clustered.assign(p.data(), 2, relatorE); }),
              AllOf(StartsWith(std::string(kAssign) + "ert_Error "),
                    EndsWith(threads)));
  EXPECT_THAT(vtkErrorText([&] { clustered.clusterStep(&done); }),
              AllOf(StartsWith("vtk_Error bool vtk_SearchEngine::clusterStep( "
                               "float* completedPtrA ):\nert_Error "),
                    EndsWith(threads)));
  EXPECT_THAT(vtkErrorText([&] { clustered.saveClusterData(file.c_str()); }),
              EndsWith(threads));
  // The refused assign left the searcher without a relator, so search fails for that reason and
  // not for the missing threads.
  EXPECT_THAT(vtkErrorText([&] { find(clustered, 2, probeE); }),
              AllOf(StartsWith(kSearch),
                    HasSubstr("relator missing ('assign' was not called)")));
}

}  // namespace
