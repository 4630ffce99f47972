// Reads one object of any registered class, with the bit-image table and
// the test feature registered, as text and as binary. Scanners read are run
// over a small image through their scales, walking every window; features
// read (cascades and sequences cut back and forth) are scored on a patch;
// scan detectors read scan a small image and verify two windows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/bit_image_detectors/Cascade.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/ScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/Scanner.h"
#include "Kernel/common/src/bit_image_detectors/Sequence.h"
#include "Kernel/common/src/bit_image_detectors/testing/TestFeature.h"

namespace {

void scan(vbf_Scanner& scannerA, const uint8_t* dataA, size_t sizeA) {
  // Small settings only: the scanner serves any size, the fuzzer has no time.
  if (scannerA.patchWidthE > 64 || scannerA.patchHeightE > 64 ||
      scannerA.borderWidthE > 64 || !(scannerA.minScaleE >= 0.25f)) {
    return;
  }
  eim_ByteImage image;
  image.size(48, 40);
  for (int32 i = 0; i < image.size(); ++i) {
    image.arrPtrE[i] = sizeA > 0 ? dataA[i % sizeA] : uint8(i);
  }
  scannerA.assign(image, vbf_BitParam(2, 1));
  int32 scales = 0;
  do {
    int32 windows = 0;
    while (scannerA.next(1 + scales % 3) && ++windows < 4096) {
    }
    scannerA.scanRegion(ets_IntRect(0, 0, scannerA.bitWidth(), scannerA.bitHeight()));
    scannerA.goTo(scannerA.bitWidth() / 2, scannerA.bitHeight() / 3);
  } while (++scales < 8 && scannerA.nextScale());
}

void score(const vbf_Feature& featureA) {
  // Features read hold at most 4096 columns.
  static std::vector<uint32> patch(4100, 0x5A5AA5A5u);
  patch[0] = 0x12345678u;
  featureA.activity(patch.data());
}

void detect(const vbf_ScanDetector& detectorA, const uint8_t* dataA,
            size_t sizeA) {
  if (detectorA.borderWidthE > 64 || detectorA.borderHeightE > 31 ||
      !(detectorA.minDefScaleE >= 0.5f) || !(detectorA.scaleStepE >= 1.05f)) {
    return;
  }
  eim_ByteImage image;
  image.size(64, 48);
  for (int32 i = 0; i < image.size(); ++i) {
    image.arrPtrE[i] = sizeA > 0 ? dataA[(i * 7) % sizeA] : uint8(i);
  }
  ets_Float3DVecArr uls, out;
  ebs_FloatArr act;
  detectorA.process(image, uls, act);
  ets_Float3DVecArr candidates;
  vbf_add(candidates, ets_Float3DVec(4, 6, 1.0f));
  vbf_add(candidates, ets_Float3DVec(10, 2, 1.25f));
  detectorA.process(image, candidates, out, act);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  e25_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (auto* scanner = dynamic_cast<vbf_Scanner*>(object.ptr())) {
        scan(*scanner, dataA, sizeA);
      }
      if (auto* cascade = dynamic_cast<vbf_Cascade*>(object.ptr())) {
        score(*cascade);
        const int32 n = cascade->size();
        cascade->size(n / 2);
        score(*cascade);
        cascade->size(n);
      }
      if (auto* feature = dynamic_cast<vbf_Feature*>(object.ptr())) {
        score(*feature);
      }
      if (auto* detector = dynamic_cast<vbf_ScanDetector*>(object.ptr())) {
        detect(*detector, dataA, sizeA);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
