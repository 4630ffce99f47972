// The face SDK carrier's templates, pre-templates and images.
#include <regex>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/PreCue/SclPreCue.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/testing/CarrierSamples.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "face/sdk/internal/data_carrier.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

using vtk_testing::binaryStream;

// A death-test pattern that matches the text literally.
std::string literally(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

class DataCarrierTransferTest : public ::testing::Test {
 protected:
  void SetUp() override { vtk_init(); }
};
using DataCarrierTransferDeathTest = DataCarrierTransferTest;

TEST_F(DataCarrierTransferTest, TemplateWordsOfTheCarriedCue) {
  const std::vector<uint32> words = vtk_testing::sealedTemplate(128);
  const vcv_SdkCue plain(words.data(), true);
  evc_IdCue labelled;
  labelled.cueCollectionRefE = plain;
  for (const evc_Cue* cue : {static_cast<const evc_Cue*>(&plain),
                             static_cast<const evc_Cue*>(&labelled)}) {
    DataCarrier carrier;
    carrier.dcr().set(epi_MAIN_VISUAL_CUE, *cue);
    EXPECT_EQ(carrier.TemplateSize(), 512);
    std::vector<uint32> out(129, 7);
    EXPECT_EQ(carrier.GetTemplate(out.data(), 515), 128);
    EXPECT_EQ(std::vector<uint32>(out.begin(), out.begin() + 128), words);
    EXPECT_EQ(out[128], 7u);
    EXPECT_EQ(carrier.GetTemplate(out.data(), 512), 128);
  }
}

TEST_F(DataCarrierTransferTest, PreTemplateBytesCopyOutAndIn) {
  DataCarrier source, target;
  const vpt_SclPreCue made = vtk_testing::sclPreCue();
  source.dcr().set(epi_PRE_CUE, made);
  const int size = source.PreTemplateSize();
  ASSERT_EQ(size, made.binarySize());
  std::vector<char> bytes(size + 1, 'x');
  EXPECT_EQ(source.GetPreTemplate(bytes.data(), size + 1), size);
  EXPECT_EQ(std::string(bytes.data(), size), binaryStream(made));
  EXPECT_EQ(bytes[size], 'x');
  EXPECT_EQ(target.PutPreTemplate(bytes.data(), size), size);
  EXPECT_FALSE(target.Approved());
  EXPECT_EQ(binaryStream(target.dcr().preCue(epi_PRE_CUE)), binaryStream(made));
}

TEST_F(DataCarrierTransferDeathTest, TemplateFailuresEndTheProcess) {
  DataCarrier carrier;
  EXPECT_DEATH(carrier.TemplateSize(), "No template available.");
  EXPECT_DEATH(carrier.GetTemplate(nullptr, 0), "No template available.");
  EXPECT_DEATH(carrier.PreTemplateSize(),
               "No pretemplate available.\nThe converter might not be "
               "configured correctly");
  char byte;
  EXPECT_DEATH(carrier.GetPreTemplate(&byte, 1), "No template available.");

  const std::vector<uint32> words = vtk_testing::sealedTemplate(128);
  carrier.dcr().set(epi_MAIN_VISUAL_CUE, vcv_SdkCue(words.data(), true));
  std::vector<uint32> out(128);
  EXPECT_DEATH(carrier.GetTemplate(out.data(), 511),
               "Buffer size is too small! 512 bytes required.");

  vpt_SclPreCue made = vtk_testing::sclPreCue();
  const int size = made.binarySize();
  carrier.dcr().set(epi_PRE_CUE, made);
  std::vector<char> bytes(size + 4);
  EXPECT_DEATH(carrier.GetPreTemplate(bytes.data(), size - 1),
               "Buffer size is too small! " + std::to_string(size) +
                   " bytes required.");
  EXPECT_DEATH(carrier.GetPreTemplate(bytes.data(), -1),
               "Buffer size is too small!");
  made.binarySizeE = size + 4;
  carrier.dcr().set(epi_PRE_CUE, made);
  EXPECT_DEATH(carrier.GetPreTemplate(bytes.data(), size + 4),
               "Size mismatch; pretemplate is corrupt.");

  // The stream of a grey image meets the pre-cue class check.
  eim_ByteImage grey(4, 3, false);
  grey.init(9);
  const std::string image = binaryStream(grey);
  EXPECT_DEATH(carrier.PutPreTemplate(image.data(),
                                      static_cast<int>(image.size())),
               literally("object pid 'eim_ByteImage' does not match "
                         "evc_PreCue"));
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
