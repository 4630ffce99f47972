#ifndef KERNEL_COMMON_SRC_GEOMETRY_CLUSTER_H_
#define KERNEL_COMMON_SRC_GEOMETRY_CLUSTER_H_

#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Geometry/Object.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Polygon.h"
#include "Kernel/common/src/Tensor/SmallMat.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"

// Ordered point sets in the plane (ege_Cluster2D) and in space
// (ege_Cluster3D). A cluster is its array of points: point i of one cluster
// corresponds to point i of another. Copies are deep.
//
// What both share lives in ege_ClusterT: the storage operations, which a
// derived cluster (one that keeps more per point) sees through the virtual
// size(n), add(point), the typed assignment and clone(); comparison with the
// vectors' tolerance; the point list of the stored form; drawing.
//
// Stored form: the class header, the version(s), then text "size = n" and
// one point a line ("( 1, 2 )"), binary the int32 count and the components.
// The list is read whole before the cluster changes; a negative count, or
// one that the rest of the stream cannot hold, is a read error.
template <class V, class Self, uint32 IdA, class ObjBaseA>
class ege_ClusterT : public ebs_Stored<Self, IdA, ObjBaseA>,
                     public ert_TmplArr<V> {
 public:
  typedef ert_TmplArr<V> Arr;
  typedef V Element;
  using Arr::arrPtrE;
  using Arr::sizeE;
  using Arr::size;
  using ebs_Object::write;
  using ebs_Object::read;

  ege_ClusterT() {}
  ~ege_ClusterT() override {}
  void rawInit() {}

  // True for an object of the same class with as many points, each equal
  // within the vectors' tolerance.
  bool operator==(const ebs_Object& objectA) const override;
  using ebs_Object::operator!=;
  void free() override { Arr::deletePtrs(); }

  // Sets the number of points; storage that must grow is made anew and the
  // points are then all zero, otherwise they stay. Negative sizes throw
  // ert_RangeError.
  virtual void size(int32 nA) { Arr::size(nA, false); }
  // Appends a point; full storage doubles (1 for an empty cluster) keeping
  // the points.
  virtual void add(const V& vA);
  // Appends the points of clusterA in order, growing the storage once to the
  // exact total. A cluster appended to itself gets the points it had at the
  // call once more.
  virtual void add(const Self& clusterA);
  // Point iA becomes point jA of otherA; indices outside either cluster
  // throw ert_RangeError and change nothing.
  virtual void copyElement(int32 iA, const Self& otherA, int32 jA);
  // Point iA becomes vA; an index outside the cluster throws ert_RangeError.
  void vec(int32 iA, const V& vA);

  // ---- Geometry. The operations pairing this cluster's points with another
  // cluster's or array's elements (or picking points by index) throw
  // ert_RangeError, changing nothing, when the other side is too short or an
  // index names no point.

  // Root of the mean squared distance from the virtual center(); 0 for fewer
  // than 2 points.
  float expansion() const;
  // Point i += dA[i]; invMove: point i -= dA[i].
  Self& move(const ert_TmplArr<V>& dA);
  Self& invMove(const ert_TmplArr<V>& dA);
  // The points srcA[idxA[0]], srcA[idxA[1]], ... (srcA may be this cluster).
  Self& subCluster(const Self& srcA, const ebs_IntArr& idxA);
  // Squared distance of point i to otherA's point i, in single precision.
  ebs_FloatArr& distance2Arr(const Self& otherA, ebs_FloatArr& outA) const;
  ebs_FloatArr distance2Arr(const Self& otherA) const {
    ebs_FloatArr out;
    return distance2Arr(otherA, out);
  }

 protected:
  using ebs_Stored<Self, IdA, ObjBaseA>::self;

  // The points of arrA, after the virtual size(n).
  void assignPoints(const Arr& arrA) {
    if (static_cast<const Arr*>(this) == &arrA) return;
    size(arrA.sizeE);
    Arr::operator=(arrA);
  }
  // Every point converted from arrA's by convertA, after the virtual size(n).
  template <class U, class F>
  void convertFrom(const ert_TmplArr<U>& arrA, F convertA) {
    size(arrA.sizeE);
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = convertA(arrA.arrPtrE[i]);
  }
  // The grid's point count nxA * nyA (* nzA): negative counts and products
  // beyond int32 throw ert_RangeError.
  static int32 gridSize(int64 nxA, int64 nyA, int64 nzA);

  void writePoints(esm_OutStream& outA) const;
  std::vector<V> readPoints(esm_InStream& inA) const;
  void takePoints(const std::vector<V>& pointsA);

  // Draws every point as a green mark of size 2 at its rounded x and y plus
  // the offset.
  void paintPoints(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;

  // The measures and transforms of the virtual interface.
  V meanPoint() const;
  // The smallest and largest x and y of the points; false (and nothing set)
  // for an empty cluster.
  bool xyRange(float& x0A, float& y0A, float& x1A, float& y1A) const;
  // Point i - otherA's point i, into outA.
  template <class A>
  A differences(const Self& otherA) const {
    checkLength(otherA.sizeE, "operator-( const cluster& clusterA ) const");
    A out;
    out.size(sizeE, false);
    for (int32 i = 0; i < sizeE; ++i) out[i] = arrPtrE[i] - otherA.arrPtrE[i];
    return out;
  }
  // Indices of the points that keepA accepts, ascending, into outA (sized
  // to the cluster once, then cut, keeping its storage).
  template <class P>
  ebs_IntArr& selectIndices(ebs_IntArr& outA, P keepA) const {
    outA.shrinkE = false;
    outA.size(sizeE, false);
    int32 count = 0;
    for (int32 i = 0; i < sizeE; ++i) {
      if (keepA(arrPtrE[i])) outA[count++] = i;
    }
    outA.size(count, false);
    return outA;
  }
  // Throws ert_RangeError when a second operand of lengthA elements cannot
  // pair every point.
  void checkLength(int32 lengthA, const char* signatureA) const;
  // Adds dA to one coordinate of every point (nothing for 0).
  void moveCoord(float V::*coordA, float dA) {
    if (dA == 0) return;
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].*coordA += dA;
  }
  // Scales one coordinate of every point about cA.
  void scaleCoord(float V::*coordA, float factorA, float cA) {
    for (int32 i = 0; i < sizeE; ++i) {
      arrPtrE[i].*coordA = (arrPtrE[i].*coordA - cA) * factorA + cA;
    }
  }
  // Turns the pair (a, b) of every point by angleA about (caA, cbA): a
  // positive angle takes the a axis towards the b axis.
  void rotatePair(float V::*aA, float V::*bA, float angleA, float caA,
                  float cbA);
  void scaleAll(float factorA, const V& centerA);
  template <class M>
  void mapAll(const M& mapA) {
    for (int32 i = 0; i < sizeE; ++i) mapA.map(arrPtrE[i], arrPtrE[i]);
  }

 private:
  void checkIndex(int32 iA, int32 sizeA, const char* signatureA) const;
  // Grows the storage to at least capacityA keeping the points: a clone is
  // taken, the storage sized anew and the clone assigned back, so a derived
  // cluster keeps what it holds per point.
  void grow(int32 capacityA);
};

class ege_Cluster3D;
class ege_RBFMap2D;
class ege_RBFMap3D;
enum ege_RBFType : int32;

// Convex hull of the nA points by gift wrapping: from the lowest point
// (point 0 on a tie, else the tied point of highest index), starting along
// +x, each step takes the point whose direction is closest to the present
// one (the highest index on a tie; a point straight behind never) until a
// point comes round again; the hull is the chain from that point on.
// Degenerate sets keep what the chain gives (one point for two). With
// skipCoincidentA, points at the present point's place are passed over;
// otherwise their zero direction competes.
ets_FloatPolygon ege_giftWrap(const ets_Float2DVec* pointsA, int32 nA,
                              bool skipCoincidentA);

class ege_Cluster2D
    : public ege_ClusterT<ets_Float2DVec, ege_Cluster2D, ege_CLUSTER2D_ID,
                          ege_Object2D> {
 public:
  ege_Cluster2D() {}
  ege_Cluster2D(const ege_Cluster2D& clusterA)
      : ert_RefCounter(), ege_ClusterT() {
    operator=(clusterA);
  }
  explicit ege_Cluster2D(const ebs_Object& objectA) { operator=(objectA); }
  explicit ege_Cluster2D(const ege_Cluster3D& clusterA) { operator=(clusterA); }
  explicit ege_Cluster2D(const ets_Float2DVecArr& arrA) { operator=(arrA); }
  // Reads the file (kind recognised from its bytes).
  explicit ege_Cluster2D(const char* fileA) { ebs_Object::read(fileA); }
  ~ege_Cluster2D() override {}

  virtual ege_Cluster2D& operator=(const ege_Cluster2D& clusterA);
  // x and y of every point; z is dropped.
  ege_Cluster2D& operator=(const ege_Cluster3D& clusterA);
  ege_Cluster2D& operator=(const ets_Float2DVecArr& arrA);
  // A 2D cluster (or derived) by the typed assignment, a 3D one by the
  // dimension change; anything else throws ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;

  // Grids of nxA * nyA points, x running fastest: point r * nxA + c is
  // (c * dxA + x0A, r * dyA + y0A).
  virtual ege_Cluster2D& create(float x0A, float y0A, int32 nxA, int32 nyA,
                                float dxA, float dyA);
  // The grid whose corner points are the rectangle's corners.
  virtual ege_Cluster2D& create(int32 nxA, int32 nyA, const ets_FloatRect& rectA);
  virtual ege_Cluster2D& create(float x0A, float y0A, int32 nxA, int32 nyA,
                                float dA);

  ets_Float2DVec center() const override { return meanPoint(); }
  using ege_Object2D::paint;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override {
    paintPoints(graphicsA, xA, yA);
  }
  ege_Cluster2D& move(const ets_Float2DVec& vecA) override;
  ege_Cluster2D& scale(float factorA, const ets_Float2DVec& centerA) override;
  ege_Cluster2D& rotate(float angleA, const ets_Float2DVec& centerA) override;
  ege_Cluster2D& rescale(const ege_Object2D& object2DA,
                         const ets_FloatRect& sectionA, float tgtWidthA,
                         float tgtHeightA) override;
  ege_Cluster2D& invRescale(const ege_Object2D& object2DA,
                            const ets_FloatRect& sectionA, float srcWidthA,
                            float srcHeightA) override;
  ege_Cluster2D& transform(const ets_VectorMap2D& mapA) override;

  using ege_ClusterT::move;
  ege_Cluster2D& moveX(float dxA) {
    moveCoord(&ets_Float2DVec::xE, dxA);
    return *this;
  }
  ege_Cluster2D& moveY(float dyA) {
    moveCoord(&ets_Float2DVec::yE, dyA);
    return *this;
  }
  // x (or y) of every point scaled about centerA's x (or y).
  ege_Cluster2D& scaleX(float factorA, const ets_Float2DVec& centerA) {
    scaleCoord(&ets_Float2DVec::xE, factorA, centerA.xE);
    return *this;
  }
  ege_Cluster2D& scaleY(float factorA, const ets_Float2DVec& centerA) {
    scaleCoord(&ets_Float2DVec::yE, factorA, centerA.yE);
    return *this;
  }

  // Scatter matrix about center(): the sum of the outer products.
  ets_Float2DMat covMat() const;
  // Smallest to largest x and y; the origin rectangle when empty.
  ets_FloatRect boundingBox() const;
  // Convex hull by gift wrapping from the lowest point, turning
  // counter-clockwise in a y-up frame.
  ets_FloatPolygon boundingPolygon() const;
  // Indices of the points rectA contains (or does not contain).
  ebs_IntArr& indexArrInside(const ets_FloatRect& rectA, ebs_IntArr& outA) const;
  ebs_IntArr indexArrInside(const ets_FloatRect& rectA) const {
    ebs_IntArr out;
    return indexArrInside(rectA, out);
  }
  ebs_IntArr& indexArrOutside(const ets_FloatRect& rectA,
                              ebs_IntArr& outA) const;
  ebs_IntArr indexArrOutside(const ets_FloatRect& rectA) const {
    ebs_IntArr out;
    return indexArrOutside(rectA, out);
  }
  ets_Float2DVecArr operator-(const ege_Cluster2D& otherA) const {
    return differences<ets_Float2DVecArr>(otherA);
  }
  // The least-squares transform of the kind altTypeA (adjusted down for too
  // few points) that maps this cluster onto clusterA, points paired by
  // index. Sizes that differ and kinds without a 2D fit throw ert_Error.
  ets_Float2DAlt alt(const ege_Cluster2D& clusterA, ets_AltType altTypeA) const;
  // A computed radial-basis-function map from this cluster onto dstA
  // (Geometry/RBFMap.h).
  ege_RBFMap2D map(const ege_Cluster2D& dstA, ets_AltType altTypeA,
                   ege_RBFType rbfTypeA) const;

  // Version 1.00 after the class header, then the points.
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

class ege_Cluster3D
    : public ege_ClusterT<ets_Float3DVec, ege_Cluster3D, ege_CLUSTER3D_ID,
                          ege_Object3D> {
 public:
  ege_Cluster3D() {}
  ege_Cluster3D(const ege_Cluster3D& clusterA)
      : ert_RefCounter(), ege_ClusterT() {
    operator=(clusterA);
  }
  explicit ege_Cluster3D(const ebs_Object& objectA) { operator=(objectA); }
  explicit ege_Cluster3D(const ege_Cluster2D& clusterA) { operator=(clusterA); }
  explicit ege_Cluster3D(const ets_Float3DVecArr& arrA) { operator=(arrA); }
  explicit ege_Cluster3D(const char* fileA) { ebs_Object::read(fileA); }
  ~ege_Cluster3D() override {}

  ege_Cluster3D& operator=(const ege_Cluster3D& clusterA);
  // Every point (x, y, 0).
  ege_Cluster3D& operator=(const ege_Cluster2D& clusterA);
  ege_Cluster3D& operator=(const ets_Float3DVecArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;

  // Grids of nxA * nyA * nzA points, x fastest and z slowest: point
  // (k * nyA + j) * nxA + i is (i * dxA + x0A, j * dyA + y0A, k * dzA + z0A).
  virtual ege_Cluster3D& create(float x0A, float y0A, float z0A, int32 nxA,
                                int32 nyA, int32 nzA, float dxA, float dyA,
                                float dzA);
  virtual ege_Cluster3D& create(float x0A, float y0A, float z0A, int32 nxA,
                                int32 nyA, int32 nzA, float dA);

  ets_Float3DVec center() const override { return meanPoint(); }
  using ege_Object3D::paint;
  // Draws x and y of every point.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override {
    paintPoints(graphicsA, xA, yA);
  }
  ege_Cluster3D& move(const ets_Float3DVec& vecA) override;
  ege_Cluster3D& scale(float factorA, const ets_Float3DVec& centerA) override;
  ege_Cluster3D& transform(const ets_VectorMap3D& mapA) override;

  using ege_ClusterT::move;
  ege_Cluster3D& moveX(float dA) {
    moveCoord(&ets_Float3DVec::xE, dA);
    return *this;
  }
  ege_Cluster3D& moveY(float dA) {
    moveCoord(&ets_Float3DVec::yE, dA);
    return *this;
  }
  ege_Cluster3D& moveZ(float dA) {
    moveCoord(&ets_Float3DVec::zE, dA);
    return *this;
  }
  // x and y of point i += dA[i]; z stays.
  ege_Cluster3D& moveXY(const ert_TmplArr<ets_Float2DVec>& dA);
  ege_Cluster3D& scaleX(float factorA, float centerA) {
    scaleCoord(&ets_Float3DVec::xE, factorA, centerA);
    return *this;
  }
  ege_Cluster3D& scaleY(float factorA, float centerA) {
    scaleCoord(&ets_Float3DVec::yE, factorA, centerA);
    return *this;
  }
  ege_Cluster3D& scaleZ(float factorA, float centerA) {
    scaleCoord(&ets_Float3DVec::zE, factorA, centerA);
    return *this;
  }
  // Rotations about the axis through centerA parallel to x, y or z; a
  // positive angle turns y to z, z to x, x to y.
  ege_Cluster3D& rotateX(float angleA, const ets_Float3DVec& centerA);
  ege_Cluster3D& rotateY(float angleA, const ets_Float3DVec& centerA);
  ege_Cluster3D& rotateZ(float angleA, const ets_Float3DVec& centerA);
  // x and y of every point from cluster2DA's point of the same index; z
  // stays. Clusters of different sizes throw ert_Error.
  void xy(const ege_Cluster2D& cluster2DA);

  ets_Float3DMat covMat() const;
  // The x and y ranges, each bound truncated toward zero to an integer.
  ets_FloatRect boundingBoxXY() const;
  // Indices of the points with z strictly above zA.
  ebs_IntArr& indexArrZLarger(float zA, ebs_IntArr& outA) const;
  ebs_IntArr indexArrZLarger(float zA) const {
    ebs_IntArr out;
    return indexArrZLarger(zA, out);
  }
  ets_Float3DVecArr operator-(const ege_Cluster3D& otherA) const {
    return differences<ets_Float3DVecArr>(otherA);
  }
  // As the 2D fit, for the kinds that have a 3D form. ets_RIGID takes the
  // rotation from est_svd of the cross-covariance: a reflection stays for
  // full-rank mirrored sets, while a rank-deficient set (three points,
  // coplanar points) always gets a rotation.
  ets_Float3DAlt alt(const ege_Cluster3D& clusterA, ets_AltType altTypeA) const;
  ege_RBFMap3D map(const ege_Cluster3D& dstA, ets_AltType altTypeA,
                   ege_RBFType rbfTypeA) const;
  // Points on the sphere of radius rA about the origin (y the polar axis)
  // in rings of constant latitude eA apart, the points of a ring about dA
  // apart; the poles are never points. rA < 0, dA <= 0 or eA <= 0, a
  // latitude step too fine for single precision and spheres of more points
  // than a cluster holds throw ert_RangeError and change nothing.
  ege_Cluster3D& createSphere(float rA, float dA, float eA);

  // The object's version line, "version nr. of ege_Cluster3D = 1.00 ",
  // then the points.
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A scaled rotation and translation of srcA whose x and y fit dstA (the pose
// of a 3D point set from its 2D image), mapping srcA's centre to dstA's
// centre at z = 0. Sizes that differ throw ert_Error.
ets_Float3DAlt ege_rigidAlt(const ege_Cluster3D& srcA, const ege_Cluster2D& dstA);

#endif  // KERNEL_COMMON_SRC_GEOMETRY_CLUSTER_H_
