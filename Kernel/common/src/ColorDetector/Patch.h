#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_PATCH_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_PATCH_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"
#include "Kernel/common/src/ColorDetector/Types.h"

class eim_Image;

// The storage of one integral colour patch: the plain and the squared
// table (uint32 values kept in int32 arrays). Stored form: "lin = " and
// "sqr = ", each an ebs_IntArr.
class vcf_PatchBuf : public ebs_Stored<vcf_PatchBuf, vcf_PATCH_BUF_ID> {
 public:
  static constexpr int32 kVersion = 100;
  ebs_IntArr linE;
  ebs_IntArr sqrE;

  using ebs_Stored::operator=;
  // Both tables sized to countA values.
  void size(int32 countA);
  uint32* lin() { return reinterpret_cast<uint32*>(linE.arrPtrE); }
  uint32* sqr() { return reinterpret_cast<uint32*>(sqrE.arrPtrE); }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// One patch position in an integral colour patch: the patch's size, the
// size of the source the tables were built from, their row length ("int
// width", 4 x (img width + 1)) and the position, with pointers to the
// position's cell in the plain and the squared table. The pointers do not
// own the tables and are never stored; reading a patch clears them.
class vcf_Patch : public ebs_Stored<vcf_Patch, vcf_PATCH_ID> {
 public:
  static constexpr int32 kVersion = 100;
  int32 widthE = 0;
  int32 heightE = 0;
  int32 imgWidthE = 0;
  int32 imgHeightE = 0;
  int32 intWidthE = 0;
  int32 xE = 0;
  int32 yE = 0;
  const uint32* linE = nullptr;
  const uint32* sqrE = nullptr;

  using ebs_Stored::operator=;

  // The integral colour patch of a whole RGB byte image into bufA, in the
  // channel layout formatA (vcf_YRGB or vcf_YUV0), this patch covering it
  // from (0, 0).
  void create(const eim_Image& patchA, vcf_ColorFormat formatA,
              vcf_PatchBuf& bufA);
  // The sum of channelA over the box of widthA x heightA pixels at (dxA,
  // dyA) from the patch position, in the plain or the squared table.
  uint32 linSum(int32 channelA, int32 dxA, int32 dyA, int32 widthA,
                int32 heightA) const;
  uint32 sqrSum(int32 channelA, int32 dxA, int32 dyA, int32 widthA,
                int32 heightA) const;
  // n / sqrt(n S2 - S1^2) of a channel over the whole patch, 0 when the
  // channel is flat.
  float explicitInvDev(int32 channelA) const;
  // How far the position lies from the nearest edge of the source.
  int32 slack() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_PATCH_H_
