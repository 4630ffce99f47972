#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_PATCH_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_PATCH_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"

class eim_ByteImage;
class eim_IntImage;
class vlf_PatchSize;

// One window placed in an image, read by the cascades through the image's
// integral tables: its size, the image's size, the tables' row length, its
// position, and three pointers (not owned) to its top-left pixel and to
// its top-left entries of the sum and squared-sum tables. The window's
// sums are sum[0], sum[width], sum[height * int width] and
// sum[width + height * int width]. Copies view the same buffers; the
// pointers are never stored, so a read or new patch has none until create
// (or its owner) sets them. Any two patches compare equal.
//
// Stored form 1.00: "width =     ", "height =    ", "img width = ",
// "img height = ", "int width = ", "x =         ", "y =         ",
// "stride =    " (binary eight int32).
class vlf_Patch : public ebs_Stored<vlf_Patch, vlf_PATCH_ID> {
 public:
  static constexpr int32 kVersion = 100;
  int32 widthE = 0;
  int32 heightE = 0;
  int32 imgWidthE = 0;
  int32 imgHeightE = 0;
  int32 intWidthE = 0;
  int32 xE = 0;
  int32 yE = 0;
  int32 strideE = 1;
  const uint8* pixelsE = nullptr;
  const uint32* sumE = nullptr;
  const uint32* sqSumE = nullptr;

  vlf_Patch() {}
  vlf_Patch(int32 widthA, int32 heightA, int32 imgWidthA, int32 imgHeightA,
            int32 intWidthA)
      : widthE(widthA), heightE(heightA), imgWidthE(imgWidthA),
        imgHeightE(imgHeightA), intWidthE(intWidthA) {}
  vlf_Patch(const vlf_Patch& patchA) : ert_RefCounter(), ebs_Stored() {
    operator=(patchA);
  }
  explicit vlf_Patch(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  virtual vlf_Patch& operator=(const vlf_Patch& patchA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vlf_PATCH_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // The whole image, its tables built into sumA and sqSumA (resized to
  // (w + 1) x (h + 1)); they and the image must outlive the patch's use.
  void create(const eim_ByteImage& imageA, ebs_IntArr& sumA,
              ebs_IntArr& sqSumA);
  // Shifts the window; false (and no change) when it would leave the image.
  bool move(int32 dxA, int32 dyA);
  // One column right; false at the right border.
  bool moveRight();
  // The distance of the top-left corner from the nearest border.
  int32 slack() const;
  // 1 / the standard deviation of the window's pixels; 0 without contrast
  // (or without tables).
  float explicitInvDev() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The patch's size from the patch size, its image size from the image and
// its table row length from the integral image (the patch scanners' set-up).
void vlf_initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA,
                   const eim_ByteImage& imageA, const eim_IntImage& satA);
// The patch at (x, y): its position and its pixel and table cursors.
void vlf_setPatchPos(vlf_Patch& patchA, int32 xA, int32 yA, const eim_ByteImage& imageA,
                     const eim_IntImage& satA, const eim_IntImage& sqSatA);

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_PATCH_H_
