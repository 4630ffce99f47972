// Writing and reading a 640 x 480 picture as a 24-bit BMP (in memory; OpenCV's
// BMP codec on the same picture is in OpenCvBmp_benchmark.cc) and as an 8-bit
// grey TIFF (through a file, against libtiff's scanline interface).
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/Bitmap.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Graphics/TiffPeer_test.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "benchmark/benchmark.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;

// The pixels depend on position and type alone, so separate benchmarks work on the same picture.
// Grey takes the top byte of the product; the other case shifts by 8, which leaves the highest
// byte of the pixel zero.
egr_Bitmap picture(egr_PixelType typeA) {
  egr_init();
  egr_Bitmap b;
  b.init(typeA, kWidth, kHeight, 2);
  b.clearPixels();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint32 v = uint32(x * 73 + y * 151) * 2654435761u;
      b.pixel(x, y, typeA == egr_BYTE_GRAY ? v >> 24 : v >> 8);
    }
  }
  return b;
}

std::string bmpBytes(const egr_Bitmap& bA) {
  esm_OutMemStream out(esm_IO_BMP);
  bA.write(out);
  // The string copies the bytes, since the stream and its memory end with this function.
  return std::string(reinterpret_cast<const char*>(out.memPtr()),
                     static_cast<size_t>(out.size()));
}

void BM_BmpWrite24(benchmark::State& stateA) {
  egr_Bitmap b = picture(egr_LONG_RGB);
  for (auto _ : stateA) {
    // A new stream per round makes each round start from an empty buffer; its set-up and release
    // are timed as well.
    esm_OutMemStream out(esm_IO_BMP);
    b.write(out);
    benchmark::DoNotOptimize(out.tellp());
  }
}
BENCHMARK(BM_BmpWrite24);

void BM_BmpRead24(benchmark::State& stateA) {
  std::string bytes = bmpBytes(picture(egr_LONG_RGB));
  for (auto _ : stateA) {
    esm_InMemStream in(bytes.data(), static_cast<int64>(bytes.size()),
                       esm_IO_BMP);
    // A fresh bitmap keeps a round from reusing the pixel memory of the round before.
    egr_Bitmap b;
    b.read(in);
    benchmark::DoNotOptimize(b.arrPtrE);
  }
}
BENCHMARK(BM_BmpRead24);

// The process id keeps concurrent runs apart in a shared directory. Within one run benchmarks
// reuse a name, so each removes its file at the end.
std::string tempFile(const char* nameA) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/graphics_benchmark_" +
         std::to_string(getpid()) + nameA;
}

void BM_TiffWrite8(benchmark::State& stateA) {
  egr_Bitmap b = picture(egr_BYTE_GRAY);
  std::string path = tempFile(".tif");
  // All rounds write to the same path, so later rounds overwrite an existing file.
  for (auto _ : stateA) b.write(path.c_str(), esm_IO_TIFF);
  unlink(path.c_str());
}
BENCHMARK(BM_TiffWrite8);

void BM_TiffRead8(benchmark::State& stateA) {
  std::string path = tempFile(".tif");
  // Written ahead of the loop, so that reading alone is timed.
  picture(egr_BYTE_GRAY).write(path.c_str(), esm_IO_TIFF);
  for (auto _ : stateA) {
    egr_Bitmap b;
    b.read(path.c_str());
    benchmark::DoNotOptimize(b.arrPtrE);
  }
  unlink(path.c_str());
}
BENCHMARK(BM_TiffRead8);

tiff_peer::Image peerPicture() {
  egr_Bitmap b = picture(egr_BYTE_GRAY);
  tiff_peer::Image image;
  image.width = kWidth;
  image.height = kHeight;
  for (int y = 0; y < kHeight; ++y) {
    // Copies kWidth bytes from each row start, because the peer image is packed without row
    // padding.
    image.pixels.insert(image.pixels.end(), b.row(y), b.row(y) + kWidth);
  }
  return image;
}

void BM_LibtiffWrite8(benchmark::State& stateA) {
  tiff_peer::Image image = peerPicture();
  std::string path = tempFile("_peer.tif");
  for (auto _ : stateA) tiff_peer::write(path, image, tiff_peer::Options());
  unlink(path.c_str());
}
BENCHMARK(BM_LibtiffWrite8);

void BM_LibtiffRead8(benchmark::State& stateA) {
  std::string path = tempFile("_peer.tif");
  // The picture is built and stored before timing starts, as in the kernel's own read benchmark.
  tiff_peer::write(path, peerPicture(), tiff_peer::Options());
  for (auto _ : stateA) {
    tiff_peer::Image image;
    tiff_peer::read(path, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  unlink(path.c_str());
}
BENCHMARK(BM_LibtiffRead8);

}  // namespace

BENCHMARK_MAIN();
