#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALSCANNER_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALSCANNER_H_

#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/bit_image_detectors/BitParam.h"
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"

// The landmark detectors' scanner: binarises a work image (the assigned
// image, or its downscale by 2^scale exp) into a packed bit image without
// rescaling and without border, and walks a patch-sized window over a
// rectangular region of it.
//
// Downscaled images are revisited at every sub-sample phase (nextOffset):
// (0, 0), (1, 0), ..., (a - 1, a - 1) for a = 2^scale exp, so the coarse grid
// still reaches every full-resolution position.
//
// A region (x0, y0)-(x1, y1) in bit-image pixels has the windows x0 <= x <
// x1 - patch width, y0 <= y < y1 - patch height; the scan index of (x, y) is
// (x - x0) + (y - y0) n with n = x1 - x0 - patch width. A region without a
// window (n or its height count not positive) is walked by nothing: callers
// ask positions() first; goTo(index) refuses it.
//
// The settings are stored; the work state is neither stored nor copied, and
// even the const operations change it, so one scanner serves one caller at
// a time.
//
// Stored form (version 1.00): "patch width =", "patch height =", "scale exp
// =". The patch is 1 to 32 rows high (one word), at least one column wide;
// scale exp lies in 0 .. 16.
class vbf_LocalScanner : public ebs_Stored<vbf_LocalScanner, vbf_LOCAL_SCANNER_ID> {
 public:
  static const int32 kVersion = 100;
  static const int32 kMaxScaleExp = 16;

  int32 patchWidthE = 24;
  int32 patchHeightE = 24;
  int32 scaleExpE = 0;

  vbf_LocalScanner() {}
  vbf_LocalScanner(const vbf_LocalScanner& scannerA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(scannerA);
  }
  explicit vbf_LocalScanner(const ebs_Object& objectA) { operator=(objectA); }
  ~vbf_LocalScanner() override {}

  // The three settings and the bit parameters; no work state.
  virtual vbf_LocalScanner& operator=(const vbf_LocalScanner& scannerA);
  using ebs_Stored::operator=;
  // True for any local scanner.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vbf_LOCAL_SCANNER_ID);
  }
  void free() override {}

  int32 scaleExp() const { return scaleExpE; }

  // A new image: phase (0, 0), the bit image built, the region the whole
  // bit image.
  void assign(const eim_ByteImage& imageA, const vbf_BitParam& paramA) const;
  // Other radii rebuild the bit image (the region then is the whole bit
  // image again); the scan restarts in every case.
  void bitParam(const vbf_BitParam& paramA) const;
  const vbf_BitParam& bitParam() const { return bitParamE; }
  // The region in the assigned image's coordinates; its bit-image form is
  // clipped to the bit image.
  void origScanRegion(const ets_IntRect& rectA) const;
  const ets_IntRect& origScanRegion() const { return origRegionE; }
  const ets_IntRect& scanRegion() const { return regionE; }

  // The window to the region's first position.
  void resetScan() const;
  // The number of windows of the region (0 when it has none).
  int32 positions() const;
  // Along the row, then to the next row's first window; false (nothing
  // changed) past the last window.
  bool next() const;
  // Throw "xA out of range" / "yA out of range" outside the windows.
  void goTo(int32 xA, int32 yA) const;
  void goTo(int32 indexA) const;
  int32 x() const { return xE; }
  int32 y() const { return yE; }
  int32 scanIndex() const;
  // A scan index's window corner in the assigned image's coordinates.
  ets_Float2DVec pos(int32 indexA) const;
  // The next sub-sample phase; false once all are done (until assign).
  bool nextOffset() const;
  int32 offsetX() const { return offXE; }
  int32 offsetY() const { return offYE; }

  int32 bitWidth() const { return bitWidthE; }
  int32 bitHeight() const { return bitHeightE; }
  bool bit(int32 xA, int32 yA) const;
  // The bit patch of the present window: one word per column.
  const uint32* patch() const { return bandE.data() + xE; }
  // The patch as an image: 255 for a set bit, 0 otherwise.
  void getPatch(eim_ByteImage& patchA) const;
  // The activity-weighted mean of the windows' centres; returns the union
  // 1 - (1 - w1)(1 - w2)... of the activities, or 0 (and (0, 0)) when
  // their sum is not positive.
  float weightedPosition(const ebs_IntArr& idxArrA, const ebs_FloatArr& actArrA,
                         ets_Float2DVec& posA) const;
  // The window's centre offset in the assigned image's pixels.
  ets_Float2DVec halfPatch() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  bool settingsOk() const;
  void downscale() const;
  void createBitImage() const;
  void setWorkScanRegion() const;
  void initPatchBuffer() const;
  // The region's window counts per row and per column.
  int32 rowCount() const;
  int32 columnCount() const;

  mutable vbf_BitParam bitParamE;
  mutable std::vector<uint8> fullE;
  mutable int32 fullWidthE = 0;
  mutable int32 fullHeightE = 0;
  mutable std::vector<uint8> workE;
  mutable int32 workWidthE = 0;
  mutable int32 workHeightE = 0;
  mutable bool assignedE = false;
  mutable int32 offXE = 0;
  mutable int32 offYE = 0;
  mutable std::vector<uint32> ringE;
  mutable std::vector<uint32> valuesE;
  mutable std::vector<uint32> bitImageE;
  mutable int32 wordRowsE = 0;
  mutable int32 bitWidthE = 0;
  mutable int32 bitHeightE = 0;
  mutable ets_IntRect origRegionE;
  mutable ets_IntRect regionE;
  mutable int32 xE = 0;
  mutable int32 yE = 0;
  mutable std::vector<uint32> bandE;
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALSCANNER_H_
