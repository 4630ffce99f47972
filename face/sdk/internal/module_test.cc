/*
 * These tests drive a Module with fake and recording kernel modules and read the outcome back
 * through a DataCarrier. The usual path is Load or SetPlugin, then Process on a carrier holding an
 * image, then Retrieve, after which the tag in the carrier tells which kernel module did the work.
 * Fatal paths are death tests, whose statements run in a child process, so an InitSdk or a load
 * inside one leaves the parent as it was. That lets one fixture keep the SDK uninitialised while
 * the other calls InitSdk in SetUp.
 */
#include "face/sdk/internal/module.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "face/sdk/internal/data_carrier.h"
#include "face/sdk/internal/sdk.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

using kernel_testing::TempDir;

// EXPECT_DEATH treats this as a regular expression, so the final dot is escaped to match a real
// dot.
const char kNoModule[] = "No module loaded! Call 'Load' once\\.";

// Writes the object to bytes and loads it through the memory overload. The bytes are gone on
// return, so tests that use the module afterwards rely on Load keeping no pointer into them.
void Load(Module& module, const ebs_Object& object) {
  const std::string bytes = e20_testing::buffer(object, esm_IO_BINARY);
  module.Load(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// A carrier with a small grey image (approved, so modules process it).
void PutGrey(DataCarrier& carrier) {
  // 3 by 2 pixels at one byte each need 3 * 2 * 1 = 6 bytes.
  const unsigned char pixels[6] = {};
  carrier.PutImage(pixels, 3, 2, 1);
}

// The tag the last module wrote into the carrier handed back.
int32 TagOf(const DataCarrier& carrier) {
  // The cast is to a reference, so an entry of another class throws std::bad_cast instead of
  // giving a wrong tag.
  return dynamic_cast<const ebs_IntObj&>(carrier.dcr().object(epi_USER1))
      .valueE;
}

// Uses a fresh carrier for each run, so the tag returned cannot be left over from an earlier
// module.
int32 RunTag(const Module& module) {
  DataCarrier carrier;
  PutGrey(carrier);
  module.Process(&carrier);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile in a
  // function that returns int32.
  EXPECT_TRUE(module.Retrieve(&carrier));
  return TagOf(carrier);
}

// Death tests run first, while the SDK is not started in this process.
class ModuleDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vtk_init();
    e20_init();
    e29_init();
  }
};

// The suite name does not end in DeathTest, so GoogleTest runs it after the death tests. SetUp
// runs before each test, so InitSdk has to accept being called again in the same process.
class ModuleTest : public ModuleDeathTest {
 protected:
  void SetUp() override {
    ModuleDeathTest::SetUp();
    InitSdk();
  }
};

TEST_F(ModuleDeathTest, LoadsRequireTheSdkAndAModule) {
  Module module;
  EXPECT_DEATH(Load(module, e29_FakeModule(1, 0)),
               "SDK was not initialized! Call 'InitSdk' once\\.");
  TempDir dir;
  const std::string relator_file = dir.file("relator.bin");
  e20_testing::writeFile(e20_TableRelator(), relator_file, esm_IO_BINARY);
  // The file is readable, so the load gets as far as the class check. InitSdk takes effect in the
  // child alone, which is why the next death statement has to call it again.
  EXPECT_DEATH(
      {
        InitSdk();
        module.Load(relator_file.c_str());
      },
      "Incorrect object loaded: e20_TableRelator");
  EXPECT_DEATH(
      {
        InitSdk();
        Load(module, ebs_IntObj(3));
      },
      "Incorrect object loaded: ebs_IntObj");
}

TEST_F(ModuleDeathTest, WithoutAModuleEveryOperationEndsTheProcess) {
  Module module;
  DataCarrier carrier;
  EXPECT_DEATH(module.Process(&carrier), kNoModule);
  EXPECT_DEATH(module.Retrieve(&carrier), kNoModule);
  EXPECT_DEATH(module.Execute("set roll", nullptr), kNoModule);
  EXPECT_DEATH(module.CanExecute("set roll"), kNoModule);
  EXPECT_DEATH(module.SetRollAngleRange(1), kNoModule);
  EXPECT_DEATH(module.SetPreTemplateMode("x"), kNoModule);

  // A plug-in and back: a handle that never loaded has none again.
  e29_FakeModule plugin(2, 0);
  module.SetPlugin(&plugin);
  // The carrier has no image here; the call just has to get past the test for a module.
  module.Process(&carrier);
  // With a plug-in in use, the null carrier is what ends the process, so the message differs from
  // the one for a missing module.
  EXPECT_DEATH(module.Process(nullptr), "carrier == nullptr");
  module.SetPlugin(nullptr);
  EXPECT_DEATH(module.Process(&carrier), kNoModule);

  e20_TableRelator relator;
  EXPECT_DEATH(module.SetPlugin(&relator),
               "Object 'e20_TableRelator' is not a valid plugin");
}

TEST_F(ModuleDeathTest, TheSecondQvmPathRootWinsAndAbsoluteNamesIgnoreIt) {
  TempDir first, second;
  e20_testing::writeFile(e29_FakeModule(8, 0), second.file("m.bin"),
                         esm_IO_BINARY);
  // The roots are separated by a space, and only the second holds m.bin, so the lookup has to go
  // on past the first. The variable is set in the parent and inherited by the child.
  setenv("QVM_PATH", (first.path() + " " + second.path()).c_str(), 1);
  // A file of this base name exists under the second root, so failing to open the full name shows
  // that the lookup does not fall back to the base name.
  const std::string absent = first.file("m.bin");
  EXPECT_DEATH(
      {
        InitSdk();
        Module module;
        module.Load("m.bin");
        if (RunTag(module) == 8) module.Load(absent.c_str());
      },
      "File '" + absent + "'\\) File not found");
  unsetenv("QVM_PATH");
}

TEST_F(ModuleTest, SettersSendTheirCommandWithAPointerToTheValue) {
  Module module;
  e29_RecordingModule recorder;
  // The range adds two floats and the mode none, so the seven commands leave 2 + 5 = 7 values.
  std::vector<float> seen;
  // The values are read while the command is being sent. A pointer to a setter's parameter or
  // local is dead once the setter returns, so it could not be followed later from the recorded
  // commands.
  recorder.observerE = [&](const std::string& name, const void* arg) {
    // This argument is text, so reading it as a float would be wrong.
    if (name == "set pretemplate mode") return;
    const float* v = static_cast<const float*>(arg);
    seen.push_back(v[0]);
    if (name == "set range") seen.push_back(v[1]);
  };
  module.SetPlugin(&recorder);
  const char* mode = "mode text";
  EXPECT_TRUE(module.SetDistanceRange(0.25f, 0.75f));
  EXPECT_TRUE(module.SetRollAngleRange(30));
  EXPECT_TRUE(module.SetSensitivity(0.5f));
  EXPECT_TRUE(module.SetMaxObjects(7));
  EXPECT_TRUE(module.SetQuality(0.125f));
  EXPECT_TRUE(module.SetSmoothness(3));
  EXPECT_TRUE(module.SetPreTemplateMode(mode));
  std::vector<std::string> names;
  for (const auto& c : recorder.commandsE) names.push_back(c.nameE);
  EXPECT_THAT(names, ::testing::ElementsAre(
                         "set range", "set roll", "set sensitivity",
                         "set max objects", "set quality", "set smoothness",
                         "set pretemplate mode"));
  // SetMaxObjects hands a float, not an int.
  EXPECT_THAT(seen, ::testing::ElementsAre(0.25f, 0.75f, 30.0f, 0.5f, 7.0f,
                                           0.125f, 3.0f));
  EXPECT_EQ(recorder.commandsE.back().argPtrE, mode);

  // Execute hands the pointer through and returns the module's answer.
  int value = 4;
  EXPECT_EQ(module.Execute("anything", &value), &value);
  EXPECT_EQ(recorder.commandsE.back().argPtrE, &value);
  EXPECT_TRUE(module.CanExecute("anything"));

  // A module without the command: false, and nothing sent.
  e29_FakeModule other(1, 0);
  other.commandE = "something else";
  module.SetPlugin(&other);
  EXPECT_FALSE(module.SetRollAngleRange(1));
  EXPECT_FALSE(module.SetPreTemplateMode(mode));
  EXPECT_FALSE(module.CanExecute("set roll"));
  EXPECT_EQ(other.executedE, 0);
}

TEST_F(ModuleTest, RetrieveAnswersTheOutputsReadyFlag) {
  Module module;
  Load(module, e29_FakeModule(3, 0, /*readyA=*/false));
  DataCarrier carrier;
  PutGrey(carrier);
  module.Process(&carrier);
  EXPECT_FALSE(module.Retrieve(&carrier));
  // PutGrey left the carrier approved, so this shows that the outcome reached the carrier as well
  // as the return value.
  EXPECT_FALSE(carrier.Approved());
  Load(module, e29_FakeModule(4, 0));
  EXPECT_EQ(RunTag(module), 4);
}

TEST_F(ModuleTest, PluginsStandInForTheLoadedModuleUntilReset) {
  Module module;
  Load(module, e29_FakeModule(1, 0));
  e29_FakeModule plugin(2, 0);
  module.SetPlugin(&plugin);
  EXPECT_EQ(RunTag(module), 2);
  EXPECT_EQ(plugin.inCountE, 1);
  module.SetPlugin(nullptr);
  EXPECT_EQ(RunTag(module), 1);
  // The count is still 1, so the run after the reset did not go through the plug-in.
  EXPECT_EQ(plugin.inCountE, 1);
  // A later load makes the loaded module the one in use again.
  module.SetPlugin(&plugin);
  Load(module, e29_FakeModule(5, 0));
  EXPECT_EQ(RunTag(module), 5);
}

TEST_F(ModuleTest, CopyFromClonesTheLoadedModuleOnly) {
  Module source, copy;
  Load(source, e29_FakeModule(6, 0));
  e29_FakeModule plugin(9, 0);
  // The source is using the plug-in with tag 9 when it is copied, yet the copy must answer 6, the
  // tag of the loaded module.
  source.SetPlugin(&plugin);
  copy.CopyFrom(source);
  EXPECT_EQ(RunTag(copy), 6);
  EXPECT_EQ(plugin.inCountE, 0);

  Module empty;
  // The copy held a module until now, so copying from an empty source has to drop it.
  copy.CopyFrom(empty);
  DataCarrier carrier;
  EXPECT_DEATH(copy.Process(&carrier), kNoModule);
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
