/*
 * Ties a face mesh to a texture and estimates the light from it. create() copies the mesh, cuts
 * and shrinks the image, moves the mesh into the resulting pixels and freezes those positions in
 * refArrE. Node positions may change afterwards, while light() goes on reading the texture through
 * refArrE. The editing overrides therefore let vtp_Mesh edit first and then repeat the effect on
 * refArrE, so that an index means the same node in both arrays.
 */
#include "Kernel/common/src/FaceTopology/Model.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"

namespace {

const int32 kModelVersionG = 100;

const char* const kLightSignatureG = "ets_FloatVec vtp_Model::light() const";

}  // namespace

ebs_Object& vtp_Model::operator=(const ebs_Object& objectA) {
  // A model is also a mesh, so the narrower type is tried first; taken as a mere mesh it would
  // lose its texture and reference points.
  if (const vtp_Model* other = as<vtp_Model>(objectA, vtp_MODEL_ID)) {
    return operator=(*other);
  }
  if (const vtp_Mesh* mesh = as<vtp_Mesh>(objectA, vtp_MESH_ID)) {
    assignMesh(*mesh);
    return *this;
  }
  cannotConvert(objectA);
}

vtp_Model& vtp_Model::operator=(const vtp_Model& modelA) {
  if (this == &modelA) return *this;
  assignMesh(modelA);
  textureE = modelA.textureE;
  refArrE = modelA.refArrE;
  texturePrincipalAltE = modelA.texturePrincipalAltE;
  return *this;
}

void vtp_Model::create(const vtp_Mesh& meshA, const eim_Image& textureA,
                       bool cropA, int32 downscaleA) {
  if (downscaleA < 1) {
    throw ert_Error("%s:\ndownscaleA < 1",
                    "void vtp_Model::create( const vtp_Mesh& meshA, const "
                    "eim_Image& textureA, bool cropA, int32 downscaleA )");
  }
  copy(meshA);
  ets_IntRect r = textureA.boundingBox();
  if (cropA) r = ets_IntRect(boundingBoxXY().intersection(ets_FloatRect(r)));
  // The result gets the class of textureA, so a grey image stays grey and light() can still tell
  // the pixel type.
  ebs_ObjectRef texture(textureA.pid());
  const vde_DownscaleImageTrafo trafo(r, downscaleA);
  trafo.process(textureA, egp_SpatialGraph(),
                dynamic_cast<eim_Image&>(*texture.get()));
  textureE.swap(texture);
  // The offset is in full-size pixels, so it comes off before the scaling: with a cut at x = 20
  // and downscaleA 2, x = 30 becomes (30 - 20) / 2 = 5.
  move(ets_Float3DVec(-float(r.vecMinE.xE), -float(r.vecMinE.yE), 0));
  const ets_Float3DVec origin;
  scale(1.0f / downscaleA, &origin);
  texturePrincipalAltE = principalAltE;
  refArrE = posArrE;
}

// Appends one slot, which the caller must fill, and returns its index, the former count.
int32 vtp_Model::addRef() {
  const int32 n = refArrE.size();
  refArrE.size(n + 1, true);
  return n;
}

void vtp_Model::splitEdge(const ets_Int2DVec& edgeA, ets_Float3DVec posA,
                          int32 idA) {
  vtp_Mesh::splitEdge(edgeA, posA, idA);
  refArrE[addRef()] = posA;
}

void vtp_Model::splitTriag(int32 triagA, const ets_Float3DVec& posA,
                           int32 idA) {
  vtp_Mesh::splitTriag(triagA, posA, idA);
  refArrE[addRef()] = posA;
}

bool vtp_Model::addTriangle(const ets_Float2DVec& p1A,
                            const ets_Float2DVec& p2A, int32 idA) {
  const int32 before = size();
  const bool added = vtp_Mesh::addTriangle(p1A, p2A, idA);
  // The base can succeed without adding a node, so only a grown node count earns a reference
  // point, copied from the last node.
  if (added && size() > before) refArrE[addRef()] = posArrE[size() - 1];
  return added;
}

bool vtp_Model::removeNode(int32 indexA) {
  if (!vtp_Mesh::removeNode(indexA)) return false;
  const int32 last = refArrE.size() - 1;
  // The last entry fills the gap, which fits the nodes only while vtp_Mesh::removeNode() reorders
  // them the same way: removing 1 of 0..4 puts entry 4 at 1.
  refArrE[indexA] = refArrE[last];
  refArrE.size(size(), true);
  return true;
}

ets_FloatVec vtp_Model::light(bool principalFrameA) const {
  if (textureE.empty()) throw ert_Error("%s:\nmissing texture", kLightSignatureG);
  const ebs_Object& texture = *textureE.get();
  const uint32 id = texture.pid().idE;
  if (id != eim_BYTE_IMAGE_ID && id != eim_RGB_BYTE_IMAGE_ID) {
    throw ert_Error("%s:\ninvalid texture", kLightSignatureG);
  }
  const eim_Image& image = dynamic_cast<const eim_Image&>(texture);
  const int32 w = image.width(), h = image.height();
  const uint8* grey = id == eim_BYTE_IMAGE_ID
                          ? static_cast<const eim_ByteImage&>(image).pixels()
                          : nullptr;
  const ebs_RGBByte* rgb =
      id == eim_RGB_BYTE_IMAGE_ID
          ? static_cast<const eim_RGBByteImage&>(image).pixels()
          : nullptr;

  // Least squares for intensity = l . (n, 1): a sums the products of (n, 1) with itself, b those
  // with the triangle's mean intensity, and a triangle weighs the same whatever its area. a has
  // full rank only if the tips of four normals do not lie in one plane.
  ets_DoubleMat a(4, 4);
  a.init(0);
  ets_DoubleVec b;
  b.size(4, false);
  b.init(0);
  for (int32 t = 0; t < triagArrE.size(); ++t) {
    const ets_Triangle3D tri(triagArrE[t], refArrE);
    const ets_Float3DVec n = tri.surfaceVec().normalized();
    if (n.zE < 0) continue;
    double sum = 0;
    int64 count = 0;
    vtp_scanTriangle(tri, w, h, [&](int32 yA, int32 x0A, int32 x1A) {
      for (int32 x = x0A; x < x1A; ++x) {
        const int64 at = int64(yA) * w + x;
        sum += grey != nullptr ? grey[at] : rgb[at].gray();
      }
      count += x1A - x0A;
    });
    // A triangle that covers no pixel centre has no mean; 0 avoids a division by zero.
    const double intensity = count > 0 ? sum / count : 0;
    const double hv[4] = {n.xE, n.yE, n.zE, 1};
    for (int32 i = 0; i < 4; ++i) {
      for (int32 j = 0; j < 4; ++j) a[i][j] += hv[i] * hv[j];
      b[i] += intensity * hv[i];
    }
  }
  const ets_DoubleVec l = a.inverse(nullptr) * b;
  ets_FloatVec out;
  out.size(4, false);
  for (int32 i = 0; i < 4; ++i) out[i] = float(l[i]);
  // Only the direction is turned; the ambient weight in out[3] does not depend on a frame.
  if (principalFrameA) {
    const ets_Float3DVec d =
        principalAltE.matE.normalized().inverted() *
        ets_Float3DVec(out[0], out[1], out[2]);
    out[0] = d.xE;
    out[1] = d.yE;
    out[2] = d.zE;
  }
  return out.normalized();
}

esm_OutStream& vtp_Model::writeData(esm_OutStream& outA) const {
  vtp_Mesh::writeData(outA);
  ebs_version(outA, pid(), kModelVersionG, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "texture =               ", textureE);
  esm_writeAligned(outA, "ref arr =               ", refArrE);
  esm_writeAligned(outA, "texture principal alt = ", texturePrincipalAltE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vtp_Model::readData(esm_InStream& inA) {
  // Parsing fills a copy that replaces this model only after the last check, so refused input
  // leaves it unchanged.
  vtp_Model read(*this);
  read.vtp_Mesh::readData(inA);
  ebs_version(inA, pid(), kModelVersionG, true);
  esm_readKeyedBlock(inA, {esm_key("texture", read.textureE),
                           esm_key("ref arr", read.refArrE),
                           esm_key("texture principal alt",
                                   read.texturePrincipalAltE)});
  // The editing operations and the renderer index reference points by node.
  if (read.refArrE.size() != read.size()) {
    inA.parseError("vtp_Model: %i reference points for %i nodes",
                   read.refArrE.size(), read.size());
  }
  *this = read;
  return inA;
}
