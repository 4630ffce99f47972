/*
 * Allocates, adopts, copies and converts the pixel buffers of image frames. Every path that gives
 * a frame new pixels goes through Reset, which allocates, or AdoptPixelData, which takes over
 * caller memory, and both size the frame with ComputeFrameSize. A size they cannot accept ends in
 * Refuse, which leaves the frame empty, so callers inside the class test pixel_data_ for null
 * after Reset before they copy. The copy helpers work row by row unless both sides are packed,
 * because the two sides may have different width steps. Format, sizes, width step and buffer
 * describe each other and must change together.
 */
#include "framework/formats/image_frame.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "framework/type_map.h"
#include "image/base/safe_int_ops.h"

// A fatal check that names the condition as written in `text`, for
// conditions evaluated in wider types than the text shows.
#define IMAGE_FRAME_CHECK(condition, text) \
  LOG_IF(FATAL, !(condition)) << "Check failed: " text " "

namespace plenthar {
namespace {

// The most bytes a frame may hold: every byte offset into a frame, and its
// width step times its height, must fit the frame's 32-bit sizes.
constexpr size_t kMaxFrameBytes = std::numeric_limits<int32_t>::max();

void ArrayDelete(uint8_t* data) { delete[] data; }
void Free(uint8_t* data) { std::free(data); }
// Memory from aligned_alloc is returned with plain free.
void AlignedFree(uint8_t* data) { std::free(data); }
void NoDelete(uint8_t*) {}

// Row bytes (width x channels x depth), the width step padded to
// `alignment_boundary` (0 for no padding) and the total bytes of a frame,
// computed without overflow.
struct FrameSize {
  size_t row_bytes = 0;
  size_t width_step = 0;
  // Counts the padding of every row, the last one included.
  size_t total_bytes = 0;
};

// Writes to size only on success. For example, 5 x 2 pixels of 3 bytes with a boundary of 16 give
// 15 row bytes, a width step of 16 and 32 bytes in total.
absl::Status ComputeFrameSize(int width, int height, int pixel_bytes,
                              int alignment_boundary, FrameSize* size) {
  // Must come before the casts below, which would turn a negative int into a huge size_t.
  if (width < 0 || height < 0) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Negative image frame size: ", width, " x ", height, "."));
  }
  FrameSize result;
  // Bounding the row here also keeps the rounding below from wrapping.
  bool ok = util_intops::SafeMultiply(static_cast<size_t>(width),
                                      static_cast<size_t>(pixel_bytes),
                                      &result.row_bytes) &&
            result.row_bytes <= kMaxFrameBytes;
  if (ok) {
    result.width_step = result.row_bytes;
    if (alignment_boundary > 1 && result.width_step > 0) {
      const size_t mask = static_cast<size_t>(alignment_boundary) - 1;
      // Rounds up by filling the low bits and adding 1: with a boundary of 16, 15 and 16 give 16,
      // and 17 gives 32. This works only for powers of two, which callers check first.
      result.width_step = ((result.width_step - 1) | mask) + 1;
    }
    // The step is checked again because padding can push it over the limit: a row of 2147483647
    // bytes rounds up to 2147483648. It is checked apart from the total since a height of 0 would
    // hide it, and width_step_ is an int.
    ok = result.width_step <= kMaxFrameBytes &&
         util_intops::SafeMultiply(result.width_step,
                                   static_cast<size_t>(height),
                                   &result.total_bytes) &&
         result.total_bytes <= kMaxFrameBytes;
  }
  if (!ok) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Image frame of ", width, " x ", height, " pixels of ", pixel_bytes,
        " bytes needs more than ", kMaxFrameBytes, " bytes."));
  }
  *size = result;
  return absl::OkStatus();
}

// Must list the same formats as NumberOfChannelsForFormat and ChannelSizeForFormat. ValidateSize
// relies on it to return a status instead of reaching their fatal default branches.
bool HasPixelLayout(ImageFormat::Format format) {
  switch (format) {
    case ImageFormat::SRGB:
    case ImageFormat::SRGBA:
    case ImageFormat::GRAY8:
    case ImageFormat::GRAY16:
    case ImageFormat::SRGB48:
    case ImageFormat::SRGBA64:
    case ImageFormat::VEC32F1:
    case ImageFormat::LAB8:
    case ImageFormat::SBGRA:
      return true;
    default:
      return false;
  }
}

}  // namespace

const ImageFrame::PixelDataDeleter::Function
    ImageFrame::PixelDataDeleter::kArrayDelete = &ArrayDelete;
const ImageFrame::PixelDataDeleter::Function
    ImageFrame::PixelDataDeleter::kFree = &Free;
const ImageFrame::PixelDataDeleter::Function
    ImageFrame::PixelDataDeleter::kAlignedFree = &AlignedFree;
const ImageFrame::PixelDataDeleter::Function
    ImageFrame::PixelDataDeleter::kNone = &NoDelete;

ImageFrame::ImageFrame()
    : format_(ImageFormat::UNKNOWN),
      width_(0),
      height_(0),
      width_step_(0),
      pixel_data_(nullptr, PixelDataDeleter::kNone) {}

// Delegating first gives Reset defined members to work on. A refused size does not surface as an
// exception: the result is an empty frame, recognisable by its null pixels.
ImageFrame::ImageFrame(ImageFormat::Format format, int width, int height,
                       int alignment_boundary)
    : ImageFrame() {
  Reset(format, width, height, alignment_boundary);
}

ImageFrame::ImageFrame(ImageFormat::Format format, int width, int height)
    : ImageFrame(format, width, height, kDefaultAlignmentBoundary) {}

ImageFrame::ImageFrame(ImageFormat::Format format, int width, int height,
                       int width_step, uint8_t* pixel_data, Deleter deleter)
    : ImageFrame() {
  AdoptPixelData(format, width, height, width_step, pixel_data,
                 std::move(deleter));
}

ImageFrame::ImageFrame(ImageFrame&& move_from) : ImageFrame() {
  *this = std::move(move_from);
}

ImageFrame& ImageFrame::operator=(ImageFrame&& move_from) {
  // Without this test the lines below would empty the frame when it is assigned to itself.
  if (this == &move_from) return *this;
  // Frees the pixels this frame held, through their own deleter, before taking over the new buffer
  // and its deleter.
  pixel_data_ = std::move(move_from.pixel_data_);
  format_ = move_from.format_;
  width_ = move_from.width_;
  height_ = move_from.height_;
  width_step_ = move_from.width_step_;
  move_from.format_ = ImageFormat::UNKNOWN;
  move_from.width_ = 0;
  move_from.height_ = 0;
  move_from.width_step_ = 0;
  // The pointer is already null after the move, but a moved-from std::function has an unspecified
  // value, so the deleter is set to a known one.
  move_from.pixel_data_ =
      std::unique_ptr<uint8_t[], Deleter>(nullptr, PixelDataDeleter::kNone);
  return *this;
}

ImageFrame::~ImageFrame() = default;

// A power of two has a single bit set, so clearing its lowest bit leaves 0: 16 & 15 is 0, while 12
// & 11 is 8. The value 1 passes and means no padding.
bool ImageFrame::IsValidAlignmentNumber(int alignment) {
  return alignment > 0 && (alignment & (alignment - 1)) == 0;
}

const std::string& ImageFrame::InvalidFormatString(ImageFormat::Format) {
  // The string is never deleted, so the reference stays good even while static objects are being
  // destroyed.
  static const std::string* const kText = new std::string("Invalid format.");
  return *kText;
}

int ImageFrame::NumberOfChannelsForFormat(ImageFormat::Format format) {
  switch (format) {
    case ImageFormat::GRAY8:
    case ImageFormat::GRAY16:
    case ImageFormat::VEC32F1:
      return 1;
    case ImageFormat::SRGB:
    case ImageFormat::SRGB48:
    case ImageFormat::LAB8:
      return 3;
    case ImageFormat::SRGBA:
    case ImageFormat::SRGBA64:
    case ImageFormat::SBGRA:
      return 4;
    default:
      // Fatal logging ends the process, so the return after the switch is not reached.
      LOG(FATAL) << InvalidFormatString(format);
  }
  return 0;
}

int ImageFrame::ChannelSizeForFormat(ImageFormat::Format format) {
  switch (format) {
    case ImageFormat::SRGB:
    case ImageFormat::SRGBA:
    case ImageFormat::GRAY8:
    case ImageFormat::LAB8:
    case ImageFormat::SBGRA:
      return 1;
    case ImageFormat::GRAY16:
    case ImageFormat::SRGB48:
    case ImageFormat::SRGBA64:
      return 2;
    case ImageFormat::VEC32F1:
      return 4;
    default:
      LOG(FATAL) << InvalidFormatString(format);
  }
  return 0;
}

// Must stay equal to the channel size: Reset sizes rows with the byte depth, while
// InternalCopyFrom uses the channel size it is given.
int ImageFrame::ByteDepthForFormat(ImageFormat::Format format) {
  return ChannelSizeForFormat(format);
}

absl::Status ImageFrame::ValidateSize(ImageFormat::Format format, int width,
                                      int height, int alignment_boundary) {
  // Comes first because the channel count below is fatal for a format without a layout.
  if (!HasPixelLayout(format)) {
    return absl::InvalidArgumentError(InvalidFormatString(format));
  }
  if (!IsValidAlignmentNumber(alignment_boundary)) {
    return absl::InvalidArgumentError(
        absl::StrCat("Invalid alignment boundary: ", alignment_boundary, "."));
  }
  FrameSize size;
  // Only the arithmetic is judged. A frame that passes can still be refused by Reset when memory
  // runs out.
  return ComputeFrameSize(
      width, height,
      NumberOfChannelsForFormat(format) * ByteDepthForFormat(format),
      alignment_boundary, &size);
}

// Frees the pixels from before the call too, so a refused request does not keep the old image. The
// fields are cleared because Reset and AdoptPixelData fill them in before they know whether the
// size is acceptable.
void ImageFrame::Refuse(const absl::Status& status) {
  LOG(ERROR) << status.message();
  pixel_data_.reset();
  format_ = ImageFormat::UNKNOWN;
  width_ = 0;
  height_ = 0;
  width_step_ = 0;
}

// The old buffer lives until the new one is stored in the last line, so for a moment both take up
// memory. Pointers into the old pixels are invalid afterwards.
void ImageFrame::Reset(ImageFormat::Format format, int width, int height,
                       int alignment_boundary) {
  // Set before the checks because NumberOfChannels and ByteDepth below read format_.
  format_ = format;
  width_ = width;
  height_ = height;
  CHECK(ImageFormat::UNKNOWN != format_);
  CHECK(IsValidAlignmentNumber(alignment_boundary));
  FrameSize size;
  absl::Status status = ComputeFrameSize(
      width, height, NumberOfChannels() * ByteDepth(), alignment_boundary,
      &size);
  if (!status.ok()) return Refuse(status);
  uint8_t* data = nullptr;
  Deleter deleter;
  if (alignment_boundary == 1) {
    // The nothrow form returns null on failure, which leads to Refuse instead of an exception. For
    // 0 bytes it still returns a non-null pointer, so null pixels after Reset mean refusal even
    // for frames without area.
    data = new (std::nothrow) uint8_t[size.total_bytes];
    deleter = PixelDataDeleter::kArrayDelete;
  } else {
    // aligned_alloc wants a size that is a multiple of the alignment, and
    // may return null for 0 bytes.
    const size_t bytes =
        size.total_bytes > 0 ? size.total_bytes : alignment_boundary;
    // The width step is a multiple of the alignment, so the total is one as well, as the allocator
    // wants.
    data = static_cast<uint8_t*>(aligned_alloc(alignment_boundary, bytes));
    deleter = PixelDataDeleter::kAlignedFree;
  }
  if (data == nullptr) {
    return Refuse(absl::ResourceExhaustedError(absl::StrCat(
        "Cannot allocate ", size.total_bytes, " bytes for an image frame.")));
  }
  // Fits an int because ComputeFrameSize bounds the step by kMaxFrameBytes.
  width_step_ = static_cast<int>(size.width_step);
  pixel_data_ = std::unique_ptr<uint8_t[], Deleter>(data, std::move(deleter));
}

// The caller's buffer must hold width_step * height bytes, padding after the last row included,
// because SetToZero and SetAlignmentPaddingAreas write all of it.
void ImageFrame::AdoptPixelData(ImageFormat::Format format, int width,
                                int height, int width_step,
                                uint8_t* pixel_data, Deleter deleter) {
  // Ownership is taken before any check, so each early return below frees the caller's memory
  // through its deleter.
  std::unique_ptr<uint8_t[], Deleter> adopted(pixel_data, std::move(deleter));
  format_ = format;
  width_ = width;
  height_ = height;
  width_step_ = width_step;
  CHECK(ImageFormat::UNKNOWN != format_);
  FrameSize size;
  // A boundary of 1 gives the bare row size, the least that the caller's step must cover.
  absl::Status status = ComputeFrameSize(
      width, height, NumberOfChannels() * ByteDepth(), 1, &size);
  // Tested before the cast below, where a negative step would become a huge number and pass as
  // long enough.
  if (status.ok() && width_step < 0) {
    status = absl::InvalidArgumentError(
        absl::StrCat("Negative image frame width step: ", width_step, "."));
  }
  if (!status.ok()) return Refuse(status);
  // A step shorter than a row would make rows overlap, which counts as a broken precondition and
  // is fatal rather than refused.
  IMAGE_FRAME_CHECK(static_cast<size_t>(width_step_) >= size.row_bytes,
                    "width_step_ >= width * NumberOfChannels() * ByteDepth()");
  size_t total_bytes = 0;
  // The first size assumed packed rows, so the total is worked out again with the real step. 70000
  // rows of 10 bytes are only 700000 bytes, but with a step of 65536 they span 4587520000 and are
  // refused.
  if (!util_intops::SafeMultiply(static_cast<size_t>(width_step),
                                 static_cast<size_t>(height), &total_bytes) ||
      total_bytes > kMaxFrameBytes) {
    return Refuse(absl::InvalidArgumentError(absl::StrCat(
        "Image frame of ", height, " rows of ", width_step,
        " bytes needs more than ", kMaxFrameBytes, " bytes.")));
  }
  pixel_data_ = std::move(adopted);
}

// Width step and sizes stay readable, so the caller can still interpret the buffer. The frame then
// has sizes but null pixels, a state the copying methods test for.
std::unique_ptr<uint8_t[], ImageFrame::Deleter> ImageFrame::Release() {
  std::unique_ptr<uint8_t[], Deleter> released = std::move(pixel_data_);
  pixel_data_ =
      std::unique_ptr<uint8_t[], Deleter>(nullptr, PixelDataDeleter::kNone);
  return released;
}

size_t ImageFrame::NumElements() const {
  // Within kMaxFrameBytes: the frame's sizes were checked when it was made.
  return static_cast<size_t>(width_) * static_cast<size_t>(height_) *
         static_cast<size_t>(NumberOfChannels());
}

// Callers run Reset first, so the target already has the right sizes and only the steps may
// differ. A width step of 0 stands for packed source rows.
void ImageFrame::InternalCopyFrom(int width, int height, int width_step,
                                  int channel_size,
                                  const uint8_t* pixel_data) {
  CHECK(width_ == width);
  CHECK(height_ == height);
  const size_t row_bytes = static_cast<size_t>(width) * channel_size *
                           static_cast<size_t>(NumberOfChannels());
  const size_t source_step =
      width_step == 0 ? row_bytes : static_cast<size_t>(width_step);
  const size_t target_step = static_cast<size_t>(width_step_);
  uint8_t* target = pixel_data_.get();
  // One block copy needs both sides packed. Equal but padded steps take the row loop, so the
  // source's padding is not read, and its last row may end without any.
  if (row_bytes == source_step && row_bytes == target_step) {
    // memcpy must not be given a null pointer even for 0 bytes.
    if (row_bytes > 0 && height > 0) {
      std::memcpy(target, pixel_data, row_bytes * height);
    }
    return;
  }
  for (int row = 0; row < height; ++row) {
    std::memcpy(target, pixel_data, row_bytes);
    pixel_data += source_step;
    target += target_step;
  }
}

// The mirror of InternalCopyFrom. With a step of 0, a frame 5 pixels wide in SRGB with a width
// step of 16 advances 16 bytes in the source and 15 in the buffer per row, which drops the
// padding.
void ImageFrame::InternalCopyToBuffer(int width_step, uint8_t* buffer) const {
  const size_t row_bytes = static_cast<size_t>(ChannelSize()) *
                           NumberOfChannels() * static_cast<size_t>(width_);
  const size_t target_step =
      width_step == 0 ? row_bytes : static_cast<size_t>(width_step);
  const size_t source_step = static_cast<size_t>(width_step_);
  const uint8_t* source = pixel_data_.get();
  if (row_bytes == source_step && row_bytes == target_step) {
    if (row_bytes > 0 && height_ > 0) {
      std::memcpy(buffer, source, row_bytes * height_);
    }
    return;
  }
  for (int row = 0; row < height_; ++row) {
    std::memcpy(buffer, source, row_bytes);
    source += source_step;
    buffer += target_step;
  }
}

void ImageFrame::CopyFrom(const ImageFrame& image_frame,
                          int alignment_boundary) {
  if (this == &image_frame) {
    // Re-pad through a copy: Reset would free the pixels before they are read.
    ImageFrame copy;
    // Recurses only once, since the copy is a different object. If it is refused, this frame ends
    // up empty too.
    copy.CopyFrom(*this, alignment_boundary);
    *this = std::move(copy);
    return;
  }
  // Fatal when the source has format UNKNOWN, so an empty frame cannot be copied.
  Reset(image_frame.Format(), image_frame.Width(), image_frame.Height(),
        alignment_boundary);
  if (pixel_data_ == nullptr) return;  // Refused; already logged.
  CHECK(format_ == image_frame.Format());
  if (image_frame.PixelData() == nullptr) {
    // A released frame still has sizes but no pixels to copy.
    CHECK(image_frame.Width() == 0 || image_frame.Height() == 0)
        << "Copying from an image frame without pixels.";
    return;
  }
  InternalCopyFrom(image_frame.Width(), image_frame.Height(),
                   image_frame.WidthStep(), image_frame.ChannelSize(),
                   image_frame.PixelData());
}

void ImageFrame::CopyPixelData(ImageFormat::Format format, int width,
                               int height, const uint8_t* pixel_data,
                               int alignment_boundary) {
  CopyPixelData(format, width, height, 0, pixel_data, alignment_boundary);
}

// Source and target layouts are independent: width_step describes the caller's rows,
// alignment_boundary the rows of the new frame. Reset drops the old buffer before the copy, so
// pixel_data must not point into this frame.
void ImageFrame::CopyPixelData(ImageFormat::Format format, int width,
                               int height, int width_step,
                               const uint8_t* pixel_data,
                               int alignment_boundary) {
  CHECK(ImageFormat::UNKNOWN != format);
  // Check the caller's layout before anything is allocated or copied.
  FrameSize source;
  absl::Status status =
      ComputeFrameSize(width, height,
                       NumberOfChannelsForFormat(format) *
                           ByteDepthForFormat(format),
                       1, &source);
  // 0 is let through as the mark for packed rows. Any other step must cover a full row, or the
  // copy would read overlapping rows.
  if (status.ok() && width_step != 0 &&
      (width_step < 0 || static_cast<size_t>(width_step) < source.row_bytes)) {
    status = absl::InvalidArgumentError(
        absl::StrCat("Source width step ", width_step, " is shorter than a row of ",
                     source.row_bytes, " bytes."));
  }
  // Null is accepted when there is nothing to copy, as for a width or height of 0.
  if (status.ok() && pixel_data == nullptr && source.total_bytes > 0) {
    status = absl::InvalidArgumentError("No source pixels to copy.");
  }
  if (!status.ok()) return Refuse(status);
  Reset(format, width, height, alignment_boundary);
  if (pixel_data_ == nullptr) return;  // Refused; already logged.
  InternalCopyFrom(width, height, width_step, ChannelSizeForFormat(format),
                   pixel_data);
}

// The element type must match the format's byte depth, so this overload serves the formats with
// one byte per channel. A mismatch is fatal, and so is an empty frame, whose format has no depth.
void ImageFrame::CopyToBuffer(uint8_t* buffer, int buffer_size) const {
  CHECK(buffer);
  CHECK(1 == ByteDepth());
  const size_t data_size = NumElements();
  // The sign is tested before the cast, which would make a negative size look enormous.
  IMAGE_FRAME_CHECK(
      buffer_size >= 0 && data_size <= static_cast<size_t>(buffer_size),
      "data_size <= buffer_size");
  // Returns before the pixel check, so a frame without area needs no buffer.
  if (data_size == 0) return;
  CHECK(PixelData() != nullptr);
  if (IsContiguous()) {
    std::memcpy(buffer, PixelData(), data_size);
  } else {
    InternalCopyToBuffer(0, buffer);
  }
}

void ImageFrame::CopyToBuffer(uint16_t* buffer, int buffer_size) const {
  CHECK(buffer);
  CHECK(2 == ByteDepth());
  const size_t data_size = NumElements();
  IMAGE_FRAME_CHECK(
      buffer_size >= 0 && data_size <= static_cast<size_t>(buffer_size),
      "data_size <= buffer_size");
  if (data_size == 0) return;
  CHECK(PixelData() != nullptr);
  if (IsContiguous()) {
    // Both sizes count elements, so the byte count is scaled here. A 4 x 2 SRGB48 frame has 24
    // elements and copies 48 bytes.
    std::memcpy(buffer, PixelData(), data_size * sizeof(uint16_t));
  } else {
    // The row helper does all its stepping in bytes, hence the cast.
    InternalCopyToBuffer(0, reinterpret_cast<uint8_t*>(buffer));
  }
}

void ImageFrame::CopyToBuffer(float* buffer, int buffer_size) const {
  CHECK(buffer);
  CHECK(4 == ByteDepth());
  const size_t data_size = NumElements();
  IMAGE_FRAME_CHECK(
      buffer_size >= 0 && data_size <= static_cast<size_t>(buffer_size),
      "data_size <= buffer_size");
  if (data_size == 0) return;
  CHECK(PixelData() != nullptr);
  if (IsContiguous()) {
    std::memcpy(buffer, PixelData(), data_size * sizeof(float));
  } else {
    InternalCopyToBuffer(0, reinterpret_cast<uint8_t*>(buffer));
  }
}

void ImageFrame::SetToZero() {
  if (pixel_data_ == nullptr) return;
  std::memset(pixel_data_.get(), 0,
              static_cast<size_t>(height_) * static_cast<size_t>(width_step_));
}

// In SRGB, a row of 3 pixels with a width step of 16 has 9 pixel bytes and 7 of padding: two
// copies of the last pixel fill 6, and the last byte becomes 0.
void ImageFrame::SetAlignmentPaddingAreas() {
  if (pixel_data_ == nullptr) return;
  // With no pixel in a row, last_pixel would point before the start of the row.
  CHECK(width_ >= 1);
  CHECK(height_ >= 1);
  const size_t pixel_size =
      static_cast<size_t>(ByteDepth()) * NumberOfChannels();
  const size_t row_bytes = static_cast<size_t>(width_) * pixel_size;
  const size_t padding = static_cast<size_t>(width_step_) - row_bytes;
  for (int row = 0; row < height_; ++row) {
    uint8_t* row_start =
        pixel_data_.get() + static_cast<size_t>(row) * width_step_;
    const uint8_t* last_pixel = row_start + row_bytes - pixel_size;
    uint8_t* target = row_start + row_bytes;
    size_t left = padding;
    while (left >= pixel_size) {
      std::memcpy(target, last_pixel, pixel_size);
      target += pixel_size;
      left -= pixel_size;
    }
    std::memset(target, 0, left);
  }
}

bool ImageFrame::IsContiguous() const {
  // Returning early also avoids the fatal format lookup below for an empty frame.
  if (pixel_data_ == nullptr) return false;
  return static_cast<size_t>(width_step_) ==
         static_cast<size_t>(width_) * NumberOfChannels() * ByteDepth();
}

bool ImageFrame::IsAligned(int alignment_boundary) const {
  CHECK(IsValidAlignmentNumber(alignment_boundary));
  if (pixel_data_ == nullptr) return false;
  if (reinterpret_cast<uintptr_t>(pixel_data_.get()) % alignment_boundary != 0) {
    return false;
  }
  // With an aligned start, a step that is a multiple of the boundary keeps every following row
  // aligned.
  return width_step_ % alignment_boundary == 0;
}

// Covers four 8-bit formats and is fatal for the rest, LAB8 included although it also has one byte
// per channel. ImageFrameFormat is the exact inverse, so a new pair belongs in both.
image_base::SimpleImage::Colorspace ImageFrame::SimpleImageColorspace(
    ImageFormat::Format format) {
  switch (format) {
    case ImageFormat::GRAY8:
      return image_base::SimpleImage::GRAYSCALE;
    case ImageFormat::SRGB:
      return image_base::SimpleImage::RGB;
    case ImageFormat::SRGBA:
      return image_base::SimpleImage::RGBA;
    case ImageFormat::SBGRA:
      return image_base::SimpleImage::BGRA;
    default:
      LOG(FATAL) << InvalidFormatString(format);
  }
  return image_base::SimpleImage::COLORSPACE_NONE;
}

ImageFormat::Format ImageFrame::ImageFrameFormat(
    image_base::SimpleImage::Colorspace colorspace) {
  switch (colorspace) {
    case image_base::SimpleImage::GRAYSCALE:
      return ImageFormat::GRAY8;
    case image_base::SimpleImage::RGB:
      return ImageFormat::SRGB;
    case image_base::SimpleImage::RGBA:
      return ImageFormat::SRGBA;
    case image_base::SimpleImage::BGRA:
      return ImageFormat::SBGRA;
    default:
      LOG(FATAL) << "Can't convert SimpleImage format.";
  }
  return ImageFormat::UNKNOWN;
}

void ImageFrame::CopyToResizeableImage(
    image_base::ResizeableImage* raw_image) const {
  CHECK(raw_image);
  CHECK(1 == ByteDepth());
  const image_base::SimpleImage::Colorspace colorspace =
      SimpleImageColorspace(format_);
  // Sizes the destination first, so that the buffer check in CopyToBuffer runs against its new
  // byte count.
  CHECK(raw_image->Resize(width_, height_, colorspace));
  CopyToBuffer(raw_image->pixels(),
               static_cast<int>(raw_image->NumBytes()));
}

void ImageFrame::CopyFromSimpleImage(
    const image_base::SimpleImage& simple_image) {
  const ImageFormat::Format format =
      ImageFrameFormat(simple_image.colorspace());
  Reset(format, simple_image.width(), simple_image.height(),
        kDefaultAlignmentBoundary);
  if (pixel_data_ == nullptr) return;  // Refused; already logged.
  CHECK(1 == ByteDepth());
  CHECK(NumberOfChannels() == simple_image.channels());
  if (simple_image.pixels() == nullptr) {
    // A source without area is fine and leaves the frame with its format and sizes. Only missing
    // pixels that should exist are refused.
    if (NumElements() > 0) Refuse(absl::InvalidArgumentError(
        "Copying from a raw image without pixels."));
    return;
  }
  // The step of 0 treats the source rows as packed, and the 1 is the channel size just checked.
  InternalCopyFrom(simple_image.width(), simple_image.height(), 0, 1,
                   simple_image.pixels());
}

void ImageFrame::AdoptRawImage(image_base::RawImage* raw_image) {
  CHECK(raw_image);
  const ImageFormat::Format format = ImageFrameFormat(raw_image->colorspace());
  // The sizes are read into locals before Release, which leaves the raw image empty.
  const int width = raw_image->width();
  const int height = raw_image->height();
  const int width_step =
      width * NumberOfChannelsForFormat(format) * ByteDepthForFormat(format);
  // The buffer leaves the raw image before any size check, so on refusal it is freed rather than
  // handed back. The deleter requires memory that came from new[].
  AdoptPixelData(format, width, height, width_step, raw_image->Release(),
                 PixelDataDeleter::kArrayDelete);
}

OSTREVIN_REGISTER_TYPE(::plenthar::ImageFrame, "::ostrevin::ImageFrame",
                       nullptr, nullptr);

}  // namespace plenthar
