// Pixel formats of GPU buffers (four-character codes) and, per GL version,
// the GL internal format, format and type of each plane.

#ifndef GPU_GPU_BUFFER_FORMAT_H_
#define GPU_GPU_BUFFER_FORMAT_H_

#include <cstdint>

#include "framework/formats/image_format.pb.h"
#include "gpu/gl_api.h"

namespace ostrevin {

enum GpuBufferFormat : uint32_t {
  kFormatUnknown = 0,
  kFormatBgra32 = 0x42475241,        // BGRA
  kFormatGray8 = 0x4C303038,         // L008
  kFormatRgHalf16 = 0x32433068,      // 2C0h
  kFormatGrayHalf16 = 0x4C303068,    // L00h
  kFormatGrayFloat32 = 0x4C303066,   // L00f
  kFormatRgb24 = 24,
  kFormatRgbaHalf64 = 0x52476841,    // RGhA
  kFormatRgbaFloat128 = 0x52476641,  // RGfA
  kFormatYuv420Full = 0x34323066,    // 420f
  kFormatYuv420Video = 0x34323076,   // 420v
};

enum GlVersion { kGlVersionEs2 = 2, kGlVersionEs3 = 3 };
// One plane of a GPU buffer as GL sees it.
struct GlTextureInfo {
  GLint gl_internal_format;
  GLenum gl_format;
  GLenum gl_type;
  // How much smaller than the buffer the plane is.
  int size_divisor;
};
static_assert(sizeof(GlTextureInfo) == 16, "one plane is 16 bytes");

// The plane's entry of the table of `gl_version`; formats and planes
// outside the tables stop the process.
const GlTextureInfo& GlTextureInfoForGpuBufferFormat(GpuBufferFormat format,
                                                     int plane,
                                                     GlVersion gl_version);
const GlTextureInfo& GlTextureInfoForGpuBufferFormat(GpuBufferFormat format,
                                                     int plane);

ImageFormat::Format ImageFormatForGpuBufferFormat(GpuBufferFormat format);
GpuBufferFormat GpuBufferFormatForImageFormat(ImageFormat::Format format);

}  // namespace ostrevin

#endif  // GPU_GPU_BUFFER_FORMAT_H_
