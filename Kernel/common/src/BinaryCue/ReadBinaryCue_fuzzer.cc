// Reads one object of any registered class, with the binary-cue table
// registered, as text and as binary; bit cues and bit-vector-array cues read
// are compared with themselves and exported (and their templates compared),
// converters read with small patches and eye distances run on a small face,
// and the input is also taken as two templates for the relator.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/BinaryCue/BitCue.h"
#include "Kernel/common/src/BinaryCue/BitVecArrCue.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/BinaryCue/Converter.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

namespace {

void convert(const vfh_Converter& cnvA) {
  const auto* ref = dynamic_cast<const egp_SpatialGraph*>(cnvA.refGraphE.get());
  if (cnvA.patchWidthE > 32 || !(std::fabs(cnvA.eyeDistanceE) <= 64.0f) ||
      (ref != nullptr && ref->numberOfNodes() > 16)) {
    return;
  }
  epi_CommonDCR dcr;
  eim_ByteImage image(80, 80, false);
  for (int32 i = 0; i < 80 * 80; ++i) image.pixels()[i] = static_cast<uint8>(i * 29 % 251);
  dcr.set(epi_MAIN_BYTE_IMAGE, image);
  egp_SpatialGraph face;
  const float points[4][2] = {{30, 32}, {50, 32}, {40, 44}, {40, 52}};
  for (int32 i = 0; i < 4; ++i) {
    face.addNode();
    face.id(i, i);
    face.position(i, ets_Float3DVec(points[i][0], points[i][1], 0));
  }
  dcr.set(epi_MAIN_SPATIAL_GRAPH, face);
  dcr.imageID(1);
  dcr.confidence(0.5f);
  dcr.ready(true);
  try {
    cnvA.in(dcr);
  } catch (const ert_Error&) {
  }
}

void run(const ebs_Object& objectA) {
  if (const auto* cnv = dynamic_cast<const vfh_Converter*>(&objectA)) {
    convert(*cnv);
  } else if (const auto* bits = dynamic_cast<const vfh_BitCue*>(&objectA)) {
    bits->sim(*bits);
  } else if (const auto* cue = dynamic_cast<const vfh_BitVecArrCue*>(&objectA)) {
    cue->sim(*cue);
    const int32 n = cue->exportArrSize();
    if (n < 9 || n > 1 << 16) return;
    std::vector<uint32> words(static_cast<size_t>(n));
    cue->exportArr(words.data(), n);
    vfh_BitVecArrCueRelator().sim(words.data(), n, words.data(), n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vfh_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      const ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (!object.isNull()) run(*object);
    } catch (const ert_Error&) {
    }
  }
  // The bytes as two templates: the first half and the whole.
  std::vector<uint32> words(sizeA / 4);
  if (!words.empty()) std::memcpy(words.data(), dataA, words.size() * 4);
  const int32 n = static_cast<int32>(words.size());
  try {
    vfh_BitVecArrCueRelator().sim(words.data(), n / 2, words.data(), n);
  } catch (const ert_Error&) {
  }
  return 0;
}
