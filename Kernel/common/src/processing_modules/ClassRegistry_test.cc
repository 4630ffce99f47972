/*
 * Checks the class table of the processing-module library: its size, parent relations, refused
 * creations and the order and single run of its registration. The table test works in the shared
 * process, while the registration test needs a process in which nothing has been initialised.
 */
#include "Kernel/common/src/processing_modules/ClassRegistry.h"

#include <string>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/GaborCue/ClassRegistry.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(ProcessingModules, epi_classModuleG);

namespace {

using kernel_testing::errorText;

TEST(ProcessingModuleTableTest, RowsParentsAndRefusals) {
  epi_init();
  // The list has 37 rows and row 0 is epi_NoClass, which makes 38, with epi_DetectorTest last at
  // index 37.
  EXPECT_EQ(epi_numberOfClasses(), 38);
  EXPECT_STREQ(epi_classIdArrG[37].nameE, "epi_DetectorTest");
  EXPECT_EQ(&ebs_classId("epi_CommonDCR"), &epi_classIdArrG[2]);
  // Every module class is an epi_Module in the registry; the carrier is a
  // data carrier.
  for (uint32 id : {0xB001u, 0xB009u, 0xB00Eu, 0xB010u, 0xB01Du, 0xB024u}) {
    EXPECT_TRUE(ebs_classId(id).is("epi_Module")) << id;
  }
  EXPECT_TRUE(ebs_classId(0xB002u).is("ebs_DataCarrier"));
  EXPECT_FALSE(ebs_classId(0xB002u).is("epi_Module"));
  // Row 34, epi_SharedItem, is a plain object although it belongs to the module library.
  EXPECT_FALSE(ebs_classId(0xB022u).is("epi_Module"));
  EXPECT_TRUE(ebs_classId(0xB025u).is("ebs_Test"));

  const std::string creator =
      "ert_Error ebs_Object* epi_create( uint32 classIdA ): ";
  struct Case {
    uint32 id;
    const char* text;
  } cases[] = {
      {0xB000, "creation of class 'epi_NoClass' is disabled or not implemented"},
      {0xB006, "creation of class 'removed' is disabled or not implemented"},
      {0xB00E,
       "creation of class 'epi_Landmarker' is disabled or not implemented"},
      {0xB00F, "creation of class 'epi_Module' is disabled or not implemented"},
      {0xB026,
       "cannot create class of type number '45094' class is not registred"},
  };
  // The cases cover row 0, a retired row, a class without code, the abstract parent and 0xB026
  // (45056 + 38 = 45094), the first id past the table.
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] { delete epi_create(c.id); }), creator + c.text);
  }
}

void InitTwiceRegistersOnce() {
  const ebs_ClassId& row = epi_classIdArrG[2];
  // A null libE means not yet registered.
  EXPECT_EQ(row.libE, nullptr);
  EXPECT_EQ(eim_classIdArrG[5].libE, nullptr);
  EXPECT_EQ(egc_classIdArrG[0].libE, nullptr);
  epi_init();
  const ebs_LibId* lib = row.libE;
  ASSERT_NE(lib, nullptr);
  // The libraries below first.
  EXPECT_NE(eim_classIdArrG[5].libE, nullptr);
  EXPECT_NE(egp_classIdArrG[14].libE, nullptr);
  EXPECT_NE(egc_classIdArrG[0].libE, nullptr);
  epi_init();  // registering a table twice would throw
  // This direct call bypasses the flag in epi_init(), so the registration itself has to tolerate a
  // repeat.
  epi_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

// The null checks at the start hold only before any initialisation, and other tests in this
// process call epi_init().
TEST(ProcessingModuleTableTest, InitTwiceRegistersOnce) {
  base::testing::ExpectInFreshProcess(InitTwiceRegistersOnce);
}

}  // namespace
