/*
 * Writes test images to TIFF files and reads them back through libtiff, with plain structs on the
 * outside. Pixels travel as rows packed top down, one byte per sample and no padding, so a row
 * starts at y * width * samples. The writer repeats the same image in as many directories as the
 * options ask for, while the reader takes the first directory only.
 */
#include "Kernel/common/src/Graphics/TiffPeer_test.h"

#include <tiffio.h>

namespace tiff_peer {

// Packs the colour as 0xRRGGBB. Index 40 gives red 40, green 215 and blue 280 & 255 = 24, so
// 0x28D718.
uint32_t paletteColour(int iA) {
  return uint32_t(iA) << 16 | uint32_t(255 - iA) << 8 | uint32_t((iA * 7) & 255);
}

bool read(const std::string& pathA, Image& imageA) {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  TIFF* tif = TIFFOpen(pathA.c_str(), "r");
  if (tif == nullptr) return false;
  uint32_t w = 0, h = 0;
  uint16_t spp = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  imageA.width = int(w);
  imageA.height = int(h);
  imageA.samples = spp;
  imageA.pixels.assign(size_t(w) * h * spp, 0);
  bool ok = true;
  // Stops at the first row that fails; the rows after it stay 0, so the pixels count only when the
  // result is true.
  for (uint32_t y = 0; y < h && ok; ++y) {
    ok = TIFFReadScanline(tif, imageA.pixels.data() + size_t(y) * w * spp, y,
                          0) == 1;
  }
  TIFFClose(tif);
  return ok;
}

void write(const std::string& pathA, const Image& imageA,
           const Options& optionsA) {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  // In libtiff's mode string the second letter forces the file's byte order, whatever the host's
  // is.
  TIFF* tif = TIFFOpen(pathA.c_str(), optionsA.bigEndian ? "wb" : "wl");
  if (tif == nullptr) return;
  const int spp = imageA.samples, w = imageA.width, h = imageA.height;
  for (int d = 0; d < optionsA.directories; ++d) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_COMPRESSION,
                 optionsA.lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 optionsA.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // An explicit value wins over the palette flag, which wins over the sample count.
    int photometric = optionsA.photometric >= 0 ? optionsA.photometric
                      : optionsA.palette       ? PHOTOMETRIC_PALETTE
                      : spp == 1               ? PHOTOMETRIC_MINISBLACK
                                               : PHOTOMETRIC_RGB;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                 uint32_t(optionsA.rowsPerStrip > 0 ? optionsA.rowsPerStrip : h));
    if (optionsA.palette) {
      std::vector<uint16_t> r(256), g(256), b(256);
      for (int i = 0; i < 256; ++i) {
        uint32_t c = paletteColour(i);
        // Times 257 copies a byte into both halves of the 16-bit entry: 40 becomes 0x2828, 255
        // becomes 65535.
        r[i] = uint16_t(((c >> 16) & 255) * 257);
        g[i] = uint16_t(((c >> 8) & 255) * 257);
        b[i] = uint16_t((c & 255) * 257 + 3);  // the low byte is dropped
      }
      TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    std::vector<uint8_t> line(size_t(w) * spp);
    // Each plane is written completely before the next one, taking every third byte of the packed
    // pixels.
    if (optionsA.planar && spp == 3) {
      for (int s = 0; s < 3; ++s) {
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            line[x] = imageA.pixels[(size_t(y) * w + x) * 3 + s];
          }
          TIFFWriteScanline(tif, line.data(), y, uint16_t(s));
        }
      }
    } else {
      for (int y = 0; y < h; ++y) {
        // TIFFWriteScanline takes a mutable buffer, so the row is copied out of the const image.
        std::vector<uint8_t> row(imageA.pixels.begin() + size_t(y) * w * spp,
                                 imageA.pixels.begin() + size_t(y + 1) * w * spp);
        TIFFWriteScanline(tif, row.data(), y, 0);
      }
    }
    // Ends this directory and starts an empty one, which is why each pass sets all the tags again.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

}  // namespace tiff_peer
