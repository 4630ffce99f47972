#ifndef KERNEL_COMMON_SRC_TOOLKIT_TESTING_CARRIERIMAGES_H_
#define KERNEL_COMMON_SRC_TOOLKIT_TESTING_CARRIERIMAGES_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Colour.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"

// Pixels in and out of carriers for the handles' tests of both layers.
namespace vtk_testing {

// widthA x heightA pixels of channelsA bytes, rows rowBytesA apart (0:
// contiguous), every byte different from its neighbours; padding bytes are
// 0xEE.
inline std::vector<uint8> pixelBlock(int32 widthA, int32 heightA,
                                     int32 channelsA, int32 rowBytesA = 0) {
  const int32 row = rowBytesA == 0 ? widthA * channelsA : rowBytesA;
  std::vector<uint8> bytes(static_cast<size_t>(row) * heightA, 0xEE);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 i = 0; i < widthA * channelsA; ++i) {
      bytes[static_cast<size_t>(y) * row + i] =
          static_cast<uint8>((37 * y + 11 * i + y * i) % 251);
    }
  }
  return bytes;
}

// The carrier's image as "luma bytes | chroma pairs" (no chroma: "-").
inline std::string carriedPixels(const epi_CommonDCR& dcrA) {
  const auto& y =
      dynamic_cast<const eim_ByteImage&>(dcrA.object(epi_MAIN_BYTE_IMAGE));
  std::string text(reinterpret_cast<const char*>(y.pixels()),
                   static_cast<size_t>(y.size()));
  text += std::to_string(y.width()) + "x" + std::to_string(y.height()) + "|";
  if (!dcrA.contains(epi_MAIN_UV_IMAGE)) return text + "-";
  const auto& uv =
      dynamic_cast<const eim_UVByteImage&>(dcrA.object(epi_MAIN_UV_IMAGE));
  for (int32 i = 0; i < uv.size(); ++i) {
    text += static_cast<char>(uv.pixels()[i].uE);
    text += static_cast<char>(uv.pixels()[i].vE);
  }
  return text;
}

// The R, G, B triples the kernel's colour conversion gives for a carrier's
// luminance and chroma (grey: each byte three times).
inline std::vector<uint8> rgbOf(const epi_CommonDCR& dcrA) {
  const auto& y =
      dynamic_cast<const eim_ByteImage&>(dcrA.object(epi_MAIN_BYTE_IMAGE));
  const eim_UVByteImage* uv =
      dcrA.contains(epi_MAIN_UV_IMAGE)
          ? &dynamic_cast<const eim_UVByteImage&>(
                dcrA.object(epi_MAIN_UV_IMAGE))
          : nullptr;
  std::vector<uint8> rgb;
  for (int32 i = 0; i < y.size(); ++i) {
    const ebs_RGBByte c = uv != nullptr
                              ? ebs_rgbByte(y.pixels()[i], uv->pixels()[i])
                              : ebs_RGBByte(y.pixels()[i], y.pixels()[i],
                                            y.pixels()[i]);
    rgb.insert(rgb.end(), {c.rE, c.gE, c.bE});
  }
  return rgb;
}

}  // namespace vtk_testing

#endif  // KERNEL_COMMON_SRC_TOOLKIT_TESTING_CARRIERIMAGES_H_
