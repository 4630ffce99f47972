/*
 * Checks how ids are taken from file names and which entry of a sample record wins when several
 * are present. The first test runs a table of names through both the numeric and the text
 * function. The second builds records with different sets of entries, then puts three of them into
 * a collection to check that ids come back in order.
 */
#include "Kernel/common/src/SimilarityMaps/Functions.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "gtest/gtest.h"

namespace {

// Both results are listed for each name because they can differ: markers change the text only, so
// "probe_$IDmr_x$ID_1.pgm" has the text "mr_x" but the number 0.
TEST(SampleIdTest, FileNameIds) {
  const struct {
    const char* name;
    int32 id;
    const char* idString;
  } cases[] = {
      {"/data/faces/012345_b.pgm", 12345, "12345"},
      {"C:\\img\\1234567.bmp", 123456, "123456"},
      {"0042.pgm", 42, "42"},
      {"12_x.pgm", 0, "0"},          // fewer than three leading digits
      {"a0001.pgm", 0, "0"},         // no leading digit
      {"dir.v2/123.45.pgm", 123, "123"},  // only the last extension goes
      {"1234", 1234, "1234"},
      {"", 0, "0"},
      {"probe_$IDmr_x$ID_1.pgm", 0, "mr_x"},
      {"/$ID7/$ID/x.pgm", 0, "7/"},  // markers may sit in directories
      {"$ID$ID", 0, ""},
      {"probe_$ID_1.pgm", 0, "0"},   // one marker only
      {"$ID123.pgm", 0, "0"},
      {"/x/$ID/123456.pgm", 123456, "123456"},
  };
  for (const auto& c : cases) {
    // Adds the file name to a failure message, which otherwise would not tell the table rows
    // apart.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vfs_getId(ebs_String(c.name)), c.id);
    EXPECT_STREQ(vfs_getIdString(ebs_String(c.name)).cStr(), c.idString);
  }
}

TEST(SampleIdTest, RecordPrecedence) {
  vfs_init();
  ebs_ObjectSet both;
  both.set(vfs_SAMPLE_ID, ebs_IntObj(7));
  both.set(vfs_SAMPLE_ID_STRING, ebs_StringObj("seven"));
  both.set(vfs_SAMPLE_FILE_NAME, ebs_StringObj("/f/000099.pgm"));
  EXPECT_EQ(vfs_getId(both), 7);
  EXPECT_STREQ(vfs_getIdString(both, true).cStr(), "seven");
  EXPECT_STREQ(vfs_getIdString(both, false).cStr(), "7");

  ebs_ObjectSet textOnly;
  textOnly.set(vfs_SAMPLE_ID_STRING, ebs_StringObj("seven"));
  textOnly.set(vfs_SAMPLE_FILE_NAME, ebs_StringObj("/f/000099.pgm"));
  // The number comes from the file name here, as the numeric function does not look at the text
  // id.
  EXPECT_EQ(vfs_getId(textOnly), 99);
  EXPECT_STREQ(vfs_getIdString(textOnly, false).cStr(), "seven");

  ebs_ObjectSet nameOnly;
  nameOnly.set(vfs_SAMPLE_FILE_NAME, ebs_StringObj("/f/a$IDbob$ID.pgm"));
  // The base name starts with a letter, so the number is 0 and not the -1 of a record without a
  // name.
  EXPECT_EQ(vfs_getId(nameOnly), 0);
  EXPECT_STREQ(vfs_getIdString(nameOnly, true).cStr(), "bob");

  ebs_ObjectSet empty;
  EXPECT_EQ(vfs_getId(empty), -1);
  EXPECT_STREQ(vfs_getIdString(empty, true).cStr(), "");

  // An entry of another class under a known key counts as absent.
  ebs_ObjectSet wrongClass;
  wrongClass.set(vfs_SAMPLE_ID, ebs_StringObj("7"));
  EXPECT_EQ(vfs_getId(wrongClass), -1);

  ebs_ObjectArr samples;
  samples.size(3);
  samples.object(0, both);
  samples.object(1, nameOnly);
  samples.object(2, empty);
  const ebs_IntArr ids = vfs_idArr(samples);
  ASSERT_EQ(ids.size(), 3);
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(ids[1], 0);
  EXPECT_EQ(ids[2], -1);
  const ebs_StringArr texts = vfs_idStringArr(samples, true);
  ASSERT_EQ(texts.size(), 3);
  EXPECT_STREQ(texts[0].cStr(), "seven");
  EXPECT_STREQ(texts[1].cStr(), "bob");
  EXPECT_STREQ(texts[2].cStr(), "");
}

}  // namespace
