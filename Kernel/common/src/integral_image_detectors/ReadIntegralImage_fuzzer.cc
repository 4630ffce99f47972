// Reads one object of any registered class, with the integral-image table
// and the test features of both detector modules registered, as text and as
// binary. Features read are scored on a byte patch, bare, as a sample and in
// a summed-area table; samples read give their normalised vector; scanners
// read walk a patch-sized window over every scale of an image (patch
// scanners also rebuilding their bits from the work image with other
// radii); scan detectors read scan a small image and verify two windows;
// roll estimators search the full circle; SAT, pyramid SAT and pose
// features scan a few scales of an image; SAT and pose-channel detectors
// scan a small image whole, by region and channel by channel, and sample
// training data; local scanners walk an image and cut patches; eigen shape
// maps map a graph; landmark detectors of modest size refine a graph on an
// image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/bit_image_detectors/testing/FuzzScan.h"
#include "Kernel/common/src/bit_image_detectors/testing/TestFeature.h"
#include "Kernel/common/src/integral_image_detectors/EigenShapeMap.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"
#include "Kernel/common/src/integral_image_detectors/LocalDetector.h"
#include "Kernel/common/src/integral_image_detectors/LocalScanner.h"
#include "Kernel/common/src/integral_image_detectors/PoseFeature.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatDetector.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatFeature.h"
#include "Kernel/common/src/integral_image_detectors/RollEstimator.h"
#include "Kernel/common/src/integral_image_detectors/SatFeature.h"
#include "Kernel/common/src/integral_image_detectors/SatScanner.h"
#include "Kernel/common/src/integral_image_detectors/Sample.h"
#include "Kernel/common/src/integral_image_detectors/SatDetector.h"
#include "Kernel/common/src/integral_image_detectors/ScanDetector.h"
#include "Kernel/common/src/integral_image_detectors/Scanner.h"
#include "Kernel/common/src/integral_image_detectors/Sequence.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"

namespace {

const int32 kSide = 64;

void score(const vpf_Feature& featureA, const uint8_t* dataA, size_t sizeA) {
  const int32 w = featureA.patchWidth();
  const int32 h = featureA.patchHeight();
  // The test feature reads its corner pixel: only windows inside the patch.
  if (w < 1 || h < 1 || w > kSide || h > kSide) return;
  static std::vector<uint8> patch(kSide * kSide);
  for (size_t i = 0; i < patch.size(); ++i) {
    patch[i] = sizeA > 0 ? dataA[i % sizeA] : uint8(i);
  }
  featureA.activity(patch.data(), kSide);
  vpf_Sample sample;
  sample.create(patch.data(), kSide, w, h);
  featureA.activity(sample);
  // The summed-area form over the whole patch, window at (1, 1).
  static std::vector<uint32> table((kSide + 1) * (kSide + 1));
  vpf_createIntegralPatch(patch.data(), kSide, kSide, kSide, table.data());
  if (w < kSide && h < kSide) {
    featureA.activity(table.data() + kSide + 2, kSide + 1, 0.01f);
  }
}

void scan(vpf_SatScanner& scannerA, const uint8_t* dataA,
          size_t sizeA) {
  eim_ByteImage image;
  image.size(kSide, kSide);
  for (int32 i = 0; i < kSide * kSide; ++i) {
    image.arrPtrE[i] = sizeA > 0 ? dataA[i % sizeA] : uint8(i);
  }
  scannerA.assign(image, ets_IntRect(1, 2, kSide, kSide - 3));
  eim_ByteImage patch;
  int32 scales = 0;
  do {
    for (int32 k = 0; k < 64 && scannerA.positions() > 0; ++k) {
      scannerA.getPatch(patch);
      if (!scannerA.next(3)) break;
    }
  } while (++scales < 40 && scannerA.nextScale());
  scannerA.freeTempData();
}

// A scanning feature over a few scales of an image (all rolls around 0 for
// a SAT feature with rolls).
template <class F, class Scan>
void satScan(const F& featureA, const uint8_t* dataA, size_t sizeA,
             Scan scanA) {
  vpf_SatScanner scanner;
  scanner.patchWidthE = featureA.patchWidth();
  scanner.patchHeightE = featureA.patchHeight();
  if (scanner.patchWidthE > kSide / 2 || scanner.patchHeightE > kSide / 2) {
    return;
  }
  eim_ByteImage image;
  image.size(kSide, kSide);
  for (int32 i = 0; i < kSide * kSide; ++i) {
    image.arrPtrE[i] = sizeA > 0 ? dataA[(i * 7) % sizeA] : uint8(i);
  }
  scanner.assign(image, ets_IntRect());
  vde_DetInfoArr hits;
  vde_DetInfo best;
  int32 scales = 0;
  do scanA(scanner, hits, best);
  while (++scales < 4 && scanner.nextScale());
}

// Small settings only; every channel (at most four) through pyramidProcess.
template <class D>
void satDetect(D& detectorA, const uint8_t* dataA, size_t sizeA) {
  if (detectorA.borderWidthE > 64 || detectorA.borderHeightE > 64 ||
      !(detectorA.scaleStepE >= 1.05f) || detectorA.patchWidth() > kSide / 2 ||
      detectorA.patchHeight() > kSide / 2) {
    return;
  }
  eim_ByteImage image;
  image.size(kSide, kSide - 16);
  for (int32 i = 0; i < image.size(); ++i) {
    image.arrPtrE[i] = sizeA > 0 ? dataA[(i * 5) % sizeA] : uint8(i);
  }
  vde_DetInfoArr out;
  detectorA.setRollRange(-30.0f, 60.0f);
  detectorA.process(image, ets_IntRect(), out);
  detectorA.process(image, ets_IntRect(3, -2, 40, 30), out);
  detectorA.init();
  for (int32 k = 0; k < detectorA.channels().size() && k < 4; ++k) {
    try {
      detectorA.setChannelParameter(k, 20.0f, 80.0f);
      detectorA.pyramidProcess(k, image, ets_IntRect(), out);
    } catch (const ert_Error&) {
    }
  }
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  detectorA.getTrainingData(image, uls, act, 3);
}

void roll(const vpf_RollEstimator& estimatorA) {
  // Turned features swap their sides: both must fit the table.
  for (int32 i = 0; i < estimatorA.featureArrE.size(); ++i) {
    const auto& f =
        static_cast<const vpf_Feature&>(estimatorA.featureArrE.object(i));
    if (f.patchWidth() >= kSide || f.patchHeight() >= kSide) return;
  }
  static std::vector<uint32> table((kSide + 1) * (kSide + 1), 7);
  estimatorA.angleDeg(table.data(), kSide + 1, 0.5f, 0.0f, 360.0f, nullptr);
}

eim_ByteImage image(const uint8_t* dataA, size_t sizeA, int32 wA, int32 hA) {
  eim_ByteImage out;
  out.size(wA, hA);
  for (int32 i = 0; i < wA * hA; ++i) {
    out.arrPtrE[i] = sizeA > 0 ? dataA[(i * 13) % sizeA] : uint8(i);
  }
  return out;
}

// A graph of nodesA nodes with ids 0, 1, ... spread over the image.
egp_SpatialGraph spread(int32 nodesA) {
  egp_SpatialGraph g;
  for (int32 i = 0; i < nodesA; ++i) {
    egp_SpatialNode& node = static_cast<egp_SpatialNode&>(g.addNode());
    node.idE = i;
    node.positionE = ets_Float3DVec(float(10 + (i * 17) % 40), float(8 + (i * 11) % 30), 0);
  }
  return g;
}

void localScan(const vpf_LocalScanner& scannerA, const uint8_t* dataA,
               size_t sizeA) {
  const eim_ByteImage img = image(dataA, sizeA, kSide, kSide);
  scannerA.assign(img);
  scannerA.scanRegion(ets_IntRect(3, -2, kSide + 4, kSide - 5));
  eim_ByteImage patch;
  e27_TurnFeature feature(1);
  for (int32 k = 0; k < 64; ++k) {
    if (scannerA.windowInside()) scannerA.getPatch(patch);
    if (feature.patchWidth() <= scannerA.patchWidthE &&
        feature.patchHeight() <= scannerA.patchHeightE) {
      scannerA.activity(feature, 0.0f);
    }
    if (!scannerA.next(5)) break;
  }
}

// Detectors whose search would walk more than a small image are left out
// (the harness keeps each input fast, the detector bounds its work box).
void landmarks(const vpf_LocalDetector& detectorA, const uint8_t* dataA,
               size_t sizeA) {
  const int32 n = detectorA.nodesE.size();
  if (n < 1 || n > 16 || detectorA.patchWidthE > 32 ||
      detectorA.patchHeightE > 32 || detectorA.scanWidthE > 32 ||
      detectorA.scanHeightE > 32 || detectorA.scanWidthE < -64 ||
      detectorA.scanHeightE < -64) {
    return;
  }
  const ets_FloatRect box = detectorA.nodesE.nodesE.boundingBox();
  if (!(box.vecMaxE.xE - box.vecMinE.xE < 200) ||
      !(box.vecMaxE.yE - box.vecMinE.yE < 200)) {
    return;
  }
  const eim_ByteImage img = image(dataA, sizeA, 80, 60);
  egp_SpatialGraph out;
  detectorA.process(img, spread(n), out);
  detectorA.actArr();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  e25_init();
  e27_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (auto* sat = dynamic_cast<vpf_SatFeature*>(object.ptr())) {
        const bool rolls = sat->supportsRoll();
        satScan(*sat, dataA, sizeA,
                [&](vpf_SatScanner& sA, vde_DetInfoArr& hA, vde_DetInfo& bA) {
                  sat->scan(sA, rolls ? -45.0f : 0.0f, rolls ? 90.0f : 0.0f,
                            0.5f, 0.0f, hA, bA);
                });
      }
      if (auto* pyr = dynamic_cast<vpf_PyramidSatFeature*>(object.ptr())) {
        pyr->rotate(1, 90.0f);
        satScan(*pyr, dataA, sizeA,
                [&](vpf_SatScanner& sA, vde_DetInfoArr& hA, vde_DetInfo& bA) {
                  pyr->scan(sA, 0.0f, hA, bA);
                });
      }
      if (auto* pose = dynamic_cast<vpf_PoseFeature*>(object.ptr())) {
        satScan(*pose, dataA, sizeA,
                [&](vpf_SatScanner& sA, vde_DetInfoArr& hA, vde_DetInfo& bA) {
                  pose->scan(sA, -45.0f, 90.0f, 0.5f, 0.0f, hA, bA);
                });
      }
      if (auto* feature = dynamic_cast<vpf_Feature*>(object.ptr())) {
        score(*feature, dataA, sizeA);
      }
      if (auto* detector = dynamic_cast<vpf_SatDetector*>(object.ptr())) {
        satDetect(*detector, dataA, sizeA);
      }
      if (auto* detector = dynamic_cast<vpf_PyramidSatDetector*>(object.ptr())) {
        satDetect(*detector, dataA, sizeA);
      }
      if (auto* scanner = dynamic_cast<vpf_SatScanner*>(object.ptr())) {
        scan(*scanner, dataA, sizeA);
      }
      if (auto* scanner = dynamic_cast<vpf_Scanner*>(object.ptr())) {
        e25_fuzzScan(*scanner, dataA, sizeA);
      }
      if (auto* detector = dynamic_cast<vpf_ScanDetector*>(object.ptr())) {
        e25_fuzzDetect(*detector, dataA, sizeA);
      }
      if (auto* estimator = dynamic_cast<vpf_RollEstimator*>(object.ptr())) {
        roll(*estimator);
      }
      if (auto* scanner = dynamic_cast<vpf_LocalScanner*>(object.ptr())) {
        localScan(*scanner, dataA, sizeA);
      }
      if (auto* map = dynamic_cast<vpf_EigenShapeMap*>(object.ptr())) {
        if (map->refGraphE.numberOfNodes() <= 64) (*map)(spread(6));
      }
      if (auto* detector = dynamic_cast<vpf_LocalDetector*>(object.ptr())) {
        landmarks(*detector, dataA, sizeA);
      }
      if (auto* sample = dynamic_cast<vpf_Sample*>(object.ptr())) {
        ets_FloatVec vec;
        sample->getVec(vec);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
