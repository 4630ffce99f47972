// Reads one object of any registered class, with the detector-interface
// table and the test detectors registered, as text and as binary. Detection
// lists read are thinned and clustered; detector modules read are run over
// a small ready carrier (their fake detectors report the detections they
// read); matrices read are turned into angles and back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/SmallMat.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/DetectorModule.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/detector_interfaces/testing/FakeDetectors.h"

namespace {

void thin(const vde_DetInfoArr& arrA) {
  if (arrA.size() > 256) return;
  ebs_IntArr index, sizes;
  const int32 clusters = arrA.createClusters(0.3f, 20, 10, index, sizes);
  int32 members = 0;
  for (int32 i = 0; i < clusters; ++i) members += sizes[i];
  if (members != arrA.size()) std::abort();
  const ebs_IntArr order = arrA.indexArrSorted(ebs_DESCEND);
  if (order.size() != arrA.size()) std::abort();
  for (float frac : {-1.0f, 0.0f, 0.5f}) {
    vde_DetInfoArr copy(arrA);
    if (copy.removeOverlaps(frac, 20, 10) > arrA.size()) std::abort();
    copy = arrA;
    copy.removeOverlapsOfSamePanTilt(frac, 20, 10);
    copy.removeBelowHitLimit(2);
  }
}

void run(vde_DetectorModule& moduleA) {
  if (!moduleA.detectorE.empty()) {
    if (auto* fake = dynamic_cast<e26_FakeDetector*>(moduleA.detectorE.get())) {
      if (fake->detectionsE.size() > 64) return;
    }
  }
  eim_ByteImage image;
  image.size(8, 8);
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  carrier.ready(true);
  moduleA.in(carrier);
  for (int i = 0; i < 4; ++i) moduleA.out();
}

void angles(const ets_Float3DMat& matA) {
  for (vde_EulerConvention c : {vde_EULER_CONVENTION_0, vde_EULER_CONVENTION_1}) {
    vde_poseMat(vde_poseVec(matA, c), c);
    vde_rigidMat(vde_rigidVec(matA, c), c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  e26_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (auto* arr = dynamic_cast<vde_DetInfoArr*>(object.ptr())) thin(*arr);
      if (auto* fake = dynamic_cast<e26_FakeDetector*>(object.ptr())) {
        thin(fake->detectionsE);
      }
      if (auto* module = dynamic_cast<vde_DetectorModule*>(object.ptr())) {
        run(*module);
      }
      if (auto* mat = dynamic_cast<ets_Float3DMat*>(object.ptr())) angles(*mat);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
