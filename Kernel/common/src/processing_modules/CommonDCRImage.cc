// Pictures into a carrier: camera planes with any strides, kernel images
// (shared through a pointer or copied), image files found along QVM_PATH and
// pre-cues.
#include <algorithm>
#include <cstring>

#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImagePtr.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/VisualCue/PreCue.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"

namespace {

// The two signature strings open the error messages of putImage. Both overloads end in storeImage,
// so each hands its own string along and a message names the form that was really called.
const char kPutImage[] =
    "void epi_CommonDCR::putImage( int32 widthA, int32 heightA, const uint8* "
    "yBufferPtrA, int32 yPixelStrideA, int32 yRowStrideA, const uint8* "
    "uBufferPtrA, int32 uPixelStrideA, int32 uRowStrideA, const uint8* "
    "vBufferPtrA, int32 vPixelStrideA, int32 vRowStrideA, epi_ImageFormatType "
    "typeA )";
const char kPutImageLengths[] =
    "void epi_CommonDCR::putImage( int32 widthA, int32 heightA, const uint8* "
    "yBufferPtrA, int64 yLengthA, int32 yPixelStrideA, int32 yRowStrideA, "
    "const uint8* uBufferPtrA, int64 uLengthA, int32 uPixelStrideA, int32 "
    "uRowStrideA, const uint8* vBufferPtrA, int64 vLengthA, int32 "
    "vPixelStrideA, int32 vRowStrideA, epi_ImageFormatType typeA )";
const char kPointerIn[] =
    "epi_CommonDCR& operator>>( const eim_ImagePtr& imagePtrA, epi_CommonDCR& "
    "commonDCRA )";

// One byte per chroma value: NATIVE chroma is stored as it comes, NV21
// chroma rescaled by 55648 / 65536 (u) and 79075 / 65536 (v) about 128,
// rounded half up and clamped to a signed byte.
struct ChromaTables {
  uint8 uE[256];
  uint8 vE[256];
  // Works on the distance from 128, the neutral chroma value, so 128 maps to itself. Adding 32768
  // is half of 65536 and turns the rounding down of the shift into rounding to nearest. For u, 255
  // gives 7100064 >> 16 = 108, stored as 236. For v, 255 gives 153, which is clamped to 127 and
  // stored as 255; without the clamp the cast to uint8 would wrap to a dark value.
  static uint8 rescale(int32 valueA, int32 factorA) {
    const int32 scaled = (factorA * (valueA - 128) + 32768) >> 16;
    return static_cast<uint8>(128 + std::min(127, std::max(-128, scaled)));
  }
  // Fills both tables with the NV21 scaling; a table with other contents has to overwrite them
  // afterwards, as storeImage does for its identity table.
  ChromaTables() {
    for (int32 i = 0; i < 256; ++i) {
      uE[i] = rescale(i, 55648);
      vE[i] = rescale(i, 79075);
    }
  }
};

// Built on the first call and shared from then on, so a frame costs only lookups.
const ChromaTables& nv21Tables() {
  static const ChromaTables tables;
  return tables;
}

// A range test, so it depends on the order of the enumerators: a YUV type added outside these two
// bounds would be refused by storeImage as unhandled, and a non-YUV type placed between them would
// be taken for chroma.
bool isChromaType(epi_ImageFormatType typeA) {
  return typeA >= epi_YUV_420_888_NATIVE && typeA <= epi_YUV_444_888_NV21;
}

bool is420(epi_ImageFormatType typeA) {
  return typeA == epi_YUV_420_888_NATIVE || typeA == epi_YUV_420_888_NV21;
}

// The bytes from a plane's start to its last addressed sample, inclusive.
int64 planeSpan(int32 widthA, int32 heightA, int32 pixelStrideA,
                int32 rowStrideA) {
  // An empty image addresses nothing; without this exit the formula would work with -1 rows or
  // columns. Otherwise the last row counts only up to its last sample, not to the full row stride:
  // 4 x 2 samples with pixel stride 1 and row stride 8 span 8 + 3 + 1 = 12 bytes, not 16.
  if (widthA == 0 || heightA == 0) return 0;
  return int64(heightA - 1) * rowStrideA + int64(widthA - 1) * pixelStrideA +
         1;
}

// The byte image and (when there is one) the chroma image that the carrier
// shares for an image given through a pointer.
struct Parts {
  // Set for each image class that partsOf accepts.
  ebs_ObjectPtr yE;
  // Stays null for a plain byte image, which tells the caller to drop the chroma entry.
  ebs_ObjectPtr uvE;
};

// False for an image of any other class.
bool partsOf(eim_Image& imageA, Parts& partsA) {
  if (imageA.is(eim_BYTE_IMAGE_ID)) {
    partsA.yE = ebs_ObjectPtr(imageA);
    return true;
  }
  // The two component images are shared, not copied, so the carrier refers to the same pixels as
  // the caller's image.
  if (imageA.is(eim_SEGM_LC_BYTE_IMAGE_ID)) {
    auto& lc = dynamic_cast<eim_SegmLCByteImage&>(imageA);
    partsA.yE = ebs_ObjectPtr(*lc.yImagePtrE);
    partsA.uvE = ebs_ObjectPtr(*lc.uvImagePtrE);
    return true;
  }
  if (imageA.is(eim_RGB_BYTE_IMAGE_ID)) {
    // The split's two images outlive the temporary that made them.
    const eim_SegmLCByteImage split(imageA);
    partsA.yE = ebs_ObjectPtr(*split.yImagePtrE);
    partsA.uvE = ebs_ObjectPtr(*split.uvImagePtrE);
    return true;
  }
  return false;
}

}  // namespace

// The arguments of one putImage call; a length below 0 is unknown.
struct epi_CommonDCR::Planes {
  // In the arrays below, index 0 is the y plane, 1 is u and 2 is v. The plane pointers are
  // borrowed and are read only while the call runs.
  int32 widthE, heightE;
  const uint8* planeE[3];
  int64 lengthE[3];
  int32 pixelStrideE[3];
  int32 rowStrideE[3];
  epi_ImageFormatType typeE;
  const char* signatureE;
};

void epi_CommonDCR::putImage(int32 widthA, int32 heightA, const uint8* yA,
                             int32 yPixelStrideA, int32 yRowStrideA,
                             const uint8* uA, int32 uPixelStrideA,
                             int32 uRowStrideA, const uint8* vA,
                             int32 vPixelStrideA, int32 vRowStrideA,
                             epi_ImageFormatType typeA) {
  // Lengths of -1 switch off the length check in storeImage; the size and stride checks still
  // apply.
  storeImage(Planes{widthA,
                    heightA,
                    {yA, uA, vA},
                    {-1, -1, -1},
                    {yPixelStrideA, uPixelStrideA, vPixelStrideA},
                    {yRowStrideA, uRowStrideA, vRowStrideA},
                    typeA,
                    kPutImage});
}

void epi_CommonDCR::putImage(int32 widthA, int32 heightA, const uint8* yA,
                             int64 yLengthA, int32 yPixelStrideA,
                             int32 yRowStrideA, const uint8* uA,
                             int64 uLengthA, int32 uPixelStrideA,
                             int32 uRowStrideA, const uint8* vA,
                             int64 vLengthA, int32 vPixelStrideA,
                             int32 vRowStrideA, epi_ImageFormatType typeA) {
  // A negative length from the caller is raised to 0, because below 0 would mean unknown and skip
  // the check. With 0, any image that addresses at least one sample is refused.
  storeImage(Planes{widthA,
                    heightA,
                    {yA, uA, vA},
                    {std::max<int64>(yLengthA, 0), std::max<int64>(uLengthA, 0),
                     std::max<int64>(vLengthA, 0)},
                    {yPixelStrideA, uPixelStrideA, vPixelStrideA},
                    {yRowStrideA, uRowStrideA, vRowStrideA},
                    typeA,
                    kPutImageLengths});
}

// Does the work of both putImage forms in three stages: check sizes, strides and known lengths,
// store the luminance, then check and store the chroma. The checks that can be made without
// touching the carrier must stay ahead of the first call of set, which already changes the
// entries.
void epi_CommonDCR::storeImage(const Planes& pA) {
  const char* const sig = pA.signatureE;
  const int32 width = pA.widthE;
  const int32 height = pA.heightE;
  const epi_ImageFormatType type = pA.typeE;
  if (pA.planeE[0] == nullptr) throw ert_Error("%s:\nyBufferPtrA == NULL", sig);

  // Everything the planes address is checked before the carrier changes.
  if (width < 0 || height < 0 || int64(width) * height > 0x7fffffff) {
    throw ert_Error("%s:\ninvalid image size %i x %i", sig, width, height);
  }
  static const char* const kPlaneNames[3] = {"y", "u", "v"};
  const bool chroma = isChromaType(type);
  for (int32 i = 0; i < 3; ++i) {
    // Chroma arguments of a type without chroma are ignored, whatever their strides. A null chroma
    // plane is skipped here too and reported once the luminance is stored.
    if (i > 0 && (!chroma || pA.planeE[i] == nullptr)) continue;
    const char* name = kPlaneNames[i];
    if (pA.pixelStrideE[i] < 1) {
      throw ert_Error("%s:\n%sPixelStrideA = %i is below 1", sig, name,
                      pA.pixelStrideE[i]);
    }
    // With no negative row stride and pixel strides of at least 1, the last sample of the last row
    // is the farthest byte, which planeSpan relies on. A row stride of 0 is accepted and reads the
    // same row each time.
    if (pA.rowStrideE[i] < 0) {
      throw ert_Error("%s:\n%sRowStrideA = %i is negative", sig, name,
                      pA.rowStrideE[i]);
    }
    if (pA.lengthE[i] < 0) continue;
    const bool half = i > 0 && is420(type);
    // For 640 x 480 in 4:2:0 the chroma planes are 320 x 240. With pixel stride 2 and row stride
    // 640 the span is 239 * 640 + 319 * 2 + 1 = 153599, so a v plane that starts one byte into an
    // interleaved block of 153600 bytes still fits.
    const int64 span =
        planeSpan(half ? width / 2 : width, half ? height / 2 : height,
                  pA.pixelStrideE[i], pA.rowStrideE[i]);
    if (span > pA.lengthE[i]) {
      throw ert_Error(
          "%s:\nthe %s plane holds %lli bytes; the image addresses %lli", sig,
          name, static_cast<long long>(pA.lengthE[i]),
          static_cast<long long>(span));
    }
  }

  // A byte image already in the entry is kept and its pixels are overwritten, so whoever shares
  // that image object sees the new frame as well.
  auto& luma = dynamic_cast<eim_ByteImage&>(
      set(epi_MAIN_BYTE_IMAGE, ebs_classOf<eim_BYTE_IMAGE_ID>()));
  luma.size(width, height);
  uint8* out = luma.pixels();
  const uint8* y = pA.planeE[0];
  const int32 yPixel = pA.pixelStrideE[0];
  const int64 yRow = pA.rowStrideE[0];
  // Rows without gaps are copied in one go. The size test keeps memcpy from being called for an
  // empty image, whose pixel pointer might be null.
  if (yPixel == 1 && yRow == width) {
    if (luma.size() > 0) std::memcpy(out, y, static_cast<size_t>(luma.size()));
  } else {
    // The row offsets are computed in 64 bits, since a large row stride times the row number can
    // exceed 32 bits even when the image itself is within the limit.
    for (int32 r = 0; r < height; ++r) {
      const uint8* row = y + r * yRow;
      uint8* target = out + int64(r) * width;
      if (yPixel == 1) {
        std::memcpy(target, row, static_cast<size_t>(width));
        continue;
      }
      for (int32 c = 0; c < width; ++c) target[c] = row[int64(c) * yPixel];
    }
  }

  if (type == epi_GRAY_BYTE) {
    remove(epi_MAIN_UV_IMAGE);
    return;
  }
  if (!chroma) {
    throw ert_Error("%s:\nunhandled typeA value '%s'", sig, epi_name(type));
  }
  if (pA.planeE[1] == nullptr) throw ert_Error("%s:\nuBufferPtrA == NULL", sig);
  if (pA.planeE[2] == nullptr) throw ert_Error("%s:\nvBufferPtrA == NULL", sig);
  const bool half = is420(type);
  // Halving must leave no remainder: with width 5, two samples would fill columns 0 to 3 and leave
  // column 4 unset, and an odd height would leave out the last row in the same way.
  if (half && (width % 2 != 0 || height % 2 != 0)) {
    throw ert_Error(
        "%s:\nwidthA or heightA must be multiple of 2 for format YUV_420", sig);
  }

  auto& uv = dynamic_cast<eim_UVByteImage&>(
      set(epi_MAIN_UV_IMAGE, ebs_classOf<eim_UV_BYTE_IMAGE_ID>()));
  uv.size(width, height);
  // An identity table lets NATIVE chroma run through the same loops as NV21. The constructor has
  // filled the NV21 values, so every element is replaced here.
  static const ChromaTables kIdentity = [] {
    ChromaTables t;
    for (int32 i = 0; i < 256; ++i) t.uE[i] = t.vE[i] = static_cast<uint8>(i);
    return t;
  }();
  const bool nv21 =
      type == epi_YUV_420_888_NV21 || type == epi_YUV_444_888_NV21;
  const ChromaTables& lut = nv21 ? nv21Tables() : kIdentity;
  const int32 uPixel = pA.pixelStrideE[1], vPixel = pA.pixelStrideE[2];
  const int64 uRow = pA.rowStrideE[1], vRow = pA.rowStrideE[2];
  ebs_UVByte* target = uv.pixels();
  const int32 chromaWidth = half ? width / 2 : width;
  const int32 chromaHeight = half ? height / 2 : height;
  for (int32 r = 0; r < chromaHeight; ++r) {
    const uint8* uLine = pA.planeE[1] + r * uRow;
    const uint8* vLine = pA.planeE[2] + r * vRow;
    if (!half) {
      ebs_UVByte* line = target + int64(r) * width;
      for (int32 c = 0; c < width; ++c) {
        line[c] = ebs_UVByte(lut.uE[uLine[int64(c) * uPixel]],
                             lut.vE[vLine[int64(c) * vPixel]]);
      }
      continue;
    }
    // Each 4:2:0 sample covers a 2 x 2 block of the full-size image: the
    // top row is made, the bottom one copied from it.
    ebs_UVByte* top = target + int64(2 * r) * width;
    for (int32 c = 0; c < chromaWidth; ++c) {
      const ebs_UVByte pair(lut.uE[uLine[int64(c) * uPixel]],
                            lut.vE[vLine[int64(c) * vPixel]]);
      top[2 * c] = top[2 * c + 1] = pair;
    }
    // The target has no gaps between rows, so top + width is the next row. With width 4 and r = 1,
    // top is pixel 8 (row 2) and the copy goes to pixel 12 (row 3). The even height guarantees
    // that this row exists.
    std::memcpy(top + width, top, sizeof(ebs_UVByte) * width);
  }
}

// ---- Kernel images

epi_CommonDCR& operator>>(const eim_ImagePtr& imagePtrA,
                          epi_CommonDCR& commonDCRA) {
  // The parts are worked out before the carrier is touched, so a null pointer or an unhandled
  // image class throws with the entries unchanged.
  Parts parts;
  if (imagePtrA.isNull()) {
    throw ert_Error("%s: cannot assign 'NULL' to data carrier", kPointerIn);
  }
  if (!partsOf(*imagePtrA, parts)) {
    throw ert_Error("%s: cannot assign '%s' to data carrier", kPointerIn,
                    imagePtrA->pid().nameE);
  }
  // The slot is pointed at another object; unlike putImage, this does not write into the image
  // that was there before.
  commonDCRA.set(epi_MAIN_BYTE_IMAGE).ptr(parts.yE);
  // Chroma left from an earlier image would not belong to the new luminance, so it goes when there
  // is none to replace it.
  if (parts.uvE.isNull()) {
    commonDCRA.remove(epi_MAIN_UV_IMAGE);
  } else {
    commonDCRA.set(epi_MAIN_UV_IMAGE).ptr(parts.uvE);
  }
  commonDCRA.set(epi_IMAGE_TAG, ebs_classOf<ebs_STRING_OBJ_ID>());
  commonDCRA.set(epi_IMAGE_ID, ebs_classOf<ebs_INT_OBJ_ID>());
  commonDCRA.ready(true);
  return commonDCRA;
}

epi_CommonDCR& operator>>(const eim_Image& imageA, epi_CommonDCR& commonDCRA) {
  // The assignment below converts into whatever class is created here. Choosing the
  // luminance-and-chroma class for an RGB image makes the copy and the split one step.
  eim_ImagePtr copy;
  if (imageA.is(eim_BYTE_IMAGE_ID) || imageA.is(eim_SEGM_LC_BYTE_IMAGE_ID)) {
    copy.create(imageA.pid());
  } else if (imageA.is(eim_RGB_BYTE_IMAGE_ID)) {
    copy.create(ebs_classOf<eim_SEGM_LC_BYTE_IMAGE_ID>());
  } else {
    throw ert_Error(
        "epi_CommonDCR& operator>>( const eim_Image& imageA, epi_CommonDCR& "
        "commonDCRA ): unhandled image type '%s'",
        imageA.pid().nameE);
  }
  *copy = imageA;
  // The pointer form shares the fresh copy, so its images live on in the carrier after the local
  // pointer is gone, and the caller's image stays independent.
  return copy >> commonDCRA;
}

epi_CommonDCR& operator>>(const char* fileA, epi_CommonDCR& commonDCRA) {
  const ebs_String path = ebs_composePath(fileA, "QVM_PATH", 4, nullptr);
  ebs_ObjectFRef reference(path.cStr());
  ebs_Object& object = *reference.ptr();
  // This only makes sure that the cast below holds; an image class that cannot be split into parts
  // is still refused by the pointer form.
  if (!object.is(eim_IMAGE_ID)) {
    throw ert_Error(
        "operator>>( const char* fileA, epi_CommonDCR& commonDCRA )file "
        "represents an unhandled object '%s'",
        object.pid().nameE);
  }
  const eim_ImagePtr image(dynamic_cast<eim_Image&>(object));
  return image >> commonDCRA;
}

// Assigning to a byte image does the conversion to grey. As the result has no chroma, the pointer
// form also removes the carrier's chroma image.
void epi_setMainByteImage(epi_CommonDCR& commonDCRA, const eim_Image& imageA) {
  eim_ImagePtr grey;
  grey.create(ebs_classOf<eim_BYTE_IMAGE_ID>());
  *grey = imageA;
  grey >> commonDCRA;
}

void epi_setMainByteImage(epi_CommonDCR& commonDCRA,
                          const eim_ImagePtr& imagePtrA) {
  // Null is passed on as well, so the pointer form reports it and the dereference in the last line
  // is never reached with a null pointer.
  if (imagePtrA.isNull() || imagePtrA->is(eim_BYTE_IMAGE_ID)) {
    imagePtrA >> commonDCRA;
    return;
  }
  epi_setMainByteImage(commonDCRA, *imagePtrA);
}

// ---- Pre-cues

namespace {

// The object under idA, made to be exactly of class IdA.
template <class T, uint32 IdA>
T& holding(epi_CommonDCR& carrierA, uint32 idA) {
  // T and IdA must name the same class, otherwise the reference cast throws. An object of that
  // class already present is returned with its old contents, for the caller to overwrite.
  return dynamic_cast<T&>(carrierA.set(idA, ebs_classOf<IdA>()));
}

}  // namespace

epi_CommonDCR& operator>>(const evc_PreCue& preCueA,
                          epi_CommonDCR& commonDCRA) {
  // Checked before anything is stored. A carrier converted by convertPreCueIntoDetection holds a
  // main byte image, so it takes no further pre-cue until that entry is removed.
  if (commonDCRA.contains(epi_MAIN_BYTE_IMAGE)) {
    throw ert_Error(
        "%s:\nRegular image and pre-cue conflict.\nA pre cue can only be "
        "externally assigned when data carrier contains no image.",
        "epi_CommonDCR& operator>>( const evc_PreCue& preCueA, epi_CommonDCR& "
        "commonDCRA )");
  }
  commonDCRA.set(epi_PRE_CUE, preCueA);
  return commonDCRA;
}

// Works directly on the carrier's entries, one part after the other, so a getter that throws
// leaves the parts before it already replaced. The toolkit copy of the graph is not updated here.
void epi_CommonDCR::setMainImageGraph(const evc_PreCue& preCueA) {
  if (preCueA.hasByteImage()) {
    preCueA.getByteImage(
        holding<eim_ByteImage, eim_BYTE_IMAGE_ID>(*this, epi_MAIN_BYTE_IMAGE));
  } else {
    remove(epi_MAIN_BYTE_IMAGE);
  }
  if (preCueA.hasUVByteImage()) {
    preCueA.getUVByteImage(holding<eim_UVByteImage, eim_UV_BYTE_IMAGE_ID>(
        *this, epi_MAIN_UV_IMAGE));
  } else {
    remove(epi_MAIN_UV_IMAGE);
  }
  if (preCueA.hasGraph()) {
    preCueA.getGraph(holding<egp_SpatialGraph, egp_SPATIAL_GRAPH_ID>(
        *this, epi_MAIN_SPATIAL_GRAPH));
  } else {
    remove(epi_MAIN_SPATIAL_GRAPH);
  }
}

bool epi_CommonDCR::convertPreCueIntoDetection() {
  const int32 key = toKey(epi_PRE_CUE);
  // The key is tested first because objectRef needs an existing entry. A slot without an object
  // counts as no pre-cue, while an object of another class is an error below.
  if (!entriesE->contains(key) || entriesE->objectRef(key).empty())
    return false;
  // Held here, so the pre-cue outlives the entry set it came from.
  const ebs_ObjectPtr held = entriesE->objectRef(key).ptr();
  const evc_PreCue* preCue = held->is(evc_PRE_CUE_ID)
                                 ? dynamic_cast<const evc_PreCue*>(held.ptr())
                                 : nullptr;
  if (preCue == nullptr) {
    throw ert_Error("%s:\ninvalid pre cue object '%s'",
                    "bool epi_CommonDCR::convertPreCueIntoDetection()",
                    held->pid().nameE);
  }
  // Everything is gathered in a separate carrier, so an exception from a getter leaves this one
  // alone. Byte image and graph are fetched without asking whether they exist, as a detection
  // needs both; only the chroma is optional.
  epi_CommonDCR staged;
  preCue->getByteImage(
      holding<eim_ByteImage, eim_BYTE_IMAGE_ID>(staged, epi_MAIN_BYTE_IMAGE));
  egp_SpatialGraph& graph = holding<egp_SpatialGraph, egp_SPATIAL_GRAPH_ID>(
      staged, epi_MAIN_SPATIAL_GRAPH);
  preCue->getGraph(graph);
  // Stores a copy, so the toolkit graph and the main graph are separate objects. It has to follow
  // getGraph, or an empty graph would be copied.
  staged.set(epi_TOOLKIT_GRAPH, graph);
  if (preCue->hasUVByteImage()) {
    preCue->getUVByteImage(holding<eim_UVByteImage, eim_UV_BYTE_IMAGE_ID>(
        staged, epi_MAIN_UV_IMAGE));
  }
  // Only this carrier moves to the new set; others that shared the old one keep it, pre-cue
  // included. The status of the staged carrier is not taken over.
  entriesE = staged.entriesE;
  ready(true);
  return true;
}
