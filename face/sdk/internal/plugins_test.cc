/*
 * Runs converter and relator plug-ins through the SDK's Module and Relator and checks both what
 * the plug-ins are handed and what comes back. The recording plug-ins return fixed values and keep
 * their input, and the expected templates are built directly, without the pipeline under test. The
 * last part takes an image to a score with the sample plug-ins through two front ends, and
 * compares both with a body and score computed without a carrier. One fixture leaves the SDK
 * uninitialised for the death tests; the other adds InitSdk.
 */
#include "face/sdk/internal/plugins.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/SdkPlugins/ConverterPluginModule.h"
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/CarrierQueries.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Module.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/SamplePlugins.h"
#include "Kernel/common/src/Toolkit/testing/SampleTemplate.h"
#include "face/sdk/internal/data_carrier.h"
#include "face/sdk/internal/module.h"
#include "face/sdk/internal/relator.h"
#include "face/sdk/internal/sdk.h"
#include "face/sdk/internal/testing/sample_plugins.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

using kernel_testing::TempDir;

// Writes a fixed format id, body byte and confidence, so a test can work out the whole template in
// advance. The size is a parameter so that a refused one can be tried too.
class RecordingConverter : public ConverterPlugin {
 public:
  explicit RecordingConverter(int size = 24) : size_(size) {}
  void Extract(DataCarrier* carrier) override {
    ++extracts;
    int width = 0, height = 0;
    // The size is noted now because the carrier lives only for this call.
    carrier->ImageSize(1, &width, &height);
    seen_width = width;
  }
  int TemplateSize() override { return size_; }
  float FillTemplate(int* id, unsigned char* buffer, int size) override {
    // Copied before the writes below, so `handed` shows the buffer as it arrived and can prove the
    // zero fill.
    handed.assign(buffer, buffer + size);
    *id = 31;
    // Index 1 exists only from two bytes up; a smaller body stays as it was handed over.
    if (size > 1) buffer[1] = 5;
    return 0.5f;
  }

  int extracts = 0;
  int seen_width = 0;
  std::vector<unsigned char> handed;

 private:
  int size_;
};

class RecordingRelator : public RelatorPlugin {
 public:
  bool IsThreadSafe() override { return thread_safe; }
  float Similarity(int id, const void* body1, int size1, const void* body2,
                   int size2) override {
    seen_id = id;
    const auto* b1 = static_cast<const unsigned char*>(body1);
    const auto* b2 = static_cast<const unsigned char*>(body2);
    // The bodies arrive as bare pointers, so the bytes are copied for the checks made after the
    // call.
    body1_seen.assign(b1, b1 + size1);
    body2_seen.assign(b2, b2 + size2);
    // 0.625 is 5/8, which a float holds exactly, so tests can compare it for equality.
    return 0.625f;
  }

  // Public and changeable, so a test can flip the answer after the plug-in has been put to use.
  bool thread_safe = true;
  int seen_id = -1;
  std::vector<unsigned char> body1_seen, body2_seen;
};

// Builds the expected template straight from a format id and body bytes. It is returned as 32-bit
// words, the same form TemplateOf gives, so the two can be compared directly.
std::vector<uint32> SdkTemplate(int32 id, const std::vector<uint8>& bytes) {
  ebs_ByteArr body;
  body.size(static_cast<int32>(bytes.size()), false);
  // Each element is assigned here, so it does not matter what resizing left in the array.
  for (size_t i = 0; i < bytes.size(); ++i) body[i] = bytes[i];
  const ebs_IntArr words = vcv_sdkTemplate(id, body, false, "test");
  return std::vector<uint32>(words.arrPtrE, words.arrPtrE + words.size());
}

std::vector<uint32> TemplateOf(const DataCarrier& carrier) {
  // TemplateSize counts bytes, so 40 bytes would give 10 words. The size must be a multiple of 4,
  // or the buffer would be shorter than the length passed to GetTemplate.
  std::vector<uint32> words(carrier.TemplateSize() / 4);
  carrier.GetTemplate(words.data(), carrier.TemplateSize());
  return words;
}

// A small grey carrier through a module that uses the plug-in.
void Convert(ConverterPlugin& plugin, DataCarrier* carrier) {
  // 5 by 3 pixels at one byte each need 15 bytes; the width of 5 is what the converter test looks
  // for.
  const unsigned char pixels[15] = {};
  carrier->PutImage(pixels, 5, 3, 1);
  // The module is gone before the caller's plug-in is, so the pointer it borrows stays valid for
  // its whole life.
  Module module;
  module.SetPlugin(plugin.Plug());
  module.Process(carrier);
  EXPECT_TRUE(module.Retrieve(carrier));
}

class PluginsDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vtk_init();
    e20_init();
  }
};

// GoogleTest runs suites named *DeathTest first, so InitSdk here comes after the tests that need
// an uninitialised SDK.
class PluginsTest : public PluginsDeathTest {
 protected:
  void SetUp() override {
    PluginsDeathTest::SetUp();
    InitSdk();
  }
};

TEST_F(PluginsDeathTest, LoadsRequireTheSdkAndReadableSettings) {
  RecordingConverter converter;
  RecordingRelator relator;
  // These are valid relator settings, so the first use can fail only at the SDK gate. Handing them
  // to the converter later fails on the class instead.
  const std::string bytes =
      e20_testing::buffer(vcv_RelatorPluginRelator(), esm_IO_BINARY);
  // No such file is written, yet the message is about InitSdk, so the gate comes before the file
  // is opened.
  EXPECT_DEATH(converter.Load("conv.bin"),
               "SDK was not initialized! Call 'InitSdk' once\\.");
  EXPECT_DEATH(relator.Load(bytes.data(), static_cast<unsigned>(bytes.size())),
               "SDK was not initialized! Call 'InitSdk' once\\.");
  EXPECT_DEATH(
      {
        InitSdk();
        relator.Load("missing.bin");
      },
      "File 'missing.bin'\\) File not found");
  // Another class's settings are refused: the kernel object keeps its class.
  EXPECT_DEATH(
      {
        InitSdk();
        converter.Load(bytes.data(), static_cast<unsigned>(bytes.size()));
      },
      "vcv_RelatorPluginRelator");
}

TEST_F(PluginsDeathTest, ANegativeTemplateSizeIsRefusedNamingThePlugin) {
  RecordingConverter plugin(-4);
  DataCarrier carrier;
  // The size is asked for only while a carrier is being processed, so the whole conversion runs in
  // the child. The pattern holds a newline because the message names the callback and the plug-in
  // class on separate lines.
  EXPECT_DEATH(Convert(plugin, &carrier),
               "ConverterPluginCueCallback.*\n.*plug-in class "
               "'brambeth_vision_face_sdk::\\(anonymous "
               "namespace\\)::RecordingConverter' gave the template size -4");
}

TEST_F(PluginsTest, ConverterFillsAZeroedBodyAndItsTemplateReachesTheCarrier) {
  RecordingConverter plugin;
  DataCarrier carrier;
  Convert(plugin, &carrier);
  EXPECT_EQ(plugin.extracts, 1);
  EXPECT_EQ(plugin.seen_width, 5);
  EXPECT_EQ(plugin.handed, std::vector<unsigned char>(24, 0));
  // The expected body is the zeroed 24 bytes with the one byte FillTemplate wrote, under its
  // format id 31.
  std::vector<uint8> body(24, 0);
  body[1] = 5;
  EXPECT_EQ(TemplateOf(carrier), SdkTemplate(31, body));
  // The carrier's confidence is the float that FillTemplate returned.
  EXPECT_EQ(carrier.Confidence(), 0.5f);
}

TEST_F(PluginsTest, RelatorGetsTheFormatIdAndTheBodiesWithoutHeaders) {
  RecordingRelator plugin;
  Relator relator;
  relator.SetPlugin(plugin.Plug());
  // Three bytes do not fill a 32-bit word, so receiving exactly three shows that the plug-in gets
  // the true body length, not a padded one. The lengths differ so that swapped sizes would show.
  const std::vector<uint32> t1 = SdkTemplate(9, {1, 2, 3});
  const std::vector<uint32> t2 = SdkTemplate(9, {4, 5, 6, 7, 8, 9});
  EXPECT_EQ(relator.Compare(t1.data(), t2.data()), 0.625f);
  EXPECT_EQ(plugin.seen_id, 9);
  EXPECT_THAT(plugin.body1_seen, ::testing::ElementsAre(1, 2, 3));
  EXPECT_THAT(plugin.body2_seen, ::testing::ElementsAre(4, 5, 6, 7, 8, 9));

  const auto& kernel = dynamic_cast<const evc_Relator&>(*plugin.Plug());
  EXPECT_TRUE(kernel.simIsThreadSafe());
  // Changed without another SetPlugin, so the next check shows that the kernel object asks again
  // rather than keeping the first answer.
  plugin.thread_safe = false;
  EXPECT_FALSE(kernel.simIsThreadSafe());
}

TEST_F(PluginsTest, SettingsFoundOnlyUnderAQvmPathRootLoad) {
  TempDir first, second;
  vcv_ConverterPluginModule converter_settings;
  converter_settings.compactHeaderE = true;
  vcv_RelatorPluginRelator relator_settings;
  relator_settings.idMaskE = 0x00FF;
  // One file is binary and the other text, so loading by name has to cope with both.
  e20_testing::writeFile(converter_settings, second.file("conv.bin"),
                         esm_IO_BINARY);
  e20_testing::writeFile(relator_settings, second.file("rel.txt"),
                         esm_IO_ASCII);
  // The roots are separated by a semicolon, and neither file is under the first.
  setenv("QVM_PATH", (first.path() + ";" + second.path()).c_str(), 1);
  RecordingConverter converter;
  RecordingRelator relator;
  // Kept from before the loads, so the checks below can show that loading did not replace the
  // kernel objects.
  ebs_Object* const converter_plug = converter.Plug();
  ebs_Object* const relator_plug = relator.Plug();
  converter.Load("conv.bin");
  relator.Load("rel.txt");
  // Cleared once the loads are done, so later tests do not inherit the roots.
  unsetenv("QVM_PATH");
  EXPECT_EQ(converter.Plug(), converter_plug);
  EXPECT_EQ(relator.Plug(), relator_plug);
  EXPECT_TRUE(dynamic_cast<vcv_ConverterPluginModule&>(*converter_plug)
                  .compactHeaderE);
  EXPECT_EQ(dynamic_cast<vcv_RelatorPluginRelator&>(*relator_plug).idMaskE,
            0x00FFu);

  // From memory: the settings change, the object stays.
  converter_settings.compactHeaderE = false;
  const std::string bytes =
      e20_testing::buffer(converter_settings, esm_IO_BINARY);
  // The file had set the flag to true, so reading false now shows that a second load overwrites
  // the earlier settings.
  converter.Load(bytes.data(), static_cast<unsigned>(bytes.size()));
  EXPECT_EQ(converter.Plug(), converter_plug);
  EXPECT_FALSE(dynamic_cast<vcv_ConverterPluginModule&>(*converter_plug)
                   .compactHeaderE);
}

// ---- Image to score through both front ends with the sample plug-ins.

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Landmarks {
  float eye_left[2], eye_right[2], mouth[2];
};

// The points lie inside the 64 by 48 image. The two sets differ, so the same picture yields two
// different templates.
const Landmarks kFirst = {{10, 12}, {40, 12}, {25, 35}};
const Landmarks kSecond = {{12, 20}, {44, 10}, {30, 40}};

// Takes the image and landmarks to a template through the SDK classes. The node numbers 0, 1 and
// 45 and the other arguments must match those in ToolkitChain, or the two results could not be
// compared.
std::vector<uint32> SdkChain(const Landmarks& at) {
  const std::vector<uint8_t> pixels = sample_template::gradient(kWidth, kHeight);
  DataCarrier carrier;
  carrier.PutImage(pixels.data(), kWidth, kHeight, 1);
  carrier.SetNodePosition(0, at.eye_left[0], at.eye_left[1], 0, true);
  carrier.SetNodePosition(1, at.eye_right[0], at.eye_right[1], 0, false);
  carrier.SetNodePosition(45, at.mouth[0], at.mouth[1], 0, false);
  // Declared before the module and so destroyed after it, which keeps the borrowed plug-in alive
  // long enough.
  examples::SampleConverter converter;
  Module module;
  module.SetPlugin(converter.Plug());
  module.Process(&carrier);
  EXPECT_TRUE(module.Retrieve(&carrier));
  EXPECT_EQ(carrier.Confidence(), 3.0f);
  return TemplateOf(carrier);
}

std::vector<uint32> ToolkitChain(const Landmarks& at) {
  const std::vector<uint8_t> pixels = sample_template::gradient(kWidth, kHeight);
  vtk_DCR dcr;
  dcr.putImage(pixels.data(), kWidth, kHeight, vtk_GRAY_BYTE, 0);
  vtk_carrier::setNodePosition(dcr.dcr(), 0, at.eye_left[0], at.eye_left[1], 0,
                               true);
  vtk_carrier::setNodePosition(dcr.dcr(), 1, at.eye_right[0], at.eye_right[1],
                               0, false);
  vtk_carrier::setNodePosition(dcr.dcr(), 45, at.mouth[0], at.mouth[1], 0,
                               false);
  vtk_testing::SampleConverter converter;
  vtk_GeneralModule module;
  module.setPlugin(converter.plug());
  dcr >> module;
  // The result is read from the carrier the module gives out, not from `dcr`, which went in.
  const vtk_DCR out = module.out();
  std::vector<uint32> words(out.templateSize() / 4);
  out.getTemplate(words.data(), out.templateSize());
  return words;
}

// The sample body at these landmarks, made without any carrier.
std::vector<uint8> DirectBody(const Landmarks& at) {
  sample_template::Face face;
  face.width = kWidth;
  face.height = kHeight;
  face.grey = sample_template::gradient(kWidth, kHeight);
  // The order is left eye, right eye, mouth. It has to agree with the order in which the sample
  // plug-ins collect the points, or the bodies would differ.
  face.landmarks = {{at.eye_left[0], at.eye_left[1]},
                    {at.eye_right[0], at.eye_right[1]},
                    {at.mouth[0], at.mouth[1]}};
  // The vector starts out zeroed, like the body a converter plug-in is handed.
  std::vector<uint8> body(sample_template::kBodySize);
  sample_template::fillBody(face, body.data(), sample_template::kBodySize);
  return body;
}

TEST_F(PluginsTest, ImageToScoreAgreesInBothFrontEnds) {
  const std::vector<uint32> a = SdkChain(kFirst), b = SdkChain(kSecond);
  // Ties the SDK result to the directly made body; the next two checks then tie the other front
  // end to the SDK.
  EXPECT_EQ(a, SdkTemplate(sample_template::kFormatId, DirectBody(kFirst)));
  EXPECT_EQ(ToolkitChain(kFirst), a);
  EXPECT_EQ(ToolkitChain(kSecond), b);

  examples::SampleRelator sample;
  Relator relator;
  relator.SetPlugin(sample.Plug());
  vtk_testing::SampleRelator vtk_sample;
  vtk_Relator vtk_relator;
  vtk_relator.setPlugin(vtk_sample.plug());

  const std::vector<uint8> body_a = DirectBody(kFirst), body_b = DirectBody(kSecond);
  // Computed from bare bodies, so equal scores below also show that the headers were removed
  // before the comparison.
  const float expected = sample_template::similarity(
      sample_template::kFormatId, body_a.data(), sample_template::kBodySize,
      body_b.data(), sample_template::kBodySize);
  // Without this, a relator that answered 1 for everything could pass the checks below if the two
  // faces happened to score 1.
  ASSERT_LT(expected, 0.99f);  // the two faces differ
  EXPECT_EQ(relator.Compare(a.data(), b.data()), expected);
  EXPECT_EQ(vtk_relator.compare(a.data(), b.data()), expected);
  EXPECT_EQ(relator.Compare(a.data(), a.data()), 1.0f);
  EXPECT_EQ(vtk_relator.compare(b.data(), b.data()), 1.0f);
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
