#ifndef KERNEL_COMMON_SRC_GRAPHICS_BITMAPOBJ_H_
#define KERNEL_COMMON_SRC_GRAPHICS_BITMAPOBJ_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Graphics/Bitmap.h"

// A bitmap that is a kernel object: created by class id, compared and
// streamed. In object streams it carries the class header before the
// bitmap's object form; in an image-file stream it is a plain image file.
class egr_BitmapObj : public ebs_Object, public egr_Bitmap {
 public:
  egr_BitmapObj() {}
  egr_BitmapObj(const egr_BitmapObj& objA)
      : ert_RefCounter(), ebs_Object(), egr_Bitmap(objA) {}
  explicit egr_BitmapObj(const egr_Bitmap& bitmapA) : egr_Bitmap(bitmapA) {}
  ~egr_BitmapObj() override {}

  virtual egr_BitmapObj& operator=(const egr_BitmapObj& objA);
  egr_BitmapObj& operator=(const egr_Bitmap& bitmapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  using egr_Bitmap::operator==;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { egr_Bitmap::free(); }
  using egr_Bitmap::read;
  using egr_Bitmap::write;
};

#endif  // KERNEL_COMMON_SRC_GRAPHICS_BITMAPOBJ_H_
