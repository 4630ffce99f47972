/*
 * Looks up image kinds by file extension and swaps bytes within array elements; the two functions
 * are independent and keep no changing state.
 */
#include "Kernel/common/src/Stream/IOType.h"

#include <algorithm>

bool esm_ioTypeFromExtension(const ert_String& extensionA, esm_IOType& kindA) {
  static const struct {
    const char* extension;
    esm_IOType kind;
  } kTable[] = {
      {"bmp", esm_IO_BMP},   {"jpg", esm_IO_JPEG}, {"tif", esm_IO_TIFF},
      {"tiff", esm_IO_TIFF}, {"pgm", esm_IO_PGM},  {"ppm", esm_IO_PPM},
      {"png", esm_IO_PNG},   {"pnm", esm_IO_PNM},  {"tga", esm_IO_TGA},
      {"jpeg", esm_IO_JPEG}, {"gif", esm_IO_GIF},  {"ico", esm_IO_BMP},
      {"pcx", esm_IO_PCX},
  };
  // The longest table entry has four characters, so this rejects hopeless input before copying it.
  if (extensionA.length() == 0 || extensionA.length() > 5) return false;
  ert_String lowered(extensionA);
  lowered.lower();
  for (const auto& entry : kTable) {
    if (lowered == entry.extension) {
      kindA = entry.kind;
      return true;
    }
  }
  return false;
}

void esm_reverseBytes(void* dataA, int sizeA, int countA) {
  unsigned char* bytes = static_cast<unsigned char*>(dataA);
  for (int i = 0; i < countA; ++i) {
    // With sizeA 4, element 1 covers bytes 4 to 7. A sizeA of 1 changes nothing.
    std::reverse(bytes + i * sizeA, bytes + (i + 1) * sizeA);
  }
}
