// 8-bit images that own their pixels and can change size.

#ifndef IMAGE_BASE_RAW_IMAGE_H_
#define IMAGE_BASE_RAW_IMAGE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "image/base/simple_image.h"

namespace image_base {

class ResizeableImage : public SimpleImage {
 public:
  ~ResizeableImage() override;

  // Makes room for width x height pixels of `colorspace`; the pixel values
  // are unspecified afterwards unless nothing changed.
  virtual bool Resize(int width, int height, Colorspace colorspace) = 0;
  // Back to empty: sizes 0, COLORSPACE_NONE, no pixels.
  virtual void Clear() = 0;
  // Becomes a copy of `image`; an invalid source clears this image.
  virtual bool CopyFrom(const SimpleImage& image);
  // Takes the content of `input_image` and clears it. Fatal when
  // `input_image` is this image.
  virtual void SetFromImage(ResizeableImage* input_image);
};

// Owns an array-allocated buffer.
class RawImage : public ResizeableImage {
 public:
  RawImage();
  ~RawImage() override;

  RawImage(const RawImage&) = delete;
  RawImage& operator=(const RawImage&) = delete;

  // Width and height must be positive and the colorspace must have
  // channels (fatal otherwise). Keeps the buffer and its contents when
  // nothing changes; otherwise allocates a new, uninitialised buffer. False
  // when the image would exceed kMaxBytes or cannot be allocated; the image
  // is unchanged then.
  bool Resize(int width, int height, Colorspace colorspace) override;
  void Clear() override;

  // Takes ownership of `pixels` (allocated with new[]) holding width x
  // height pixels of `colorspace`. Refuses (frees `pixels`, returns false)
  // zero sizes with pixels, a non-empty image without pixels, negative sizes
  // and sizes above kMaxBytes.
  bool Set(int width, int height, Colorspace colorspace, uint8_t* pixels);

  // Takes another RawImage's buffer without copying.
  void SetFromImage(ResizeableImage* input_image) override;

  // Hands the buffer to the caller (free it with delete[]) and leaves the
  // image empty.
  uint8_t* Release();

 private:
  std::unique_ptr<uint8_t[]> buffer_;
};

// Keeps its pixels in a byte string, so that a caller's string can be
// swapped in or out without copying.
class RawImageString : public ResizeableImage {
 public:
  RawImageString();
  ~RawImageString() override;

  RawImageString(const RawImageString&) = delete;
  RawImageString& operator=(const RawImageString&) = delete;

  // Not fatal: logs and returns false for non-positive sizes, a colorspace
  // without channels or an image above kMaxBytes.
  bool Resize(int width, int height, Colorspace colorspace) override;
  void Clear() override;

  // Exchanges `bytes` with the image's string when its length is exactly
  // width x height x channels of `colorspace`; false otherwise (the image
  // is unchanged then).
  bool SwapIn(std::string* bytes, int width, int height,
              Colorspace colorspace);
  // Exchanges the image's string with `bytes`, reports the sizes and
  // colorspace through the outputs that are not null, and clears the image.
  void SwapOut(std::string* bytes, int* width, int* height,
               Colorspace* colorspace);

  // Takes another RawImageString's string without copying.
  void SetFromImage(ResizeableImage* input_image) override;

 private:
  // Points the pixels at the string, or at nothing while it is empty.
  void UpdatePixels();

  std::string bytes_;
};

}  // namespace image_base

#endif  // IMAGE_BASE_RAW_IMAGE_H_
