// Reads one object of any registered class, with the tracker table
// registered, as text and as binary. Objects of the tracker's classes that
// read are then run: scalar filters take a few updates, pose filters
// process and predict a small graph, small Gabor flows start and follow a
// small frame, and ranges are read in their short form; refused steps
// throw ert_Error and nothing may crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"
#include "Kernel/common/src/Tracker/GaborFlow.h"
#include "Kernel/common/src/Tracker/RigidFilter.h"
#include "Kernel/common/src/Tracker/RigidPlanarFilter.h"
#include "Kernel/common/src/Tracker/ScalarFilter.h"

namespace {

egp_SpatialGraph face() {
  egp_SpatialGraph g;
  const float xs[] = {20, 40, 30, 30};
  const float ys[] = {20, 20, 30, 40};
  for (int32 i = 0; i < 4; ++i) {
    g.addNode();
    g.id(i, i);
    g.position(i, ets_Float3DVec(xs[i], ys[i], static_cast<float>(i)));
  }
  return g;
}

void run(ebs_Object& objectA) {
  const egp_SpatialGraph in = face();
  egp_SpatialGraph out;
  if (auto* scalar = dynamic_cast<vtr_ScalarFilter*>(&objectA)) {
    scalar->reset();
    for (int32 i = 0; i < 4; ++i) scalar->update(i, static_cast<float>(i), 0.5f);
    scalar->predict(5);
  } else if (auto* filter = dynamic_cast<vtr_Filter*>(&objectA)) {
    for (int32 i = 0; i < 3; ++i) filter->process(0.5f, i, in, out);
    filter->predict(4, out);
  } else if (auto* flow = dynamic_cast<vtr_GaborFlow*>(&objectA)) {
    // Only configurations of a size worth following.
    if (flow->workWidthE > 48 || flow->initClusterE.size() > 32 ||
        flow->gaborParamE.size() > 40 || flow->dispIterationsE > 3) {
      return;
    }
    eim_ByteImage image;
    image.size(64, 64);
    for (int32 i = 0; i < 64 * 64; ++i) {
      image.arrPtrE[i] = static_cast<uint8>((i * 37) ^ (i >> 5));
    }
    flow->init(image, in);
    flow->process(image, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vtr_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (!object.isNull()) run(*object);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
