#ifndef KERNEL_COMMON_SRC_RECTFEATURE_TESTING_FIXTURES_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_TESTING_FIXTURES_H_

#include <functional>
#include <random>

#include "Kernel/common/src/RectFeature/DbfSet.h"
#include "Kernel/common/src/RectFeature/Functions.h"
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

// The integral image of a sideA x sideA image, 0 but for pixel (1, 1) =
// 200: on it, the window at (0, 0) of valueSet(a) has the activity a (and
// so has the patch form on the 4 x 4 one).
inline eim_IntImage voteImage(int32 sideA = 8) {
  eim_ByteImage image;
  image.size(sideA, sideA);
  image.init(0);
  image.pixels()[1 + sideA * 1] = 200;
  eim_IntImage ii;
  erf_integrate(image, ii);
  return ii;
}

// A 4 x 4 comparison set whose activity in the window at (0, 0) of
// voteImage() is activityA (in [-1, 1]): pixel (1, 1) against pixel (2, 1)
// with the weight 1 + a, and the other way round with 1 - a. Mirrored left
// to right it compares two dark pixels: activity 0.
inline erf_DbfSet valueSet(float activityA) {
  erf_DbfSet set;
  set.patchWidthE = set.patchHeightE = 4;
  ebs_IntArr up, down;
  for (int32 v : {0, 0, 1, 1, 1, 0, 2, 1}) up.add(v);
  for (int32 v : {1, 0, 2, 1, 0, 0, 1, 1}) down.add(v);
  set.add(up, 1.0f + activityA);
  set.add(down, 1.0f - activityA);
  return set;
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
