// Reads one object of any registered class with the feature-vector module's
// table (and everything it starts) from arbitrary bytes, as text and as
// binary, rewritten and compared. A cue info that reads samples a jet on a
// small image (when its jet is small), gives its effective radius and is
// mirrored twice; a Gabor bank that reads answers a response; a cue model
// that reads hands out its cue infos and sizes, its spatial graphs and (a
// list) sorts itself; an advanced, compact, patch or image-transform
// creator whose reference graph, cue model and frame are small runs on a
// small face. Errors are expected; crashes, overruns and hangs are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include <cmath>

#include "Kernel/common/src/FeatureVector/AdvancedFvc.h"
#include "Kernel/common/src/FeatureVector/ClassRegistry.h"
#include "Kernel/common/src/FeatureVector/CompactFvc.h"
#include "Kernel/common/src/FeatureVector/CueInfo.h"
#include "Kernel/common/src/FeatureVector/CueModel.h"
#include "Kernel/common/src/FeatureVector/Gabor.h"
#include "Kernel/common/src/FeatureVector/ImageTrafoPatchFvc.h"
#include "Kernel/common/src/FeatureVector/PatchFvc.h"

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

// Few small cues near the model's origin, of kernels and patches that stay
// within a small face.
bool smallModel(const ebs_ObjectRef& modelA) {
  const auto* model = dynamic_cast<const vfv_CueModel*>(modelA.get());
  if (model == nullptr) return true;  // refused at once
  if (model->size() > 8) return false;
  for (int32 i = 0; i < model->size(); ++i) {
    const vfv_CueInfo info = model->cueInfo(i);
    const ets_Float3DVec& p = info.positionE;
    if (!(std::fabs(p.xE) <= 100 && std::fabs(p.yE) <= 100 && std::fabs(p.zE) <= 100)) {
      return false;
    }
    if (info.vecSize() > 64 || !(info.radiusE <= 16)) return false;
    if (info.sigmaE != 0.0f) {
      try {
        if (!(info.effRadius() <= 40.0f)) return false;
      } catch (const ert_Error&) {
      }
    }
  }
  return true;
}

bool smallGraph(const ebs_ObjectRef& graphA) {
  const auto* graph = dynamic_cast<const egp_SpatialGraph*>(graphA.get());
  return graph == nullptr || graph->numberOfNodes() <= 32;
}

void runCreator(const vfv_CueModelFvc& creatorA) {
  static egp_SpatialGraph landmarks;
  if (landmarks.numberOfNodes() == 0) {
    const float pos[5][2] = {{14, 12}, {27, 13}, {20, 19}, {15, 25}, {26, 25}};
    landmarks.numberOfNodes(5);
    for (int32 i = 0; i < 5; ++i) {
      landmarks.spatialNode(i).idE = i;
      landmarks.position(i) = ets_Float3DVec(pos[i][0], pos[i][1], 0);
    }
  }
  ets_FloatVec vec;
  try {
    creatorA.process(smallFace(), landmarks, vec);
  } catch (const ert_Error&) {
  }
}

void tryCreator(const ebs_Object& objectA) {
  if (const auto* c = dynamic_cast<const vfv_CompactFvc*>(&objectA)) {
    if (smallGraph(c->refGraphE) && smallModel(c->cueModelE) &&
        std::fabs(c->eyeDistanceE) <= 60.0f) {
      runCreator(*c);
    }
  } else if (const auto* f = dynamic_cast<const vfv_FrontalSettings*>(&objectA)) {
    if (smallGraph(f->refGraphE) && smallModel(f->cueModelE) &&
        std::fabs(f->eyeDistanceE) <= 60.0f && std::fabs(f->borderE) <= 50.0f) {
      runCreator(dynamic_cast<const vfv_CueModelFvc&>(objectA));
    }
  } else if (const auto* t = dynamic_cast<const vfv_ImageTrafoSettings*>(&objectA)) {
    // Sampled in the input itself, without maps (their classes are read
    // and run by their own modules' fuzzers).
    if (t->imageTrafoE.empty() && t->localImgVecMapE.empty() && t->localVectorMapE.empty() &&
        t->confMapE.empty() && t->globalVectorMapE.empty() && smallGraph(t->refGraphE) &&
        smallModel(t->cueModelE) && std::fabs(t->refDistanceE.valueE) <= 60.0f) {
      runCreator(dynamic_cast<const vfv_CueModelFvc&>(objectA));
    }
  }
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
      } else {
        tryCreator(*object);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
