/*
 * Checks the model handle on its own: finding entries by key and index, copying templates out and
 * replacing them, and moving whole models through memory blocks and files. A handle can be empty,
 * hold a model or hold an object of another class, and the tests show how the operations answer in
 * each state. Error texts are compared closely, down to a closing line break that some operations
 * add and others do not. Most tests start from loadThree, whose model has the keys "a", "b" and
 * "c" with templates of 4, 5 and 6 words.
 */
#include "Kernel/common/src/Toolkit/Model.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/testing/ModelSamples.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using e20_testing::tableTemplate;
using kernel_testing::TempDir;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using vtk_model_testing::refBytes;
using vtk_model_testing::tableManager;
using vtk_model_testing::threeTemplates;
using vtk_testing::vtkErrorText;

class ModelTest : public ::testing::Test {
 protected:
  // Runs before every test body, ahead of the first handle or kernel object made there.
  void SetUp() override {
    vtk_init();
    e20_init();
  }
  // A handle holding the kernel's three-template model.
  static void loadThree(vtk_Model& modelA) {
    // The model takes the way through a byte stream because read is how a handle gets its content.
    // The bytes are needed only until read returns.
    const vmm_WgtModel kernel = threeTemplates();
    const std::string bytes = refBytes(&kernel);
    modelA.read(bytes.data(), static_cast<int>(bytes.size()));
  }
  static std::string sig(const char* opA) { return std::string(opA); }
};

TEST_F(ModelTest, ANewHandleIsAnEmptyModel) {
  vtk_Model model;
  // Questions with a natural answer for "nothing there" give it (0, false, -1), and the removals
  // do nothing. The calls from key(0) on have no such answer and throw.
  EXPECT_EQ(model.size(), 0);
  EXPECT_FALSE(model.contains("a"));
  EXPECT_EQ(model.index("a"), -1);
  model.remove("a");
  model.removeAll();
  EXPECT_EQ(vtkErrorText([&] { model.key(0); }),
            "vtk_Error const char* vtk_Model::key( int indexA ) const:\nmodel "
            "is empty\n");
  char buffer[64];
  // For an empty handle the missing key is reported, not the missing model, unlike in key and
  // replaceTemplate.
  EXPECT_EQ(vtkErrorText([&] { model.getTemplate("k7", buffer, 64); }),
            "vtk_Error int vtk_Model::getTemplate( const char* keyA, void* "
            "bufferPtrA, int bufferSizeA ) const:\nkey (k7) not in model\n");
  unsigned int* words = nullptr;
  EXPECT_EQ(vtkErrorText([&] { model.getTemplate("q", &words); }),
            "vtk_Error int vtk_Model::getTemplate( const char* keyA, unsigned "
            "int** bufferPtrPtrA ) const:\nkey (q) not in model\n");
  // A failed call must leave the caller's pointer alone, or the caller might try to free a buffer
  // that was never made.
  EXPECT_EQ(words, nullptr);
  const std::vector<uint32> t = tableTemplate(1);
  EXPECT_EQ(vtkErrorText([&] { model.replaceTemplate("a", t.data()); }),
            "vtk_Error int vtk_Model::replaceTemplate( const char* keyA, const "
            "void* newTemplateA ):\nmodel is empty\n");
}

TEST_F(ModelTest, KeysIndicesAndTemplatesOfThreeTemplates) {
  vtk_Model model;
  loadThree(model);
  ASSERT_EQ(model.size(), 3);
  std::vector<std::string> keys;
  for (int i = 0; i < 3; ++i) keys.push_back(model.key(i));
  // The order of the keys is left open. What the next line requires is that index undoes key for
  // each position.
  EXPECT_THAT(keys, ::testing::UnorderedElementsAre("a", "b", "c"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(model.index(model.key(i)), i);
  EXPECT_TRUE(model.contains("b"));
  EXPECT_FALSE(model.contains("d"));
  EXPECT_EQ(model.index("d"), -1);
  // With three templates 3 is the first index past the end and -1 the first below the start. This
  // message has no closing line break.
  for (int bad : {3, -1}) {
    EXPECT_EQ(vtkErrorText([&] { model.key(bad); }),
              "vtk_Error const char* vtk_Model::key( int indexA ) const:\n"
              "indexA (" + std::to_string(bad) + ") is out of range [0, 2]");
  }

  // "c" holds 6 words: 24 bytes fit exactly, 23 do not.
  const std::vector<uint32> c = tableTemplate(3, 6);
  // One word more than "c" needs, filled with a pattern, so that a write past the 24 bytes would
  // show in out[6].
  std::vector<uint32> out(7, 0xAAAAAAAAu);
  EXPECT_EQ(model.getTemplate("c", out.data(), 24), 24);
  EXPECT_EQ(std::vector<uint32>(out.begin(), out.begin() + 6), c);
  EXPECT_EQ(out[6], 0xAAAAAAAAu);
  // 27 bytes are more than needed but no further whole word; the answer is the bytes written, not
  // the size of the buffer.
  EXPECT_EQ(model.getTemplate("c", out.data(), 27), 24);
  EXPECT_EQ(vtkErrorText([&] { model.getTemplate("c", out.data(), 23); }),
            "vtk_Error int vtk_Model::getTemplate( const char* keyA, void* "
            "bufferPtrA, int bufferSizeA ) const:\nBuffer size is too small - "
            "24 bytes required.");
  // Once a model is loaded the missing key is reported by the kernel's own set, so the text
  // differs from the one an empty handle gives.
  EXPECT_EQ(vtkErrorText([&] { model.getTemplate("zz", out.data(), 64); }),
            "vtk_Error int vtk_Model::getTemplate( const char* keyA, void* "
            "bufferPtrA, int bufferSizeA ) const:\nert_Error const "
            "ebs_ObjectRef& ebs_ObjectSSet::objectRef( const ebs_String& "
            "stringA ) const:\n'zz' is not contained");

  // A null buffer is refused, not written to, whatever size it claims.
  EXPECT_EQ(vtkErrorText([&] { model.getTemplate("c", nullptr, 24); }),
            "vtk_Error int vtk_Model::getTemplate( const char* keyA, void* "
            "bufferPtrA, int bufferSizeA ) const:\nert_Error int64 "
            "vtk_model::exportTemplate( const evc_Cue& cueA, void* bufferA, "
            "int64 sizeA ):\nbufferA is NULL");

  // Without a place for the buffer the call only tells the size: 5 words * 4 = 20 bytes.
  EXPECT_EQ(model.getTemplate("b", nullptr), 20);
  unsigned int* fresh = nullptr;
  // This form makes the buffer and hands it over, so the caller has to release it with vtk_free.
  EXPECT_EQ(model.getTemplate("b", &fresh), 20);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(std::vector<uint32>(fresh, fresh + 5), tableTemplate(2, 5));
  vtk_free(fresh);
}

TEST_F(ModelTest, ReplaceKeepsTheEntryAndChecksTheTemplate) {
  vtk_Model model;
  loadThree(model);
  const std::vector<uint32> t = tableTemplate(9, 8);
  // Success is reported as 0. The new template need not have the old size: "b" grows from 5 words
  // to 8, which is 32 bytes.
  EXPECT_EQ(model.replaceTemplate("b", t.data()), 0);
  std::vector<uint32> out(8);
  EXPECT_EQ(model.getTemplate("b", out.data(), 32), 32);
  EXPECT_EQ(out, t);
  EXPECT_EQ(model.size(), 3);
  EXPECT_EQ(vtkErrorText([&] { model.replaceTemplate("x", t.data()); }),
            "vtk_Error int vtk_Model::replaceTemplate( const char* keyA, const "
            "void* newTemplateA ):\nkeyA (x) not found in model\n");
  EXPECT_FALSE(model.contains("x"));
  const std::vector<uint32> bad = e20_testing::broken(t);
  // The damaged template is turned down before the entry changes: "a" still has its 4 words, 16
  // bytes, as the last line checks.
  EXPECT_THAT(vtkErrorText([&] { model.replaceTemplate("a", bad.data()); }),
              ::testing::AllOf(
                  ::testing::StartsWith(
                      "vtk_Error int vtk_Model::replaceTemplate( const char* "
                      "keyA, const void* newTemplateA ):\nert_Error "),
                  HasSubstr("consistency check failed")));
  EXPECT_EQ(model.getTemplate("a", out.data(), 32), 16);
}

TEST_F(ModelTest, RemovingAndCopying) {
  vtk_Model model;
  loadThree(model);
  // Copied before the removals, so the size of 3 checked later shows that they did not reach the
  // copy.
  vtk_Model copy(model);
  // Removing a key that is not there is no error and changes nothing.
  model.remove("zz");
  EXPECT_EQ(model.size(), 3);
  model.remove("a");
  model.remove("b");
  model.remove("c");
  // A model without templates is not an empty handle.
  EXPECT_EQ(model.size(), 0);
  // The upper bound is size minus one, so a model without templates reports the range [0, -1].
  EXPECT_EQ(vtkErrorText([&] { model.key(0); }),
            "vtk_Error const char* vtk_Model::key( int indexA ) const:\n"
            "indexA (0) is out of range [0, -1]");
  // The copy cloned the model.
  EXPECT_EQ(copy.size(), 3);
  vtk_Model empty;
  // The second name leads the assignment back to the same object, which must not lose its content.
  const vtk_Model& alias = copy;
  copy = alias;
  EXPECT_EQ(copy.size(), 3);
  model = copy;
  EXPECT_EQ(model.size(), 3);
  copy = empty;
  EXPECT_THAT(vtkErrorText([&] { copy.key(0); }), EndsWith("model is empty\n"));
  // removeAll drops the model itself, not just its templates. That is why key(0) now says "model
  // is empty" and not that the index is out of range.
  model.removeAll();
  EXPECT_THAT(vtkErrorText([&] { model.key(0); }), EndsWith("model is empty\n"));
}

TEST_F(ModelTest, WritesIntoBuffersAndReadsBack) {
  vtk_Model model;
  loadThree(model);
  // The cast picks the overload that makes a buffer, since a bare nullptr would fit the file name
  // form as well. With null it only returns the size needed.
  const int size = model.write(static_cast<unsigned char**>(nullptr));
  ASSERT_GT(size, 0);
  unsigned char* made = nullptr;
  EXPECT_EQ(model.write(&made), size);
  std::vector<unsigned char> block(static_cast<size_t>(size));
  EXPECT_EQ(model.write(block.data(), size), size);
  // The block made by the call and the one supplied by the caller must match byte for byte.
  EXPECT_EQ(std::vector<unsigned char>(made, made + size), block);
  vtk_free(made);
  // One byte too few is enough to fail, so the size reported above is exact and not an upper
  // estimate.
  EXPECT_THAT(vtkErrorText([&] { model.write(block.data(), size - 1); }),
              ::testing::AllOf(
                  ::testing::StartsWith(
                      "vtk_Error int vtk_Model::write( unsigned char* "
                      "bufferPtrA, int bufferSizeA ) const:\n"),
                  EndsWith("attempt to write beyond end of stream")));

  vtk_Model again;
  again.read(block.data(), size);
  ASSERT_EQ(again.size(), 3);
  std::vector<uint32> out(5);
  EXPECT_EQ(again.getTemplate("b", out.data(), 20), 20);
  EXPECT_EQ(out, tableTemplate(2, 5));
}

TEST_F(ModelTest, TextFilesAndEmptyModels) {
  TempDir dir;
  const std::string file = dir.file("model.txt");
  vtk_Model model;
  loadThree(model);
  model.write(file.c_str());
  const std::string stored = kernel_testing::readFile(file);
  // A result of 0 from rfind with start position 0 means the text begins with this prefix, which
  // shows that the file form is readable text.
  EXPECT_EQ(stored.rfind("ebs_ObjectRef to ", 0), 0u);
  vtk_Model again;
  again.read(file.c_str());
  EXPECT_EQ(again.size(), 3);

  // An empty model is written as a null reference, which no read accepts;
  // the handle is then empty.
  vtk_Model empty;
  const std::string emptyFile = dir.file("empty.txt");
  empty.write(emptyFile.c_str());
  // The handle held three templates before this read. The null reference is loaded first and
  // rejected afterwards, so they are gone although the call threw.
  EXPECT_EQ(vtkErrorText([&] { again.read(emptyFile.c_str()); }),
            "vtk_Error void vtk_Model::read( const char* fileA ):\nInvalid "
            "object in file '" + emptyFile + "'\n");
  EXPECT_EQ(again.size(), 0);
  EXPECT_FALSE(again.contains("a"));
  unsigned char block[64];
  const int size = empty.write(block, 64);
  // The handle is filled again so that the size of 0 at the end can only come from the memory
  // read.
  again = model;
  EXPECT_EQ(vtkErrorText([&] { again.read(block, size); }),
            "vtk_Error void vtk_Model::read( const void* bufferPtrA, int "
            "bufferSizeA ):\nInvalid object\n");
  EXPECT_EQ(again.size(), 0);
}

TEST_F(ModelTest, AnotherClassStaysUntilReplacedOrRemoved) {
  TempDir dir;
  const std::string file = dir.file("manager.bin");
  e20_testing::writeFile(tableManager(), file, esm_IO_BINARY);
  vtk_Model model;
  // The throwing read still stores the manager object in the handle, and the checks below work on
  // that state.
  EXPECT_EQ(vtkErrorText([&] { model.read(file.c_str()); }),
            "vtk_Error void vtk_Model::read( const char* fileA ):\nInvalid "
            "object (vmm_WgtModelManager) in file '" + file + "'\n");
  EXPECT_EQ(vtkErrorText([&] { model.size(); }),
            "vtk_Error int vtk_Model::size() const:\ninvalid model "
            "(vmm_WgtModelManager)\n");
  // EndsWith on this text also fails if a line break follows it. Only size and replaceTemplate,
  // checked separately, add one.
  const std::string noNl = "invalid model (vmm_WgtModelManager)";
  char buffer[8];
  const std::vector<uint32> t = tableTemplate(1);
  EXPECT_THAT(vtkErrorText([&] { model.key(0); }), EndsWith(noNl));
  EXPECT_THAT(vtkErrorText([&] { model.contains("a"); }), EndsWith(noNl));
  EXPECT_THAT(vtkErrorText([&] { model.index("a"); }), EndsWith(noNl));
  EXPECT_THAT(vtkErrorText([&] { model.remove("a"); }), EndsWith(noNl));
  EXPECT_THAT(vtkErrorText([&] { model.getTemplate("a", buffer, 8); }),
              EndsWith(noNl));
  EXPECT_THAT(vtkErrorText([&] { model.replaceTemplate("a", t.data()); }),
              EndsWith(noNl + "\n"));
  const vmm_WgtModelManager manager = tableManager();
  const std::string bytes = refBytes(&manager);
  // A second object of another class replaces the first; the memory form has no file name to add
  // to the message.
  EXPECT_EQ(vtkErrorText([&] {
              model.read(bytes.data(), static_cast<int>(bytes.size()));
            }),
            "vtk_Error void vtk_Model::read( const void* bufferPtrA, int "
            "bufferSizeA ):\nInvalid object (vmm_WgtModelManager)\n");
  // Unlike remove, removeAll accepts an object of any class, so it is a way back to an empty
  // handle without a new read.
  model.removeAll();
  EXPECT_EQ(model.size(), 0);
  loadThree(model);
  EXPECT_EQ(model.size(), 3);
}

TEST_F(ModelTest, AFailedReadKeepsTheModel) {
  vtk_Model model;
  loadThree(model);
  const vmm_WgtModel kernel = threeTemplates();
  const std::string bytes = refBytes(&kernel);
  // The cuts give the kernel nothing at all, a few bytes, and half of the model. Its message may
  // differ for each, so only the handle's signature is checked.
  for (size_t cut : {size_t(0), size_t(9), bytes.size() / 2}) {
    EXPECT_THAT(vtkErrorText([&] {
                  model.read(bytes.data(), static_cast<int>(cut));
                }),
                ::testing::StartsWith("vtk_Error void vtk_Model::read( const "
                                      "void* bufferPtrA, int bufferSizeA ):\n"))
        << cut;
    // Still 3 after every cut: a read that fails in the kernel does not disturb the model held
    // before, in contrast to one that loads a wrong object.
    EXPECT_EQ(model.size(), 3);
  }
  EXPECT_THAT(vtkErrorText([&] { model.read("/nonexistent/model"); }),
              ::testing::StartsWith(
                  "vtk_Error void vtk_Model::read( const char* fileA ):\n"));
  EXPECT_EQ(model.size(), 3);
  // A negative size is refused just like the empty block of the first cut, and the model stays
  // here too.
  EXPECT_THAT(vtkErrorText([&] { model.read(bytes.data(), -5); }),
              ::testing::StartsWith("vtk_Error void vtk_Model::read("));
  EXPECT_EQ(model.size(), 3);
}

}  // namespace
