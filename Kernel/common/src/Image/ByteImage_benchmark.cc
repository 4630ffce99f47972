// A 640 x 480 byte image to and from a 32-bit colour bitmap, and its
// compressed object form written and read (in memory). OpenCV's grey/colour
// conversions are the frame_buffer benchmark's business; these are the
// kernel's own forms. Also the float images' resampling, the pyramid and the
// 16-bit import.
#include <random>
#include <string>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ComplexImage.h"
#include "Kernel/common/src/Image/BoundaryExtractor.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/HistEqualization.h"
#include "Kernel/common/src/Image/Sep2DConvolution.h"
#include "Kernel/common/src/Image/ToneDownBckSpp.h"
#include "Kernel/common/src/Image/PyramidalImage.h"
#include "Kernel/common/src/Image/ShortImage.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "benchmark/benchmark.h"

namespace {

eim_ByteImage picture() {
  eim_init();
  eim_ByteImage image(640, 480, false);
  std::mt19937 gen(7);
  // Smooth areas with a little noise, as a face crop has.
  for (int32 y = 0; y < 480; ++y) {
    for (int32 x = 0; x < 640; ++x) {
      image.pixels()[y * 640 + x] =
          static_cast<unsigned char>((x / 3 + y / 5) % 200 + gen() % 6);
    }
  }
  return image;
}

void BM_ToLongRgbBitmap(benchmark::State& stateA) {
  eim_ByteImage image = picture();
  egr_Bitmap bitmap;
  bitmap.init(egr_LONG_RGB, 640, 480, 2);
  for (auto _ : stateA) {
    image.convertTo(bitmap);
    benchmark::DoNotOptimize(bitmap.arrPtrE);
  }
}
BENCHMARK(BM_ToLongRgbBitmap);

void BM_FromLongRgbBitmap(benchmark::State& stateA) {
  egr_Bitmap bitmap;
  bitmap.init(egr_LONG_RGB, 640, 480, 2);
  picture().convertTo(bitmap);
  eim_ByteImage image;
  for (auto _ : stateA) {
    image = bitmap;
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_FromLongRgbBitmap);

void BM_WriteCompressed(benchmark::State& stateA) {
  eim_ByteImage image = picture();
  int64 bytes = 0;
  for (auto _ : stateA) {
    esm_OutMemStream out(esm_IO_BINARY);
    image.writeCompressed(out);
    bytes = out.size();
  }
  stateA.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteCompressed);

void BM_ReadCompressed(benchmark::State& stateA) {
  esm_OutMemStream out(esm_IO_BINARY);
  picture().writeCompressed(out);
  std::string bytes(reinterpret_cast<const char*>(out.memPtr()),
                    static_cast<size_t>(out.size()));
  eim_ByteImage image;
  for (auto _ : stateA) {
    esm_InMemStream in(bytes.data(), static_cast<int64>(bytes.size()),
                       esm_IO_BINARY);
    image.readCompressed(in);
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_ReadCompressed);

void BM_Rescale640To160(benchmark::State& stateA) {
  eim_ByteImage image = picture();
  eim_ByteImage out;
  for (auto _ : stateA) {
    out.rescale(image, 160, 120);
    benchmark::DoNotOptimize(out.pixels());
  }
}
BENCHMARK(BM_Rescale640To160);

void BM_Warp640To128(benchmark::State& stateA) {
  eim_ByteImage image = picture();
  eim_ByteImage out;
  // A face crop: scaled to about a fifth and turned a little.
  ets_Float2DAlt alt;
  alt.matE = ets_Float2DMat(0.2f * 0.98f, -0.2f * 0.2f, 0.2f * 0.2f, 0.2f * 0.98f);
  alt.vecE = ets_Float2DVec(-40.0f, -20.0f);
  for (auto _ : stateA) {
    out.warp(image, alt, 128, 128);
    benchmark::DoNotOptimize(out.pixels());
  }
}
BENCHMARK(BM_Warp640To128);

eim_FloatImage floatPicture() {
  return eim_FloatImage(picture());
}

void BM_FloatRescale640To320(benchmark::State& stateA) {
  eim_FloatImage image = floatPicture(), out;
  for (auto _ : stateA) {
    out.rescale(image, 320, 240);
    benchmark::DoNotOptimize(out.pixels());
  }
}
BENCHMARK(BM_FloatRescale640To320);

void BM_FloatWarp640To320(benchmark::State& stateA) {
  eim_FloatImage image = floatPicture(), out;
  ets_Float2DAlt alt;
  alt.matE = ets_Float2DMat(0.5f * 0.98f, -0.5f * 0.2f, 0.5f * 0.2f, 0.5f * 0.98f);
  alt.vecE = ets_Float2DVec(10.0f, -20.0f);
  for (auto _ : stateA) {
    out.warp(image, alt, 320, 240);
    benchmark::DoNotOptimize(out.pixels());
  }
}
BENCHMARK(BM_FloatWarp640To320);

void BM_ComplexMultiply640(benchmark::State& stateA) {
  eim_ComplexImage a(640, 480, false), b(640, 480, false);
  for (int32 i = 0; i < a.size(); ++i) {
    a.pixels()[i] = ebs_Complex(0.5f + (i % 7), -1.0f + (i % 3));
    b.pixels()[i] = ebs_Complex(1.0f, 0.001f * (i % 11));
  }
  for (auto _ : stateA) {
    a *= b;
    benchmark::DoNotOptimize(a.pixels());
  }
}
BENCHMARK(BM_ComplexMultiply640);

// Assigning a 640 x 480 frame to a depth-4 pyramid: the base copy and three
// levels (OpenCV peer: three area halvings, in Warp_benchmark_opencv.cc).
void BM_PyramidDepth4(benchmark::State& stateA) {
  eim_ByteImage image = picture();
  eim_PyramidalImage pyramid;
  pyramid.depth(4);
  for (auto _ : stateA) {
    pyramid = image;
    benchmark::DoNotOptimize(&pyramid.image(3));
  }
}
BENCHMARK(BM_PyramidDepth4);

// A 640 x 480 float image mapped into the 16-bit range (OpenCV peer:
// convertTo CV_16S with the same scale and offset).
void BM_ShortImportFloat640(benchmark::State& stateA) {
  eim_FloatImage image = floatPicture();
  eim_ShortImage out;
  for (auto _ : stateA) {
    out.import(image, -300.0f, 300.0f);
    benchmark::DoNotOptimize(out.pixels());
  }
}
BENCHMARK(BM_ShortImportFloat640);

// The image operations on a 640 x 480 frame (OpenCV peers: equalizeHist,
// sepFilter2D and findContours, in Warp_benchmark_opencv.cc).
void BM_Equalize640(benchmark::State& stateA) {
  eim_ByteImage image = picture(), out;
  eim_HistEqualization eq;
  for (auto _ : stateA) {
    eq.equalize(image, out);
    benchmark::DoNotOptimize(out.pixels());
  }
}
BENCHMARK(BM_Equalize640);

void BM_Convolve7Taps640(benchmark::State& stateA) {
  eim_FloatImage image = floatPicture(), out;
  eim_Sep2DConvolution conv;
  ets_FloatVec taps;
  taps.size(7, false);
  const float k[7] = {0.03f, 0.11f, 0.22f, 0.28f, 0.22f, 0.11f, 0.03f};
  for (int32 i = 0; i < 7; ++i) taps[i] = k[i];
  conv.xKernel(taps);
  conv.yKernel(taps);
  for (auto _ : stateA) {
    conv.convolve(image, out);
    benchmark::DoNotOptimize(out.pixels());
  }
}
BENCHMARK(BM_Convolve7Taps640);

void BM_ToneDownPolygon640(benchmark::State& stateA) {
  eim_ByteImage image = picture(), out;
  eim_ToneDownBckSpp tone;
  ets_IntPolygon face;
  const int32 xs[8] = {320, 420, 460, 420, 320, 220, 180, 220};
  const int32 ys[8] = {80, 120, 240, 360, 400, 360, 240, 120};
  face.size(8, false);
  for (int32 i = 0; i < 8; ++i) face[i] = ets_Int2DVec(xs[i], ys[i]);
  for (auto _ : stateA) {
    tone.suppress(image, face, out);
    benchmark::DoNotOptimize(out.pixels());
  }
}
BENCHMARK(BM_ToneDownPolygon640);

// A bright ellipse on a dark ground, traced to its outline.
void BM_TraceBoundary640(benchmark::State& stateA) {
  eim_init();
  eim_ByteImage mask(640, 480, false);
  for (int32 y = 0; y < 480; ++y) {
    for (int32 x = 0; x < 640; ++x) {
      const double dx = (x - 320) / 200.0, dy = (y - 240) / 150.0;
      mask.pixels()[y * 640 + x] = dx * dx + dy * dy < 1.0 ? 200 : 0;
    }
  }
  eim_BoundaryExtractor extractor;
  ets_IntPolygon outline;
  for (auto _ : stateA) {
    extractor.extract(mask, outline);
    benchmark::DoNotOptimize(outline.size());
  }
}
BENCHMARK(BM_TraceBoundary640);

}  // namespace

BENCHMARK_MAIN();
