#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_LOCALSCANNER_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_LOCALSCANNER_H_

#include <vector>

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"

class vpf_Feature;

// Scores patch-sized windows of one byte image at a single scale: assign
// builds the summed-area tables of the grey values and of their squares,
// a scan region (max corner exclusive) restricts the window positions to
// x1 <= x < x2 - patch width, y1 <= y < y2 - patch height, and activity
// hands the window at the present position to a feature with the window's
// inverse standard deviation.
//
// The scanner refers to the caller's image (no copy): the image must stay
// alive and unchanged while it scans. Windows that do not lie inside the
// image are refused (activity -1, getPatch ert_RangeError), whatever the
// position was set to.
//
// The patch size is stored; the work state is neither stored nor copied,
// and even the const operations change it, so one scanner serves one
// caller at a time.
//
// Stored form: bare version 1.00, "patch width =   ", "patch height =  ".
class vpf_LocalScanner
    : public ebs_Stored<vpf_LocalScanner, vpf_LOCAL_SCANNER_ID> {
 public:
  static const int32 kVersion = 100;

  int32 patchWidthE = 24;
  int32 patchHeightE = 24;

  vpf_LocalScanner() {}
  vpf_LocalScanner(const vpf_LocalScanner& scannerA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(scannerA);
  }
  explicit vpf_LocalScanner(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_LocalScanner() override {}

  using ebs_Stored::operator=;
  // The patch size only.
  virtual vpf_LocalScanner& operator=(const vpf_LocalScanner& scannerA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vpf_LOCAL_SCANNER_ID);
  }
  void free() override {}

  // Refers to the image, builds the tables; the region becomes the whole
  // image and the position (0, 0).
  void assign(const eim_ByteImage& imageA) const;
  // The rectangle clipped to the image; the position its corner.
  void scanRegion(const ets_IntRect& rectA) const;
  // The windows around the image index's pixel (cx, cy): from (cx - widthA
  // / 2, cy - heightA / 2) to (cx + widthA + patch width - 1, cy + heightA
  // + patch height - 1), clipped.
  void scanRegion(int32 indexA, int32 widthA, int32 heightA) const;
  const ets_IntRect& scanRegion() const { return regionE; }
  void resetScan() const;
  // Along the row by stepA, then stepA rows down to the region's left
  // edge; false (position kept) past the region.
  bool next(uint32 stepA) const;
  // Only while the region is the whole image (otherwise throws): false for
  // x < 0, x > W - patch width, y < 0 or y >= H - patch height.
  bool goTo(int32 xA, int32 yA) const;
  // The point rounded to the nearest integers (16-bit).
  bool goTo(const ets_Float2DVec& pointA) const;
  ets_Float2DVec pos() const { return ets_Float2DVec(float(xE), float(yE)); }
  void getScanPos(const ets_Float2DVec& pointA, int32& xA, int32& yA) const;
  // The region-row index of the rounded point.
  int32 scanIndex(const ets_Float2DVec& pointA) const;
  // Whether the window at the present position lies inside the image.
  bool windowInside() const;
  // The window at the present position; ert_RangeError outside the image.
  void getPatch(eim_ByteImage& patchA) const;
  // The feature's summed-area activity at the present position when the
  // window's n sum(p^2) - (sum p)^2 exceeds varianceFloorA, else -1 (also
  // for a window outside the image). A floor of (n c)^2 passes windows of a
  // standard deviation above c. A feature larger than the patch is refused
  // (it would read past the window).
  float activity(const vpf_Feature& featureA, float varianceFloorA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable const eim_ByteImage* imageE = nullptr;
  mutable int32 widthE = 0;
  mutable int32 heightE = 0;
  mutable std::vector<uint32> satE;
  mutable std::vector<uint32> squareSatE;
  mutable ets_IntRect regionE;
  mutable int32 xE = 0;
  mutable int32 yE = 0;
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_LOCALSCANNER_H_
