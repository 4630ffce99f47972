#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_IMAGE3C_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_IMAGE3C_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"
#include "Kernel/common/src/ColorDetector/Types.h"
#include "Kernel/common/src/Stream/IOType.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

class eim_Image;
class eim_IntImage;
class vcf_Patch;
class vcf_PatchBuf;

// A three-channel byte image (three bytes a pixel, rows without padding) in
// which the detector resamples one tile of its input at one scale. Stored
// form: "width =  ", "height = ", "data =   " (an ebs_ByteArr) and "color
// format = "; reading refuses data whose length is not 3 x width x height.
class vcf_Image3C : public ebs_Stored<vcf_Image3C, vcf_IMAGE3C_ID> {
 public:
  static constexpr int32 kVersion = 100;
  int32 widthE = 0;
  int32 heightE = 0;
  ebs_ByteArr dataE;
  int32 colorFormatE = vcf_NO_FORMAT;

  // An RGB image (its bytes as they are) or a luminance-and-chroma image
  // with chroma at full resolution (luminance, u, v); anything else throws.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Stored::operator=;
  // Releases the data; 0 x 0.
  void free() override;

  void size(int32 widthA, int32 heightA);
  uint8* pixel(int32 xA, int32 yA) {
    return dataE.arrPtrE + 3 * (int64(yA) * widthE + xA);
  }
  const uint8* pixel(int32 xA, int32 yA) const {
    return dataE.arrPtrE + 3 * (int64(yA) * widthE + xA);
  }

  // Resamples rectA of the full-size input into this image, one result pixel
  // scaleA input pixels wide. imageA is that input downscaled by 2^levelA, its
  // pixel (0, 0) being the input's (originXA, originYA); it must be a
  // luminance-and-chroma image with chroma at full resolution, formatA
  // vcf_YUV0. Shrinking takes exact-area means, enlarging interpolates
  // bilinearly, both in fixed point; where rectA leaves the image, border
  // pixels fade to grey (fillBorder). rowBufferA is the passes' work memory.
  // Returns where result pixel (0, 0) lies in the full-size input, and
  // scaleA.
  ets_Float3DVec create(const eim_Image& imageA, int32 levelA,
                        int32 originXA, int32 originYA,
                        const ets_IntRect& rectA, float scaleA,
                        vcf_ColorFormat formatA, float softeningA,
                        ebs_IntArr& rowBufferA);
  // Fills the bands outside [leftA, width - rightA) x [topA, height -
  // bottomA): grey when softeningA is 0 or the inner part is narrower or
  // lower than 2 pixels, else fading from the inner picture to grey, each
  // band pixel softeningA x its neighbours' mean + (1 - softeningA) x 128.
  void fillBorder(int32 leftA, int32 rightA, int32 topA, int32 bottomA,
                  float softeningA);
  // The integral colour patch of the whole image (channels its three bytes
  // and 0), in two int images of 4 x width + 4 by height + 1.
  void createIntImages(eim_IntImage& linA, eim_IntImage& sqrA) const;
  // The same into bufA, the patch set to cover it from (0, 0).
  void getPatch(vcf_Patch& patchA, vcf_PatchBuf& bufA) const;
  // Writes the bytes as a luminance-and-chroma image file.
  void writeImage(const char* fileNameA, esm_IOType typeA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void shrink(const class eim_SegmLCByteImage& imageA, const ets_IntRect& cA,
              int32 stepA, float fA, int32 leftA, int32 topA, int32 nwA,
              int32 nhA, ebs_IntArr& rowBufferA);
  void enlarge(const class eim_SegmLCByteImage& imageA,
               const ets_IntRect& cA, int32 stepA, int32 leftA, int32 topA,
               int32 nwA, int32 nhA, ebs_IntArr& rowBufferA);
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_IMAGE3C_H_
