// Plain 8-bit images with interleaved channels and packed rows.
//
// SimpleImage describes pixels it does not own; SimpleImageView wraps caller
// memory; ResizeableImage and its subclasses (raw_image.h) own their pixels.
// Channel c of pixel (x, y) is byte (x + y * width) * channels + c.

#ifndef IMAGE_BASE_SIMPLE_IMAGE_H_
#define IMAGE_BASE_SIMPLE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace image_base {

class SimpleImage {
 public:
  enum Colorspace {
    COLORSPACE_NONE = 0,
    GRAYSCALE = 1,
    GRAYSCALE_ALPHA = 2,
    RGB = 3,
    RGBA = 4,
    // Y, Cb, Cr in studio range (Y 16 to 235, Cb and Cr 16 to 240).
    DIGITAL_YUV = 5,
    BGRA = 6,
    COLORSPACE_NUM_ENUMERATION_VALUES = 7,
  };

  // The largest image, in bytes, that any image here may hold: every byte
  // offset must fit the 32-bit sizes the images carry.
  static constexpr size_t kMaxBytes = 0x7fffffff;

  virtual ~SimpleImage();

  // Channels of a colorspace; fatal for values outside the enumeration.
  static int NumberOfChannels(Colorspace colorspace);
  // The colorspace with this many channels (0 to 4); fatal otherwise.
  static Colorspace ColorspaceFromChannels(int channels);

  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return channels_; }
  Colorspace colorspace() const { return colorspace_; }
  const uint8_t* pixels() const { return pixels_; }
  uint8_t* pixels() { return pixels_; }

  // Pixels present, positive sizes, the colorspace's channel count, and a
  // byte count no larger than kMaxBytes.
  bool IsValid() const;

  // width * height * channels, or 0 when a size is not positive or the
  // product would exceed kMaxBytes.
  size_t NumBytes() const;

  // Position checks die; a bad channel dies too.
  uint8_t GetValue(int x, int y, int channel) const;
  // Position checks die; a bad channel leaves the image unchanged.
  void SetValue(int x, int y, int channel, uint8_t value);
  // `values_length` must equal channels() ("Size mismatch.").
  void GetPixel(int x, int y, int values_length, uint8_t* values) const;
  void SetPixel(int x, int y, int values_length, const uint8_t* values);
  void SetAllPixels(int values_length, const uint8_t* values);
  void SetAllValues(uint8_t value);
  // False when `channel` is not a channel of this image.
  bool SetAllValuesInChannel(int channel, uint8_t value);

  bool CopyChannelFrom(const SimpleImage& image, int channel);
  // Copies channel `from` of every pixel of `image` into channel `to`.
  // False when a channel is out of range or the sizes differ.
  bool CopyChannelFromTo(const SimpleImage& image, int from, int to);

  // Non-dying checks; a failure is logged at verbose level 1.
  bool CheckBoundsXY(int x, int y) const;
  bool CheckBoundsChannel(int channel) const;
  // Dying checks.
  void CheckBoundsXYDie(int x, int y) const;
  void CheckBoundsChannelDie(int channel) const;

  // Same colorspace, sizes and bytes. Differences are logged at verbose
  // level 1 (header) and 2 (every differing byte).
  bool Equals(const SimpleImage& other) const;

  // "Width: %d, height: %d, colorspace: %d", and the bytes when asked.
  std::string DebugString(bool with_pixels) const;

 protected:
  SimpleImage();
  SimpleImage(uint8_t* pixels, int width, int height, Colorspace colorspace);

  // Fatal outside the enumeration. Changes no pixels, so only subclasses
  // that resize their buffer with it may call it.
  void SetColorspaceAndChannels(Colorspace colorspace);
  void set_width(int width) { width_ = width; }
  void set_height(int height) { height_ = height; }
  void set_pixels(uint8_t* pixels) { pixels_ = pixels; }

 private:
  // Byte index of channel `channel` of pixel (x, y), positions checked.
  size_t Index(int x, int y, int channel) const;

  int height_ = 0;
  int width_ = 0;
  int channels_ = 0;
  Colorspace colorspace_ = COLORSPACE_NONE;
  uint8_t* pixels_ = nullptr;
};

// An image over caller memory of at least width * height * channels bytes,
// which must outlive the view.
class SimpleImageView : public SimpleImage {
 public:
  SimpleImageView(uint8_t* pixels, int width, int height,
                  Colorspace colorspace);
};

// Number of bytes of an image of these sizes, computed without overflow.
// False for a negative size, a colorspace outside the enumeration, or a
// product above SimpleImage::kMaxBytes.
bool ImageByteCount(int width, int height, SimpleImage::Colorspace colorspace,
                    size_t* bytes);

}  // namespace image_base

#endif  // IMAGE_BASE_SIMPLE_IMAGE_H_
