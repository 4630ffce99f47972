/*
 * Implements ordered 2D and 3D point sets: growth by appending, grids and spheres, transforms,
 * measures, the convex hull and the stored form. The shared template does the work on the point
 * array, and the two concrete clusters wrap it with their own signatures, conversions and stream
 * layout. Resizing goes through the virtual size(n), which can replace the storage and zero the
 * points, so code that still needs old points copies them first. Index, length and grid checks run
 * before the first change, so a refused call leaves the points as they were. Reading likewise
 * collects the points in a vector before they replace the old ones.
 */
#include "Kernel/common/src/Geometry/Cluster.h"

#include <cfloat>
#include <cmath>

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/VecList.h"

namespace {

// Written by both writeData methods and handed to the version check when a cluster is read.
const int32 kClusterVersionG = 100;
// The largest int32, held as int64 so that sums and products of counts are compared with it in 64
// bits.
const int64 kMaxPointsG = 0x7fffffff;

// A pixel coordinate: the value rounded to the nearest integer plus the
// offset, in double precision; what lies outside int32 (or is not a number)
// gives int32's smallest value rather than undefined behaviour.
int32 clusterPixel(float valueA, int32 offsetA) {
  // Halves go up, not away from zero: with offset 0, 2.5 gives 3 and -2.5 gives -2.
  return ebs_truncToInt32(std::floor(static_cast<double>(valueA) + 0.5) +
                          offsetA);
}

}  // namespace

// ---- ege_ClusterT

template <class V, class Self, uint32 IdA, class ObjBaseA>
bool ege_ClusterT<V, Self, IdA, ObjBaseA>::operator==(
    const ebs_Object& objectA) const {
  if (!ObjBaseA::operator==(objectA)) return false;
  const Self* other = dynamic_cast<const Self*>(&objectA);
  // The counts must match before the loop, which indexes both arrays by the same i.
  if (other == nullptr || other->sizeE != sizeE) return false;
  for (int32 i = 0; i < sizeE; ++i) {
    if (!(arrPtrE[i] == other->arrPtrE[i])) return false;
  }
  return true;
}

// Throws before the caller writes anything. The message shows the valid range, which for an empty
// cluster reads [0, -1].
template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::checkIndex(
    int32 iA, int32 sizeA, const char* signatureA) const {
  if (iA < 0 || iA >= sizeA) {
    const char* name = ebs_classOf<IdA>().nameE;
    throw ert_RangeError("void %s::%s: index %i is outside [0, %i]", name,
                         signatureA, iA, sizeA - 1);
  }
}

// The clone has to come first, because sizing up can lose the points. Growing 4 points to capacity
// 8 sizes to 8, which makes the storage, then back to 4, which lowers the count but keeps the 8
// places as long as shrinkE is off; the clone's 4 points are then assigned back.
template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::grow(int32 capacityA) {
  ebs_ObjectPtr keep = this->clone();
  int32 n = sizeE;
  size(capacityA);
  size(n);
  // The cast selects the virtual assignment from ebs_Object, so the override of the object's real
  // class restores its data.
  static_cast<ebs_Object&>(*this) = *keep;
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::add(const V& vA) {
  const V value = vA;  // vA may be one of the points
  // With the exact-size flag set, the sizing below would make the storage
  // anew and drop the points; appending keeps them.
  this->shrinkE = false;
  int32 n = sizeE;
  if (this->allocatedSizeE == n) {
    // Capacity runs 1, 2, 4, 8 and so on, which keeps the number of clones small over many
    // appends. Above half the limit, doubling would overflow int32 (1073741824 would become
    // 2147483648), so the capacity goes straight to the limit.
    grow(n == 0 ? 1 : (n > kMaxPointsG / 2 ? kMaxPointsG : 2 * n));
  }
  // There is room by now, so this raises the count without touching the points already held.
  size(n + 1);
  arrPtrE[n] = value;
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::add(const Self& clusterA) {
  const Arr* source = &clusterA;
  Arr own;
  // A self-append reads from a separate copy, so growing and filling this storage cannot disturb
  // the points still to be read.
  if (static_cast<const Arr*>(this) == source) {
    own = clusterA;
    source = &own;
  }
  const int32 count = source->sizeE;
  // Added in 64 bits: two clusters of 1500000000 points would overflow an int32 sum before the
  // limit could be tested.
  const int64 total = static_cast<int64>(sizeE) + count;
  if (total > kMaxPointsG) {
    throw ert_RangeError("void %s::add( const %s& clusterA ): %lli points do "
                         "not fit into a cluster",
                         ebs_classOf<IdA>().nameE, ebs_classOf<IdA>().nameE,
                         static_cast<long long>(total));
  }
  this->shrinkE = false;
  // Reserving the whole total here means that the add calls below do not find the storage full and
  // do not clone again.
  if (this->allocatedSizeE < total) grow(static_cast<int32>(total));
  // Each point goes through the virtual add(point), so a derived cluster's override sees it.
  for (int32 i = 0; i < count; ++i) add(source->arrPtrE[i]);
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::copyElement(int32 iA,
                                                       const Self& otherA,
                                                       int32 jA) {
  checkIndex(iA, sizeE, "copyElement( int32 iA, ... )");
  checkIndex(jA, otherA.sizeE, "copyElement( ..., int32 jA )");
  arrPtrE[iA] = otherA.arrPtrE[jA];
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::vec(int32 iA, const V& vA) {
  checkIndex(iA, sizeE, "vec( int32 iA, ... )");
  arrPtrE[iA] = vA;
}

// Counts a grid's points without overflow. The callers pass int32 counts, so the product of two
// fits int64, and the third factor is tested by division. For 2048 x 2048 x 512, 4194304 exceeds
// 2147483647 / 512 = 4194303, so the grid is refused; with 511 layers it passes. A zero count
// skips the division and gives a grid of 0 points.
template <class V, class Self, uint32 IdA, class ObjBaseA>
int32 ege_ClusterT<V, Self, IdA, ObjBaseA>::gridSize(int64 nxA, int64 nyA,
                                                     int64 nzA) {
  if (nxA < 0 || nyA < 0 || nzA < 0 ||
      (nxA > 0 && nyA > 0 && nzA > 0 && nxA * nyA > kMaxPointsG / nzA) ||
      nxA * nyA * nzA > kMaxPointsG) {
    throw ert_RangeError("%s& %s::create(): a grid of %lli x %lli x %lli "
                         "points does not fit into a cluster",
                         ebs_classOf<IdA>().nameE, ebs_classOf<IdA>().nameE,
                         static_cast<long long>(nxA),
                         static_cast<long long>(nyA),
                         static_cast<long long>(nzA));
  }
  return static_cast<int32>(nxA * nyA * nzA);
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::writePoints(
    esm_OutStream& outA) const {
  // The count goes first because readPoints needs it to know how many points follow.
  esm_writeField(outA, "size", sizeE);
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].write(outA);
    if (outA.text()) esm_endl(outA);
  }
}

// Returns the points without touching the cluster, so a read that throws leaves the old points in
// place. takePoints then installs the result.
template <class V, class Self, uint32 IdA, class ObjBaseA>
std::vector<V> ege_ClusterT<V, Self, IdA, ObjBaseA>::readPoints(
    esm_InStream& inA) const {
  int32 count = 0;
  esm_readField(inA, "size", count);
  if (count < 0) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): negative "
                   "point count %i",
                   this->pid().nameE, count);
  }
  return ets_readVecList<V>(inA, this->pid(), count, nullptr, nullptr, "point",
                            nullptr);
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::takePoints(
    const std::vector<V>& pointsA) {
  // The cast relies on the vector coming from readPoints, whose count is an int32.
  size(static_cast<int32>(pointsA.size()));
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = pointsA[i];
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::paintPoints(
    const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  graphicsA.setColor(0, 255, 0);
  for (int32 i = 0; i < sizeE; ++i) {
    graphicsA.drawPoint(clusterPixel(arrPtrE[i].xE, xA),
                        clusterPixel(arrPtrE[i].yE, yA), 2);
  }
}

// The sum starts from V's default value, which is also what an empty cluster returns; the early
// return keeps the division away from a zero count.
template <class V, class Self, uint32 IdA, class ObjBaseA>
V ege_ClusterT<V, Self, IdA, ObjBaseA>::meanPoint() const {
  V sum;
  if (sizeE <= 0) return sum;
  for (int32 i = 0; i < sizeE; ++i) sum += arrPtrE[i];
  // The reciprocal is formed in double and rounded once to float; the sum is multiplied by it
  // instead of being divided, which can differ in the last bits.
  const float f = static_cast<float>(1.0 / sizeE);
  sum *= f;
  return sum;
}

namespace {

// Overloaded on the vector type so that distance2Arr can serve both dimensions. No root is taken:
// differences of 3 and 4 give 25.
float clusterDistance2(const ets_Float2DVec& aA, const ets_Float2DVec& bA) {
  float dx = aA.xE - bA.xE;
  float dy = aA.yE - bA.yE;
  return dy * dy + dx * dx;
}

float clusterDistance2(const ets_Float3DVec& aA, const ets_Float3DVec& bA) {
  float dx = aA.xE - bA.xE;
  float dy = aA.yE - bA.yE;
  float dz = aA.zE - bA.zE;
  return dz * dz + (dy * dy + dx * dx);
}

}  // namespace

// The second operand may be longer, and its surplus is ignored: 5 elements for 3 points pass, 2
// elements throw.
template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::checkLength(
    int32 lengthA, const char* signatureA) const {
  if (lengthA >= sizeE) return;
  throw ert_RangeError("%s::%s: %i elements for %i points",
                       ebs_classOf<IdA>().nameE, signatureA, lengthA, sizeE);
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
bool ege_ClusterT<V, Self, IdA, ObjBaseA>::xyRange(float& x0A, float& y0A,
                                                   float& x1A,
                                                   float& y1A) const {
  if (sizeE <= 0) return false;
  // The bounds start inverted so that the first ordinary point replaces all four; -FLT_MAX is used
  // because FLT_MIN is a small positive number. The four tests are independent, since one point
  // may be both smallest and largest. A NaN coordinate fails both of its comparisons and is
  // skipped.
  x0A = y0A = FLT_MAX;
  x1A = y1A = -FLT_MAX;
  for (int32 i = 0; i < sizeE; ++i) {
    const V& p = arrPtrE[i];
    if (p.xE < x0A) x0A = p.xE;
    if (p.yE < y0A) y0A = p.yE;
    if (p.xE > x1A) x1A = p.xE;
    if (p.yE > y1A) y1A = p.yE;
  }
  return true;
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
float ege_ClusterT<V, Self, IdA, ObjBaseA>::expansion() const {
  if (sizeE < 2) return 0.0f;
  // Taken through self() so that a class overriding center() is measured about its own centre. For
  // (0, 0) and (2, 0) the centre is (1, 0), both squared distances are 1, and the result is 1.
  const V c = self().center();
  float sum = 0.0f;
  for (int32 i = 0; i < sizeE; ++i) {
    sum += static_cast<float>((arrPtrE[i] - c).norm2());
  }
  return std::sqrt(sum / static_cast<float>(sizeE));
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
Self& ege_ClusterT<V, Self, IdA, ObjBaseA>::move(const ert_TmplArr<V>& dA) {
  // Tested before the loop, so a short array cannot leave some points moved and others not.
  checkLength(dA.sizeE, "move( const ert_TmplArr< V >& arrA )");
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] += dA.arrPtrE[i];
  return self();
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
Self& ege_ClusterT<V, Self, IdA, ObjBaseA>::invMove(const ert_TmplArr<V>& dA) {
  checkLength(dA.sizeE, "invMove( const ert_TmplArr< V >& arrA )");
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] -= dA.arrPtrE[i];
  return self();
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
Self& ege_ClusterT<V, Self, IdA, ObjBaseA>::subCluster(
    const Self& srcA, const ebs_IntArr& idxA) {
  // All indices are tested before size() below touches the points. Repeats are allowed: indices 2,
  // 2, 0 give point 2 twice, then point 0.
  for (int32 k = 0; k < idxA.size(); ++k) {
    checkIndex(idxA[k], srcA.sizeE,
               "subCluster( const cluster& srcA, const ebs_IntArr& idxA )");
  }
  // The source may be this cluster: its points are then taken aside first.
  Arr own;
  const Arr* source = &srcA;
  if (source == static_cast<const Arr*>(this)) {
    own = srcA;
    source = &own;
  }
  size(idxA.size());
  for (int32 k = 0; k < sizeE; ++k) arrPtrE[k] = source->arrPtrE[idxA[k]];
  return self();
}

template <class V, class Self, uint32 IdA, class ObjBaseA>
ebs_FloatArr& ege_ClusterT<V, Self, IdA, ObjBaseA>::distance2Arr(
    const Self& otherA, ebs_FloatArr& outA) const {
  checkLength(otherA.sizeE,
              "distance2Arr( const cluster& clusterA, ebs_FloatArr& arrA ) const");
  outA.size(sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) {
    outA[i] = clusterDistance2(arrPtrE[i], otherA.arrPtrE[i]);
  }
  return outA;
}

// Turns one coordinate plane, chosen by two member pointers, so the 2D rotation and the three 3D
// ones share this code. The angle is in radians. A quarter turn about the origin takes (1, 0) to
// about (0, 1).
template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::rotatePair(float V::*aA,
                                                      float V::*bA,
                                                      float angleA, float caA,
                                                      float cbA) {
  float s = 0;
  float c = 0;
  sincosf(angleA, &s, &c);
  const double sd = s;
  const double cd = c;
  for (int32 i = 0; i < sizeE; ++i) {
    V& p = arrPtrE[i];
    // Both offsets are read before either coordinate is stored, because each new coordinate
    // depends on both old ones.
    float da = p.*aA - caA;
    float db = p.*bA - cbA;
    double a = (cd * da + caA) - sd * db;
    double b = cd * db + (sd * da + cbA);
    p.*aA = static_cast<float>(a);
    p.*bA = static_cast<float>(b);
  }
}

// Scales the offset from the centre and adds the centre back: factor 2 about (1, 1) takes (3, 1)
// to (5, 1).
template <class V, class Self, uint32 IdA, class ObjBaseA>
void ege_ClusterT<V, Self, IdA, ObjBaseA>::scaleAll(float factorA,
                                                    const V& centerA) {
  for (int32 i = 0; i < sizeE; ++i) {
    V d = arrPtrE[i] - centerA;
    d *= factorA;
    arrPtrE[i] = d + centerA;
  }
}

ets_FloatPolygon ege_giftWrap(const ets_Float2DVec* pointsA, int32 nA,
                              bool skipCoincidentA) {
  ets_FloatPolygon hull;
  if (nA <= 0) return hull;
  int32 start = 0;
  // Starting at 0 and scanning down with a strict comparison produces the tie rule: point 0 keeps
  // a tie, otherwise the first of the tied points met, the one of highest index, wins.
  for (int32 i = nA - 1; i >= 1; --i) {
    if (pointsA[i].yE < pointsA[start].yE) start = i;
  }
  ets_Float2DVec direction(1, 0);
  std::vector<int32> chain;
  // Marks indices already visited. Each pass either adds an unmarked index or returns, so the
  // outer loop ends after at most nA passes.
  std::vector<bool> inChain(nA, false);
  int32 current = start;
  for (;;) {
    chain.push_back(current);
    inChain[current] = true;
    int32 next = current;
    // With a strict test against -1, a point straight behind is not chosen, nor is one whose
    // cosine is NaN. For (0, 0) and (1, 0) the walk goes from the first to the second, finds
    // nothing there, and next stays current, which ends the chain with a hull of one point.
    float best = -1.0f;
    ets_Float2DVec chosen = direction;
    for (int32 j = nA - 1; j >= 0; --j) {
      if (j == current) continue;
      ets_Float2DVec u = pointsA[j] - pointsA[current];
      if (skipCoincidentA && u.xE == 0 && u.yE == 0) continue;
      u.normalize();
      float cosine = direction * u;
      if (cosine > best) {
        best = cosine;
        next = j;
        chosen = u;
      }
    }
    // The edge just walked becomes the reference for the next turn, so each step takes the
    // smallest turn from the previous edge.
    direction = chosen;
    if (inChain[next]) {
      // Searches back to where next was first visited; the mark guarantees that it is found.
      // Points before it were only the way in and are dropped: with chain 4, 1, 3 and next = 1,
      // from stops at 2 and the hull gets points 1 and 3.
      size_t from = chain.size();
      while (chain[from - 1] != next) --from;
      hull.size(static_cast<int32>(chain.size() - from + 1), false);
      for (size_t k = from - 1; k < chain.size(); ++k) {
        hull[static_cast<int32>(k - from + 1)] = pointsA[chain[k]];
      }
      return hull;
    }
    current = next;
  }
}

// The template bodies are in this source file, so a further cluster type needs its own
// instantiation here, and new out-of-line members must be defined above these lines.
template class ege_ClusterT<ets_Float2DVec, ege_Cluster2D, ege_CLUSTER2D_ID,
                            ege_Object2D>;
template class ege_ClusterT<ets_Float3DVec, ege_Cluster3D, ege_CLUSTER3D_ID,
                            ege_Object3D>;

// ---- ege_Cluster2D

ege_Cluster2D& ege_Cluster2D::operator=(const ege_Cluster2D& clusterA) {
  if (this == &clusterA) return *this;
  // The base part and the points are copied separately; assignPoints uses the virtual size(n)
  // first.
  ege_Object2D::operator=(clusterA);
  assignPoints(clusterA);
  return *this;
}

ege_Cluster2D& ege_Cluster2D::operator=(const ege_Cluster3D& clusterA) {
  // Replaces the points alone; nothing is copied from the source's object part.
  convertFrom(clusterA, [](const ets_Float3DVec& v) { return v.xy(); });
  return *this;
}

ege_Cluster2D& ege_Cluster2D::operator=(const ets_Float2DVecArr& arrA) {
  assignPoints(arrA);
  return *this;
}

ebs_Object& ege_Cluster2D::operator=(const ebs_Object& objectA) {
  // The cluster's own dimension is tried first, so a 2D source is copied without a conversion.
  if (auto* c = as<ege_Cluster2D>(objectA, ege_CLUSTER2D_ID)) {
    return operator=(*c);
  }
  if (auto* c = as<ege_Cluster3D>(objectA, ege_CLUSTER3D_ID)) {
    return operator=(*c);
  }
  // This call must not return, as no value is returned after it.
  cannotConvert(objectA, true);
}

ege_Cluster2D& ege_Cluster2D::create(float x0A, float y0A, int32 nxA,
                                     int32 nyA, float dxA, float dyA) {
  // Counted before free(), so a refused grid leaves the present points alone.
  int32 n = gridSize(nxA, nyA, 1);
  free();
  size(n);
  for (int32 r = 0; r < nyA; ++r) {
    for (int32 c = 0; c < nxA; ++c) {
      // Positions are computed from the indices rather than by repeated addition, so rounding
      // errors do not build up along a row. With nxA = 3, row 1 and column 2 give index 5.
      arrPtrE[r * nxA + c] = ets_Float2DVec(static_cast<float>(c) * dxA + x0A,
                                            static_cast<float>(r) * dyA + y0A);
    }
  }
  return *this;
}

ege_Cluster2D& ege_Cluster2D::create(int32 nxA, int32 nyA,
                                     const ets_FloatRect& rectA) {
  const ets_Float2DVec& lo = rectA.vecMinE;
  const ets_Float2DVec& hi = rectA.vecMaxE;
  // n points leave n - 1 gaps: a width of 10 with 3 columns gives steps of 5. A single column gets
  // step 0 and sits on the minimum edge, which also avoids dividing by zero.
  float dx = nxA >= 2 ? (hi.xE - lo.xE) / static_cast<float>(nxA - 1) : 0.0f;
  float dy = nyA >= 2 ? (hi.yE - lo.yE) / static_cast<float>(nyA - 1) : 0.0f;
  return create(lo.xE, lo.yE, nxA, nyA, dx, dy);
}

ege_Cluster2D& ege_Cluster2D::create(float x0A, float y0A, int32 nxA,
                                     int32 nyA, float dA) {
  return create(x0A, y0A, nxA, nyA, dA, dA);
}

ege_Cluster2D& ege_Cluster2D::move(const ets_Float2DVec& vecA) {
  // A vector along one axis moves that coordinate alone.
  bool onlyX = vecA.xE != 0 && vecA.yE == 0;
  bool onlyY = vecA.xE == 0 && vecA.yE != 0;
  // For a zero vector or an oblique one both flags are false, and both coordinates are added.
  for (int32 i = 0; i < sizeE; ++i) {
    if (!onlyY) arrPtrE[i].xE += vecA.xE;
    if (!onlyX) arrPtrE[i].yE += vecA.yE;
  }
  return *this;
}

ege_Cluster2D& ege_Cluster2D::scale(float factorA,
                                    const ets_Float2DVec& centerA) {
  scaleAll(factorA, centerA);
  return *this;
}

ege_Cluster2D& ege_Cluster2D::rotate(float angleA,
                                     const ets_Float2DVec& centerA) {
  rotatePair(&ets_Float2DVec::xE, &ets_Float2DVec::yE, angleA, centerA.xE,
             centerA.yE);
  return *this;
}

// The sums are not divided by the number of points: (0, 0) and (2, 0) give sxx = 2 and zeros
// elsewhere. An empty cluster gives a zero matrix.
ets_Float2DMat ege_Cluster2D::covMat() const {
  const ets_Float2DVec c = center();
  float sxx = 0, sxy = 0, syy = 0;
  for (int32 i = 0; i < sizeE; ++i) {
    float dx = arrPtrE[i].xE - c.xE;
    float dy = arrPtrE[i].yE - c.yE;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  return ets_Float2DMat(sxx, sxy, sxy, syy);
}

ets_FloatRect ege_Cluster2D::boundingBox() const {
  float x0, y0, x1, y1;
  // On false the four bounds are unset, so they must not be read.
  if (!xyRange(x0, y0, x1, y1)) return ets_FloatRect(0, 0, 0, 0);
  return ets_FloatRect(x0, y0, x1, y1);
}

ets_FloatPolygon ege_Cluster2D::boundingPolygon() const {
  return ege_giftWrap(arrPtrE, sizeE, false);
}

ebs_IntArr& ege_Cluster2D::indexArrInside(const ets_FloatRect& rectA,
                                          ebs_IntArr& outA) const {
  return selectIndices(
      outA, [&rectA](const ets_Float2DVec& p) { return rectA.contains(p); });
}

// Negates the test used by indexArrInside, so each index falls in exactly one of the two lists.
ebs_IntArr& ege_Cluster2D::indexArrOutside(const ets_FloatRect& rectA,
                                           ebs_IntArr& outA) const {
  return selectIndices(
      outA, [&rectA](const ets_Float2DVec& p) { return !rectA.contains(p); });
}

namespace {

// Returns the argument itself as a cluster, not a copy. The first letter of signatureA picks the
// parameter names in the message, tgt for rescale and src for invRescale, so the names passed in
// matter.
const ege_Cluster2D& rescaleSource(const ege_Object2D& objectA,
                                   const char* signatureA) {
  const ege_Cluster2D* source =
      objectA.is(ege_CLUSTER2D_ID)
          ? dynamic_cast<const ege_Cluster2D*>(&objectA)
          : nullptr;
  if (source == nullptr) {
    throw ert_Error("ege_Cluster2D::%s( const ege_Object2D& object2DA, const "
                    "ets_FloatRect& sectionA, int32 %sWidthA, int32 "
                    "%sHeightA ): object2DA '%s' is not an ege_Cluster2D ",
                    signatureA, signatureA[0] == 'r' ? "tgt" : "src",
                    signatureA[0] == 'r' ? "tgt" : "src",
                    objectA.pid().nameE);
  }
  return *source;
}

}  // namespace

// Maps the section onto a target whose origin is (0, 0). With section (10, 20) to (30, 60) and
// target 100 x 200, both factors are 5 and (20, 30) becomes (50, 50). The section needs a nonzero
// width and height, as both are divisors.
ege_Cluster2D& ege_Cluster2D::rescale(const ege_Object2D& object2DA,
                                      const ets_FloatRect& sectionA,
                                      float tgtWidthA, float tgtHeightA) {
  const ege_Cluster2D& source = rescaleSource(object2DA, "rescale");
  const ets_Float2DVec& lo = sectionA.vecMinE;
  const ets_Float2DVec& hi = sectionA.vecMaxE;
  float sx = tgtWidthA / (hi.xE - lo.xE);
  float sy = tgtHeightA / (hi.yE - lo.yE);
  size(source.sizeE);
  for (int32 i = 0; i < sizeE; ++i) {
    const ets_Float2DVec& s = source.arrPtrE[i];
    arrPtrE[i] = ets_Float2DVec((s.xE - lo.xE) * sx, (s.yE - lo.yE) * sy);
  }
  return *this;
}

// Undoes rescale for the same section and size: in that example both factors are 0.2, and (50, 50)
// returns to (20, 30). Here the source width and height are the divisors.
ege_Cluster2D& ege_Cluster2D::invRescale(const ege_Object2D& object2DA,
                                         const ets_FloatRect& sectionA,
                                         float srcWidthA, float srcHeightA) {
  const ege_Cluster2D& source = rescaleSource(object2DA, "invRescale");
  const ets_Float2DVec& lo = sectionA.vecMinE;
  const ets_Float2DVec& hi = sectionA.vecMaxE;
  float fx = (hi.xE - lo.xE) / srcWidthA;
  float fy = (hi.yE - lo.yE) / srcHeightA;
  size(source.sizeE);
  for (int32 i = 0; i < sizeE; ++i) {
    const ets_Float2DVec& s = source.arrPtrE[i];
    arrPtrE[i] = ets_Float2DVec(s.xE * fx + lo.xE, s.yE * fy + lo.yE);
  }
  return *this;
}

ege_Cluster2D& ege_Cluster2D::transform(const ets_VectorMap2D& mapA) {
  // mapAll passes the same point as input and output, so a map must have read what it needs before
  // it writes.
  mapAll(mapA);
  return *this;
}

esm_OutStream& ege_Cluster2D::writeData(esm_OutStream& outA) const {
  // The version goes out as a bare value, without the base class's data or a field label, unlike
  // in the 3D form; readData has to follow the same order.
  ebs_Version(kClusterVersionG).write(outA);
  writePoints(outA);
  return outA;
}

esm_InStream& ege_Cluster2D::readData(esm_InStream& inA) {
  // This temporary is built for its effect: its constructor takes the version from the stream, so
  // it has to come before the points are read.
  ebs_Version(inA, ebs_Version(kClusterVersionG), pid());
  // The points are parsed before free(), so a failure here keeps the old ones.
  std::vector<ets_Float2DVec> points = readPoints(inA);
  free();
  takePoints(points);
  return inA;
}

// ---- ege_Cluster3D

ege_Cluster3D& ege_Cluster3D::operator=(const ege_Cluster3D& clusterA) {
  if (this == &clusterA) return *this;
  ege_Object3D::operator=(clusterA);
  assignPoints(clusterA);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::operator=(const ege_Cluster2D& clusterA) {
  convertFrom(clusterA,
              [](const ets_Float2DVec& v) { return ets_Float3DVec(v); });
  return *this;
}

ege_Cluster3D& ege_Cluster3D::operator=(const ets_Float3DVecArr& arrA) {
  assignPoints(arrA);
  return *this;
}

ebs_Object& ege_Cluster3D::operator=(const ebs_Object& objectA) {
  if (auto* c = as<ege_Cluster3D>(objectA, ege_CLUSTER3D_ID)) {
    return operator=(*c);
  }
  if (auto* c = as<ege_Cluster2D>(objectA, ege_CLUSTER2D_ID)) {
    return operator=(*c);
  }
  cannotConvert(objectA, true);
}

ege_Cluster3D& ege_Cluster3D::create(float x0A, float y0A, float z0A,
                                     int32 nxA, int32 nyA, int32 nzA,
                                     float dxA, float dyA, float dzA) {
  int32 n = gridSize(nxA, nyA, nzA);
  free();
  size(n);
  for (int32 k = 0; k < nzA; ++k) {
    for (int32 j = 0; j < nyA; ++j) {
      for (int32 i = 0; i < nxA; ++i) {
        // With nxA = 4 and nyA = 3, the point i = 1, j = 2, k = 1 lands at (1 * 3 + 2) * 4 + 1 =
        // 21. The index stays within int32 because gridSize accepted the total.
        arrPtrE[(k * nyA + j) * nxA + i] =
            ets_Float3DVec(static_cast<float>(i) * dxA + x0A,
                           static_cast<float>(j) * dyA + y0A,
                           static_cast<float>(k) * dzA + z0A);
      }
    }
  }
  return *this;
}

ege_Cluster3D& ege_Cluster3D::create(float x0A, float y0A, float z0A,
                                     int32 nxA, int32 nyA, int32 nzA,
                                     float dA) {
  return create(x0A, y0A, z0A, nxA, nyA, nzA, dA, dA, dA);
}

ege_Cluster3D& ege_Cluster3D::move(const ets_Float3DVec& vecA) {
  // A vector along one axis moves that coordinate alone.
  int32 nonZero = (vecA.xE != 0) + (vecA.yE != 0) + (vecA.zE != 0);
  for (int32 i = 0; i < sizeE; ++i) {
    // For (0, 0, 5) nonZero is 1 and z alone is touched; for (1, 0, 5) it is 2 and all three
    // additions run, y with 0.
    if (nonZero != 1 || vecA.xE != 0) arrPtrE[i].xE += vecA.xE;
    if (nonZero != 1 || vecA.yE != 0) arrPtrE[i].yE += vecA.yE;
    if (nonZero != 1 || vecA.zE != 0) arrPtrE[i].zE += vecA.zE;
  }
  return *this;
}

ege_Cluster3D& ege_Cluster3D::scale(float factorA,
                                    const ets_Float3DVec& centerA) {
  scaleAll(factorA, centerA);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::transform(const ets_VectorMap3D& mapA) {
  mapAll(mapA);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::moveXY(const ert_TmplArr<ets_Float2DVec>& dA) {
  checkLength(dA.sizeE, "moveXY( const ets_Float2DVecArr& arrA )");
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].xE += dA.arrPtrE[i].xE;
    arrPtrE[i].yE += dA.arrPtrE[i].yE;
  }
  return *this;
}

ege_Cluster3D& ege_Cluster3D::rotateX(float angleA,
                                      const ets_Float3DVec& centerA) {
  rotatePair(&ets_Float3DVec::yE, &ets_Float3DVec::zE, angleA, centerA.yE,
             centerA.zE);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::rotateY(float angleA,
                                      const ets_Float3DVec& centerA) {
  // z is passed before x to keep the cyclic order x, y, z, x; swapping the two would reverse the
  // turn.
  rotatePair(&ets_Float3DVec::zE, &ets_Float3DVec::xE, angleA, centerA.zE,
             centerA.xE);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::rotateZ(float angleA,
                                      const ets_Float3DVec& centerA) {
  rotatePair(&ets_Float3DVec::xE, &ets_Float3DVec::yE, angleA, centerA.xE,
             centerA.yE);
  return *this;
}

void ege_Cluster3D::xy(const ege_Cluster2D& cluster2DA) {
  // Stricter than moveXY, which accepts a longer partner: here the sizes must be equal.
  if (cluster2DA.size() != sizeE) {
    throw ert_Error("void ege_Cluster3D::xy( const ege_Cluster2D& cluster2DA "
                    "): *this and clusterA differ in size (%i vs. %i)",
                    sizeE, cluster2DA.size());
  }
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].xE = cluster2DA.arrPtrE[i].xE;
    arrPtrE[i].yE = cluster2DA.arrPtrE[i].yE;
  }
}

ets_Float3DMat ege_Cluster3D::covMat() const {
  const ets_Float3DVec c = center();
  float sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
  for (int32 i = 0; i < sizeE; ++i) {
    float dx = arrPtrE[i].xE - c.xE;
    float dy = arrPtrE[i].yE - c.yE;
    float dz = arrPtrE[i].zE - c.zE;
    sxx += dx * dx;
    sxy += dx * dy;
    sxz += dx * dz;
    syy += dy * dy;
    syz += dy * dz;
    szz += dz * dz;
  }
  // The matrix is symmetric, so six sums fill nine places.
  return ets_Float3DMat(sxx, sxy, sxz, sxy, syy, syz, sxz, syz, szz);
}

ets_FloatRect ege_Cluster3D::boundingBoxXY() const {
  float x0, y0, x1, y1;
  if (!xyRange(x0, y0, x1, y1)) return ets_FloatRect(0, 0, 0, 0);
  // Truncation can make the box smaller than the true range: x from -1.5 to 2.7 becomes -1 to 2.
  return ets_FloatRect(ets_IntRect(ebs_truncToInt32(x0), ebs_truncToInt32(y0),
                                   ebs_truncToInt32(x1), ebs_truncToInt32(y1)));
}

ebs_IntArr& ege_Cluster3D::indexArrZLarger(float zA, ebs_IntArr& outA) const {
  return selectIndices(outA,
                       [zA](const ets_Float3DVec& p) { return p.zE > zA; });
}

// Walks the latitude down from the pole in steps of eA / rA radians and spreads points evenly on
// each ring. With rA = 1 and dA = eA = 0.5 there are 7 rings of 0, 6, 10, 12, 11, 7 and 1 points,
// 47 in all. Radius 0 is accepted and leaves the cluster empty.
ege_Cluster3D& ege_Cluster3D::createSphere(float rA, float dA, float eA) {
  const char* kSignature =
      "ege_Cluster3D& ege_Cluster3D::createSphere( float rA, float dA, float "
      "eA )";
  // The negated comparisons also refuse NaN, which a plain rA < 0 would let through.
  if (!(rA >= 0) || !(dA > 0) || !(eA > 0)) {
    throw ert_RangeError("%s: radius %g, point distance %g and ring distance "
                         "%g must be positive",
                         kSignature, rA, dA, eA);
  }
  // Refusals come before the cluster changes: a latitude step that single
  // precision cannot take (the latitude would never fall), and more points
  // than a cluster holds (at most pi r / e + 1 rings of at most 2 pi r / d).
  const float a = eA / rA;
  const float pole = static_cast<float>(M_PI / 2);
  // Floats near pi / 2 are about 1.2e-7 apart, so a step of 1e-8 would leave the latitude
  // unchanged and the ring loop below would not end. The pole is the hardest case, since the later
  // latitudes are smaller in size and more finely spaced.
  if (!(pole - a < pole)) {
    throw ert_RangeError("%s: ring distance %g is too small for radius %g",
                         kSignature, eA, rA);
  }
  const double kPi = M_PI;
  const double bound =
      (kPi * rA / eA + 1) * std::floor(2 * kPi * static_cast<double>(rA) / dA);
  // Written as a negation so that an infinite or NaN bound is refused too. The bound is generous:
  // the 47-point example above has a bound of about 87.
  if (!(bound < 2147483648.0)) {
    throw ert_RangeError("%s: a sphere of up to %g points does not fit into "
                         "a cluster",
                         kSignature, bound);
  }
  size(0);
  for (float phi = pole; static_cast<double>(phi) > -kPi / 2; phi -= a) {
    float s = 0;
    float c = 0;
    sincosf(phi, &s, &c);
    const float rho = c * rA;
    const double count = (static_cast<double>(rho) + rho) * kPi / dA;
    // Dropping the fraction keeps neighbours at least about dA apart along the ring: 6.02 gives 6
    // points. Near a pole the count is below 1, possibly slightly negative, and the ring stays
    // empty.
    const int32 m = count >= 1 ? static_cast<int32>(count) : 0;
    const float step = m > 0 ? static_cast<float>(2 * kPi / m) : 0.0f;
    float theta = 0;
    for (int32 k = 0; k < m; ++k) {
      add(ets_Float3DVec(std::cos(theta) * rho, s * rA, std::sin(theta) * rho));
      theta += step;
    }
  }
  return *this;
}

esm_OutStream& ege_Cluster3D::writeData(esm_OutStream& outA) const {
  // The base class's data comes first, then the labelled version, then the points; readData takes
  // them in the same order.
  ege_Object3D::writeData(outA);
  esm_writeField(outA, "version nr. of ege_Cluster3D",
                 ebs_Version(kClusterVersionG));
  writePoints(outA);
  return outA;
}

esm_InStream& ege_Cluster3D::readData(esm_InStream& inA) {
  ege_Object3D::readData(inA);
  ebs_Version stored;
  esm_readField(inA, "version nr. of ege_Cluster3D", stored);
  // The version is checked before the point list is read, so a refused version leaves the points
  // unchanged.
  ebs_Version(kClusterVersionG).checkNewer(stored, pid());
  takePoints(readPoints(inA));
  return inA;
}
