#ifndef KERNEL_COMMON_SRC_GEOMETRY_CLUSTER_H_
#define KERNEL_COMMON_SRC_GEOMETRY_CLUSTER_H_

#include <vector>

#include "Kernel/common/src/Geometry/Object.h"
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

  // The object's version line, "version nr. of ege_Cluster3D = 1.00 ",
  // then the points.
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GEOMETRY_CLUSTER_H_
