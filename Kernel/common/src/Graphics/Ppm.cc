/*
 * Converts between binary PPM data and 32-bit RGB bitmaps. Recognition and the text header are
 * left to the egr_pnm functions, which reading and writing call before they touch any sample.
 * Reading fills a local bitmap and swaps it into the caller's at the end; writing packs one row at
 * a time into three bytes per pixel.
 */
#include "Kernel/common/src/Graphics/Ppm.h"

#include <vector>

#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Graphics/Pnm.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Passed to the byte helpers and error texts to name the method at fault.
const char* const kPpmReadSig =
    "esm_InStream& egr_Ppm::read( esm_InStream& inA, egr_Bitmap& bitmapA ) "
    "const )";
const char* const kPpmWriteSig =
    "esm_OutStream& egr_Ppm::write( esm_OutStream& outA, const egr_Bitmap& "
    "bitmapA ) const";

}  // namespace

const ebs_ClassId& egr_Ppm::pid() const {
  return ebs_classOf<egr_PPM_ID>();
}

bool egr_Ppm::supportedType(esm_InStream& inA) {
  return egr_pnm::recognised(inA, '6');
}

esm_InStream& egr_Ppm::read(esm_InStream& inA, egr_Bitmap& bitmapA) const {
  egr_pnm::Header h = egr_pnm::readHeader(
      inA, '6',
      "esm_InStream& egr_Ppm::read( esm_InStream& inA, egr_Bitmap& bitmapA ) "
      "const ): This is not a binary PPM file",
      "esm_InStream& egr_Ppm::read( esm_InStream& inA, egr_Bitmap& bitmapA ) "
      "const ): Corrupt PPM header");
  std::vector<uint8> data =
      egr_readBytes(inA, 3 * int64(h.width) * h.height, kPpmReadSig);
  egr_Bitmap fresh;
  // Alignment exponent 2 is also what write demands, so a bitmap read here can be written back.
  fresh.init(egr_LONG_RGB, h.width, h.height, 2);
  fresh.clearPixels();
  const uint8* in = data.data();
  // Rows of no pixels need no pass, however many a header declares.
  for (int32 y = 0; h.width > 0 && y < h.height; ++y) {
    unsigned char* out = fresh.row(y);
    for (int32 x = 0; x < h.width; ++x, in += 3) {
      // File bytes 12 34 56 (hex) become the pixel 0x00123456; the top byte stays 0.
      egr_store32(out + 4 * x, uint32(in[0]) << 16 | uint32(in[1]) << 8 | in[2]);
    }
  }
  // Nothing after this can throw, so an error anywhere above leaves bitmapA as it was.
  bitmapA.swap(fresh);
  return inA;
}

esm_OutStream& egr_Ppm::write(esm_OutStream& outA,
                              const egr_Bitmap& bitmapA) const {
  // Tested before the header goes out, so a refused bitmap leaves the stream without a partial
  // file.
  if (bitmapA.alignExpE != 2) {
    throw ert_NotImplementedError(
        "%s: Handling of alignment exponents != 2 not implemented", kPpmWriteSig);
  }
  egr_pnm::writeHeader(outA, '6', bitmapA);
  // A buffer for rows that exist: a bitmap of no rows may be very wide.
  std::vector<uint8> row(
      bitmapA.heightE > 0 ? 3 * static_cast<size_t>(bitmapA.widthE) : 0);
  for (int32 y = 0; bitmapA.widthE > 0 && y < bitmapA.heightE; ++y) {
    const unsigned char* in = bitmapA.row(y);
    for (int32 x = 0; x < bitmapA.widthE; ++x) {
      uint32 v = egr_load32(in + 4 * x);
      row[3 * x] = uint8(v >> 16);
      row[3 * x + 1] = uint8(v >> 8);
      row[3 * x + 2] = uint8(v);
    }
    // The buffer holds exactly 3 * widthE bytes, so no row padding reaches the file.
    egr_writeBytes(outA, row.data(), static_cast<int64>(row.size()),
                   kPpmWriteSig);
  }
  return outA;
}
