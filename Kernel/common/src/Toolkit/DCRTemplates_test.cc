// The toolkit carrier's templates and pre-templates.
#include <cstdlib>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/PreCue/SclPreCue.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/DCR.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/testing/CarrierSamples.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "gtest/gtest.h"

namespace {

using vtk_testing::binaryStream;
using vtk_testing::vtkErrorText;

// Head of the message getTemplate throws: class name, a blank, the signature and the ":\n"
// separator. The expectations below append only the reason.
const std::string kGetTemplate =
    "vtk_Error uint32 vtk_DCR::getTemplate( void* bufferPtrA, uint32 "
    "bufferSizeA ) const:\n";
const std::string kGetPreTemplate =
    "vtk_Error uint32 vtk_DCR::getPreTemplate( void* bufferPtrA, uint32 "
    "bufferSizeA ) const:\n";

// A new fixture is built for each test, so vtk_init runs once per test and the suite relies on
// repeated calls in one process being harmless.
class DCRTemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override { vtk_init(); }
};

TEST_F(DCRTemplatesTest, TemplateWordsOfTheCarriedCue) {
  vtk_DCR dcr;
  EXPECT_EQ(vtkErrorText([&] { dcr.templateSize(); }),
            "vtk_Error uint32 vtk_DCR::templateSize() const:\nNo template "
            "available.");
  // With nothing carried, the missing template is reported even for a null buffer of size 0.
  EXPECT_EQ(vtkErrorText([&] { dcr.getTemplate(nullptr, 0); }),
            kGetTemplate + "No template available.");

  const std::vector<uint32> words = vtk_testing::sealedTemplate(128);
  const vcv_SdkCue plain(words.data(), true);
  evc_IdCue labelled;
  labelled.idE = 5;
  labelled.cueCollectionRefE = plain;
  // The plain cue and the same cue wrapped in an id cue answer alike.
  for (const evc_Cue* cue : {static_cast<const evc_Cue*>(&plain),
                             static_cast<const evc_Cue*>(&labelled)}) {
    dcr.dcr().set(epi_MAIN_VISUAL_CUE, *cue);
    // Sizes are in bytes but getTemplate returns words: 128 words of 4 bytes make 512, and the
    // call below returns 128.
    EXPECT_EQ(dcr.templateSize(), 512u);
    // One word more than the template needs; the last one must keep its pattern, which shows that
    // nothing is written past word 127.
    std::vector<uint32> out(129, 0xABABABABu);
    EXPECT_EQ(dcr.getTemplate(out.data(), 512), 128u);
    EXPECT_EQ(std::vector<uint32>(out.begin(), out.begin() + 128), words);
    EXPECT_EQ(out[128], 0xABABABABu);
    // One byte short of 512 is refused outright rather than filled with a shortened template.
    EXPECT_EQ(vtkErrorText([&] { dcr.getTemplate(out.data(), 511); }),
              kGetTemplate + "Buffer size is too small - 512 bytes required.");
    // A capacity of 128 whole words.
    EXPECT_EQ(dcr.getTemplate(out.data(), 515), 128u);
  }

  // An object that is no cue is the kernel's class error.
  dcr.dcr().set(epi_MAIN_VISUAL_CUE, ebs_FloatObj(2));
  const std::string text = vtkErrorText([&] { dcr.templateSize(); });
  // Only the start of the text and the cast phrase are pinned; whatever the kernel writes between
  // them may change without breaking the test.
  EXPECT_EQ(text.find("vtk_Error uint32 vtk_DCR::templateSize() const:\n"
                      "Internal Error\nert_Error "),
            0u)
      << text;
  EXPECT_NE(text.find("cannot cast 'ebs_FloatObj&' to 'evc_Cue&'"),
            std::string::npos)
      << text;
}

TEST_F(DCRTemplatesTest, PreTemplateBytesCopyOutAndIn) {
  vtk_DCR source, target;
  EXPECT_EQ(source.preTemplateSize(), 0u);
  char byte = 0;
  EXPECT_EQ(vtkErrorText([&] { source.getPreTemplate(&byte, 1); }),
            kGetPreTemplate + "No pre-template available.");

  const vpt_SclPreCue made = vtk_testing::sclPreCue();
  source.dcr().set(epi_PRE_CUE, made);
  const uint32 size = source.preTemplateSize();
  // An ASSERT, because the buffer and all capacities below are derived from this size.
  ASSERT_EQ(size, static_cast<uint32>(made.binarySize()));
  // Three spare bytes hold 'x' so that a write past the reported size would show.
  std::vector<char> bytes(size + 3, 'x');
  EXPECT_EQ(vtkErrorText([&] { source.getPreTemplate(bytes.data(), size - 1); }),
            kGetPreTemplate + "bufferSizeA (" + std::to_string(size - 1) +
                ") too small (" + std::to_string(size) + " bytes required)");
  // The result is the number of bytes copied, not the capacity of size + 3 passed in.
  EXPECT_EQ(source.getPreTemplate(bytes.data(), size + 3), size);
  EXPECT_EQ(std::string(bytes.data(), size), binaryStream(made));
  EXPECT_EQ(bytes[size], 'x');

  // Copied in: an equal pre-cue of the same size; results and approval
  // stay as they were.
  target.dcr().set(epi_MAIN_VISUAL_CUE, ebs_FloatObj(1));
  // The block is taken without its three spare bytes, so the length passed is exactly that of the
  // stream.
  target.putPreTemplate(bytes.data(), size);
  EXPECT_FALSE(target.approved());
  // The float object is only a marker here: its presence shows that the call adds an entry without
  // clearing the others.
  EXPECT_TRUE(target.dcr().contains(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(target.preTemplateSize(), size);
  // The cast to a reference throws if the restored object has another class, so the comparisons
  // below run only on a real vpt_SclPreCue.
  const auto& back =
      dynamic_cast<const vpt_SclPreCue&>(target.dcr().preCue(epi_PRE_CUE));
  EXPECT_EQ(binaryStream(back), binaryStream(made));
  EXPECT_TRUE(back.imageE == made.imageE);

  // Bytes that hold no readable object leave the carried pre-template.
  const ebs_Object* before = &target.dcr().object(epi_PRE_CUE);
  const std::string junk(40, '\x07');
  EXPECT_EQ(vtkErrorText([&] {
              target.putPreTemplate(junk.data(), 40);
            }).find("vtk_Error void vtk_DCR::putPreTemplate( const void* "
                    "bufferPtrA, unsigned int bufferSizeA ):\nert_Error "),
            0u);
  // Half a stream starts out valid and fails only later, so a partly read object must not reach
  // the carrier either.
  EXPECT_NE(vtkErrorText([&] { target.putPreTemplate(bytes.data(), size / 2); }),
            "no error");
  // Comparing addresses shows that the very same object is still carried, which an equal
  // replacement would not satisfy.
  EXPECT_EQ(&target.dcr().object(epi_PRE_CUE), before);
  vtk_DCR empty;
  EXPECT_NE(vtkErrorText([&] { empty.putPreTemplate(junk.data(), 40); }),
            "no error");
  // A failed read into an empty carrier must not leave an entry behind.
  EXPECT_FALSE(empty.dcr().contains(epi_PRE_CUE));

  // The stream of a grey image is stored as it is; copying it out then
  // meets the pre-cue class check.
  eim_ByteImage grey(4, 3, false);
  grey.init(9);
  const std::string image = binaryStream(grey);
  target.putPreTemplate(image.data(), static_cast<unsigned>(image.size()));
  EXPECT_TRUE(target.dcr().object(epi_PRE_CUE).is(eim_BYTE_IMAGE_ID));
  EXPECT_EQ(vtkErrorText([&] { target.getPreTemplate(bytes.data(), size); }),
            kGetPreTemplate +
                "Internal Error\nert_Error const evc_PreCue& "
                "epi_CommonDCR::preCue( uint32 dcrIdA ) constobject pid "
                "'eim_ByteImage' does not match evc_PreCue");
}

// Alters binarySizeE by hand so that it disagrees with the bytes the pre-cue really streams, and
// checks how each kind of disagreement is reported.
TEST_F(DCRTemplatesTest, AStoredSizeThatIsNoStreamSizeIsCorrupt) {
  vtk_DCR dcr;
  vpt_SclPreCue made = vtk_testing::sclPreCue();
  const int32 size = made.binarySize();
  std::vector<char> bytes(size + 8);
  // The buffer of size + 8 bytes has room for size + 4, so the mismatch is found only by comparing
  // with the stream. As a uint32, -3 would be 4294967293, yet it too gives the mismatch message
  // and not the one for a small buffer.
  for (int32 stored : {size + 4, -3}) {
    made.binarySizeE = stored;
    dcr.dcr().set(epi_PRE_CUE, made);
    EXPECT_EQ(vtkErrorText([&] { dcr.getPreTemplate(bytes.data(), size + 8); }),
              kGetPreTemplate + "size mismatch; pre-template is corrupted");
  }
  // The carrier still holds the object with -3 from the last round of the loop; asking for its
  // size alone already throws.
  EXPECT_NE(vtkErrorText([&] { dcr.preTemplateSize(); }), "no error");
  // A stored size below the stream's: the stream meets the block's end.
  made.binarySizeE = size - 4;
  dcr.dcr().set(epi_PRE_CUE, made);
  // The capacity equals the stored size, so the check for a small buffer passes; the stream then
  // needs four bytes more than the block has and the error comes from the stream itself.
  EXPECT_NE(vtkErrorText([&] { dcr.getPreTemplate(bytes.data(), size - 4); })
                .find("attempt to write beyond end of stream"),
            std::string::npos);
}

TEST_F(DCRTemplatesTest, ReadPreTemplateOpensTheNameAsGiven) {
  kernel_testing::TempDir dir;
  const vpt_SclPreCue made = vtk_testing::sclPreCue(11);
  made.write(dir.file("face.pre").c_str(), esm_IO_BINARY);
  vtk_DCR dcr;
  dcr.readPreTemplate(dir.file("face.pre").c_str());
  EXPECT_EQ(dcr.dcr().preCue(epi_PRE_CUE).id(), 11);

  // No lookup along QVM_PATH: a bare name is opened where the process runs,
  // and a failed read keeps the pre-template.
  setenv("QVM_PATH", dir.path().c_str(), 1);
  // The file does exist in the directory QVM_PATH names, so a search along that path would succeed
  // and the read would not throw.
  const std::string text = vtkErrorText([&] { dcr.readPreTemplate("face.pre"); });
  // Reset before the checks, so that the variable does not reach later tests in this process.
  unsetenv("QVM_PATH");
  EXPECT_EQ(text.find("vtk_Error void vtk_DCR::readPreTemplate( const char* "
                      "fileA ):\n"),
            0u)
      << text;
  EXPECT_EQ(dcr.dcr().preCue(epi_PRE_CUE).id(), 11);
}

TEST_F(DCRTemplatesTest, PreTemplateIntoDetection) {
  vtk_DCR dcr;
  // A carrier without a pre-template is left as it is: no error is thrown and approval stays
  // false.
  dcr.convertPreTemplateIntoDetection();  // nothing to convert
  EXPECT_FALSE(dcr.approved());
  dcr.dcr().set(epi_PRE_CUE, vtk_testing::sclPreCue());
  dcr.convertPreTemplateIntoDetection();
  // Conversion approves the carrier, unlike putPreTemplate, and makes the image and the nodes of
  // the sample available to the ordinary queries.
  EXPECT_TRUE(dcr.approved());
  EXPECT_EQ(dcr.dcr().image(epi_MAIN_BYTE_IMAGE).width(), 20);
  EXPECT_EQ(dcr.numberOfNodes(), 4);

  dcr.dcr().set(epi_PRE_CUE, ebs_FloatObj(1));
  // An entry of the wrong class is an error, not a case of having nothing to convert.
  EXPECT_EQ(vtkErrorText([&] { dcr.convertPreTemplateIntoDetection(); }),
            "vtk_Error void vtk_DCR::convertPreTemplateIntoDetection():\n"
            "ert_Error bool epi_CommonDCR::convertPreCueIntoDetection():\n"
            "invalid pre cue object 'ebs_FloatObj'\n");
}

}  // namespace
