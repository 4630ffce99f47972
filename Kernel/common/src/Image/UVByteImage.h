#ifndef KERNEL_COMMON_SRC_IMAGE_UVBYTEIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_UVBYTEIMAGE_H_

#include "Kernel/common/src/Basic/Colour.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImagePtr.h"

// The two-channel chrominance image: one ebs_UVByte (u, v, each offset by
// 128) per pixel; the chroma plane of the luminance-chrominance image. No
// colour conversion, arithmetic or resampling of its own.
class eim_UVByteImage
    : public eim_PixelImage<eim_UVByteImage, ebs_UVByte, eim_UV_BYTE_IMAGE_ID,
                            eim_UV_BYTE_IMAGE> {
 public:
  eim_UVByteImage() {}
  using eim_PixelImage::eim_PixelImage;
  EIM_PIXEL_IMAGE_CONVERSIONS(eim_UVByteImage)
  ~eim_UVByteImage() override {}

  void rawInit() {}
  // Another chrominance image only.
  eim_Image& operator=(const eim_Image& imageA) override;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const eim_UVByteImage& imageA) const;
  using eim_Image::operator==;

  void init(ebs_UVByte valueA);

  // Pastes with the source's nearest edge repeated outside it; a placement
  // sharing nothing with this image warns and writes nothing.
  void copy(int32 xA, int32 yA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA,
            const ets_IntRect& sectionA) override;
  void copy(int32 xA, int32 yA, const eim_Image& imageA) override;
  void copy(const ets_Int2DVec& posA, const eim_Image& imageA) override;
  void copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  using eim_Image::copy;
  void mirrorX() override;
  void mirrorY() override;

  esm_OutStream& write(esm_OutStream& outA) const override;
  // All or nothing.
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;
};

class eim_UVByteImagePtr
    : public eim_TypedPtr<eim_UVByteImage, eim_UV_BYTE_IMAGE_ID> {
 public:
  using eim_TypedPtr::eim_TypedPtr;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_UVBYTEIMAGE_H_
