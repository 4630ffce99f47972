// Reads one object of any registered class with the feature-vector module's
// table (and everything it starts) from arbitrary bytes, as text and as
// binary, rewritten and compared. A cue info that reads samples a jet on a
// small image (when its jet is small), gives its effective radius and is
// mirrored twice; a Gabor bank that reads answers a response; a cue model
// that reads hands out its cue infos and sizes, its spatial graphs and (a
// list) sorts itself. Errors are expected; crashes, overruns and hangs are
// not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/FeatureVector/ClassRegistry.h"
#include "Kernel/common/src/FeatureVector/CueInfo.h"
#include "Kernel/common/src/FeatureVector/CueModel.h"
#include "Kernel/common/src/FeatureVector/Gabor.h"

namespace {

const eim_ByteImage& smallFace() {
  static eim_ByteImage face;
  if (face.widthE == 0) {
    face.size(40, 32);
    for (int32 i = 0; i < 40 * 32; ++i) face.arrPtrE[i] = static_cast<uint8>(i * 29 % 253);
  }
  return face;
}

void sample(const vfv_CueInfo& infoA) {
  static vfv_Gabor bank;
  ets_Float3DAlt alt;
  alt.setIdentity();
  ets_Float2DAlt map;
  map.setIdentity();
  try {
    infoA.effRadius();
  } catch (const ert_Error&) {
  }
  if (infoA.vecSize() <= 64) {
    ets_FloatVec jet;
    try {
      infoA.getAbsGaborJet(smallFace(), alt, map, bank, jet);
    } catch (const ert_Error&) {
    }
  }
  vfv_CueInfo mirrored(infoA);
  mirrored.xMirror(3.5f);
  mirrored.xMirrored();
}

void walk(const vfv_CueModel& modelA) {
  const int32 n = modelA.size();
  for (int32 i = 0; i < n && i < 64; ++i) {
    sample(modelA.cueInfo(i));
    modelA.vecSize(i);
  }
  if (n > 256) return;
  modelA.vecSize();
  modelA.spatialGraph();
  modelA.spatialGraph(0.25f, 1.0f);
  modelA.symmetricSpatialGraph();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vfv_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (object.isNull()) continue;
      if (const auto* info = dynamic_cast<const vfv_CueInfo*>(object.ptr())) {
        sample(*info);
      } else if (const auto* bank = dynamic_cast<const vfv_Gabor*>(object.ptr())) {
        bank->response(smallFace(), ets_Float2DVec(20.3f, 15.8f), ets_Float2DVec(0.7f, -0.4f),
                       6.0f, 4.6f);
      } else if (auto* list = dynamic_cast<vfv_CueInfoList*>(object.ptr())) {
        walk(*list);
        if (list->size() <= 256) {
          list->averageScore();
          list->sortByScore(ebs_DESCEND);
        }
      } else if (const auto* model = dynamic_cast<const vfv_CueModel*>(object.ptr())) {
        walk(*model);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
