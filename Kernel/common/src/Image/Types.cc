/*
 * Pairs the numeric codes of seven image enumerations with their text names and turns each pairing
 * into conversions to and from strings and streams. Each table feeds one EBS_DEFINE_ENUM_TEXT
 * below, so one row serves both writing and parsing. A code without a row raises an error when
 * written, and a name without a row raises one when parsed.
 */
#include "Kernel/common/src/Image/Types.h"

namespace {

// Codes add a group to a pixel kind: 0x609 is 0x400 + 0x200 + 9, a sequence of stereo SegmLC
// images. Not every sum has a row; 0x202 has none and so cannot be written as text.
const ebs_EnumName kImageTypeNames[] = {
    {1, "ByteImage"},
    {2, "FloatImage"},
    {3, "ComplexImage"},
    {4, "AbsPhaseImage"},
    {5, "JetImage"},
    {6, "RGBByteImage"},
    {7, "RGBFloatImage"},
    {8, "UVByteImage"},
    {9, "SegmLCByteImage"},
    {10, "IntImage"},
    {11, "ShortImage"},
    {0x100, "PyramidalImage"},
    {0x101, "PyramidalByteImage"},
    {0x200, "StereoImage"},
    {0x201, "StereoByteImage"},
    {0x206, "StereoRGBByteImage"},
    {0x208, "StereoUVByteImage"},
    {0x209, "StereoSeqmLCByteImage"},  // "Seqm" is the stored spelling
    {0x301, "StereoPyramidalByteImage"},
    {0x400, "ImageSequence"},
    {0x401, "ByteImageSequence"},
    {0x402, "FloatImageSequence"},
    {0x406, "RGBByteImageSequence"},
    {0x409, "SegmLCByteImageSequence"},
    {0x40B, "ShortImageSequence"},
    {0x601, "StereoByteImageSequence"},
    {0x606, "StereoRGBByteImageSequence"},
    {0x609, "StereoSegmLCByteImageSequence"},
};
const ebs_EnumName kBackgrSupprTypeNames[] = {{1, "ToneDownBckSpp"}};
// Zero is a named value here, while in the stereo component table below it has no name.
const ebs_EnumName kPixelAvgTypeNames[] = {{0, "PixelAvgBackground"},
                                           {1, "PixelAvgNodes"}};
const ebs_EnumName kStereoComponentNames[] = {{1, "LeftImage"},
                                              {2, "RightImage"}};
const ebs_EnumName kCameraTypeNames[] = {{0, "CameraDetect"},
                                         {1, "SingleRobotics"},
                                         {2, "SingleSonySetup1"},
                                         {3, "StereoSonySetup1"}};
const ebs_EnumName kYuvSampleTypeNames[] = {{1, "UVSampleFast"},
                                            {2, "UVSampleSmooth"}};
const ebs_EnumName kCompressionTypeNames[] = {{1, "eim_UNCOMPRESSED"},
                                              {2, "eim_4x4_PATCH"}};

}  // namespace

// The second argument, with an A appended, is the parameter name in the error signatures
// ("imageTypeA"), and the third completes "undefined image type". The last names the function that
// returns the text as a new string.
EBS_DEFINE_ENUM_TEXT(eim_ImageType, imageType, "image type", kImageTypeNames,
                     ebs_string)
EBS_DEFINE_ENUM_TEXT(eim_BackgrSupprType, backgrSupprType,
                     "background suppression type", kBackgrSupprTypeNames,
                     ebs_string)
EBS_DEFINE_ENUM_TEXT(eim_PixelAvgType, pixelAvgType, "pixel average type",
                     kPixelAvgTypeNames, ebs_string)
EBS_DEFINE_ENUM_TEXT(eim_StereoComponent, stereoComponent, "stereo component",
                     kStereoComponentNames, ebs_string)
EBS_DEFINE_ENUM_TEXT(eim_CameraType, cameraType, "camera type",
                     kCameraTypeNames, eim_string)
EBS_DEFINE_ENUM_TEXT(eim_YuvSampleType, yuvSampleType, "UV sample type",
                     kYuvSampleTypeNames, eim_string)
EBS_DEFINE_ENUM_TEXT(eim_CompressionType, compressionType, "compression type",
                     kCompressionTypeNames, eim_string)
