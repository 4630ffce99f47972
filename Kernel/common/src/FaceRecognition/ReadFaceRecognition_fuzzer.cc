// Reads one object of any registered class with the face-recognition table
// and everything it starts registered, runs the template converters it reads
// over a small face, then reads the module's four enumerations through the
// checked reader, as text and as binary.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/Converter.h"
#include "Kernel/common/src/FaceRecognition/Types.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"

namespace {

// A converter read from the bytes runs on a 48 x 48 face whose landmarks are
// its own reference graph. Large work images and banks would only test the
// allocator and the clock.
void convert(const ebs_Object& objectA) {
  const auto* cnv = dynamic_cast<const vfr_Converter*>(&objectA);
  if (cnv == nullptr) return;
  const auto* ref = dynamic_cast<const egp_SpatialGraph*>(cnv->refGraphRefE.get());
  if (cnv->workWidthE > 96 || cnv->gaborParamE.size() > 48 ||
      (ref != nullptr && ref->numberOfNodes() > 64)) {
    return;
  }
  epi_CommonDCR dcr;
  eim_ByteImage image(48, 48, false);
  for (int32 i = 0; i < 48 * 48; ++i) image.pixels()[i] = static_cast<uint8>(i * 13);
  dcr.set(epi_MAIN_BYTE_IMAGE, image);
  if (ref != nullptr) dcr.set(epi_MAIN_SPATIAL_GRAPH, *ref);
  dcr.imageID(1);
  dcr.ready(true);
  try {
    cnv->in(dcr);
  } catch (const ert_Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vfr_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      const ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (!object.isNull()) convert(*object);
    } catch (const ert_Error&) {
    }
    kernel_testing::ByteInStream in(
        std::string(reinterpret_cast<const char*>(dataA), sizeA), kind);
    try {
      vfr_SimType simType = vfr_RAW_SIM;
      vfr_SimNorm simNorm = vfr_SIM_NORM_MAX;
      vfr_CmplVecDataType parts = vfr_ABS_ONLY;
      vfr_GroupSimType group = vfr_GS_AVG;
      vfr_readChecked(in, simType);
      vfr_readChecked(in, simNorm);
      vfr_readChecked(in, parts);
      vfr_readChecked(in, group);
      vfr_read(in, simNorm);
      vfr_name(simNorm);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
