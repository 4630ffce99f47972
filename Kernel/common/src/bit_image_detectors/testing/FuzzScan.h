#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_TESTING_FUZZSCAN_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_TESTING_FUZZSCAN_H_

#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/ScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/Scanner.h"

// What the read fuzzers do with the scanners and scan detectors they read
// (the bit-image classes and those built on them): small settings only, as
// the classes serve any size and a fuzzer has no time.

// A wA x hA image of the input bytes (every strideA-th, wrapping).
inline eim_ByteImage e25_fuzzImage(int32 wA, int32 hA, int32 strideA,
                                   const uint8_t* dataA, size_t sizeA) {
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 i = 0; i < image.size(); ++i) {
    image.arrPtrE[i] =
        sizeA > 0 ? dataA[(size_t(i) * size_t(strideA)) % sizeA] : uint8(i);
  }
  return image;
}

// Every window of the first scales, a jump, and the bits rebuilt with other
// radii at each scale.
inline void e25_fuzzScan(vbf_Scanner& scannerA, const uint8_t* dataA,
                         size_t sizeA) {
  if (scannerA.patchWidthE > 64 || scannerA.patchHeightE > 64 ||
      scannerA.borderWidthE > 64 || !(scannerA.minScaleE >= 0.25f)) {
    return;
  }
  scannerA.assign(e25_fuzzImage(48, 40, 1, dataA, sizeA), vbf_BitParam(2, 1));
  int32 scales = 0;
  do {
    int32 windows = 0;
    while (scannerA.next(1 + scales % 3) && ++windows < 4096) {
    }
    scannerA.scanRegion(
        ets_IntRect(0, 0, scannerA.bitWidth(), scannerA.bitHeight()));
    scannerA.goTo(scannerA.bitWidth() / 2, scannerA.bitHeight() / 3);
    scannerA.bitParam(vbf_BitParam(1 + scales % 2, 0));
  } while (++scales < 8 && scannerA.nextScale());
}

// A full scan of a small image and the verification of two windows.
inline void e25_fuzzDetect(const vbf_ScanDetector& detectorA,
                           const uint8_t* dataA, size_t sizeA) {
  if (detectorA.borderWidthE > 64 || detectorA.borderHeightE > 31 ||
      !(detectorA.minDefScaleE >= 0.5f) || !(detectorA.scaleStepE >= 1.05f)) {
    return;
  }
  const eim_ByteImage image = e25_fuzzImage(64, 48, 7, dataA, sizeA);
  ets_Float3DVecArr uls, out;
  ebs_FloatArr act;
  detectorA.process(image, uls, act);
  ets_Float3DVecArr candidates;
  vbf_add(candidates, ets_Float3DVec(4, 6, 1.0f));
  vbf_add(candidates, ets_Float3DVec(10, 2, 1.25f));
  detectorA.process(image, candidates, out, act);
}

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_TESTING_FUZZSCAN_H_
