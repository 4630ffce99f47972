#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SCANNER_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SCANNER_H_

#include <functional>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/bit_image_detectors/BitParam.h"
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"

// Turns a grey image into packed bit images along a scale pyramid and walks
// a patch-sized window over them.
//
// Per scale s the image (halved h times while s > 2^(h+1), so the step
// stays below 2) is resampled bilinearly in 16.16 fixed point; a pixel's bit
// is set when the mean of the inner box around it exceeds the mean of the
// outer box (pixels outside the scaled image count as 0), computed from a
// ring of 2R + 2 summed-area rows. Bit-image pixel (X, Y) is bit Y mod 32 of
// word row Y / 32, column X; a border of zero bits may surround the image,
// and pixel (X, Y) stands for the input point ((X - border width) s,
// (Y - border height) s).
//
// The window's bit patch (patch()) holds one word per column from the
// window's left column on, bit k being row y + k (rows past the image 0).
// Scales only rise; assign starts over. The settings are stored; the work
// state is neither stored nor copied, and even the const operations change
// it, so one scanner serves one caller at a time.
//
// Stored form (version 1.03): "patch width =", "patch height =", "min scale
// =", "max scale =", "scale step =", "border width =", "border height =",
// "pre filter =", "min width =", "min height ="; older versions lack the
// fields from the borders (1.00), the pre filter (1.01) or the minimum
// sizes (1.02), which then keep their values.
class vbf_Scanner : public ebs_Stored<vbf_Scanner, vbf_SCANNER_ID> {
 public:
  static const int32 kVersion = 103;

  int32 patchWidthE = 24;
  // At most 32: a patch is one word high.
  int32 patchHeightE = 24;
  float minScaleE = 1.0f;
  // Negative: no limit beyond the image size.
  float maxScaleE = 6.0f;
  float scaleStepE = 1.1f;
  int32 borderWidthE = 0;
  // Below 32.
  int32 borderHeightE = 0;
  // Smooth with the 5-tap filter before binarising.
  bool preFilterE = false;
  // The smallest scaled image size the largest scale leaves.
  int32 minWidthE = -1;
  int32 minHeightE = -1;

  vbf_Scanner() {}
  vbf_Scanner(const vbf_Scanner& scannerA) : ert_RefCounter(), ebs_Stored() {
    operator=(scannerA);
  }
  explicit vbf_Scanner(const ebs_Object& objectA) { operator=(objectA); }
  ~vbf_Scanner() override {}

  // The settings and the bit parameters; no work state.
  virtual vbf_Scanner& operator=(const vbf_Scanner& scannerA);
  using ebs_Stored::operator=;
  // True for any scanner.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vbf_SCANNER_ID);
  }

  // ---- Scales
  // A copy of the image (filtered with the pre filter) at the first scale,
  // the window at the whole image's first position. A minimum scale that is
  // not finite and positive is refused.
  void assign(const eim_ByteImage& imageA, const vbf_BitParam& paramA) const;
  // The next scale of the pyramid; false (nothing changed) past the largest
  // scale, or when the step does not raise the scale.
  bool nextScale() const;
  // Straight to a larger scale: true at once for the present scale, false
  // beyond the largest one or for a scale that is not finite and positive;
  // a smaller scale throws.
  bool goToScale(float scaleA) const;
  // Other radii rebuild the bit image; the scan restarts in every case.
  void bitParam(const vbf_BitParam& paramA);
  const vbf_BitParam& bitParam() const { return bitParamE; }
  float scale() const { return scaleE; }
  float largestScale() const { return largestScaleE; }
  int32 halvings() const { return halvingsE; }
  // The 16.16 resampling step of the present scale.
  uint32 step() const { return stepE; }

  // ---- The bit image
  int32 bitWidth() const { return bitWidthE; }
  int32 bitHeight() const { return bitHeightE; }
  bool bit(int32 xA, int32 yA) const;

  // ---- Scanning
  // The window to the region's first position.
  void resetScan() const;
  // The rectangle clipped to the bit image (max corner exclusive).
  void scanRegion(const ets_IntRect& rectA);
  // The windows within widthA x heightA positions from the full-image
  // index's position on (widthA / 2 columns and heightA / 2 rows before it).
  void scanRegion(int32 indexA, int32 widthA, int32 heightA);
  const ets_IntRect& scanRegion() const { return regionE; }
  // (region width - patch width) (region height - patch height), 0 when
  // either is negative.
  int32 positions() const;
  // Along the row by stepA, then down by stepA to the region's left edge;
  // false (position kept) past the region or for a step of 0.
  bool next(uint32 stepA) const;
  // Only while the region is the whole bit image (otherwise throws): x up to
  // bit width - patch width, y below bit height - patch height.
  bool goTo(int32 xA, int32 yA) const;
  bool goTo(int32 indexA) const;
  // A window given in input pixels at its scale (changing scale first);
  // false when the scale or the position is refused.
  bool goTo(const ets_Float3DVec& ulsA) const;
  int32 x() const { return xE; }
  int32 y() const { return yE; }
  // The position's index in the region.
  int32 scanIndex() const;
  // The index of an input point at the present scale.
  int32 scanIndex(const ets_Float2DVec& pointA) const;
  // A region index's window: upper-left corner in input pixels and scale.
  ets_Float3DVec pos(int32 indexA) const;
  // The bit patch of the present window.
  const uint32* patch() const { return bandE.data() + xE; }
  // The patch as an image: 255 for a set bit, 0 otherwise.
  void getPatch(eim_ByteImage& patchA) const;
  // Non-maximum suppression of hits at one scale (full-image indices and
  // their activities): the strongest stays, windows sharing more than
  // maxOverlapA of a patch with it go; kept hits strongest first.
  int32 removeOverlaps(float maxOverlapA, ebs_IntArr& indexArrA,
                       ebs_FloatArr& actArrA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  // What a scale change builds from the working image: here the bit image.
  virtual void createImages() const { createBitImage(); }
  // The bit image of the present scale (also after new radii).
  virtual void createBitImage() const;
  // The present scale's geometry: resampling step, scaled size, bit width
  // and height (scaled size plus the borders), the whole image as region.
  // Refuses a border height of 32 or more, negative borders and a step
  // that leaves no or too large an image; with bitChecksA also radii that
  // make no ring and a scaled image not above the outer box. signatureA
  // names the caller in the messages.
  void scaleGeometry(const char* signatureA, bool bitChecksA) const;
  int32 scaledWidth() const { return scaledWidthE; }
  int32 scaledHeight() const { return scaledHeightE; }
  // Scaled row iA (scaledWidth() grey values) resampled from the working
  // image in 16.16 fixed point, vertically first.
  void resampleRow(int32 iA, uint32* valuesA) const;
  // The bit image of the present geometry from the scaled rows rowA gives.
  void binarise(const std::function<void(int32, uint32*)>& rowA) const;
  // The ten settings, labelled, without the version; reading takes the
  // fields versionA has.
  void writeSettings(esm_OutStream& outA) const;
  void readSettings(esm_InStream& inA, int32 versionA);

 private:
  void halveTo(float scaleA) const;
  bool setScale(float scaleA) const;
  // Band words of columns [x0A, x1A) for bit-image row yA.
  void fillBand(int32 yA, int32 x0A, int32 x1A) const;
  bool wholeRegion() const;

  mutable vbf_BitParam bitParamE;
  // The working image: the input (or its filtered copy) halved h times.
  mutable std::vector<uint8> workE;
  mutable int32 workWidthE = 0;
  mutable int32 workHeightE = 0;
  mutable bool assignedE = false;
  mutable int32 halvingsE = 0;
  mutable float scaleE = 1.0f;
  mutable float largestScaleE = 0;
  mutable uint32 stepE = 0;
  mutable int32 scaledWidthE = 0;
  mutable int32 scaledHeightE = 0;
  mutable std::vector<uint32> rowBufferE;
  mutable std::vector<uint32> ringE;
  mutable std::vector<uint32> valuesE;
  mutable std::vector<uint32> bitImageE;
  mutable int32 wordRowsE = 0;
  mutable int32 bitWidthE = 0;
  mutable int32 bitHeightE = 0;
  mutable ets_IntRect regionE;
  mutable int32 xE = 0;
  mutable int32 yE = 0;
  mutable std::vector<uint32> bandE;
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SCANNER_H_
