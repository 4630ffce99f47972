#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_MODEL_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_MODEL_H_

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/FaceTopology/Mesh.h"
#include "Kernel/common/src/Tensor/Vec.h"

class eim_Image;

// Scan conversion of a triangle's x/y projection onto an image of the
// size: spanA(row, x0, x1) for every row's pixels x0 <= x < x1, rows
// sampled at their centres, rounding ties to even. A triangle whose middle
// corner (by y) coincides with another corner, or that has a corner that is
// not finite, covers nothing.
template <class Span>
void vtp_scanTriangle(const ets_Triangle3D& triangleA, int32 widthA,
                      int32 heightA, Span spanA);

// A face mesh with the photograph it was fitted to as its texture: each
// node keeps its pixel position in the texture (x, y; z its depth) as its
// reference point, in step with every edit. Stored form: the mesh's, then
// 1.00 "texture =               ", "ref arr =               ",
// "texture principal alt = " in a keyed block; a stored model without one
// reference point per node is refused.
class vtp_Model : public ebs_Stored<vtp_Model, vtp_MODEL_ID, vtp_Mesh> {
 public:
  ebs_ObjectRef textureE;
  ets_Float3DVecArr refArrE;
  ets_Float3DAlt texturePrincipalAltE;

  vtp_Model() { texturePrincipalAltE.setIdentity(); }
  vtp_Model(const vtp_Mesh& meshA, const eim_Image& textureA, bool cropA,
            int32 downscaleA)
      : vtp_Model() {
    create(meshA, textureA, cropA, downscaleA);
  }
  vtp_Model(const vtp_Model& modelA) : vtp_Model() { operator=(modelA); }
  explicit vtp_Model(const ebs_Object& objectA) : vtp_Model() {
    operator=(objectA);
  }
  ~vtp_Model() override {}

  // A model in full; a plain mesh replaces the geometry only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vtp_Mesh& operator=(const vtp_Mesh& meshA) override {
    operator=(static_cast<const ebs_Object&>(meshA));
    return *this;
  }
  virtual vtp_Model& operator=(const vtp_Model& modelA);

  // The texture is the part of textureA inside the image (or, with cropA,
  // inside the mesh's x/y box) reduced by downscaleA; the mesh moves into
  // the texture's pixels.
  void create(const vtp_Mesh& meshA, const eim_Image& textureA, bool cropA,
              int32 downscaleA);
  int32 addRef();

  void splitEdge(const ets_Int2DVec& edgeA, ets_Float3DVec posA,
                 int32 idA) override;
  void splitTriag(int32 triagA, const ets_Float3DVec& posA,
                  int32 idA) override;
  bool addTriangle(const ets_Float2DVec& p1A, const ets_Float2DVec& p2A,
                   int32 idA) override;
  bool removeNode(int32 indexA) override;

  // A directional light and an ambient weight fitted to the texture's
  // shading over the front-facing triangles, as a unit 4-vector; with
  // principalFrameA the direction in the mesh's principal frame.
  ets_FloatVec light(bool principalFrameA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

namespace vtp_model_internal {

// The nearest integer (ties to even), clamped to [loA, hiA].
inline int32 roundClamped(double vA, int32 loA, int32 hiA) {
  if (!(vA > loA)) return loA;
  if (!(vA < hiA)) return hiA;
  return static_cast<int32>(std::nearbyint(vA));
}

}  // namespace vtp_model_internal

template <class Span>
void vtp_scanTriangle(const ets_Triangle3D& triangleA, int32 widthA,
                      int32 heightA, Span spanA) {
  using vtp_model_internal::roundClamped;
  ets_Float3DVec t = triangleA.p1E, m = triangleA.p2E, b = triangleA.p3E;
  for (const ets_Float3DVec* p : {&t, &m, &b}) {
    if (!std::isfinite(p->xE) || !std::isfinite(p->yE)) return;
  }
  if (m.yE > t.yE) std::swap(t, m);
  if (b.yE > m.yE) std::swap(m, b);
  if (m.yE > t.yE) std::swap(t, m);
  if ((m.xE == t.xE && m.yE == t.yE) || (m.xE == b.xE && m.yE == b.yE)) return;
  const float f = t.yE == b.yE ? 0.0f : (m.yE - b.yE) / (t.yE - b.yE);
  const ets_Float3DVec k = b + (t - b) * f;
  const ets_Float3DVec& lp = m.xE <= k.xE ? m : k;
  const ets_Float3DVec& rp = m.xE <= k.xE ? k : m;
  auto edgeX = [](const ets_Float3DVec& fromA, const ets_Float3DVec& toA,
                  float sA) {
    const float dy = toA.yE - fromA.yE;
    if (dy == 0) return fromA.xE;
    return fromA.xE + (sA - fromA.yE) * (toA.xE - fromA.xE) / dy;
  };
  const ets_FloatRect box = triangleA.boundingBoxXY();
  const int32 y0 = roundClamped(box.vecMinE.yE, 0, heightA);
  const int32 y1 = roundClamped(box.vecMaxE.yE, 0, heightA);
  for (int32 y = y0; y < y1; ++y) {
    const float s = y + 0.5f;
    const ets_Float3DVec& from = s < m.yE ? b : t;
    const int32 x0 = roundClamped(edgeX(from, lp, s), 0, widthA);
    const int32 x1 = roundClamped(edgeX(from, rp, s), 0, widthA);
    if (x1 > x0) spanA(y, x0, x1);
  }
}

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_MODEL_H_
