/*
 * Tests the module handle by serialising fake modules, reading them back and running carriers
 * through them. Each fake module is built with a number that it writes into its output carrier, so
 * the tag shows which module did the work: the loaded one, a clone or a plug-in. Failures are
 * compared as text that starts with the exception's type, which pins down both the wording and
 * which layer added a prefix. Several tests load a good module before a bad read, to show that the
 * earlier one does not survive it.
 */
#include "Kernel/common/src/Toolkit/Module.h"

#include <stdlib.h>

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "Kernel/common/src/processing_modules/testing/InError.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vtk_testing::vtkErrorText;

const char kNotLoaded[] =
    "vtk_Error epi_Module& vtk_GeneralModule::module(): module is not loaded";
const char kNotLoadedConst[] =
    "vtk_Error const epi_Module& vtk_GeneralModule::module() const: module is "
    "not loaded";

class ModuleTest : public ::testing::Test {
 protected:
  // Runs before each test, so all three calls have to tolerate being repeated in one process.
  void SetUp() override {
    vtk_init();
    e20_init();
    e29_init();
  }
};

// The handle gets its own object rebuilt from bytes, never objectA itself. Whatever a test sets on
// objectA must therefore survive the stream to have an effect.
void readInto(vtk_GeneralModule& moduleA, const ebs_Object& objectA) {
  const std::string bytes = e20_testing::buffer(objectA, esm_IO_BINARY);
  moduleA.read(bytes.data(), static_cast<uint32>(bytes.size()));
}

// The tag the module in use wrote into the carrier it processed.
int32 tagAfterIn(vtk_GeneralModule& moduleA) {
  vtk_DCR dcr;
  dcr.approved(true);
  dcr >> moduleA;
  // Reads the result from the module in use rather than from dcr. The reference cast throws if the
  // slot holds another class, so a wrong type cannot pass as a number.
  return dynamic_cast<const ebs_IntObj&>(moduleA.module().outDCR().object(
                                             epi_USER1))
      .valueE;
}

TEST_F(ModuleTest, FileReadsFollowQvmPathAndNameTheFileAsGiven) {
  // Only the second directory receives files, so a successful read proves that the search goes on
  // past the first root. The blank after the semicolon checks that list entries may be padded.
  TempDir first, second;
  e20_testing::writeFile(e29_FakeModule(7, 0.5f), second.file("m.bin"),
                         esm_IO_BINARY);
  // A readable object that is not a module, for the class check further down.
  e20_testing::writeFile(e20_TableRelator(), second.file("rel.bin"),
                         esm_IO_BINARY);
  setenv("QVM_PATH", (first.path() + "; " + second.path()).c_str(), 1);
  vtk_GeneralModule module;
  module.read("m.bin");
  EXPECT_EQ(tagAfterIn(module), 7);

  // An absolute name is used as it stands: not looked up under the roots.
  const std::string absent = first.file("m.bin");
  // The file exists under the second root but not under this absolute name, so finding it would
  // mean the roots had been searched.
  const std::string missing = vtkErrorText([&] { module.read(absent.c_str()); });
  EXPECT_THAT(missing,
              StartsWith("vtk_Error Error in function vtk_GeneralModule::read( "
                         "fileA )\nReading file " +
                         absent + "\nesm_NotFoundError "))
      << missing;
  // A failed read leaves no module in use, not even after setPlugin(null).
  EXPECT_EQ(vtkErrorText([&] { module.module(); }), kNotLoaded);
  module.setPlugin(nullptr);
  EXPECT_EQ(vtkErrorText([&] { module.module(); }), kNotLoaded);

  // Loads a good module again, so that the refusal after the next read shows it was dropped. The
  // expected text has "rel.bin" as passed, not the path where it was found.
  module.read("m.bin");
  EXPECT_EQ(vtkErrorText([&] { module.read("rel.bin"); }),
            "vtk_Error vtk_GeneralModule::read( fileA ): invalid object "
            "'e20_TableRelator' in file rel.bin");
  // The variable belongs to the whole process and would otherwise reach later tests.
  unsetenv("QVM_PATH");
  EXPECT_EQ(vtkErrorText([&] { static_cast<const vtk_GeneralModule&>(module)
                                   .module(); }),
            kNotLoadedConst);
}

TEST_F(ModuleTest, MemoryReadsRefuseOtherClassesAndBrokenBytes) {
  vtk_GeneralModule module;
  // Something must be loaded first, or the "not loaded" check after the refusal would prove
  // nothing.
  readInto(module, e29_FakeModule(3, 0));
  EXPECT_EQ(vtkErrorText([&] { readInto(module, e20_TableRelator()); }),
            "vtk_Error void vtk_GeneralModule::read( void* bufferPtrA, uint32 "
            "bufferSizeA ): invalid object 'e20_TableRelator' in memory "
            "buffer");
  EXPECT_EQ(vtkErrorText([&] { module.module(); }), kNotLoaded);

  readInto(module, e29_FakeModule(3, 0));
  std::string bytes = e20_testing::buffer(e29_FakeModule(3, 0), esm_IO_BINARY);
  // Half the bytes make the read itself fail, inside the guard. The text therefore has the
  // "Reading memory buffer" prefix that the class refusal above lacks.
  bytes.resize(bytes.size() / 2);
  const std::string cut = vtkErrorText(
      [&] { module.read(bytes.data(), static_cast<uint32>(bytes.size())); });
  EXPECT_THAT(cut, StartsWith("vtk_Error Error in void "
                              "vtk_GeneralModule::read( void* bufferPtrA, "
                              "uint32 bufferSizeA ):\nReading memory "
                              "buffer\nert_Error "))
      << cut;
  EXPECT_EQ(vtkErrorText([&] { module.module(); }), kNotLoaded);

  // Text streams are detected as well.
  const std::string text = e20_testing::buffer(e29_FakeModule(4, 0), esm_IO_ASCII);
  module.read(text.data(), static_cast<uint32>(text.size()));
  EXPECT_EQ(tagAfterIn(module), 4);
}

TEST_F(ModuleTest, WithoutAModuleTheLoadRefusalPassesUnwrapped) {
  vtk_GeneralModule module;
  // The const view selects the const module(), whose text differs. The non-const execute() gives
  // the other text, and operator>> gives the const one because in() is const.
  const vtk_GeneralModule& constModule = module;
  vtk_DCR dcr;
  EXPECT_EQ(vtkErrorText([&] { constModule.in(dcr); }), kNotLoadedConst);
  EXPECT_EQ(vtkErrorText([&] { constModule.out(); }), kNotLoadedConst);
  EXPECT_EQ(vtkErrorText([&] { module.execute("set roll", nullptr); }),
            kNotLoaded);
  EXPECT_EQ(vtkErrorText([&] { constModule.canExecute("set roll"); }),
            kNotLoadedConst);
  EXPECT_EQ(vtkErrorText([&] { dcr >> module; }), kNotLoadedConst);
}

// A handle with a module of its own but neither in nor out.
class BareModule : public vtk_Module {
 public:
  epi_Module& module() override { return moduleE; }
  const epi_Module& module() const override { return moduleE; }
  e29_RecordingModule moduleE;
};

TEST_F(ModuleTest, TheBaseRefusesInAndOutButSendsCommands) {
  BareModule bare;
  vtk_DCR dcr;
  EXPECT_EQ(vtkErrorText([&] { bare.in(dcr); }),
            "vtk_Error void vtk_Module::in( const vtk_DCR& dcrA ) const: "
            "function is not available");
  EXPECT_EQ(vtkErrorText([&] { bare.out(); }),
            "vtk_Error vtk_DCR vtk_Module::out() const: function is not "
            "available");
  const float value = 2;
  // The recording module hands the argument back, so equal addresses show that the result pointer
  // passes through unchanged.
  EXPECT_EQ(bare.execute("set quality", &value), &value);
  EXPECT_TRUE(bare.canExecute("anything"));
  // An assertion rather than an expectation, because the next line indexes the vector. The count
  // of 1 also shows that canExecute() recorded no command.
  ASSERT_EQ(bare.moduleE.commandsE.size(), 1u);
  EXPECT_EQ(bare.moduleE.commandsE[0].nameE, "set quality");
}

TEST_F(ModuleTest, KernelErrorsFollowTheirOperationsSignature) {
  vtk_GeneralModule module;
  e29_FakeModule failing(5, 0);
  // Set before serialising, as the handle runs the copy that readInto() rebuilds.
  failing.failE = true;
  readInto(module, failing);
  vtk_DCR dcr;
  dcr.approved(true);
  EXPECT_EQ(vtkErrorText([&] { module.in(dcr); }),
            "vtk_Error void vtk_GeneralModule::in( const vtk_DCR& dcrA ) "
            "const:\n" +
                epi_inErrorText("e29_FakeModule", "fake module 5 failed"));
  const std::string execute =
      vtkErrorText([&] { module.execute("unknown", nullptr); });
  EXPECT_THAT(execute, StartsWith("vtk_Error void* vtk_Module::execute( const "
                                  "char* nameA, const void* argPtrA ):\n"
                                  "ert_Error "));
  EXPECT_THAT(execute, HasSubstr("no function matches command 'unknown'"));
  // An unknown command is an ordinary false here, whereas execute() throws for it.
  EXPECT_FALSE(module.canExecute("unknown"));
}

TEST_F(ModuleTest, ColourModulesExplainHowToSupplyColour) {
  vtk_GeneralModule module;
  readInto(module, e29_ColorModule());
  vtk_DCR grey;
  // Sized for the colour case: 2 x 2 pixels at 3 bytes each make 12. The grey image needs only the
  // first 4.
  const uint8 pixels[12] = {};
  grey.putImage(pixels, 2, 2, vtk_GRAY_BYTE, 0);
  // The empty line before "Original Error" arises because the help text ends in a newline and the
  // format adds another.
  EXPECT_EQ(vtkErrorText([&] { module.in(grey); }),
            "vtk_Error void vtk_GeneralModule::in( const vtk_DCR& dcrA ) "
            "const:\nThis module requires a color image.\nUse function "
            "vtk_DCR::readImage or vtk_DCR::putImage with type vtk_RGB_BYTE.\n"
            "If your original image is monochrome, pass same values as RGB.\n"
            "\nOriginal Error: " +
                epi_inErrorText("e29_ColorModule",
                                "void e29_ColorModule::inProcess() const:\n"
                                "Color image required"));
  vtk_DCR colour;
  colour.putImage(pixels, 2, 2, vtk_RGB_BYTE, 0);
  colour >> module;
  EXPECT_TRUE(module.out().approved());
}

TEST_F(ModuleTest, PluginsStandInForTheLoadedModule) {
  vtk_GeneralModule module;
  // Loaded module 1 and plug-in 2 differ in number, so the tags below tell them apart.
  readInto(module, e29_FakeModule(1, 0));
  e29_FakeModule plugin(2, 0);
  module.setPlugin(&plugin);
  EXPECT_EQ(&module.module(), &plugin);
  EXPECT_EQ(tagAfterIn(module), 2);
  // The count rises on the test's own object, so the handle uses the plug-in itself and not a
  // clone.
  EXPECT_EQ(plugin.inCountE, 1);
  EXPECT_TRUE(module.out().approved());
  EXPECT_EQ(plugin.outCountE, 1);

  // Anything but a module is refused and the plug-in stays in use.
  e20_TableRelator relator;
  EXPECT_EQ(vtkErrorText([&] { module.setPlugin(&relator); }),
            "vtk_Error Error in void vtk_GeneralModule::setPlugin( "
            "ebs_Object* pluginPtrA ):\nObject 'e20_TableRelator' is not a "
            "valid plugin for this module.\n");
  EXPECT_EQ(&module.module(), &plugin);

  module.setPlugin(nullptr);
  // Tag 1 without another read shows that the loaded module was kept while the plug-in stood in.
  EXPECT_EQ(tagAfterIn(module), 1);

  // A handle that never loaded: the plug-in, then none.
  vtk_GeneralModule empty;
  empty.setPlugin(&plugin);
  EXPECT_EQ(&empty.module(), &plugin);
  empty.setPlugin(nullptr);
  EXPECT_EQ(vtkErrorText([&] { empty.module(); }), kNotLoaded);
}

TEST_F(ModuleTest, CopiesCloneTheLoadedModuleAndNeverAPlugin) {
  vtk_GeneralModule module;
  readInto(module, e29_FakeModule(6, 0));
  e29_FakeModule plugin(9, 0);
  module.setPlugin(&plugin);

  // Copied while plug-in 9 is in use; the tag 6 shows that the clone came from the loaded module.
  vtk_GeneralModule copy(module);
  EXPECT_NE(&copy.module(), &plugin);
  EXPECT_EQ(tagAfterIn(copy), 6);
  // With the plug-in gone, module() gives the loaded original, so the address check compares it
  // with its clone.
  module.setPlugin(nullptr);
  EXPECT_NE(&copy.module(), &module.module());

  copy = copy;
  EXPECT_EQ(tagAfterIn(copy), 6);
  vtk_GeneralModule empty;
  // Assigning an empty handle also empties the target, rather than leaving its old module in use.
  copy = empty;
  EXPECT_EQ(vtkErrorText([&] { copy.module(); }), kNotLoaded);
}

}  // namespace
