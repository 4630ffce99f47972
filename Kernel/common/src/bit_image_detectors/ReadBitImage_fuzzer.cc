// Reads one object of any registered class, with the bit-image table and
// the test feature registered, as text and as binary. Scanners read are run
// over a small image through their scales, walking every window; cascades
// and sequences read are scored on a patch and cut back and forth.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/bit_image_detectors/Cascade.h"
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
  const uint32 patch[256] = {0x12345678u, 0xFFFF0000u, 0x0F0F0F0Fu};
  // The test feature reads at most 256 columns.
  featureA.activity(patch);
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
      if (auto* sequence = dynamic_cast<vbf_Sequence*>(object.ptr())) {
        score(*sequence);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
