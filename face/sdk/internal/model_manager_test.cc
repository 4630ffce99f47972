/*
 * Tests the manager handle by its fatal messages, by scores worked out by hand and by running the
 * toolkit's manager on the same data. Managers and models are built as kernel objects, turned into
 * bytes and loaded through the handles' memory forms. The death statements run in a child process,
 * so a manager loaded or an SDK started there leaves the parent's objects untouched.
 */
#include "face/sdk/internal/model_manager.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Model.h"
#include "Kernel/common/src/Toolkit/ModelManager.h"
#include "Kernel/common/src/Toolkit/testing/ModelSamples.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "face/sdk/internal/model.h"
#include "face/sdk/internal/relator.h"
#include "face/sdk/internal/sdk.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

using e20_testing::tableTemplate;
using vtk_model_testing::refBytes;
using vtk_model_testing::tableManager;
using vtk_model_testing::threeTemplates;

void LoadManager(ModelManager& manager, const vmm_WgtModelManager& kernel) {
  // The bytes live only until this function returns, so the tests also rely on Load not keeping
  // the caller's buffer.
  const std::string bytes = refBytes(&kernel);
  manager.Load(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Death tests run before the others, while the process has not started the
// SDK; their statements start it themselves where they need it.
class ModelManagerDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vtk_init();
    e20_init();
  }
  // The same template is later stored under "a", which gives the probe one perfect match.
  const std::vector<uint32> probe_ = tableTemplate(0);
};

class ModelManagerTest : public ModelManagerDeathTest {
 protected:
  void SetUp() override {
    // The override replaces the base SetUp, so the base must be called by name, and before
    // InitSdk.
    ModelManagerDeathTest::SetUp();
    InitSdk();
  }
};

TEST_F(ModelManagerDeathTest, EveryOperationNeedsALoadedManager) {
  ModelManager manager;
  Model model;
  Relator relator;
  const void* t = probe_.data();
  const char kNotLoaded[] = "model manager was not loaded\n";
  // The relator is unloaded and the model is empty as well, so the expected text also proves that
  // the manager is checked first.
  EXPECT_DEATH(manager.SetRelator(relator), kNotLoaded);
  EXPECT_DEATH(manager.SetMaxModelSize(3), kNotLoaded);
  EXPECT_DEATH(manager.GetMaxModelSize(), kNotLoaded);
  EXPECT_DEATH(manager.Compare(t, model), kNotLoaded);
  EXPECT_DEATH(manager.Compare(model, model), kNotLoaded);
  EXPECT_DEATH(manager.Accept("k", t, &model), kNotLoaded);
  EXPECT_DEATH(manager.Accept(t, &model), kNotLoaded);
  EXPECT_DEATH(manager.Accept(model, &model), kNotLoaded);
  EXPECT_DEATH(manager.Reject(t, &model), kNotLoaded);
  EXPECT_DEATH(manager.Reject(model, &model), kNotLoaded);
  EXPECT_DEATH(manager.Shrink(1, &model), kNotLoaded);

  const vmm_WgtModel three = threeTemplates();
  const std::string other = refBytes(&three);
  const std::string none = refBytes(nullptr);
  EXPECT_DEATH(
      {
        InitSdk();
        manager.Load(other.data(), static_cast<unsigned>(other.size()));
      },
      "Incorrect object loaded: vmm_WgtModel");
  // The newline straight after the colon shows that no class name is printed when the stream holds
  // no object.
  EXPECT_DEATH(
      {
        InitSdk();
        manager.Load(none.data(), static_cast<unsigned>(none.size()));
      },
      "Incorrect object loaded: \n");
  // Each use runs in its own child process, so every statement starts from a freshly loaded
  // manager while the parent's stays unloaded.
  auto loaded = [&](auto call) {
    InitSdk();
    LoadManager(manager, tableManager());
    call();
  };
  EXPECT_DEATH(loaded([&] { manager.SetRelator(relator); }),
               "relator was not loaded\n");
  EXPECT_DEATH(loaded([&] {
                 // The model must be filled first: Shrink returns false for an empty model before
                 // the kernel sees the size of -1.
                 model.Read(other.data(), static_cast<int>(other.size()));
                 // The expected text is a regular expression, hence the escaped parentheses of the
                 // kernel's signature.
                 manager.Shrink(-1, &model);
               }),
               "ert_Error bool vmm_WgtModelManager::shrink\\( int32 sizeA, "
               "vcv_Model& modelA \\) const:\nsizeA \\(-1\\) < 0");
  EXPECT_DEATH(loaded([&] { manager.Accept("a b", t, &model); }),
               "key string contains space ' '");
  EXPECT_DEATH(loaded([&] { manager.Accept("k", t, nullptr); }),
               "model != nullptr");
}

TEST_F(ModelManagerTest, AcceptsComparesAndRejectsAsTheToolkit) {
  ModelManager manager;
  LoadManager(manager, tableManager());
  vtk_ModelManager toolkit;
  const vmm_WgtModelManager kernel = tableManager();
  const std::string bytes = refBytes(&kernel);
  toolkit.read(bytes.data(), static_cast<unsigned>(bytes.size()));

  Model model, empty;
  vtk_Model twin;
  EXPECT_EQ(manager.Compare(probe_.data(), empty), 0.0f);
  // The same empty model is both source and target; it must stay empty and give false.
  EXPECT_FALSE(manager.Accept(empty, &empty));
  EXPECT_FALSE(manager.Shrink(0, &empty));
  EXPECT_EQ(empty.Size(), 0);
  const std::vector<uint32> t0 = tableTemplate(0), t1 = tableTemplate(1),
                            t3 = tableTemplate(3);
  EXPECT_TRUE(manager.Accept("a", t0.data(), &model));
  EXPECT_TRUE(manager.Accept("b", t1.data(), &model));
  // No key is given here, so the manager makes one, and the model must then contain it.
  const char* key = manager.Accept(t3.data(), &model);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(model.Contains(key));
  toolkit.accept("a", t0.data(), twin);
  toolkit.accept("b", t1.data(), twin);
  // The twin stores the third template under the key the SDK chose, so both models hold the same
  // templates under the same keys.
  toolkit.accept(key, t3.data(), twin);
  // The model's score is the 32nd root of the mean of the 32nd powers of the single scores 1, 0.5
  // and 0.25. The two small powers almost vanish, so the mean is close to 1/3 and the score is
  // about 0.966.
  const double mean = (1.0 + std::pow(0.5, 32) + std::pow(0.25, 32)) / 3.0;
  EXPECT_NEAR(manager.Compare(probe_.data(), model),
              std::pow(mean, 1.0 / 32), 1e-6);
  // Equality is exact here, unlike the line above, because both handles must reach the same kernel
  // result.
  EXPECT_EQ(manager.Compare(probe_.data(), model),
            toolkit.compare(probe_.data(), twin));
  EXPECT_TRUE(manager.Reject(probe_.data(), &model));
  // Rejecting the probe pulls the score down from about 0.966 to 0.8.
  EXPECT_NEAR(manager.Compare(probe_.data(), model), 0.8f, 1e-5);

  // A refused template leaves a new, empty model in an empty target.
  manager.SetMaxModelSize(0);
  EXPECT_EQ(manager.GetMaxModelSize(), 0);
  Model refused;
  EXPECT_EQ(manager.Accept(t1.data(), &refused), nullptr);
  EXPECT_EQ(refused.Size(), 0);
  // The earlier calls on this model returned before creating anything, so this is its first use as
  // a real target.
  EXPECT_FALSE(manager.Reject(t1.data(), &empty));
  EXPECT_EQ(empty.Size(), 0);
  Model copy;
  copy.CopyFrom(model);
  EXPECT_TRUE(manager.Shrink(1, &copy));
  EXPECT_EQ(copy.Size(), 1);
  // Shrinking the copy to one template must leave the source's three in place, which shows that
  // CopyFrom does not share storage.
  EXPECT_EQ(model.Size(), 3);

  // The relator of a relator handle replaces the stored one.
  Relator relator;
  const std::string table = e20_testing::buffer(e20_TableRelator(),
                                                esm_IO_BINARY);
  relator.Load(table.data(), static_cast<unsigned>(table.size()));
  ModelManager other;
  other.CopyFrom(manager);
  other.SetRelator(relator);
  // The limit of 0 set on the first manager came over with CopyFrom and survives the change of
  // relator.
  EXPECT_EQ(other.GetMaxModelSize(), 0);
  // The first manager keeps its original relator, so its score serves as the reference for the
  // changed one.
  EXPECT_EQ(other.Compare(model, copy), manager.Compare(model, copy));
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
