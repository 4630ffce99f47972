// Our image kernels beside OpenCV's nearest equivalents, on the same
// 640x480 frame, one thread each. Every operation is registered twice,
// "ours/<op>" and "opencv/<op>"; after the runs a table gives, per
// operation, OpenCV's time divided by ours (above 1: ours is faster). With
// --benchmark_repetitions the medians are compared. Times are CPU times
// (every operation runs on one thread), which a preempted run on a busy
// machine inflates less than wall times. Vertical flips, bound
// by memory, also have "memcpy/<op>", one copy of the same bytes, whose
// time over ours the table gives beside.
//
// `--simd=sse2` (or `portable`) caps our kernels' vector level first.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "frame_buffer/gray_buffer.h"
#include "frame_buffer/kernel_dispatch.h"
#include "frame_buffer/rgb_buffer.h"
#include "frame_buffer/yuv_buffer.h"
#include "opencv2/core.hpp"
#include "opencv2/imgproc.hpp"

namespace brambeth_vision::image {
namespace {

// Times image operations on fixed pseudo-random frames and pairs the results by name. The
// Register* functions store factories; when a benchmark runs, its factory wraps the shared Inputs
// and allocates the destination, and then the returned closure is timed. RatioReporter collects
// the times as runs finish and joins "ours/", "opencv/" and "memcpy/" entries that share the rest
// of their name, so those suffixes must match exactly. main sets the vector limit and OpenCV's
// thread count before anything runs.
constexpr int kW = 640, kH = 480;

// The fixed start value gives the same bytes on every call, so the grey frame equals the beginning
// of the RGB one and results are comparable between program runs.
std::vector<uint8_t> Frame(size_t bytes) {
  std::vector<uint8_t> pixels(bytes);
  uint32_t state = 12345;
  for (uint8_t& p : pixels) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte, because the low bits of such a generator repeat after short periods.
    p = static_cast<uint8_t>(state >> 24);
  }
  return pixels;
}

// Registers one timed loop; `op` runs the operation once and returns false
// on failure.
void Register(const std::string& name, std::function<std::function<bool()>()> make) {
  // The factory is captured by value: the benchmark runs from main, long after the registering
  // function has returned.
  benchmark::RegisterBenchmark(name.c_str(), [make](benchmark::State& state) {
    // Built before the loop starts the timer, so allocating buffers and generating the inputs are
    // not measured.
    std::function<bool()> op = make();
    for (auto _ : state) {
      if (!op()) {
        // The loop has to be left by hand after SkipWithError. The run is then marked as failed,
        // and RatioReporter drops it.
        state.SkipWithError("operation failed");
        break;
      }
      // Makes the compiler treat the output as read, so it cannot drop writes that nothing here
      // looks at.
      benchmark::ClobberMemory();
    }
    // Counts source pixels, 307200 per iteration, whatever the destination size, so item rates of
    // different resizes share one basis.
    state.SetItemsProcessed(state.iterations() * kW * kH);
  })->Unit(benchmark::kMicrosecond);
}

// Shared inputs: a grey frame, RGB and RGBA frames, a YUV 4:2:0 block.
struct Inputs {
  std::vector<uint8_t> gray = Frame(kW * kH);
  std::vector<uint8_t> rgb = Frame(kW * kH * 3);
  std::vector<uint8_t> rgba = Frame(kW * kH * 4);
  // 307200 luma bytes followed by 153600 of chroma. The same block is read as NV21 or as YV12,
  // depending on the format a benchmark passes.
  std::vector<uint8_t> yuv = Frame(kW * kH * 3 / 2);
};
Inputs& In() {
  // Built on the first call and kept until the program ends, so the pointers that sources take
  // into it stay valid across benchmarks.
  static Inputs inputs;
  return inputs;
}

void RegisterResize() {
  const struct {
    // From 640x480 the first size is a whole step of 2, the second a step of 1.6, so both whole
    // and fractional steps are timed.
    int w, h;
  } sizes[] = {{320, 240}, {400, 300}};
  for (const auto& s : sizes) {
    const std::string at = std::to_string(s.w) + "x" + std::to_string(s.h);
    const int w = s.w, h = s.h;
    Register("ours/gray_resize_" + at, [=] {
      // std::function needs a copyable closure, so the buffers are held through shared_ptr; they
      // live as long as the closure does.
      auto src = std::make_shared<GrayBuffer>(In().gray.data(), kW, kH);
      auto dst = std::make_shared<GrayBuffer>(w, h);
      return [=] { return src->Resize(dst.get()); };
    });
    Register("opencv/gray_resize_" + at, [=] {
      // A Mat header over existing memory copies nothing. OpenCV takes rows before columns, the
      // reverse of our width, height order.
      cv::Mat src(kH, kW, CV_8UC1, In().gray.data());
      // Allocated here with the final size and type, so cv::resize finds a matching destination
      // and does not allocate inside the timed loop.
      auto dst = std::make_shared<cv::Mat>(h, w, CV_8UC1);
      return [=] {
        // The zero factors make OpenCV derive the scale from the destination size.
        cv::resize(src, *dst, dst->size(), 0, 0, cv::INTER_LINEAR);
        return true;
      };
    });
    for (bool alpha : {false, true}) {
      const std::string kind = alpha ? "rgba" : "rgb";
      Register("ours/" + kind + "_resize_" + at, [=] {
        // Both branches are lvalues of the same type, so the conditional yields a reference and
        // data() points into the shared frame, not into a temporary.
        auto src = std::make_shared<RgbBuffer>((alpha ? In().rgba : In().rgb).data(), kW, kH,
                                               alpha);
        auto dst = std::make_shared<RgbBuffer>(w, h, alpha);
        return [=] { return src->Resize(dst.get()); };
      });
      Register("opencv/" + kind + "_resize_" + at, [=] {
        const int type = alpha ? CV_8UC4 : CV_8UC3;
        cv::Mat src(kH, kW, type, (alpha ? In().rgba : In().rgb).data());
        auto dst = std::make_shared<cv::Mat>(h, w, type);
        return [=] {
          cv::resize(src, *dst, dst->size(), 0, 0, cv::INTER_LINEAR);
          return true;
        };
      });
    }
    Register("ours/nv21_resize_" + at, [=] {
      auto src = std::make_shared<YuvBuffer>(In().yuv.data(), kW, kH, YuvBuffer::kNV21);
      auto dst = std::make_shared<YuvBuffer>(w, h, YuvBuffer::kNV21);
      return [=] { return src->Resize(dst.get()); };
    });
    Register("opencv/nv21_resize_" + at, [=] {
      cv::Mat y(kH, kW, CV_8UC1, In().yuv.data());
      // The chroma starts after the 307200 luma bytes and is seen as a 320x240 image of
      // two-channel pixels, which keeps each pair together while it is resized.
      cv::Mat uv(kH / 2, kW / 2, CV_8UC2, In().yuv.data() + kW * kH);
      auto dy = std::make_shared<cv::Mat>(h, w, CV_8UC1);
      // Both target sizes are even, so halving is exact: 400x300 has 200x150 chroma.
      auto duv = std::make_shared<cv::Mat>(h / 2, w / 2, CV_8UC2);
      return [=] {
        // One timed call handles luma and chroma, since the NV21 buffer on our side holds both.
        cv::resize(y, *dy, dy->size(), 0, 0, cv::INTER_LINEAR);
        cv::resize(uv, *duv, duv->size(), 0, 0, cv::INTER_LINEAR);
        return true;
      };
    });
  }
}

// Our angle 90 turns counter-clockwise.
int CvRotation(int angle) {
  // Any angle besides 90 and 270 falls through to a half turn, so callers must pass 90, 180 or
  // 270.
  return angle == 90    ? cv::ROTATE_90_COUNTERCLOCKWISE
         : angle == 270 ? cv::ROTATE_90_CLOCKWISE
                        : cv::ROTATE_180;
}

void RegisterRotateFlip() {
  for (int angle : {90, 180, 270}) {
    const bool turn = angle != 180;
    // Quarter turns swap the sides: the 640x480 frame becomes 480x640.
    const int w = turn ? kH : kW, h = turn ? kW : kH;
    const std::string a = std::to_string(angle);
    Register("ours/gray_rotate_" + a, [=] {
      auto src = std::make_shared<GrayBuffer>(In().gray.data(), kW, kH);
      auto dst = std::make_shared<GrayBuffer>(w, h);
      return [=] { return src->Rotate(angle, dst.get()); };
    });
    Register("opencv/gray_rotate_" + a, [=] {
      cv::Mat src(kH, kW, CV_8UC1, In().gray.data());
      // Must have the turned size already; otherwise cv::rotate would reallocate it in the first
      // timed iteration.
      auto dst = std::make_shared<cv::Mat>(h, w, CV_8UC1);
      return [=] {
        cv::rotate(src, *dst, CvRotation(angle));
        return true;
      };
    });
    for (bool alpha : {false, true}) {
      const std::string kind = alpha ? "rgba" : "rgb";
      Register("ours/" + kind + "_rotate_" + a, [=] {
        auto src = std::make_shared<RgbBuffer>((alpha ? In().rgba : In().rgb).data(), kW, kH,
                                               alpha);
        auto dst = std::make_shared<RgbBuffer>(w, h, alpha);
        return [=] { return src->Rotate(angle, dst.get()); };
      });
      Register("opencv/" + kind + "_rotate_" + a, [=] {
        const int type = alpha ? CV_8UC4 : CV_8UC3;
        cv::Mat src(kH, kW, type, (alpha ? In().rgba : In().rgb).data());
        auto dst = std::make_shared<cv::Mat>(h, w, type);
        return [=] {
          cv::rotate(src, *dst, CvRotation(angle));
          return true;
        };
      });
    }
    Register("ours/nv21_rotate_" + a, [=] {
      auto src = std::make_shared<YuvBuffer>(In().yuv.data(), kW, kH, YuvBuffer::kNV21);
      auto dst = std::make_shared<YuvBuffer>(w, h, YuvBuffer::kNV21);
      return [=] { return src->Rotate(angle, dst.get()); };
    });
    Register("opencv/nv21_rotate_" + a, [=] {
      cv::Mat y(kH, kW, CV_8UC1, In().yuv.data());
      cv::Mat uv(kH / 2, kW / 2, CV_8UC2, In().yuv.data() + kW * kH);
      auto dy = std::make_shared<cv::Mat>(h, w, CV_8UC1);
      // Follows the turned size, so a quarter turn gives chroma of 240 columns by 320 rows.
      auto duv = std::make_shared<cv::Mat>(h / 2, w / 2, CV_8UC2);
      return [=] {
        cv::rotate(y, *dy, CvRotation(angle));
        cv::rotate(uv, *duv, CvRotation(angle));
        return true;
      };
    });
  }
  for (bool vertical : {false, true}) {
    const std::string v = vertical ? "vertical" : "horizontal";
    // OpenCV's flip code 0 reverses the order of the rows, and a positive code reverses the
    // columns.
    const int code = vertical ? 0 : 1;
    Register("ours/gray_flip_" + v, [=] {
      auto src = std::make_shared<GrayBuffer>(In().gray.data(), kW, kH);
      auto dst = std::make_shared<GrayBuffer>(kW, kH);
      return [=] { return vertical ? src->FlipVertically(dst.get()) : src->FlipHorizontally(dst.get()); };
    });
    Register("opencv/gray_flip_" + v, [=] {
      cv::Mat src(kH, kW, CV_8UC1, In().gray.data());
      auto dst = std::make_shared<cv::Mat>(kH, kW, CV_8UC1);
      return [=] {
        cv::flip(src, *dst, code);
        return true;
      };
    });
    for (bool alpha : {false, true}) {
      const std::string kind = alpha ? "rgba" : "rgb";
      Register("ours/" + kind + "_flip_" + v, [=] {
        auto src = std::make_shared<RgbBuffer>((alpha ? In().rgba : In().rgb).data(), kW, kH,
                                               alpha);
        auto dst = std::make_shared<RgbBuffer>(kW, kH, alpha);
        return [=] {
          return vertical ? src->FlipVertically(dst.get()) : src->FlipHorizontally(dst.get());
        };
      });
      Register("opencv/" + kind + "_flip_" + v, [=] {
        const int type = alpha ? CV_8UC4 : CV_8UC3;
        cv::Mat src(kH, kW, type, (alpha ? In().rgba : In().rgb).data());
        auto dst = std::make_shared<cv::Mat>(kH, kW, type);
        return [=] {
          cv::flip(src, *dst, code);
          return true;
        };
      });
    }
    if (vertical) {
      // What bounds a vertical flip: one copy of the same bytes, whole.
      for (const auto& [kind, bytes] : {std::pair<std::string, size_t>{"gray", kW * kH},
                                        {"rgb", kW * kH * 3},
                                        {"rgba", kW * kH * 4},
                                        {"nv21", kW * kH * 3 / 2}}) {
        // The name repeats the suffix used for our flip, such as "gray_flip_vertical", because
        // Finalize looks the copy up by it.
        Register("memcpy/" + kind + "_flip_" + v, [=] {
          // Serves "nv21", the one kind that no test below replaces. For each kind, bytes equals
          // the size of the chosen input, so the copy stays within it.
          const uint8_t* src = In().yuv.data();
          if (kind == "gray") src = In().gray.data();
          if (kind == "rgb") src = In().rgb.data();
          if (kind == "rgba") src = In().rgba.data();
          // The vector is zero-filled on construction, so its memory has been touched before the
          // timing starts.
          auto dst = std::make_shared<std::vector<uint8_t>>(bytes);
          return [=] {
            std::memcpy(dst->data(), src, bytes);
            return true;
          };
        });
      }
    }
    Register("ours/nv21_flip_" + v, [=] {
      auto src = std::make_shared<YuvBuffer>(In().yuv.data(), kW, kH, YuvBuffer::kNV21);
      auto dst = std::make_shared<YuvBuffer>(kW, kH, YuvBuffer::kNV21);
      return [=] {
        return vertical ? src->FlipVertically(dst.get()) : src->FlipHorizontally(dst.get());
      };
    });
    Register("opencv/nv21_flip_" + v, [=] {
      cv::Mat y(kH, kW, CV_8UC1, In().yuv.data());
      cv::Mat uv(kH / 2, kW / 2, CV_8UC2, In().yuv.data() + kW * kH);
      auto dy = std::make_shared<cv::Mat>(kH, kW, CV_8UC1);
      auto duv = std::make_shared<cv::Mat>(kH / 2, kW / 2, CV_8UC2);
      return [=] {
        // Luma and chroma are flipped in the same timed call; as two-channel pixels the chroma
        // pairs move without their bytes being swapped.
        cv::flip(y, *dy, code);
        cv::flip(uv, *duv, code);
        return true;
      };
    });
  }
}

void RegisterConversions() {
  const struct {
    const char* name;
    YuvBuffer::Format format;
    bool alpha;
    int code;
  } to_rgb[] = {{"nv21_to_rgb", YuvBuffer::kNV21, false, cv::COLOR_YUV2RGB_NV21},
                {"yv12_to_rgb", YuvBuffer::kYV12, false, cv::COLOR_YUV2RGB_YV12},
                {"nv21_to_rgba", YuvBuffer::kNV21, true, cv::COLOR_YUV2RGBA_NV21}};
  for (const auto& c : to_rgb) {
    // Copied into locals because the closures run after the to_rgb table is gone; c.name is needed
    // only while registering.
    const auto format = c.format;
    const bool alpha = c.alpha;
    const int code = c.code;
    Register(std::string("ours/") + c.name, [=] {
      auto src = std::make_shared<YuvBuffer>(In().yuv.data(), kW, kH, format);
      auto dst = std::make_shared<RgbBuffer>(kW, kH, alpha);
      return [=] { return src->Convert(false, dst.get()); };
    });
    Register(std::string("opencv/") + c.name, [=] {
      // cvtColor expects 4:2:0 data as one single-channel image: 480 luma rows and 240 rows' worth
      // of chroma make 720.
      cv::Mat src(kH * 3 / 2, kW, CV_8UC1, In().yuv.data());
      auto dst = std::make_shared<cv::Mat>(kH, kW, alpha ? CV_8UC4 : CV_8UC3);
      return [=] {
        cv::cvtColor(src, *dst, code);
        return true;
      };
    });
  }
  for (bool alpha : {false, true}) {
    const std::string kind = alpha ? "rgba" : "rgb";
    Register("ours/" + kind + "_to_yv12", [=] {
      auto src =
          std::make_shared<RgbBuffer>((alpha ? In().rgba : In().rgb).data(), kW, kH, alpha);
      auto dst = std::make_shared<YuvBuffer>(kW, kH, YuvBuffer::kYV12);
      return [=] { return src->Convert(dst.get()); };
    });
    Register("opencv/" + kind + "_to_yv12", [=] {
      cv::Mat src(kH, kW, alpha ? CV_8UC4 : CV_8UC3, (alpha ? In().rgba : In().rgb).data());
      // The YV12 result is likewise one plane of 720 rows, allocated up front so that cvtColor can
      // reuse it.
      auto dst = std::make_shared<cv::Mat>(kH * 3 / 2, kW, CV_8UC1);
      // The code must match the channel count of src, which the same alpha flag selects.
      const int code = alpha ? cv::COLOR_RGBA2YUV_YV12 : cv::COLOR_RGB2YUV_YV12;
      return [=] {
        cv::cvtColor(src, *dst, code);
        return true;
      };
    });
    Register("ours/" + kind + "_to_gray", [=] {
      auto src =
          std::make_shared<RgbBuffer>((alpha ? In().rgba : In().rgb).data(), kW, kH, alpha);
      auto dst = std::make_shared<GrayBuffer>(kW, kH);
      return [=] { return src->Convert(dst.get()); };
    });
    Register("opencv/" + kind + "_to_gray", [=] {
      cv::Mat src(kH, kW, alpha ? CV_8UC4 : CV_8UC3, (alpha ? In().rgba : In().rgb).data());
      auto dst = std::make_shared<cv::Mat>(kH, kW, CV_8UC1);
      const int code = alpha ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY;
      return [=] {
        cv::cvtColor(src, *dst, code);
        return true;
      };
    });
  }
}

// Prints the usual console lines, and at the end OpenCV's time over ours
// for each operation (medians of repetitions when there are any).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Called as benchmarks finish, with plain iterations and, under repetitions, their aggregates.
  // Without a median the last iteration time seen for a name stays.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // A failed run leaves no time, so Finalize prints no row if our side or OpenCV's is missing.
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Mean, deviation and other aggregates would otherwise overwrite the time under the same
      // name.
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // The bare registered name, without repetition or aggregate suffixes, so iterations and
      // their median share one key.
      const std::string name = run.run_name.function_name;
      // A plain iteration time is kept only until a median arrives.
      if (median || medians_.count(name) == 0) times_[name] = run.GetAdjustedCPUTime();
      // From now on plain iteration times for this name are ignored, in whatever order they
      // arrive.
      if (median) medians_[name] = true;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    // The headings say microseconds because Register sets that unit, and the stored times are
    // already converted to it; changing the unit there means changing these too.
    std::printf("\n%-28s %12s %12s %8s %14s\n", "operation", "ours (us)", "opencv (us)", "ratio",
                "memcpy/ours");
    // The map is sorted by name, so rows come out alphabetically, not in the order of
    // registration.
    for (const auto& [name, ours] : times_) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (name.rfind("ours/", 0) != 0) continue;
      // Drops the five characters of "ours/".
      const std::string op = name.substr(5);
      const auto peer = times_.find("opencv/" + op);
      // No partner when a filter left it out or its run failed; the operation is then left out of
      // the table.
      if (peer == times_.end()) continue;
      // With ours at 50 us and OpenCV at 100 us the ratio prints as 2.00.
      std::printf("%-28s %12.1f %12.1f %8.2f", op.c_str(), ours, peer->second,
                  peer->second / ours);
      const auto bound = times_.find("memcpy/" + op);
      // A copy of 40 us against a flip of 50 us prints 0.80; values near 1 mean the flip costs
      // about as much as copying the bytes.
      if (bound != times_.end()) std::printf(" %14.2f", bound->second / ours);
      std::printf("\n");
    }
    std::fflush(stdout);
  }

 private:
  // CPU time by full name, prefix included.
  std::map<std::string, double> times_;
  // Names whose median has arrived; the presence of a key is what counts.
  std::map<std::string, bool> medians_;
};

}  // namespace
}  // namespace brambeth_vision::image

int main(int argc, char** argv) {
  using namespace brambeth_vision::image;  // NOLINT
  for (int i = 1; i < argc; ++i) {
    // Exact matches only. The argument stays in argv, and benchmark::Initialize leaves flags it
    // does not know alone.
    if (std::strcmp(argv[i], "--simd=sse2") == 0) internal::SetSimdLimit(internal::SimdLevel::kSse2);
    if (std::strcmp(argv[i], "--simd=portable") == 0) {
      internal::SetSimdLimit(internal::SimdLevel::kPortable);
    }
  }
  // Besides being fair to our single thread, this keeps OpenCV's work on the measured thread; CPU
  // time spent in worker threads would be missed by default.
  cv::setNumThreads(1);
  RegisterResize();
  RegisterRotateFlip();
  RegisterConversions();
  // Has to come before the run, as it reads the filter and repetition flags.
  benchmark::Initialize(&argc, argv);
  // Printed after the limit is set, so the output records the level that the figures belong to.
  std::printf("our vector level: %s\n", internal::SimdLevelName(internal::ActiveSimdLevel()));
  RatioReporter reporter;
  // Passing the reporter replaces the default console one, which is why RatioReporter forwards to
  // its base class.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
