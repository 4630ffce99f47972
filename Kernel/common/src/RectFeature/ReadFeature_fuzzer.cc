// libFuzzer target: reads one object of any registered class, the
// rectangle-feature classes included, from arbitrary bytes as text and as
// binary. A feature that reads is evaluated on a small integral image in
// every mirror code, at two scales and as a patch, and painted; comparison
// sets also as raw sets; cascades and trees are converted into each other
// and printed; local feature sets give their cluster and structure; slant
// detectors their angle. Errors are expected; crashes, overruns, hangs and
// leaks are not.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/RectFeature/CascadeFeature.h"
#include "Kernel/common/src/RectFeature/DbfCentipede.h"
#include "Kernel/common/src/RectFeature/DbfSet.h"
#include "Kernel/common/src/RectFeature/Functions.h"
#include "Kernel/common/src/RectFeature/LocalFeatureSet.h"
#include "Kernel/common/src/RectFeature/LocalTreeFeature.h"
#include "Kernel/common/src/RectFeature/SlantDetector.h"
#include "Kernel/common/src/RectFeature/TreeFeature.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"

namespace {

const eim_IntImage& testImage() {
  static eim_IntImage* image = [] {
    eim_ByteImage bytes;
    bytes.size(24, 20);
    for (int32 i = 0; i < 24 * 20; ++i) bytes.pixels()[i] = uint8(i * 37 + 11);
    auto* ii = new eim_IntImage();
    erf_integrate(bytes, *ii);
    return ii;
  }();
  return *image;
}

template <class Call>
void tolerate(Call callA) {
  try {
    callA();
  } catch (const ert_Error&) {
  }
}

// Every activity form, and for a comparison set the picture when it stays
// small (composite features paint their stages at the stages' own sizes).
void evaluate(const erf_Feature& featureA) {
  const eim_IntImage& image = testImage();
  for (float scale : {1.0f, 2.5f}) {
    for (uint32 code = 0; code < 8; ++code) {
      tolerate([&] { featureA.activity(image, 1, 2, scale, code); });
    }
    tolerate([&] { featureA.activity(image, 0, 0, scale); });
    tolerate([&] { featureA.activity(image, scale); });
  }
  if (dynamic_cast<const erf_DbfSet*>(&featureA) == nullptr &&
      dynamic_cast<const erf_DbfCentipede*>(&featureA) == nullptr) {
    return;
  }
  tolerate([&] {
    int64 cells = int64(featureA.patchWidth()) * featureA.patchHeight();
    if (cells >= 0 && cells <= 4096) {
      eim_FloatImage picture;
      featureA.paint(picture);
    }
  });
}

template <class T>
void rawMeans(const T& setA) {
  for (float scale : {1.0f, 2.5f}) {
    tolerate([&] {
      ebs_ByteArr means;
      setA.rawActivityArr(testImage(), scale, means);
    });
  }
}

void exercise(const ebs_Object& objectA) {
  esm_OutMemStream out(esm_IO_ASCII);
  if (auto* feature = dynamic_cast<const erf_Feature*>(&objectA)) {
    evaluate(*feature);
  }
  if (auto* set = dynamic_cast<const erf_DbfSet*>(&objectA)) rawMeans(*set);
  if (auto* set = dynamic_cast<const erf_DbfCentipede*>(&objectA)) {
    rawMeans(*set);
  }
  if (auto* cascade = dynamic_cast<const erf_CascadeFeature*>(&objectA)) {
    tolerate([&] {
      erf_TreeFeature tree(*cascade);
      erf_CascadeFeature back(tree);
      tree.rootE.printTree(out, 0, true);
    });
  }
  if (auto* tree = dynamic_cast<const erf_TreeFeature*>(&objectA)) {
    tolerate([&] {
      erf_CascadeFeature cascade(*tree);
      tree->cascade();
      tree->rootE.printTree(out, 0, true);
      tree->rootE.size();
      tree->rootE.maxId();
    });
  }
  if (auto* node = dynamic_cast<const erf_NodeFeature*>(&objectA)) {
    tolerate([&] {
      node->printTree(out, 0, true);
      erf_NodeFeature grown(*node);
      erf_NodeFeature leaf;
      leaf.idE = node->maxId() == INT32_MAX ? 0 : node->maxId() + 1;
      grown.add(leaf);
    });
  }
  if (auto* local = dynamic_cast<const erf_LocalCascadeFeature*>(&objectA)) {
    tolerate([&] {
      erf_LocalTreeFeature tree(*local);
      tree.printTree(out, 2);
    });
  }
  if (auto* set = dynamic_cast<const erf_LocalFeatureSet*>(&objectA)) {
    tolerate([&] { set->cluster(); });
    tolerate([&] { set->printStructure(out); });
    for (int32 i = 0; i < set->size() && i < 8; ++i) {
      tolerate([&] { evaluate(set->feature(i)); });
    }
  }
  if (auto* slant = dynamic_cast<const erf_SlantDetector*>(&objectA)) {
    for (uint32 code = 0; code < 8; ++code) {
      float confidence = 0.0f;
      tolerate([&] {
        slant->slantAngle(testImage(), 1, 1, 1.0f, code, &confidence);
      });
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  erf_init();
  static const uint8_t kEmpty = 0;
  const uint8_t* data = sizeA > 0 ? dataA : &kEmpty;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      esm_InMemStream in(data, static_cast<int64>(sizeA), kind);
      ebs_ObjectPtr object;
      object.load(in);
      if (!object.isNull()) exercise(*object);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
