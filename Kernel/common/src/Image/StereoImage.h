#ifndef KERNEL_COMMON_SRC_IMAGE_STEREOIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_STEREOIMAGE_H_

#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImagePtr.h"

// The left and right image of a stereo camera as one image: both of the
// component type, each created on first use. Queries answer with the left
// image, size changes and arithmetic act on both, painting puts them side by
// side 4 pixels apart, and the stored form is the two component objects.
class eim_StereoImage : public eim_Image {
 public:
  mutable eim_ImagePtr leftImageE;
  mutable eim_ImagePtr rightImageE;
  eim_ImageType componentTypeE;

  // Byte image components.
  eim_StereoImage();
  // A stereo code (0x201 .. 0x3ff) gives its component type, any other
  // type is the component type itself.
  explicit eim_StereoImage(eim_ImageType typeA);
  eim_StereoImage(const eim_StereoImage& imageA);
  explicit eim_StereoImage(const ebs_Object& objectA);
  ~eim_StereoImage() override {}

  const eim_ImagePtr& leftImagePtr() const;
  const eim_ImagePtr& rightImagePtr() const;
  eim_Image& leftImage() { return *leftImagePtr(); }
  eim_Image& rightImage() { return *rightImagePtr(); }
  // LeftImage gives the left pointer, anything else the right one.
  const eim_ImagePtr& imagePtr(eim_StereoComponent componentA) const;
  // Another component type releases both components.
  void imageSubType(eim_ImageType typeA);

  // ---- ebs_Object and eim_Image
  const ebs_ClassId& pid() const override;
  using eim_Image::operator=;
  // Another stereo image only (ert_Error otherwise, nothing changed).
  eim_Image& operator=(const eim_Image& imageA) override;
  // Component by component, each converting as its class does.
  eim_StereoImage& operator=(const eim_StereoImage& imageA);
  using eim_Image::operator==;
  bool operator==(const eim_Image& imageA) const override;
  // Stereo images cannot be compared: throws ert_NotImplementedError.
  bool operator==(const eim_StereoImage& imageA) const;
  // With a stereo image left with left and right with right, else both
  // components with the argument.
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;
  int32 width() const override { return leftImagePtr()->width(); }
  int32 height() const override { return leftImagePtr()->height(); }
  bool ownData() const override { return leftImagePtr()->ownData(); }
  bool shrink() const override { return leftImagePtr()->shrink(); }
  int32 allocatedSize() const override {
    return leftImagePtr()->allocatedSize();
  }
  int32 size() const override { return leftImagePtr()->size(); }
  eim_ImageType imageType() const override;
  int32 imageGrpType() const override { return eim_STEREO_IMAGE; }
  void size(int32 widthA, int32 heightA) override;
  void shrink(bool shrinkA) override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  using eim_Image::paint;
  // Releases both components; the component type stays.
  void free() override;

  esm_OutStream& write(esm_OutStream& outA) const override;
  // Both components must agree in type, width and height. Stereo images
  // nested in stereo images more than a few levels deep are refused.
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;

 private:
  template <class Op>
  void combine(const eim_Image& imageA, Op opA);
};

#endif  // KERNEL_COMMON_SRC_IMAGE_STEREOIMAGE_H_
