// A textured face-like model of 2,000 triangles (a 32 x 33 grid of nodes
// over a spherical cap, textured from a 512 x 512 photograph-sized image)
// drawn into 256 x 256 grey and colour images by the own-texture and the
// symmetric-morph methods, and the whole render transform (mesh fitted to
// about 70 landmarks) from a 512 x 512 face image to a 256 x 256 frontal
// face. There is no outside peer for these
// exact rules (the tests compare the rasterisation with its rules).
#include <cmath>
#include <random>

#include "Kernel/common/src/FaceTopology/Model.h"
#include "Kernel/common/src/FaceTopology/RenderImageTrafo.h"
#include "Kernel/common/src/FaceTopology/Renderer.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "benchmark/benchmark.h"

namespace {

const int32 kColumns = 32, kRows = 33;  // 31 x 32 quads: 1,984 triangles

// Nodes over (96..416)^2 on a cap towards the viewer; each node's mirror is
// the node mirrored left to right.
vtp_Mesh capMesh() {
  vtp_Mesh m;
  m.posArrE.size(kColumns * kRows, false);
  for (int32 j = 0; j < kRows; ++j) {
    for (int32 i = 0; i < kColumns; ++i) {
      const float x = 96 + 320.0f * i / (kColumns - 1);
      const float y = 96 + 320.0f * j / (kRows - 1);
      const float dx = x - 256, dy = y - 256;
      m.posArrE[j * kColumns + i] =
          ets_Float3DVec(x, y, 400 - std::sqrt(250000 - dx * dx - dy * dy));
      m.idArrE.add(j * kColumns + i);
      m.symMapE.add(j * kColumns + (kColumns - 1 - i));
    }
  }
  for (int32 j = 0; j + 1 < kRows; ++j) {
    for (int32 i = 0; i + 1 < kColumns; ++i) {
      const int32 a = j * kColumns + i;
      const int32 t = m.triagArrE.size();
      m.triagArrE.size(t + 2, true);
      m.triagArrE[t] = ets_Int3DVec(a, a + 1, a + kColumns + 1);
      m.triagArrE[t + 1] = ets_Int3DVec(a, a + kColumns + 1, a + kColumns);
    }
  }
  return m;
}

eim_RGBByteImage photo() {
  std::mt19937 rng(11);
  eim_RGBByteImage image;
  image.size(512, 512);
  for (int32 i = 0; i < image.size(); ++i) {
    image.arrPtrE[i] = ebs_RGBByte(uint8(rng()), uint8(rng()), uint8(rng()));
  }
  return image;
}

// The model placed in a 256 x 256 frame.
const vtp_Model& model() {
  static const vtp_Model m = [] {
    vtp_Model out(capMesh(), photo(), true, 1);
    ets_Float3DAlt place;
    place.matE = ets_Float3DMat(0.7f, 0, 0, 0, 0.7f, 0, 0, 0, 0.7f);
    place.vecE = ets_Float3DVec(128, 128, 0) - place.matE * out.center();
    out.transform(place);
    return out;
  }();
  return m;
}

template <class Image>
void render(benchmark::State& stateA, int32 methodA) {
  vtp_init();
  vtp_Renderer renderer;
  renderer.textureRenderMethodE = methodA;
  renderer.backgroundSmoothingE = true;
  Image out;
  for (auto _ : stateA) renderer.render(model(), out, 256, 256);
}

void BM_RenderTextureGrey(benchmark::State& stateA) {
  render<eim_ByteImage>(stateA, 0);
}
BENCHMARK(BM_RenderTextureGrey)->Unit(benchmark::kMillisecond);

void BM_RenderTextureRgb(benchmark::State& stateA) {
  render<eim_RGBByteImage>(stateA, 0);
}
BENCHMARK(BM_RenderTextureRgb)->Unit(benchmark::kMillisecond);

void BM_RenderSymMorphRgb(benchmark::State& stateA) {
  render<eim_RGBByteImage>(stateA, 2);
}
BENCHMARK(BM_RenderSymMorphRgb)->Unit(benchmark::kMillisecond);

void BM_RenderImageTrafoProcess(benchmark::State& stateA) {
  vtp_init();
  const vtp_Mesh mesh = capMesh();
  // About 70 landmarks, as a face graph has: every fourth node each way.
  egp_SpatialGraph graph;
  for (int32 j = 0; j < kRows; j += 4) {
    for (int32 i = 0; i < kColumns; i += 4) {
      const int32 n = graph.numberOfNodes();
      graph.addNode();
      graph.id(n, j * kColumns + i);
      graph.position(n, mesh.posArrE[j * kColumns + i]);
    }
  }
  graph.principalMatE =
      vde_poseMat(ets_Float3DVec(5, 20, -5), vde_EULER_CONVENTION_1);
  vtp_RenderImageTrafo trafo;
  trafo.refMeshE = mesh;
  trafo.rendererE = vtp_Renderer();
  trafo.targetDistanceE = vde_RefDistance(0, 28, 160);
  trafo.widthE = 256;
  trafo.heightE = 256;
  const eim_RGBByteImage image = photo();
  eim_RGBByteImage out;
  egp_SpatialGraph outGraph;
  for (auto _ : stateA) trafo.process(image, graph, out, outGraph);
}
BENCHMARK(BM_RenderImageTrafoProcess)->Unit(benchmark::kMillisecond);

}  // namespace
