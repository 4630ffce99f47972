/*
 * Builds and maintains an image pyramid whose levels are computed from level 0. Assignments and
 * base setters meet in setBase(), which matches the level class, sets the sizes, installs the base
 * and calls create(). Arithmetic goes through combine(), which changes level 0 and then calls
 * create() too. Level pointers can be null after a depth change, so baseImage() and level() fill
 * an entry on first use, even from const methods. Pixels written through image(i) do not reach the
 * other levels until create() runs.
 */
#include "Kernel/common/src/Image/PyramidalImage.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// The rounded mean of a 2 x 2 block, halves upward.
unsigned char mean(int32 aA, int32 bA, int32 cA, int32 dA) {
  // The sum is taken in int32, so four bytes cannot overflow it: 255 four times gives 1022 >> 2 =
  // 255, and 1, 2, 3, 4 gives 12 >> 2 = 3.
  return static_cast<unsigned char>((aA + bA + cA + dA + 2) >> 2);
}
unsigned char mean4(unsigned char aA, unsigned char bA, unsigned char cA,
                    unsigned char dA) {
  return mean(aA, bA, cA, dA);
}
// Colour pixels channel by channel.
ebs_RGBByte mean4(const ebs_RGBByte& aA, const ebs_RGBByte& bA,
                  const ebs_RGBByte& cA, const ebs_RGBByte& dA) {
  return ebs_RGBByte(mean(aA.rE, bA.rE, cA.rE, dA.rE),
                     mean(aA.gE, bA.gE, cA.gE, dA.gE),
                     mean(aA.bE, bA.bE, cA.bE, dA.bE));
}

// Rows [firstA, firstA + countA) of a level from rows 2 * firstA onward of
// the level before.
template <class Image>
void reduceRows(const eim_Image& srcA, eim_Image& dstA, int32 firstA,
                int32 countA) {
  // The casts are unchecked; create() must have given both levels the class that Image names.
  const Image& src = static_cast<const Image&>(srcA);
  Image& dst = static_cast<Image&>(dstA);
  for (int32 y = firstA; y < firstA + countA; ++y) {
    // The row offset is computed in 64 bits because 2 * y * width can exceed int32 for large
    // images.
    const auto* a = src.pixels() + 2 * int64(y) * src.widthE;
    const auto* b = a + src.widthE;
    auto* out = dst.pixels() + int64(y) * dst.widthE;
    for (int32 x = 0; x < dst.widthE; ++x) {
      out[x] = mean4(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]);
    }
  }
}

}  // namespace

eim_PyramidalImage::eim_PyramidalImage()
    : levelClassE(ebs_classOf<eim_BYTE_IMAGE_ID>()) {
  // Level 0 exists from construction on, so that width(), height() and the assignments used by the
  // other constructors have a base to work on.
  levelsE.shrinkE = true;
  levelsE.size(1, false);
  levelsE[0].create(levelClassE);
}

eim_PyramidalImage::eim_PyramidalImage(const ebs_ClassId& levelClassA)
    : eim_PyramidalImage() {
  levelClassE = levelClassA;
  levelsE[0].create(levelClassE);
}

eim_PyramidalImage::eim_PyramidalImage(const eim_PyramidalImage& imageA)
    : eim_PyramidalImage() {
  // Takes the depth and the base of imageA and computes the levels anew instead of copying them.
  operator=(imageA);
}

eim_PyramidalImage::eim_PyramidalImage(const eim_Image& imageA)
    : eim_PyramidalImage() {
  operator=(imageA);
}

eim_PyramidalImage::eim_PyramidalImage(const ebs_Object& objectA)
    : eim_PyramidalImage() {
  eim_Image::operator=(objectA);
}

const ebs_ClassId& eim_PyramidalImage::pid() const {
  return ebs_classOf<eim_PYRAMIDAL_IMAGE_ID>();
}

void eim_PyramidalImage::depth(int32 depthA) {
  if (depthA == depth()) return;
  if (depthA <= 0) {
    throw ert_RangeError(
        "void eim_PyramidalImage::depth( int32 depthA ): depthA = %i must be "
        "higher than 0",
        depthA);
  }
  // This flag is also what shrink() reports, so changing the depth changes that answer too.
  levelsE.shrinkE = false;
  levelsE.size(depthA, false);
}

const eim_Image& eim_PyramidalImage::baseImage() const {
  eim_ImagePtr& base = levelsE[0];
  if (base.isNull()) base.create(levelClassE);
  return *base;
}

// Does not check indexA; the public image() methods do that first. The new image follows the class
// of the actual base, which baseImage() creates from levelClassE if it is missing too.
eim_Image& eim_PyramidalImage::level(int32 indexA) const {
  eim_ImagePtr& entry = levelsE[indexA];
  if (entry.isNull()) entry.create(baseImage().pid());
  return *entry;
}

const eim_Image& eim_PyramidalImage::image(int32 indexA) const {
  if (indexA < 0 || indexA >= depth()) {
    throw ert_RangeError(
        "const eim_Image& eim_PyramidalImage::image( int32 indexA ) const: "
        "indexA = %i is out of range [ 0, %i ]",
        indexA, depth() - 1);
  }
  return level(indexA);
}

eim_Image& eim_PyramidalImage::image(int32 indexA) {
  if (indexA < 0 || indexA >= depth()) {
    throw ert_RangeError(
        "eim_Image& eim_PyramidalImage::image( int32 indexA ): indexA = %i is "
        "out of range [ 0, %i ]",
        indexA, depth() - 1);
  }
  return level(indexA);
}

void eim_PyramidalImage::imagePid(const ebs_ClassId& classA) {
  // With an unchanged class the levels keep their images and pixels; otherwise all of them are
  // replaced by new ones.
  if (classA.idE == levelClassE.idE) return;
  // The new class is checked (an image class) before anything changes.
  eim_ImagePtr first;
  first.create(classA);
  levelClassE = classA;
  levelsE[0] = first;
  for (int32 i = 1; i < depth(); ++i) levelsE[i].create(classA);
}

// Halving i times needs the low i bits of a side to be zero, so bits 0 to depth - 2 are tested.
// For depth 4, 100 fails at bit 2 (100, 50, 25); for depth 3 it passes. The whole test runs before
// the first level is resized, which is why a refusal changes nothing.
void eim_PyramidalImage::size(int32 widthA, int32 heightA) {
  for (int32 i = 0; i + 1 < depth() && i < 31; ++i) {
    if (((widthA >> i) & 1) != 0 || ((heightA >> i) & 1) != 0) {
      throw ert_RangeError(
          "void eim_PyramidalImage::size( int32 widthA, int32 heightA ): "
          "cannot allocate pyramid of depth %i from width = %i and height = "
          "%i",
          depth(), widthA, heightA);
    }
  }
  for (int32 i = 0; i < depth(); ++i) {
    // Shifting a 32-bit value by 32 or more is undefined, so levels from 31 on are given size 0
    // directly.
    level(i).size(i < 31 ? widthA >> i : 0, i < 31 ? heightA >> i : 0);
  }
}

// Common path of baseImage() and baseImagePtr(). shareA is null for a copy, or points to the
// pointer that level 0 is to share. The class is matched first because imagePid() replaces all
// levels with empty ones, after which the size comparison normally leads to size().
void eim_PyramidalImage::setBase(const eim_Image& imageA,
                                 const eim_ImagePtr* shareA) {
  if (imageA.pid().idE != levelClassE.idE) imagePid(imageA.pid());
  if (width() != imageA.width() || height() != imageA.height()) {
    size(imageA.width(), imageA.height());
  }
  if (shareA != nullptr) {
    // Level 0 now points to the caller's image itself, and the image that was sized above is
    // dropped from this entry.
    levelsE[0] = *shareA;
  } else {
    level(0) = imageA;
  }
  create();
}

void eim_PyramidalImage::baseImage(const eim_Image& imageA) {
  setBase(imageA, nullptr);
}

void eim_PyramidalImage::baseImagePtr(const eim_ImagePtr& imagePtrA) {
  if (imagePtrA.isNull()) {
    throw ert_Error(
        "void eim_PyramidalImage::baseImagePtr( const eim_ImagePtr& "
        "imagePtrA ): no image");
  }
  setBase(*imagePtrA, &imagePtrA);
}

// Works on strips of b = 2^(depth - 1) base rows, the smallest number that yields a whole row on
// the last level. With depth 3 and a 640 x 480 base, b is 4 and there are 120 strips; each gives 2
// rows of level 1 and then 1 row of level 2.
void eim_PyramidalImage::create() {
  const int32 d = depth();
  if (d < 2) return;
  const eim_Image& base = baseImage();
  const int32 w = base.width(), h = base.height();
  const int32 b = d - 1 < 31 ? int32(1) << (d - 1) : 0;
  const int32 strips = b > 0 ? h / b : 0;
  // An empty base leaves here, before the class check, so a pyramid may hold an empty base of a
  // class that cannot be reduced.
  if (strips == 0) return;
  const bool colour = base.is(eim_RGB_BYTE_IMAGE_ID);
  const bool lc = base.is(eim_SEGM_LC_BYTE_IMAGE_ID);
  // Refused before any level is changed; the base that was just installed stays in place.
  if (!base.is(eim_BYTE_IMAGE_ID) && !colour && !lc) {
    throw ert_Error(
        "void eim_PyramidalImage::create() : instance of baseImageL '%s' is "
        "not handled",
        base.pid().nameE);
  }
  // Every level of the base's class and of its size, whatever was done to
  // it through image(i).
  for (int32 j = 1; j < d; ++j) {
    if (levelsE[j].isNull() || levelsE[j]->pid().idE != base.pid().idE) {
      levelsE[j].create(base.pid());
    }
    eim_Image& next = *levelsE[j];
    if (next.width() != (w >> j) || next.height() != (h >> j)) {
      next.size(w >> j, h >> j);
    }
  }
  if (lc) {
    // Each level reads the finished one before it, so j has to ascend.
    for (int32 j = 1; j < d; ++j) {
      auto& next = static_cast<eim_SegmLCByteImage&>(*levelsE[j]);
      next.downsampleBy2(static_cast<const eim_SegmLCByteImage&>(*levelsE[j - 1]),
                         eim_UV_SAMPLE_FAST);
    }
    return;
  }
  // Each strip of b base rows is carried through all levels before the next
  // one, while its rows are still in the cache.
  auto reduce = colour ? reduceRows<eim_RGBByteImage> : reduceRows<eim_ByteImage>;
  for (int32 s = 0; s < strips; ++s) {
    for (int32 j = 1; j < d; ++j) {
      const int32 rows = b >> j;
      // Strip s fills rows s * rows onward of level j from twice as many rows of level j - 1,
      // which the previous step of this inner loop has just written.
      reduce(*levelsE[j - 1], *levelsE[j], s * rows, rows);
    }
  }
}

eim_Image& eim_PyramidalImage::operator=(const eim_Image& imageA) {
  // The group type decides whether the cast is valid. Another pyramid brings its depth along,
  // while any other image becomes the base at the present depth.
  if (imageA.imageGrpType() == imageGrpType()) {
    return operator=(static_cast<const eim_PyramidalImage&>(imageA));
  }
  baseImage(imageA);
  return *this;
}

eim_PyramidalImage& eim_PyramidalImage::operator=(
    const eim_PyramidalImage& imageA) {
  if (&imageA == this) return *this;
  // The depth comes first, because baseImage() checks, sizes and builds as many levels as are set
  // at that moment.
  depth(imageA.depth());
  baseImage(imageA.baseImage());
  return *this;
}

bool eim_PyramidalImage::operator==(const eim_Image& imageA) const {
  // The cast is reached only when the general comparison has returned true; the pyramid comparison
  // behind it then throws.
  if (!eim_Image::operator==(imageA)) return false;
  return operator==(static_cast<const eim_PyramidalImage&>(imageA));
}

bool eim_PyramidalImage::operator==(const eim_PyramidalImage&) const {
  throw ert_NotImplementedError(
      "bool eim_PyramidalImage::operator==( const eim_PyramidalImage& /* "
      "pyramidalImageA */ ) const: not impleneted");
}

// Applies opA in place to level 0 and rebuilds the rest, since rounded means cannot be updated by
// applying opA to each level. Of another pyramid just the base takes part, and its size is checked
// before any pixel changes; a plain image goes straight to the operator of the base.
template <class Op>
void eim_PyramidalImage::combine(const eim_Image& imageA,
                                 const char* signatureA, Op opA) {
  eim_Image& base = level(0);
  if (imageA.imageGrpType() == imageGrpType()) {
    if (imageA.width() != width() || imageA.height() != height()) {
      throw ert_RangeError("%s: images differ in size", signatureA);
    }
    opA(base, static_cast<const eim_PyramidalImage&>(imageA).baseImage());
  } else {
    opA(base, imageA);
  }
  create();
}

eim_Image& eim_PyramidalImage::operator+=(const eim_Image& imageA) {
  combine(imageA,
          "eim_Image& eim_PyramidalImage::operator+=( const eim_Image& imageA "
          ")",
          [](eim_Image& a, const eim_Image& b) { a += b; });
  return *this;
}

eim_Image& eim_PyramidalImage::operator-=(const eim_Image& imageA) {
  combine(imageA,
          "eim_Image& eim_PyramidalImage::operator-=( const eim_Image& imageA "
          ")",
          [](eim_Image& a, const eim_Image& b) { a -= b; });
  return *this;
}

eim_Image& eim_PyramidalImage::operator*=(const eim_Image& imageA) {
  combine(imageA,
          "eim_Image& eim_PyramidalImage::operator*=( const eim_Image& imageA "
          ")",
          [](eim_Image& a, const eim_Image& b) { a *= b; });
  return *this;
}

void eim_PyramidalImage::paint(const egr_Graphics& graphicsA, int32 xA,
                               int32 yA) const {
  baseImage().paint(graphicsA, xA, yA);
}

void eim_PyramidalImage::paint(const egr_Graphics& graphicsA, int32 xA,
                               int32 yA, int32 widthA, int32 heightA) const {
  baseImage().paint(graphicsA, xA, yA, widthA, heightA);
}

// levelClassE survives, so the new empty base has the class used before.
void eim_PyramidalImage::free() {
  levelsE.size(1, false);
  levelsE[0].create(levelClassE);
}

esm_OutStream& eim_PyramidalImage::write(esm_OutStream& outA) const {
  eim_Image::write(outA);
  // The class part and the version are already in the stream when either branch throws; the
  // branches differ in their message.
  ebs_Version(100).write(outA);
  if (outA.text()) {
    throw ert_NotImplementedError(
        "write(esm_OutStream& outA) not yet implemented");
  }
  throw ert_NotImplementedError(
      "write( esm_OutStream& outA ) not yet implemented");
}

esm_InStream& eim_PyramidalImage::read(esm_InStream& inA) {
  readChecked(inA);
  // The version is checked before the refusal, so a newer stream is reported as such and not as
  // unimplemented.
  ebs_Version(inA, ebs_Version(100), pid());
  if (inA.text()) {
    throw ert_NotImplementedError("read(esm_InStream& inA) not yet implemented");
  }
  throw ert_NotImplementedError("read( esm_InStream& inA ) not yet implemented");
}
