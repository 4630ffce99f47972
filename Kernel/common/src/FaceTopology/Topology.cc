/*
 * Transforms, scales, restricts, evaluates and stores a shape model made of node positions and one
 * 3x3 precision per node pair. The builders turn the pair terms into linear systems, to which a
 * caller adds its own terms before solving. Pairs are walked in storage order, so transform and
 * precision can run straight over the precision floats without looking up nodes. The three public
 * arrays have to stay in step, and readData checks their sizes before it replaces them.
 */
#include "Kernel/common/src/FaceTopology/Topology.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

namespace {

const int32 kTopologyVersionG = 100;

// A float array field: text in the vector's own form, binary as the count
// and the raw floats.
struct FloatBlock {
  ets_FloatVec* vecE;
  const ets_FloatVec* constE;
  esm_OutStream& write(esm_OutStream& outA) const {
    return outA.text() ? constE->write(outA) : constE->writeData(outA);
  }
  esm_InStream& read(esm_InStream& inA) {
    return inA.text() ? vecE->read(inA) : vecE->readData(inA);
  }
};

// Expands six stored floats to the full symmetric matrix: (1,2,3,4,5,6) gives the rows (1,2,3),
// (2,4,5), (3,5,6).
ets_Float3DMat upper(const float* qA) {
  return ets_Float3DMat(qA[0], qA[1], qA[2], qA[1], qA[3], qA[4], qA[2], qA[4],
                        qA[5]);
}

}  // namespace

vtp_Topology& vtp_Topology::operator=(const vtp_Topology& topologyA) {
  if (this == &topologyA) return *this;
  idArrE = topologyA.idArrE;
  posVecE = topologyA.posVecE;
  precVecE = topologyA.precVecE;
  return *this;
}

// matA must be invertible, because the precisions go through its inverse. A plain scaling by 2
// takes position (1,0,0) to (2,0,0) and divides each precision entry by 4, so the energy r^T P r
// stays the same.
void vtp_Topology::transform(const ets_Float3DMat& matA) {
  const int32 n = size();
  for (int32 i = 0; i < n; ++i) {
    const ets_Float3DVec p = matA * position(i);
    posVecE[3 * i] = p.xE;
    posVecE[3 * i + 1] = p.yE;
    posVecE[3 * i + 2] = p.zE;
  }
  const ets_Float3DMat inv = matA.inverted();
  const ets_Float3DMat invT = inv.transposed();
  for (int64 k = 0; 6 * k + 6 <= precVecE.size(); ++k) {
    float* q = &precVecE[int32(6 * k)];
    const ets_Float3DMat r = invT * upper(q) * inv;
    q[0] = r.m00E;
    q[1] = r.m01E;
    q[2] = r.m02E;
    q[3] = r.m11E;
    q[4] = r.m12E;
    q[5] = r.m22E;
  }
}

void vtp_Topology::scale(const vde_RefDistance& refDistanceA) {
  const char* signature =
      "void vtp_Topology::scale( const vde_RefDistance& refDistanceA )";
  const int32 a = idArrE.firstIndexEqual(refDistanceA.id1E);
  const int32 b = idArrE.firstIndexEqual(refDistanceA.id2E);
  // The test counts on an id that is not found giving an index of at least size().
  if (a >= size() || b >= size()) {
    throw ert_Error("%s:\nrefernce nodes (%i,%i) not found", signature,
                    refDistanceA.id1E, refDistanceA.id2E);
  }
  const float d = static_cast<float>((position(a) - position(b)).norm());
  // Coinciding nodes give no factor; scaling by inf or NaN would wreck the
  // positions and the precisions alike.
  if (!(d > 0)) {
    throw ert_Error("%s:\nreference nodes (%i,%i) coincide", signature,
                    refDistanceA.id1E, refDistanceA.id2E);
  }
  const float m = refDistanceA.valueE / d;
  transform(ets_Float3DMat(m, 0, 0, 0, m, 0, 0, 0, m));
}

egp_SpatialGraph vtp_Topology::graph() const { return graph(posVecE); }

egp_SpatialGraph vtp_Topology::graph(const ets_FloatVec& pA) const {
  // A longer vector is accepted and its tail ignored, whereas error() wants the exact size.
  if (pA.size() < 3 * size()) {
    throw ert_RangeError(
        "%s:\npA holds %i floats for %i nodes",
        "egp_SpatialGraph vtp_Topology::graph( const ets_FloatVec& pA ) const",
        pA.size(), size());
  }
  egp_SpatialGraph g;
  for (int32 i = 0; i < size(); ++i) {
    g.addNode();
    g.id(i, idArrE[i]);
    g.position(i) = ets_Float3DVec(pA[3 * i], pA[3 * i + 1], pA[3 * i + 2]);
  }
  return g;
}

void vtp_Topology::subTopology(const vtp_Topology& topologyA,
                               const ebs_IntArr& idArrA) {
  ebs_IntArr old;  // the kept nodes' indices in topologyA
  // Kept nodes follow topologyA's order, not idArrA's; listed ids that topologyA lacks are passed
  // over.
  for (int32 i = 0; i < topologyA.size(); ++i) {
    if (idArrA.contains(topologyA.idArrE[i])) old.add(i);
  }
  // Building in a local lets topologyA be this very object, since nothing here is overwritten
  // until the last line.
  vtp_Topology sub;
  const int32 n = old.size();
  sub.idArrE.size(n, false);
  sub.posVecE.size(3 * n, false);
  sub.precVecE.size(3 * n * (n - 1), false);
  ets_Float3DVec centre;
  for (int32 i = 0; i < n; ++i) centre += topologyA.position(old[i]);
  if (n > 0) centre = centre * (1.0f / n);
  for (int32 i = 0; i < n; ++i) {
    sub.idArrE[i] = topologyA.idArrE[old[i]];
    // A common shift leaves position differences as they are, so the precisions below are copied
    // unchanged.
    const ets_Float3DVec p = topologyA.position(old[i]) - centre;
    sub.posVecE[3 * i] = p.xE;
    sub.posVecE[3 * i + 1] = p.yE;
    sub.posVecE[3 * i + 2] = p.zE;
    for (int32 j = 0; j < i; ++j) {
      // pair() needs the larger index first. When nodes 0, 2 and 3 are kept, the new pair (2,1) is
      // the old pair (3,2): block 3*2/2+2 = 5 is copied to block 2*1/2+1 = 2.
      const int32 a = std::max(old[i], old[j]), b = std::min(old[i], old[j]);
      const float* q = topologyA.pair(a, b);
      float* to = &sub.precVecE[6 * (i * (i - 1) / 2 + j)];
      for (int32 c = 0; c < 6; ++c) to[c] = q[c];
    }
  }
  *this = sub;
}

float vtp_Topology::precision() const {
  double sum = 0;
  for (int64 k = 0; 6 * k + 6 <= precVecE.size(); ++k) {
    const float* q = &precVecE[int32(6 * k)];
    const float xx = q[0], xy = q[1], xz = q[2], yy = q[3], yz = q[4],
                zz = q[5];
    const double det = double(2 * xy * yz * xz) + double(xx * yy * zz) -
                       double(xx * yz * yz) - double(zz * xy * xy) -
                       double(yy * xz * xz);
    // A determinant of zero or below has no finite logarithm, so such a pair adds nothing.
    // diag(2,3,4) has determinant 24 and adds about 3.18.
    if (det > 0) sum += std::log(det);
  }
  return float(sum);
}

// Only position differences enter, so shifting all of pA by one offset changes nothing, and fewer
// than two nodes give 0. One pair with identity precision whose difference is off by (2,0,0) gives
// 4.
float vtp_Topology::error(const ets_FloatVec& pA) const {
  if (pA.size() != 3 * size()) {
    throw ert_Error("%s:\npA has incorrect size",
                    "float vtp_Topology::error( const ets_FloatVec& pA ) const");
  }
  double e = 0;
  for (int32 i = 1; i < size(); ++i) {
    for (int32 j = 0; j < i; ++j) {
      const ets_Float3DVec r =
          (ets_Float3DVec(pA[3 * i], pA[3 * i + 1], pA[3 * i + 2]) -
           ets_Float3DVec(pA[3 * j], pA[3 * j + 1], pA[3 * j + 2])) -
          (position(i) - position(j));
      const ets_Float3DVec pr = upper(pair(i, j)) * r;
      e += double(r.xE) * pr.xE + double(r.yE) * pr.yE + double(r.zE) * pr.zE;
    }
  }
  return float(e);
}

// Adds each pair's precision to the two diagonal blocks and puts its negative into the two
// off-diagonal ones, like a graph Laplacian. Each block row sums to zero, so a common shift of all
// nodes costs nothing and the matrix is singular until the caller adds detections or an anchor.
void vtp_Topology::createTensionMat(ets_FloatMat& matA) const {
  const int32 n = size();
  matA.size(3 * n, 3 * n);
  matA.init(0);
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) {
      const ets_Float3DMat q = upper(pair(i, j));
      const float e[3][3] = {{q.m00E, q.m01E, q.m02E},
                             {q.m10E, q.m11E, q.m12E},
                             {q.m20E, q.m21E, q.m22E}};
      for (int32 r = 0; r < 3; ++r) {
        for (int32 c = 0; c < 3; ++c) {
          matA[3 * i + r][3 * j + c] = -e[r][c];
          matA[3 * j + r][3 * i + c] = -e[r][c];
          matA[3 * i + r][3 * i + c] += e[r][c];
          matA[3 * j + r][3 * j + c] += e[r][c];
        }
      }
    }
  }
}

// Each pair adds opposite amounts to its two nodes, so the entries of one axis sum to zero over
// the nodes.
void vtp_Topology::createTensionVec(ets_FloatVec& vecA) const {
  const int32 n = size();
  vecA.size(3 * n, false);
  vecA.init(0);
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) {
      const ets_Float3DVec d = upper(pair(i, j)) * (position(i) - position(j));
      vecA[3 * i] += d.xE;
      vecA[3 * i + 1] += d.yE;
      vecA[3 * i + 2] += d.zE;
      vecA[3 * j] -= d.xE;
      vecA[3 * j + 1] -= d.yE;
      vecA[3 * j + 2] -= d.zE;
    }
  }
}

// A scalar weight keeps the axes apart, so one n x n matrix serves x, y and z. A precision
// diagonal of 2, 4, 6 gives the weight 4.
void vtp_Topology::createIsotropicMat(ets_FloatMat& matA) const {
  const int32 n = size();
  matA.size(n, n);
  matA.init(0);
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) {
      const float m = isoWeight(pair(i, j));
      matA[i][j] = -m;
      matA[j][i] = -m;
      matA[i][i] += m;
      matA[j][j] += m;
    }
  }
}

void vtp_Topology::createIsotropicVec(ets_FloatVec& vecA) const {
  ets_FloatVec x, y, z;
  createIsotropicVec(x, y, z);
  vecA.size(3 * size(), false);
  for (int32 i = 0; i < size(); ++i) {
    vecA[3 * i] = x[i];
    vecA[3 * i + 1] = y[i];
    vecA[3 * i + 2] = z[i];
  }
}

// The outputs must be three different vectors, since all are cleared first and then accumulated in
// the same loop.
void vtp_Topology::createIsotropicVec(ets_FloatVec& xA, ets_FloatVec& yA,
                                      ets_FloatVec& zA) const {
  const int32 n = size();
  for (ets_FloatVec* v : {&xA, &yA, &zA}) {
    v->size(n, false);
    v->init(0);
  }
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) {
      const float m = isoWeight(pair(i, j));
      const ets_Float3DVec d = (position(i) - position(j)) * m;
      xA[i] += d.xE;
      yA[i] += d.yE;
      zA[i] += d.zE;
      xA[j] -= d.xE;
      yA[j] -= d.yE;
      zA[j] -= d.zE;
    }
  }
}

esm_OutStream& vtp_Topology::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kTopologyVersionG, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "id arr =   ", idArrE);
  esm_writeAligned(outA, "pos vec =  ", FloatBlock{nullptr, &posVecE});
  esm_writeAligned(outA, "prec vec = ", FloatBlock{nullptr, &precVecE});
  return esm_endKeyedBlock(outA);
}

esm_InStream& vtp_Topology::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kTopologyVersionG, true);
  // Reading into a copy keeps this topology whole if the read stops before the assignment at the
  // end.
  vtp_Topology read(*this);
  FloatBlock pos{&read.posVecE, &read.posVecE};
  FloatBlock prec{&read.precVecE, &read.precVecE};
  esm_readKeyedBlock(inA, {esm_key("id arr", read.idArrE),
                           esm_key("pos vec", pos),
                           esm_key("prec vec", prec)});
  // Every operation indexes positions and pair blocks by node index.
  const int64 n = read.idArrE.size();
  // 3 nodes need 9 position and 18 precision floats. n is 64 bits wide because 3n(n-1) leaves the
  // int32 range from 26756 nodes on.
  if (read.posVecE.size() != 3 * n ||
      read.precVecE.size() != 3 * n * (n - 1)) {
    inA.parseError(
        "vtp_Topology: %i position and %i precision floats for %i nodes",
        read.posVecE.size(), read.precVecE.size(), int32(n));
  }
  *this = read;
  return inA;
}
