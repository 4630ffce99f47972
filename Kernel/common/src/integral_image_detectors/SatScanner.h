#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SATSCANNER_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SATSCANNER_H_

#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"

class vpf_Feature;
class vpf_RollEstimator;

// The summed-area tables of a wA x hA byte image (rows strideA bytes
// apart): S of the grey values and Q of their squares, (wA + 1) x (hA + 1)
// entries each, row 0 and column 0 zero. The sums are unsigned 32-bit and
// wrap for large images; a window's four-corner difference stays exact
// while its true sum fits in 32 bits.
void vpf_createSatImages(const uint8* pixelsA, int64 strideA, int32 wA,
                         int32 hA, std::vector<uint32>& satA,
                         std::vector<uint32>& squareSatA);
// The sums of the pwA x phA window at (xA, yA) of such tables (rows of
// satWidthA entries), as float.
void vpf_windowSums(const uint32* satA, const uint32* squareSatA,
                    int32 satWidthA, int32 xA, int32 yA, int32 pwA, int32 phA,
                    float& sA, float& tA);

// Prepares a grey image (or a region of it) for window scoring along a
// scale pyramid. Per scale s the source (halved h times while
// s > 2^(h+1)) is resampled bilinearly in 16.16 fixed point into a work
// image, truncating, with a grey (128) border around the content; two
// summed-area tables ((W + 1) x (H + 1), unsigned, wrapping) hold the sums
// of the grey values and of their squares. A patch-sized window walks the
// scan region; positions are reported as (x, y, s) in pixels of the region,
// the window's upper-left corner. Scales only rise; assign starts over.
// The settings are stored; the work state is neither stored nor copied and
// even the const operations change it, so one scanner serves one caller at
// a time.
//
// Stored form: bare version 1.00, "patch width =   ", "patch height =  ",
// "min scale =     ", "max scale =     ", "scale step =    ",
// "border width =  ", "border height = ".
class vpf_SatScanner
    : public ebs_Stored<vpf_SatScanner, vpf_SAT_SCANNER_ID> {
 public:
  static const int32 kVersion = 100;

  int32 patchWidthE = 24;
  int32 patchHeightE = 24;
  // At least 1.0.
  float minScaleE = 1.0f;
  // Negative: no limit beyond the image size.
  float maxScaleE = 6.0f;
  float scaleStepE = 1.1f;
  int32 borderWidthE = 0;
  // Below 32.
  int32 borderHeightE = 0;

  vpf_SatScanner() {}
  vpf_SatScanner(const vpf_SatScanner& scannerA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(scannerA);
  }
  explicit vpf_SatScanner(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_SatScanner() override {}

  using ebs_Stored::operator=;
  // The settings; no work state.
  virtual vpf_SatScanner& operator=(const vpf_SatScanner& scannerA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vpf_SAT_SCANNER_ID);
  }
  void free() override {}
  // Releases the source, work and summed-area images.
  void freeTempData() override;

  // ---- Scales
  // A copy of the region (the whole image for an empty region) at the
  // minimum scale; the region must lie inside the image. A minimum scale
  // below 1.0 or not finite is refused.
  void assign(const eim_ByteImage& imageA, const ets_IntRect& regionA) const;
  // False (nothing changed) at or past the largest scale, or when the step
  // does not raise the scale.
  bool nextScale() const;
  // True at once for the present scale; false beyond the largest scale or
  // for a scale that is not finite; a smaller scale throws.
  bool goToScale(float scaleA) const;
  float scale() const { return scaleE; }
  float largestScale() const { return largestScaleE; }
  int32 halvings() const { return halvingsE; }

  // ---- Work image and summed-area tables
  int32 workWidth() const { return workWidthE; }
  int32 workHeight() const { return workHeightE; }
  const uint8* workImage() const { return workE.data(); }
  // Rows of satWidth() = work width + 1 entries.
  int32 satWidth() const { return workWidthE + 1; }
  const uint32* sat() const { return satE.data(); }
  const uint32* squareSat() const { return squareSatE.data(); }

  // ---- Scanning
  void resetScan() const;
  // The rectangle clipped to the work image.
  void scanRegion(const ets_IntRect& rectA);
  // The windows within widthA x heightA positions around the work-image
  // index's position.
  void scanRegion(int32 indexA, int32 widthA, int32 heightA);
  const ets_IntRect& scanRegion() const { return regionE; }
  int32 positions() const;
  bool next(uint32 stepA) const;
  // Only while the region is the whole work image (otherwise throws): x up
  // to work width - patch width, y below work height - patch height.
  bool goTo(int32 xA, int32 yA) const;
  // A window (x, y, scale) in region pixels, changing scale first; false
  // when the scale or the position is refused.
  bool goTo(const ets_Float3DVec& ulsA) const;
  int32 x() const { return xE; }
  int32 y() const { return yE; }
  // The work-image position of a region point at the present scale.
  void getScanPos(const ets_Float2DVec& pointA, int32& xA, int32& yA) const;
  int32 scanIndex() const;
  int32 scanIndex(const ets_Float2DVec& pointA) const;
  ets_Float3DVec pos() const;
  ets_Float3DVec pos(int32 indexA) const;
  // The window at the scan position.
  void getPatch(eim_ByteImage& patchA) const;
  // The feature's summed-area activity at the scan position when the
  // window's n sum(p^2) - (sum p)^2 exceeds varianceFloorA, else -1. A
  // feature larger than the patch is refused (it would read past the
  // tables).
  float activity(const vpf_Feature& featureA, float varianceFloorA) const;
  // The estimator's roll at the window (xA, yA); out gets its activity.
  float rollDeg(const vpf_RollEstimator& estimatorA, int32 xA, int32 yA,
                float rollMidDegA, float rollRangeDegA, float* outA) const;
  // Non-maximum suppression of work-image indices at one scale.
  int32 removeOverlaps(float overlapA, ebs_IntArr& indexArrA,
                       ebs_FloatArr& actArrA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  bool setScale(float scaleA) const;
  void createWorkImage() const;
  void createSatImages() const;
  // Window sums S and T at (xA, yA).
  void windowSums(int32 xA, int32 yA, float& sA, float& tA) const;

  mutable std::vector<uint8> sourceE;
  mutable int32 sourceWidthE = 0;
  mutable int32 sourceHeightE = 0;
  mutable int32 halvingsE = 0;
  mutable float scaleE = 1.0f;
  mutable float largestScaleE = 0;
  mutable std::vector<uint16> rowBufferE;
  mutable std::vector<uint8> workE;
  mutable int32 workWidthE = 0;
  mutable int32 workHeightE = 0;
  mutable std::vector<uint32> satE;
  mutable std::vector<uint32> squareSatE;
  mutable ets_IntRect regionE;
  mutable int32 xE = 0;
  mutable int32 yE = 0;
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SATSCANNER_H_
