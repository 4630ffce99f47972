#ifndef KERNEL_COMMON_SRC_GRAPHICS_TIFFPEER_TEST_H_
#define KERNEL_COMMON_SRC_GRAPHICS_TIFFPEER_TEST_H_

#include <cstdint>
#include <string>
#include <vector>

// libtiff as the graphics tests' peer, behind plain types: its own headers
// define integer names that clash with the kernel's.
namespace tiff_peer {

// Rows packed top down; 1 sample (grey or palette index) or 3 (RGB).
struct Image {
  int width = 0;
  int height = 0;
  int samples = 1;
  std::vector<uint8_t> pixels;
};

struct Options {
  bool bigEndian = false;
  int rowsPerStrip = 0;  // 0: one strip
  bool lzw = false;
  bool planar = false;   // separate planes for RGB
  bool palette = false;  // 1-sample image with a colour map (see .cc)
  int directories = 1;
  int photometric = -1;  // -1: from the image
};

// The palette the writer uses: entry i = (i, 255 - i, 7 i mod 256).
uint32_t paletteColour(int indexA);
// False when libtiff cannot read the file.
bool read(const std::string& pathA, Image& imageA);
void write(const std::string& pathA, const Image& imageA,
           const Options& optionsA);

}  // namespace tiff_peer

#endif  // KERNEL_COMMON_SRC_GRAPHICS_TIFFPEER_TEST_H_
