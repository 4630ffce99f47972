// Fuzz target for the runner's frame intake, driven through the C functions
// as a runner drives them: the face graph is started once, from the bundled
// models (MIRROWIN_MODELS_DIR in the environment, else the build's models
// directory), and every input is a few frames whose stream index,
// timestamp, size, row step, format and pixels come from the fuzz bytes.
//
// Real frames stay small (at most 64 x 64), but declared sizes and steps may
// be anything. The pixel buffer handed over is exactly as large as the
// arguments imply when intake is expected to take them; arguments intake must
// refuse before reading the pixels (null pixels, sizes outside the frame
// range, unknown formats, timestamps out of range, byte counts past the int
// range) come with only the bytes the input had left, so a read past them is
// caught.
// Intake taking what it must refuse (those, or a timestamp not after the
// last one taken), or refusing a valid frame, aborts.
//
// Frame header (8 bytes): flags, format byte, timestamp byte, stream index,
// then two size bytes and two step bytes; raw 32-bit values, when the flags
// ask for them, follow the header. The pixels come last.
//   flags bits 0-1: format 0 RGBA, 1 grey, 2 the format byte as a signed
//                   number, 3 grey
//         bits 2-3: timestamp 0 the next one, 1 the last taken one minus
//                   0-2 (not increasing), 2 the next one plus the timestamp
//                   byte, 3 one of the out-of-range values
//         bits 4-5: size 0-1 width and height 1-64, 2 raw 32-bit width and
//                   height, 3 the two size bytes as signed numbers
//         bit 6:    null pixels
//         bit 7:    raw 32-bit step, else the packed row plus -4..11
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "framework/timestamp.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Whether the graph runs; without it intake refuses every frame.
bool graph_started = false;
// The last timestamp intake took, and whether it took any.
bool any_taken = false;
int64_t last_taken = 0;
// MIRROWIN_FUZZ_SKIP_OUT_OF_ORDER in the environment: frames whose timestamp
// is not after the last taken one are not handed over.
bool skip_out_of_order = false;

volatile uint8_t output_checksum = 0;

void OnOutput(void* /*cookie*/, int32_t stream_index, int64_t /*timestamp*/,
              const uint8_t* data, size_t size) {
  Check(stream_index == 0 && data != nullptr && size > 0);
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  output_checksum = sum;
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t left() const { return size_; }
  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  int32_t Int32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return static_cast<int32_t>(value);
  }
  // Up to `count` bytes; fewer when the input runs out.
  std::vector<uint8_t> Bytes(size_t count) {
    if (count > size_) count = size_;
    std::vector<uint8_t> bytes(data_, data_ + count);
    data_ += count;
    size_ -= count;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

constexpr int64_t kMinTimestamp = plenthar::Timestamp::Min().Value();
constexpr int64_t kMaxTimestamp = plenthar::Timestamp::Max().Value();
// Timestamps intake must refuse: the special values at both ends.
constexpr int64_t kOutOfRange[] = {
    std::numeric_limits<int64_t>::min(),
    plenthar::Timestamp::Unstarted().Value(),
    plenthar::Timestamp::PreStream().Value(),
    kMinTimestamp,
    kMaxTimestamp,
    plenthar::Timestamp::PostStream().Value(),
    plenthar::Timestamp::OneOverPostStream().Value(),
    std::numeric_limits<int64_t>::max(),
};
// Valid frames larger than this are not handed over (the fuzzer would have
// to make up most of their bytes).
constexpr int64_t kMaxFrameBytes = int64_t{1} << 20;

void FeedOneFrame(Reader& in) {
  const uint8_t flags = in.Byte();
  const uint8_t format_byte = in.Byte();
  const uint8_t timestamp_byte = in.Byte();
  const int32_t stream_index = static_cast<int8_t>(in.Byte());
  const uint8_t size_bytes[2] = {in.Byte(), in.Byte()};
  const uint8_t step_bytes[2] = {in.Byte(), in.Byte()};

  int32_t format;
  switch (flags & 3) {
    case 0:
      format = PREBUILT_RUNNER_PIXEL_FORMAT_RGBA;
      break;
    case 2:
      format = static_cast<int8_t>(format_byte);
      break;
    default:
      format = PREBUILT_RUNNER_PIXEL_FORMAT_GRAY8;
      break;
  }

  const int64_t next = any_taken ? last_taken + 1 : 0;
  int64_t timestamp;
  switch (flags >> 2 & 3) {
    case 0:
      timestamp = next;
      break;
    case 1:
      timestamp = any_taken ? last_taken - timestamp_byte % 3 : next;
      break;
    case 2:
      timestamp = next + timestamp_byte;
      break;
    default:
      timestamp = kOutOfRange[timestamp_byte %
                              (sizeof(kOutOfRange) / sizeof(kOutOfRange[0]))];
      break;
  }

  int32_t width, height;
  switch (flags >> 4 & 3) {
    case 2:
      width = in.Int32();
      height = in.Int32();
      break;
    case 3:
      width = static_cast<int8_t>(size_bytes[0]);
      height = static_cast<int8_t>(size_bytes[1]);
      break;
    default:
      width = 1 + size_bytes[0] % 64;
      height = 1 + size_bytes[1] % 64;
      break;
  }
  const bool null_pixels = (flags & 0x40) != 0;
  const bool format_known = format == PREBUILT_RUNNER_PIXEL_FORMAT_RGBA ||
                            format == PREBUILT_RUNNER_PIXEL_FORMAT_GRAY8;
  const int64_t packed_row =
      int64_t{width} * (format == PREBUILT_RUNNER_PIXEL_FORMAT_RGBA ? 4 : 1);
  int32_t step;
  if ((flags & 0x80) != 0) {
    step = in.Int32();
  } else {
    const int64_t wanted = packed_row + step_bytes[0] % 16 - 4;
    step = wanted > std::numeric_limits<int32_t>::max() ||
                   wanted < std::numeric_limits<int32_t>::min()
               ? step_bytes[1]
               : static_cast<int32_t>(wanted);
  }

  // The bytes valid arguments imply: rows `step` apart when the step holds
  // a packed row, else packed. A row past the int range stands for any
  // count past it (the product could overflow).
  const int64_t row_step = step >= packed_row ? step : packed_row;
  int64_t needed = 0;
  if (width > 0 && height > 0) {
    needed = row_step > std::numeric_limits<int32_t>::max()
                 ? std::numeric_limits<int64_t>::max()
                 : row_step * (height - 1) + packed_row;
  }
  const bool timestamp_in_range =
      timestamp > kMinTimestamp && timestamp < kMaxTimestamp;
  // The frame range of prebuilt_runner.h: the sides, and the area with each
  // side rounded up to whole blocks.
  const auto blocks = [](int64_t side) {
    return (side + PREBUILT_RUNNER_FRAME_BLOCK_SIDE - 1) /
           PREBUILT_RUNNER_FRAME_BLOCK_SIDE * PREBUILT_RUNNER_FRAME_BLOCK_SIDE;
  };
  const bool outside_range =
      width > PREBUILT_RUNNER_MAX_FRAME_SIDE ||
      height > PREBUILT_RUNNER_MAX_FRAME_SIDE ||
      (width > 0 && height > 0 &&
       blocks(width) * blocks(height) > PREBUILT_RUNNER_MAX_PADDED_FRAME_AREA);
  // Arguments refused before any pixel is read.
  const bool arguments_refused = !graph_started || null_pixels ||
                                 !format_known || width <= 0 || height <= 0 ||
                                 outside_range || !timestamp_in_range ||
                                 needed > std::numeric_limits<int32_t>::max();
  // A timestamp not after the last taken one is the graph's to refuse, once
  // the frame has been read: that frame still needs all its bytes.
  const bool out_of_order = any_taken && timestamp <= last_taken;
  if (out_of_order && skip_out_of_order) return;
  const bool must_refuse = arguments_refused || out_of_order;

  std::vector<uint8_t> pixels;
  if (arguments_refused) {
    // At most what the input has left: intake must not read any of it.
    pixels = in.Bytes(static_cast<size_t>(
        std::min<int64_t>(needed, static_cast<int64_t>(in.left()))));
  } else {
    if (needed > kMaxFrameBytes) return;
    pixels = in.Bytes(static_cast<size_t>(needed));
    // A short input is padded with a pattern to the size the frame needs.
    for (size_t i = pixels.size(); i < static_cast<size_t>(needed); ++i) {
      pixels.push_back(static_cast<uint8_t>(i * 37));
    }
  }
  // A fresh allocation of exactly the bytes handed over (none is a valid
  // pointer too), so that any read past them is caught.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[pixels.size()]);
  if (!pixels.empty()) std::memcpy(buffer.get(), pixels.data(), pixels.size());
  const uint8_t* handed = null_pixels ? nullptr : buffer.get();

  const int result = PrebuiltTavelcorRunner_SetInputStreamPixelData(
      stream_index, timestamp, handed, width, height, step, format);
  if (result != (must_refuse ? PREBUILT_RUNNER_FAILED : PREBUILT_RUNNER_OK)) {
    std::fprintf(stderr,
                 "intake gave %d for timestamp %lld (last taken %lld), %d x "
                 "%d, step %d, format %d, %s pixels, %zu bytes\n",
                 result, static_cast<long long>(timestamp),
                 any_taken ? static_cast<long long>(last_taken) : -1LL, width,
                 height, step, format, null_pixels ? "null" : "given",
                 pixels.size());
    std::abort();
  }
  if (!must_refuse) {
    any_taken = true;
    last_taken = timestamp;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Refusals log an error each (MIRROWIN_FUZZ_LOG keeps them); findings are
  // the sanitizers' reports and the aborts above, which say what went wrong.
  if (std::getenv("MIRROWIN_FUZZ_LOG") == nullptr) {
    FLAGS_minloglevel = google::GLOG_FATAL;
  }
  skip_out_of_order = std::getenv("MIRROWIN_FUZZ_SKIP_OUT_OF_ORDER") != nullptr;
  const char* models = std::getenv("MIRROWIN_MODELS_DIR");
  const std::string directory =
      models != nullptr ? models : MIRROWIN_MODELS_DIR;
  Check(PrebuiltTavelcorRunner_SetBaseDirectoryName(
            directory.data(), directory.size()) == PREBUILT_RUNNER_OK);
  Check(PrebuiltTavelcorRunner_SetOutputStreamCallback(&OnOutput) ==
        PREBUILT_RUNNER_OK);
  static int cookie = 0;
  graph_started =
      PrebuiltTavelcorRunner_StartGraphExecution(&cookie) == PREBUILT_RUNNER_OK;
  if (!graph_started) {
    std::fprintf(stderr,
                 "mirrowin_intake_fuzzer: the graph did not start (models "
                 "in %s?); fuzzing the argument checks only\n",
                 directory.c_str());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  for (int frame = 0; frame < 8 && in.left() > 0; ++frame) FeedOneFrame(in);
  return 0;
}
