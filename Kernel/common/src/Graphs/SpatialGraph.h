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
class ets_VectorMap2D;
class ets_VectorMap3D;
class ets_Float3DAlt;

// The node layout of the polygon form of egp_SpatialGraph::create.
enum egp_StructureType : int32 {
  egp_STRUCTURE_GRID = 1,     // a grid filling the polygon's area
  egp_STRUCTURE_CONTOUR = 2   // nodes evenly spaced along the outline
};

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

  // ---- Geometry (SpatialGraphGeometry.cc). A mask selects the nodes that
  // move; the forms with a source graph set node i from srcA's node i
  // (moved when selected, copied when not), and a source with fewer nodes
  // than this graph throws ert_RangeError before anything changes. The
  // principal axes change only when every node was selected (an empty graph
  // counts as all selected): to the operation's matrix times srcA's axes.
  void move(const ets_Float3DVec& vA, ebs_BitField maskA);
  void move(const ets_Float3DVec& vA, const egp_SpatialGraph& srcA,
            ebs_BitField maskA);
  void moveXY(const ets_Float2DVec& vA, ebs_BitField maskA);
  egp_SpatialGraph& operator+=(const ets_Float3DVec& vA);
  // (p - c) f + c.
  egp_SpatialGraph& scale(float fA, const ets_Float3DVec& cA,
                          const egp_SpatialGraph& srcA, ebs_BitField maskA);
  egp_SpatialGraph& scale(float fA, const ets_Float3DVec& cA, ebs_BitField maskA);
  // About center(maskA).
  egp_SpatialGraph& scale(float fA, ebs_BitField maskA);
  // About the centre of all nodes.
  egp_SpatialGraph& operator*=(double& fA);
  egp_SpatialGraph& scaleX(float fA, const ets_Float3DVec& cA,
                           const egp_SpatialGraph& srcA, ebs_BitField maskA);
  egp_SpatialGraph& scaleY(float fA, const ets_Float3DVec& cA,
                           const egp_SpatialGraph& srcA, ebs_BitField maskA);
  // Turns about the axis through cA parallel to x, y or z (radians).
  egp_SpatialGraph& rotateX(double aA, const ets_Float3DVec& cA,
                            const egp_SpatialGraph& srcA, ebs_BitField maskA);
  egp_SpatialGraph& rotateY(double aA, const ets_Float3DVec& cA,
                            const egp_SpatialGraph& srcA, ebs_BitField maskA);
  egp_SpatialGraph& rotateZ(double aA, const ets_Float3DVec& cA,
                            const egp_SpatialGraph& srcA, ebs_BitField maskA);
  egp_SpatialGraph& rotateZ(double aA, const ets_Float3DVec& cA, ebs_BitField maskA);
  // cA + R (p - cA) with R the tilt rotation setRotationXY(aA, bA).
  egp_SpatialGraph& rotateXY(float aA, float bA, const ets_Float3DVec& cA,
                             const egp_SpatialGraph& srcA, ebs_BitField maskA);
  // cA + M (p - cA).
  egp_SpatialGraph& transform(const ets_Float3DMat& mA, const ets_Float3DVec& cA,
                              const egp_SpatialGraph& srcA, ebs_BitField maskA);
  egp_SpatialGraph& transform(const ets_Float3DMat& mA, const ets_Float3DVec& cA,
                              ebs_BitField maskA);
  egp_SpatialGraph& transform(const ets_Float3DMat& mA, ebs_BitField maskA);
  // T p; this graph first becomes a copy of srcA when their raw parts differ.
  egp_SpatialGraph& transform(const ets_Float3DAlt& tA, const egp_SpatialGraph& srcA,
                              ebs_BitField maskA);
  egp_SpatialGraph& transform(const ets_Float3DAlt& tA, ebs_BitField maskA);
  // The map's image of p; the axes' columns are mapped as points.
  egp_SpatialGraph& transform(const ets_VectorMap3D& mapA, ebs_BitField maskA);
  // (x, y) mapped, z set to 0; the axes' columns keep their z.
  egp_SpatialGraph& transformXY(const ets_VectorMap2D& mapA, ebs_BitField maskA);
  // Section coordinates to a target of widthA x heightA and back, every
  // node taken from srcA (z scaled by the mean factor); the axes are srcA's.
  void rescale(const egp_SpatialGraph& srcA, const ets_IntRect& sectionA,
               int32 widthA, int32 heightA);
  void invRescale(const egp_SpatialGraph& srcA, const ets_IntRect& sectionA,
                  int32 widthA, int32 heightA);
  // This graph becomes srcA deformed as refGraphA is deformed into
  // warpedRefGraphA (reference nodes paired by index and selected by maskA
  // on refGraphA): the least-squares linear part plus inverse-square-
  // distance weighted residuals. Reference graphs of different node counts
  // throw ert_Error and change nothing.
  egp_SpatialGraph& warpSimilar(const egp_SpatialGraph& srcA,
                                const egp_SpatialGraph& refGraphA,
                                const egp_SpatialGraph& warpedRefGraphA,
                                ebs_BitField maskA);
  egp_SpatialGraph& warpSimilarXY(const egp_SpatialGraph& srcA,
                                  const egp_SpatialGraph& refGraphA,
                                  const egp_SpatialGraph& warpedRefGraphA,
                                  ebs_BitField maskA);
  // Row k: column k of the principal axes, normalised.
  ets_Float3DMat transPrincipalIso() const;
  // The axes become egp_transformMat(refA, this graph) times refA's axes.
  egp_SpatialGraph& determinePrincipalMat(const egp_SpatialGraph& refA,
                                          bool completionA);
  // Adds exp(-lambda |d|^2)-weighted second moments of d = (x, y, z) - c
  // (no zz term).
  void accumulateMoments(float& mxxA, float& mxyA, float& mxzA, float& myyA,
                         float& myzA, float xA, float yA, float zA,
                         const ets_Float3DVec& cA, float lambdaA) const;

  // ---- Creation: the graph is freed first, then filled; the axes become
  // the identity. Negative counts, grids beyond int32 and spacings that are
  // not positive throw ert_RangeError before anything changes.
  // nxA * nyA nodes, row by row, at (x0 + k dx, y0 + u dy, 0); connectA
  // joins each node to its left and upper neighbours.
  egp_SpatialGraph& create(float x0A, float y0A, int32 nxA, int32 nyA, float dxA,
                           float dyA, bool connectA);
  egp_SpatialGraph& create(float x0A, float y0A, int32 nxA, int32 nyA, float dA,
                           bool connectA);
  // A grid whose corner nodes are the rectangle's corners.
  egp_SpatialGraph& create(int32 nxA, int32 nyA, const ets_FloatRect& rectA,
                           bool connectA);
  // A grid inside the polygon or nodes along its outline; a polygon of
  // fewer than three points leaves the graph empty (axes untouched); other
  // types throw ert_Error after the graph was freed.
  egp_SpatialGraph& create(const ets_FloatPolygon& polygonA, float spacingA,
                           egp_StructureType typeA, bool connectA);

  // ---- Drawing. Edges in (0, 64, 192), then the nodes coloured by group
  // bit 0 (red), 1 (yellow), 30 (magenta), else green. An empty graph draws
  // nothing.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  // Fitted into the rectangle; a bounding box narrower or lower than 2 warns
  // and draws nothing.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  void displayPrincipalAxes(int32 xA, int32 yA, const egr_Graphics& graphicsA) const;
  void displayDetailed(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Node i from srcA's node i, through pointA when selected; true when every
  // node was selected. Checks srcA's size first.
  template <class F>
  bool mapSelected(const egp_SpatialGraph& srcA, ebs_BitField maskA, F pointA,
                   const char* signatureA);
  // The axes become mA times srcA's when allA.
  void newAxes(bool allA, const ets_Float3DMat& mA, const egp_SpatialGraph& srcA) {
    if (allA) principalMatE = mA * srcA.principalMatE;
  }
  // Draws the edges and nodes through the point transform toPixelA.
  template <class F>
  void paintWith(const egr_Graphics& graphicsA, int32 markSizeA, F toPixelA) const;
  template <bool XY>
  egp_SpatialGraph& warp(const egp_SpatialGraph& srcA, const egp_SpatialGraph& refA,
                         const egp_SpatialGraph& warpedA, ebs_BitField maskA);

  template <class C>
  void positionsFrom(const C& clusterA, const char* nameA);
  // Points of the cluster type C taken from the nodes by position accessor.
  template <class C, class F>
  C clusterOf(const ebs_IntArr& indexArrA, F pointA) const;
  template <class C, class F>
  C clusterOf(ebs_BitField maskA, F pointA) const;
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_SPATIALGRAPH_H_
