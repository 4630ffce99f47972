#ifndef KERNEL_COMMON_SRC_TOOLKIT_CARRIERIMAGES_H_
#define KERNEL_COMMON_SRC_TOOLKIT_CARRIERIMAGES_H_

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/VisualCue/PreCue.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"

// The image transfer that the toolkit's vtk_DCR and the face SDK's
// DataCarrier share: caller pixels into the carrier's luminance (and
// chroma) images and back out as grey or RGB bytes. Kernel errors pass
// through; each handle turns the faults reported here into its own texts.
namespace vtk_carrier {

// Whether a put of widthA x heightA pixels of channelsA bytes stays within
// 2147483647 bytes: the 64-bit product of the sides is at most 2147483647 /
// channelsA (no channels, no bytes). A side beyond int32 never fits.
bool imageFits(uint32 widthA, uint32 heightA, uint32 channelsA);

// Interleaved caller pixels, rows rowBytesA apart (at least the bytes of a
// row). Each replaces the main byte image in place (resized once):
// grey bytes are copied (one block when the rows are contiguous) and the
// chroma image removed; R, G, B (pixelBytesA 3, or 4 with a fourth byte
// that is not read) become luminance and chroma in one 16.16 pass;
// putLuminance keeps only the luminance and removes the chroma image.
void putGrey(epi_CommonDCR& dcrA, const uint8* pixelsA, int32 widthA,
             int32 heightA, int64 rowBytesA);
void putColour(epi_CommonDCR& dcrA, const uint8* pixelsA, int32 widthA,
               int32 heightA, int32 pixelBytesA, int64 rowBytesA);
void putLuminance(epi_CommonDCR& dcrA, const uint8* pixelsA, int32 widthA,
                  int32 heightA, int64 rowBytesA);

// The image file (the name looked up along QVM_PATH) read into imageA.
void readImageFile(const char* fileA, eim_Image& imageA);

// What the output queries find, in the order they look.
enum class ImageFault {
  kNone,
  kNoImage,         // neither a main image nor a pre-template
  kBadImage,        // the main image is no eim_ByteImage
  kBadChroma,       // the chroma image is no eim_UVByteImage
  kSizeMismatch,    // chroma and luminance differ in size
  kBadPreCue,       // the pre-template is no evc_PreCue
  kBadChannels,     // neither grey nor RGB asked of a main image
  kBadPreChannels,  // neither grey nor RGB asked of a pre-template
  kBufferTooSmall,
};

struct CarriedImage {
  ImageFault faultE = ImageFault::kNone;
  // The class of a refused object.
  const char* classNameE = nullptr;
  const eim_ByteImage* lumaE = nullptr;
  const eim_UVByteImage* chromaE = nullptr;  // null for a grey image
  const evc_PreCue* preCueE = nullptr;       // set when there is no main image
  int32 widthE = 0;
  int32 heightE = 0;
};

// The main image (its chroma checked too when checkChromaA), else the
// pre-template, with their sides.
CarriedImage carriedImage(const epi_CommonDCR& dcrA, bool checkChromaA);

struct ImageCopy {
  ImageFault faultE = ImageFault::kNone;
  const char* classNameE = nullptr;
  // The bytes the copy needs (also when the buffer was too small).
  int64 requiredE = 0;
  int32 widthE = 0;
  int32 heightE = 0;
};

// The carried image as grey (channelsA 1) or R, G, B (3) bytes, rows
// contiguous, into the caller's buffer of bufferSizeA bytes (a negative
// size is too small for anything); a pre-template is rendered first. The
// buffer is written only when the result has no fault.
ImageCopy copyImage(const epi_CommonDCR& dcrA, int32 channelsA,
                    void* bufferA, int64 bufferSizeA);

}  // namespace vtk_carrier

#endif  // KERNEL_COMMON_SRC_TOOLKIT_CARRIERIMAGES_H_
