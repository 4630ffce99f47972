// The bitmap's file forms: its stream read and write pick the object form
// or one of the image files (BMP, PGM, PPM, TIFF) by the stream's kind. Apart
// from Bitmap.cc so that the bitmap itself does not include the file
// readers, which fill bitmaps.

#include "Kernel/common/src/Graphics/Bitmap.h"
#include "Kernel/common/src/Graphics/Bmp.h"
#include "Kernel/common/src/Graphics/Pgm.h"
#include "Kernel/common/src/Graphics/Ppm.h"
#include "Kernel/common/src/Graphics/Tiff.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Error.h"
#include "Kernel/common/src/Stream/Functions.h"

namespace {

const char* const kBitmapWriteSig = "egr_Bitmap::write( esm_OutStream& outA ) const";
const char* const kBitmapReadSig =
    "esm_InStream& egr_Bitmap::read(  esm_InStream& inA )";

}  // namespace

// The stream's kind alone picks the format. Kind 9 is tested as a plain int ahead of the switch,
// so it fails with its own message.
esm_OutStream& egr_Bitmap::write(esm_OutStream& outA) const {
  // Kind 9 is reserved: no file name or signature maps to it.
  if (static_cast<int>(outA.ioType()) == 9) {
    throw esm_Error("%s:\nCreation of LZW image types is diabled",
                    kBitmapWriteSig);
  }
  switch (outA.ioType()) {
    case esm_IO_ASCII:
    case esm_IO_BINARY:
      writeObject(outA);
      return outA;
    case esm_IO_TIFF:
      return writeTiff(outA, false);
    case esm_IO_BMP:
      egr_Bmp().write(outA, *this);
      return outA;
    case esm_IO_JPEG:
      // writeJpg throws for every stream, so this return never completes and the quality of 100
      // has no effect.
      return writeJpg(outA, 100);
    case esm_IO_GIF:
      throw ert_NotImplementedError(
          "esm_OutStream& egr_Bitmap::write(esm_OutStream& outA ) const: GIF "
          "format is not supported yet ");
    case esm_IO_PNG:
      throw ert_NotImplementedError(
          "esm_OutStream& egr_Bitmap::write(esm_OutStream& outA ) const: PNG "
          "format is not supported yet ");
    case esm_IO_PGM:
      // PGM holds one grey sample per pixel, so only the 8-bit grey type passes. The check comes
      // before the writer is called, so a refusal puts nothing on the stream.
      if (pixelTypeE != egr_BYTE_GRAY) {
        throw ert_Error(
            "esm_OutStream& egr_Bitmap::write( esm_OutStream& outA ) const: "
            "pgm format does not support writing bitmap of pixeltype '%s'",
            egr_pixelTypeText(pixelTypeE).cStr());
      }
      return egr_Pgm().write(outA, *this);
    case esm_IO_PPM:
      // Only egr_LONG_RGB passes. Even egr_LONG_ARGB, which has the same pixel size, is refused
      // and needs an import to egr_LONG_RGB first.
      if (pixelTypeE != egr_LONG_RGB) {
        throw ert_Error(
            "esm_OutStream& egr_Bitmap::write( esm_OutStream& outA ) const: "
            "ppm format does not support writing bitmap of pixeltype '%s'",
            egr_pixelTypeText(pixelTypeE).cStr());
      }
      return egr_Ppm().write(outA, *this);
    default:
      throw esm_Error("%s: unsupported io type", kBitmapWriteSig);
  }
}

// Each format reads into the local fresh, and this bitmap changes only in the swap at the end. An
// exception from a reader or for an unsupported kind leaves before that, so the old pixels
// survive. Bytes already taken from the stream are not put back here.
esm_InStream& egr_Bitmap::read(esm_InStream& inA) {
  egr_Bitmap fresh;
  switch (inA.ioType()) {
    case esm_IO_ASCII:
    case esm_IO_BINARY:
      fresh.readObject(inA);
      break;
    case esm_IO_TIFF:
      egr_Tiff().read(inA, fresh);
      break;
    case esm_IO_BMP:
      egr_Bmp().read(inA, fresh);
      break;
    case esm_IO_GIF:
      throw ert_NotImplementedError("%s: not implemented for GIF format",
                                    kBitmapReadSig);
    case esm_IO_PNG:
      throw ert_NotImplementedError(
          "esm_InStream& egr_Bitmap::read( esm_InStream& inA ): not "
          "implemented for PNG format");
    case esm_IO_PGM:
      if (!egr_Pgm::supportedType(inA)) {
        throw ert_NotImplementedError(
            "esm_InStream& egr_Bitmap::read( esm_InStream& inA ): not "
            "implemented for io type esm_IO_PGM");
      }
      egr_Pgm().read(inA, fresh);
      break;
    case esm_IO_PPM:
      if (!egr_Ppm::supportedType(inA)) {
        throw ert_NotImplementedError(
            "esm_InStream& egr_Bitmap::read( esm_InStream& inA ): not "
            "implemented for io type esm_IO_PPM");
      }
      egr_Ppm().read(inA, fresh);
      break;
    default:
      throw ert_NotImplementedError("%s: not implemented for given io type",
                                    kBitmapReadSig);
  }
  // The old contents move into fresh, whose destructor deals with them by their owner flag. A
  // bitmap that had adopted a caller's block therefore lets go of it: the image just read is not
  // stored in that block.
  swap(fresh);
  return inA;
}

void egr_Bitmap::read(const char* fileA) {
  ert_TmplPtr<esm_InStream> in =
      esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  // A virtual call: on an egr_BitmapObj it reaches the override, which takes the class header off
  // an object stream first.
  read(*in);
}

void egr_Bitmap::write(const char* fileA, esm_IOType kindA) const {
  ert_TmplPtr<esm_OutStream> out =
      esm_outStreamOpen(ert_String(fileA), kindA, true);
  write(*out);
  // Reached only when write returned normally; an exception from it skips the sync.
  out->sync();
}

esm_OutStream& egr_Bitmap::writeTiff(esm_OutStream& outA,
                                     bool lzwCmprA) const {
  // Refused before the writer is called, so the stream stays untouched and the flag passed on
  // below can be a constant false.
  if (lzwCmprA) {
    throw esm_Error(
        "esm_OutStream& egr_Bitmap::writeTiff( esm_OutStream& outA, bool "
        "lzwCmprA ) const:\nCreation of LZW image types is diabled");
  }
  egr_Tiff().write(outA, *this, false);
  return outA;
}

esm_OutStream& egr_Bitmap::writeJpg(esm_OutStream&, int32) const {
  throw ert_NotImplementedError(
      "esm_OutStream& egr_Bitmap::writeJpg( esm_OutStream& outA, int32 "
      "qualityA ) const: not implemented for given io type");
}
