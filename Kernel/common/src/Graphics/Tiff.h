#ifndef KERNEL_COMMON_SRC_GRAPHICS_TIFF_H_
#define KERNEL_COMMON_SRC_GRAPHICS_TIFF_H_

#include <vector>

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Graphics/Bitmap.h"
#include "Kernel/common/src/Runtime/TmplArr.h"

// TIFF field types.
enum egr_TiffType : uint16 {
  egr_TIFF_BYTE = 1,
  egr_TIFF_ASCII = 2,
  egr_TIFF_SHORT = 3,
  egr_TIFF_LONG = 4,
  egr_TIFF_RATIONAL = 5,
  egr_TIFF_SBYTE = 6,
  egr_TIFF_UNDEFINED = 7,
  egr_TIFF_SSHORT = 8,
  egr_TIFF_SLONG = 9,
  egr_TIFF_SRATIONAL = 10,
  egr_TIFF_FLOAT = 11,
  egr_TIFF_DOUBLE = 12,
};

// The tags the reader and writer know.
enum egr_TiffTag : uint16 {
  egr_TIFF_IMAGE_WIDTH = 256,
  egr_TIFF_IMAGE_LENGTH = 257,
  egr_TIFF_BITS_PER_SAMPLE = 258,
  egr_TIFF_COMPRESSION = 259,
  egr_TIFF_PHOTOMETRIC = 262,
  egr_TIFF_STRIP_OFFSETS = 273,
  egr_TIFF_SAMPLES_PER_PIXEL = 277,
  egr_TIFF_ROWS_PER_STRIP = 278,
  egr_TIFF_STRIP_BYTE_COUNTS = 279,
  egr_TIFF_PLANAR_CONFIGURATION = 284,
  egr_TIFF_COLOR_MAP = 320,
  egr_TIFF_FILE_LENGTH = 37502,
};

// One directory entry, in host byte order.
struct egr_TiffEntry {
  uint16 tagE = 0;
  uint16 typeE = 0;
  uint32 countE = 0;
  uint32 valueE = 0;  // the value, or the file offset of the values
};

// Uncompressed single-directory TIFF files: read in either byte order (grey,
// RGB or 8-bit palette, one strip or many), written little-endian as grey or
// RGB in one strip. Made on the stack for one read or write.
class egr_Tiff {
 public:
  bool swapE;     // the file's byte order differs from the host's
  bool paletteE;  // photometric interpretation 3
  // Header defaults for writing.
  uint16 magicE;
  uint32 firstIfdE;
  uint16 entryCountE;
  uint16 bitsPerSampleE;
  uint16 compressionE;
  uint32 dataOffsetE;
  uint32 nextIfdE;
  // The last directory read.
  int32 widthE;
  int32 heightE;
  int32 rowsPerStripE;
  ert_TmplArr<int32> stripOffsetsE;
  ert_TmplArr<egr_TiffEntry> entriesE;
  // The file's bytes before the directory (from offset 8) and after it.
  std::vector<uint8> preE;
  int64 preStartE;
  std::vector<uint8> postE;
  int64 postStartE;

  egr_Tiff();
  const ebs_ClassId& pid() const;

  // Reads the file into bitmapA, which changes only when the whole file was
  // read; ert_Error naming the fault otherwise.
  void read(esm_InStream& inA, egr_Bitmap& bitmapA);
  // egr_BYTE_GRAY and egr_LONG_RGB bitmaps; lzwA is refused.
  void write(esm_OutStream& outA, const egr_Bitmap& bitmapA, bool lzwA);

  uint16 swap(uint16 valueA) const;
  uint32 swap(uint32 valueA) const;
  // The SHORT held in a value field already in host order.
  uint16 longToShort(uint32 valueA) const;
  static int32 getTypeLength(egr_TiffType typeA);
  static void writeEntry(esm_OutStream& outA, egr_TiffTag tagA,
                         egr_TiffType typeA, int countA, int valueA);
  // Releases the regions and the entries.
  void free();

 private:
  // Where the next region read starts: the region and the position in it.
  void memSeek(int64 offsetA);
  void readFromMemory(void* bufferA, int64 numberOfBytesA);
  // Throws unless numberOfBytesA bytes follow the position in its region.
  void require(int64 numberOfBytesA) const;
  uint16 readShort();
  uint32 readLong();
  // The entry's value under the SHORT rule.
  uint32 value(const egr_TiffEntry& entryA) const;
  void parseEntry(const egr_TiffEntry& entryA, egr_Bitmap& bitmapA);
  void readStrips(egr_Bitmap& bitmapA);

  std::vector<uint8>* regionE;
  int64 positionE;
  int32 samplesE;
  int32 bitsCountE;
  int32 planarE;
  bool hasColorMapE;
  ert_TmplArr<unsigned int> colorMapE;
};

#endif  // KERNEL_COMMON_SRC_GRAPHICS_TIFF_H_
