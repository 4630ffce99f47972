/*
 * Checks the module base class and its holders with fake modules: the way of a carrier from in
 * through processing to out, the error texts, the stored text and binary forms, and the search
 * through nested lists. Exact messages and stream bytes are compared, so the cases pin wording and
 * layout as well as behaviour. The round trips write an object to a string, wrap that in a
 * ByteInStream of the same kind and read it into a fresh object. The fake's tag survives storage
 * and marks processed carriers, which shows which module was reached.
 */
#include "Kernel/common/src/processing_modules/Module.h"

#include <string>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "Kernel/common/src/processing_modules/GeneralModule.h"
#include "Kernel/common/src/processing_modules/ModuleList.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::text;

// Leading text of a thrown error. It turns up once more for each enclosing module that wraps the
// error.
const std::string kErr = "ert_Error ";

// SetUp runs e29_init before each test body, so that call must tolerate being repeated within one
// process.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { e29_init(); }

  // The cast is to a reference, so an object of another class under epi_USER1 throws std::bad_cast
  // instead of giving a wrong tag.
  static int32 tagOf(const epi_CommonDCR& carrierA) {
    return dynamic_cast<const ebs_IntObj&>(carrierA.object(epi_USER1)).valueE;
  }
};

TEST_F(ModuleTest, InAndOutHandOneReadyOutputPerProcessedInput) {
  e29_FakeModule module(4, 0.5f);
  EXPECT_TRUE(module.processApprovedOnlyE);
  EXPECT_EQ(module.dataFlowType(), epi_DATA_PROCESS);

  // Approved carriers only: a carrier that is not ready is stored, not
  // processed, and handed out as it came.
  epi_CommonDCR waiting;
  module.in(waiting);
  // inCountE counts processed carriers only: the waiting carrier went in but leaves it at 0.
  EXPECT_EQ(module.inCountE, 0);
  EXPECT_FALSE(static_cast<bool>(module));
  epi_CommonDCR passed = module.out();
  // Addresses are compared, not contents: the carrier handed out must share the very entries of
  // the one put in.
  EXPECT_EQ(&passed.entries(), &waiting.entries());
  EXPECT_FALSE(passed.ready());

  // A ready carrier: processed on the caller's entries; the first out is
  // ready, the second is not.
  epi_CommonDCR input = e29_readyCarrier();
  module.in(input);
  EXPECT_EQ(module.inCountE, 1);
  EXPECT_TRUE(input.contains(epi_USER1));  // the entries are shared
  EXPECT_TRUE(static_cast<bool>(module));
  epi_CommonDCR first;
  module >> first;
  EXPECT_TRUE(first.ready());
  EXPECT_FALSE(static_cast<bool>(module));
  EXPECT_FALSE(module.out().ready());
  // Three outs by now: the unprocessed carrier, the >> operator and the call just above. An out
  // that gives no ready carrier counts too.
  EXPECT_EQ(module.outCountE, 3);

  // Without the flag any carrier is processed.
  module.processApprovedOnlyE = false;
  // The same carrier that was passed through unprocessed above now raises the count from 1 to 2.
  module.in(waiting);
  EXPECT_EQ(module.inCountE, 2);
}

TEST_F(ModuleTest, ErrorsOfInProcessArriveWrapped) {
  e29_FakeModule module(7, 0);
  module.failE = true;
  const std::string wrap =
      "const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) "
      "const: In module '";
  EXPECT_EQ(errorText([&] { module.in(e29_readyCarrier()); }),
            kErr + wrap + "e29_FakeModule':\n-> ert_Error fake module 7 failed");
  // Once per enclosing module.
  epi_ModuleList list;
  // failE is already set when the module is added, so the list's member fails as well.
  list.add(module);
  // The outermost module comes first in the text: the list's wrap, then the fake's wrap, then the
  // original error with tag 7.
  EXPECT_EQ(errorText([&] { list.in(e29_readyCarrier()); }),
            kErr + wrap + "epi_ModuleList':\n-> " + kErr + wrap +
                "e29_FakeModule':\n-> ert_Error fake module 7 failed");
}

TEST_F(ModuleTest, BaseRefusesCommandsParametersAndMissingSharedObjects) {
  e29_FakeModule module;
  const ebs_String command("set range");
  EXPECT_FALSE(module.executes(command));
  EXPECT_EQ(errorText([&] { module.execute(command, ebs_ObjectList()); }),
            kErr + "ebs_ObjectPtr epi_Module::execute( const ebs_String& "
                   "commandA, const ebs_ObjectList& ): no function matches "
                   "comand 'set range'");
  // The nullptr argument picks the void* overload, which has its own message, separate from that
  // of the object list overload above.
  EXPECT_EQ(errorText([&] { module.execute(command, nullptr); }),
            kErr + "virtual void* epi_Module::execute( const ebs_String& "
                   "commandA, void* ): no function matches command 'set "
                   "range'");
  EXPECT_EQ(errorText([&] { module.getParameter("x"); }),
            kErr + "ebs_ObjectPtr epi_Module::getParameter( const ebs_String& "
                   "idStringA ) const: 'x' is not handled");
  EXPECT_EQ(errorText([&] { module.setParameter("y", ebs_IntObj(1)); }),
            kErr + "void epi_Module::setParameter( const ebs_String& "
                   "idStringA, const ebs_Object& ): 'y' is not handled");
  // A missing name is no error for sharePtr, which returns a null pointer. share returns a
  // reference, has nothing to refer to and throws.
  EXPECT_TRUE(module.sharePtr("m").isNull());
  EXPECT_EQ(errorText([&] { module.share("m"); }),
            kErr + "const ebs_Object& epi_Module::share( const ebs_String& "
                   "nameA ) const:\nshared object of name 'm' not found");
  // The cast to ebs_Object& selects the assignment that takes a general object. Its type check
  // happens at run time and names both classes.
  EXPECT_EQ(errorText([&] {
              static_cast<ebs_Object&>(module) = ebs_IntObj(1);
            }),
            kErr + "ebs_Object& e29_FakeModule::operator=( const ebs_Object& "
                   "objectA ) : cannot convert class 'ebs_IntObj&' into "
                   "'e29_FakeModule&'");
}

TEST_F(ModuleTest, ModuleHeaderForms) {
  e29_FakeModule module(2, 0.25f);
  module.moduleIdE = 5;
  module.processApprovedOnlyE = false;
  const std::string written = text(module);
  const std::string header =
      "e29_FakeModule \nepi_Module version =    2.01 \nmodule id =             "
      "5\nprocess approved only = false\n";
  ASSERT_EQ(written.substr(0, header.size()), header);
  // What follows the header is the fake's own data. It is joined below to headers of other forms,
  // so only the header differs between the cases.
  const std::string fields = written.substr(header.size());
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteInStream in(text(module, kind), kind);
    e29_FakeModule back;
    back.read(in);
    EXPECT_EQ(back.moduleIdE, 5);
    EXPECT_FALSE(back.processApprovedOnlyE);
    EXPECT_EQ(back.tagE, 2);
  }

  // Each case gives a header, the id and flag expected from it, and the warnings. In the version
  // 2.00 cases the flag follows the top bit of the input mask: 0X80000001 gives true and 0X1 gives
  // false. 0X80000002 with output mask 0X10 also gives true, but warns once for each mask.
  struct Case {
    std::string header;
    int32 id;
    bool flag;
    std::vector<std::string> warnings;
  } cases[] = {
      // Before the module header.
      {"e29_FakeModule\n", 0, false, {}},
      {"e29_FakeModule epi_Module version = 2.00\nmodule id = 3\ninput process "
       "mask = 0X80000001\noutput process mask = 0X0\n",
       3, true, {}},
      {"e29_FakeModule epi_Module version = 2.00\nmodule id = 3\ninput process "
       "mask = 0X80000002\noutput process mask = 0X10\n",
       3, true,
       {"esm_InStream& epi_Module::read( esm_InStream& inA ): module "
        "e29_FakeModule reading file \nincompatible bits in inprocess mask "
        "'80000002'",
        "esm_InStream& epi_Module::read( esm_InStream& inA ): module "
        "e29_FakeModule reading file \nincompatible bits in outprocess mask "
        "'10'"}},
      {"e29_FakeModule epi_Module version = 2.00\nmodule id = 3\ninput process "
       "mask = 0X1\noutput process mask = 0X0\n",
       3, false, {}},
  };
  for (const Case& c : cases) {
    kernel_testing::WarningCollector warnings;
    ByteInStream in(c.header + fields, esm_IO_ASCII);
    e29_FakeModule back;
    // Preset to a value no case expects. The case without a module header must therefore set the
    // id back to 0, not just leave it alone.
    back.moduleIdE = 9;
    back.read(in);
    EXPECT_EQ(back.moduleIdE, c.id) << c.header;
    EXPECT_EQ(back.processApprovedOnlyE, c.flag) << c.header;
    EXPECT_EQ(back.tagE, 2);
    EXPECT_EQ(warnings.texts, c.warnings);
  }
  // Version 2.02 is above the 2.01 written today and must be refused. The stream ends after the
  // id, as no field data is needed to get the error.
  ByteInStream newer("e29_FakeModule epi_Module version = 2.02\nmodule id = 3\n",
                     esm_IO_ASCII);
  e29_FakeModule back;
  EXPECT_NE(errorText([&] { back.read(newer); }).find("higher version"),
            std::string::npos);
}

TEST_F(ModuleTest, ModulePointersTakeModulesOnly) {
  epi_ModulePtr ptr;
  EXPECT_EQ(errorText([&] { ptr.create(ebs_classOf<ebs_INT_OBJ_ID>()); }),
            kErr + "epi_ModulePtr& epi_ModulePtr::create( const ebs_ClassId& "
                   "classIdA ): 'ebs_IntObj' is not derived from epi_Module");
  ptr.create(ebs_classOf<e29_FAKE_MODULE_ID>());
  // Remembered to show below that a refused assignment leaves the pointer as it was.
  epi_Module* held = ptr.ptr();
  ebs_ObjectPtr number;
  number.adopt(new ebs_IntObj(3));
  EXPECT_EQ(errorText([&] { ptr = number; }),
            kErr + "epi_ModulePtr& epi_ModulePtr::operator=( const "
                   "ebs_ObjectPtr& objectPtrA ): referenced class 'ebs_IntObj' "
                   "is not an 'epi_Module'");
  EXPECT_EQ(ptr.ptr(), held);
  EXPECT_EQ(errorText([&] { ptr = ebs_ObjectFRPtr(number); }),
            kErr + "epi_ModulePtr& epi_ModulePtr::operator=( const "
                   "ebs_ObjectFRPtr& objectFRPtrA ): referenced class "
                   "'ebs_IntObj' is not an 'epi_Module'");
  // An empty reference has no class to check, so it is accepted and clears the pointer. The same
  // is then shown for ebs_ObjectPtr, after the pointer has been filled again.
  ptr = ebs_ObjectFRPtr();
  EXPECT_TRUE(ptr.isNull());
  ptr.create(ebs_classOf<e29_FAKE_MODULE_ID>());
  ptr = ebs_ObjectPtr();
  EXPECT_TRUE(ptr.isNull());

  // Stored: a presence byte in binary streams only.
  e29_FakeModule module(6, 0);
  epi_ModulePtr full(&module);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // An empty pointer writes nothing as text and a single zero byte in binary. A filled one
    // writes a byte of value 1 in binary, followed by exactly the bytes of the module.
    EXPECT_EQ(text(epi_ModulePtr(), kind),
              kind == esm_IO_ASCII ? "" : std::string(1, '\0'));
    const std::string bytes = text(full, kind);
    EXPECT_EQ(bytes, (kind == esm_IO_ASCII ? "" : std::string(1, '\1')) +
                         text(module, kind));
    ByteInStream in(bytes, kind);
    epi_ModulePtr back;
    back.read(in);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(dynamic_cast<const e29_FakeModule&>(*back).tagE, 6);
  }
  // A text stream whose next object is no module gives an empty pointer.
  ByteInStream other(text(ebs_IntObj(1)), esm_IO_ASCII);
  // Starts out filled, so the null result proves that read cleared it.
  epi_ModulePtr none(&module);
  none.read(other);
  EXPECT_TRUE(none.isNull());

  kernel_testing::TempDir dir;
  const std::string file = dir.path() + "/fake.txt";
  // Written in binary despite the .txt name. load is given only the file name, so it has to find
  // out the format by itself.
  module.write(file.c_str(), esm_IO_BINARY);
  epi_ModulePtr loaded;
  loaded.load(file.c_str());
  EXPECT_EQ(dynamic_cast<const e29_FakeModule&>(*loaded).tagE, 6);
}

TEST_F(ModuleTest, GeneralModuleWrapsAndIsStoredAsTheWrappedModule) {
  epi_GeneralModule general;
  EXPECT_FALSE(general.processApprovedOnlyE);
  // Empty: the carrier passes through, nothing is written, commands fail.
  epi_CommonDCR input;
  general.in(input);
  // With no module wrapped, out gives back the same entries, although the carrier was never made
  // ready.
  EXPECT_EQ(&general.out().entries(), &input.entries());
  EXPECT_EQ(text(general), "");
  EXPECT_FALSE(general.executes("go"));
  EXPECT_NE(errorText([&] { general.execute("go", nullptr); }).find(
                "no function matches command 'go'"),
            std::string::npos);

  e29_FakeModule fake(3, 0.5f);
  fake.commandE = "go";
  // Assigning through ebs_Object makes the general module wrap the fake. Later changes to fake do
  // not reach the wrapped copy.
  general = static_cast<const ebs_Object&>(fake);
  ASSERT_FALSE(general.moduleE.isNull());
  EXPECT_NE(general.moduleE.ptr(), &fake);  // a deep copy
  general.in(e29_readyCarrier());
  // The carrier was tagged by the wrapped fake, so 3 under epi_USER1 shows that in was passed on
  // to it.
  EXPECT_EQ(tagOf(general.out()), 3);
  EXPECT_TRUE(general.executes("go"));
  int value = 1;
  EXPECT_EQ(general.execute("go", &value), &value);

  epi_GeneralModule copy(general);
  EXPECT_NE(copy.moduleE.ptr(), general.moduleE.ptr());
  EXPECT_EQ(copy.moduleE->pid().idE, static_cast<uint32>(e29_FAKE_MODULE_ID));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // The wrapper adds no bytes of its own. This is why a reader that picks the class from the
    // stream ends up with the fake, while a general module reading the same bytes wraps it again.
    EXPECT_EQ(text(general, kind), text(fake, kind));
    // Read through a class-id reader: the wrapped class.
    ByteInStream in(text(general, kind), kind);
    ebs_ObjectPtr back(in);
    EXPECT_EQ(back->pid().idE, static_cast<uint32>(e29_FAKE_MODULE_ID));
    ByteInStream again(text(general, kind), kind);
    epi_GeneralModule reread;
    reread.read(again);
    EXPECT_EQ(dynamic_cast<const e29_FakeModule&>(*reread.moduleE).tagE, 3);
  }
  // Data naming the general module itself reads as the module it wraps.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const std::string header = text(ebs_classOf<epi_GENERAL_MODULE_ID>(), kind);
    // The header stands twice: the first makes ebs_ObjectPtr create a general module, and the
    // second is met when that module looks for what to wrap. It must go on to the fake behind it
    // rather than wrap another general module.
    ByteInStream in(header + header + text(fake, kind), kind);
    ebs_ObjectPtr back(in);
    EXPECT_EQ(back->pid().idE, static_cast<uint32>(epi_GENERAL_MODULE_ID));
    const epi_GeneralModule& wrapper =
        dynamic_cast<const epi_GeneralModule&>(*back);
    EXPECT_EQ(dynamic_cast<const e29_FakeModule&>(*wrapper.moduleE).tagE, 3);
    // A header with nothing behind it leaves no module to wrap, so reading must fail.
    ByteInStream alone(header, kind);
    EXPECT_NE(errorText([&] { ebs_ObjectPtr none(alone); }), "no error");
  }
  EXPECT_EQ(errorText([&] {
              general = static_cast<const ebs_Object&>(ebs_IntObj(1));
            }),
            kErr + "ebs_Object& epi_GeneralModule::operator=( const "
                   "ebs_Object& objectA ) : cannot convert class "
                   "'ebs_IntObj&' into 'epi_GeneralModule&'");
  // Assigning an empty general module drops the wrapped one.
  general = epi_GeneralModule();
  EXPECT_TRUE(general.moduleE.isNull());
}

TEST_F(ModuleTest, SearchFindsTheNthModuleOfAClass) {
  epi_ModuleList list;
  // The tree searched is detector 1, plain module 2, and an inner list with detectors 3 and 4.
  list.add(e29_FakeDetector(1));
  list.add(e29_FakeModule(2, 0));
  epi_ModuleList inner;
  inner.add(e29_FakeDetector(3));
  inner.add(e29_FakeDetector(4));
  list.add(inner);
  const ebs_ClassId& detector = ebs_classOf<e29_FAKE_DETECTOR_ID>();
  for (int32 n = 0; n < 3; ++n) {
    epi_ModulePtr found = epi_recSearchModulePtr(list, detector, n);
    ASSERT_FALSE(found.isNull());
    // Matches are numbered from 0 in list order, going down into inner lists: n = 0, 1, 2 gives
    // tags 1, 3, 4. Module 2 is skipped because it is no detector.
    EXPECT_EQ(dynamic_cast<const e29_FakeModule&>(*found).tagE,
              n == 0 ? 1 : n + 2);
  }
  // The addresses agree, so the search returns the member held in the list and not a copy.
  // Changing the result changes the list.
  EXPECT_EQ(&*epi_recSearchModulePtr(list, detector, 1),
            &dynamic_cast<const epi_ModuleList&>(list.module(2)).module(0));
  int32 count = 0;
  // The count argument reports how many matches were passed. Asking for a fourth of three
  // detectors gives null and 3.
  EXPECT_TRUE(epi_recSearchModulePtr(list, detector, 3, count).isNull());
  EXPECT_EQ(count, 3);
  // A matching list is taken whole, its members unsearched.
  const ebs_ClassId& lists = ebs_classOf<epi_MODULE_LIST_ID>();
  EXPECT_EQ(&*epi_recSearchModulePtr(list, lists, 0), &list);
  count = 0;
  // The inner list is a module list too, yet the match on the outer one ends the descent: n = 1
  // finds nothing and only one match is counted.
  EXPECT_TRUE(epi_recSearchModulePtr(list, lists, 1, count).isNull());
  EXPECT_EQ(count, 1);
}

}  // namespace
