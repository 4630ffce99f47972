/*
 * Reads and writes binary gray images, leaving the header to the egr_pnm helpers shared under the
 * format digit '5' and moving the pixels itself. Reading goes from header to one packed byte
 * buffer to a fresh bitmap, which is swapped into the caller's at the end.
 */
#include "Kernel/common/src/Graphics/Pgm.h"

#include <cstring>
#include <vector>

#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Graphics/Pnm.h"

namespace {

const char* const kPgmReadSig =
    "esm_InStream& egr_Pgm::read( esm_InStream& inA, egr_Bitmap& bitmapA ) "
    "const )";

}  // namespace

const ebs_ClassId& egr_Pgm::pid() const {
  return ebs_classOf<egr_PGM_ID>();
}

bool egr_Pgm::supportedType(esm_InStream& inA) {
  return egr_pnm::recognised(inA, '5');
}

esm_InStream& egr_Pgm::read(esm_InStream& inA, egr_Bitmap& bitmapA) const {
  egr_pnm::Header h = egr_pnm::readHeader(
      inA, '5',
      "esm_InStream& egr_Pgm::read( esm_InStream& inA, egr_Bitmap& bitmapA ) "
      "const ): This is not a binary PGM file",
      "esm_InStream& egr_Pgm::read( esm_InStream& inA, egr_Bitmap& bitmapA ) "
      "const ): Corrupt PGM header");
  // Widening to int64 before multiplying keeps the byte count exact: 65536 by 65536 would overflow
  // 32 bits.
  std::vector<uint8> data =
      egr_readBytes(inA, int64(h.width) * h.height, kPgmReadSig);
  egr_Bitmap fresh;
  fresh.init(egr_BYTE_GRAY, h.width, h.height, 2);
  fresh.clearPixels();
  // Rows of no pixels need no pass, however many a header declares.
  for (int32 y = 0; h.width > 0 && y < h.height; ++y) {
    if (h.width > 0) {
      // File rows are packed without padding, so with width 5 row 2 starts at byte 10; row()
      // supplies the bitmap's own row address.
      std::memcpy(fresh.row(y), data.data() + int64(y) * h.width, h.width);
    }
  }
  // An exception thrown earlier leaves bitmapA as it was.
  bitmapA.swap(fresh);
  return inA;
}

esm_OutStream& egr_Pgm::write(esm_OutStream& outA,
                              const egr_Bitmap& bitmapA) const {
  egr_pnm::writeHeader(outA, '5', bitmapA);
  // A zero width skips the loop, leaving just the header.
  for (int32 y = 0; bitmapA.widthE > 0 && y < bitmapA.heightE; ++y) {
    egr_writeBytes(outA, bitmapA.row(y), bitmapA.widthE,
                   "esm_OutStream& egr_Pgm::write( esm_OutStream& outA, const "
                   "egr_Bitmap& bitmapA ) const");
  }
  return outA;
}
