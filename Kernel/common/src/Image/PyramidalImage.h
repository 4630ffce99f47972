#ifndef KERNEL_COMMON_SRC_IMAGE_PYRAMIDALIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_PYRAMIDALIMAGE_H_

#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImagePtr.h"

// An image pyramid: a base image (level 0) and depth - 1 levels, each the
// 2 x 2 rounded means of the one before, half as wide and high. It answers
// as its base image; assigning an image sets the base and rebuilds the
// levels, and so does arithmetic. Byte, colour and luminance-chrominance
// levels are reduced. No stored pixel form: the levels are always computed
// from a base image, so writing and reading refuse after the version.
class eim_PyramidalImage : public eim_Image {
 public:
  // One pointer a level, level 0 first; its count is the depth and its
  // exact-size flag what shrink() reports. Empty entries are filled on use.
  mutable ert_TmplArr<eim_ImagePtr> levelsE;
  // The class of new level images.
  ebs_ClassId levelClassE;

  // Depth 1, an empty byte image as base.
  eim_PyramidalImage();
  explicit eim_PyramidalImage(const ebs_ClassId& levelClassA);
  eim_PyramidalImage(const eim_PyramidalImage& imageA);
  explicit eim_PyramidalImage(const eim_Image& imageA);
  explicit eim_PyramidalImage(const ebs_Object& objectA);
  ~eim_PyramidalImage() override {}

  // ---- depth and levels
  int32 depth() const { return levelsE.sizeE; }
  // Below 1 throws ert_RangeError; growing past the allocation leaves every
  // level empty until a base image is set; shrinking keeps the first levels.
  void depth(int32 depthA);
  // 0 <= indexA < depth(); an empty level first receives an image of the
  // base image's class.
  const eim_Image& image(int32 indexA) const;
  eim_Image& image(int32 indexA);
  const eim_Image& baseImage() const;
  // Every level a new empty image of classA when it is not the level class.
  void imagePid(const ebs_ClassId& classA);
  // Sets the base image (copied) and rebuilds the levels.
  void baseImage(const eim_Image& imageA);
  // The same, sharing the pointed-to image as level 0.
  void baseImagePtr(const eim_ImagePtr& imagePtrA);
  // Levels 1 .. depth - 1 from level 0, strip by strip.
  void create();

  // ---- ebs_Object and eim_Image
  const ebs_ClassId& pid() const override;
  using eim_Image::operator=;
  eim_Image& operator=(const eim_Image& imageA) override;
  eim_PyramidalImage& operator=(const eim_PyramidalImage& imageA);
  using eim_Image::operator==;
  bool operator==(const eim_Image& imageA) const override;
  // Pyramids cannot be compared: throws ert_NotImplementedError.
  bool operator==(const eim_PyramidalImage& imageA) const;
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;
  int32 width() const override { return baseImage().width(); }
  int32 height() const override { return baseImage().height(); }
  bool ownData() const override { return baseImage().ownData(); }
  bool shrink() const override { return levelsE.shrinkE; }
  int32 allocatedSize() const override { return baseImage().allocatedSize(); }
  int32 size() const override { return baseImage().size(); }
  eim_ImageType imageType() const override { return eim_PYRAMIDAL_BYTE_IMAGE; }
  int32 imageGrpType() const override { return eim_PYRAMIDAL_IMAGE; }
  // Both sides must halve evenly depth - 1 times (ert_RangeError
  // otherwise, nothing changed); pixels are not computed.
  void size(int32 widthA, int32 heightA) override;
  void shrink(bool shrinkA) override { levelsE.shrinkE = shrinkA; }
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  using eim_Image::paint;
  // Depth 1 with an empty base image of the level class.
  void free() override;

  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;

 private:
  // Level iA, filled with a new image of the base's class when empty.
  eim_Image& level(int32 indexA) const;
  template <class Op>
  void combine(const eim_Image& imageA, const char* signatureA, Op opA);
  void setBase(const eim_Image& imageA, const eim_ImagePtr* shareA);
};

class eim_PyramidalImagePtr
    : public eim_TypedPtr<eim_PyramidalImage, eim_PYRAMIDAL_IMAGE_ID> {
 public:
  using eim_TypedPtr::eim_TypedPtr;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_PYRAMIDALIMAGE_H_
