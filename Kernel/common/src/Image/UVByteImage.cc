/*
 * Implements assignment, comparison, pasting, mirroring and storage for an image of (u, v) byte
 * pairs. The paste overloads all end in the one taking a position and a section, which finds the
 * shared window and copies with edges repeated. Geometry, clamping and row formatting are left to
 * the eim_geometry helpers. Reading runs in the order writing uses: object head, then width and
 * height, then pixels.
 */
#include "Kernel/common/src/Image/UVByteImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Image/Geometry.h"
#include "Kernel/common/src/Image/PreImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Error.h"

namespace {

// Shared by the errors and the warning of the paste, whose full texts the tests compare.
const char* const kUvPasteSig =
    "void eim_UVByteImage::copy( int32 xA, int32 yA, const eim_Image& imageA, "
    "const ets_IntRect& sectionA )";
const char* const kUvReadSig =
    "esm_InStream& eim_UVByteImage::read( esm_InStream& inA )";

// The type's name for error texts, or its number when it has none.
ebs_String uvTypeText(eim_ImageType typeA) {
  // ebs_string throws for a code without a name. Catching that here lets the caller still report
  // its own error, with 514 printed for the unnamed code 0x202, for instance.
  try {
    return ebs_string(typeA);
  } catch (const ert_Error&) {
    ebs_String text;
    text.printf("%i", static_cast<int>(typeA));
    return text;
  }
}

}  // namespace

eim_Image& eim_UVByteImage::operator=(const eim_Image& imageA) {
  if (&imageA == this) return *this;
  if (imageA.imageType() != eim_UV_BYTE_IMAGE) {
    throw ert_Error(
        "eim_Image& eim_UVByteImage::operator=( const eim_Image& imageA ): "
        "attempt to copy an unhandled type \"%s\"",
        uvTypeText(imageA.imageType()).cStr());
  }
  // The type code was checked above, which is what permits this downcast.
  const eim_UVByteImage& src = static_cast<const eim_UVByteImage&>(imageA);
  size(src.widthE, src.heightE);
  // The size call has to come first so that the buffer and sizeE fit the source. An empty image
  // skips memcpy, which requires valid pointers even for zero bytes.
  if (sizeE > 0) std::memcpy(arrPtrE, src.arrPtrE, sizeof(ebs_UVByte) * sizeE);
  return eim_Image::operator=(imageA);
}

ebs_Object& eim_UVByteImage::operator=(const ebs_Object& objectA) {
  // A non-null result means the helper has done the assignment; null means the object could not be
  // converted, which leads to the error below.
  if (ebs_Object* done =
          eim_assignImageOrPre(*this, objectA, &eim_PreImage::getUVByteImage)) {
    return *done;
  }
  throw ert_Error("%s:\ncannot convert %s into %s",
                  "ebs_Object& eim_UVByteImage::operator=( const ebs_Object& "
                  "objectA )",
                  objectA.pid().nameE, "eim_UVByteImage");
}

bool eim_UVByteImage::operator==(const eim_UVByteImage& imageA) const {
  // Equal pixel counts are not enough: 2 x 3 and 3 x 2 both hold six pixels. Once both sides
  // match, one index is valid for both arrays.
  if (widthE != imageA.widthE || heightE != imageA.heightE) return false;
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i] != imageA.arrPtrE[i]) return false;
  }
  return true;
}

void eim_UVByteImage::init(ebs_UVByte valueA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = valueA;
}

void eim_UVByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                           const ets_IntRect& sectionA) {
  // This comes before the identity check, so pasting an empty image onto itself returns silently
  // instead of throwing.
  if (imageA.size() == 0) return;
  if (&imageA == this) {
    throw ert_Error("%s:\ndestination and source is the same image",
                    kUvPasteSig);
  }
  eim_geometry::Placement win;
  // Placement is tested before the source type, so a source of another type that shares nothing
  // with this image gives the warning, not the error.
  if (!eim_geometry::place(xA, yA, sectionA, widthE, heightE, win)) {
    ert_warning("%s:\nno section shared by destination and source rectangle",
                kUvPasteSig);
    return;
  }
  if (!imageA.is(eim_UV_BYTE_IMAGE_ID) || imageA.imageType() != eim_UV_BYTE_IMAGE) {
    throw ert_Error("%s:\n: source image (%s) not handled", kUvPasteSig,
                    imageA.pid().nameE);
  }
  const eim_UVByteImage& src = static_cast<const eim_UVByteImage&>(imageA);
  eim_geometry::copyClamped(arrPtrE, widthE, win.x0, win.y0, win.x1, win.y1,
                            src.arrPtrE, src.widthE, src.heightE, win.dx,
                            win.dy,
                            [](const ebs_UVByte& v) { return v; });
}

void eim_UVByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                           const ets_IntRect& sectionA) {
  copy(posA.xE, posA.yE, imageA, sectionA);
}

void eim_UVByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  // The section's right and bottom bounds are exclusive, so (0, 0, width, height) covers the whole
  // source.
  copy(xA, yA, imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()));
}

void eim_UVByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA) {
  copy(posA.xE, posA.yE, imageA);
}

void eim_UVByteImage::copy(const eim_Image& imageA,
                           const ets_IntRect& sectionA) {
  static const char* const kSig =
      "void eim_UVByteImage::copy( const eim_Image& imageA, const ets_IntRect& "
      "sectionA )";
  // The check must precede the resize, which would otherwise alter the source before it is read.
  if (&imageA == this) {
    throw ert_Error("%s:\n: destination and source is the same image", kSig);
  }
  int32 w, h;
  eim_geometry::sectionSize(sectionA, kSig, w, h);
  // This image takes the section's size, so the paste at (0, 0) fills it exactly: a section (2, 1,
  // 5, 3) gives 3 x 2.
  size(w, h);
  copy(0, 0, imageA, sectionA);
}

void eim_UVByteImage::mirrorX() {
  eim_geometry::mirrorX(arrPtrE, widthE, heightE);
}

void eim_UVByteImage::mirrorY() {
  eim_geometry::mirrorY(arrPtrE, widthE, heightE);
}

esm_OutStream& eim_UVByteImage::write(esm_OutStream& outA) const {
  // The binary form is the object head, width and height as four bytes each, then u and v for each
  // pixel, row by row.
  ebs_Object::write(outA);
  eim_geometry::writeHead(outA, widthE, heightE);
  eim_geometry::writePixelRows(outA, arrPtrE, widthE, heightE,
                               "esm_OutStream& eim_UVByteImage::write( "
                               "esm_OutStream& outA ) const");
  return outA;
}

esm_InStream& eim_UVByteImage::read(esm_InStream& inA) {
  readChecked(inA);
  // The dimensions stay in locals, so a failure while reading the head leaves the image as it was.
  int32 width = 0, height = 0;
  eim_geometry::readHead(inA, pid(), kUvReadSig, width, height);
  if (!inA.text()) {
    // Widening before multiplying avoids int32 overflow: 40000 x 40000 pairs take 3,200,000,000
    // bytes, above the int32 limit of 2,147,483,647.
    const int64 total = int64(width) * height * int64(sizeof(ebs_UVByte));
    if (total > 0 && egr_bytesLeft(inA) >= total) {
      // The stream holds every pair: they go straight into the pixels.
      size(width, height);
      const int64 got = inA.read(arrPtrE, 1, total);
      if (got != total) {
        throw esm_Error("%s: unexpected end of data after %lld of %lld bytes",
                        kUvReadSig, static_cast<long long>(std::max<int64>(got, 0)),
                        static_cast<long long>(total));
      }
      return inA;
    }
    // Else read first (a short stream fails before the image changes),
    // then copied in once, with no element-wise staging.
    const egr_RawBytes bytes = egr_readRawBytes(inA, total, kUvReadSig);
    size(width, height);
    if (!bytes.empty()) std::memcpy(arrPtrE, bytes.data(), bytes.size());
    return inA;
  }
  // The text is parsed into a separate vector, so a malformed number or early end throws before
  // the image is resized.
  std::vector<ebs_UVByte> pixels =
      eim_geometry::readPixelRows<ebs_UVByte>(inA, width, height, kUvReadSig);
  size(width, height);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = pixels[i];
  return inA;
}
