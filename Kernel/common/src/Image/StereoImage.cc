/*
 * Treats two component images as one by passing operations on to both. Access goes through
 * leftImagePtr and rightImagePtr, which create a missing component from componentTypeE, so that
 * field decides what a released or untouched side becomes. Assignment and arithmetic pair left
 * with left and right with right, and the work itself is done by the component classes. Reading
 * replaces both components and takes the component type from what was stored.
 */
#include "Kernel/common/src/Image/StereoImage.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Stereo images read inside stereo images: bounded, so a stream of nested
// headers cannot exhaust the stack.
thread_local int32 nestingG = 0;
// Four reads may be active at once on a thread; the fifth is refused.
const int32 kMaxNesting = 4;

// Counts one level of read for as long as it lives, so the count also drops when a nested load
// throws.
class NestingGuard {
 public:
  NestingGuard() {
    // The test comes before the increment because the destructor does not run for an object whose
    // constructor threw; counting first would leave the level raised for good.
    if (nestingG >= kMaxNesting) {
      throw ert_Error(
          "esm_InStream& eim_StereoImage::read( esm_InStream& inA ): stereo "
          "images nested more than %i deep",
          kMaxNesting);
    }
    ++nestingG;
  }
  ~NestingGuard() { --nestingG; }
};

}  // namespace

eim_StereoImage::eim_StereoImage() : componentTypeE(eim_BYTE_IMAGE) {}

// Subtracting 512 strips the stereo bit: 0x209 becomes component type 9, while 6 is stored as it
// is.
eim_StereoImage::eim_StereoImage(eim_ImageType typeA)
    : componentTypeE(typeA >= 513 && typeA <= 1023
                         ? static_cast<eim_ImageType>(typeA - 512)
                         : typeA) {}

eim_StereoImage::eim_StereoImage(const eim_StereoImage& imageA)
    : eim_StereoImage() {
  operator=(imageA);
}

eim_StereoImage::eim_StereoImage(const ebs_Object& objectA)
    : eim_StereoImage() {
  eim_Image::operator=(objectA);
}

const ebs_ClassId& eim_StereoImage::pid() const {
  return ebs_classOf<eim_STEREO_IMAGE_ID>();
}

// Although const, this may fill the mutable pointer, so even a query such as width() can create
// the left image.
const eim_ImagePtr& eim_StereoImage::leftImagePtr() const {
  if (leftImageE.isNull()) leftImageE.create(componentTypeE);
  return leftImageE;
}

const eim_ImagePtr& eim_StereoImage::rightImagePtr() const {
  if (rightImageE.isNull()) rightImageE.create(componentTypeE);
  return rightImageE;
}

const eim_ImagePtr& eim_StereoImage::imagePtr(
    eim_StereoComponent componentA) const {
  return componentA == eim_LEFT_IMAGE ? leftImagePtr() : rightImagePtr();
}

// The same type returns early and keeps the pixels. Another type drops them without conversion,
// and new components appear on the next access.
void eim_StereoImage::imageSubType(eim_ImageType typeA) {
  if (typeA == componentTypeE) return;
  leftImageE.free();
  rightImageE.free();
  componentTypeE = typeA;
}

// Component type 6 is reported as 0x206. A component that is itself in the stereo range has no
// combined code and gives the general one.
eim_ImageType eim_StereoImage::imageType() const {
  return componentTypeE < 0x200
             ? static_cast<eim_ImageType>(componentTypeE + 0x200)
             : eim_STEREO_IMAGE;
}

eim_Image& eim_StereoImage::operator=(const eim_Image& imageA) {
  // Compares the group and not the exact type, so pairs with different component types can be
  // assigned; it also makes the cast below valid.
  if (imageA.imageGrpType() != imageGrpType()) {
    throw ert_Error(
        "operator=( const eim_Image& ) cannot copy image of type '%s'into "
        "StereoImage",
        ebs_string(imageA.imageType()).cStr());
  }
  return operator=(static_cast<const eim_StereoImage&>(imageA));
}

eim_StereoImage& eim_StereoImage::operator=(const eim_StereoImage& imageA) {
  // Self-assignment has nothing to do, so the components are not assigned to themselves.
  if (&imageA == this) return *this;
  *leftImagePtr() = *imageA.leftImagePtr();
  *rightImagePtr() = *imageA.rightImagePtr();
  return *this;
}

bool eim_StereoImage::operator==(const eim_Image& imageA) const {
  // A difference found by the base class answers false; a match goes on to the overload that
  // throws.
  if (!eim_Image::operator==(imageA)) return false;
  return operator==(static_cast<const eim_StereoImage&>(imageA));
}

bool eim_StereoImage::operator==(const eim_StereoImage&) const {
  throw ert_NotImplementedError(
      "bool eim_StereoImage::operator==( const eim_StereoImage& /* "
      "stereoImageA */ ) const: not impleneted");
}

// The left component is changed first, so if the right one throws, the left keeps its new values.
template <class Op>
void eim_StereoImage::combine(const eim_Image& imageA, Op opA) {
  if (imageA.imageGrpType() == imageGrpType()) {
    const auto& other = static_cast<const eim_StereoImage&>(imageA);
    opA(*leftImagePtr(), *other.leftImagePtr());
    opA(*rightImagePtr(), *other.rightImagePtr());
    return;
  }
  opA(*leftImagePtr(), imageA);
  opA(*rightImagePtr(), imageA);
}

eim_Image& eim_StereoImage::operator+=(const eim_Image& imageA) {
  combine(imageA, [](eim_Image& a, const eim_Image& b) { a += b; });
  return *this;
}

eim_Image& eim_StereoImage::operator-=(const eim_Image& imageA) {
  combine(imageA, [](eim_Image& a, const eim_Image& b) { a -= b; });
  return *this;
}

eim_Image& eim_StereoImage::operator*=(const eim_Image& imageA) {
  combine(imageA, [](eim_Image& a, const eim_Image& b) { a *= b; });
  return *this;
}

void eim_StereoImage::size(int32 widthA, int32 heightA) {
  leftImagePtr()->size(widthA, heightA);
  rightImagePtr()->size(widthA, heightA);
}

void eim_StereoImage::shrink(bool shrinkA) {
  leftImagePtr()->shrink(shrinkA);
  rightImagePtr()->shrink(shrinkA);
}

void eim_StereoImage::paint(const egr_Graphics& graphicsA, int32 xA,
                            int32 yA) const {
  const eim_Image& left = *leftImagePtr();
  left.paint(graphicsA, xA, yA);
  // With x = 10 and a left image 100 wide, the right one starts at 10 + 100 + 4 = 114.
  rightImagePtr()->paint(graphicsA, xA + left.width() + 4, yA);
}

void eim_StereoImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                            int32 widthA, int32 heightA) const {
  // Each half gives up 2 pixels to the gap: width 200 makes two images of 98, the right one at
  // offset 102. An odd width leaves its last column unused.
  const int32 half = widthA / 2;
  leftImagePtr()->paint(graphicsA, xA, yA, half - 2, heightA);
  rightImagePtr()->paint(graphicsA, xA + half + 2, yA, half - 2, heightA);
}

void eim_StereoImage::free() {
  leftImageE.free();
  rightImageE.free();
}

// The order of class header, version, left and right is the order in which read expects them.
esm_OutStream& eim_StereoImage::write(esm_OutStream& outA) const {
  eim_Image::write(outA);
  ebs_Version(100).write(outA);
  leftImagePtr()->write(outA);
  rightImagePtr()->write(outA);
  return outA;
}

esm_InStream& eim_StereoImage::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_Version(inA, ebs_Version(100), pid());
  // Must stay alive across both loads, since a nested stereo image calls this method again from
  // there.
  NestingGuard guard;
  leftImageE.load(inA);
  rightImageE.load(inA);
  const eim_Image& left = *leftImageE;
  const eim_Image& right = *rightImageE;
  // The components were created from the stream, so nothing before this point ensures that they
  // match.
  if (left.imageType() != right.imageType() || left.width() != right.width() ||
      left.height() != right.height()) {
    throw ert_Error(
        "esm_InStream& eim_StereoImage::read( esm_InStream& inA ): left and "
        "right image have different settings ");
  }
  // Set last, so a refused pair leaves the former component type in place.
  componentTypeE = left.imageType();
  return inA;
}
