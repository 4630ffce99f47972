#ifndef KERNEL_COMMON_SRC_GRAPHS_SPATIALGRAPH_H_
#define KERNEL_COMMON_SRC_GRAPHS_SPATIALGRAPH_H_

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/RawGraph.h"
#include "Kernel/common/src/Graphs/SpatialNode.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Tensor/Polygon.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallMat.h"

// The landmark graph: a raw graph whose nodes are spatial nodes, with a
// second free-text tag and the principal axes (column k is the direction of
// the graph's k-th axis; the identity when made).
//
// Stored form, version 1.01. Text:
//   egp_SpatialGraph 1.01
//   raw tag = "" spatial tag = ""
//   principal mat = ets_Float3DMat ( ( 1, 0, 0 ), ( 0, 1, 0 ), ( 0, 0, 1 ) )
//   nodes:
//     id =   12 bf = 0X80000000 pos = ( 1, 2, 3 )
//   end_of_nodes
//   edges:
//     connection 0, 1
//   end_of_edges
// with the node and edge blocks only when there are nodes or edges. Binary:
// both tags as string blocks, the matrix, the node count and the nodes'
// forms, the edge count and the edges'. Older versions (text and binary)
// are read too: tags as lines, "principal matrix =", numbered nodes and
// edges. A stream is read whole before the graph changes; edges naming a
// missing node are read errors. The writer refuses tags that hold a double
// quote or a line feed, which the text form cannot carry.
class egp_SpatialGraph
    : public ebs_Stored<egp_SpatialGraph, egp_SPATIAL_GRAPH_ID, egp_RawGraph> {
 public:
  ets_Float3DMat principalMatE;
  ebs_String spatialTagE;

  egp_SpatialGraph() { principalMatE.setIdentity(); }
  egp_SpatialGraph(const egp_SpatialGraph& graphA)
      : ert_RefCounter(), ebs_Stored() {
    principalMatE.setIdentity();
    operator=(graphA);
  }
  explicit egp_SpatialGraph(const ebs_Object& objectA) {
    principalMatE.setIdentity();
    operator=(objectA);
  }
  ~egp_SpatialGraph() override {}
  void rawInit() { principalMatE.setIdentity(); }

  // ---- ebs_Object and graph operations
  // A spatial graph (or derived) by the typed assignment; another raw graph
  // by the raw assignment; anything else throws ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  using ebs_Object::operator!=;
  // Frees the raw part and the spatial tag; the principal axes stay.
  void free() override;
  const ebs_ClassId& nodePid() const override;
  egp_Graph& operator=(const egp_Graph& graphA) override {
    operator=(static_cast<const ebs_Object&>(graphA));
    return *this;
  }

  // ---- Own virtual operations
  using egp_RawGraph::paint;
  virtual void paint(const egr_Graphics& graphicsA) const {
    paint(graphicsA, 0, 0);
  }
  // zPositionsFromZMap.
  virtual egp_SpatialGraph& import(const eim_Image& zMapA, float factorA,
                                   int32 minAveragePixelsA);

  // ---- Assignment and comparison
  // Raw part, spatial tag, principal axes, then every node's position.
  egp_SpatialGraph& operator=(const egp_SpatialGraph& graphA);
  // The raw part alone: tag and axes stay; positions stay when the raw parts
  // were equal already, else the nodes are made anew at the origin.
  egp_SpatialGraph& operator=(const egp_RawGraph& graphA);
  // Raw parts, spatial tags, principal axes and every node as spatial nodes.
  bool operator==(const egp_SpatialGraph& graphA) const;
  bool operator!=(const egp_SpatialGraph& graphA) const {
    return !operator==(graphA);
  }

  // ---- Positions
  egp_SpatialNode& spatialNode(int32 iA) {
    return static_cast<egp_SpatialNode&>(node(iA));
  }
  const egp_SpatialNode& spatialNode(int32 iA) const {
    return static_cast<const egp_SpatialNode&>(node(iA));
  }
  ets_Float3DVec& position(int32 iA) { return spatialNode(iA).positionE; }
  const ets_Float3DVec& position(int32 iA) const {
    return spatialNode(iA).positionE;
  }
  void position(int32 iA, const ets_Float3DVec& positionA) {
    spatialNode(iA).positionE = positionA;
  }
  // Node i's position becomes point i of clusterA (x, y and z 0 for the
  // 2D form). A cluster with fewer points than the graph has nodes throws
  // ert_RangeError and changes nothing.
  void positions(const ege_Cluster3D& clusterA);
  void positionsXY(const ege_Cluster2D& clusterA);

  // Sets every node's z from the depth image: the non-zero pixels of square
  // rings around the node's pixel (truncated x and y), ring by ring, until
  // at least minAveragePixelsA are found or a ring lies wholly outside the
  // image; z = their mean times factorA, 0 when none is found. Byte and
  // float images only.
  egp_SpatialGraph& zPositionsFromZMap(const eim_Image& zMapA, float factorA,
                                       int32 minAveragePixelsA);

  // The principal axes alone: text "principal matrix = " and the matrix.
  esm_OutStream& writePrincipalAxes(esm_OutStream& outA) const;
  esm_InStream& readPrincipalAxes(esm_InStream& inA);

  // ---- Measures. A mask selects node i when its group field AND the mask is
  // not zero. Index lists and edge indices outside the graph throw
  // ert_RangeError.
  // Mean position of the selected nodes; (0, 0, 0) for none.
  ets_Float3DVec center(ebs_BitField maskA) const;
  // The smallest rectangle holding (x, y) of the selected nodes, both
  // corners included; the origin rectangle for none.
  ets_FloatRect boundingBoxXY(ebs_BitField maskA) const;
  // Convex hull of (x, y) of all nodes by gift wrapping.
  ets_FloatPolygon boundingPolygonXY() const;
  // Root mean square distance in the plane of the selected nodes from their
  // centre; an empty graph warns and gives 0.
  double expansionXY(ebs_BitField maskA) const;
  // 3D distance between the two nodes of edge eA.
  double edgeLength(int32 eA) const;
  ege_Cluster2D clusterXY(ebs_BitField maskA) const;
  ege_Cluster2D clusterXY(const ebs_IntArr& indexArrA) const;
  ege_Cluster3D cluster(ebs_BitField maskA) const;
  ege_Cluster3D cluster(const ebs_IntArr& indexArrA) const;
  using egp_RawGraph::subGraph;
  // This graph becomes the part of srcA spanned by the references (indices
  // or ids) with the positions; tag and axes stay. indexArrA, when given,
  // receives each node's index in srcA.
  egp_SpatialGraph& subGraph(const egp_SpatialGraph& srcA,
                             const ebs_IntArr& refArrA,
                             egp_NodeRefType nodeRefA, ebs_IntArr* indexArrA);
  // New graphs (empty spatial tag, identity axes) cut from this one.
  egp_SpatialGraph subGraph(const ebs_IntArr& refArrA, egp_NodeRefType nodeRefA,
                            ebs_IntArr* indexArrA) const;
  egp_SpatialGraph subGraph(ebs_BitField maskA, ebs_IntArr* indexArrA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  template <class C>
  void positionsFrom(const C& clusterA, const char* nameA);
  // Points of the cluster type C taken from the nodes by position accessor.
  template <class C, class F>
  C clusterOf(const ebs_IntArr& indexArrA, F pointA) const;
  template <class C, class F>
  C clusterOf(ebs_BitField maskA, F pointA) const;
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_SPATIALGRAPH_H_
