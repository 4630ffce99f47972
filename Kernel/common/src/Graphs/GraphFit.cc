/*
 * Fits spatial graphs to each other and measures how alike they are. Most functions first pair the
 * nodes of both graphs by id with egp_commonNodes, then hand the two position clusters, in the
 * same order, to the geometry classes. The graph form of egp_transformMat pairs by node index
 * instead, and the pose angles need only the principal matrices. The rigid fit and metric classes
 * wrap such fits as storable objects, and egp_shapeProjection chains an alignment, an RBF map and
 * a linear shape model.
 */
#include "Kernel/common/src/Graphs/GraphFit.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

// Entry k of both outputs refers to the same id, which is what lets callers compare the clusters
// point by point. If the kept ids are 5 and 7, and the source holds 5, -1, 7 and the target 7, 5,
// the outputs are 0, 2 and 1, 0.
void egp_commonNodes(const egp_RawGraph& srcA, const egp_RawGraph& dstA,
                     ebs_IntArr& srcIndexA, ebs_IntArr& dstIndexA) {
  const ebs_BitField all(0xffffffffu);
  const ebs_IntArr common = srcA.idArr(all).intersection(dstA.idArr(all));
  ebs_IntArr kept;
  kept.size(common.size(), false);
  int32 count = 0;
  for (int32 k = 0; k < common.size(); ++k) {
    // Negative ids never pair nodes, even when both graphs hold them.
    if (common[k] > -1) kept[count++] = common[k];
  }
  kept.size(count, true);
  srcIndexA = srcA.indexArr(kept);
  dstIndexA = dstA.indexArr(kept);
}

// The result maps source positions to target positions, using x and y alone.
ets_Float2DAlt egp_float2DAlt(const egp_SpatialGraph& srcA,
                              const egp_SpatialGraph& dstA, ets_AltType typeA) {
  ebs_IntArr si, di;
  egp_commonNodes(srcA, dstA, si, di);
  return srcA.clusterXY(si).alt(dstA.clusterXY(di), typeA);
}

ets_Float3DAlt egp_float3DAlt(const egp_SpatialGraph& srcA,
                              const egp_SpatialGraph& dstA, ets_AltType typeA) {
  ebs_IntArr si, di;
  egp_commonNodes(srcA, dstA, si, di);
  return srcA.cluster(si).alt(dstA.cluster(di), typeA);
}

void egp_rbfMap2D(const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA,
                  ege_RBFMap2D& mapA, ets_AltType typeA, ege_RBFType rbfA) {
  ebs_IntArr si, di;
  egp_commonNodes(srcA, dstA, si, di);
  const ege_Cluster2D src = srcA.clusterXY(si), dst = dstA.clusterXY(di);
  // The types and both clusters must be in place before init, which builds the map from them.
  mapA.type(rbfA);
  mapA.altType(typeA);
  mapA.srcCluster(src, true);
  mapA.dstCluster(dst, true);
  mapA.init();
}

ege_RBFMap2D egp_rbfMap2D(const egp_SpatialGraph& srcA,
                          const egp_SpatialGraph& dstA, ets_AltType typeA,
                          ege_RBFType rbfA) {
  ege_RBFMap2D map;
  egp_rbfMap2D(srcA, dstA, map, typeA, rbfA);
  return map;
}

void egp_rbfMap3D(const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA,
                  ege_RBFMap3D& mapA, ets_AltType typeA, ege_RBFType rbfA) {
  ebs_IntArr si, di;
  egp_commonNodes(srcA, dstA, si, di);
  mapA.typeE = rbfA;
  mapA.altTypeE = typeA;
  mapA.srcClusterE = srcA.cluster(si);
  mapA.dstClusterE = dstA.cluster(di);
  mapA.initialize();
}

ege_RBFMap3D egp_rbfMap3D(const egp_SpatialGraph& srcA,
                          const egp_SpatialGraph& dstA, ets_AltType typeA,
                          ege_RBFType rbfA) {
  ege_RBFMap3D map;
  egp_rbfMap3D(srcA, dstA, map, typeA, rbfA);
  return map;
}

// The model contributes all three coordinates, the image only x and y.
ets_Float3DAlt egp_rigidAlt2DFit(const egp_SpatialGraph& modelA,
                                 const egp_SpatialGraph& imageA) {
  ebs_IntArr si, di;
  egp_commonNodes(modelA, imageA, si, di);
  return ege_rigidAlt(modelA.cluster(si), imageA.clusterXY(di));
}

// Compares positions as they stand, without aligning them first, so a shift between the graphs
// lowers the result. With expansion 30 and an rms distance of 10 it is 30 / 40 = 0.75; equal
// positions give 1.
float egp_sim(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A) {
  ebs_IntArr i1, i2;
  egp_commonNodes(g1A, g2A, i1, i2);
  const int32 n = i1.size();
  if (n < 2) return 0;
  const ege_Cluster2D c1 = g1A.clusterXY(i1), c2 = g2A.clusterXY(i2);
  const float e1 = c1.expansion(), e2 = c2.expansion();
  // Taking the smaller expansion favours neither graph.
  const float e = e1 < e2 ? e1 : e2;
  // Nodes that all coincide have no extent to measure against, and e / (e + rms) could become 0 /
  // 0.
  if (e < 1e-10f) return 0;
  float sum = 0;
  for (int32 k = 0; k < n; ++k) sum += (c1[k] - c2[k]).norm2();
  const float rms = std::sqrt(sum / n);
  return e / (e + rms);
}

namespace {

// Works on a copy, so the graph keeps its matrix. Normalised columns take the scale out of the
// angles.
ets_Float3DMat principal(const egp_SpatialGraph& gA) {
  ets_Float3DMat m(gA.principalMatE);
  return m.normalizeCols();
}

// The matrix that turns the second graph's axes into the first's: two equal poses give the
// identity.
ets_Float3DMat relative(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A) {
  return principal(g1A) * principal(g2A).inverted();
}

}  // namespace

// The one-graph forms of theta, phi and slant read the graph's own axes; the two-graph forms read
// the relative matrix, so swapping the arguments inverts it.
float egp_theta(const egp_SpatialGraph& gA) { return ets_zTheta(principal(gA)); }
float egp_theta(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A) {
  return ets_zTheta(relative(g1A, g2A));
}
float egp_phi(const egp_SpatialGraph& gA) { return ets_zPhi(principal(gA)); }
float egp_phi(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A) {
  return ets_zPhi(relative(g1A, g2A));
}
float egp_slant(const egp_SpatialGraph& gA) { return ets_zAngle(principal(gA)); }
float egp_slant(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A) {
  return ets_zAngle(relative(g1A, g2A));
}

namespace {

ets_Float3DVec meanOf(const ets_Float3DVecArr& arrA) {
  ets_Float3DVec sum;
  const int32 n = arrA.size();
  // Keeps 1.0 / n from dividing by zero.
  if (n == 0) return sum;
  for (int32 i = 0; i < n; ++i) sum += arrA[i];
  return static_cast<float>(1.0 / n) * sum;
}

}  // namespace

// Least squares fit of a linear map: with both sets centred on their means, m = (sum of b a^T) *
// (sum of a a^T)^-1. The translation is not returned. The source points must span three
// dimensions, because their scatter matrix is inverted.
ets_Float3DMat egp_transformMat(const ets_Float3DVecArr& fromA,
                                const ets_Float3DVecArr& toA, bool completeA) {
  if (fromA.size() != toA.size()) {
    throw ert_Error("egp_transformMat(): position arrays have different size");
  }
  const ets_Float3DVec cp = meanOf(fromA), cq = meanOf(toA);
  float sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
  float w[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (int32 i = 0; i < fromA.size(); ++i) {
    const ets_Float3DVec a = fromA[i] - cp, b = toA[i] - cq;
    sxx += a.xE * a.xE;
    sxy += a.xE * a.yE;
    sxz += a.xE * a.zE;
    syy += a.yE * a.yE;
    syz += a.yE * a.zE;
    szz += a.zE * a.zE;
    const float av[3] = {a.xE, a.yE, a.zE}, bv[3] = {b.xE, b.yE, b.zE};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) w[r][c] += bv[r] * av[c];
    }
  }
  const ets_Float3DMat s(sxx, sxy, sxz, sxy, syy, syz, sxz, syz, szz);
  const ets_Float3DMat wm(w[0][0], w[0][1], w[0][2], w[1][0], w[1][1], w[1][2],
                          w[2][0], w[2][1], w[2][2]);
  ets_Float3DMat m = wm * s.inverted();
  const float tiny = 1e-20f;
  // Flat targets, all with the same z, leave the third row at zero. It is then chosen so that
  // column 2 is orthogonal to columns 0 and 1 and its squared length is the mean of theirs. First
  // rows (2, 0, 0) and (0, 2, 0) give i = j = 0, k = 2 and o = 2, so m becomes twice the identity.
  if (completeA && std::fabs(m.m20E) < tiny && std::fabs(m.m21E) < tiny &&
      std::fabs(m.m22E) < tiny) {
    const float i = m.m00E * m.m02E + m.m10E * m.m12E;
    const float j = m.m01E * m.m02E + m.m11E * m.m12E;
    const float k = (m.m00E * m.m00E + m.m01E * m.m01E + m.m10E * m.m10E +
                     m.m11E * m.m11E) / 4 -
                    (m.m02E * m.m02E + m.m12E * m.m12E) / 2;
    const double ii = i, jj = j, kk = k;
    // The positive root of o^4 - 2k o^2 - (i^2 + j^2) / 2 = 0, which follows from those two
    // conditions.
    float o = static_cast<float>(
        std::sqrt(std::sqrt((ii * ii + jj * jj) / 2 + kk * kk) + kk));
    // Giving o the sign of the upper left 2 x 2 determinant keeps the completed determinant from
    // going negative, so no mirror image results.
    if (m.m00E * m.m11E - m.m10E * m.m01E < 0) o = -o;
    // o vanishes only with the first two rows: nothing to complete from.
    if (o != 0) {
      m.m20E = -i / o;
      m.m21E = -j / o;
      m.m22E = o;
    }
  }
  return m;
}

// Node i is paired with node i, whatever their ids. Extra nodes in toA are ignored; fewer than in
// fromA throw.
ets_Float3DMat egp_transformMat(const egp_SpatialGraph& fromA,
                                const egp_SpatialGraph& toA, bool completeA) {
  const int32 n = fromA.numberOfNodes();
  if (toA.numberOfNodes() < n) {
    throw ert_Error("egp_transformMat(): position arrays have different size");
  }
  ets_Float3DVecArr p, q;
  p.size(n, false);
  q.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    p[i] = fromA.position(i);
    q[i] = toA.position(i);
  }
  return egp_transformMat(p, q, completeA);
}

// ---- egp_StdRigidFit

egp_StdRigidFit& egp_StdRigidFit::operator=(const egp_StdRigidFit& fitA) {
  if (this == &fitA) return *this;
  limitSrcToXYE = fitA.limitSrcToXYE;
  limitDstToXYE = fitA.limitDstToXYE;
  return *this;
}

// The two flags choose between 3D to 3D, 3D to xy and xy to xy; xy to 3D throws.
ets_Float3DAlt egp_StdRigidFit::alt(const egp_SpatialGraph& srcA,
                                    const egp_SpatialGraph& dstA) const {
  ebs_IntArr si, di;
  egp_commonNodes(srcA, dstA, si, di);
  if (!limitSrcToXYE) {
    const ege_Cluster3D src = srcA.cluster(si);
    if (limitDstToXYE) return ege_rigidAlt(src, dstA.clusterXY(di));
    return src.alt(dstA.cluster(di), ets_RIGID);
  }
  const ege_Cluster2D src = srcA.clusterXY(si);
  if (!limitDstToXYE) {
    throw ert_Error("%s:\nlimitSrcToXYE && !limitDstToXYE is not implemented",
                    "ets_Float3DAlt egp_StdRigidFit::alt( const egp_SpatialGraph& "
                    "srcA, const egp_SpatialGraph& dstA ) const");
  }
  ets_Float3DAlt result;
  // The plane fit fills in only the xy part, so the rest must hold the identity beforehand.
  result.setIdentity();
  result.xy(src.alt(dstA.clusterXY(di), ets_RIGID));
  // With m22 still 1 this is the determinant of the xy part, the square of its scale. A scale of 3
  // gives 9, and its root makes depth scale by 3 as well.
  const float det = result.matE.det();
  result.matE.m22E = det > 0 ? std::sqrt(det) : 0.0f;
  return result;
}

esm_OutStream& egp_StdRigidFit::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeField(outA, "limit src to xy", limitSrcToXYE);
  esm_writeField(outA, "limit dst to xy", limitDstToXYE);
  return outA;
}

esm_InStream& egp_StdRigidFit::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // The locals start from the present values, so a field missing in text keeps its setting. The
  // members change only after both reads, so a read that throws leaves them as they were.
  bool src = limitSrcToXYE, dst = limitDstToXYE;
  if (inA.text()) {
    if (inA.take("limit src to xy =")) inA.read(src);
    if (inA.take("limit dst to xy =")) inA.read(dst);
  } else {
    inA.read(src);
    inA.read(dst);
  }
  limitSrcToXYE = src;
  limitDstToXYE = dst;
  return inA;
}

// ---- egp_StdGraphMetric

float egp_StdGraphMetric::sim(const egp_Graph& g1A, const egp_Graph& g2A) const {
  const egp_SpatialGraph* g1 = dynamic_cast<const egp_SpatialGraph*>(&g1A);
  const egp_SpatialGraph* g2 = dynamic_cast<const egp_SpatialGraph*>(&g2A);
  // Both the C++ type and the registered class id must say spatial graph; a failed cast gives null
  // and ends in the same error.
  if (g1 == nullptr || g2 == nullptr || !g1A.is(egp_SPATIAL_GRAPH_ID) ||
      !g2A.is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%s:\nboth graphs must be egp_SpatialGraph",
                    "float egp_StdGraphMetric::sim( const egp_Graph& graph1A, "
                    "const egp_Graph& graph2A ) const");
  }
  return egp_sim(*g1, *g2);
}

esm_OutStream& egp_StdGraphMetric::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  return outA;
}

// The metric has no settings, so the version is all that is stored.
esm_InStream& egp_StdGraphMetric::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  return inA;
}

// Aligns a copy of the input to the mean graph, bends the mean onto it, projects the offset from
// meanVecA onto the first keepA components and maps the result back. Shape vectors hold x0, y0,
// x1, y1 and so on. The same component rows serve for projecting and rebuilding, which presumes
// that they are orthonormal.
void egp_shapeProjection(const egp_SpatialGraph& meanGraphA,
                         const ets_FloatMat& componentsA,
                         const ets_FloatVec& meanVecA, int32 keepA,
                         const egp_SpatialGraph& inGraphA,
                         egp_SpatialGraph& outGraphA, ege_RBFMap2D& shapeMapA,
                         bool keepZA, const char* signatureA) {
  const int32 n = meanGraphA.numberOfNodes();
  const int32 rows = componentsA.height();
  // Checked before anything is written, so a mismatch leaves both outputs untouched.
  bool shaped = meanVecA.size() == 2 * n;
  for (int32 r = 0; r < rows && shaped; ++r) shaped = componentsA[r].size() == 2 * n;
  if (!shaped) {
    throw ert_Error(
        "%s:\nthe shape vectors do not have twice the mean graph's %i "
        "nodes",
        signatureA, n);
  }
  egp_SpatialGraph g(inGraphA);
  const ets_Float2DAlt a = egp_float2DAlt(g, meanGraphA, ets_RIGID_MIRROR);
  g.transform(ets_Float3DAlt(a), ebs_BitField(egp_RawNode::kAllGroups));
  // Must follow the alignment: the map handed back leads from the mean graph into the aligned
  // frame, not the input's own. It is built from the common nodes but applied to all mean nodes,
  // so nodes the input lacks get interpolated positions.
  egp_rbfMap2D(meanGraphA, g, shapeMapA, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  ege_Cluster2D cluster = meanGraphA.clusterXY(ebs_BitField(egp_RawNode::kAllGroups));
  cluster.transform(shapeMapA);
  ebs_FloatArr v;
  v.size(2 * n, false);
  for (int32 i = 0; i < n; ++i) {
    v[2 * i] = cluster[i].xE - meanVecA[2 * i];
    v[2 * i + 1] = cluster[i].yE - meanVecA[2 * i + 1];
  }
  ebs_FloatArr c;
  c.size(rows, false);
  for (int32 r = 0; r < rows; ++r) {
    float sum = 0;
    // Later components get coefficient 0: keepA 2 of 5 rows keeps c[0] and c[1], and keepA 0
    // yields the mean shape.
    if (r < keepA) {
      for (int32 j = 0; j < 2 * n; ++j) sum += componentsA[r][j] * v[j];
    }
    c[r] = sum;
  }
  // v can be overwritten here, since the coefficients no longer need it.
  for (int32 j = 0; j < 2 * n; ++j) {
    float sum = 0;
    for (int32 r = 0; r < rows; ++r) sum += componentsA[r][j] * c[r];
    v[j] = sum + meanVecA[j];
  }
  for (int32 i = 0; i < n; ++i) cluster[i] = ets_Float2DVec(v[2 * i], v[2 * i + 1]);
  // Undoes the alignment, back to the input graph's place, size and orientation.
  cluster.transform(a.inverted());
  // Everything but the positions comes from the mean graph, as does z with keepZA.
  egp_SpatialGraph out(meanGraphA);
  if (keepZA) {
    for (int32 i = 0; i < n; ++i) {
      const float z = out.position(i).zE;
      out.position(i, ets_Float3DVec(cluster[i].xE, cluster[i].yE, z));
    }
  } else {
    out.positionsXY(cluster);
  }
  // Assigned last, so outGraphA may be the same object as either input graph.
  outGraphA = out;
}
