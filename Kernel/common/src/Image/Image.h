#ifndef KERNEL_COMMON_SRC_IMAGE_IMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_IMAGE_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Graphics/Bitmap.h"
#include "Kernel/common/src/Graphics/Graphics.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Image/Types.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// Every kernel image: an abstract kernel object with the image operations.
// Pixel images keep their pixels in eim_TmplImage<T> (below) and derive from
// both; composite images (pyramids, stereo pairs, luminance-chrominance
// images) from eim_Image alone. The defaults throw the texts a class without
// the operation answers with; '%s' is the class of the image called, but for
// rescale, which names the source image's class.
class eim_Image : public ebs_Object {
 public:
  eim_Image() {}
  eim_Image(const eim_Image&) : ert_RefCounter(), ebs_Object() {}
  ~eim_Image() override {}

  // ---- ebs_Object
  // An image source goes through the typed assignment below; anything else
  // throws ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Same class, and the typed comparison agrees.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::copy;
  void free() override = 0;

  // ---- image operations
  // The base step of every typed assignment: changes nothing.
  virtual eim_Image& operator=(const eim_Image& imageA);
  // Both report the same imageType().
  virtual bool operator==(const eim_Image& imageA) const;
  virtual eim_Image& operator+=(const eim_Image& imageA);
  virtual eim_Image& operator-=(const eim_Image& imageA);
  virtual eim_Image& operator*=(const eim_Image& imageA);
  virtual int32 width() const = 0;
  virtual int32 height() const = 0;
  virtual bool ownData() const = 0;
  virtual bool shrink() const = 0;
  virtual int32 allocatedSize() const = 0;
  virtual int32 size() const = 0;
  virtual eim_ImageType imageType() const = 0;
  virtual int32 imageGrpType() const { return 0; }
  virtual void size(int32 widthA, int32 heightA) = 0;
  virtual void shrink(bool shrinkA) = 0;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA,
                     const ets_Int2DVec& vecA) const;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                     int32 widthA, int32 heightA) const;
  virtual void paint(const egr_Graphics& graphicsA,
                     const ets_IntRect& rectA) const;
  virtual egr_Bitmap& convertTo(egr_Bitmap& bitmapA) const;
  // The section of the source used.
  virtual ets_IntRect rescale(const eim_Image& imageA, int32 widthA,
                              int32 heightA);
  virtual ets_IntRect rescale(const eim_Image& imageA,
                              const ets_IntRect& sectionA, int32 widthA,
                              int32 heightA);
  virtual void copy(const eim_Image& imageA, const ets_IntRect& sectionA);
  virtual void copy(int32 xA, int32 yA, const eim_Image& imageA);
  virtual void copy(const ets_Int2DVec& vecA, const eim_Image& imageA);
  virtual void copy(int32 xA, int32 yA, const eim_Image& imageA,
                    const ets_IntRect& sectionA);
  virtual void copy(const ets_Int2DVec& vecA, const eim_Image& imageA,
                    const ets_IntRect& sectionA);
  virtual void rotate(const eim_Image& imageA, float angleA, int32 xA,
                      int32 yA);
  virtual void rotate(const eim_Image& imageA, float angleA,
                      const ets_Int2DVec& centerA);
  virtual eim_Image& warp(const eim_Image& imageA, const ets_Float2DAlt& altA,
                          int32 widthA, int32 heightA);
  virtual void mirrorX();
  virtual void mirrorY();

  // (0, 0) to (width(), height()).
  ets_IntRect boundingBox() const;

 protected:
  // The class name for the default texts.
  const char* className() const { return pid().nameE; }
};

// The pixels of a pixel image: a typed array with a width and a height.
// Pixel (x, y) is element y * width + x; rows have no padding.
template <class T>
class eim_TmplImage : public ert_TmplArr<T> {
 public:
  int32 widthE;
  int32 heightE;

  eim_TmplImage() : widthE(0), heightE(0) {}
  eim_TmplImage(const eim_TmplImage& imageA)
      : ert_TmplArr<T>(), widthE(0), heightE(0) {
    operator=(imageA);
  }

  // widthA x heightA elements, contents not kept (new pixels are not
  // initialised). A negative size or one beyond 2^31 - 1 elements throws
  // ert_RangeError and changes nothing.
  void size(int32 widthA, int32 heightA) {
    if (widthA < 0 || heightA < 0 ||
        int64(widthA) * heightA > int64(0x7fffffff)) {
      throw ert_RangeError(
          "void eim_TmplImage< T >::size( int32 widthA, int32 heightA ): "
          "invalid image size %i x %i",
          widthA, heightA);
    }
    ert_TmplArr<T>::size(widthA * heightA, false);
    widthE = widthA;
    heightE = heightA;
  }
  using ert_TmplArr<T>::size;
  // Releases an owned block; empty, 0 x 0. The exact-size flag stays.
  void free() {
    this->deletePtrs();
    widthE = heightE = 0;
  }
  // Refers to the caller's pixel block without owning it.
  void arr(T* pixelsA, int32 widthA, int32 heightA) {
    this->deletePtrs();
    this->arrPtrE = pixelsA;
    this->sizeE = widthA * heightA;
    widthE = widthA;
    heightE = heightA;
  }
  eim_TmplImage& operator=(const eim_TmplImage& imageA) {
    if (this == &imageA) return *this;
    widthE = imageA.widthE;
    heightE = imageA.heightE;
    ert_TmplArr<T>::operator=(imageA);
    return *this;
  }
  T* pixels() { return this->arrPtrE; }
  const T* pixels() const { return this->arrPtrE; }
  // Same sides and pixels equal one by one (a NaN pixel equals nothing).
  bool samePixels(const eim_TmplImage& imageA) const {
    if (widthE != imageA.widthE || heightE != imageA.heightE) return false;
    for (int32 i = 0; i < this->sizeE; ++i) {
      if (!(this->arrPtrE[i] == imageA.arrPtrE[i])) return false;
    }
    return true;
  }
};

// What every pixel image answers the same way from its pixel array: Self is
// the class, T its pixel type, IdA its class id and TypeA its image type.
// Self derives from it (and from nothing else of the image model).
template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
class eim_PixelImage : public eim_TmplImage<T>, public eim_Image {
 public:
  typedef T Pixel;

  eim_PixelImage() {}
  eim_PixelImage(const eim_PixelImage&)
      : ert_RefCounter(), eim_TmplImage<T>(), eim_Image() {}
  // widthA x heightA pixels, not initialised; the exact-size flag shrinkA.
  eim_PixelImage(int32 widthA, int32 heightA, bool shrinkA) {
    this->shrinkE = shrinkA;
    eim_TmplImage<T>::size(widthA, heightA);
  }

  const ebs_ClassId& pid() const override { return ebs_classOf<IdA>(); }
  eim_ImageType imageType() const override { return TypeA; }
  int32 width() const override { return this->widthE; }
  int32 height() const override { return this->heightE; }
  bool ownData() const override { return this->ownDataE; }
  bool shrink() const override { return this->shrinkE; }
  int32 allocatedSize() const override { return this->allocatedSizeE; }
  int32 size() const override { return this->sizeE; }
  void size(int32 widthA, int32 heightA) override {
    eim_TmplImage<T>::size(widthA, heightA);
  }
  void shrink(bool shrinkA) override { this->shrinkE = shrinkA; }
  void free() override { eim_TmplImage<T>::free(); }
  using eim_Image::operator=;
  using eim_Image::operator==;
  // The same image type, and Self's own comparison of the pixels.
  bool operator==(const eim_Image& imageA) const override {
    return eim_Image::operator==(imageA) &&
           static_cast<const Self&>(*this) == static_cast<const Self&>(imageA);
  }
};

// The copy and converting constructors and the copy assignment every pixel
// class has, written once: each constructor starts from SelfA's default
// image and then assigns. The assignment must
// run on the complete object (in a base constructor it would reach the
// base's assignment, not SelfA's), so a class names them in its body, next
// to `using eim_PixelImage::eim_PixelImage;` for the sized constructor.
#define EIM_PIXEL_IMAGE_CONVERSIONS(SelfA)                            \
  SelfA(const SelfA& imageA) : SelfA() {                              \
    this->operator=(static_cast<const eim_Image&>(imageA));           \
  }                                                                   \
  explicit SelfA(const eim_Image& imageA) : SelfA() {                 \
    this->operator=(imageA);                                          \
  }                                                                   \
  explicit SelfA(const ebs_Object& objectA) : SelfA() {               \
    this->operator=(objectA);                                         \
  }                                                                   \
  SelfA& operator=(const SelfA& imageA) {                             \
    this->operator=(static_cast<const eim_Image&>(imageA));           \
    return *this;                                                     \
  }

#endif  // KERNEL_COMMON_SRC_IMAGE_IMAGE_H_
