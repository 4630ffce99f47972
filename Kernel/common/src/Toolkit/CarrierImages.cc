/*
 * Moves pixels between caller buffers and the images held under fixed ids in a data carrier. The
 * put functions resize the luminance image and fill it, then fill a chroma image of the same size
 * or remove the old one, so that the pair always belongs together. In the other direction
 * carriedImage finds what the carrier holds and reports problems as fault codes, and copyImage
 * builds on it to write grey or RGB bytes. Colour output goes through a table of offsets that is
 * built on first use and shared by later calls.
 */
#include "Kernel/common/src/Toolkit/CarrierImages.h"

#include <cstdint>
#include <cstring>

#include "Kernel/common/src/Basic/Colour.h"
#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Toolkit/CarrierQueries.h"

namespace vtk_carrier {

namespace {

// The object under idA made an exactly-typed image of widthA x heightA.
template <class T, uint32 IdA>
T& sizedImage(epi_CommonDCR& dcrA, uint32 idA, int32 widthA, int32 heightA) {
  // The cast is to a reference, so an object of another type raises std::bad_cast here rather than
  // giving a null.
  T& image = dynamic_cast<T&>(dcrA.set(idA, ebs_classOf<IdA>()));
  image.size(widthA, heightA);
  return image;
}

eim_ByteImage& luma(epi_CommonDCR& dcrA, int32 widthA, int32 heightA) {
  return sizedImage<eim_ByteImage, eim_BYTE_IMAGE_ID>(dcrA, epi_MAIN_BYTE_IMAGE,
                                                      widthA, heightA);
}

// One row of R, G, B pixels (PixelBytes apart) into luminance and chroma.
template <int32 PixelBytes>
void splitRow(const uint8* inA, int32 widthA, uint8* yA, ebs_UVByte* uvA) {
  // The step is a template constant, so each pixel size has its own loop; with 4 the last byte of
  // a pixel is stepped over.
  for (int32 x = 0; x < widthA; ++x, inA += PixelBytes) {
    const ebs_RGBByte rgb(inA[0], inA[1], inA[2]);
    ebs_yByte(rgb, yA[x]);
    ebs_uvByte(rgb, uvA[x]);
  }
}

// Uses the same ebs_yByte as splitRow, so putLuminance and putColour store equal luminance for
// equal pixels.
void lumaRow(const uint8* inA, int32 widthA, uint8* yA) {
  for (int32 x = 0; x < widthA; ++x, inA += 3) {
    ebs_yByte(ebs_RGBByte(inA[0], inA[1], inA[2]), yA[x]);
  }
}

// The conversion back to RGB read off ebs_rgbByte once. ebs_rgbByte adds
// terms of u and v alone to y << 16, then rounds, shifts and clamps, so each
// channel is clamp(y + d) with d an offset of the chroma pair: R's of v, B's
// of u, G's of both. At y = 0 the channel gives max(0, d), at y = 255
// 255 + min(0, d); their sum less 255 is d (an offset beyond +-255 comes out
// as +-255, which clamps every y alike). The pass through these offsets thus
// gives ebs_rgbByte's bytes without its per-pixel call.
struct RgbOffsets {
  int16 rE[256];        // by v
  int16 bE[256];        // by u
  int16 gE[256 * 256];  // by (u, v)
  // With d = -30 the two ends are 0 and 225, and 0 + 225 - 255 = -30. With d = 40 they are 40 and
  // 255, which gives 40.
  static int16 offset(uint8 atZeroA, uint8 atFullA) {
    return static_cast<int16>(int32(atZeroA) + atFullA - 255);
  }
  RgbOffsets() {
    for (int32 u = 0; u < 256; ++u) {
      for (int32 v = 0; v < 256; ++v) {
        const ebs_UVByte uv(static_cast<uint8>(u), static_cast<uint8>(v));
        const ebs_RGBByte zero = ebs_rgbByte(0, uv);
        const ebs_RGBByte full = ebs_rgbByte(255, uv);
        // The index 256 * u + v must match the one in mergeRow. Red needs v alone and blue u
        // alone, so one pass over each fills their tables.
        gE[256 * u + v] = offset(zero.gE, full.gE);
        if (u == 0) rE[v] = offset(zero.rE, full.rE);
        if (v == 0) bE[u] = offset(zero.bE, full.bE);
      }
    }
  }
};

// The first call builds the table with two ebs_rgbByte calls for each of the 65536 chroma pairs.
// The language makes the initialization of a local static happen once, even with several threads.
const RgbOffsets& rgbOffsets() {
  static const RgbOffsets offsets;
  return offsets;
}

// Writes 3 * countA bytes. __restrict promises that outA overlaps neither input, so the output
// buffer must not be memory of the images themselves.
void mergeRow(const uint8* __restrict yA, const ebs_UVByte* __restrict uvA,
              int64 countA, uint8* __restrict outA) {
  const RgbOffsets& d = rgbOffsets();
  const int16* __restrict r = d.rE;
  const int16* __restrict g = d.gE;
  const int16* __restrict b = d.bE;
  for (int64 i = 0; i < countA; ++i) {
    const int32 y = yA[i];
    const uint8 u = uvA[i].uE, v = uvA[i].vE;
    // The sums need int32: a byte plus an offset runs from -255 to 510, and is clamped only
    // afterwards. For example y = 200 with an offset of 100 gives 300, stored as 255.
    const int32 red = y + r[v], green = y + g[256 * u + v], blue = y + b[u];
    outA[3 * i] = static_cast<uint8>(red < 0 ? 0 : (red > 255 ? 255 : red));
    outA[3 * i + 1] =
        static_cast<uint8>(green < 0 ? 0 : (green > 255 ? 255 : green));
    outA[3 * i + 2] =
        static_cast<uint8>(blue < 0 ? 0 : (blue > 255 ? 255 : blue));
  }
}

void greyToRgb(const uint8* yA, int64 countA, uint8* outA) {
  for (int64 i = 0; i < countA; ++i, outA += 3) outA[0] = outA[1] = outA[2] = yA[i];
}

}  // namespace

bool imageFits(uint32 widthA, uint32 heightA, uint32 channelsA) {
  // Each side is tested alone because a zero on the other side would make the product 0 and let
  // any width pass.
  if (widthA > INT32_MAX || heightA > INT32_MAX) return false;
  if (channelsA == 0) return true;
  // Dividing the limit keeps the channel count out of the product. For 3 channels it allows
  // 715827882 pixels, which take 2147483646 bytes.
  return uint64_t(widthA) * heightA <= 2147483647u / channelsA;
}

void putGrey(epi_CommonDCR& dcrA, const uint8* pixelsA, int32 widthA,
             int32 heightA, int64 rowBytesA) {
  // Old chroma left beside new luminance would make copyImage tint the grey picture or report a
  // size mismatch.
  dcrA.remove(epi_MAIN_UV_IMAGE);
  eim_ByteImage& y = luma(dcrA, widthA, heightA);
  // With no pixels the image is still resized and the chroma gone, but memcpy is not reached, as
  // it must not be given null pointers even for zero bytes.
  if (y.size() == 0) return;
  if (rowBytesA == widthA) {
    std::memcpy(y.pixels(), pixelsA, static_cast<size_t>(y.size()));
    return;
  }
  for (int32 r = 0; r < heightA; ++r) {
    // Rows are packed in the image but rowBytesA apart at the caller, so the two sides advance by
    // different steps. Both products are 64-bit.
    std::memcpy(y.pixels() + int64(r) * widthA, pixelsA + r * rowBytesA,
                static_cast<size_t>(widthA));
  }
}

void putColour(epi_CommonDCR& dcrA, const uint8* pixelsA, int32 widthA,
               int32 heightA, int32 pixelBytesA, int64 rowBytesA) {
  eim_ByteImage& y = luma(dcrA, widthA, heightA);
  eim_UVByteImage& uv = sizedImage<eim_UVByteImage, eim_UV_BYTE_IMAGE_ID>(
      dcrA, epi_MAIN_UV_IMAGE, widthA, heightA);
  // Contiguous rows are one long row.
  const bool contiguous = rowBytesA == int64(widthA) * pixelBytesA;
  // When contiguous, the loop runs once with width set to the whole pixel count. A 640 x 480 image
  // becomes one row of 307200 pixels, and the row offsets stay 0.
  const int32 rows = contiguous ? 1 : heightA;
  const int32 width =
      contiguous ? static_cast<int32>(y.size()) : widthA;
  for (int32 r = 0; r < rows; ++r) {
    const uint8* in = pixelsA + r * rowBytesA;
    uint8* yRow = y.pixels() + int64(r) * widthA;
    ebs_UVByte* uvRow = uv.pixels() + int64(r) * widthA;
    // Any pixel size other than 4 is read as 3 bytes.
    if (pixelBytesA == 4) {
      splitRow<4>(in, width, yRow, uvRow);
    } else {
      splitRow<3>(in, width, yRow, uvRow);
    }
  }
}

void putLuminance(epi_CommonDCR& dcrA, const uint8* pixelsA, int32 widthA,
                  int32 heightA, int64 rowBytesA) {
  eim_ByteImage& y = luma(dcrA, widthA, heightA);
  for (int32 r = 0; r < heightA; ++r) {
    lumaRow(pixelsA + r * rowBytesA, widthA, y.pixels() + int64(r) * widthA);
  }
  dcrA.remove(epi_MAIN_UV_IMAGE);
}

void readImageFile(const char* fileA, eim_Image& imageA) {
  const ebs_String path = ebs_composePath(fileA, "QVM_PATH", 4, nullptr);
  // The call is qualified because a read declared in a derived class would hide the base overload
  // that takes a path.
  imageA.ebs_Object::read(path.cStr());
}

// A main image takes precedence: the pre-template is looked at only when there is none, even if
// the main image is refused. With checkChromaA false, chromaE stays null whether or not a chroma
// image is held, so null then does not mean grey.
CarriedImage carriedImage(const epi_CommonDCR& dcrA, bool checkChromaA) {
  CarriedImage found;
  if (const ebs_Object* main = held(dcrA, epi_MAIN_BYTE_IMAGE)) {
    found.lumaE = main->is(eim_BYTE_IMAGE_ID)
                      ? dynamic_cast<const eim_ByteImage*>(main)
                      : nullptr;
    if (found.lumaE == nullptr) {
      found.faultE = ImageFault::kBadImage;
      found.classNameE = main->pid().nameE;
      return found;
    }
    // The sides are set before the chroma is examined, so a chroma fault still comes with the
    // luminance image's sides.
    found.widthE = found.lumaE->width();
    found.heightE = found.lumaE->height();
    const ebs_Object* chroma = held(dcrA, epi_MAIN_UV_IMAGE);
    if (!checkChromaA || chroma == nullptr) return found;
    found.chromaE = chroma->is(eim_UV_BYTE_IMAGE_ID)
                        ? dynamic_cast<const eim_UVByteImage*>(chroma)
                        : nullptr;
    if (found.chromaE == nullptr) {
      found.faultE = ImageFault::kBadChroma;
      found.classNameE = chroma->pid().nameE;
    } else if (found.chromaE->width() != found.widthE ||
               found.chromaE->height() != found.heightE) {
      // chromaE stays set on a mismatch, so faultE has to be checked before the chroma pixels are
      // used with the luminance size.
      found.faultE = ImageFault::kSizeMismatch;
    }
    return found;
  }
  const ebs_Object* pre = held(dcrA, epi_PRE_CUE);
  if (pre == nullptr) {
    found.faultE = ImageFault::kNoImage;
    return found;
  }
  found.preCueE = pre->is(evc_PRE_CUE_ID)
                      ? dynamic_cast<const evc_PreCue*>(pre)
                      : nullptr;
  if (found.preCueE == nullptr) {
    found.faultE = ImageFault::kBadPreCue;
    found.classNameE = pre->pid().nameE;
    return found;
  }
  found.widthE = found.preCueE->width();
  found.heightE = found.preCueE->height();
  return found;
}

ImageCopy copyImage(const epi_CommonDCR& dcrA, int32 channelsA,
                    void* bufferA, int64 bufferSizeA) {
  // Asking for the chroma check means that, past the fault test below, a null chromaE does mean
  // grey and a non-null one has as many pixels as the luminance.
  const CarriedImage found = carriedImage(dcrA, true);
  ImageCopy copy;
  copy.faultE = found.faultE;
  copy.classNameE = found.classNameE;
  if (found.faultE != ImageFault::kNone) return copy;
  if (channelsA != 1 && channelsA != 3) {
    copy.faultE = found.lumaE != nullptr ? ImageFault::kBadChannels
                                         : ImageFault::kBadPreChannels;
    return copy;
  }
  uint8* out = static_cast<uint8*>(bufferA);

  if (found.lumaE != nullptr) {
    const int64 pixels = found.lumaE->size();
    // Stored before the buffer is tested, so a caller can pass size 0 to learn the bytes needed.
    // The product is 64-bit, since three bytes per pixel can exceed int32.
    copy.requiredE = pixels * channelsA;
    copy.widthE = found.widthE;
    copy.heightE = found.heightE;
    if (bufferSizeA < copy.requiredE) {
      copy.faultE = ImageFault::kBufferTooSmall;
      return copy;
    }
    if (pixels == 0) return copy;
    const uint8* y = found.lumaE->pixels();
    if (channelsA == 1) {
      std::memcpy(out, y, static_cast<size_t>(pixels));
    } else if (found.chromaE != nullptr) {
      mergeRow(y, found.chromaE->pixels(), pixels, out);
    } else {
      greyToRgb(y, pixels, out);
    }
    return copy;
  }

  // The pre-template renders a temporary image of its own sides.
  if (channelsA == 1) {
    // Rendering comes before the size test because the required bytes and sides are taken from the
    // rendered image, not from those carriedImage found.
    eim_ByteImage rendered;
    found.preCueE->getByteImage(rendered);
    copy.requiredE = rendered.size();
    copy.widthE = rendered.width();
    copy.heightE = rendered.height();
    if (bufferSizeA < copy.requiredE) {
      copy.faultE = ImageFault::kBufferTooSmall;
    } else if (rendered.size() > 0) {
      std::memcpy(out, rendered.pixels(), static_cast<size_t>(rendered.size()));
    }
    return copy;
  }
  eim_RGBByteImage rendered;
  found.preCueE->getRGBByteImage(rendered);
  copy.requiredE = 3 * int64(rendered.size());
  copy.widthE = rendered.width();
  copy.heightE = rendered.height();
  if (bufferSizeA < copy.requiredE) {
    copy.faultE = ImageFault::kBufferTooSmall;
    return copy;
  }
  const ebs_RGBByte* rgb = rendered.pixels();
  // Copying channel by channel fixes the output order as R, G, B whatever the member layout of
  // ebs_RGBByte.
  for (int32 i = 0; i < rendered.size(); ++i, out += 3) {
    out[0] = rgb[i].rE;
    out[1] = rgb[i].gE;
    out[2] = rgb[i].bE;
  }
  return copy;
}

}  // namespace vtk_carrier
