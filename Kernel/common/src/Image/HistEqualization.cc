/*
 * Equalises byte images: grey levels are counted into 256 bins, the running sum of the counts
 * becomes a lookup table, and the pixels are sent through that table. Each public equalize hands
 * equalizeWith a callable that picks the matching histogram overload; equalizeWith then checks the
 * types, copies the input, sizes the output, counts and maps. The two region forms branch off
 * earlier when the region has no area and copy the image instead. The object holds no settings, so
 * its stored form is only the class header and a version.
 */
#include "Kernel/common/src/Image/HistEqualization.h"

#include <algorithm>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// The region of a histogram: the max corner clipped to the last column and
// row, then the min corner to 0 (in this order).
ets_IntRect clipped(ets_IntRect rectA, int32 widthA, int32 heightA) {
  // A 3 x 3 image with (0, 0)-(3, 3) gives (0, 0)-(2, 2), so half-open loops visit columns and
  // rows 0 and 1. A region beyond the image comes out inverted: (10, 10)-(20, 20) becomes min 10,
  // max 2, which the callers must treat as empty.
  if (rectA.vecMaxE.xE >= widthA) rectA.vecMaxE.xE = widthA - 1;
  if (rectA.vecMaxE.yE >= heightA) rectA.vecMaxE.yE = heightA - 1;
  if (rectA.vecMinE.xE < 0) rectA.vecMinE.xE = 0;
  if (rectA.vecMinE.yE < 0) rectA.vecMinE.yE = 0;
  return rectA;
}

// Sizes as well as clears, so callers may pass an array of any size, and counts start afresh
// instead of adding to earlier ones.
void zeros(ebs_IntArr& histA) {
  histA.size(256, false);
  histA.init(0);
}

}  // namespace

const ebs_ClassId& eim_HistEqualization::pid() const {
  return ebs_classOf<eim_HIST_EQUALIZATION_ID>();
}

ebs_Object& eim_HistEqualization::operator=(const ebs_Object& objectA) {
  if (objectA.is(eim_HIST_EQUALIZATION_ID)) return *this;
  throwCannotConvert(
      "ebs_Object& eim_HistEqualization::operator=( const ebs_Object& objectA "
      ") : cannot convert class '%s&' into '%s&'",
      objectA);
}

void eim_HistEqualization::histogram(const eim_ByteImage& imageA,
                                     ebs_IntArr& histA) const {
  zeros(histA);
  const unsigned char* p = imageA.pixels();
  int32* h = histA.arrPtrE;
  // An unsigned char index stays within 0 .. 255, so the 256 bins need no range check.
  for (int32 i = 0; i < imageA.sizeE; ++i) ++h[p[i]];
}

void eim_HistEqualization::histogram(const eim_ByteImage& imageA,
                                     const ets_IntRect& rectA,
                                     ebs_IntArr& histA) const {
  const ets_IntRect rect = clipped(rectA, imageA.widthE, imageA.heightE);
  // Has to precede the section copy: an inverted rectangle such as min 10, max 2 would ask for a
  // section of width -8.
  if (rect.vecMaxE.xE <= rect.vecMinE.xE || rect.vecMaxE.yE <= rect.vecMinE.yE) {
    zeros(histA);  // nothing of the image inside
    return;
  }
  // The section holds its pixels in one block, so the whole-image overload can count it with a
  // single linear loop.
  eim_ByteImage section;
  section.copy(imageA, rect);
  histogram(section, histA);
}

void eim_HistEqualization::histogram(const eim_ByteImage& imageA,
                                     const ets_FloatPolygon& polygonA,
                                     ebs_IntArr& histA) const {
  zeros(histA);
  const ets_IntRect rect = clipped(ets_IntRect(polygonA.boundingBox()),
                                   imageA.widthE, imageA.heightE);
  int32* h = histA.arrPtrE;
  for (int32 y = rect.vecMinE.yE; y < rect.vecMaxE.yE; ++y) {
    const unsigned char* row = imageA.pixels() + int64(y) * imageA.widthE;
    for (int32 x = rect.vecMinE.xE; x < rect.vecMaxE.xE; ++x) {
      // The bounding box only limits the scan; this test decides. A pixel counts by its integer
      // position, not by its area, so a polygon from (1.2, 1.2) to (1.8, 1.8) counts nothing.
      if (polygonA.contains(static_cast<float>(x), static_cast<float>(y))) {
        ++h[row[x]];
      }
    }
  }
}

void eim_HistEqualization::equalizeHisto(const eim_ByteImage& inA,
                                         const ebs_IntArr& histA,
                                         eim_ByteImage& outA) const {
  int64 total = 0;
  for (int32 v = 0; v < 256; ++v) total += histA.arrPtrE[v];
  // Stays all zero when nothing was counted, which also skips the division by a total of 0.
  unsigned char map[256] = {};
  if (total >= 1) {
    // 64 bits because of the factor 255: 10,000,000 counted pixels already give 2,550,000,000,
    // more than an int32 holds.
    int64 running = 0;
    for (int32 v = 0; v < 256; ++v) {
      running += histA.arrPtrE[v];
      // One count each at 10, 20, 30 and 40 gives 63, 127, 191 and 255. A level that was not
      // counted takes the value of the next lower counted one, so 25 maps to 127, and levels below
      // the first counted one map to 0. The sum ends at total, so the highest value is 255 and
      // fits a byte.
      map[v] = static_cast<unsigned char>(255 * running / total);
    }
  }
  const unsigned char* in = inA.pixels();
  unsigned char* out = outA.pixels();
  for (int32 i = 0; i < inA.sizeE; ++i) out[i] = map[in[i]];
}

namespace {

// Both images byte images, else the type of the first that is not.
void checkTypes(const eim_Image& inA, const eim_Image& outA,
                const char* signatureA) {
  for (const eim_Image* image : {&inA, &outA}) {
    if (image->imageType() != eim_BYTE_IMAGE) {
      throw ert_Error("%s: image type \"%s\" not supported", signatureA,
                      ebs_string(image->imageType()).cStr());
    }
  }
}

}  // namespace

template <class Count>
void eim_HistEqualization::equalizeWith(const eim_Image& inA, eim_Image& outA,
                                        const char* signatureA,
                                        Count countA) const {
  // Must come first: the cast of outA at the end relies on it, and a throw here leaves the output
  // as it was.
  checkTypes(inA, outA, signatureA);
  // A copy, so that the input and the output may be the same image.
  const eim_ByteImage source(inA);
  // equalizeHisto writes as many pixels as the source has without looking at the output's size, so
  // the sides must agree by then. An image equalised in place already has them.
  if (&inA != &outA) outA.size(inA.width(), inA.height());
  ebs_IntArr hist;
  countA(source, hist);
  equalizeHisto(source, hist, static_cast<eim_ByteImage&>(outA));
}

void eim_HistEqualization::equalize(const eim_Image& inA,
                                    eim_Image& outA) const {
  equalizeWith(inA, outA,
               "eim_HistEqualization::equalize( const eim_Image&, eim_Image& )",
               [this](const eim_ByteImage& a, ebs_IntArr& h) { histogram(a, h); });
}

void eim_HistEqualization::equalize(const eim_Image& inA,
                                    const ets_IntRect& rectA,
                                    eim_Image& outA) const {
  static const char* const kSig =
      "eim_HistEqualization::equalize( const eim_Image&, const ets_IntRect&, "
      "eim_Image& )";
  // Only a rectangle without area ends here, for example (1, 1)-(1, 3). One that has an area but
  // lies outside the image goes on and turns the output black. This path bypasses equalizeWith and
  // so needs its own type check.
  if (ets_zero(rectA)) {
    checkTypes(inA, outA, kSig);
    outA = inA;
    return;
  }
  equalizeWith(inA, outA, kSig, [&](const eim_ByteImage& a, ebs_IntArr& h) {
    histogram(a, rectA, h);
  });
}

void eim_HistEqualization::equalize(const eim_Image& inA,
                                    const ets_FloatPolygon& polygonA,
                                    eim_Image& outA) const {
  static const char* const kSig =
      "eim_HistEqualization::equalize( const eim_Image&, const "
      "ets_FloatPolygon&, eim_Image& )";
  // As with the rectangle, an area of exactly 0 means copy, while a polygon with an area that
  // contains no pixel position goes on to the all-zero table.
  if (polygonA.area() == 0.0f) {
    checkTypes(inA, outA, kSig);
    outA = inA;
    return;
  }
  equalizeWith(inA, outA, kSig, [&](const eim_ByteImage& a, ebs_IntArr& h) {
    histogram(a, polygonA, h);
  });
}

bool eim_HistEqualization::supports(const ebs_ClassId& inA,
                                    const ebs_ClassId& outA) const {
  return inA.is(eim_BYTE_IMAGE_ID) && outA.is(eim_BYTE_IMAGE_ID);
}

esm_OutStream& eim_HistEqualization::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_Version(100).write(outA);
  return outA;
}

esm_InStream& eim_HistEqualization::read(esm_InStream& inA) {
  readChecked(inA);
  // The temporary is made for its constructor, which takes the version from the stream; it follows
  // the class header, in the order write puts them out.
  ebs_Version(inA, ebs_Version(100), pid());
  return inA;
}
