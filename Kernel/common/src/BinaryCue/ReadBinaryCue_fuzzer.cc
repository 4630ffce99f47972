// Reads one object of any registered class, with the binary-cue table
// registered, as text and as binary; bit cues and bit-vector-array cues read
// are compared with themselves and exported (and their templates compared),
// bit-image cues are exported and searched, bit-image relators compare two
// small bit-image cues, classifier cascades map short vectors, converters
// (binary-cue, bit-image, advanced) read with small patches, graphs and eye
// distances run on a small face
// (also as the two halves of a twin converter), twin cues are compared and
// exported and twin relators compare small twins and their templates, and
// the input is also taken as two templates for the relators.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/BinaryCue/AdvancedConverter.h"
#include "Kernel/common/src/BinaryCue/BitCue.h"
#include "Kernel/common/src/BinaryCue/BitImgConverter.h"
#include "Kernel/common/src/BinaryCue/BitImgCue.h"
#include "Kernel/common/src/BinaryCue/BitImgRelator.h"
#include "Kernel/common/src/BinaryCue/BitVecArrCue.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/BinaryCue/ClassifierCascade.h"
#include "Kernel/common/src/BinaryCue/Converter.h"
#include "Kernel/common/src/BinaryCue/Twin.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

namespace {

// A converter of class C (with a patch width, or patchA false) that is cheap
// to run.
template <class C, bool patchA = true>
bool smallOf(const ebs_Object* objectA) {
  const auto* cnv = dynamic_cast<const C*>(objectA);
  if (cnv == nullptr) return false;
  const auto* ref = dynamic_cast<const egp_SpatialGraph*>(cnv->refGraphE.get());
  bool patch = true;
  if constexpr (patchA) patch = cnv->patchWidthE <= 32;
  return patch && std::fabs(cnv->eyeDistanceE) <= 64.0f &&
         (ref == nullptr || ref->numberOfNodes() <= 16);
}

bool small(const ebs_Object* objectA) { return smallOf<vfh_Converter>(objectA); }

void convert(const epi_Module& cnvA) {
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

// Twins of bit cues: a full one, one with a first cue only, and one
// without a first cue.
ebs_ObjectArr twins() {
  ebs_ObjectArr arr;
  ets_FloatVec v;
  for (int32 i = 0; i < 12; ++i) v.add(i % 3 == 0 ? -1.0f : 1.0f);
  vfh_TwinCue full, first, second;
  full.cue1E = vfh_BitCue(v);
  full.cue2E = vfh_BitCue(v * -1.0f);
  first.cue1E = full.cue2E;
  second.cue2E = full.cue1E;
  arr.add(full);
  arr.add(first);
  arr.add(second);
  return arr;
}

template <class F>
void attempt(F callA) {
  try {
    callA();
  } catch (const ert_Error&) {
  }
}

void exportTwin(const vfh_TwinCue& cueA) {
  attempt([&] {
    const int32 n = cueA.exportArrSize();
    if (n < 5 || n > 1 << 16) return;
    std::vector<uint32> words(static_cast<size_t>(n));
    cueA.exportArr(words.data(), n);
    vfh_TwinRelator relator;
    relator.rel1E = vfh_BitVecArrCueRelator();
    relator.rel2E = vfh_BitVecArrCueRelator();
    relator.sim(words.data(), n, words.data(), n);
  });
}

// A bit-image cue read: exported, and patches cut from its corners sought
// in it, from a start left of and above the image.
void probe(const vfh_BitImgCue& cueA) {
  if (static_cast<int64>(cueA.words()) * cueA.height() > 1 << 16) return;
  eim_ByteImage out;
  cueA.exportIt(out);
  uint32 patch[32];
  int32 x = 0, y = 0;
  attempt([&] {
    cueA.getPatch32(0, 0, patch);
    cueA.bestPos32(-3, -3, 8, 8, patch, x, y);
  });
  attempt([&] {
    cueA.getPatch16(32 * cueA.words() - 17, cueA.height() - 16, patch);
    cueA.bestPos16(32 * cueA.words() - 20, cueA.height() - 19, 8, 8, patch, x, y);
  });
}

// Two 128 x 128 bit-image cues of one pattern, the second moved, with
// four landmarks each.
const vfh_BitImgCue& bitImgCue(int32 whichA) {
  static const vfh_BitImgCue* cues = [] {
    auto* made = new vfh_BitImgCue[2];
    for (int32 k = 0; k < 2; ++k) {
      eim_ByteImage image(128, 128, false);
      for (int32 i = 0; i < 128 * 128; ++i) {
        image.pixels()[i] = static_cast<uint8>((i + 3 * k) * 29 % 251);
      }
      made[k].create(image, 2);
      egp_SpatialGraph marks;
      for (int32 n = 0; n < 4; ++n) {
        marks.addNode();
        marks.id(n, n);
        marks.position(n, ets_Float3DVec(30.0f + 60 * (n % 2) + k, 30.0f + 60 * (n / 2), 0));
      }
      made[k].refGraphE = marks;
    }
    return made;
  }();
  return cues[whichA];
}

bool smallGraph(const ebs_ObjectRef& refA) {
  const auto* graph = dynamic_cast<const egp_SpatialGraph*>(refA.get());
  return graph == nullptr || graph->numberOfNodes() <= 16;
}

void run(const ebs_Object& objectA) {
  if (const auto* bitImg = dynamic_cast<const vfh_BitImgCue*>(&objectA)) {
    probe(*bitImg);
    return;
  }
  if (smallOf<vfh_BitImgConverter, false>(&objectA) || smallOf<vfh_AdvancedConverter>(&objectA)) {
    convert(dynamic_cast<const epi_Module&>(objectA));
    return;
  }
  if (const auto* cascade = dynamic_cast<const vfh_ClassifierCascade*>(&objectA)) {
    ets_FloatVec v;
    for (int32 n = 0; n < 4; ++n) {
      attempt([&] { cascade->map(v); });
      v.add(0.5f - static_cast<float>(n));
    }
    return;
  }
  const auto* bitImgRel = dynamic_cast<const vfh_BitImgRelator*>(&objectA);
  const auto* rigid = dynamic_cast<const vfh_BitImgRigid32Relator*>(&objectA);
  if ((bitImgRel != nullptr && smallGraph(bitImgRel->refGraphE)) || rigid != nullptr) {
    const auto& relator = dynamic_cast<const evc_Relator&>(objectA);
    attempt([&] { relator.sim(bitImgCue(0), bitImgCue(1)); });
    attempt([&] { relator.sim(bitImgCue(1), bitImgCue(1)); });
    return;
  }
  if (const auto* cnv = dynamic_cast<const vfh_Converter*>(&objectA)) {
    if (small(cnv)) convert(*cnv);
  } else if (const auto* pair = dynamic_cast<const vfh_TwinConverter*>(&objectA)) {
    if (small(pair->cnv1E.get()) && small(pair->cnv2E.get())) convert(*pair);
  } else if (const auto* twin = dynamic_cast<const vfh_TwinCue*>(&objectA)) {
    attempt([&] { twin->sim(*twin); });
    exportTwin(*twin);
  } else if (const auto* relator = objectA.is(vfh_TWIN_RELATOR_ID) ||
                                           objectA.is(vfh_TWIN_CUE1_RELATOR_ID) ||
                                           objectA.is(vfh_TWIN_CUE2_RELATOR_ID)
                                       ? dynamic_cast<const evc_Relator*>(&objectA)
                                       : nullptr) {
    const ebs_ObjectArr arr = twins();
    for (int32 i = 0; i < arr.size(); ++i) {
      for (int32 j = 0; j < arr.size(); ++j) {
        attempt([&] {
          relator->sim(dynamic_cast<const evc_Cue&>(arr.object(i)),
                       dynamic_cast<const evc_Cue&>(arr.object(j)));
        });
      }
    }
  } else if (const auto* arrRelator = dynamic_cast<const vfh_TwinArrRelator*>(&objectA)) {
    const ebs_ObjectArr arr = twins();
    ebs_FloatArr sims;
    for (int32 i = 0; i < arr.size(); ++i) {
      attempt([&] { arrRelator->sim(dynamic_cast<const evc_Cue&>(arr.object(i)), arr, sims); });
    }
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
  vfh_TwinRelator twinRelator;
  twinRelator.rel1E = vfh_BitVecArrCueRelator();
  twinRelator.rel2E = vfh_BitVecArrCueRelator();
  attempt([&] { twinRelator.sim(words.data(), n / 2, words.data(), n); });
  return 0;
}
