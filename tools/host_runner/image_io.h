// Reading and writing the frames the host runner feeds: binary and text
// PGM/PPM of our own, PNG through libpng and JPEG through libjpeg. Whatever
// the file holds comes back as 8-bit grey or 8-bit RGB with packed rows.
// Untrusted bytes: every malformed, truncated or oversized file gives an
// error status, never a crash.

#ifndef TOOLS_HOST_RUNNER_IMAGE_IO_H_
#define TOOLS_HOST_RUNNER_IMAGE_IO_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/status/statusor.h"

namespace host_runner {

struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 grey, 3 RGB
  std::vector<uint8_t> pixels;  // rows of width x channels bytes

  uint8_t* Row(int y) {
    return pixels.data() + static_cast<size_t>(y) * width * channels;
  }
  const uint8_t* Row(int y) const {
    return pixels.data() + static_cast<size_t>(y) * width * channels;
  }
};

// Largest width or height accepted, and largest pixel count.
constexpr int kMaxImageSide = 1 << 15;
constexpr int64_t kMaxImagePixels = int64_t{1} << 27;

// An image of the given size with every byte `value`; the size must be
// valid (see kMaxImageSide and kMaxImagePixels).
Image MakeImage(int width, int height, int channels, uint8_t value);

// Decodes PGM or PPM (P2, P3, P5, P6; maxval up to 65535), PNG or JPEG by
// the file's first bytes.
absl::StatusOr<Image> DecodeImage(absl::string_view bytes);
// Reads and decodes a file; errors name the file.
absl::StatusOr<Image> ReadImageFile(const std::string& path);

// PNG bytes of a grey or RGB image.
absl::StatusOr<std::string> EncodePng(const Image& image);
absl::Status WritePngFile(const Image& image, const std::string& path);

}  // namespace host_runner

#endif  // TOOLS_HOST_RUNNER_IMAGE_IO_H_
