// The gallery the 1:N benchmarks search: 10,000 plug-in templates and a
// probe (128-byte bodies of random values 0 to 3), compared by a callback
// that gives the share of equal bytes. Made once per benchmark run.

#ifndef FACE_SDK_INTERNAL_TEMPLATE_GALLERY_BENCHMARK_H_
#define FACE_SDK_INTERNAL_TEMPLATE_GALLERY_BENCHMARK_H_

#include <cstdint>
#include <random>
#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Toolkit/Init.h"

namespace gallery_benchmark {

constexpr int kGallery = 10000;
constexpr int kBody = 128;

// The share of equal bytes of the two bodies.
inline float sameBytes(void*, int32, const uint8* body1A, int32 size1A,
                       const uint8* body2A, int32 size2A) {
  const int32 n = size1A < size2A ? size1A : size2A;
  int32 same = 0;
  for (int32 i = 0; i < n; ++i) same += body1A[i] == body2A[i];
  return n > 0 ? static_cast<float>(same) / n : 0.0f;
}

inline bool threadSafe(void*) { return true; }

// The plug-in relator calls back only once it has a host.
inline int host = 0;

struct Gallery {
  std::vector<std::vector<uint32>> templatesE;
  std::vector<const void*> pointersE;
  std::vector<uint32> probeE;

  Gallery() {
    std::mt19937 gen(11);
    auto make = [&] {
      ebs_ByteArr body;
      body.size(kBody, false);
      for (int32 i = 0; i < kBody; ++i) body[i] = static_cast<uint8>(gen() & 3);
      const ebs_IntArr words = vcv_sdkTemplate(3, body, false, "benchmark");
      return std::vector<uint32>(words.arrPtrE, words.arrPtrE + words.size());
    };
    templatesE.reserve(kGallery);
    for (int i = 0; i < kGallery; ++i) templatesE.push_back(make());
    for (const auto& t : templatesE) pointersE.push_back(t.data());
    probeE = make();
  }
};

// The toolkit set up and the gallery made, both once.
inline const Gallery& gallery() {
  static const Gallery* g = [] {
    vtk_init();
    return new Gallery();
  }();
  return *g;
}

// The plug-in relator comparing by sameBytes.
inline vcv_RelatorPluginRelator plugin() {
  vcv_RelatorPluginRelator made;
  made.init(&host, sameBytes, threadSafe);
  return made;
}

}  // namespace gallery_benchmark

#endif  // FACE_SDK_INTERNAL_TEMPLATE_GALLERY_BENCHMARK_H_
