/*
 * Turns the bytes of a PGM, PPM, PNG or JPEG file into an 8-bit grey or RGB Image, and writes an
 * Image out as PNG. ReadImageFile loads the whole file and hands it to DecodeImage, which picks a
 * decoder by the first bytes. Each decoder passes the size in the header through CheckSize before
 * MakeImage allocates, so the dimensions alone cannot claim memory beyond the limits. In the other
 * direction WritePngFile stores what EncodePng returns. Failures travel as absl::Status, and the
 * file functions put the path in front of the message.
 */
#include "tools/host_runner/image_io.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "absl/strings/str_cat.h"

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>
#include <png.h>

namespace host_runner {
namespace {

// errno's text, or `fallback` when the failing call set none.
std::string SystemReason(const char* fallback) {
  // Callers set errno to 0 before the stream operation; otherwise a reason left by an earlier call
  // would be reported here.
  return errno != 0 ? std::strerror(errno) : fallback;
}

// The one gate for sizes, shared by the three decoders and EncodePng. Both limits are inclusive:
// 32768 x 4096 is exactly 2^27 pixels and passes, while 32768 x 32768 is 2^30 and is refused
// although each side is allowed.
absl::Status CheckSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) {
    return absl::InvalidArgumentError(
        absl::StrCat("image size ", width, "x", height, " is empty"));
  }
  // The 64-bit parameters keep the product from overflowing; it is only computed once both sides
  // are known to be at most 32768.
  if (width > kMaxImageSide || height > kMaxImageSide ||
      width * height > kMaxImagePixels) {
    return absl::InvalidArgumentError(
        absl::StrCat("image size ", width, "x", height, " is too large"));
  }
  return absl::OkStatus();
}

// ---------------------------------------------------------------------------
// PGM and PPM

class PnmReader {
 public:
  // Keeps a view, not a copy, so the bytes must outlive the reader. An instance is good for one
  // Read, which moves pos_ through the file.
  explicit PnmReader(absl::string_view bytes) : bytes_(bytes) {}

  absl::StatusOr<Image> Read() {
    if (bytes_.size() < 2 || bytes_[0] != 'P') return Malformed("no P magic");
    const char kind = bytes_[1];
    if (kind != '2' && kind != '3' && kind != '5' && kind != '6') {
      return Malformed("unsupported kind");
    }
    pos_ = 2;
    const bool binary = kind == '5' || kind == '6';
    const int channels = (kind == '3' || kind == '6') ? 3 : 1;
    int64_t width, height, maxval;
    if (!ReadNumber(&width) || !ReadNumber(&height) || !ReadNumber(&maxval)) {
      return Malformed("bad header");
    }
    if (absl::Status size = CheckSize(width, height); !size.ok()) return size;
    if (maxval < 1 || maxval > 65535) return Malformed("maxval out of range");
    // The cast comes first so that the whole product is computed in size_t; CheckSize has already
    // bounded it to 3 x 2^27 samples.
    const size_t samples = static_cast<size_t>(width) * height * channels;
    const size_t sample_bytes = maxval < 256 ? 1 : 2;
    if (binary) {
      // Exactly one whitespace byte separates the header from the raster.
      if (pos_ >= bytes_.size() || !IsSpace(bytes_[pos_])) {
        return Malformed("bad header");
      }
      ++pos_;
    }
    // The raster must be there before its pixels are allocated: a header
    // alone cannot ask for the largest image. A text sample takes at least
    // a digit and a separator.
    const size_t least = binary ? samples * sample_bytes : 2 * samples - 1;
    if (bytes_.size() - pos_ < least) return Malformed("truncated raster");
    Image image = MakeImage(static_cast<int>(width), static_cast<int>(height),
                            channels, 0);
    if (binary) {
      // The length check above covers samples x sample_bytes, so this loop can index bytes_
      // without testing the end again.
      for (size_t i = 0; i < samples; ++i) {
        int64_t v = static_cast<uint8_t>(bytes_[pos_]);
        if (sample_bytes == 2) {
          // Two-byte samples are stored high byte first: 0x80 0x00 reads as 32768.
          v = (v << 8) | static_cast<uint8_t>(bytes_[pos_ + 1]);
        }
        pos_ += sample_bytes;
        if (v > maxval) return Malformed("sample above maxval");
        image.pixels[i] = Scale(v, maxval);
      }
    } else {
      for (size_t i = 0; i < samples; ++i) {
        int64_t v;
        // The earlier length test is only a lower bound for text, since numbers may be longer and
        // comments may fill the space; running out of numbers is therefore still possible here.
        if (!ReadNumber(&v)) return Malformed("truncated raster");
        if (v > maxval) return Malformed("sample above maxval");
        image.pixels[i] = Scale(v, maxval);
      }
    }
    return image;
  }

 private:
  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
           c == '\f';
  }
  // Adding half of maxval before dividing rounds to nearest. With maxval 15, the sample 8 gives
  // (2040 + 7) / 15 = 136. Callers have checked v <= maxval and maxval >= 1, so the result fits a
  // byte and the division is defined.
  static uint8_t Scale(int64_t v, int64_t maxval) {
    return static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
  }
  static absl::Status Malformed(absl::string_view what) {
    return absl::InvalidArgumentError(
        absl::StrCat("malformed PGM/PPM file: ", what));
  }

  // Skips whitespace and comments, then reads a decimal number below 2^31.
  bool ReadNumber(int64_t* value) {
    while (pos_ < bytes_.size()) {
      if (IsSpace(bytes_[pos_])) {
        ++pos_;
      } else if (bytes_[pos_] == '#') {
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
    int64_t v = 0;
    size_t digits = 0;
    while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') {
      v = v * 10 + (bytes_[pos_] - '0');
      // Tested after each digit, so v stays far below the 64-bit limit however many digits follow.
      // The caller sees the same false as for an absent number.
      if (v > INT32_MAX) return false;
      ++pos_;
      ++digits;
    }
    *value = v;
    // False at the end of the data or at a byte that is no digit, such as a minus sign. The
    // position stays just behind the last digit, which lets the binary path check the separator
    // itself.
    return digits > 0;
  }

  absl::string_view bytes_;
  size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// PNG

absl::StatusOr<Image> DecodePng(absl::string_view bytes) {
  png_image png;
  // libpng's simplified API requires a zeroed struct with its version set before the first call.
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return absl::InvalidArgumentError(
        absl::StrCat("malformed PNG file: ", png.message));
  }
  // Only the header has been read so far. Returning early from here on must release what libpng
  // holds for the read, hence png_image_free.
  const absl::Status size = CheckSize(png.width, png.height);
  if (!size.ok()) {
    png_image_free(&png);
    return size;
  }
  // The file's format is read before it is overwritten with the wanted one; libpng then converts
  // palettes, 16-bit samples and alpha to plain 8-bit grey or RGB.
  const bool colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
  // Transparent pixels are composed onto black.
  png.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  Image image = MakeImage(static_cast<int>(png.width),
                          static_cast<int>(png.height), colour ? 3 : 1, 0);
  // A row stride of 0 means packed rows, which is the layout of Image::pixels.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return absl::InvalidArgumentError(
        absl::StrCat("malformed PNG file: ", png.message));
  }
  return image;
}

// ---------------------------------------------------------------------------
// JPEG

struct JpegError {
  // Must stay the first member: JpegErrorExit turns the jpeg_error_mgr pointer in info->err back
  // into a JpegError pointer.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error_exit does not return. The message is formatted before the jump,
// because DecodeJpeg builds its status from this buffer.
void JpegErrorExit(j_common_ptr info) {
  JpegError* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings (corrupt or truncated data) are counted, not printed.
void JpegOutputMessage(j_common_ptr) {}

// Every object the error jump may return past is made before the setjmp, so
// no constructor or destructor is skipped; the image is filled through a
// pointer to it.
absl::StatusOr<Image> DecodeJpeg(absl::string_view bytes) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.output_message = JpegOutputMessage;
  error.message[0] = '\0';
  Image image;
  Image* out = &image;
  absl::Status size;
  // Reached a second time, with a nonzero result, when JpegErrorExit jumps. The destroy call then
  // frees what libjpeg had allocated up to the error.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return absl::InvalidArgumentError(
        absl::StrCat("malformed JPEG file: ", error.message));
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Checked before jpeg_start_decompress and MakeImage, the steps that allocate according to the
  // image size.
  size = CheckSize(info.image_width, info.image_height);
  if (!size.ok()) {
    jpeg_destroy_decompress(&info);
    return size;
  }
  const bool grey = info.num_components == 1;
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  *out = MakeImage(static_cast<int>(info.output_width),
                   static_cast<int>(info.output_height), grey ? 1 : 3, 0);
  // The first warning (corrupt or missing data) ends the decoding: the rows
  // of a truncated file are not filled in one by one.
  while (info.output_scanline < info.output_height &&
         error.manager.num_warnings == 0) {
    // libjpeg writes straight into the image, one row at a time, and advances output_scanline
    // itself.
    JSAMPROW row = out->Row(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  // Finishing before all rows are read is itself an error in libjpeg, so a decode cut short by a
  // warning goes directly to the destroy call.
  if (error.manager.num_warnings == 0) jpeg_finish_decompress(&info);
  // Counted after the finish, which reads on to the end of the image and can add warnings of its
  // own.
  const long warnings = error.manager.num_warnings;
  jpeg_destroy_decompress(&info);
  if (warnings > 0) {
    return absl::InvalidArgumentError("malformed JPEG file: corrupt data");
  }
  return image;
}

}  // namespace

// Does not check the size; callers in this code run CheckSize first or pass dimensions already
// known to be valid.
Image MakeImage(int width, int height, int channels, uint8_t value) {
  Image image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.pixels.assign(static_cast<size_t>(width) * height * channels, value);
  return image;
}

absl::StatusOr<Image> DecodeImage(absl::string_view bytes) {
  // Accepts P1 to P7 although PnmReader handles four of them, so that a bitmap file is told
  // "unsupported kind" rather than that it is no image at all.
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' &&
      bytes[1] <= '7') {
    return PnmReader(bytes).Read();
  }
  if (bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") {
    return DecodePng(bytes);
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xff\xd8\xff") {
    return DecodeJpeg(bytes);
  }
  return absl::InvalidArgumentError(
      "not a PGM, PPM, PNG or JPEG file");
}

absl::StatusOr<Image> ReadImageFile(const std::string& path) {
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return absl::NotFoundError(absl::StrCat(path, ": ", SystemReason("cannot open")));
  }
  errno = 0;
  const std::string bytes((std::istreambuf_iterator<char>(file)),
                          std::istreambuf_iterator<char>());
  if (file.bad()) {
    return absl::DataLossError(absl::StrCat(path, ": ", SystemReason("read error")));
  }
  absl::StatusOr<Image> image = DecodeImage(bytes);
  if (!image.ok()) {
    // Keeps the decoder's status code and only adds the path to its message.
    return absl::Status(image.status().code(),
                        absl::StrCat(path, ": ", image.status().message()));
  }
  return image;
}

absl::StatusOr<std::string> EncodePng(const Image& image) {
  // The image must hold width x height x channels bytes: libpng reads that many from the pixel
  // pointer without knowing the vector's length.
  if (image.channels != 1 && image.channels != 3) {
    return absl::InvalidArgumentError("PNG output needs grey or RGB pixels");
  }
  if (absl::Status size = CheckSize(image.width, image.height); !size.ok()) {
    return size;
  }
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = image.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  // One pass: a buffer of libpng's bound for the image takes any encoding,
  // so the pixels are compressed once rather than once to learn the size
  // and again to write.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, &bytes[0], &size, 0,
                                 image.pixels.data(), 0, nullptr)) {
    return absl::InternalError(absl::StrCat("PNG encoding: ", png.message));
  }
  // The write call replaced size, the capacity of the buffer, with the number of bytes used.
  bytes.resize(size);
  return bytes;
}

absl::Status WritePngFile(const Image& image, const std::string& path) {
  absl::StatusOr<std::string> encoded = EncodePng(image);
  if (!encoded.ok()) return encoded.status();
  const std::string& bytes = *encoded;
  // stdio rather than a stream: every failing step leaves errno, the reason
  // the user is told.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return absl::PermissionDeniedError(absl::StrCat(path, ": ", std::strerror(errno)));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Saved at once because fclose can overwrite errno.
  const int write_error = errno;
  // fclose flushes stdio's buffer, so a full disk may show up only here; its result counts as much
  // as that of fwrite. It runs after a failed write too, to release the file.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    return absl::DataLossError(
        absl::StrCat(path, ": ", std::strerror(written ? errno : write_error)));
  }
  return absl::OkStatus();
}

}  // namespace host_runner
