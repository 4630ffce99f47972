/*
 * Checks the metadata record and its counted pointer: defaults, comparison, both stream forms, and
 * which object a pointer holds after assignment or loading. sample() supplies a record with many
 * values unlike the defaults, so that a field lost in a stream shows up in the comparison. The
 * stream tests turn it into a byte string, look at or patch single positions, and read it back.
 * Error cases compare the message and then check that the target kept its state.
 */
#include "Kernel/common/src/Image/ImageInfo.h"

#include <string>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class ImageInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { eim_init(); }
};

// The two flags end up different, as histogramEqualizationE stays false; a reader that swapped
// them would be caught by the comparison.
eim_ImageInfo sample() {
  eim_ImageInfo info;
  info.idE = 7;
  info.sequenceNrE = 3;
  info.sequenceCounterE = 11;
  info.imageNrE = 42;
  info.boundingBoxE = ets_FloatRect(1.5f, 2.5f, 100.0f, 80.0f);
  info.boundingPolygonE = ets_FloatRect(0.0f, 0.0f, 4.0f, 3.0f);
  info.cameraE = eim_camera(eim_SINGLE_ROBOTICS);
  info.imageTagE = "left door camera";
  info.principalMatE.m01E = 0.5f;
  info.acquisitionTimeE = ebs_Time(1.0e9 + 0.25, true);
  info.confidenceE = 0.75;
  info.backgroundSuppressionE = true;
  return info;
}

TEST_F(ImageInfoTest, DefaultsAndComparison) {
  // The record takes the clock when it is built, so its exact time cannot be predicted. Reading
  // the clock before and after brackets it, and the inclusive comparisons also hold if the clock
  // did not advance in between.
  const double before = ebs_Time().seconds();
  eim_ImageInfo info;
  const double after = ebs_Time().seconds();
  EXPECT_EQ(info.idE, 0);
  EXPECT_EQ(info.sequenceNrE, -1);
  EXPECT_EQ(info.sequenceCounterE, 0);
  EXPECT_EQ(info.imageNrE, 0);
  EXPECT_EQ(info.confidenceE, 0.0);
  EXPECT_FALSE(info.backgroundSuppressionE || info.histogramEqualizationE);
  EXPECT_TRUE(info.principalMatE == ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_GE(info.acquisitionTimeE.seconds(), before);
  EXPECT_LE(info.acquisitionTimeE.seconds(), after);
  EXPECT_EQ(info.versionNr(), 106);

  eim_ImageInfo a = sample(), b = sample();
  EXPECT_TRUE(a == b);
  // A difference of 7.5e-6 lies under the limit of about 7.5e-5; the next one, 7.5e-4, lies above
  // it.
  b.confidenceE = 0.75 * (1 + 1e-5);
  EXPECT_TRUE(a == b);
  b.confidenceE = 0.75 * (1 + 1e-3);
  EXPECT_FALSE(a == b);
  // Restores the confidence, so that the time alone can cause the mismatch. Near 1e9 neighbouring
  // doubles are about 1.2e-7 apart, so 0.2500001 lands on the next value after 0.25, and even that
  // single step must count.
  b = a;
  b.acquisitionTimeE = ebs_Time(1.0e9 + 0.2500001, true);
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == static_cast<const ebs_Object&>(eim_ByteImage()));
  EXPECT_EQ(errorText([&] {
              a = static_cast<const ebs_Object&>(eim_ByteImage());
            }),
            "ert_Error ebs_Object& eim_ImageInfo::operator=( const "
            "ebs_Object& objectA ): cannot convert class 'eim_ByteImage&' "
            "into 'eim_ImageInfo&'");
  // The refused assignment must have left every compared field as it was.
  EXPECT_TRUE(a == sample());
}

TEST_F(ImageInfoTest, TextFormPutsTheTimeBeforeTheTag) {
  eim_ImageInfo info = sample();
  const std::string bytes = text(info);
  // With start position 0, rfind can match only at the beginning, which makes this a prefix test.
  EXPECT_EQ(bytes.rfind("eim_ImageInfo version = 2.00 \nacquisition time = ", 0),
            0u);
  const size_t tag = bytes.find("\nimage tag =        left door camera\nid = "
                                "              7\nsequence number =  3\n");
  EXPECT_NE(tag, std::string::npos);
  EXPECT_NE(bytes.find("\nconfidence =  0.75\nbackground suppression =  "),
            std::string::npos);
  eim_ImageInfo back = roundTrip(info, esm_IO_ASCII);
  EXPECT_EQ(std::string(back.imageTagE.cStr()), "left door camera");
  // The text keeps the time to the millisecond.
  back.acquisitionTimeE = info.acquisitionTimeE;
  EXPECT_TRUE(back == info);

  info.imageTagE = "   padded";
  EXPECT_EQ(std::string(roundTrip(info, esm_IO_ASCII).imageTagE.cStr()),
            "padded");
}

TEST_F(ImageInfoTest, BinaryFormPutsTheTagFirstAndReadsBackEqual) {
  eim_ImageInfo info = sample();
  const std::string bytes = text(info, esm_IO_BINARY);
  // Class header (6 bytes), the version, then the tag and its zero.
  EXPECT_EQ(bytes.substr(10, 17), std::string("left door camera\0", 17));
  EXPECT_TRUE(roundTrip(info, esm_IO_BINARY) == info);

  // Version 2.01 is refused; older versions read in the same layout.
  std::string newer = bytes;
  // Byte 6 is the first after the class header and the low byte of the version, so 200 becomes
  // 201.
  newer[6] = static_cast<char>(201);
  ByteInStream in(newer, esm_IO_BINARY);
  eim_ImageInfo target;
  EXPECT_NE(errorText([&] { target.read(in); })
                .find("Detected data block with higher version number '2.01'"),
            std::string::npos);
  std::string older = bytes;
  older[6] = static_cast<char>(150);
  EXPECT_TRUE(kernel_testing::readText<eim_ImageInfo>(older, esm_IO_BINARY) ==
              info);
}

TEST_F(ImageInfoTest, PointerSharesRecordsOnlyAndLoadsFresh) {
  eim_ImageInfoPtr ptr;
  ASSERT_FALSE(ptr.isNull());
  // The address is kept to show that a refused assignment leaves this very object in place, not
  // merely an equal one.
  eim_ImageInfo* held = ptr.ptr();
  ebs_ObjectPtr image;
  image.adopt(new eim_ByteImage());
  EXPECT_EQ(errorText([&] { ptr = image; }),
            "ert_Error eim_ImageInfoPtr& eim_ImageInfoPtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): pointer references wrong object "
            "'eim_ByteImage'");
  EXPECT_EQ(ptr.ptr(), held);
  ebs_ObjectPtr record;
  record.adopt(new eim_ImageInfo(sample()));
  ptr = record;
  // Equal addresses prove that the record is shared and not copied.
  EXPECT_EQ(ptr.ptr(), record.ptr());
  ebs_ObjectFRPtr reference(record);
  eim_ImageInfoPtr other;
  // The reference already holds the record in memory, so no file is needed.
  other = reference;
  EXPECT_EQ(other.ptr(), record.ptr());
  ptr = ebs_ObjectPtr();
  EXPECT_TRUE(ptr.isNull());
  other = ebs_ObjectFRPtr();
  EXPECT_TRUE(other.isNull());

  eim_ImageInfoPtr loaded;
  ByteInStream in(text(sample(), esm_IO_BINARY), esm_IO_BINARY);
  loaded.load(in);
  EXPECT_TRUE(*loaded == sample());
  // A failed read keeps the record held before.
  eim_ImageInfo* kept = loaded.ptr();
  // The stream holds a byte image where a record is expected.
  ByteInStream bad(text(eim_ByteImage(), esm_IO_BINARY), esm_IO_BINARY);
  EXPECT_NE(errorText([&] { loaded.load(bad); }), "no error");
  EXPECT_EQ(loaded.ptr(), kept);
}

}  // namespace
