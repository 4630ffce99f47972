// ImageFrame: an owned 2-D image, the payload of image packets.
//
// A frame has a pixel format, a width and height in pixels, a row pitch in
// bytes (the width step) and one pixel buffer that it owns together with the
// function that frees it. Rows may be padded so that each starts on an
// alignment boundary (16 bytes by default, 4 for frames used with GL).
// Channels are interleaved in the order the format names them.
//
// Frames are movable, not copyable; copies are made with CopyFrom.
//
// Broken preconditions (format UNKNOWN, an alignment that is not a power of
// two, mismatched sizes, too small destination buffers) are fatal. Sizes that
// come from outside are not: a negative size, or a frame whose bytes would
// not fit a signed 32-bit count, is refused with an error in the log, and the
// frame is left empty (format UNKNOWN, no pixels). ValidateSize gives the
// same verdict as a status, for callers that want to check first.

#ifndef FRAMEWORK_FORMATS_IMAGE_FRAME_H_
#define FRAMEWORK_FORMATS_IMAGE_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "framework/formats/image_format.pb.h"
#include "image/base/raw_image.h"
#include "image/base/simple_image.h"

namespace plenthar {

using ::ostrevin::ImageFormat;

class ImageFrame {
 public:
  using Deleter = std::function<void(uint8_t*)>;

  // The ways a pixel buffer can be freed.
  class PixelDataDeleter {
   public:
    using Function = void (*)(uint8_t*);
    // Buffers allocated with new[].
    static const Function kArrayDelete;
    // Buffers allocated with malloc.
    static const Function kFree;
    // Buffers from the aligned allocator.
    static const Function kAlignedFree;
    // Caller-owned memory that outlives the frame: nothing is freed.
    static const Function kNone;
  };

  static constexpr int kDefaultAlignmentBoundary = 16;
  static constexpr int kGlDefaultAlignmentBoundary = 4;

  // Format UNKNOWN, zero sizes, no pixels.
  ImageFrame();
  ImageFrame(ImageFormat::Format format, int width, int height,
             int alignment_boundary);
  ImageFrame(ImageFormat::Format format, int width, int height);
  ImageFrame(ImageFormat::Format format, int width, int height,
             int width_step, uint8_t* pixel_data, Deleter deleter);

  ImageFrame(ImageFrame&& move_from);
  ImageFrame& operator=(ImageFrame&& move_from);
  ImageFrame(const ImageFrame&) = delete;
  ImageFrame& operator=(const ImageFrame&) = delete;
  ~ImageFrame();

  // Whether a frame of this format and size, with rows padded to
  // `alignment_boundary`, can be made: INVALID_ARGUMENT for a format without
  // a pixel layout, an invalid alignment, a negative size, or more than
  // 2^31 - 1 bytes of pixels.
  static absl::Status ValidateSize(ImageFormat::Format format, int width,
                                   int height, int alignment_boundary);

  // Reallocates: uninitialised pixels, rows padded to the boundary
  // (unpadded for a boundary of 1).
  void Reset(ImageFormat::Format format, int width, int height,
             int alignment_boundary);

  // Takes ownership of caller memory whose rows are `width_step` bytes
  // apart; `deleter` frees it with the frame. A refused size frees it at
  // once through `deleter`.
  void AdoptPixelData(ImageFormat::Format format, int width, int height,
                      int width_step, uint8_t* pixel_data,
                      Deleter deleter = PixelDataDeleter::kArrayDelete);

  // Hands over the buffer with its deleter; sizes and format stay.
  std::unique_ptr<uint8_t[], Deleter> Release();

  ImageFormat::Format Format() const { return format_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int WidthStep() const { return width_step_; }
  const uint8_t* PixelData() const { return pixel_data_.get(); }
  uint8_t* MutablePixelData() { return pixel_data_.get(); }

  int NumberOfChannels() const { return NumberOfChannelsForFormat(format_); }
  int ByteDepth() const { return ByteDepthForFormat(format_); }
  int ChannelSize() const { return ChannelSizeForFormat(format_); }

  // Fatal ("Invalid format.") for UNKNOWN, the planar formats and values
  // outside the enumeration.
  static int NumberOfChannelsForFormat(ImageFormat::Format format);
  static int ChannelSizeForFormat(ImageFormat::Format format);
  static int ByteDepthForFormat(ImageFormat::Format format);
  static const std::string& InvalidFormatString(ImageFormat::Format format);
  // A power of two.
  static bool IsValidAlignmentNumber(int alignment);

  // Becomes a copy of `image_frame` with the given row alignment.
  void CopyFrom(const ImageFrame& image_frame, int alignment_boundary);
  // Reallocates and copies caller pixels given as packed rows, or as rows
  // `width_step` bytes apart (0 means packed).
  void CopyPixelData(ImageFormat::Format format, int width, int height,
                     const uint8_t* pixel_data, int alignment_boundary);
  void CopyPixelData(ImageFormat::Format format, int width, int height,
                     int width_step, const uint8_t* pixel_data,
                     int alignment_boundary);

  // Writes the pixels as packed rows; `buffer_size` counts elements.
  void CopyToBuffer(uint8_t* buffer, int buffer_size) const;
  void CopyToBuffer(uint16_t* buffer, int buffer_size) const;
  void CopyToBuffer(float* buffer, int buffer_size) const;

  // Zeroes every byte, padding included.
  void SetToZero();
  // Fills each row's padding with copies of its last pixel, then zeroes
  // what is left (less than one pixel).
  void SetAlignmentPaddingAreas();
  // Whether rows carry no padding (false without pixels).
  bool IsContiguous() const;
  // Whether the buffer and every row start on the boundary.
  bool IsAligned(int alignment_boundary) const;

  // Interchange with 8-bit raw images.
  static image_base::SimpleImage::Colorspace SimpleImageColorspace(
      ImageFormat::Format format);
  static ImageFormat::Format ImageFrameFormat(
      image_base::SimpleImage::Colorspace colorspace);
  void CopyToResizeableImage(image_base::ResizeableImage* raw_image) const;
  void CopyFromSimpleImage(const image_base::SimpleImage& simple_image);
  // Takes the raw image's buffer without copying; the raw image is left
  // empty.
  void AdoptRawImage(image_base::RawImage* raw_image);

 private:
  // Logs a refused size and leaves the frame empty.
  void Refuse(const absl::Status& status);
  void InternalCopyFrom(int width, int height, int width_step,
                        int channel_size, const uint8_t* pixel_data);
  void InternalCopyToBuffer(int width_step, uint8_t* buffer) const;
  // width x height x channels, in elements.
  size_t NumElements() const;

  ImageFormat::Format format_;
  int width_;
  int height_;
  int width_step_;
  std::unique_ptr<uint8_t[], Deleter> pixel_data_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_FORMATS_IMAGE_FRAME_H_
