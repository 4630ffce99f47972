/*
 * Supplies the defaults of the abstract image class. Most operations simply throw an error that
 * names a class, so a concrete image overrides just what it can do. The bodies that do work are
 * thin: assignment and comparison from a general object narrow it to an image and dispatch to the
 * typed virtual, and two paint forms unpack their arguments for the numeric ones.
 */
#include "Kernel/common/src/Image/Image.h"

#include "Kernel/common/src/Runtime/Error.h"

ebs_Object& eim_Image::operator=(const ebs_Object& objectA) {
  // Both the class id and the C++ type must say image; if either fails, control falls through to
  // the throw. The inner call is virtual, so a derived class's typed assignment does the actual
  // copying.
  if (objectA.is(eim_IMAGE_ID)) {
    if (auto* image = dynamic_cast<const eim_Image*>(&objectA)) {
      return operator=(*image);
    }
  }
  throwCannotConvert(
      "ebs_Object& eim_Image::operator=( const ebs_Object& objectA ): cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

bool eim_Image::operator==(const ebs_Object& objectA) const {
  // The qualified call keeps the base comparison from dispatching back into this override. The
  // last call is left unqualified so that a derived class's pixel comparison runs.
  if (!ebs_Object::operator==(objectA)) return false;
  auto* image = dynamic_cast<const eim_Image*>(&objectA);
  return image != nullptr && operator==(*image);
}

const ebs_ClassId& eim_Image::pid() const {
  return ebs_classOf<eim_IMAGE_ID>();
}

eim_Image& eim_Image::operator=(const eim_Image&) { return *this; }

bool eim_Image::operator==(const eim_Image& imageA) const {
  // Compares neither sides nor pixels. eim_PixelImage evaluates this first, because its cast of
  // the other image to Self is valid only when the types agree.
  return imageType() == imageA.imageType();
}

// className() goes through the virtual pid(), so the text names the concrete class of the object
// even though the throw sits in the base. The other defaults that use it work the same way.
eim_Image& eim_Image::operator+=(const eim_Image&) {
  throw ert_NotImplementedError(
      "operator+=( const eim_Image& ) not implemented for '%s'", className());
}

eim_Image& eim_Image::operator-=(const eim_Image&) {
  throw ert_NotImplementedError(
      "operator-=( const eim_Image& ) not implemented for '%s'", className());
}

eim_Image& eim_Image::operator*=(const eim_Image&) {
  throw ert_NotImplementedError(
      "operator*=( const eim_Image& ) not implemented for '%s'", className());
}

void eim_Image::paint(const egr_Graphics&, int32, int32) const {
  throw ert_NotImplementedError(
      "eim_Image::paint( const egr_Graphics& graphicsA, int32, int32 ) not "
      "implemented for '%s'",
      className());
}

void eim_Image::paint(const egr_Graphics& graphicsA,
                      const ets_Int2DVec& vecA) const {
  // A virtual call: a class that overrides just the int32 form gets its own painting here too,
  // provided it leaves this overload alone.
  paint(graphicsA, vecA.xE, vecA.yE);
}

void eim_Image::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  throw ert_NotImplementedError(
      "eim_Image::paint( const egr_Graphics& graphicsA, int32, int32,int32, "
      "int32 ) not implemented for '%s'",
      className());
}

void eim_Image::paint(const egr_Graphics& graphicsA,
                      const ets_IntRect& rectA) const {
  // Turns corners into position and size: (2, 3)-(10, 7) paints at (2, 3) with 8 x 4. An inverted
  // rectangle is not caught here and passes on negative sizes.
  paint(graphicsA, rectA.vecMinE.xE, rectA.vecMinE.yE,
        rectA.vecMaxE.xE - rectA.vecMinE.xE,
        rectA.vecMaxE.yE - rectA.vecMinE.yE);
}

egr_Bitmap& eim_Image::convertTo(egr_Bitmap&) const {
  throw ert_NotImplementedError(
      "egr_Bitmap& eim_Image::convertTo( egr_Bitmap& bitmapA ) const: not "
      "implemented for '%s'",
      className());
}

ets_IntRect eim_Image::rescale(const eim_Image& imageA, int32, int32) {
  // Throws ert_Error where the neighbouring defaults throw ert_NotImplementedError, which matters
  // to callers that tell the two apart.
  throw ert_Error(
      "rescale( const eim_Image&, int32, int32 ) not implementd for '%s'",
      imageA.pid().nameE);
}

ets_IntRect eim_Image::rescale(const eim_Image& imageA, const ets_IntRect&,
                               int32, int32) {
  throw ert_Error(
      "rescale( const eim_Image&, const ets_IntRect&, int32, int32 ) not "
      "implementd for '%s'",
      imageA.pid().nameE);
}

void eim_Image::copy(const eim_Image&, const ets_IntRect&) {
  throw ert_NotImplementedError(
      "copy( const eim_Image&, const ets_IntRect& ) not implemented for '%s'",
      className());
}

void eim_Image::copy(int32, int32, const eim_Image&) {
  throw ert_NotImplementedError(
      "copy( int32, int32, const eim_Image& ) not implemented for '%s'",
      className());
}

// Unlike the vector form of paint, this does not forward to the int32 overload. A class that
// implements copy by coordinates must override this one as well, or callers passing a vector still
// get the error.
void eim_Image::copy(const ets_Int2DVec&, const eim_Image&) {
  throw ert_NotImplementedError(
      "copy( const ets_Int2DVec&, const eim_Image& ) not implemented for '%s'",
      className());
}

void eim_Image::copy(int32, int32, const eim_Image&, const ets_IntRect&) {
  throw ert_NotImplementedError(
      "copy( int32, int32, const eim_Image&, const ets_IntRect& ) not "
      "implemented for '%s'",
      className());
}

void eim_Image::copy(const ets_Int2DVec&, const eim_Image&,
                     const ets_IntRect&) {
  throw ert_NotImplementedError(
      "copy( const ets_Int2DVec&, const eim_Image&, const ets_IntRect& ) not "
      "implemented for '%s'",
      className());
}

void eim_Image::rotate(const eim_Image&, float, int32, int32) {
  throw ert_NotImplementedError(
      "rotate( const eim_Image&, float, int32, int32 ) not implemented for "
      "'%s'",
      className());
}

// Stands alone like the vector forms of copy: overriding the int32 centre form does not enable it.
void eim_Image::rotate(const eim_Image&, float, const ets_Int2DVec&) {
  throw ert_NotImplementedError(
      "rotate( const eim_Image&, float, const ets_Int2DVec& ) not implemented "
      "for '%s'",
      className());
}

eim_Image& eim_Image::warp(const eim_Image&, const ets_Float2DAlt&, int32,
                           int32) {
  throw ert_NotImplementedError(
      "eim_Image::warp( const eim_Image&, const ets_Float2Alt&, int32, int32 ) "
      "not implemented for %s",
      className());
}

void eim_Image::mirrorX() {
  throw ert_NotImplementedError("mirrorX() not implemented for '%s'",
                                className());
}

void eim_Image::mirrorY() {
  throw ert_NotImplementedError("mirrorY() not implemented for '%s'",
                                className());
}

ets_IntRect eim_Image::boundingBox() const {
  // The max corner is one past the last pixel: 640 x 480 gives (640, 480), while the last pixel is
  // (639, 479). The sides come from the virtual width() and height(), so composite images are
  // covered too.
  return ets_IntRect(0, 0, width(), height());
}
