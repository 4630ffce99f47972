/*
 * Exercises the model-manager handle the way a caller uses it: kernel managers and models are
 * built in memory, turned into bytes or files and read into handles. The tests pin down the order
 * and exact text of errors, which calls put a model into an empty handle, the rules for keys and
 * sizes, and the scores, which are checked against a formula and against the same steps run on
 * kernel objects. Errors are caught and compared as strings through vtkErrorText. In tableTemplate
 * the first argument is the value the table relator scores, and the second is the number of words.
 */
#include "Kernel/common/src/Toolkit/ModelManager.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Model.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/testing/ModelSamples.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using e20_testing::tableTemplate;
using kernel_testing::TempDir;
using ::testing::EndsWith;
using ::testing::StartsWith;
using vtk_model_testing::refBytes;
using vtk_model_testing::tableManager;
using vtk_model_testing::threeTemplates;
using vtk_testing::vtkErrorText;

// A second copy of the text in ModelManager.cc: changing only one of them makes the tests below
// fail.
const char kAcceptKey[] =
    "bool vtk_ModelManager::accept( const char* keyA, const void* "
    "templatePtrA, vtk_Model& modelA ) const";

class ModelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both initializations run before each test body, so they are done by the time a test builds
    // its kernel objects and handles.
    vtk_init();
    e20_init();
  }
  static void load(vtk_ModelManager& managerA,
                   const vmm_WgtModelManager& kernelA) {
    // The object is written as a reference, since that is the form read expects. A stored null
    // reference is the case that read reports as invalid.
    const std::string bytes = refBytes(&kernelA);
    managerA.read(bytes.data(), static_cast<unsigned>(bytes.size()));
  }
  static void load(vtk_Model& modelA, const vmm_WgtModel& kernelA) {
    const std::string bytes = refBytes(&kernelA);
    modelA.read(bytes.data(), static_cast<int>(bytes.size()));
  }
  // Whether a handle holds a model (an empty one answers "model is empty").
  static bool holdsModel(const vtk_Model& modelA) {
    // key(0) can tell an empty handle from a model without templates. The first says "model is
    // empty", the second "indexA (0) is out of range [0, -1]"; size() would answer 0 for both.
    return vtkErrorText([&] { modelA.key(0); }).find("model is empty") ==
           std::string::npos;
  }
  // The scores expected further down rest on this probe having value 0.
  const std::vector<uint32> probeE = tableTemplate(0);
};

// Every operation but read, by its signature.
std::vector<std::pair<std::string, std::function<void()>>> operations(
    vtk_ModelManager& managerA, vtk_Model& modelA, const vtk_Relator& relA,
    const void* templateA) {
  // Each entry pairs a signature with a call, and the loops below build the expected message from
  // the first half. An operation added to the class is covered by the precondition test only once
  // it has an entry here.
  return {
      {"void vtk_ModelManager::setRelator( const vtk_Relator& relatorA )",
       [&] { managerA.setRelator(relA); }},
      {"void vtk_ModelManager::setMaxModelSize( int sizeA )",
       [&] { managerA.setMaxModelSize(3); }},
      {"int vtk_ModelManager::getMaxModelSize() const",
       [&] { managerA.getMaxModelSize(); }},
      {"float vtk_ModelManager::compare( const void* templatePtrA, const "
       "vtk_Model& modelA ) const",
       [&] { managerA.compare(templateA, modelA); }},
      {"float vtk_ModelManager::compare( const vtk_Model& model1A, const "
       "vtk_Model& model2A ) const",
       [&] { managerA.compare(modelA, modelA); }},
      {kAcceptKey, [&] { managerA.accept("k", templateA, modelA); }},
      {"const char* vtk_ModelManager::accept( const void* templatePtrA, "
       "vtk_Model& modelA ) const",
       [&] { managerA.accept(templateA, modelA); }},
      {"bool vtk_ModelManager::accept( const vtk_Model& inModelA, vtk_Model& "
       "outModelA ) const",
       [&] { managerA.accept(modelA, modelA); }},
      {"bool vtk_ModelManager::reject( const void* templatePtrA, vtk_Model& "
       "modelA ) const",
       [&] { managerA.reject(templateA, modelA); }},
      {"bool vtk_ModelManager::reject( const vtk_Model& inModelA, vtk_Model& "
       "outModelA ) const",
       [&] { managerA.reject(modelA, modelA); }},
      {"bool vtk_ModelManager::shrink( int sizeA, vtk_Model& modelA ) const",
       [&] { managerA.shrink(1, modelA); }},
  };
}

TEST_F(ModelManagerTest, UnloadedOrAnotherClassFailsFirstEverywhere) {
  vtk_ModelManager manager;
  vtk_Model model;
  vtk_Relator relator;
  // The model and the relator are unloaded as well, so the expected text also shows that the
  // manager is checked before either of them.
  for (const auto& op : operations(manager, model, relator, probeE.data())) {
    EXPECT_EQ(vtkErrorText(op.second),
              "vtk_Error " + op.first + ":\nmodel manager was not loaded\n");
  }
  // The accept and reject calls above failed before they could prepare a target, so the handle is
  // still empty.
  EXPECT_FALSE(holdsModel(model));

  TempDir dir;
  const std::string file = dir.file("model.bin");
  e20_testing::writeFile(threeTemplates(), file, esm_IO_BINARY);
  // The read throws but leaves the model in the manager handle. The next loop depends on that to
  // reach the message about the class.
  EXPECT_EQ(vtkErrorText([&] { manager.read(file.c_str()); }),
            "vtk_Error void vtk_ModelManager::read( const char* fileA ):\n"
            "Invalid object (vmm_WgtModel) in file '" +
                file + "'\n");
  for (const auto& op : operations(manager, model, relator, probeE.data())) {
    EXPECT_EQ(
        vtkErrorText(op.second),
        "vtk_Error " + op.first + ":\ninvalid model manager (vmm_WgtModel)\n");
  }
  // A stored null reference is a well-formed stream: the kernel read succeeds, and it is the check
  // for emptiness afterwards that throws.
  const std::string none = refBytes(nullptr);
  EXPECT_EQ(vtkErrorText([&] {
              manager.read(none.data(), static_cast<unsigned>(none.size()));
            }),
            "vtk_Error void vtk_ModelManager::read( const void* bufferPtrA, "
            "unsigned int bufferSizeA ):\nInvalid object\n");
  // A read that fails in the kernel: no trailing line break, and the
  // manager read before stays.
  load(manager, tableManager(7));
  // Three bytes cut even the null reference short. A find result of 0 means the text starts with
  // the given prefix; the rest of the kernel's message is left open.
  EXPECT_EQ(vtkErrorText([&] { manager.read(none.data(), 3); })
                .find("vtk_Error void vtk_ModelManager::read( const void* "
                      "bufferPtrA, unsigned int bufferSizeA ):\nert_Error"),
            0u);
  EXPECT_EQ(manager.getMaxModelSize(), 7);
  // Assignment replaces the manager; from an unloaded handle it empties.
  vtk_ModelManager copy(manager);
  EXPECT_EQ(copy.getMaxModelSize(), 7);
  // The temporary was never loaded, so the assignment takes the manager with limit 7 out of the
  // copy again.
  copy = vtk_ModelManager();
  EXPECT_THAT(vtkErrorText([&] { copy.getMaxModelSize(); }),
              EndsWith("model manager was not loaded\n"));
}

TEST_F(ModelManagerTest, EmptyModelsAndTargetPreparation) {
  vtk_ModelManager manager;
  // The argument is the maximum model size, as the 7 read back in the test above shows, so this
  // manager has room for no template at all.
  load(manager, tableManager(0));  // refuses every template
  vtk_Model empty, other;
  EXPECT_EQ(manager.compare(probeE.data(), empty), 0.0f);
  EXPECT_EQ(manager.compare(empty, empty), 0.0f);
  EXPECT_FALSE(holdsModel(empty));
  // Loading one side lets the next two comparisons meet the empty model once in each position.
  load(other, threeTemplates());
  EXPECT_EQ(manager.compare(other, empty), 0.0f);
  EXPECT_EQ(manager.compare(empty, other), 0.0f);
  EXPECT_FALSE(manager.shrink(0, empty));
  EXPECT_FALSE(holdsModel(empty));

  // An empty source leaves the target as it is, even an empty one.
  EXPECT_FALSE(manager.accept(empty, empty));
  EXPECT_FALSE(manager.reject(empty, other));
  EXPECT_FALSE(holdsModel(empty));
  EXPECT_EQ(other.size(), 3);

  // A refused template still leaves the new model in the handle.
  vtk_Model a, b, c;
  EXPECT_FALSE(manager.accept("k", probeE.data(), a));
  EXPECT_EQ(manager.accept(probeE.data(), b), nullptr);
  EXPECT_FALSE(manager.reject(probeE.data(), c));
  // Size 0 alone would also fit an empty handle, hence the extra question whether a model is
  // there.
  for (vtk_Model* m : {&a, &b, &c}) {
    EXPECT_TRUE(holdsModel(*m));
    EXPECT_EQ(m->size(), 0);
  }
  vtk_Model d;
  // This source has three templates, so the call gets past the check for an empty source and
  // prepares the target, even though all three are then refused.
  EXPECT_FALSE(manager.accept(other, d));
  EXPECT_EQ(d.size(), 0);
  EXPECT_TRUE(holdsModel(d));
}

TEST_F(ModelManagerTest, AcceptsUnderKeysAndRefusesBadOnes) {
  vtk_ModelManager manager;
  load(manager, tableManager());
  vtk_Model model;
  EXPECT_TRUE(manager.accept("first", probeE.data(), model));
  // Value 4 in 7 words makes a flat form of 7 * 4 = 28 bytes, the size asked for below.
  const std::vector<uint32> t = tableTemplate(4, 7);
  const char* key = manager.accept(t.data(), model);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(model.contains(key));
  // On two char pointers EXPECT_EQ compares addresses, not characters. The key that accept
  // returned must be the very copy the model itself hands out.
  EXPECT_EQ(model.key(model.index(key)), key);
  std::vector<uint32> out(7);
  EXPECT_EQ(model.getTemplate(key, out.data(), 28), 28);
  EXPECT_EQ(out, t);

  const struct {
    const char* keyE;
    const char* textE;
  } bad[] = {
      {"a b", "key string contains space ' '\n"},
      {"a\"b", "key string contains quotes '\"'\n"},
      {"a\\b", "key string contains backslash '\\'\n"},
  };
  for (const auto& c : bad) {
    // The expected text ends in two line breaks: one belongs to the kernel's message in the table,
    // the other is added by the guard's format.
    EXPECT_EQ(vtkErrorText([&] { manager.accept(c.keyE, t.data(), model); }),
              std::string("vtk_Error ") + kAcceptKey +
                  ":\nert_Error void vcv_Model::validateKey( const "
                  "ebs_String& keyA ) const:\n" +
                  c.textE + "\n")
        << c.keyE;
    EXPECT_FALSE(model.contains(c.keyE));
  }
  // Only "first" and the generated key are there, so none of the refused keys left an entry.
  EXPECT_EQ(model.size(), 2);

  // The source's templates under their own keys.
  vtk_Model more;
  load(more, threeTemplates());
  // Three further keys join the two already stored, which gives the 5 checked next.
  EXPECT_TRUE(manager.accept(more, model));
  EXPECT_EQ(model.size(), 5);
  EXPECT_TRUE(model.contains("c"));

  // The toolkit passes the negative size through, so both signatures appear, the handle's own and
  // then the kernel's.
  EXPECT_EQ(vtkErrorText([&] { manager.shrink(-1, model); }),
            "vtk_Error bool vtk_ModelManager::shrink( int sizeA, vtk_Model& "
            "modelA ) const:\nert_Error bool vmm_WgtModelManager::shrink( "
            "int32 sizeA, vcv_Model& modelA ) const:\nsizeA (-1) < 0\n");
  // Five templates already satisfy a limit of 5, so nothing is removed and the answer is false.
  // With a limit of 2, three have to go.
  EXPECT_FALSE(manager.shrink(5, model));
  EXPECT_TRUE(manager.shrink(2, model));
  EXPECT_EQ(model.size(), 2);
  manager.setMaxModelSize(4);
  EXPECT_EQ(manager.getMaxModelSize(), 4);
}

TEST_F(ModelManagerTest, ModelsOfAnotherClassAreNamed) {
  vtk_ModelManager manager;
  load(manager, tableManager());
  TempDir dir;
  const std::string file = dir.file("manager.bin");
  e20_testing::writeFile(tableManager(), file, esm_IO_BINARY);
  vtk_Model odd, good;
  // The failed read is part of the setup: it leaves a manager object inside the model handle,
  // which the calls below then have to refuse.
  EXPECT_THAT(vtkErrorText([&] { odd.read(file.c_str()); }),
              EndsWith("in file '" + file + "'\n"));
  load(good, threeTemplates());
  const std::string name = "(vmm_WgtModelManager)\n";
  EXPECT_THAT(vtkErrorText([&] { manager.compare(probeE.data(), odd); }),
              EndsWith(":\ninvalid model " + name));
  EXPECT_THAT(vtkErrorText([&] { manager.accept("k", probeE.data(), odd); }),
              EndsWith(":\ninvalid model " + name));
  EXPECT_THAT(vtkErrorText([&] { manager.reject(probeE.data(), odd); }),
              EndsWith(":\ninvalid model " + name));
  EXPECT_THAT(vtkErrorText([&] { manager.shrink(1, odd); }),
              EndsWith(":\ninvalid model " + name));
  // With two models involved the message must point to the one at fault, so each position gets its
  // own wording.
  EXPECT_THAT(vtkErrorText([&] { manager.compare(odd, good); }),
              EndsWith(":\ninvalid model 1 " + name));
  EXPECT_THAT(vtkErrorText([&] { manager.compare(good, odd); }),
              EndsWith(":\ninvalid model 2 " + name));
  // The source is checked first, so the loaded target is not reached, which the final size check
  // confirms.
  EXPECT_THAT(vtkErrorText([&] { manager.accept(odd, good); }),
              EndsWith(":\ninvalid inModelA " + name));
  // Here the source passes, and the error comes from preparing the target: its reference is not
  // empty, so no new model replaces the object in it.
  EXPECT_THAT(vtkErrorText([&] { manager.reject(good, odd); }),
              EndsWith(":\ninvalid outModelA " + name));
  EXPECT_EQ(good.size(), 3);
}

TEST_F(ModelManagerTest, FiguresAsTheKernelGivesThem) {
  // The table relator: the probe (value 0) is 1 to value 0, 1/2 to value 1,
  // 1/4 to value 3.
  vtk_ModelManager manager;
  load(manager, tableManager());
  vtk_Model model;
  const std::vector<uint32> t0 = tableTemplate(0), t1 = tableTemplate(1),
                            t3 = tableTemplate(3);
  ASSERT_TRUE(manager.accept("a", t0.data(), model));
  ASSERT_TRUE(manager.accept("b", t1.data(), model));
  ASSERT_TRUE(manager.accept("c", t3.data(), model));
  // Every new weight is 1 without info target maps: the power mean.
  const double mean = (1.0 + std::pow(0.5, 32) + std::pow(0.25, 32)) / 3.0;
  const float expected = static_cast<float>(std::pow(mean, 1.0 / 32));
  EXPECT_NEAR(manager.compare(probeE.data(), model), expected, 1e-6);

  // The same through the kernel alone.
  const vmm_WgtModelManager kernel = tableManager();
  vmm_WgtModel direct;
  // The loop runs over addresses, so comparing t with them picks the key. Keys and order match the
  // three accepts made through the handle.
  for (const auto* t : {&t0, &t1, &t3}) {
    ASSERT_TRUE(kernel.accept(ebs_String(t == &t0   ? "a"
                                         : t == &t1 ? "b"
                                                    : "c"),
                              vcv_SdkCue(t->data(), false), direct));
  }
  const vcv_SdkCue probe(probeE.data(), false);
  // The comparison is exact, without a tolerance: the handle only forwards to the kernel, so equal
  // steps must give the identical float.
  EXPECT_EQ(manager.compare(probeE.data(), model),
            kernel.compare(probe, direct));

  // Rejecting the probe moves the model onto the reject target 0.8, the
  // weights summing to the number of templates.
  ASSERT_TRUE(manager.reject(probeE.data(), model));
  // The kernel model gets the same single rejection, which keeps both sides in step for the exact
  // comparisons that follow.
  ASSERT_TRUE(kernel.reject(probe, direct));
  EXPECT_NEAR(manager.compare(probeE.data(), model), 0.8f, 1e-5);
  EXPECT_EQ(manager.compare(probeE.data(), model),
            kernel.compare(probe, direct));

  vtk_Model copy(model);
  // The right side compares the kernel model with itself, so equality requires the copied handle
  // to score just like its source.
  EXPECT_EQ(manager.compare(model, copy), kernel.compare(direct, direct));
}

TEST_F(ModelManagerTest, SetRelatorNeedsARelator) {
  vtk_ModelManager manager;
  vmm_WgtModelManager kernel = tableManager();
  // Without its relator the object is still a model manager. It loads normally, and the lack shows
  // only when the kernel needs to score a template.
  kernel.relatorE.free();
  load(manager, kernel);
  vtk_Model model;
  const std::vector<uint32> t1 = tableTemplate(1);
  EXPECT_THAT(vtkErrorText([&] { manager.accept("a", t1.data(), model); }),
              EndsWith("relator missing\n"));
  vtk_Relator empty;
  // The refusal comes from the handle itself before any kernel call, so no kernel signature
  // follows.
  EXPECT_EQ(vtkErrorText([&] { manager.setRelator(empty); }),
            "vtk_Error void vtk_ModelManager::setRelator( const vtk_Relator& "
            "relatorA ):\nrelator was not loaded\n");
  vtk_Relator relator;
  const std::string bytes =
      e20_testing::buffer(e20_TableRelator(), esm_IO_BINARY);
  relator.read(bytes.data(), static_cast<uint32>(bytes.size()));
  manager.setRelator(relator);
  // The same call that failed above now succeeds, on the same model handle and under the same key.
  EXPECT_TRUE(manager.accept("a", t1.data(), model));
  // With one stored template of weight 1 the power mean is that template's own score:
  // (0.5^32)^(1/32) = 0.5.
  EXPECT_NEAR(manager.compare(probeE.data(), model), 0.5f, 1e-6);
}

}  // namespace
