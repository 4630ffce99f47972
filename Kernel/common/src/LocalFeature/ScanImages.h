#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_SCANIMAGES_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_SCANIMAGES_H_

#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// The settings a detector's scan images follow (its stored fields and
// current range); ownerE names the detector class in messages.
struct vlf_ScanSettings {
  std::string ownerE = "vlf_ChannelDetector";
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  float minScaleE = 1.0f;
  // Negative: no limit besides the image.
  float maxScaleE = -1.0f;
  float scaleStepE = 0.0f;
  int32 borderWidthE = 0;
  int32 borderHeightE = 0;
  float borderSofteningE = 0.0f;
  bool useBorderInEffMaxScaleE = false;
  // 0: whole integral images.
  int32 sectionHeightE = 0;
};

// The images a scanning face detector evaluates its windows on, scale by
// scale: the region brought to 2^-level by exact halvings or doublings
// (the level image), resampled by the remaining factor (1 to 2) in 16.16
// fixed point through a 16-bit row buffer into the work image with a grey
// or softened border, and the integral images of the work image and of its
// squares, whole or as a section of rows that slides down the image.
//
// Refused with a clear error rather than looping or dividing by 0: a
// minimum scale that is not positive, a scale step not above 1, level
// image sides of 65536 or more (their 16.16 size overflows). The
// resampling repeats the last level row and column where it would read
// past them.
class vlf_ScanImages {
 public:
  eim_ByteImage levelE;
  eim_ByteImage tempE;
  eim_ByteImage workE;
  // (work width + 1) x (rows + 1) running sums, unsigned and wrapping.
  std::vector<uint32> sumE;
  std::vector<uint32> sqSumE;
  int32 sectionStartE = 0;
  int32 levelNoE = 0;
  float scaleE = 0;
  float effMaxScaleE = 0;
  std::vector<uint16> rowBufferE;
  int32 workWidthE = 0;
  int32 workHeightE = 0;

  // The first scale of a scan of the region (the whole image when its area
  // is 0; the caller clipped it).
  void assign(const eim_ByteImage& imageA, const ets_IntRect& regionA,
              const vlf_ScanSettings& settingsA);
  void upscale();
  void downscale();
  void createWorkImage();
  void createIntImages();
  void moveIntImageSection(int32 shiftA);
  void updateIntImageSection(int32 rowA, int32 rowsA);
  // False (nothing changed) once the next scale reaches the effective max.
  bool nextScale();
  int32 positions() const;
  // Region pixels of the window at work position (x, y), and the scale.
  ets_Float3DVec pos(int32 xA, int32 yA) const;
  // The window at work position (x, y) (inside the current section).
  vlf_Patch patch(int32 xA, int32 yA) const;
  // Sum and squared sum of the window at (x, y).
  void windowSums(int32 xA, int32 yA, uint32& sumA, uint32& sqSumA) const;

  // ---- Blind regions (rectangles in the caller's image)
  std::vector<ets_IntRect> blindListE;
  // Those touching the region (area >= 1 of the intersection), moved into
  // region coordinates, not clipped.
  std::vector<ets_IntRect> blindRectsE;
  // The same as window corners of the current scale that overlap them.
  std::vector<ets_IntRect> adjustedBlindRectsE;
  // The x intervals of the row last asked for.
  std::vector<std::pair<int32, int32>> blindRowE;
  void createBlindRegionArr(const ets_IntRect& regionA);
  void createAdjustedBlindRegionArr();
  // Whether windows of row y meet a blind rectangle (their x intervals kept).
  bool createBlindRow(int32 yA);
  bool blindPosition(int32 xA) const;

 private:
  std::string signature(const char* functionA) const;
  void integralRow(int32 rowA, int32 workRowA);
  void softBorder();

  vlf_ScanSettings settingsE;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_SCANIMAGES_H_
