// Reads one object of any registered class, with the 3D face-topology table
// registered, as text and as binary. Topologies read are turned into their
// systems and energies, detection records are queried, transformed and fed
// to a fit of their own size, topology fits are run on their topology's own
// graph, local topology detectors on a small image, and meshes are
// queried, edited (and must store what the edits leave) and warped;
// models and light estimators estimate the light; models are drawn by every
// texture method, renderers read draw a small mirrored model, and render
// transforms of modest size process a small image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/FaceTopology/Detection.h"
#include "Kernel/common/src/FaceTopology/LocalTopologyDetector.h"
#include "Kernel/common/src/FaceTopology/LightEstimator.h"
#include "Kernel/common/src/FaceTopology/Mesh.h"
#include "Kernel/common/src/FaceTopology/Model.h"
#include "Kernel/common/src/FaceTopology/RenderImageTrafo.h"
#include "Kernel/common/src/FaceTopology/Renderer.h"
#include "Kernel/common/src/FaceTopology/Topology.h"
#include "Kernel/common/src/FaceTopology/TopologyFit.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"

namespace {

// Bounded sizes: the systems grow with the square of the node count.
const int32 kMaxNodesG = 48;

void use(const vtp_Topology& topologyA) {
  if (topologyA.size() > kMaxNodesG) return;
  ets_FloatMat m;
  ets_FloatVec v;
  topologyA.createTensionMat(m);
  topologyA.createTensionVec(v);
  topologyA.createIsotropicMat(m);
  topologyA.createIsotropicVec(v);
  topologyA.precision();
  topologyA.error(topologyA.posVecE);
  const egp_SpatialGraph g = topologyA.graph();
  if (g.numberOfNodes() != topologyA.size()) std::abort();
  if (topologyA.size() == 0) return;
  vtp_Detection d(topologyA.idArrE, g, 1.0f);
  ets_FloatVec p;
  ets_Float3DMat r;
  vtp_TopologyFit::fit(topologyA, d, p);
  vtp_TopologyFit::isotropicFit(topologyA, d, p);
  vtp_TopologyFit::fit(topologyA, d, 3, r);
}

void use(vtp_Detection& detectionA) {
  if (detectionA.size() > kMaxNodesG) return;
  for (int32 i = 0; i < detectionA.size(); ++i) {
    detectionA.pos(i);
    detectionA.prec(i);
  }
  detectionA.mirrorX(64);
  detectionA.add(detectionA);
  detectionA.resetId(detectionA.size() > 0 ? detectionA.idArrE[0] : 0);
  ets_FloatMat m;
  m.size(3 * detectionA.size(), 3 * detectionA.size());
  m.init(0);
  detectionA.addToTensionMat(m);
  ets_FloatVec v;
  v.size(3 * detectionA.size(), false);
  v.init(0);
  detectionA.addToTensionVec(v);
  detectionA.addToIsotropicVec(v);
}

void use(const vtp_TopologyFit& fitA) {
  const vtp_Topology* t = dynamic_cast<const vtp_Topology*>(fitA.topologyE.get());
  if (t == nullptr || t->size() > kMaxNodesG || fitA.rigidIterationsE > 50) return;
  const egp_SpatialGraph g = t->graph();
  ets_Float3DMat r;
  fitA.process(g, r);
  egp_SpatialGraph out;
  fitA.fit(vtp_Detection(t->idArrE, g, 1.0f), r, out);
}

void use(const vtp_LocalTopologyDetector& detectorA) {
  const vtp_Topology* t =
      dynamic_cast<const vtp_Topology*>(detectorA.topologyE.get());
  if (t == nullptr || t->size() > kMaxNodesG || detectorA.cropWidthE > 256 ||
      detectorA.cropHeightE > 256) {
    return;
  }
  eim_ByteImage image;
  image.size(32, 32);
  image.init(9);
  egp_SpatialGraph out;
  detectorA.process(image, t->graph(), out);
}

void use(vtp_Mesh& meshA) {
  if (meshA.size() > 256 || meshA.triagArrE.size() > 512) return;
  const ets_Float2DVec p(5, 5);
  meshA.nearestPosIndex(p);
  meshA.insideTriagIndex(p);
  meshA.longestEdge();
  meshA.projectiveCenter();
  meshA.expansion();
  meshA.spatialGraph(true);
  for (int32 t = 0; t < meshA.triagArrE.size(); ++t) {
    ets_Int3DVec opposite;
    meshA.getOppositeTriag(t, opposite);
  }
  vtp_Mesh edited(meshA);
  edited.addNode(p);
  edited.addTriangle(p, ets_Float2DVec(50, 5), 7);
  edited.setSymmetric(0, edited.size() - 1);
  edited.removeNode(0);
  ebs_ByteArr bytes;
  edited.write(bytes, esm_IO_BINARY);
  try {
    vtp_Mesh back;
    back.read(bytes, esm_IO_BINARY);
  } catch (const ert_Error&) {
    std::abort();  // an edit left arrays that disagree
  }
  egp_SpatialGraph g = meshA.spatialGraph(false);
  meshA.warpTo(g);
}

// Grey and colour images of the model by every texture method, with and
// without the mirror texture, reversed triangles and the mask passes.
void draw(const vtp_Model& modelA, vtp_Renderer rendererA) {
  eim_ByteImage grey;
  eim_RGBByteImage colour;
  for (int32 method = 0; method < 3; ++method) {
    rendererA.textureRenderMethodE = method;
    rendererA.mirrorTextureE = method == 1;
    rendererA.renderReversedE = method == 2;
    rendererA.backgroundSmoothingE = method != 1;
    rendererA.render(modelA, grey, 32, 24);
    rendererA.render(modelA, colour, 24, 32);
  }
}

void use(const vtp_Model& modelA) {
  if (modelA.size() > 256 || modelA.triagArrE.size() > 512) return;
  const eim_Image* texture = dynamic_cast<const eim_Image*>(modelA.textureE.get());
  if (texture != nullptr && int64(texture->width()) * texture->height() > 65536) {
    return;
  }
  modelA.light(true);
  draw(modelA, vtp_Renderer());
}

// A 3 x 3 grid of nodes mirrored left to right over a 16 x 16 texture.
vtp_Model smallModel() {
  vtp_Mesh mesh;
  mesh.posArrE.size(9, false);
  for (int32 i = 0; i < 9; ++i) {
    mesh.posArrE[i] = ets_Float3DVec(4.0f + 8 * (i % 3), 3.0f + 9 * (i / 3), 0.5f * i);
    mesh.idArrE.add(i);
    mesh.symMapE.add(i / 3 * 3 + 2 - i % 3);
  }
  for (int32 j = 0; j < 2; ++j) {
    for (int32 i = 0; i < 2; ++i) {
      const int32 a = j * 3 + i, t = mesh.triagArrE.size();
      mesh.triagArrE.size(t + 2, true);
      mesh.triagArrE[t] = ets_Int3DVec(a, a + 1, a + 4);
      mesh.triagArrE[t + 1] = ets_Int3DVec(a, a + 4, a + 3);
    }
  }
  eim_RGBByteImage texture;
  texture.size(16, 16);
  for (int32 i = 0; i < 256; ++i) texture.arrPtrE[i] = ebs_RGBByte(uint8(i), 9, uint8(3 * i));
  return vtp_Model(mesh, texture, false, 1);
}

void use(const vtp_Renderer& rendererA) {
  static const vtp_Model model = smallModel();
  draw(model, rendererA);
}

void use(const vtp_RenderImageTrafo& trafoA) {
  const vtp_Mesh* mesh = dynamic_cast<const vtp_Mesh*>(trafoA.refMeshE.get());
  const vtp_Mesh* target = dynamic_cast<const vtp_Mesh*>(trafoA.targetMeshE.get());
  if (mesh == nullptr || mesh->size() > 64 || mesh->triagArrE.size() > 128 ||
      (target != nullptr && (target->size() > 64 || target->triagArrE.size() > 128)) ||
      trafoA.widthE > 64 || trafoA.heightE > 64) {
    return;
  }
  eim_RGBByteImage image;
  image.size(48, 40);
  for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = ebs_RGBByte(uint8(i), 40, 90);
  eim_ByteImage out;
  egp_SpatialGraph outGraph;
  trafoA.process(image, mesh->spatialGraph(false), out, outGraph);
}

void use(const vtp_LightEstimator& estimatorA) {
  const vtp_Mesh* mesh = dynamic_cast<const vtp_Mesh*>(estimatorA.meshE.get());
  if (mesh == nullptr || mesh->size() > 256 || mesh->triagArrE.size() > 512) {
    return;
  }
  eim_ByteImage image;
  image.size(48, 48);
  image.init(90);
  estimatorA.lightVec(image, mesh->spatialGraph(false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vtp_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (auto* t = dynamic_cast<vtp_Topology*>(object.ptr())) use(*t);
      if (auto* d = dynamic_cast<vtp_Detection*>(object.ptr())) use(*d);
      if (auto* f = dynamic_cast<vtp_TopologyFit*>(object.ptr())) use(*f);
      if (auto* m = dynamic_cast<vtp_Mesh*>(object.ptr())) use(*m);
      if (auto* m = dynamic_cast<vtp_Model*>(object.ptr())) use(*m);
      if (auto* e = dynamic_cast<vtp_LightEstimator*>(object.ptr())) use(*e);
      if (auto* r = dynamic_cast<vtp_Renderer*>(object.ptr())) use(*r);
      if (auto* r = dynamic_cast<vtp_RenderImageTrafo*>(object.ptr())) use(*r);
      if (auto* l = dynamic_cast<vtp_LocalTopologyDetector*>(object.ptr())) {
        use(*l);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
