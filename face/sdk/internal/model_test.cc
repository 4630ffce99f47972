/*
 * Tests the model handle: which calls an empty model answers and which end the process, storage by
 * key, independent copies, and streams exchanged with the toolkit's model. Most tests start from
 * the same three templates, stored under "a", "b" and "c" and read from memory. Statements
 * expected to die run in a child process, so the parent's model stays empty throughout the first
 * test.
 */
#include "face/sdk/internal/model.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Model.h"
#include "Kernel/common/src/Toolkit/testing/ModelSamples.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "face/sdk/internal/sdk.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

using e20_testing::tableTemplate;
using kernel_testing::TempDir;
using vtk_model_testing::refBytes;
using vtk_model_testing::tableManager;
using vtk_model_testing::threeTemplates;

// Turns a kernel model into bytes and reads them back through the handle, so the later checks also
// cover the memory form of Read.
void LoadThree(Model& model) {
  const vmm_WgtModel kernel = threeTemplates();
  const std::string bytes = refBytes(&kernel);
  model.Read(bytes.data(), static_cast<int>(bytes.size()));
}

// Death tests run before the others, while the process has not started the
// SDK; their statements start it themselves where they need it.
class ModelDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vtk_init();
    e20_init();
  }
};

class ModelTest : public ModelDeathTest {
 protected:
  void SetUp() override {
    // InitSdk follows the base set-up, which starts the toolkit but leaves the SDK off for the
    // death tests.
    ModelDeathTest::SetUp();
    InitSdk();
  }
};

TEST_F(ModelDeathTest, PreconditionsEndTheProcess) {
  Model model;
  const vmm_WgtModel kernel = threeTemplates();
  const std::string three = refBytes(&kernel);
  // This holds only while the process has not called InitSdk, so it belongs in the fixture that
  // leaves that call out.
  EXPECT_DEATH(model.Read(three.data(), static_cast<int>(three.size())),
               "SDK was not initialized! Call 'InitSdk' once\\.");
  // A new model answers queries and ends on fetches.
  EXPECT_EQ(model.Size(), 0);
  // Contains, Remove and RemoveAll accept an empty model, whereas the fetches below need a stored
  // template and end the process.
  EXPECT_FALSE(model.Contains("a"));
  model.Remove("a");
  model.RemoveAll();
  char buffer[64];
  const std::vector<uint32> t = tableTemplate(1);
  EXPECT_DEATH(model.Key(0), "model is empty\n");
  EXPECT_DEATH(model.GetTemplate("a", buffer, 64), "model is empty\n");
  EXPECT_DEATH(model.ReplaceTemplate("a", t.data()), "model is empty\n");

  // InitSdk has to come before LoadThree, because Read refuses to run without it.
  auto loaded = [&](auto call) {
    InitSdk();
    LoadThree(model);
    call();
  };
  // With three templates the valid indices are 0 to 2, so 3 and -1 lie just outside at either end.
  EXPECT_DEATH(loaded([&] { model.Key(3); }), "index is out of range\n");
  EXPECT_DEATH(loaded([&] { model.Key(-1); }), "index is out of range\n");
  // Template "c" has six 4-byte words, 24 bytes, so a size of 23 is one byte short.
  EXPECT_DEATH(loaded([&] { model.GetTemplate("c", buffer, 23); }),
               "buffer is too small\n");
  // The 64-byte buffer is large enough, which leaves the missing key as the only reason to fail.
  EXPECT_DEATH(loaded([&] { model.GetTemplate("zz", buffer, 64); }),
               "'zz' is not contained");
  EXPECT_DEATH(loaded([&] { model.ReplaceTemplate("zz", t.data()); }),
               "key zz not found in model");
  // The key "a" exists in the statement below, so only the damaged template can be the cause.
  const std::vector<uint32> bad = e20_testing::broken(t);
  EXPECT_DEATH(loaded([&] { model.ReplaceTemplate("a", bad.data()); }),
               "consistency check failed");
  unsigned char block[16];
  // Sixteen bytes cannot hold the stream of three templates, and the write must stop at the end of
  // the block.
  EXPECT_DEATH(loaded([&] { model.Write(block, 16); }),
               "attempt to write beyond end of stream");

  // Reads refuse another class, and a stream without an object with
  // nothing after the text.
  const vmm_WgtModelManager manager = tableManager();
  const std::string other = refBytes(&manager);
  const std::string none = refBytes(nullptr);
  EXPECT_DEATH(
      {
        InitSdk();
        model.Read(other.data(), static_cast<int>(other.size()));
      },
      "Incorrect object loaded: vmm_WgtModelManager");
  EXPECT_DEATH(
      {
        InitSdk();
        model.Read(none.data(), static_cast<int>(none.size()));
      },
      "Incorrect object loaded: \n");
  EXPECT_DEATH(
      {
        InitSdk();
        model.Read(three.data(), -1);
      },
      "ert_Error");
}

TEST_F(ModelTest, TemplatesKeysAndCopies) {
  Model model;
  LoadThree(model);
  ASSERT_EQ(model.Size(), 3);
  // Each index gives a key that the model finds again, whatever order the keys come in.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(model.Contains(model.Key(i)));
  std::vector<uint32> out(6);
  // The buffer fits exactly, six words of 4 bytes, and the result is the template's size in bytes.
  EXPECT_EQ(model.GetTemplate("c", out.data(), 24), 24);
  EXPECT_EQ(out, tableTemplate(3, 6));
  // A null destination only asks for the size: five words make 20 bytes.
  EXPECT_EQ(model.GetTemplate("b", static_cast<unsigned int**>(nullptr)), 20);
  unsigned int* made = nullptr;
  EXPECT_EQ(model.GetTemplate("b", &made), 20);
  EXPECT_EQ(std::vector<uint32>(made, made + 5), tableTemplate(2, 5));
  // The call above allocated this block for the caller, who must release it with MemFree.
  MemFree(made);

  const std::vector<uint32> t = tableTemplate(7, 4);
  model.ReplaceTemplate("a", t.data());
  // The new template is shorter, four words or 16 bytes, so the last two words of the buffer still
  // hold old data and are left out of the comparison below.
  EXPECT_EQ(model.GetTemplate("a", out.data(), 24), 16);
  EXPECT_EQ(std::vector<uint32>(out.begin(), out.begin() + 4), t);

  Model copy;
  // The copy is taken before the removals, so its size of 3 afterwards shows that it is
  // independent.
  copy.CopyFrom(model);
  model.Remove("a");
  // Removing an unknown key does nothing, so the size drops by one and not by two.
  model.Remove("zz");
  EXPECT_EQ(model.Size(), 2);
  EXPECT_EQ(copy.Size(), 3);
  Model empty;
  // Copying from an empty model clears the three templates the target held.
  copy.CopyFrom(empty);
  EXPECT_EQ(copy.Size(), 0);
  model.RemoveAll();
  EXPECT_EQ(model.Size(), 0);
}

TEST_F(ModelTest, BothLayersReadEachOthersFiles) {
  TempDir dir;
  Model sdk;
  LoadThree(sdk);
  const std::string binary = dir.file("sdk.bin");
  sdk.Write(binary.c_str());
  Model same;
  same.Read(binary.c_str());
  EXPECT_EQ(same.Size(), 3);
  vtk_Model toolkit;
  toolkit.read(binary.c_str());
  EXPECT_EQ(toolkit.size(), 3);
  // Removing one template makes the second file differ from the first, so reading back 2 proves
  // that the toolkit's file was used.
  toolkit.remove("b");
  const std::string text = dir.file("toolkit.txt");
  toolkit.write(text.c_str());
  Model back;
  back.Read(text.c_str());
  EXPECT_EQ(back.Size(), 2);
  EXPECT_FALSE(back.Contains("b"));

  // The memory forms: exactly the stream's size, into new memory or not.
  const int size = sdk.Write(static_cast<unsigned char**>(nullptr));
  unsigned char* made = nullptr;
  // The null call above only measured the stream; this one allocates that many bytes and hands
  // them to the caller.
  EXPECT_EQ(sdk.Write(&made), size);
  std::vector<unsigned char> block(static_cast<size_t>(size));
  // A block of exactly the measured size must be enough, with no spare byte needed.
  EXPECT_EQ(sdk.Write(block.data(), size), size);
  EXPECT_EQ(std::vector<unsigned char>(made, made + size), block);
  MemFree(made);
  vtk_Model fromSdk;
  fromSdk.read(block.data(), size);
  EXPECT_EQ(fromSdk.size(), 3);
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
