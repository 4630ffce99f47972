/*
 * Checks the text forms of the image enumerations against literal codes and names, so a changed
 * row in either direction shows up here. One helper sends each listed pair through a string and a
 * binary stream, out and back. A second test covers codes without a name, names that differ
 * slightly from the stored ones, and the exact error texts.
 */
#include "Kernel/common/src/Image/Types.h"

#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;

// Every name of an enumeration both ways, through strings and streams.
template <class E>
void expectNames(std::initializer_list<std::pair<int32, const char*>> rowsA) {
  for (const auto& row : rowsA) {
    E value = static_cast<E>(row.first);
    // The old content must vanish: writing a value replaces the string instead of appending to it.
    ebs_String text("previous text");
    text << value;
    EXPECT_EQ(std::string(text.cStr()), row.second);
    // No table holds -77, so a parse that left its target untouched would fail the comparison.
    E back = static_cast<E>(-77);
    ebs_String(row.second) >> back;
    EXPECT_EQ(back, value) << row.second;
    // Even in binary mode the value is stored as its bare name, with no length before it and no
    // terminator after it.
    ByteOutStream out(esm_IO_BINARY);
    out << value;
    EXPECT_EQ(out.bytes(), row.second);
    // Reading skips leading blanks, tabs and line ends, then stops at the first white space after
    // the name and leaves that in the stream for the next reader.
    ByteInStream in(std::string(" \t\r\n") + row.second + "\nnext",
                    esm_IO_BINARY);
    back = static_cast<E>(-77);
    in >> back;
    EXPECT_EQ(back, value);
    EXPECT_EQ(in.rest(), "\nnext");
  }
}

TEST(ImageTypesTest, EveryNameBothWays) {
  // The codes are the decimal forms of the hexadecimal ones: 518 is 0x206, 1545 is 0x609.
  expectNames<eim_ImageType>(
      {{1, "ByteImage"}, {2, "FloatImage"}, {3, "ComplexImage"},
       {4, "AbsPhaseImage"}, {5, "JetImage"}, {6, "RGBByteImage"},
       {7, "RGBFloatImage"}, {8, "UVByteImage"}, {9, "SegmLCByteImage"},
       {10, "IntImage"}, {11, "ShortImage"}, {256, "PyramidalImage"},
       {257, "PyramidalByteImage"}, {512, "StereoImage"},
       {513, "StereoByteImage"}, {518, "StereoRGBByteImage"},
       {520, "StereoUVByteImage"}, {521, "StereoSeqmLCByteImage"},
       {769, "StereoPyramidalByteImage"}, {1024, "ImageSequence"},
       {1025, "ByteImageSequence"}, {1026, "FloatImageSequence"},
       {1030, "RGBByteImageSequence"}, {1033, "SegmLCByteImageSequence"},
       {1035, "ShortImageSequence"}, {1537, "StereoByteImageSequence"},
       {1542, "StereoRGBByteImageSequence"},
       {1545, "StereoSegmLCByteImageSequence"}});
  expectNames<eim_BackgrSupprType>({{1, "ToneDownBckSpp"}});
  expectNames<eim_PixelAvgType>(
      {{0, "PixelAvgBackground"}, {1, "PixelAvgNodes"}});
  expectNames<eim_StereoComponent>({{1, "LeftImage"}, {2, "RightImage"}});
  expectNames<eim_CameraType>({{0, "CameraDetect"},
                               {1, "SingleRobotics"},
                               {2, "SingleSonySetup1"},
                               {3, "StereoSonySetup1"}});
  expectNames<eim_YuvSampleType>({{1, "UVSampleFast"}, {2, "UVSampleSmooth"}});
  expectNames<eim_CompressionType>(
      {{1, "eim_UNCOMPRESSED"}, {2, "eim_4x4_PATCH"}});
  EXPECT_EQ(std::string(ebs_string(eim_LEFT_IMAGE).cStr()), "LeftImage");
  EXPECT_EQ(std::string(eim_string(eim_UV_SAMPLE_SMOOTH).cStr()),
            "UVSampleSmooth");
}

TEST(ImageTypesTest, UndefinedValuesAndUnknownNames) {
  // None of these has a row: 0 lies below the first kind and 12 above the last, while 514 (0x202),
  // 1027 (0x403) and 258 (0x102) join a known group with a known pixel kind that are not paired in
  // the table.
  for (int32 v : {0, 12, 514, 1027, 258}) {
    EXPECT_EQ(errorText([&] { ebs_string(static_cast<eim_ImageType>(v)); }),
              "ert_Error ebs_String& operator<<( ebs_String& stringA, "
              "eim_ImageType imageTypeA ): undefined image type")
        << v;
  }
  // The last camera code is 3, so 4 is the first one past the end.
  EXPECT_EQ(errorText([] { eim_string(static_cast<eim_CameraType>(4)); }),
            "ert_Error ebs_String& operator<<( ebs_String& stringA, "
            "eim_CameraType cameraTypeA ): undefined camera type");
  EXPECT_EQ(errorText([] { eim_string(static_cast<eim_YuvSampleType>(0)); }),
            "ert_Error ebs_String& operator<<( ebs_String& stringA, "
            "eim_YuvSampleType yuvSampleTypeA ): undefined UV sample type");
  eim_ImageType type = eim_INT_IMAGE;
  // The regular spelling is refused, because the table stores this name with "Seqm".
  EXPECT_EQ(errorText([&] { ebs_String("StereoSegmLCByteImage") >> type; }),
            "ert_Error const ebs_String& operator>>( const ebs_String& "
            "stringA, eim_ImageType& imageTypeA ): could not parse "
            "'StereoSegmLCByteImage'");
  // Matching is case-sensitive. Only the fact of an error is checked here, not its text.
  EXPECT_NE(errorText([&] { ebs_String("byteimage") >> type; }), "no error");
  EXPECT_EQ(type, eim_INT_IMAGE);  // a failed parse leaves the value
  eim_CompressionType c = eim_UNCOMPRESSED;
  EXPECT_EQ(errorText([&] { ebs_String("eim_4x4_patch") >> c; }),
            "ert_Error const ebs_String& operator>>( const ebs_String& "
            "stringA, eim_CompressionType& compressionTypeA ): could not "
            "parse 'eim_4x4_patch'");
  // The name must also come out unchanged on a stream opened with the default mode, followed by
  // just the line end.
  ByteOutStream out;
  out << eim_4x4_PATCH;
  esm_endl(out);
  EXPECT_EQ(out.bytes(), "eim_4x4_PATCH\n");
}

}  // namespace
