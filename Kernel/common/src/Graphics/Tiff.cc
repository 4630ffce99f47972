/*
 * Reads and writes single-image, uncompressed TIFF data with 8-bit samples. Reading loads the
 * directory and the bytes on either side of it into memory, then parseEntry collects the fields
 * and readStrips copies the pixels. Offsets taken from the file are resolved by memSeek, which
 * picks one of the two byte regions, and the read helpers then advance a shared position in it.
 * The byte-order flag must be set before any number is decoded. Writing needs none of that state:
 * it emits a little-endian file front to back, with offsets computed beforehand.
 */
#include "Kernel/common/src/Graphics/Tiff.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Names the method in the texts of errors raised while reading.
const char* const kTiffReadSig =
    "void egr_Tiff::read( esm_InStream& inA, egr_Bitmap& bitmapA )";

// Looks at the first byte in memory of a 16-bit 1: it is 1 on a little-endian host and 0 on a
// big-endian one.
bool hostLittleEndian() {
  const uint16 probe = 1;
  uint8 first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}


// The rest of a stream whose length it cannot tell, read to its end.
std::vector<uint8> readToEnd(esm_InStream& inA) {
  // Grows by 1 MiB a pass and then shrinks to what arrived. A short read counts as the end of the
  // stream, and a negative result counts as no bytes.
  std::vector<uint8> bytes;
  const int64 kChunk = int64(1) << 20;
  for (;;) {
    size_t done = bytes.size();
    bytes.resize(done + kChunk);
    int64 got = inA.read(bytes.data() + done, 1, kChunk);
    bytes.resize(done + static_cast<size_t>(std::max<int64>(got, 0)));
    if (got < kChunk) return bytes;
  }
}

}  // namespace

// The magic, directory offset, compression and next-directory values are what write puts in its
// files; read sets the image fields again for each file. 122 is where pixels start after nine
// entries: 8 header bytes + 2 for the count + 9 * 12 + 4 for the next-directory offset.
egr_Tiff::egr_Tiff()
    : swapE(false),
      paletteE(false),
      magicE(42),
      firstIfdE(8),
      entryCountE(9),
      bitsPerSampleE(8),
      compressionE(1),
      dataOffsetE(122),
      nextIfdE(0),
      widthE(0),
      heightE(0),
      rowsPerStripE(0),
      preStartE(8),
      postStartE(0),
      regionE(nullptr),
      positionE(0),
      samplesE(1),
      bitsCountE(0),
      planarE(1),
      hasColorMapE(false) {}

const ebs_ClassId& egr_Tiff::pid() const {
  return ebs_classOf<egr_TIFF_ID>();
}

// With swapE set, 0x2A00 becomes 0x002A; the cast drops the bits that the left shift moved above
// bit 15.
uint16 egr_Tiff::swap(uint16 valueA) const {
  return swapE ? uint16(valueA >> 8 | valueA << 8) : valueA;
}

// With swapE set the four bytes are reversed: 0x12345678 becomes 0x78563412.
uint32 egr_Tiff::swap(uint32 valueA) const {
  if (!swapE) return valueA;
  return valueA >> 24 | (valueA >> 8 & 0xFF00) | (valueA << 8 & 0xFF0000) |
         valueA << 24;
}

// Takes a value field that was already swapped as a 32-bit number. A SHORT 8 in a big-endian file
// is stored as 00 08 00 00, arrives as 0x00080000 and is found in the high half; in a
// little-endian file 08 00 00 00 arrives as 8.
uint16 egr_Tiff::longToShort(uint32 valueA) const {
  // The SHORT is the field's first two bytes in file order: the high half
  // of a swapped (big-endian) value, the low half otherwise.
  bool bigEndianFile = hostLittleEndian() == swapE;
  return bigEndianFile ? uint16(valueA >> 16) : uint16(valueA);
}

int32 egr_Tiff::getTypeLength(egr_TiffType typeA) {
  static const int32 kLength[] = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  // Type codes start at 1 while the table starts at 0, hence the range test and the - 1 below:
  // type 3, a SHORT, gives 2 bytes.
  if (typeA < 1 || typeA > 12) {
    throw ert_Error(
        "int32 egr_Tiff::getTypeLength( egr_TiffType typeA ): unhandled data "
        "type (%d) detected, detected type length may be wrong",
        static_cast<int>(typeA));
  }
  return kLength[typeA - 1];
}

// Emits one 12-byte directory entry: tag, type, count, value. A SHORT value may go out as a 32-bit
// number because its low half comes first in little-endian order, which is where readers look for
// it.
void egr_Tiff::writeEntry(esm_OutStream& outA, egr_TiffTag tagA,
                          egr_TiffType typeA, int countA, int valueA) {
  std::vector<uint8> e;
  egr_putLE16(e, tagA);
  egr_putLE16(e, typeA);
  egr_putLE32(e, static_cast<uint32>(countA));
  egr_putLE32(e, static_cast<uint32>(valueA));
  egr_writeBytes(outA, e.data(), 12, "egr_Tiff::writeEntry");
}

// Called at both ends of read: first to drop what a failed earlier read left behind, last to give
// the memory back. clear alone would keep the capacity, so shrink_to_fit follows. The null regionE
// makes require refuse reads until the next memSeek.
void egr_Tiff::free() {
  preE.clear();
  preE.shrink_to_fit();
  postE.clear();
  postE.shrink_to_fit();
  entriesE.deletePtrs();
  regionE = nullptr;
  positionE = 0;
}

// Turns a file offset into a region and a position within it. The post region is tried first; an
// offset inside the directory itself belongs to neither region and is refused. With the directory
// at 8 and nine entries, the post region starts at 122, so offset 130 becomes position 8 there,
// while offset 50 throws.
void egr_Tiff::memSeek(int64 offsetA) {
  const int64 preSize = static_cast<int64>(preE.size());
  const int64 postSize = static_cast<int64>(postE.size());
  if (offsetA >= postStartE) {
    // An offset equal to the region's end passes, so that a read of no bytes there is allowed; a
    // longer read is stopped by require.
    if (offsetA - postStartE > postSize) {
      throw ert_Error(
          "void egr_Tiff::memSeek( int32 offsetA ): offset points to "
          "unresolvable position:\n    offset                 = %lld\n    "
          "start of post IFD data = %lld\n    size of post IFD data  = %lld",
          static_cast<long long>(offsetA), static_cast<long long>(postStartE),
          static_cast<long long>(postSize));
    }
    regionE = &postE;
    positionE = offsetA - postStartE;
    return;
  }
  if (offsetA < preStartE || offsetA - preStartE > preSize) {
    throw ert_Error(
        "void egr_Tiff::memSeek( int32 offsetA ): offset points to "
        "unresolvable position:\n    offset                 = %lld\n    "
        "start of pre IFD data  = %lld\n    size of pre IFD data   = %lld\n    "
        "start of post IFD data = %lld",
        static_cast<long long>(offsetA), static_cast<long long>(preStartE),
        static_cast<long long>(preSize), static_cast<long long>(postStartE));
  }
  regionE = &preE;
  positionE = offsetA - preStartE;
}

// Copies bytes from the current position and moves past them, so consecutive calls read
// consecutive data. Nothing is copied and the position stays put when require throws.
void egr_Tiff::readFromMemory(void* bufferA, int64 numberOfBytesA) {
  require(numberOfBytesA);
  // An empty region may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (numberOfBytesA > 0) {
    std::memcpy(bufferA, regionE->data() + positionE, numberOfBytesA);
  }
  positionE += numberOfBytesA;
}

// Throws unless the region chosen by memSeek still holds the given number of bytes from the
// current position; it moves nothing, so it can also test a size ahead of an allocation.
void egr_Tiff::require(int64 numberOfBytesA) const {
  const int64 size =
      regionE != nullptr ? static_cast<int64>(regionE->size()) : 0;
  const int64 start = regionE == &postE ? postStartE : preStartE;
  const char* fault = nullptr;
  if (regionE == nullptr || positionE < 0 ||
      (numberOfBytesA > 0 && positionE >= size)) {
    // Comparing with size - positionE avoids adding a large request to the position, a sum that
    // could overflow.
    fault = "pointer is not resolvable: ";
  } else if (numberOfBytesA < 0 || numberOfBytesA > size - positionE) {
    fault = "end of data region is not resolvable: ";
  }
  if (fault != nullptr) {
    throw ert_Error(
        "void egr_Tiff::readFromMemory( char* bufferA, int32 numberOfBytesA ): "
        "%sposition = %lld, bytes = %lld, pre IFD data = [%lld, %lld), post "
        "IFD data = [%lld, %lld)",
        fault, static_cast<long long>(start + positionE),
        static_cast<long long>(numberOfBytesA),
        static_cast<long long>(preStartE),
        static_cast<long long>(preStartE + static_cast<int64>(preE.size())),
        static_cast<long long>(postStartE),
        static_cast<long long>(postStartE + static_cast<int64>(postE.size())));
  }
}

uint16 egr_Tiff::readShort() {
  uint16 v;
  readFromMemory(&v, 2);
  return swap(v);
}

uint32 egr_Tiff::readLong() {
  uint32 v;
  readFromMemory(&v, 4);
  return swap(v);
}

// Gives the number held in the entry itself. When the data did not fit into four bytes the field
// is an offset instead, and callers use valueE directly.
uint32 egr_Tiff::value(const egr_TiffEntry& entryA) const {
  return entryA.typeE == egr_TIFF_SHORT ? longToShort(entryA.valueE)
                                        : entryA.valueE;
}

// Fills bitmapA from the stream in a fixed order: header, directory, surrounding bytes, entries,
// strips. The image is built in a local bitmap and swapped in last, so an error leaves bitmapA
// unchanged.
void egr_Tiff::read(esm_InStream& inA, egr_Bitmap& bitmapA) {
  free();
  // Header: byte order, magic 42, directory offset.
  std::vector<uint8> header = egr_readBytes(inA, 8, kTiffReadSig);
  if (header[0] != 'I' && header[0] != 'M') {
    throw ert_Error(
        "egr_Tiff::readHeader: wrong magic number, file is not in TIFF format");
  }
  // Swapping is needed when file and host differ: 'M' (big-endian) on a little-endian host, or 'I'
  // on a big-endian one. This must precede the first call of swap.
  swapE = (header[0] == 'M') == hostLittleEndian();
  uint16 magic;
  uint32 directory;
  std::memcpy(&magic, &header[2], 2);
  std::memcpy(&directory, &header[4], 4);
  if (swap(magic) != 42) {
    throw ert_Error(
        "egr_Tiff::readHeader: wrong magic number, file is not in TIFF format");
  }
  directory = swap(directory);

  // The directory is read whole, with the bytes around it, before any entry
  // is interpreted; every later read is checked against these regions.
  int64 left = egr_bytesLeft(inA);
  std::vector<uint8> rest;
  // A negative count means the stream cannot tell its length, so the rest is buffered to learn it.
  if (left < 0) {
    rest = readToEnd(inA);
    left = static_cast<int64>(rest.size());
  }
  // Counts the 8 header bytes already consumed, so that it compares directly with offsets in the
  // file.
  const int64 length = 8 + left;
  if (directory < 8 || directory > length) {
    throw ert_Error("%s: directory offset %u lies outside the file (%lld bytes)",
                    kTiffReadSig, directory, static_cast<long long>(length));
  }
  // From here the bytes come from rest when the stream could not tell its
  // length, else straight from the stream.
  const bool fromRest = !rest.empty();
  size_t restPosition = 0;
  // Hands out the next nA bytes from whichever source is in use. Calls must follow file order,
  // since neither source is moved back.
  auto take = [&](int64 nA) {
    if (!fromRest) return egr_readBytes(inA, nA, kTiffReadSig);
    if (nA > static_cast<int64>(rest.size() - restPosition)) {
      throw ert_Error("%s: file ends inside its directory", kTiffReadSig);
    }
    std::vector<uint8> bytes(rest.begin() + restPosition,
                             rest.begin() + restPosition + nA);
    restPosition += static_cast<size_t>(nA);
    return bytes;
  };
  preStartE = 8;
  // The bytes between header and directory; empty when the directory follows the header directly
  // at offset 8.
  preE = take(directory - 8);
  std::vector<uint8> countBytes = take(2);
  uint16 count;
  std::memcpy(&count, countBytes.data(), 2);
  count = swap(count);
  // Twelve bytes per entry, plus the four-byte offset of the next directory.
  std::vector<uint8> raw = take(12 * int64(count) + 4);
  entriesE.size(count, false);
  for (int32 i = 0; i < count; ++i) {
    const uint8* e = &raw[12 * i];
    // Fields are copied out with memcpy because the raw bytes carry no alignment guarantee, and
    // swapped once here. A SHORT value still needs longToShort afterwards.
    egr_TiffEntry entry;
    std::memcpy(&entry.tagE, e, 2);
    std::memcpy(&entry.typeE, e + 2, 2);
    std::memcpy(&entry.countE, e + 4, 4);
    std::memcpy(&entry.valueE, e + 8, 4);
    entry.tagE = swap(entry.tagE);
    entry.typeE = swap(entry.typeE);
    entry.countE = swap(entry.countE);
    entry.valueE = swap(entry.valueE);
    entriesE[i] = entry;
  }
  uint32 next;
  std::memcpy(&next, &raw[12 * int64(count)], 4);
  next = swap(next);
  // Zero marks the last directory; files with further images are refused rather than read in part.
  if (next != 0) {
    throw ert_Error(
        "void egr_Tiff::read( esm_InStream& inA, egr_Bitmap& bitmapA ): stream "
        "contains more than one image file directory (%d) and is most "
        "probably messed up",
        static_cast<int>(next));
  }
  // First byte after the directory: with offset 8 and ten entries, 8 + 2 + 120 + 4 = 134. memSeek
  // relies on this boundary.
  postStartE = int64(directory) + 2 + 12 * int64(count) + 4;
  int64 end = length;
  for (int32 i = 0; i < count; ++i) {
    // A stated file length inside the file ends the post region there; one
    // past the end (or before the post region) is ignored.
    if (entriesE[i].tagE == egr_TIFF_FILE_LENGTH &&
        int64(entriesE[i].valueE) >= postStartE &&
        int64(entriesE[i].valueE) <= length) {
      // The loop does not stop here, so the last acceptable entry decides if the tag is repeated.
      end = entriesE[i].valueE;
    }
  }
  postE = end > postStartE ? take(end - postStartE) : std::vector<uint8>();

  // Required tags, then the entries in file order.
  static const uint16 kRequired[] = {
      egr_TIFF_IMAGE_WIDTH, egr_TIFF_IMAGE_LENGTH, egr_TIFF_BITS_PER_SAMPLE,
      egr_TIFF_PHOTOMETRIC, egr_TIFF_STRIP_OFFSETS};
  for (uint16 tag : kRequired) {
    bool found = false;
    for (int32 i = 0; i < count && !found; ++i) found = entriesE[i].tagE == tag;
    if (!found) {
      throw ert_Error("%s: required tag %d is missing", kTiffReadSig,
                      static_cast<int>(tag));
    }
  }
  // Fields that the directory may omit get their defaults here, so nothing carries over from an
  // earlier file. -1 for rowsPerStripE stands for a missing tag and is told apart from a stated 0.
  widthE = heightE = 0;
  rowsPerStripE = -1;
  samplesE = 1;
  bitsCountE = 0;
  planarE = 1;
  paletteE = false;
  hasColorMapE = false;
  stripOffsetsE.deletePtrs();
  egr_Bitmap fresh;
  // parseEntry sets only the pixel type of fresh. Sizes and strip offsets are gathered in members,
  // because pixels can be allocated only once all entries are known.
  for (int32 i = 0; i < count; ++i) parseEntry(entriesE[i], fresh);
  readStrips(fresh);
  free();
  bitmapA.swap(fresh);
}

// Checks one directory entry and stores what it says in members for readStrips. Checks that need
// several tags wait until then, apart from the colour map, which must come after its photometric
// entry. Unknown tags are ignored.
void egr_Tiff::parseEntry(const egr_TiffEntry& entryA, egr_Bitmap& bitmapA) {
  const uint32 v = value(entryA);
  switch (entryA.tagE) {
    case egr_TIFF_IMAGE_WIDTH:
    case egr_TIFF_IMAGE_LENGTH:
      if (v > static_cast<uint32>(INT32_MAX)) {
        throw ert_Error("egr_Tiff::parseEntry: image size %u is too large", v);
      }
      (entryA.tagE == egr_TIFF_IMAGE_WIDTH ? widthE : heightE) =
          static_cast<int32>(v);
      return;
    case egr_TIFF_BITS_PER_SAMPLE:
      bitsCountE = static_cast<int32>(std::min<uint32>(entryA.countE, 1024));
      if (entryA.countE == 1) {
        if (v != 8) {
          throw ert_Error(
              "egr_Tiff::parseEntry: image has different color depth, %d != %d",
              static_cast<int>(v), 8);
        }
      } else if (entryA.countE == 3) {
        // Three SHORTs take six bytes and do not fit the four-byte field, so it holds their file
        // offset instead.
        memSeek(entryA.valueE);
        for (int32 c = 0; c < 3; ++c) {
          uint16 bits = readShort();
          if (bits != 8) {
            throw ert_Error(
                "egr_Tiff::parseEntry: different color depth in components of "
                "24-bit bitmap, component: %d has color depth: %d instead of %d",
                c, static_cast<int>(bits), 8);
          }
        }
      } else {
        throw ert_Error(
            "egr_Tiff::parseEntry: unhandled number of bits per sample entries "
            "(%d)",
            static_cast<int>(entryA.countE));
      }
      return;
    case egr_TIFF_COMPRESSION:
      if (v != 1) {
        throw ert_Error(
            "egr_Tiff::parseEntry: image is compressed using compression type "
            "%d",
            static_cast<int>(v));
      }
      return;
    case egr_TIFF_PHOTOMETRIC:
      if (v != 1 && v != 2 && v != 3) {
        throw ert_Error(
            "egr_Tiff::parseEntry: TIFF photometric interpretation type (%d) "
            "not implemented",
            static_cast<int>(v));
      }
      // 1 is grey with 0 as black, 2 is RGB, 3 is an index into a colour map. Palette images are
      // expanded, so they use the RGB layout too.
      paletteE = v == 3;
      // The pixels are allocated once the whole directory was checked.
      bitmapA.pixelTypeE = v == 1 ? egr_BYTE_GRAY : egr_LONG_RGB;
      return;
    case egr_TIFF_STRIP_OFFSETS: {
      if (entryA.typeE != egr_TIFF_LONG) {
        throw ert_Error(
            "parseEntry: only LONG is supported for strip offset array, type "
            "was %d",
            static_cast<int>(entryA.typeE));
      }
      if (entryA.countE == 0) {
        throw ert_Error("egr_Tiff::parseEntry: image has no strips");
      }
      // A single LONG fits the value field, which is then the strip's offset itself; with more
      // strips it is the offset of an array. Clamping keeps offsets above INT32_MAX from turning
      // negative in the int32 array.
      if (entryA.countE == 1) {
        stripOffsetsE.size(1, false);
        stripOffsetsE[0] = static_cast<int32>(
            std::min<uint32>(entryA.valueE, static_cast<uint32>(INT32_MAX)));
        return;
      }
      memSeek(entryA.valueE);
      // Checked against the region before the array is sized.
      int64 n = entryA.countE;
      // The 64-bit product matters: for a count of 0x40000000 a 32-bit one would wrap to 0 and
      // pass the test.
      require(4 * n);
      stripOffsetsE.size(static_cast<int32>(n), false);
      for (int64 s = 0; s < n; ++s) {
        uint32 offset = readLong();
        stripOffsetsE[static_cast<int32>(s)] = static_cast<int32>(
            std::min<uint32>(offset, static_cast<uint32>(INT32_MAX)));
      }
      return;
    }
    case egr_TIFF_SAMPLES_PER_PIXEL:
      // The clamp keeps a huge count positive in int32, and 1024 still fails the comparison with 1
      // or 3 in readStrips.
      samplesE = static_cast<int32>(std::min<uint32>(v, 1024));
      return;
    case egr_TIFF_ROWS_PER_STRIP:
      // Some files state 0xFFFFFFFF rows to mean one strip for the whole image; the clamp turns
      // that into INT32_MAX instead of a negative number.
      rowsPerStripE = static_cast<int32>(
          std::min<uint32>(v, static_cast<uint32>(INT32_MAX)));
      return;
    case egr_TIFF_PLANAR_CONFIGURATION:
      planarE = static_cast<int32>(std::min<uint32>(v, 1024));
      if (planarE != 1) {
        throw ert_Error(
            "egr_Tiff::parseEntry: planar configuration %d is not supported",
            planarE);
      }
      return;
    case egr_TIFF_COLOR_MAP: {
      if (!paletteE) {
        throw ert_Error(
            "egr_Tiff::parseEntry: colormap without correct photometric "
            "interpretation");
      }
      if (entryA.countE != 768) {
        throw ert_Error(
            "egr_Tiff::parseEntry: wrong number of palette entries (%d)",
            static_cast<int>(entryA.countE));
      }
      memSeek(entryA.valueE);
      uint16 channel[768];
      // The map holds 256 reds, then 256 greens, then 256 blues, each 16 bits wide, of which the
      // high byte is kept. Entry 5 with 0xFF00, 0x8000 and 0 at indexes 5, 261 and 517 becomes
      // 0xFF8000.
      for (int32 i = 0; i < 768; ++i) channel[i] = readShort();
      colorMapE.size(256, false);
      for (int32 i = 0; i < 256; ++i) {
        colorMapE[i] = uint32(channel[i] >> 8) << 16 |
                       uint32(channel[256 + i] >> 8) << 8 |
                       uint32(channel[512 + i] >> 8);
      }
      hasColorMapE = true;
      return;
    }
    default:
      return;  // 260, 261, 279 and the rest: nothing to take from them
  }
}

// Checks the fields against each other, allocates the bitmap and copies the rows strip by strip.
// It needs both byte regions in place and the whole directory parsed.
void egr_Tiff::readStrips(egr_Bitmap& bitmapA) {
  const bool grey = bitmapA.pixelTypeE == egr_BYTE_GRAY;
  // Samples stored per pixel: one for grey or a palette index, three for RGB. An RGB file without
  // a samples tag still has the default of 1 and is refused.
  const int32 wanted = grey || paletteE ? 1 : 3;
  if (samplesE != wanted || bitsCountE != wanted) {
    throw ert_Error(
        "egr_Tiff::parseEntry: %d samples per pixel of %d bits-per-sample "
        "entries do not fit photometric interpretation %d",
        samplesE, bitsCountE, grey ? 1 : paletteE ? 3 : 2);
  }
  if (paletteE && !hasColorMapE) {
    throw ert_Error("egr_Tiff::parseEntry: palette image without a colormap");
  }
  // Without the tag the whole image counts as one strip.
  int32 rowsPerStrip = rowsPerStripE < 0 ? heightE : rowsPerStripE;
  int64 strips = stripOffsetsE.size();
  // The last strip may be partly used: 10 rows at 4 per strip need 3 strips, and 12 >= 10 passes.
  // Two strips cover 8 rows and are refused.
  if (heightE > 0 && (rowsPerStrip <= 0 ||
                      strips * rowsPerStrip < static_cast<int64>(heightE))) {
    throw ert_Error(
        "egr_Tiff::parseEntry: %lld strips of %d rows do not cover %d rows",
        static_cast<long long>(strips), rowsPerStrip, heightE);
  }
  // Every pixel byte must come from the file: no allocation beyond it.
  int64 fileBytes = static_cast<int64>(preE.size() + postE.size());
  if (int64(wanted) * widthE * heightE > fileBytes) {
    throw ert_Error("egr_Tiff::parseEntry: %d x %d pixels do not fit in the file",
                    widthE, heightE);
  }
  bitmapA.init(grey ? egr_BYTE_GRAY : egr_LONG_RGB, widthE, heightE, 2);
  bitmapA.clearPixels();
  // The extra byte keeps the buffer non-empty when the width is 0.
  std::vector<uint8> line(static_cast<size_t>(wanted) * widthE + 1);
  int32 y = 0;
  // Rows of no pixels need no pass, however many the directory declares.
  for (int64 s = 0; widthE > 0 && s < strips && y < heightE; ++s) {
    // Each strip is sought separately, so strips may lie in any order in the file. y runs on
    // across strips, and rows within a strip are read one after the other.
    memSeek(stripOffsetsE[static_cast<int32>(s)]);
    for (int32 r = 0; r < rowsPerStrip && y < heightE; ++r, ++y) {
      unsigned char* out = bitmapA.row(y);
      if (grey) {
        // Grey samples already have the bitmap's layout and go straight into the row.
        readFromMemory(out, widthE);
        continue;
      }
      readFromMemory(line.data(), int64(wanted) * widthE);
      for (int32 x = 0; x < widthE; ++x) {
        // A palette index is one byte, so it cannot go beyond the 256 map entries. RGB bytes 12 34
        // 56 (hex) become 0x00123456.
        egr_store32(out + 4 * x,
                    paletteE ? colorMapE[line[x]]
                             : uint32(line[3 * x]) << 16 |
                                   uint32(line[3 * x + 1]) << 8 |
                                   line[3 * x + 2]);
      }
    }
  }
}

// Writes header, directory, pixels as a single strip and, for colour, the three sample sizes at
// the end. Offsets are stated before the data they point to is written, so the order and size of
// the pieces must match dataOffsetE.
void egr_Tiff::write(esm_OutStream& outA, const egr_Bitmap& bitmapA,
                     bool lzwA) {
  if (lzwA) {
    throw ert_NotImplementedError(
        "egr_Tiff::write( esm_OutStream&, const egr_Bitmap&, bool ): lzw "
        "compression is not implemented");
  }
  const char* const kSig = "egr_Tiff::write";
  std::vector<uint8> h;
  h.push_back('I');
  h.push_back('I');
  egr_putLE16(h, magicE);
  egr_putLE32(h, firstIfdE);
  egr_writeBytes(outA, h.data(), 8, kSig);
  const bool grey = bitmapA.pixelTypeE == egr_BYTE_GRAY;
  if (!grey && bitmapA.pixelTypeE != egr_LONG_RGB) {
    throw ert_NotImplementedError("egr_Tiff::write: pixel type '%s' not implemented",
                                  egr_pixelTypeText(bitmapA.pixelTypeE).cStr());
  }
  const int32 w = bitmapA.widthE, ht = bitmapA.heightE;
  const int32 pixelBytes = (grey ? 1 : 3) * w * ht;
  // Colour needs one entry more, for the samples per pixel, which moves the pixels 12 bytes on,
  // from 122 to 134. Adding or removing an entry below means changing both numbers.
  entryCountE = grey ? 9 : 10;
  dataOffsetE = grey ? 122 : 134;
  std::vector<uint8> count;
  egr_putLE16(count, entryCountE);
  egr_writeBytes(outA, count.data(), 2, kSig);
  writeEntry(outA, egr_TIFF_IMAGE_WIDTH, egr_TIFF_LONG, 1, w);
  writeEntry(outA, egr_TIFF_IMAGE_LENGTH, egr_TIFF_LONG, 1, ht);
  // Grey keeps its one sample size in the entry; colour points behind the pixels. A 2 x 2 colour
  // image has 12 pixel bytes, so the sizes lie at 134 + 12 = 146 and the file ends at 152.
  writeEntry(outA, egr_TIFF_BITS_PER_SAMPLE, egr_TIFF_SHORT, grey ? 1 : 3,
             grey ? bitsPerSampleE : static_cast<int>(dataOffsetE) + pixelBytes);
  writeEntry(outA, egr_TIFF_COMPRESSION, egr_TIFF_SHORT, 1, compressionE);
  writeEntry(outA, egr_TIFF_PHOTOMETRIC, egr_TIFF_SHORT, 1, grey ? 1 : 2);
  writeEntry(outA, egr_TIFF_STRIP_OFFSETS, egr_TIFF_LONG, 1,
             static_cast<int>(dataOffsetE));
  if (!grey) writeEntry(outA, egr_TIFF_SAMPLES_PER_PIXEL, egr_TIFF_SHORT, 1, 3);
  writeEntry(outA, egr_TIFF_ROWS_PER_STRIP, egr_TIFF_LONG, 1, ht);
  writeEntry(outA, egr_TIFF_STRIP_BYTE_COUNTS, egr_TIFF_LONG, 1, pixelBytes);
  writeEntry(outA, egr_TIFF_FILE_LENGTH, egr_TIFF_LONG, 1,
             static_cast<int>(dataOffsetE) + pixelBytes + (grey ? 0 : 6));
  std::vector<uint8> next;
  egr_putLE32(next, nextIfdE);
  egr_writeBytes(outA, next.data(), 4, kSig);
  // A buffer for rows that exist: a bitmap of no rows may be very wide.
  std::vector<uint8> row(ht > 0 && !grey ? 3 * static_cast<size_t>(w) : 0);
  for (int32 y = 0; w > 0 && y < ht; ++y) {
    const unsigned char* in = bitmapA.row(y);
    if (grey) {
      // Writes just the w pixel bytes, without any padding the row may have in memory.
      egr_writeBytes(outA, in, w, kSig);
      continue;
    }
    for (int32 x = 0; x < w; ++x) {
      uint32 v = egr_load32(in + 4 * x);
      row[3 * x] = uint8(v >> 16);
      row[3 * x + 1] = uint8(v >> 8);
      row[3 * x + 2] = uint8(v);
    }
    egr_writeBytes(outA, row.data(), static_cast<int64>(row.size()), kSig);
  }
  if (!grey) {
    // The six bytes that the bits-per-sample entry points to; they must directly follow the last
    // pixel row.
    std::vector<uint8> bits;
    for (int c = 0; c < 3; ++c) egr_putLE16(bits, 8);
    egr_writeBytes(outA, bits.data(), 6, kSig);
  }
}
