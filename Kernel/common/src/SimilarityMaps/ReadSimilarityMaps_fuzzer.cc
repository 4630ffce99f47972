// Reads one object of any registered class with the similarity table
// registered, as text and as binary, maps vectors of a few lengths through
// the vector and scalar maps it reads, normalises a few similarity arrays
// with the normers it reads and projects a small face with the image
// projectors it reads; takes the bytes as a file name and as the file name
// of a sample record for the person-id functions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/SimilarityMaps/Functions.h"
#include "Kernel/common/src/SimilarityMaps/ImageProjector.h"
#include "Kernel/common/src/SimilarityMaps/SimNormer.h"
#include "Kernel/common/src/Tensor/Map.h"

namespace {

void exercise(const ebs_Object& objectA) {
  const auto* map = dynamic_cast<const ets_VectorMap*>(&objectA);
  const auto* scalarMap = dynamic_cast<const ets_ScalarMap*>(&objectA);
  const auto* normer = dynamic_cast<const vfs_SimNormer*>(&objectA);
  for (int32 n : {0, 1, 3, 8}) {
    ets_FloatVec in;
    for (int32 i = 0; i < n; ++i) in.add(static_cast<float>(i) - 1.5f);
    try {
      ets_FloatVec out;
      if (map != nullptr) {
        map->map(in, out);
        map->map(in, in);
      }
      if (scalarMap != nullptr) scalarMap->map(in);
      if (normer != nullptr) normer->normalize(in);
    } catch (const ert_Error&) {
    }
  }
  if (const auto* projector = dynamic_cast<const vfs_ImageProjector*>(&objectA)) {
    // Frames beyond a small size would only test the allocator.
    if (static_cast<int64>(projector->widthE) * projector->heightE > 4096) return;
    eim_ByteImage image(32, 32, false);
    for (int32 i = 0; i < 32 * 32; ++i) image.pixels()[i] = static_cast<uint8>(i * 7);
    try {
      ets_FloatVec out;
      projector->project(image, projector->graphE, out);
    } catch (const ert_Error&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vfs_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      const ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (!object.isNull()) exercise(*object);
    } catch (const ert_Error&) {
    }
  }
  const ebs_String name(
      std::string(reinterpret_cast<const char*>(dataA), sizeA).c_str());
  ebs_ObjectSet sample;
  sample.set(vfs_SAMPLE_FILE_NAME, ebs_StringObj(name));
  ebs_ObjectArr samples;
  samples.size(1);
  samples.object(0, sample);
  vfs_idArr(samples);
  vfs_idStringArr(samples, true);
  return 0;
}
