#ifndef KERNEL_COMMON_SRC_GEOMETRY_BALLCLUSTER_H_
#define KERNEL_COMMON_SRC_GEOMETRY_BALLCLUSTER_H_

#include "Kernel/common/src/Basic/TypedPtr.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Tensor/Vec.h"

// A 2D cluster whose every point carries a radius: a set of discs. Radius i
// belongs to point i; every operation that adds, removes or moves points
// keeps one radius per point, and scalings, rescalings and transforms scale
// the radii with the points. Radii are plain floats (nothing keeps them
// non-negative). Two ball clusters compare as clusters: radii aside.
//
// Stored form: the cluster's form under the ball cluster's class id, then
// text "ege_BallCluster2D version = 1.00 " and a line feed, "radius arr = "
// and the radii as a float vector (binary: the version and the vector). A
// stored cluster is read whole before this one changes; stored radii that do
// not match the points in number are cut or padded with 0, with a warning.
class ege_BallCluster2D
    : public ebs_Stored<ege_BallCluster2D, ege_BALL_CLUSTER2D_ID, ege_Cluster2D> {
 public:
  // radiusArrE.size() == size() at all times.
  ets_FloatVec radiusArrE;

  ege_BallCluster2D() {}
  ege_BallCluster2D(const ege_BallCluster2D& clusterA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(clusterA);
  }
  explicit ege_BallCluster2D(const ebs_Object& objectA) { operator=(objectA); }
  // Reads the file (kind recognised from its bytes).
  explicit ege_BallCluster2D(const char* fileA) { ebs_Object::read(fileA); }
  ~ege_BallCluster2D() override {}

  // Points and radii.
  ege_BallCluster2D& operator=(const ege_BallCluster2D& clusterA);
  // A ball cluster whole; another cluster's points, every radius 0.
  ege_Cluster2D& operator=(const ege_Cluster2D& clusterA) override;
  // A ball cluster whole, another 2D cluster (or derived) through the
  // cluster assignment above; anything else throws ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ege_Cluster2D::operator=;
  void free() override;

  // The points' count; radii beyond the former count are 0, and all are 0
  // when the radius storage had to grow.
  void size(int32 nA) override;
  using ege_Cluster2D::size;
  // One point with radius 0 (or rA).
  void add(const ets_Float2DVec& vA) override { add(vA, 0.0f); }
  void add(const ets_Float2DVec& vA, float rA);
  // clusterA's points, with its radii when it is a ball cluster, else 0.
  void add(const ege_Cluster2D& clusterA) override;
  // Point iA (and, from a ball cluster, its radius) from clusterA's point jA.
  void copyElement(int32 iA, const ege_Cluster2D& clusterA, int32 jA) override;

  // Grids with every radius 0 (or rA).
  ege_Cluster2D& create(float x0A, float y0A, int32 nxA, int32 nyA, float dxA,
                        float dyA) override;
  ege_Cluster2D& create(int32 nxA, int32 nyA,
                        const ets_FloatRect& rectA) override;
  using ege_Cluster2D::create;
  ege_BallCluster2D& create(float x0A, float y0A, int32 nxA, int32 nyA,
                            float dxA, float dyA, float rA);
  ege_BallCluster2D& create(int32 nxA, int32 nyA, const ets_FloatRect& rectA,
                            float rA);

  // The square of side 2r about point iA (r its radius); iA must name a
  // point (ert_RangeError otherwise).
  ets_FloatRect boundingBox(int32 iA) const;
  using ege_Cluster2D::boundingBox;

  // Radii times factorA, then the points scaled about centerA.
  ege_Cluster2D& scale(float factorA, const ets_Float2DVec& centerA) override;
  // scale(factorA, center()).
  virtual ege_Cluster2D& scale(float factorA);
  // Radii times the mean of the two axis factors (0.5 (w'/w + h'/h)).
  ege_Cluster2D& rescale(const ege_Object2D& object2DA,
                         const ets_FloatRect& sectionA, float tgtWidthA,
                         float tgtHeightA) override;
  ege_Cluster2D& invRescale(const ege_Object2D& object2DA,
                            const ets_FloatRect& sectionA, float srcWidthA,
                            float srcHeightA) override;
  // Radii times sqrt|det A| for an affine map or matrix A, else unchanged.
  ege_Cluster2D& transform(const ets_VectorMap2D& mapA) override;
  // A green circle about every rounded point, radius truncated.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  using ege_Cluster2D::paint;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void scaleRadii(float factorA);
};

// Shared pointer to a ball cluster; loading always reads a ball cluster.
typedef ebs_TypedPtr<ege_BallCluster2D, ege_BALL_CLUSTER2D_ID, false>
    ege_BallCluster2DPtr;

#endif  // KERNEL_COMMON_SRC_GEOMETRY_BALLCLUSTER_H_
