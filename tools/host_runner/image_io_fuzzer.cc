// Fuzz target for the host runner's image reader: arbitrary bytes decoded
// as PGM/PPM, PNG or JPEG (by their first bytes). A decoded image has a
// valid size and all its pixels, and writes as PNG that decodes to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "tools/host_runner/image_io.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  absl::StatusOr<host_runner::Image> image = host_runner::DecodeImage(bytes);
  if (!image.ok()) {
    Check(!image.status().message().empty());
    return 0;
  }
  Check(image->width > 0 && image->width <= host_runner::kMaxImageSide);
  Check(image->height > 0 && image->height <= host_runner::kMaxImageSide);
  Check(int64_t{image->width} * image->height <= host_runner::kMaxImagePixels);
  Check(image->channels == 1 || image->channels == 3);
  Check(image->pixels.size() ==
        static_cast<size_t>(image->width) * image->height * image->channels);
  absl::StatusOr<std::string> png = host_runner::EncodePng(*image);
  Check(png.ok());
  absl::StatusOr<host_runner::Image> again = host_runner::DecodeImage(*png);
  Check(again.ok() && again->width == image->width &&
        again->height == image->height &&
        again->channels == image->channels && again->pixels == image->pixels);
  return 0;
}
