/*
 * Looks up how GL should store a GPU buffer format and converts between GPU buffer formats and
 * image formats. The ES 3 table is the source: the ES 2 table is a copy of it with some entries
 * rewritten, so a format added to the first appears in the second too. Both are built on first use
 * and kept for the life of the process, which lets lookups return references into them. Table
 * lookups stop the process on bad input, whereas the image format conversions return an unknown
 * value.
 */
#include "gpu/gpu_buffer_format.h"

#include <GLES2/gl2ext.h>

#include <unordered_map>
#include <vector>

#include "base/logging.h"

namespace ostrevin {
namespace {

using FormatInfoMap =
    std::unordered_map<GpuBufferFormat, std::vector<GlTextureInfo>>;

// Built once by the static's initialization, which C++11 makes thread-safe. The map is not
// deleted, so references to its entries stay valid even during process exit.
const FormatInfoMap& Gles3FormatInfo() {
  static const FormatInfoMap* const info = new FormatInfoMap{
      {kFormatBgra32, {{GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 1}}},
      {kFormatGray8, {{GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1}}},
      {kFormatRgHalf16, {{GL_RG16F, GL_RG, GL_HALF_FLOAT, 1}}},
      {kFormatGrayHalf16, {{GL_R16F, GL_RED, GL_HALF_FLOAT, 1}}},
      {kFormatGrayFloat32, {{GL_R32F, GL_RED, GL_FLOAT, 1}}},
      {kFormatRgb24, {{GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 1}}},
      {kFormatRgbaHalf64, {{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 1}}},
      // The unsized internal format, not GL_RGBA32F.
      {kFormatRgbaFloat128, {{GL_RGBA, GL_RGBA, GL_FLOAT, 1}}},
  };
  return *info;
}

// ES 2 has no sized one- and two-channel formats.
const FormatInfoMap& Gles2FormatInfo() {
  static const FormatInfoMap* const info = [] {
    // Copies the whole ES 3 map, so the edits below leave the ES 3 entries as they were.
    auto* map = new FormatInfoMap(Gles3FormatInfo());
    for (auto& format_planes : *map) {
      for (GlTextureInfo& plane : format_planes.second) {
        // Zero marks an entry that stays as it is; none of the replacement constants is zero.
        GLint replacement = 0;
        switch (plane.gl_internal_format) {
          case GL_R8:
            replacement = GL_RED;
            break;
          case GL_RG8:
            replacement = GL_RG;
            break;
          // Half and full float gray share a replacement; the untouched gl_type still tells them
          // apart.
          case GL_R16F:
          case GL_R32F:
            replacement = GL_LUMINANCE;
            break;
          case GL_RG16F:
            replacement = GL_LUMINANCE_ALPHA;
            break;
          default:
            break;
        }
        // Both fields take the same value because unsized ES 2 uploads need matching internal
        // format and format. So kFormatGrayHalf16 turns from GL_R16F and GL_RED into GL_LUMINANCE
        // twice.
        if (replacement != 0) {
          plane.gl_internal_format = replacement;
          plane.gl_format = replacement;
        }
      }
    }
    return map;
  }();
  return *info;
}

}  // namespace

const GlTextureInfo& GlTextureInfoForGpuBufferFormat(GpuBufferFormat format,
                                                     int plane,
                                                     GlVersion gl_version) {
  const FormatInfoMap* format_info = gl_version == kGlVersionEs2
                                         ? &Gles2FormatInfo()
                                         : &Gles3FormatInfo();
  auto iter = format_info->find(format);
  // This must come before iter is dereferenced.
  CHECK(iter != format_info->end()) << "unsupported format";
  const auto& planes = iter->second;
  CHECK(planes.size() == 1)
      << "multiplanar formats are not supported on this platform";
  // Tested before the cast comparison and the indexing, as a negative plane would pass the upper
  // bound.
  CHECK(plane >= 0) << "invalid plane number";
  CHECK(plane < static_cast<int>(planes.size())) << "invalid plane number";
  return planes[plane];
}

const GlTextureInfo& GlTextureInfoForGpuBufferFormat(GpuBufferFormat format,
                                                     int plane) {
  return GlTextureInfoForGpuBufferFormat(format, plane, kGlVersionEs3);
}

ImageFormat::Format ImageFormatForGpuBufferFormat(GpuBufferFormat format) {
  switch (format) {
    case kFormatBgra32:
      return ImageFormat::SRGBA;
    case kFormatGray8:
      return ImageFormat::GRAY8;
    case kFormatRgb24:
      return ImageFormat::SRGB;
    case kFormatGrayFloat32:
      return ImageFormat::VEC32F1;
    // Both variants share one image format, so a round trip turns kFormatYuv420Video into
    // kFormatYuv420Full.
    case kFormatYuv420Full:
    case kFormatYuv420Video:
      return ImageFormat::YCBCR420P;
    default:
      return ImageFormat::UNKNOWN;
  }
}

GpuBufferFormat GpuBufferFormatForImageFormat(ImageFormat::Format format) {
  switch (format) {
    case ImageFormat::SRGB:
      return kFormatRgb24;
    case ImageFormat::SRGBA:
      return kFormatBgra32;
    case ImageFormat::GRAY8:
      return kFormatGray8;
    case ImageFormat::YCBCR420P:
      return kFormatYuv420Full;
    case ImageFormat::VEC32F1:
      return kFormatGrayFloat32;
    default:
      return kFormatUnknown;
  }
}

}  // namespace ostrevin
