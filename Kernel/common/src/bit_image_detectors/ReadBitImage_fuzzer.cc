// Reads one object of any registered class, with the bit-image table and
// the test feature registered, as text and as binary. Scanners read are run
// over a small image through their scales, walking every window; features
// read (cascades and sequences cut back and forth) are scored on a patch;
// scan detectors read scan a small image and verify two windows; local
// scanners walk every region window at every phase; landmark detectors read
// refine their reference graph, moved, on a small image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/bit_image_detectors/Cascade.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/bit_image_detectors/AdvancedLocalScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/LocalScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/LocalScanner.h"
#include "Kernel/common/src/bit_image_detectors/ScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/Scanner.h"
#include "Kernel/common/src/bit_image_detectors/Sequence.h"
#include "Kernel/common/src/bit_image_detectors/testing/FuzzScan.h"
#include "Kernel/common/src/bit_image_detectors/testing/TestFeature.h"

namespace {

void score(const vbf_Feature& featureA) {
  // Features read hold at most 4096 columns.
  static std::vector<uint32> patch(4100, 0x5A5AA5A5u);
  patch[0] = 0x12345678u;
  featureA.activity(patch.data());
}

}  // namespace

void walk(const vbf_LocalScanner& scannerA, const uint8_t* dataA, size_t sizeA) {
  if (scannerA.patchWidthE > 48 || scannerA.scaleExpE > 3) return;
  scannerA.assign(e25_fuzzImage(64, 48, 1, dataA, sizeA), vbf_BitParam(2, 1));
  int32 phases = 0;
  do {
    scannerA.origScanRegion(ets_IntRect(-3, 5, 50 + phases, 40));
    int32 windows = 0;
    if (scannerA.positions() > 0) {
      scannerA.goTo(scannerA.positions() - 1);
      scannerA.resetScan();
      while (scannerA.next() && ++windows < 4096) {
      }
    }
    eim_ByteImage patch;
    scannerA.getPatch(patch);
  } while (++phases < 16 && scannerA.nextOffset());
}

// The detector's reference graph, moved by a few pixels, refined on an image
// about its size.
template <class D>
void refine(const D& detectorA, const uint8_t* dataA, size_t sizeA) {
  const auto* ref = dynamic_cast<const egp_SpatialGraph*>(detectorA.refGraphE.get());
  if (ref == nullptr || detectorA.patchWidthE > 48 || detectorA.scanWidthE > 48 ||
      detectorA.scanHeightE > 48 || detectorA.nodesE.size() > 64) {
    return;
  }
  // Graphs and nodes within a small frame: a window box may be up to 8192
  // pixels a side, which the fuzzer has no time for.
  const ets_FloatRect a = ref->boundingBoxXY(egp_RawNode::kAllGroups);
  const ets_FloatRect b = detectorA.nodesE.nodesE.boundingBox();
  for (const ets_FloatRect& r : {a, b}) {
    if (!(r.vecMinE.xE > -512 && r.vecMinE.yE > -512 && r.vecMaxE.xE < 512 &&
          r.vecMaxE.yE < 512)) {
      return;
    }
  }
  egp_SpatialGraph graph(*ref);
  graph.moveXY(ets_Float2DVec(2, -1), egp_RawNode::kAllGroups);
  detectorA.process(e25_fuzzImage(96, 80, 1, dataA, sizeA), graph, graph);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  e25_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (auto* scanner = dynamic_cast<vbf_Scanner*>(object.ptr())) {
        e25_fuzzScan(*scanner, dataA, sizeA);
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
        e25_fuzzDetect(*detector, dataA, sizeA);
      }
      if (auto* scanner = dynamic_cast<vbf_LocalScanner*>(object.ptr())) {
        walk(*scanner, dataA, sizeA);
      }
      if (auto* detector = dynamic_cast<vbf_LocalScanDetector*>(object.ptr())) {
        refine(*detector, dataA, sizeA);
      }
      if (auto* detector = dynamic_cast<vbf_AdvancedLocalScanDetector*>(object.ptr())) {
        if (detector->scaleExpE <= 3) refine(*detector, dataA, sizeA);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
