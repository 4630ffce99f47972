/*
 * Joins the kernel object interface to the pixel buffer: assignment, comparison and streaming
 * check or handle the class part first and leave the pixels to egr_Bitmap. For object stream kinds
 * the class header goes before the bitmap's own form, and read takes the two in the same order.
 */
#include "Kernel/common/src/Graphics/BitmapObj.h"

#include "Kernel/common/src/Graphics/ClassRegistry.h"

namespace {

// The stream kinds whose bitmap form follows a kernel object header.
bool objectKind(esm_IOType kindA) {
  return kindA == esm_IO_ASCII || kindA == esm_IO_BINARY ||
         kindA == esm_IO_BINARY2;
}

}  // namespace

egr_BitmapObj& egr_BitmapObj::operator=(const egr_BitmapObj& objA) {
  egr_Bitmap::operator=(objA);
  return *this;
}

egr_BitmapObj& egr_BitmapObj::operator=(const egr_Bitmap& bitmapA) {
  egr_Bitmap::operator=(bitmapA);
  return *this;
}

ebs_Object& egr_BitmapObj::operator=(const ebs_Object& objectA) {
  // The class id is checked first, then the C++ type; if either fails, control falls through to
  // the throw and this object is unchanged.
  if (objectA.is(pid())) {
    if (auto* o = dynamic_cast<const egr_BitmapObj*>(&objectA)) {
      return operator=(*o);
    }
  }
  throwCannotConvert(
      "ebs_Object& egr_BitmapObj::operator=( const ebs_Object& objectA ) : "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

bool egr_BitmapObj::operator==(const ebs_Object& objectA) const {
  if (!objectA.is(pid())) return false;
  auto* o = dynamic_cast<const egr_BitmapObj*>(&objectA);
  return o != nullptr && egr_Bitmap::operator==(*o);
}

const ebs_ClassId& egr_BitmapObj::pid() const {
  return ebs_classOf<egr_BITMAP_OBJ_ID>();
}

esm_OutStream& egr_BitmapObj::write(esm_OutStream& outA) const {
  if (objectKind(outA.ioType())) ebs_Object::write(outA);
  return egr_Bitmap::write(outA);
}

esm_InStream& egr_BitmapObj::read(esm_InStream& inA) {
  if (objectKind(inA.ioType())) readChecked(inA);
  return egr_Bitmap::read(inA);
}
