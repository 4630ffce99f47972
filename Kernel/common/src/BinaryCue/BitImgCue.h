#ifndef KERNEL_COMMON_SRC_BINARYCUE_BITIMGCUE_H_
#define KERNEL_COMMON_SRC_BINARYCUE_BITIMGCUE_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// A whole normalised face as one bit per pixel (set where the pixel is
// brighter than the mean of its square neighbourhood) with the face's
// landmark graph in the same pixel coordinates. Row y holds W = ceil(width
// / 32) words; pixel x is bit x mod 32 of word x / 32, bits beyond the
// width are 0. It has no similarity or template of its own: the bit-image
// relators compare two cues through the patch, error and search operations
// below.
//
// Stored form: short version header 1.00, "width = ", "image = " (the
// eim_IntImage in its object form), "ref graph = " (a reference, empty or a
// spatial graph); binary the int32, the image, the reference. A width that
// does not fill exactly the image's words is refused at read; stored bits
// beyond the width are cleared.
class vfh_BitImgCue : public ebs_Stored<vfh_BitImgCue, vfh_BIT_IMG_CUE_ID, evc_Cue> {
 public:
  int32 widthE = 0;
  eim_IntImage imageE;
  ebs_ObjectRef refGraphE;

  vfh_BitImgCue() {}
  vfh_BitImgCue(const vfh_BitImgCue& cueA) : ert_RefCounter(), ebs_Stored() { operator=(cueA); }
  explicit vfh_BitImgCue(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_BitImgCue() override {}
  using ebs_Stored::operator=;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_BIT_IMG_CUE_ID);
  }
  virtual vfh_BitImgCue& operator=(const vfh_BitImgCue& cueA);
  void free() override {}

  // Words per row (W) and rows (H) of the bit image.
  int32 words() const { return imageE.widthE; }
  int32 height() const { return imageE.heightE; }
  const uint32* row(int32 yA) const {
    return reinterpret_cast<const uint32*>(imageE.pixels()) + static_cast<int64>(yA) * imageE.widthE;
  }

  // Bit (x, y) set exactly when value(x, y) * (2r + 1)^2 exceeds the sum of
  // the window of radius r around it, pixels outside the image counting 0.
  // A negative radius throws with the cue unchanged; the reference graph is
  // kept.
  void create(const eim_ByteImage& imageA, int32 radiusA);
  // width x H bytes: 255 for a set bit, else 0.
  void exportIt(eim_ByteImage& imageA) const;
  // The 32 x 32 patch at (xA, yA) in 32 words (word r: row yA + r, pixel
  // xA + i in bit i), respectively the 16 x 16 patch in 8 words (word k:
  // rows yA + 2k and yA + 2k + 1 in the low and high halves). Positions
  // beyond H - p (tested first) or beyond 32W - p throw.
  void getPatch32(int32 xA, int32 yA, uint32* arrA) const;
  void getPatch16(int32 xA, int32 yA, uint32* arrA) const;
  // Differing bits between a patch and this cue's patch at (xA, yA).
  uint32 err32(int32 xA, int32 yA, const uint32* patchA) const;
  uint32 err16(int32 xA, int32 yA, const uint32* patchA) const;
  // The position of the smallest error over wA columns and hA rows from
  // (xA, yA), row by row, the first of equal errors; a negative start is
  // clamped to 0 and the window sized from there. Returns the error, or
  // 4294967295 with xBestA, yBestA untouched when no position fits.
  uint32 bestPos32(int32 xA, int32 yA, int32 wA, int32 hA, const uint32* patchA, int32& xBestA,
                   int32& yBestA) const;
  uint32 bestPos16(int32 xA, int32 yA, int32 wA, int32 hA, const uint32* patchA, int32& xBestA,
                   int32& yBestA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  template <int P>
  uint32 bestPos(int32 xA, int32 yA, int32 wA, int32 hA, const uint32* patchA, int32& xBestA,
                 int32& yBestA) const;
};

#endif  // KERNEL_COMMON_SRC_BINARYCUE_BITIMGCUE_H_
