#ifndef KERNEL_COMMON_SRC_RECTFEATURE_TESTING_FIXTURES_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_TESTING_FIXTURES_H_

#include <functional>
#include <random>

#include "Kernel/common/src/RectFeature/DbfSet.h"
#include "Kernel/common/src/RectFeature/ScanParam.h"

namespace erf_testing {

// A wA x hA image of random bytes.
inline eim_ByteImage randomImage(int32 wA, int32 hA, uint32 seedA) {
  std::mt19937 rng(seedA);
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 i = 0; i < wA * hA; ++i) image.pixels()[i] = uint8(rng() & 0xff);
  return image;
}

// A scan feature for tests and benchmarks (no trained feature ships): a
// comparison set minus an offset, or, when functionE is set, a function of
// the window position; two reference points, preferred scan parameters and
// a count of its evaluations.
class SetScanFeature : public erf_ScanFeature {
 public:
  erf_DbfSet setE;
  ege_Cluster2D clusterE;
  erf_ScanParam preferredE;
  float offsetE = 0.0f;
  std::function<float(int32, int32, float)> functionE;
  mutable int32 callsE = 0;

  SetScanFeature() {}
  SetScanFeature(const SetScanFeature&) = delete;

  const ege_Cluster2D& refCluster() const override { return clusterE; }
  int32 patchWidth() const override { return setE.patchWidthE; }
  int32 patchHeight() const override { return setE.patchHeightE; }
  const erf_ScanParam& preferredScanParam() const override {
    return preferredE;
  }
  using erf_Feature::activity;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                 float scaleA) const override {
    ++callsE;
    if (functionE) return functionE(xA, yA, scaleA);
    return setE.activity(imageA, xA, yA, scaleA) - offsetE;
  }
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                 uint32 mirrorA) const override {
    ++callsE;
    return setE.activity(imageA, xA, yA, scaleA, mirrorA) - offsetE;
  }
};

}  // namespace erf_testing

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_TESTING_FIXTURES_H_
