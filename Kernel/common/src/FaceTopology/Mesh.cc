/*
 * Implements the triangulated face surface as three parallel node arrays (position, id, mirror
 * index) and a list of corner index triples that point into them. Editing code keeps the node
 * arrays equally long by adding nodes through appendNode, and queries index them without range
 * checks, so a corner or mirror entry must name an existing node or, for mirrors, be -1. The point
 * queries look along z and skip triangles whose surface vector has no positive z. Affine
 * transforms move the nodes and compose the same motion into principalAltE. Reading fills a
 * scratch mesh, has checkArrays test it, and only then assigns it.
 */
#include "Kernel/common/src/FaceTopology/Mesh.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const int32 kMeshVersionG = 100;

// Squared distance in the image plane; z is ignored. The callers only compare the results with
// each other, so no root is taken.
float dist2XY(const ets_Float3DVec& aA, const ets_Float2DVec& pA) {
  const float dx = aA.xE - pA.xE, dy = aA.yE - pA.yE;
  return dx * dx + dy * dy;
}

int32 corner(const ets_Int3DVec& tA, int32 kA) {
  return kA == 0 ? tA.xE : kA == 1 ? tA.yE : tA.zE;
}

// A cyclic turn such as (0, 1, 2) to (1, 2, 0) changes the first corner but keeps the direction of
// travel, and so the facing.
ets_Int3DVec rotated(const ets_Int3DVec& tA) {
  return ets_Int3DVec(tA.yE, tA.zE, tA.xE);
}

// Orders edges by first node, then by second. quickSort sorts by this order and getIndex searches
// by it, so the two must go on sharing it.
bool less(const ets_Int2DVec& aA, const ets_Int2DVec& bA) {
  return aA.xE < bA.xE || (aA.xE == bA.xE && aA.yE < bA.yE);
}

}  // namespace

ebs_Object& vtp_Mesh::operator=(const ebs_Object& objectA) {
  if (const vtp_Mesh* other = as<vtp_Mesh>(objectA, vtp_MESH_ID)) {
    assignMesh(*other);
    return *this;
  }
  // cannotConvert throws an ert_Error, so this path returns no value.
  cannotConvert(objectA);
}

vtp_Mesh& vtp_Mesh::operator=(const vtp_Mesh& meshA) {
  assignMesh(meshA);
  return *this;
}

void vtp_Mesh::assignMesh(const vtp_Mesh& meshA) {
  if (this == &meshA) return;
  posArrE = meshA.posArrE;
  idArrE = meshA.idArrE;
  symMapE = meshA.symMapE;
  triagArrE = meshA.triagArrE;
  principalAltE = meshA.principalAltE;
}

// Empties the arrays but leaves principalAltE alone, so a mesh filled again afterwards still
// carries the old placement.
void vtp_Mesh::free() {
  posArrE.size(0, false);
  idArrE.size(0, false);
  symMapE.size(0, false);
  triagArrE.size(0, false);
}

// ---- Queries

ets_Triangle3D vtp_Mesh::triangle(int32 indexA) const {
  return ets_Triangle3D(triagArrE[indexA], posArrE);
}

// Walks the triangles rather than the positions, so a node used by no front-facing triangle is
// never returned. Shared corners are tested more than once, which does no harm; on equal distances
// the first one met stays. Without a front-facing triangle the result is -1.
int32 vtp_Mesh::nearestPosIndex(const ets_Float2DVec& pA) const {
  int32 best = -1;
  float bestD = FLT_MAX;
  for (int32 t = 0; t < triagArrE.size(); ++t) {
    // Written as a negated test so that a triangle whose z is zero or NaN is skipped as well.
    if (!(triangle(t).surfaceVec().zE > 0)) continue;
    for (int32 k = 0; k < 3; ++k) {
      const int32 i = corner(triagArrE[t], k);
      const float d = dist2XY(posArrE[i], pA);
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    }
  }
  return best;
}

int32 vtp_Mesh::insideTriagIndex(const ets_Float2DVec& pA) const {
  for (int32 t = 0; t < triagArrE.size(); ++t) {
    const ets_Triangle3D tri = triangle(t);
    if (tri.surfaceVec().zE > 0 && tri.insideXY(pA)) return t;
  }
  return -1;
}

// Measures to the centroids, so the triangle returned need not contain the point, and a point
// outside the mesh still gets an answer. -1 means that no triangle faces the viewer.
int32 vtp_Mesh::nearestTriagIndex(const ets_Float2DVec& pA) const {
  int32 best = -1;
  float bestD = FLT_MAX;
  for (int32 t = 0; t < triagArrE.size(); ++t) {
    const ets_Triangle3D tri = triangle(t);
    if (!(tri.surfaceVec().zE > 0)) continue;
    const float d = dist2XY(tri.center(), pA);
    if (d < bestD) {
      bestD = d;
      best = t;
    }
  }
  return best;
}

ets_Int2DVec vtp_Mesh::longestEdge() const {
  // This pair is also the answer for a mesh without triangles, where nodes 0 and 1 may not exist;
  // callers must check before indexing with it.
  ets_Int2DVec best(0, 1);
  float bestL = -FLT_MAX;
  for (int32 t = 0; t < triagArrE.size(); ++t) {
    const ets_Int3DVec& tri = triagArrE[t];
    const ets_Int2DVec edges[3] = {ets_Int2DVec(tri.xE, tri.yE),
                                   ets_Int2DVec(tri.yE, tri.zE),
                                   ets_Int2DVec(tri.zE, tri.xE)};
    for (const ets_Int2DVec& e : edges) {
      const float l = (posArrE[e.xE] - posArrE[e.yE]).norm2();
      // Strictly greater, so of equally long edges the first met wins. An edge shared by two
      // triangles is therefore reported in the direction of the earlier triangle.
      if (l > bestL) {
        bestL = l;
        best = e;
      }
    }
  }
  return best;
}

ets_Float3DVec vtp_Mesh::edgeCenter(const ets_Int2DVec& edgeA) const {
  return (posArrE[edgeA.xE] + posArrE[edgeA.yE]) * 0.5f;
}

// Covers all nodes, including those in no triangle. An empty mesh leaves the box inverted, with
// FLT_MAX as minimum and -FLT_MAX as maximum, and boundingBoxXY passes that on.
void vtp_Mesh::getBoundingBox(ets_Float3DVec& minA, ets_Float3DVec& maxA) const {
  minA = ets_Float3DVec(FLT_MAX, FLT_MAX, FLT_MAX);
  maxA = ets_Float3DVec(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (int32 i = 0; i < size(); ++i) {
    const ets_Float3DVec& p = posArrE[i];
    minA = ets_Float3DVec(std::min(minA.xE, p.xE), std::min(minA.yE, p.yE),
                          std::min(minA.zE, p.zE));
    maxA = ets_Float3DVec(std::max(maxA.xE, p.xE), std::max(maxA.yE, p.yE),
                          std::max(maxA.zE, p.zE));
  }
}

ets_FloatRect vtp_Mesh::boundingBoxXY() const {
  ets_Float3DVec lo, hi;
  getBoundingBox(lo, hi);
  return ets_FloatRect(ets_Float2DVec(lo.xE, lo.yE),
                       ets_Float2DVec(hi.xE, hi.yE));
}

// The plain mean of the nodes, not weighted by triangle area. The sums are kept in double because
// adding many floats would lose low digits, and the size test avoids a division by zero.
ets_Float3DVec vtp_Mesh::center() const {
  if (size() == 0) return ets_Float3DVec();
  double x = 0, y = 0, z = 0;
  for (int32 i = 0; i < size(); ++i) {
    x += posArrE[i].xE;
    y += posArrE[i].yE;
    z += posArrE[i].zE;
  }
  return ets_Float3DVec(float(x / size()), float(y / size()),
                        float(z / size()));
}

// Root mean square distance of the nodes from center(). For the corners of a 10 x 10 square with z
// of 0, 1, 2 and 3 the mean square is 25 + 25 + 1.25 = 51.25, giving about 7.16.
float vtp_Mesh::expansion() const {
  if (size() == 0) return 0;
  const ets_Float3DVec c = center();
  double sum = 0;
  for (int32 i = 0; i < size(); ++i) sum += (posArrE[i] - c).norm2();
  return float(std::sqrt(sum / size()));
}

ets_Float3DVec vtp_Mesh::projectiveCenter() const {
  double a[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  double b[3] = {0, 0, 0};
  for (int32 t = 0; t < triagArrE.size(); ++t) {
    const ets_Triangle3D tri = triangle(t);
    const ets_Float3DVec c = tri.center();
    const ets_Float3DVec n = tri.surfaceVec().normalized();
    const float nv[3] = {n.xE, n.yE, n.zE}, cv[3] = {c.xE, c.yE, c.zE};
    const double d = double(c.xE) * n.xE + double(c.yE) * n.yE +
                     double(c.zE) * n.zE;
    for (int32 r = 0; r < 3; ++r) {
      for (int32 k = 0; k < 3; ++k) {
        a[r][k] += double(nv[r]) * nv[k] - (r == k ? 1 : 0);
      }
      b[r] += d * nv[r] - cv[r];
    }
  }
  auto f = [&a](int32 rA, int32 cA) { return static_cast<float>(a[rA][cA]); };
  const ets_Float3DMat m(f(0, 0), f(0, 1), f(0, 2), f(1, 0), f(1, 1), f(1, 2),
                         f(2, 0), f(2, 1), f(2, 2));
  return m.inverted() * ets_Float3DVec(float(b[0]), float(b[1]), float(b[2]));
}

void vtp_Mesh::getCluster(ege_Cluster3D& clusterA) const {
  clusterA.size(size());
  for (int32 i = 0; i < size(); ++i) clusterA[i] = posArrE[i];
}

// A miss shows as an index at or past the end of idArrE. When an id occurs more than once its
// first node counts, and -1 gets no special treatment: it matches the first node without an id.
float vtp_Mesh::distance(int32 id1A, int32 id2A) const {
  const char* signature = "float vtp_Mesh::distance( int32 id1A, int32 id2A ) const";
  const int32 a = idArrE.firstIndexEqual(id1A);
  if (a >= idArrE.size()) throw ert_Error("%s:\nid1 (%i) not in mesh", signature, id1A);
  const int32 b = idArrE.firstIndexEqual(id2A);
  if (b >= idArrE.size()) throw ert_Error("%s:\nid2 (%i) not in mesh", signature, id2A);
  return float((posArrE[a] - posArrE[b]).norm());
}

// Maps the corners one by one, so on a mirrored face the result winds the other way round. It does
// not look for such a triangle in triagArrE. A node on the mirror axis takes part only when it is
// mapped to itself, and triagA stays untouched on false.
bool vtp_Mesh::getOppositeTriag(int32 indexA, ets_Int3DVec& triagA) const {
  const ets_Int3DVec& t = triagArrE[indexA];
  const int32 a = symMapE[t.xE], b = symMapE[t.yE], c = symMapE[t.zE];
  if (a < 0 || b < 0 || c < 0) return false;
  triagA = ets_Int3DVec(a, b, c);
  return true;
}

egp_SpatialGraph vtp_Mesh::spatialGraph(bool fullA) const {
  egp_SpatialGraph g;
  for (int32 i = 0; i < size(); ++i) {
    if (!fullA && idArrE[i] < 0) continue;
    // With fullA no node is skipped, so graph and mesh indices agree, and the triangle corners
    // below can be used as graph indices. Without it the indices shift, which is why edges are
    // added only in the full case.
    const int32 n = g.numberOfNodes();
    g.addNode();
    g.id(n, idArrE[i]);
    g.position(n) = posArrE[i];
  }
  if (fullA) {
    for (int32 t = 0; t < triagArrE.size(); ++t) {
      const ets_Int3DVec& tri = triagArrE[t];
      g.connect(tri.xE, tri.yE);
      g.connect(tri.yE, tri.zE);
      g.connect(tri.zE, tri.xE);
    }
  }
  // Only the matrix travels with the graph; the principal vector is not passed on.
  g.principalMatE = principalAltE.matE;
  return g;
}

// ---- Transforms

void vtp_Mesh::move(const ets_Float3DVec& vA) {
  for (int32 i = 0; i < size(); ++i) posArrE[i] += vA;
  principalAltE.vecE += vA;
}

void vtp_Mesh::scale(float sA, const ets_Float3DVec* centreA) {
  transform(ets_Float3DMat(sA, 0, 0, 0, sA, 0, 0, 0, sA), centreA);
}

void vtp_Mesh::transform(const ets_Float3DMat& mA,
                         const ets_Float3DVec* centreA) {
  const ets_Float3DVec c = centreA != nullptr ? *centreA : ets_Float3DVec();
  // m * (x - c) + c written as one transform: the vector part c - m * c holds the centre still.
  // Doubling about x = 1 gives the vector 1 - 2 = -1, and 2 * 1 - 1 is 1 again.
  transform(ets_Float3DAlt(c - mA * c, mA));
}

void vtp_Mesh::transform(const ets_Float3DAlt& altA) {
  for (int32 i = 0; i < size(); ++i) posArrE[i] = altA * posArrE[i];
  // The new motion stands on the left because it acts after the ones already recorded.
  principalAltE = altA * principalAltE;
}

void vtp_Mesh::transform(const ege_RBFMap3D& mapA) {
  for (int32 i = 0; i < size(); ++i) {
    ets_Float3DVec out;
    mapA.map(posArrE[i], out);
    posArrE[i] = out;
  }
  // principalAltE holds just a matrix and a vector, so it takes up the map's altE and not the
  // bending that the nodes went through.
  principalAltE = mapA.altE * principalAltE;
}

void vtp_Mesh::transform(const ets_VectorMap3D& mapA,
                         const ets_Float3DVec* centreA) {
  for (int32 i = 0; i < size(); ++i) {
    ets_Float3DVec out;
    if (centreA != nullptr) {
      mapA.map(posArrE[i] - *centreA, out);
      posArrE[i] = out + *centreA;
    } else {
      mapA.map(posArrE[i], out);
      posArrE[i] = out;
    }
  }
}

// The inverse turns the principal matrix into the identity and keeps the centroid in place. The
// principal vector is carried along by the same transform rather than set to zero. The matrix must
// be invertible.
void vtp_Mesh::principalReset() {
  const ets_Float3DVec c = center();
  const ets_Float3DMat inv = principalAltE.matE.inverted();
  transform(ets_Float3DAlt(c - inv * c, inv));
}

ege_RBFMap3D vtp_Mesh::warpTo(const egp_SpatialGraph& graphA) {
  const ebs_BitField all(egp_RawNode::kAllGroups);
  const ebs_IntArr graphIds = graphA.idArr(all);
  // Sized by the pairs found: repeated mesh ids cannot overrun them.
  std::vector<ets_Float3DVec> from, to;
  for (int32 i = 0; i < size(); ++i) {
    // Without this test a node without an id would be paired with a graph node whose id is -1.
    if (idArrE[i] == -1) continue;
    // Several mesh nodes with one id all pair with the first graph node carrying it, so the pairs
    // can outnumber the graph's nodes.
    const int32 k = graphIds.firstIndexEqual(idArrE[i]);
    if (k >= graphIds.size()) continue;
    from.push_back(posArrE[i]);
    to.push_back(graphA.position(k));
  }
  ege_Cluster3D src, dst;
  src.size(int32(from.size()));
  dst.size(int32(to.size()));
  for (size_t i = 0; i < from.size(); ++i) {
    src[int32(i)] = from[i];
    dst[int32(i)] = to[i];
  }
  ege_RBFMap3D map;
  map.typeE = ege_RBF_LINEAR;
  map.altTypeE = ets_RIGID;
  map.srcClusterE = src;
  map.dstClusterE = dst;
  // The types and both clusters have to be set by now, since the map is computed from them here.
  map.initialize();
  transform(map);
  // These two assignments must follow transform(map), which composes the map into principalAltE;
  // the graph's values replace that result. The vector is the centre of all graph nodes, paired or
  // not.
  principalAltE.matE = graphA.principalMatE;
  principalAltE.vecE = graphA.center(all);
  return map;
}

// ---- Editing

int32 vtp_Mesh::addPos() {
  const int32 n = posArrE.size();
  // Grows the positions alone. The caller has to set the new position and extend idArrE and
  // symMapE, as appendNode does, or the arrays no longer match.
  posArrE.size(n + 1, true);
  return n;
}

int32 vtp_Mesh::addTriag() {
  const int32 n = triagArrE.size();
  triagArrE.size(n + 1, true);
  return n;
}

int32 vtp_Mesh::appendNode(const ets_Float3DVec& posA, int32 idA) {
  const int32 n = addPos();
  posArrE[n] = posA;
  idArrE.add(idA);
  symMapE.add(-1);
  return n;
}

void vtp_Mesh::replace(ets_Int3DVec& triagA, int32 aA, int32 bA) {
  if (triagA.xE == aA) triagA.xE = bA;
  if (triagA.yE == aA) triagA.yE = bA;
  if (triagA.zE == aA) triagA.zE = bA;
}

// Ignores direction: (0, 2) and (2, 0) are both held by (0, 1, 2).
bool vtp_Mesh::contains(const ets_Int3DVec& triagA, const ets_Int2DVec& edgeA) {
  auto has = [&](int32 iA) {
    return triagA.xE == iA || triagA.yE == iA || triagA.zE == iA;
  };
  return has(edgeA.xE) && has(edgeA.yE);
}

// Turns the triangles until they start at a shared corner and then compares the other two. For (0,
// 1, 2) and (1, 2, 5), the second turns to (5, 1, 2), where the middle corners agree; one joint
// turn gives (1, 2, 0) and (1, 2, 5). Both run from 1 to 2, so the result is false. (0, 1, 2) and
// (0, 2, 3) start alike, and 2 is last in one and second in the other, so they run oppositely and
// the result is true.
bool vtp_Mesh::commonSurface(const ets_Int3DVec& t1A, const ets_Int3DVec& t2A) {
  auto noEdge = [&]() {
    return ert_Error(
        "%s:\ntriangles (%i,%i,%i) and (%i,%i,%i) have no common edge",
        "bool vtp_Mesh::commonSurface( const ets_Int3DVec& t1A, const "
        "ets_Int3DVec& t2A )",
        t1A.xE, t1A.yE, t1A.zE, t2A.xE, t2A.yE, t2A.zE);
  };
  ets_Int3DVec t1 = t1A, t2 = t2A;
  int32 turns = 0;
  while (!(t2.xE == t1.xE || t2.yE == t1.yE)) {
    // Three turns bring t2 back to its start. Triangles with a common edge share at least one of
    // t1's first two corners, so they match before that.
    if (++turns > 3) throw noEdge();
    t2 = rotated(t2);
  }
  // Both turned until their first corners agree.
  for (int32 k = 0; k < 3 && t1.xE != t2.xE; ++k) {
    t1 = rotated(t1);
    t2 = rotated(t2);
  }
  if (t1.xE != t2.xE) throw noEdge();
  if (t1.yE == t2.yE || t1.zE == t2.zE) return false;
  if (t1.zE == t2.yE || t2.zE == t1.yE) return true;
  throw noEdge();
}

int32 vtp_Mesh::triagIdx(const ets_Int2DVec& edgeA, bool forwardA) const {
  const int32 n = triagArrE.size();
  for (int32 k = 0; k < n; ++k) {
    const int32 t = forwardA ? k : n - 1 - k;
    if (contains(triagArrE[t], edgeA)) return t;
  }
  return -1;
}

// The first and the last holder are the same triangle, or both searches give -1. An edge that no
// triangle holds therefore counts as outside too.
bool vtp_Mesh::outside(const ets_Int2DVec& edgeA) const {
  return triagIdx(edgeA, true) == triagIdx(edgeA, false);
}

// The node is appended even when no triangle holds the edge. posA is taken by value, so a caller
// may pass an element of posArrE although that array grows here.
void vtp_Mesh::splitEdge(const ets_Int2DVec& edgeA, ets_Float3DVec posA,
                         int32 idA) {
  const int32 n = appendNode(posA, idA);
  const int32 count = triagArrE.size();
  for (int32 k = 0; k < count; ++k) {
    if (!contains(triagArrE[k], edgeA)) continue;
    // The slot is added before the references below are taken, because growing the array may move
    // its elements. Each half gets the new node in place of one end of the edge, which keeps the
    // winding: splitting (0, 2) with new node 4 turns (0, 1, 2) into (4, 1, 2) and the copy (0, 1,
    // 4).
    const int32 c = addTriag();
    triagArrE[c] = triagArrE[k];
    ets_Int3DVec& t = triagArrE[k];
    // The first corner equal to u (then v) only.
    if (t.xE == edgeA.xE) t.xE = n;
    else if (t.yE == edgeA.xE) t.yE = n;
    else if (t.zE == edgeA.xE) t.zE = n;
    ets_Int3DVec& copy = triagArrE[c];
    if (copy.xE == edgeA.yE) copy.xE = n;
    else if (copy.yE == edgeA.yE) copy.yE = n;
    else if (copy.zE == edgeA.yE) copy.zE = n;
  }
}

void vtp_Mesh::splitTriag(int32 triagA, const ets_Float3DVec& posA, int32 idA) {
  const int32 n = appendNode(posA, idA);
  // A copy, since the triangle's own slot is overwritten with the first part. Each part has one
  // corner replaced by n, so all three keep the winding.
  const ets_Int3DVec t = triagArrE[triagA];
  const int32 c1 = addTriag(), c2 = addTriag();
  triagArrE[triagA] = ets_Int3DVec(n, t.yE, t.zE);
  triagArrE[c1] = ets_Int3DVec(t.xE, n, t.zE);
  triagArrE[c2] = ets_Int3DVec(t.xE, t.yE, n);
}

// The point only selects a place: the new node goes to the centroid or an edge midpoint of the
// nearest triangle, whichever is closest, and not to pA itself. The strict comparisons settle ties
// for the centroid first, then for e0, e1 and e2 in that order. Splitting an edge also splits the
// neighbour across it, so no node is left hanging on an unsplit edge.
bool vtp_Mesh::addNode(const ets_Float2DVec& pA) {
  const int32 t = nearestTriagIndex(pA);
  if (t < 0) return false;
  const ets_Int3DVec tri = triagArrE[t];
  const ets_Int2DVec e0(tri.xE, tri.yE), e1(tri.yE, tri.zE), e2(tri.zE, tri.xE);
  const ets_Float3DVec centroid = triangle(t).center();
  const float d0 = dist2XY(centroid, pA);
  const float d1 = dist2XY(edgeCenter(e0), pA);
  const float d2 = dist2XY(edgeCenter(e1), pA);
  const float d3 = dist2XY(edgeCenter(e2), pA);
  if (d3 < std::min(std::min(d0, d1), d2)) {
    splitEdge(e2, edgeCenter(e2), -1);
  } else if (d2 < std::min(d0, d1)) {
    splitEdge(e1, edgeCenter(e1), -1);
  } else if (d1 < d0) {
    splitEdge(e0, edgeCenter(e0), -1);
  } else {
    splitTriag(t, centroid, -1);
  }
  return true;
}

// Both points are looked up among front-facing triangles, and the first must hit one. If the
// second misses, a new node is made there and joined to a border edge. If both hit, a triangle is
// laid between existing nodes and idA is not used. The checks come before the edits, so false
// leaves the mesh as it was.
bool vtp_Mesh::addTriangle(const ets_Float2DVec& p1A, const ets_Float2DVec& p2A,
                           int32 idA) {
  const int32 t1 = insideTriagIndex(p1A);
  if (t1 < 0) return false;
  const int32 t2 = insideTriagIndex(p2A);
  if (t2 < 0) {
    // Extend the border of t1 towards p2.
    const ets_Int3DVec tri = triagArrE[t1];
    const ets_Float3DVec s = triangle(t1).surfaceVec();
    const ets_Float3DVec f = posArrE[tri.xE];
    if (s.zE == 0) return false;
    const ets_Int2DVec p(p1A);
    const ets_Int2DVec d(ets_Float2DVec(p2A.xE - p1A.xE, p2A.yE - p1A.yE));
    // Wide arithmetic: positions read from a stream may be far outside
    // the int32 range once truncated.
    const double nx = d.yE, ny = -double(d.xE);
    const int32 a = tri.xE, b = tri.yE, c = tri.zE;
    const ets_Int2DVec edges[3] = {ets_Int2DVec(a, b), ets_Int2DVec(b, c),
                                   ets_Int2DVec(c, a)};
    const int32 n = size();
    // Each candidate runs along its edge against the direction of t1, so the new triangle faces
    // the same way as t1. n is the index that appendNode will hand out below.
    const ets_Int3DVec made[3] = {ets_Int3DVec(b, a, n), ets_Int3DVec(n, c, b),
                                  ets_Int3DVec(c, n, a)};
    for (int32 k = 0; k < 3; ++k) {
      const ets_Float3DVec& q = posArrE[edges[k].xE];
      const ets_Float3DVec& r = posArrE[edges[k].yE];
      const ets_Int2DVec qi(ets_Float2DVec(q.xE, q.yE));
      // sk and vk are the offsets of p1 and r from q, measured across the line from p1 to p2. The
      // edge meets that line when sk / vk lies between 0 and 1. From (8, 4) to (16, 4), the edge
      // from (10, 0) to (10, 10) gives -32 and -80, so it is met at 0.4 of its length.
      const double sk = (double(p.xE) - qi.xE) * nx + (double(p.yE) - qi.yE) * ny;
      const float vk = (r.xE - q.xE) * float(nx) + (r.yE - q.yE) * float(ny);
      const bool crossed = sk * vk > 0 && std::fabs(sk) < std::fabs(vk);
      if (!crossed || !outside(edges[k])) continue;
      // The height at which p2 lies in the plane of t1, so the extension continues that triangle
      // flat.
      const float z =
          f.zE + (s.xE * (f.xE - p2A.xE) + s.yE * (f.yE - p2A.yE)) / s.zE;
      triagArrE[addTriag()] = made[k];
      appendNode(ets_Float3DVec(p2A.xE, p2A.yE, z), idA);
      return true;
    }
    return false;
  }
  // Close the gap between t1 and t2 at their one shared corner.
  const ets_Int3DVec a = triagArrE[t1], b = triagArrE[t2];
  int32 shared = 0, r = -1;
  for (int32 k = 0; k < 3; ++k) {
    const int32 v = corner(a, k);
    if (v == b.xE || v == b.yE || v == b.zE) {
      ++shared;
      r = v;
    }
  }
  // No shared corner leaves nothing to join; two mean the triangles already meet along an edge,
  // and three that both points hit the same one.
  if (shared != 1) return false;
  // Finds the corner of tA whose edge to r is on the border. If both edges at r are, the later
  // corner wins; -1 means there is none.
  auto borderCorner = [&](const ets_Int3DVec& tA) {
    int32 found = -1;
    for (int32 k = 0; k < 3; ++k) {
      const int32 v = corner(tA, k);
      if (v != r && outside(ets_Int2DVec(v, r))) found = v;
    }
    return found;
  };
  const int32 x1 = borderCorner(a);
  if (x1 < 0) return false;
  const int32 w = borderCorner(b);
  if (w < 0 || w == x1) return false;
  ets_Int3DVec candidate(r, x1, w);
  // commonSurface is true when the shared edge is run in opposite directions, which gives equal
  // facing. The first order that suits a must also suit b, otherwise nothing is added.
  if (!commonSurface(a, candidate)) candidate = ets_Int3DVec(r, w, x1);
  if (!commonSurface(b, candidate)) return false;
  triagArrE[addTriag()] = candidate;
  return true;
}

bool vtp_Mesh::removeNode(int32 indexA) {
  if (indexA < 0 || indexA >= size()) return false;
  int32 count = triagArrE.size();
  for (int32 t = 0; t < count;) {
    const ets_Int3DVec& tri = triagArrE[t];
    if (tri.xE == indexA || tri.yE == indexA || tri.zE == indexA) {
      // The last triangle fills the gap and t stays put, so the one moved in is examined next.
      // Triangle order is not preserved.
      triagArrE[t] = triagArrE[count - 1];
      --count;
    } else {
      ++t;
    }
  }
  triagArrE.size(count, true);
  // Mirror entries that named the removed node would name another node
  // (or none) once the last node moves.
  for (int32 i = 0; i < symMapE.size(); ++i) {
    if (symMapE[i] == indexA) symMapE[i] = -1;
  }
  const int32 m = size() - 1;
  posArrE[indexA] = posArrE[m];
  idArrE[indexA] = idArrE[m];
  symMapE[indexA] = symMapE[m];
  posArrE.size(m, true);
  idArrE.size(m, true);
  symMapE.size(m, true);
  // Entries for the old last index follow the node to its new place. This has to come after the
  // clearing above, which would otherwise wipe them as well.
  symMapE.replace(m, indexA);
  for (int32 t = 0; t < triagArrE.size(); ++t) replace(triagArrE[t], m, indexA);
  return true;
}

void vtp_Mesh::setSymmetric(int32 iA, int32 jA) {
  const int32 n = size();
  auto valid = [n](int32 vA) { return vA >= -1 && vA < n; };
  if (!valid(iA) || !valid(jA)) return;
  if (iA >= 0 && jA >= 0) {
    symMapE[iA] = jA;
    symMapE[jA] = iA;
    return;
  }
  const int32 k = iA >= 0 ? iA : jA;
  if (k < 0) return;
  // The partner is found by searching for the entry that names k, not through k's own entry, so
  // that one can be cleared first. A node mapped to itself is finished at this point.
  symMapE[k] = -1;
  const int32 partner = symMapE.firstIndexEqual(k);
  if (partner < symMapE.size()) symMapE[partner] = -1;
}

// Sorts the half-open range [firstA, endA). Taking the middle element as pivot keeps input that is
// already sorted from splitting lopsidedly. The part before the pivot is sorted by recursion, the
// part after it by the next round of the loop; elements equal to the pivot end up after it.
void vtp_Mesh::quickSort(ets_Int2DVecArr& edgesA, int32 firstA, int32 endA) {
  while (endA - firstA > 1) {
    const int32 mid = (firstA + endA) / 2;
    std::swap(edgesA[firstA], edgesA[mid]);
    // The pivot walks right past every smaller element; the others go to
    // the back.
    int32 pivot = firstA, back = endA;
    while (pivot + 1 < back) {
      if (less(edgesA[pivot + 1], edgesA[pivot])) {
        std::swap(edgesA[pivot], edgesA[pivot + 1]);
        ++pivot;
      } else {
        --back;
        std::swap(edgesA[pivot + 1], edgesA[back]);
      }
    }
    if (pivot - firstA > 1) quickSort(edgesA, firstA, pivot);
    firstA = pivot + 1;
  }
}

// Needs edges sorted by quickSort. It builds the index from its highest power of two downwards and
// ends at the last entry not greater than edgeA, so among equal edges the last is returned. For 7
// entries k starts at 2 and the steps are 4, 2 and 1.
int32 vtp_Mesh::getIndex(const ets_Int2DVecArr& edgesA,
                         const ets_Int2DVec& edgeA) {
  const char* signature =
      "int32 vtp_Mesh::getIndex( const ets_Int2DVecArr& edgeArrA, const "
      "ets_Int2DVec& edgeA )";
  const int32 n = edgesA.size();
  if (n == 0) throw ert_Error("%s:\nedge array is empty.", signature);
  int32 k = 0;
  while ((int64(1) << (k + 1)) < n) ++k;
  int32 index = 0;
  for (; k >= 0; --k) {
    const int32 next = index + (1 << k);
    if (next < n && !less(edgeA, edgesA[next])) index = next;
  }
  // The search also stops at some index when the edge is absent, and at 0 when it sorts before
  // everything, so the hit must be confirmed.
  if (!(edgesA[index] == edgeA)) {
    throw ert_Error("%s:\nedge (%i, %i) not found.", signature, edgeA.xE,
                    edgeA.yE);
  }
  return index;
}

// ---- Stored form

void vtp_Mesh::checkArrays(esm_InStream& inA, const vtp_Mesh& meshA) {
  // The lengths are compared first because the loops below index symMapE and judge corners by this
  // one count.
  const int32 n = meshA.posArrE.size();
  if (meshA.idArrE.size() != n || meshA.symMapE.size() != n) {
    inA.parseError("vtp_Mesh: %i positions, %i ids and %i mirror entries", n,
                   meshA.idArrE.size(), meshA.symMapE.size());
  }
  for (int32 i = 0; i < n; ++i) {
    if (meshA.symMapE[i] < -1 || meshA.symMapE[i] >= n) {
      inA.parseError("vtp_Mesh: mirror entry %i of node %i outside the mesh",
                     meshA.symMapE[i], i);
    }
  }
  for (int32 t = 0; t < meshA.triagArrE.size(); ++t) {
    const ets_Int3DVec& tri = meshA.triagArrE[t];
    for (int32 k = 0; k < 3; ++k) {
      if (corner(tri, k) < 0 || corner(tri, k) >= n) {
        inA.parseError("vtp_Mesh: triangle %i names node %i of %i", t,
                       corner(tri, k), n);
      }
    }
  }
}

esm_OutStream& vtp_Mesh::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kMeshVersionG, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "pos arr =       ", posArrE);
  esm_writeAligned(outA, "id arr =        ", idArrE);
  esm_writeAligned(outA, "sym map =       ", symMapE);
  esm_writeAligned(outA, "triag arr =     ", triagArrE);
  esm_writeAligned(outA, "principal alt = ", principalAltE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vtp_Mesh::readData(esm_InStream& inA) {
  ebs_version(inA, ebs_classOf<vtp_MESH_ID>(), kMeshVersionG, true);
  vtp_Mesh read;
  // Starting from the current mesh means that a key absent from the block keeps its present value.
  read.assignMesh(*this);
  esm_readKeyedBlock(inA, {esm_key("pos arr", read.posArrE),
                           esm_key("id arr", read.idArrE),
                           esm_key("sym map", read.symMapE),
                           esm_key("triag arr", read.triagArrE),
                           esm_key("principal alt", read.principalAltE)});
  // Has to precede the assignment: an error raised here leaves this mesh unchanged.
  checkArrays(inA, read);
  assignMesh(read);
  return inA;
}
