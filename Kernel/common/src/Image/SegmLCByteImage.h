#ifndef KERNEL_COMMON_SRC_IMAGE_SEGMLCBYTEIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_SEGMLCBYTEIMAGE_H_

#include "Kernel/common/src/Basic/Colour.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImagePtr.h"
#include "Kernel/common/src/Image/UVByteImage.h"

class eim_RGBByteImage;

// The colour image in luminance-chrominance form: a full-resolution
// luminance plane and a chroma plane smaller by 2^r in each direction
// (r = log2SizeRatio) and shifted by (uvOffsetX, uvOffsetY): luminance pixel
// (x, y) takes chroma pixel ((x + uvOffsetX) >> r, (y + uvOffsetY) >> r).
// Both planes are counted and may be shared with other owners (imagePtr);
// every other operation writes into the plane objects held.
class eim_SegmLCByteImage : public eim_Image {
 public:
  // Version of the stored object form (1.01).
  static const int32 kVersion = 101;
  // Largest ratio: a chroma pixel covers at most 2^30 luminance columns.
  static const int32 kMaxLog2SizeRatio = 30;

  eim_ByteImagePtr yImagePtrE;
  eim_UVByteImagePtr uvImagePtrE;
  int32 log2SizeRatioE;
  int32 uvOffsetXE;
  int32 uvOffsetYE;
  // Work image of rescale: never copied, compared or stored.
  eim_ImagePtr scratchE;

  eim_SegmLCByteImage();
  // Luminance widthA x heightA, chroma by the size rule at the ratio given.
  eim_SegmLCByteImage(int32 widthA, int32 heightA, int32 log2SizeRatioA,
                      bool shrinkA);
  eim_SegmLCByteImage(const eim_SegmLCByteImage& imageA);
  explicit eim_SegmLCByteImage(const eim_Image& imageA);
  explicit eim_SegmLCByteImage(const ebs_Object& objectA);
  eim_SegmLCByteImage(eim_ByteImage yA, eim_UVByteImage uvA);
  ~eim_SegmLCByteImage() override;

  void rawInit();

  // ---- ebs_Object / eim_Image
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Luminance-chrominance, grey and colour sources.
  eim_Image& operator=(const eim_Image& imageA) override;
  // Copies the planes into this image's own plane objects; the scratch
  // image is left alone.
  eim_SegmLCByteImage& operator=(const eim_SegmLCByteImage& imageA);
  bool operator==(const eim_Image& imageA) const override;
  bool operator==(const eim_SegmLCByteImage& imageA) const;
  using eim_Image::operator==;
  const ebs_ClassId& pid() const override;
  eim_ImageType imageType() const override { return eim_SEGM_LC_BYTE_IMAGE; }
  int32 width() const override { return yImagePtrE->widthE; }
  int32 height() const override { return yImagePtrE->heightE; }
  bool shrink() const override { return yImagePtrE->shrink(); }
  int32 size() const override { return yImagePtrE->size(); }
  bool ownData() const override;
  int32 allocatedSize() const override;
  // Luminance widthA x heightA, chroma by the size rule; r and the offsets
  // stay; pixels unspecified.
  void size(int32 widthA, int32 heightA) override;
  // Offsets 0, ratio log2SizeRatioA, then size(widthA, heightA).
  void size(int32 widthA, int32 heightA, int32 log2SizeRatioA);
  void shrink(bool shrinkA) override;
  // New empty planes, offsets 0; the ratio stays.
  void free() override;

  void init(unsigned char yA, ebs_UVByte uvA);
  // The chroma pixel that covers luminance pixel (x, y).
  const ebs_UVByte& uvByte(int32 xA, int32 yA) const {
    return uvImagePtrE->pixels()[int64((yA + uvOffsetYE) >> log2SizeRatioE) *
                                     uvImagePtrE->widthE +
                                 ((xA + uvOffsetXE) >> log2SizeRatioE)];
  }
  // ceil((offset + luminance side) / 2^r).
  int32 determinedUVWidth() const;
  int32 determinedUVHeight() const;
  // The smallest ratio at which the chroma plane covers the luminance plane
  // with the current offsets.
  void determineLog2SizeRatio();
  // Installs two existing plane objects (shared, not copied); the ratio
  // follows from their sizes, the offsets become 0.
  void imagePtr(const ebs_ObjectPtr& yImagePtrA,
                const ebs_ObjectPtr& uvImagePtrA);
  eim_SegmLCByteImage& import(const eim_ByteImage& yImageA);
  eim_SegmLCByteImage& import(const eim_UVByteImage& uvImageA);
  eim_SegmLCByteImage& import(const eim_ByteImage& yA,
                              const eim_UVByteImage& uvA);
  // Luminance and full-resolution chroma of the colour image, then the
  // chroma brought back to this image's ratio with typeA.
  eim_SegmLCByteImage& import(const eim_RGBByteImage& rgbA,
                              const eim_YuvSampleType& typeA);

  // ---- chroma resampling
  // Plane halving (ceil(W / 2) x ceil(H / 2)) and doubling; they use
  // nothing of the image they are called on.
  void downsampleBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA,
                     const eim_YuvSampleType& typeA) const;
  void downsampleBy2(const eim_UVByteImage& srcA, eim_UVByteImage& dstA,
                     const eim_YuvSampleType& typeA) const;
  void upsampleBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA,
                   const eim_YuvSampleType& typeA) const;
  void upsampleBy2(const eim_UVByteImage& srcA, eim_UVByteImage& dstA,
                   const eim_YuvSampleType& typeA) const;
  int32 log2SizeRatio() const { return log2SizeRatioE; }
  // Resamples the chroma plane to ratio ratioA.
  void log2SizeRatio(int32 ratioA, const eim_YuvSampleType& typeA);
  // This image becomes srcA halved / doubled.
  void downsampleBy2(const eim_SegmLCByteImage& srcA,
                     const eim_YuvSampleType& typeA);
  void upsampleBy2(const eim_SegmLCByteImage& srcA,
                   const eim_YuvSampleType& typeA);

  // ---- sections
  // This image becomes the part of imageA inside sectionA; a subsampled
  // source keeps its chroma grid (the offsets place the section in it).
  void copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  // Pastes a section at (x, y) into this full-resolution image.
  void copy(int32 xA, int32 yA, const eim_Image& imageA,
            const ets_IntRect& sectionA, const eim_YuvSampleType& typeA);
  void copy(int32 xA, int32 yA, const eim_Image& imageA,
            const eim_YuvSampleType& typeA);
  using eim_Image::copy;
  // Pastes between images of one ratio without resampling the chroma;
  // outA receives the luminance rectangle written.
  void copyAligned(int32 xA, int32 yA, const eim_SegmLCByteImage& srcA,
                   const ets_IntRect& sectionA, ets_IntRect& outA);
  ets_IntRect rescale(const eim_Image& imageA, const ets_IntRect& rectA,
                      int32 widthA, int32 heightA) override;
  ets_IntRect rescale(const eim_Image& imageA, int32 widthA,
                      int32 heightA) override;
  // Halves the scratch image's columns (rows) while they are at least twice
  // the target; returns the source columns (rows) the odd sides dropped.
  int32 sampleWidthDown(int32 widthA);
  int32 sampleHeightDown(int32 heightA);
  void sampleWidthDownBy2(const eim_SegmLCByteImage& srcA,
                          eim_SegmLCByteImage& dstA);
  void sampleHeightDownBy2(const eim_SegmLCByteImage& srcA,
                           eim_SegmLCByteImage& dstA);

  void mirrorX() override;
  void mirrorY() override;
  // Through a colour image.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  using eim_Image::paint;

  // Image files through a colour image; otherwise the object form, read all
  // or nothing.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;

 private:
  eim_SegmLCByteImage& scratch();
  void checkZeroGeometry(const char* signatureA) const;
};

// The largest |u_a - u_b| + |v_a - v_b| over the luminance positions of two
// images of one size; posA gets the first position where it occurs.
int32 eim_maxUVDiff(const eim_SegmLCByteImage& aA,
                    const eim_SegmLCByteImage& bA, ets_Int2DVec& posA);

#endif  // KERNEL_COMMON_SRC_IMAGE_SEGMLCBYTEIMAGE_H_
