/*
 * Builds two images of one size for each scale: a byte image holding the resampled picture in a
 * frame of zeros, and a bit image binarised from those bytes. The byte image must come first, as
 * the bit image has no other source of pixels. Both use the base scanner's geometry, so one index
 * addresses the same point in either.
 */
#include "Kernel/common/src/integral_image_detectors/Scanner.h"

#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char kCreateWork[] = "void vpf_Scanner::createWorkImage() const";
const char kCreateBits[] = "void vpf_Scanner::createBitImage() const";

}  // namespace

void vpf_Scanner::createImages() const {
  createWorkImage();
  createBitImage();
}

void vpf_Scanner::createWorkImage() const {
  // Comes before the allocation, so a size it refuses never reaches workImageE.
  scaleGeometry(kCreateWork, false);
  const int32 w = bitWidth();
  workImageE.size(w, bitHeight());
  // Clears the old scale's pixels too; what the rows below do not overwrite is the frame.
  workImageE.init(0);
  std::vector<uint32> values(static_cast<size_t>(scaledWidth()));
  for (int32 i = 0; i < scaledHeight(); ++i) {
    resampleRow(i, values.data());
    // The row offset is computed in 64 bits, as the product could exceed int32.
    uint8* row = workImageE.arrPtrE + int64(borderHeightE + i) * w + borderWidthE;
    for (int32 k = 0; k < scaledWidth(); ++k) row[k] = uint8(values[k]);
  }
}

void vpf_Scanner::createBitImage() const {
  scaleGeometry(kCreateBits, true);
  const int32 w = bitWidth();
  // Catches a work image that is absent or belongs to a scale of another size.
  if (workImageE.widthE != w || workImageE.heightE != bitHeight()) {
    throw ert_Error("%s:\n work image was not created", kCreateBits);
  }
  const int32 cw = scaledWidth();
  binarise([&](int32 iA, uint32* valuesA) {
    const uint8* row =
        workImageE.arrPtrE + int64(borderHeightE + iA) * w + borderWidthE;
    for (int32 k = 0; k < cw; ++k) valuesA[k] = row[k];
  });
}

esm_OutStream& vpf_Scanner::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeSettings(outA);
  return outA;
}

esm_InStream& vpf_Scanner::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // A failed read leaves this scanner as it was.
  vpf_Scanner read(*this);
  // The one layout holds every field the bit-image scanner's newest has.
  read.readSettings(inA, vbf_Scanner::kVersion);
  *this = read;
  return inA;
}
