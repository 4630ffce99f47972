#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_MESH_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_MESH_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/Tensor/Triangle.h"

// The triangulated 3D face surface: node positions (x, y image pixels, z
// away from the viewer), node ids (-1 for none) tying nodes to landmark
// ids, a mirror-node map (-1 for none), triangles of three node indices and
// the principal transform that records how the mesh was placed. Triangle
// (a, b, c) faces the viewer when the z of (p(b) - p(a)) x (p(c) - p(b)) is
// positive; the point queries see front-facing triangles only. Any two
// meshes compare equal.
//
// Stored form 1.00: "pos arr =       ", "id arr =        ", "sym map =       ",
// "triag arr =     ", "principal alt = " in a keyed block. A stored mesh
// whose arrays disagree (lengths, triangle corners or mirror entries
// outside the nodes) is refused and the mesh keeps what it had.
class vtp_Mesh : public ebs_Stored<vtp_Mesh, vtp_MESH_ID> {
 public:
  ets_Float3DVecArr posArrE;
  ebs_IntArr idArrE;
  ebs_IntArr symMapE;
  ets_Int3DVecArr triagArrE;
  ets_Float3DAlt principalAltE;

  vtp_Mesh() { rawInit(); }
  vtp_Mesh(const vtp_Mesh& meshA) : ert_RefCounter(), ebs_Stored() {
    rawInit();
    operator=(meshA);
  }
  explicit vtp_Mesh(const ebs_Object& objectA) {
    rawInit();
    operator=(objectA);
  }
  ~vtp_Mesh() override {}
  void rawInit() { principalAltE.setIdentity(); }

  // Takes a mesh or the mesh part of a derived class.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vtp_MESH_ID);
  }
  using ebs_Object::operator!=;
  void free() override;

  int32 size() const { return posArrE.size(); }

  // ---- The mesh's own operations, in slot order
  virtual vtp_Mesh& operator=(const vtp_Mesh& meshA);
  // Adds a node on the edge and splits every triangle holding it in two.
  virtual void splitEdge(const ets_Int2DVec& edgeA, ets_Float3DVec posA,
                         int32 idA);
  // Adds a node inside the triangle and splits it in three.
  virtual void splitTriag(int32 triagA, const ets_Float3DVec& posA, int32 idA);
  // Closes a gap between the triangles under the points, or extends the
  // border towards the second point; false when nothing was added.
  virtual bool addTriangle(const ets_Float2DVec& p1A,
                           const ets_Float2DVec& p2A, int32 idA);
  // Removes the node and its triangles, the last node moving into its
  // place; false for an index outside the mesh.
  virtual bool removeNode(int32 indexA);

  // ---- Queries
  ets_Triangle3D triangle(int32 indexA) const;
  int32 nearestPosIndex(const ets_Float2DVec& pA) const;
  int32 insideTriagIndex(const ets_Float2DVec& pA) const;
  int32 nearestTriagIndex(const ets_Float2DVec& pA) const;
  ets_Int2DVec longestEdge() const;
  ets_Float3DVec edgeCenter(const ets_Int2DVec& edgeA) const;
  void getBoundingBox(ets_Float3DVec& minA, ets_Float3DVec& maxA) const;
  ets_FloatRect boundingBoxXY() const;
  ets_Float3DVec center() const;
  float expansion() const;
  // The point nearest (least squares) to the lines through the triangle
  // centroids along their normals.
  ets_Float3DVec projectiveCenter() const;
  void getCluster(ege_Cluster3D& clusterA) const;
  float distance(int32 id1A, int32 id2A) const;
  bool getOppositeTriag(int32 indexA, ets_Int3DVec& triagA) const;
  // Nodes with ids (every node and the triangles' edges when fullA).
  egp_SpatialGraph spatialGraph(bool fullA) const;

  // ---- Transforms
  void move(const ets_Float3DVec& vA);
  void scale(float sA, const ets_Float3DVec* centreA);
  void transform(const ets_Float3DMat& mA, const ets_Float3DVec* centreA);
  void transform(const ets_Float3DAlt& altA);
  void transform(const ege_RBFMap3D& mapA);
  // The principal transform stays.
  void transform(const ets_VectorMap3D& mapA, const ets_Float3DVec* centreA);
  // Undoes the principal rotation and scale about the centre.
  void principalReset();
  // Warps the nodes onto the face graph's nodes of the same ids.
  ege_RBFMap3D warpTo(const egp_SpatialGraph& graphA);

  // ---- Editing
  int32 addPos();
  int32 addTriag();
  static void replace(ets_Int3DVec& triagA, int32 aA, int32 bA);
  static bool contains(const ets_Int3DVec& triagA, const ets_Int2DVec& edgeA);
  // True when the triangles traverse their common edge in opposite
  // directions; throws when they share none.
  static bool commonSurface(const ets_Int3DVec& t1A, const ets_Int3DVec& t2A);
  int32 triagIdx(const ets_Int2DVec& edgeA, bool forwardA) const;
  // At most one triangle holds the edge.
  bool outside(const ets_Int2DVec& edgeA) const;
  bool addNode(const ets_Float2DVec& pA);
  // Pairs two nodes, or dissolves a pair when one is -1. An index outside
  // [-1, size) changes nothing.
  void setSymmetric(int32 iA, int32 jA);
  static void quickSort(ets_Int2DVecArr& edgesA, int32 firstA, int32 endA);
  static int32 getIndex(const ets_Int2DVecArr& edgesA,
                        const ets_Int2DVec& edgeA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  // The mesh fields of meshA, for assignments of derived classes.
  void assignMesh(const vtp_Mesh& meshA);
  // Appends a node at posA with idA and no mirror; returns its index.
  int32 appendNode(const ets_Float3DVec& posA, int32 idA);
  // Refuses arrays that disagree; readers call it on what they read.
  static void checkArrays(esm_InStream& inA, const vtp_Mesh& meshA);
};

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_MESH_H_
