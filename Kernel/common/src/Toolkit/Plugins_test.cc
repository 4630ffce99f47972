/*
 * Drives converter and relator plug-ins through the kernel objects they own and checks what
 * crosses the boundary in both directions. The recording plug-ins keep the arguments the kernel
 * hands them, and the tests compare these records and the finished templates with ones built
 * directly by vcv_sdkTemplate. A converter runs inside a vtk_GeneralModule by way of convert(); a
 * relator is set on a vtk_Relator and asked to compare. Further tests cover copying,
 * self-assignment, and settings read from a search path or from memory.
 */
#include "Kernel/common/src/Toolkit/Plugins.h"

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/SdkPlugins/ConverterPluginModule.h"
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Module.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::TempDir;
using ::testing::ElementsAreArray;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vtk_testing::vtkErrorText;

// Records what the kernel module hands it; answers with a body of sizeE
// bytes whose first byte is tagE.
class RecordingConverter : public vtk_ConverterPlugin {
 public:
  explicit RecordingConverter(int sizeA = 24, unsigned char tagA = 1)
      : sizeE(sizeA), tagE(tagA) {}
  void extract(const vtk_DCR& dcrA) override {
    ++extractsE;
    widthE = dcrA.imageWidth();
  }
  int templateSize() override { return sizeE; }
  float fillTemplate(int* id, unsigned char* buffer, int size) override {
    ++fillsE;
    // Copied before the first byte is written, so handedE shows the buffer exactly as it arrived
    // and the test can check that it was zeroed.
    handedE.assign(buffer, buffer + size);
    *id = 77;
    // A body of size 0 has no first byte to tag.
    if (size > 0) buffer[0] = tagE;
    return 0.25f;
  }

  int sizeE;
  unsigned char tagE;
  int extractsE = 0;
  int fillsE = 0;
  int widthE = 0;
  std::vector<unsigned char> handedE;
};

// Keeps the id and both bodies of the latest similarity() call and answers with a fixed score, so
// a test can tell which plug-in instance was called and with what.
class RecordingRelator : public vtk_RelatorPlugin {
 public:
  explicit RecordingRelator(float answerA = 0.5f) : answerE(answerA) {}
  bool isThreadSafe() override { return threadSafeE; }
  float similarity(int id, const void* body1, int size1, const void* body2,
                   int size2) override {
    idE = id;
    const auto* b1 = static_cast<const uint8*>(body1);
    const auto* b2 = static_cast<const uint8*>(body2);
    // The bodies are copied, so the tests can still inspect them once compare() has returned.
    body1E.assign(b1, b1 + size1);
    body2E.assign(b2, b2 + size2);
    return answerE;
  }

  float answerE;
  bool threadSafeE = false;
  // -1 stands for "not called yet"; the tests use the ids 12 and 4, so a recorded call is easy to
  // tell apart.
  int idE = -1;
  std::vector<uint8> body1E, body2E;
};

class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vtk_init();
    e20_init();
  }
};

// Builds the expected words from a format id and a bare body with the kernel's own function, so no
// test has to spell out the header layout.
std::vector<uint32> sdkTemplate(int32 idA, const std::vector<uint8>& bodyA) {
  ebs_ByteArr body;
  body.size(static_cast<int32>(bodyA.size()), false);
  for (size_t i = 0; i < bodyA.size(); ++i) body[i] = bodyA[i];
  const ebs_IntArr words = vcv_sdkTemplate(idA, body, false, "test");
  return std::vector<uint32>(words.arrPtrE, words.arrPtrE + words.size());
}

// templateSize() counts bytes while the vector counts 32-bit words, hence the division by 4 here
// and the byte size in the getTemplate call.
std::vector<uint32> templateOf(const vtk_DCR& dcrA) {
  std::vector<uint32> words(dcrA.templateSize() / 4);
  dcrA.getTemplate(words.data(), dcrA.templateSize());
  return words;
}

// A 4 x 2 grey carrier through a module that uses the plug-in.
vtk_DCR convert(vtk_ConverterPlugin& pluginA) {
  vtk_GeneralModule module;
  // The module borrows the plug and does not own it; pluginA belongs to the caller and so outlives
  // this local module.
  module.setPlugin(pluginA.plug());
  vtk_DCR dcr;
  const uint8 pixels[8] = {};
  dcr.putImage(pixels, 4, 2, vtk_GRAY_BYTE, 0);
  dcr >> module;
  // An error raised in the converter callback surfaces from out(): the text expected for a
  // negative size begins with that function's signature.
  return module.out();
}

TEST_F(PluginsTest, ConverterFillsAZeroedBodyAndItsTemplateReachesTheCarrier) {
  RecordingConverter plugin;
  const vtk_DCR out = convert(plugin);
  EXPECT_EQ(plugin.extractsE, 1);
  EXPECT_EQ(plugin.widthE, 4);
  ASSERT_EQ(plugin.handedE.size(), 24u);
  EXPECT_THAT(plugin.handedE, Each(0));

  std::vector<uint8> body(24, 0);
  body[0] = 1;
  // The expected template uses id 77, which fillTemplate wrote, and 24 bytes of which only the
  // first, the default tag 1, is not zero.
  EXPECT_EQ(templateOf(out), sdkTemplate(77, body));
  // The float returned by fillTemplate becomes the carrier's confidence. 0.25 is exact in binary,
  // so plain equality is enough.
  EXPECT_EQ(out.confidence(), 0.25f);
}

TEST_F(PluginsTest, ANegativeTemplateSizeIsRefusedBeforeTheBodyIsSized) {
  RecordingConverter plugin(-1);
  const std::string text = vtkErrorText([&] { convert(plugin); });
  EXPECT_THAT(text,
              StartsWith("vtk_Error vtk_DCR vtk_GeneralModule::out() const:\n"
                         "ert_Error float vtk_converterPluginCueCallback( "
                         "void* userA, int32* idA, ebs_ByteArr* bodyA ):\n"))
      << text;
  EXPECT_THAT(text, HasSubstr("'(anonymous namespace)::RecordingConverter'"));
  EXPECT_THAT(text, HasSubstr("-1"));
  // The refusal comes between templateSize() and fillTemplate(), so the plug-in never sees a
  // buffer.
  EXPECT_EQ(plugin.fillsE, 0);

  // An empty body is a body: zero bytes go to fillTemplate.
  RecordingConverter empty(0);
  const vtk_DCR out = convert(empty);
  EXPECT_EQ(empty.fillsE, 1);
  EXPECT_EQ(templateOf(out), sdkTemplate(77, {}));
}

TEST_F(PluginsTest, RelatorGetsTheFormatIdAndTheBodiesWithoutHeaders) {
  RecordingRelator plugin(0.75f);
  vtk_Relator relator;
  relator.setPlugin(plugin.plug());
  const std::vector<uint32> t1 = sdkTemplate(12, {1, 2, 3, 4, 5});
  const std::vector<uint32> t2 = sdkTemplate(12, {9, 8, 7, 6, 5, 4, 3});
  EXPECT_EQ(relator.compare(t1.data(), t2.data()), 0.75f);
  EXPECT_EQ(plugin.idE, 12);
  EXPECT_THAT(plugin.body1E, ElementsAreArray({1, 2, 3, 4, 5}));
  EXPECT_THAT(plugin.body2E, ElementsAreArray({9, 8, 7, 6, 5, 4, 3}));

  const auto* kernel = dynamic_cast<const evc_Relator*>(plugin.plug());
  ASSERT_NE(kernel, nullptr);
  // The kernel relator asks the plug-in at each call and keeps no answer of its own: flipping
  // threadSafeE alone changes the result two lines below.
  EXPECT_FALSE(kernel->simIsThreadSafe());
  plugin.threadSafeE = true;
  EXPECT_TRUE(kernel->simIsThreadSafe());
}

TEST_F(PluginsTest, CopiesCallBackIntoThemselvesAfterTheSourceIsGone) {
  auto relatorSource = std::make_unique<RecordingRelator>(0.1f);
  auto converterSource = std::make_unique<RecordingConverter>(8, 3);
  // Changes a setting on the source's kernel object, so the test can see that assignment carries
  // kernel settings over as well as the plug-in's own fields.
  dynamic_cast<vcv_RelatorPluginRelator&>(*relatorSource->plug()).idMaskE =
      0xFF;
  RecordingRelator relatorCopy(0.9f);
  ebs_Object* const relatorPlug = relatorCopy.plug();
  relatorCopy = *relatorSource;
  // Assignment changes the settings inside the existing kernel object; a handle that already holds
  // this plug stays valid.
  EXPECT_EQ(relatorCopy.plug(), relatorPlug);
  EXPECT_EQ(dynamic_cast<vcv_RelatorPluginRelator&>(*relatorPlug).idMaskE,
            0xFFu);
  RecordingConverter converterCopy(*converterSource);
  relatorSource.reset();
  converterSource.reset();

  vtk_Relator relator;
  relator.setPlugin(relatorCopy.plug());
  const std::vector<uint32> t = sdkTemplate(4, {1, 2});
  // The copies took the sources' fields (answer, size, tag) and are the
  // ones called: the sources are gone.
  EXPECT_EQ(relator.compare(t.data(), t.data()), 0.1f);
  EXPECT_EQ(relatorCopy.idE, 4);

  const vtk_DCR out = convert(converterCopy);
  EXPECT_EQ(converterCopy.fillsE, 1);
  EXPECT_EQ(templateOf(out), sdkTemplate(77, {3, 0, 0, 0, 0, 0, 0, 0}));

  // Self-assignment must leave the callback intact. idE is reset to -1 first, so the 4 found
  // afterwards can come only from a new call.
  relatorCopy = relatorCopy;
  relatorCopy.idE = -1;
  EXPECT_EQ(relator.compare(t.data(), t.data()), 0.1f);
  EXPECT_EQ(relatorCopy.idE, 4);
}

TEST_F(PluginsTest, SettingsLoadAlongQvmPathAndFromMemory) {
  TempDir first, second;
  vcv_ConverterPluginModule converterSettings;
  converterSettings.compactHeaderE = true;
  vcv_RelatorPluginRelator relatorSettings;
  relatorSettings.idMaskE = 0xF0F0;
  // One file is written as binary and the other as ASCII, so read() has to cope with both forms.
  e20_testing::writeFile(converterSettings, second.file("conv.bin"),
                         esm_IO_BINARY);
  e20_testing::writeFile(relatorSettings, second.file("rel.bin"),
                         esm_IO_ASCII);
  // The first directory is left empty, so the files are found only if the search goes on to the
  // second entry.
  setenv("QVM_PATH", (first.path() + ";" + second.path()).c_str(), 1);
  RecordingConverter converter;
  RecordingRelator relator;
  ebs_Object* const converterPlug = converter.plug();
  converter.read("conv.bin");
  relator.read("rel.bin");
  const std::string missing =
      vtkErrorText([&] { converter.read("missing.bin"); });
  const std::string missingRel =
      vtkErrorText([&] { relator.read("missing.bin"); });
  // The variable belongs to the whole process, so it is cleared once the last lookup by file name
  // is done.
  unsetenv("QVM_PATH");
  EXPECT_EQ(converter.plug(), converterPlug);
  EXPECT_TRUE(
      dynamic_cast<vcv_ConverterPluginModule&>(*converter.plug()).compactHeaderE);
  EXPECT_EQ(dynamic_cast<vcv_RelatorPluginRelator&>(*relator.plug()).idMaskE,
            0xF0F0u);
  EXPECT_THAT(missing,
              StartsWith("vtk_Error Error in function "
                         "vtk_ConverterPlugin::read( fileA )\nReading file "
                         "missing.bin\nesm_NotFoundError "))
      << missing;
  EXPECT_THAT(missingRel,
              StartsWith("vtk_Error Error in function "
                         "vtk_RelatorPlugin::read( fileA )\nReading file "
                         "missing.bin\nesm_NotFoundError "))
      << missingRel;

  // Memory blocks; another class's settings are refused and the kernel
  // object keeps its class.
  const std::string bytes = e20_testing::buffer(relatorSettings, esm_IO_BINARY);
  RecordingRelator fromMemory;
  fromMemory.read(bytes.data(), static_cast<uint32>(bytes.size()));
  EXPECT_EQ(
      dynamic_cast<vcv_RelatorPluginRelator&>(*fromMemory.plug()).idMaskE,
      0xF0F0u);
  // These bytes hold relator settings, so the converter must refuse them.
  const std::string wrong = vtkErrorText([&] {
    converter.read(bytes.data(), static_cast<uint32>(bytes.size()));
  });
  EXPECT_THAT(wrong, StartsWith("vtk_Error Error in void "
                                "vtk_ConverterPlugin::read( void* bufferPtrA, "
                                "uint32 bufferSizeA ):\nReading memory "
                                "buffer\n"))
      << wrong;
  EXPECT_EQ(converter.plug(), converterPlug);
  EXPECT_EQ(std::string(converter.plug()->pid().nameE),
            "vcv_ConverterPluginModule");
  // Three bytes are only the start of a valid block; a cut input must end in an error that names
  // the memory read.
  const std::string cut = vtkErrorText(
      [&] { fromMemory.read(bytes.data(), 3); });
  EXPECT_THAT(cut, StartsWith("vtk_Error Error in void "
                              "vtk_RelatorPlugin::read( void* bufferPtrA, "
                              "uint32 bufferSizeA ):\nReading memory "
                              "buffer\n"))
      << cut;
}

}  // namespace
