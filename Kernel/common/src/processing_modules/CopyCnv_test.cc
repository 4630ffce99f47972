/*
 * Tests the copy converter through its public calls, from parsing and printing single lines to
 * running lists on a real carrier and storing them as text and binary. The fixture calls epi_init
 * before each test, and the shared helpers supply error texts, round trips and value lists.
 * Expected lines are compared literally, including padding and tabs, so a change to the stored
 * format shows up here.
 */
#include "Kernel/common/src/processing_modules/CopyCnv.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::roundTrip;
using kernel_testing::text;
using kernel_testing::values;

// errorText puts the error's class name before its message; this is that prefix.
const std::string kErr = "ert_Error ";

// The cast is to a reference, so a slot holding another class throws instead of giving a wrong
// number. Reading a value therefore checks the class as well.
int32 valueAt(const epi_CommonDCR& carrierA, uint32 idA) {
  return dynamic_cast<const ebs_IntObj&>(carrierA.object(idA)).valueE;
}

class CopyCnvTest : public ::testing::Test {
 protected:
  void SetUp() override { epi_init(); }
};

TEST_F(CopyCnvTest, LinesAndActions) {
  const epi_CopyCnv module;
  const std::vector<int32> copy = {1, int32(epi_MAIN_BYTE_IMAGE),
                                   int32(epi_TEMP_IMAGE)};
  // The three spellings differ only in "to" and in blanks, and must give the same triple.
  for (const char* line : {"copy epi_MAIN_BYTE_IMAGE to epi_TEMP_IMAGE",
                           "copy epi_MAIN_BYTE_IMAGE epi_TEMP_IMAGE",
                           "  copy\tepi_MAIN_BYTE_IMAGE   to\tepi_TEMP_IMAGE "}) {
    EXPECT_EQ(values(module.convert(ebs_String(line))), copy) << line;
  }
  EXPECT_EQ(values(module.convert(ebs_String("reference epi_USER1 epi_USER2"))),
            (std::vector<int32>{2, int32(epi_USER1), int32(epi_USER2)}));
  EXPECT_EQ(errorText([&] {
              module.convert(ebs_String("move epi_USER1 to epi_USER2"));
            }),
            kErr + "unhandled command 'move epi_USER1 to epi_USER2'");
  // Only the fact of an error is checked, because the wording for an unknown name belongs to the
  // id lookup.
  EXPECT_NE(errorText([&] { module.convert(ebs_String("copy epi_NOTHING to epi_USER2")); }),
            "no error");

  const ebs_IntArr remove = module.convert(ebs_String("remove epi_TEMP_IMAGE"));
  EXPECT_STREQ(module.convert(remove).cStr(), "remove    epi_TEMP_IMAGE");
  EXPECT_STREQ(module.convert(make<ebs_IntArr>({1, int32(epi_USER1),
                                                int32(epi_USER2)})).cStr(),
               "copy      epi_USER1\tto epi_USER2");
  // Kind 7 is neither copy nor reference; every kind but epi_COPY prints as a reference.
  EXPECT_STREQ(module.convert(make<ebs_IntArr>({7, int32(epi_USER1),
                                                int32(epi_USER2)})).cStr(),
               "reference epi_USER1\tto epi_USER2");
  EXPECT_EQ(errorText([&] { module.convert(make<ebs_IntArr>({1, 2})); }),
            kErr + "ebs_String epi_CopyCnv::convert( const ebs_IntArr& "
                   "actionA ) const:actionA has size '2' < 3 ");
}

TEST_F(CopyCnvTest, ActionsRunInOrder) {
  epi_CopyCnv module;
  EXPECT_FALSE(module.processApprovedOnlyE);
  module.add(ebs_String("copy epi_USER1 to epi_USER2"));
  module.add(ebs_String("reference epi_USER1 to epi_USER3"));
  module.add(ebs_String("copy epi_USER1 to epi_IMAGE_TAG"));  // another class there
  module.add(ebs_String("remove epi_AGE"));  // absent: nothing happens
  epi_CommonDCR carrier;
  carrier.set(epi_USER1, ebs_IntObj(5));
  // The slot starts with a string object, so the copy of an integer into it must change the slot's
  // class.
  carrier.set(epi_IMAGE_TAG, ebs_StringObj());
  module.in(carrier);
  // Changing the value through epi_USER3 after the run tells sharing from copying: epi_USER1 must
  // follow to 9 while epi_USER2 stays at 5.
  dynamic_cast<ebs_IntObj&>(carrier.object(epi_USER3)).valueE = 9;
  EXPECT_EQ(valueAt(carrier, epi_USER1), 9);  // one object under two ids
  EXPECT_EQ(&carrier.object(epi_USER1), &carrier.object(epi_USER3));
  EXPECT_EQ(valueAt(carrier, epi_USER2), 5);  // an independent copy
  EXPECT_EQ(valueAt(carrier, epi_IMAGE_TAG), 5);

  // A copy, then the removal of its source.
  epi_CopyCnv move;
  // epi_USER1 holds 9 by now, so the copy overwrites the 5 in epi_USER2 before the source id goes.
  move.add(ebs_String("copy epi_USER1 to epi_USER2"));
  move.add(ebs_String("remove epi_USER1"));
  move.in(carrier);
  EXPECT_FALSE(carrier.contains(epi_USER1));
  EXPECT_EQ(valueAt(carrier, epi_USER2), 9);

  // A missing source ends the run; earlier actions stay done.
  epi_CopyCnv missing;
  missing.add(ebs_String("copy epi_USER2 to epi_AGE"));
  // epi_USER1 was removed by the run above, so this second action fails. The first has already
  // filled epi_AGE, and the third never runs, which is why epi_USER2 is still there.
  missing.add(ebs_String("copy epi_USER1 to epi_LM_ID"));
  missing.add(ebs_String("remove epi_USER2"));
  EXPECT_NE(errorText([&] { missing.in(carrier); }), "no error");
  EXPECT_TRUE(carrier.contains(epi_AGE));
  EXPECT_TRUE(carrier.contains(epi_USER2));
}

TEST_F(CopyCnvTest, RemoveDropsEveryEqualAction) {
  epi_CopyCnv module;
  module.add(ebs_String("remove epi_USER1"));
  module.add(ebs_String("copy epi_USER1 to epi_USER2"));
  // The two equal removals stand on either side of the copy, so stopping at the first match would
  // leave two actions instead of one.
  module.add(ebs_String("remove epi_USER1"));
  module.remove(module.convert(ebs_String("remove epi_USER1")));
  ASSERT_EQ(module.actionListE.size(), 1);
  EXPECT_EQ(module.actionListE[0][0], epi_COPY);
}

TEST_F(CopyCnvTest, StoredForms) {
  epi_CopyCnv empty;
  // With no actions the terminator follows the version line directly; version 200 is printed as
  // 2.00.
  EXPECT_NE(text(empty).find("epi_CopyCnv version = 2.00 \nend_of_list\n"
                             "#### END OF epi_CopyCnv ####\n"),
            std::string::npos);
  epi_CopyCnv module;
  module.moduleIdE = 4;
  module.add(ebs_String("copy epi_USER1 epi_USER2"));
  module.add(ebs_String("reference epi_USER1 epi_USER3"));
  module.add(ebs_String("remove epi_USER1"));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const epi_CopyCnv back = roundTrip(module, kind);
    // Comparing the written text covers the module header too, so the module id of 4 must survive
    // the round trip.
    EXPECT_EQ(text(back, kind), text(module, kind)) << kind;
    EXPECT_EQ(back.actionListE.size(), 3);
  }
  // Reading replaces the present actions; hand-written lines are taken.
  epi_CopyCnv reader;
  // This action is there to be lost: after the read the list must hold the one line from the text
  // and not two.
  reader.add(ebs_String("remove epi_AGE"));
  // Builds the input from an empty converter's own text by inserting a line before the terminator,
  // so header and end line stay valid. The line uses uneven blanks and no "to".
  const std::string hand =
      text(epi_CopyCnv()).replace(
          text(epi_CopyCnv()).find("end_of_list"), 0,
          "copy   epi_MAIN_BYTE_IMAGE   epi_TEMP_IMAGE\n");
  kernel_testing::ByteInStream in(hand, esm_IO_ASCII);
  reader.read(in);
  ASSERT_EQ(reader.actionListE.size(), 1);
  EXPECT_EQ(reader.actionListE[0][2], int32(epi_TEMP_IMAGE));

  // A copy keeps only the actions.
  const epi_CopyCnv copy(module);
  // The source has module id 4; the copy has 0 because the module part is not taken over.
  EXPECT_EQ(copy.moduleIdE, 0);
  EXPECT_EQ(copy.actionListE.size(), 3);
}

}  // namespace
