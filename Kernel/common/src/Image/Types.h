#ifndef KERNEL_COMMON_SRC_IMAGE_TYPES_H_
#define KERNEL_COMMON_SRC_IMAGE_TYPES_H_

#include "Kernel/common/src/Basic/EnumText.h"

// Image type codes: the low byte the pixel kind, 0x100 the pyramid group,
// 0x200 the stereo-pair group, 0x400 the sequence group.
enum eim_ImageType : int32 {
  eim_BYTE_IMAGE = 1,
  eim_FLOAT_IMAGE = 2,
  eim_COMPLEX_IMAGE = 3,
  eim_ABS_PHASE_IMAGE = 4,
  eim_JET_IMAGE = 5,
  eim_RGB_BYTE_IMAGE = 6,
  eim_RGB_FLOAT_IMAGE = 7,
  eim_UV_BYTE_IMAGE = 8,
  eim_SEGM_LC_BYTE_IMAGE = 9,
  eim_INT_IMAGE = 10,
  eim_SHORT_IMAGE = 11,
  eim_PYRAMIDAL_IMAGE = 0x100,
  eim_PYRAMIDAL_BYTE_IMAGE = 0x101,
  eim_STEREO_IMAGE = 0x200,
  eim_STEREO_BYTE_IMAGE = 0x201,
  eim_STEREO_RGB_BYTE_IMAGE = 0x206,
  eim_STEREO_UV_BYTE_IMAGE = 0x208,
  eim_STEREO_SEGM_LC_BYTE_IMAGE = 0x209,
  eim_STEREO_PYRAMIDAL_BYTE_IMAGE = 0x301,
  eim_IMAGE_SEQUENCE = 0x400,
  eim_BYTE_IMAGE_SEQUENCE = 0x401,
  eim_FLOAT_IMAGE_SEQUENCE = 0x402,
  eim_RGB_BYTE_IMAGE_SEQUENCE = 0x406,
  eim_SEGM_LC_BYTE_IMAGE_SEQUENCE = 0x409,
  eim_SHORT_IMAGE_SEQUENCE = 0x40B,
  eim_STEREO_BYTE_IMAGE_SEQUENCE = 0x601,
  eim_STEREO_RGB_BYTE_IMAGE_SEQUENCE = 0x606,
  eim_STEREO_SEGM_LC_BYTE_IMAGE_SEQUENCE = 0x609,
};

// Kind of background suppression.
enum eim_BackgrSupprType : int32 { eim_TONE_DOWN_BCK_SPP = 1 };

// Where an average grey value is taken.
enum eim_PixelAvgType : int32 {
  eim_PIXEL_AVG_BACKGROUND = 0,
  eim_PIXEL_AVG_NODES = 1,
};

// One image of a stereo pair.
enum eim_StereoComponent : int32 { eim_LEFT_IMAGE = 1, eim_RIGHT_IMAGE = 2 };

// Camera presets.
enum eim_CameraType : int32 {
  eim_CAMERA_DETECT = 0,
  eim_SINGLE_ROBOTICS = 1,
  eim_SINGLE_SONY_SETUP1 = 2,
  eim_STEREO_SONY_SETUP1 = 3,
};

// Chroma resampling: box means and replication, or a (1, 2, 1) / 4 filter
// and interpolation.
enum eim_YuvSampleType : int32 {
  eim_UV_SAMPLE_FAST = 1,
  eim_UV_SAMPLE_SMOOTH = 2,
};

// Pixel coding of the byte image's binary object form.
enum eim_CompressionType : int32 {
  eim_UNCOMPRESSED = 1,
  eim_4x4_PATCH = 2,
};

// The text forms of each: the name into or from a string or a stream, and
// the name as a new string (Basic/EnumText.h).
EBS_DECLARE_ENUM_TEXT(eim_ImageType, ebs_string);
EBS_DECLARE_ENUM_TEXT(eim_BackgrSupprType, ebs_string);
EBS_DECLARE_ENUM_TEXT(eim_PixelAvgType, ebs_string);
EBS_DECLARE_ENUM_TEXT(eim_StereoComponent, ebs_string);
EBS_DECLARE_ENUM_TEXT(eim_CameraType, eim_string);
EBS_DECLARE_ENUM_TEXT(eim_YuvSampleType, eim_string);
EBS_DECLARE_ENUM_TEXT(eim_CompressionType, eim_string);

#endif  // KERNEL_COMMON_SRC_IMAGE_TYPES_H_
