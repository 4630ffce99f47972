// A 200 x 240 luminance-chrominance face crop made into a compressed
// pre-image and decoded back, beside the system's baseline JPEG codec
// (libjpeg, 4:4:4, quality 75, the nearest widely used peer) on the same
// planes. The "bytes" counter is the compressed size.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

// libjpeg's header needs size_t and FILE declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/PreImage/JpvPreImage.h"
#include "Kernel/common/src/PreImage/JpvPreImageCreator.h"
#include "benchmark/benchmark.h"

namespace {

const int kWidth = 200;
const int kHeight = 240;

// Shaded ellipse with texture and a gradient background, as a face crop.
eim_SegmLCByteImage crop() {
  vpi_init();
  eim_SegmLCByteImage image(kWidth, kHeight, 0, false);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The semi-axes are 80 and 105 pixels, so the ellipse lies wholly inside the 200 x 240 crop.
      const double dx = (x - kWidth / 2.0) / 80.0,
                   dy = (y - kHeight / 2.0) / 105.0;
      const bool face = dx * dx + dy * dy < 1.0;
      // Both branches stay within a byte: the face lies between 100 and 200, and the background
      // runs from 60 to just under 100 at the last row.
      const double v = face ? 150 +
                                  40 * std::cos(dx * 2.5) * std::cos(dy * 3.0) +
                                  10 * std::sin(x * 0.7 + y * 0.3)
                            : 60 + y / 6.0;
      image.yImagePtrE->pixels()[y * kWidth + x] = static_cast<uint8>(v);
      image.uvImagePtrE->pixels()[y * kWidth + x] =
          ebs_UVByte(static_cast<uint8>(face ? 112 : 128 + x / 20),
                     static_cast<uint8>(face ? 150 : 128 - y / 30));
    }
  }
  return image;
}

void BM_JpvPreImageMake(benchmark::State& stateA) {
  eim_SegmLCByteImage image = crop();
  // The default creator keeps chroma at full size, so neither pre-image benchmark includes
  // resampling.
  vpi_JpvPreImageCreator creator;
  vpi_JpvPreImage pre;
  for (auto _ : stateA) {
    creator.createPreImage(image, pre);
    benchmark::DoNotOptimize(pre.yDataE.arrPtrE);
  }
  // Counts the whole binary form, with chroma, parameters and checksum, not just the luminance
  // bytes; the value is that of the last pass.
  stateA.counters["bytes"] = pre.binarySize();
}
BENCHMARK(BM_JpvPreImageMake);

void BM_JpvPreImageDecode(benchmark::State& stateA) {
  eim_SegmLCByteImage image = crop();
  vpi_JpvPreImage pre;
  vpi_JpvPreImageCreator().createPreImage(image, pre);
  eim_SegmLCByteImage back;
  for (auto _ : stateA) {
    pre.getSegmLCByteImage(back);
    benchmark::DoNotOptimize(back.yImagePtrE->pixels());
  }
}
BENCHMARK(BM_JpvPreImageDecode);

std::vector<unsigned char> interleaved(const eim_SegmLCByteImage& imageA) {
  // Three bytes per pixel, 144000 in total, in the Y, Cb, Cr order that libjpeg expects.
  std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 3);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    pixels[3 * i] = imageA.yImagePtrE->pixels()[i];
    pixels[3 * i + 1] = imageA.uvImagePtrE->pixels()[i].uE;
    pixels[3 * i + 2] = imageA.uvImagePtrE->pixels()[i].vE;
  }
  return pixels;
}

unsigned long jpegEncode(const std::vector<unsigned char>& pixelsA,
                         unsigned char** outA) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error manager must be in place before the compressor is created. The standard one ends the
  // process on a fatal error, so no status is checked below.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned long size = 0;
  // With a null output pointer and size 0, libjpeg allocates the buffer itself; the caller must
  // release it with free().
  jpeg_mem_dest(&info, outA, &size);
  info.image_width = kWidth;
  info.image_height = kHeight;
  info.input_components = 3;
  info.in_color_space = JCS_YCbCr;
  // Needs in_color_space set beforehand, and must precede the quality and sampling settings
  // because it resets them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 75, TRUE);
  // The defaults halve the chroma in both directions for YCbCr; factors of 1 keep it at full size,
  // as the pre-image does.
  for (int c = 0; c < 3; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Rows are 600 bytes apart. The cast is needed because the row type is not const; compression
    // only reads the samples. The write call advances next_scanline, which ends the loop.
    JSAMPROW row = const_cast<unsigned char*>(
        &pixelsA[size_t(info.next_scanline) * kWidth * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // The memory destination reports the final size here, so size must not be read earlier.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return size;
}

void BM_LibjpegMake(benchmark::State& stateA) {
  std::vector<unsigned char> pixels = interleaved(crop());
  unsigned long size = 0;
  for (auto _ : stateA) {
    // A new null pointer each pass makes libjpeg allocate again, so the timing includes that
    // allocation and its release.
    unsigned char* out = nullptr;
    size = jpegEncode(pixels, &out);
    benchmark::DoNotOptimize(out);
    free(out);
  }
  stateA.counters["bytes"] = double(size);
}
BENCHMARK(BM_LibjpegMake);

void BM_LibjpegDecode(benchmark::State& stateA) {
  std::vector<unsigned char> pixels = interleaved(crop());
  unsigned char* coded = nullptr;
  const unsigned long size = jpegEncode(pixels, &coded);
  std::vector<unsigned char> back(pixels.size());
  for (auto _ : stateA) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, coded, size);
    jpeg_read_header(&info, TRUE);
    // Must be set between reading the header and starting: the header read selects RGB by default,
    // and the colour conversion would then be timed as well.
    info.out_color_space = JCS_YCbCr;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &back[size_t(info.output_scanline) * kWidth * 3];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(back.data());
  }
  free(coded);
}
BENCHMARK(BM_LibjpegDecode);

}  // namespace
