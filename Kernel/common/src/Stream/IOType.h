#ifndef KERNEL_COMMON_SRC_STREAM_IOTYPE_H_
#define KERNEL_COMMON_SRC_STREAM_IOTYPE_H_

#include "Kernel/common/src/Runtime/TmplString.h"

// Kind of a kernel stream. The streams only tell text (esm_IO_ASCII) from
// everything else, which they read and write in binary form; the binary and
// image kinds matter to the object and image-file readers and writers.
enum esm_IOType {
  esm_IO_DETECT = 1,   // request when opening an input stream: recognise it
  esm_IO_ASCII = 2,    // labelled text
  esm_IO_BINARY = 3,   // binary, host byte order
  esm_IO_BINARY2 = 4,  // binary, like 3 (data-carrier memory blocks)
  esm_IO_BINARY3 = 5,  // binary, like 3
  esm_IO_TIFF = 6,
  esm_IO_BMP = 7,
  esm_IO_JPEG = 8,
  // 9 is reserved: no extension or signature yields it.
  esm_IO_GIF = 10,
  esm_IO_PCX = 11,
  esm_IO_TGA = 12,
  esm_IO_PNM = 13,
  esm_IO_PNG = 14,
  esm_IO_PGM = 15,
  esm_IO_PPM = 16,
};

// Maps a file extension (without the dot, any letter case) to an image kind.
// On a hit stores the kind and returns true; otherwise leaves kindA unchanged.
bool esm_ioTypeFromExtension(const ert_String& extensionA, esm_IOType& kindA);

// Reverses in place the byte order of each of countA consecutive elements of
// sizeA bytes.
void esm_reverseBytes(void* dataA, int sizeA, int countA);

#endif  // KERNEL_COMMON_SRC_STREAM_IOTYPE_H_
