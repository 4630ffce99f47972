/*
 * Adds positions in space to a raw graph: sets them from point clusters or a depth image, copies,
 * compares and measures them, cuts out parts, and stores and reads the graph. The raw base class
 * looks after nodes and edges, so copying and cutting run the base operation first, as it may
 * replace the nodes, and then fill in positions by index. Group masks choose the nodes for most
 * measures and for clusters. Writing and reading must keep the same field order, and reading also
 * accepts older layouts, which end in the same hand-over to the base class.
 */
#include "Kernel/common/src/Graphs/SpatialGraph.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/Types.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Stands for the 1.01 of the stored form. The writer puts it in the stream and the reader compares
// against it to tell the current layout from older ones.
const int32 kSpatialGraphVersionG = 101;
const char kSpatialGraphG[] = "egp_SpatialGraph";
const char kImportG[] =
    "egp_SpatialGraph::import( const eim_Image&, float, int32 )";

// The text form carries a tag between double quotes on one line.
void spatialGraphCheckTag(const ebs_String& tagA, const char* whichA) {
  const char* tag = tagA.cStr();
  if (std::strchr(tag, '"') != nullptr || std::strchr(tag, '\n') != nullptr) {
    throw ert_Error("esm_OutStream& egp_SpatialGraph::write( esm_OutStream& "
                    "outA ) const: the %s holds a double quote or a line "
                    "feed, which the text form cannot carry",
                    whichA);
  }
}

// Sum and count of the non-zero pixels of the square ring of radius rA
// around (x0A, y0A), rows top to bottom, columns left to right; returns
// whether any pixel of the ring lies inside the image.
template <class T>
bool spatialGraphRing(const T* pixelsA, int64 widthA, int64 heightA, int64 x0A,
                      int64 y0A, int64 rA, float& sumA, int32& countA) {
  bool inside = false;
  auto visit = [&](int64 xA, int64 yA) {
    if (xA < 0 || xA >= widthA || yA < 0 || yA >= heightA) return;
    // Set before the test for zero, so a ring of nothing but zero pixels still counts as inside
    // and the search goes on outwards.
    inside = true;
    float v = static_cast<float>(pixelsA[yA * widthA + xA]);
    if (v != 0) {
      sumA += v;
      ++countA;
    }
  };
  // The top and bottom rows are visited in full, the rows between only at their two ends, so each
  // pixel counts once: radius 0 visits 1 pixel, radius 1 visits 3 + 2 + 3 = 8.
  for (int64 y = y0A - rA; y <= y0A + rA; ++y) {
    if (y == y0A - rA || y == y0A + rA) {
      for (int64 x = x0A - rA; x <= x0A + rA; ++x) visit(x, y);
    } else {
      visit(x0A - rA, y);
      visit(x0A + rA, y);
    }
  }
  return inside;
}

// Averages the non-zero pixels around a position, adding whole rings to one running sum and count.
// Coordinates are int64 so that the centre plus or minus the radius cannot overflow for positions
// near the int32 limits.
template <class T>
float spatialGraphDepth(const T* pixelsA, int32 widthA, int32 heightA,
                        const ets_Float3DVec& positionA, int32 minPixelsA) {
  const int64 x0 = ebs_truncToInt32(positionA.xE);
  const int64 y0 = ebs_truncToInt32(positionA.yE);
  float sum = 0;
  int32 count = 0;
  for (int64 r = 0;; ++r) {
    bool inside =
        spatialGraphRing(pixelsA, widthA, heightA, x0, y0, r, sum, count);
    // Tested after a full ring, so the mean may use more pixels than asked for: with a minimum of
    // 4 and only the centre found, ring 1 can raise the count to 9. A node whose own pixel lies
    // outside the image stops at radius 0 and gets 0, even if a larger ring would touch the image.
    if (count >= minPixelsA || !inside) break;
  }
  return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

}  // namespace

// ---- ebs_Object and graph operations

ebs_Object& egp_SpatialGraph::operator=(const ebs_Object& objectA) {
  if (const egp_SpatialGraph* other =
          as<egp_SpatialGraph>(objectA, egp_SPATIAL_GRAPH_ID)) {
    return operator=(*other);
  }
  return ebs_Stored<egp_RawGraph, egp_RAW_GRAPH_ID, egp_Graph>::operator=(
      objectA);
}

bool egp_SpatialGraph::operator==(const ebs_Object& objectA) const {
  if (const egp_SpatialGraph* other =
          as<egp_SpatialGraph>(objectA, egp_SPATIAL_GRAPH_ID)) {
    return operator==(*other);
  }
  // Anything but a spatial graph is left to the raw comparison; the spatial tag, axes and
  // positions are not looked at here.
  return egp_RawGraph::operator==(objectA);
}

void egp_SpatialGraph::free() {
  egp_RawGraph::free();
  spatialTagE.free();
}

// A derived graph that names another node class must choose one derived from egp_SpatialNode,
// because spatialNode casts the graph's nodes without a check.
const ebs_ClassId& egp_SpatialGraph::nodePid() const {
  return ebs_classOf<egp_SPATIAL_NODE_ID>();
}

egp_SpatialGraph& egp_SpatialGraph::import(const eim_Image& zMapA,
                                           float factorA,
                                           int32 minAveragePixelsA) {
  return zPositionsFromZMap(zMapA, factorA, minAveragePixelsA);
}

// ---- Assignment and comparison

egp_SpatialGraph& egp_SpatialGraph::operator=(const egp_SpatialGraph& graphA) {
  if (this == &graphA) return *this;
  // Must come before the position loop: it gives this graph the source's nodes, so that index i
  // means the same node in both.
  egp_RawGraph::operator=(graphA);
  spatialTagE = graphA.spatialTagE;
  principalMatE = graphA.principalMatE;
  for (int32 i = 0; i < numberOfNodes(); ++i) position(i) = graphA.position(i);
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::operator=(const egp_RawGraph& graphA) {
  egp_RawGraph::operator=(graphA);
  return *this;
}

bool egp_SpatialGraph::operator==(const egp_SpatialGraph& graphA) const {
  // Equal raw parts are settled first, because the loop below uses this graph's node count to
  // index the other graph as well.
  if (!egp_RawGraph::operator==(graphA) ||
      !(spatialTagE == graphA.spatialTagE.cStr()) ||
      !(principalMatE == graphA.principalMatE)) {
    return false;
  }
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (spatialNode(i) != graphA.spatialNode(i)) return false;
  }
  return true;
}

// ---- Positions

template <class C>
void egp_SpatialGraph::positionsFrom(const C& clusterA, const char* nameA) {
  const int32 n = numberOfNodes();
  // Surplus points are ignored: 5 points for 3 nodes use points 0 to 2. Too few are refused before
  // the first node moves.
  if (clusterA.size() < n) {
    throw ert_RangeError("void egp_SpatialGraph::%s( const %s& clusterA ): "
                         "%i points for %i nodes",
                         nameA, clusterA.pid().nameE, clusterA.size(), n);
  }
  // A 2D point becomes (x, y, 0).
  for (int32 i = 0; i < n; ++i) position(i) = ets_Float3DVec(clusterA.arrPtrE[i]);
}

void egp_SpatialGraph::positions(const ege_Cluster3D& clusterA) {
  positionsFrom(clusterA, "positions");
}

void egp_SpatialGraph::positionsXY(const ege_Cluster2D& clusterA) {
  positionsFrom(clusterA, "positionsXY");
}

egp_SpatialGraph& egp_SpatialGraph::zPositionsFromZMap(
    const eim_Image& zMapA, float factorA, int32 minAveragePixelsA) {
  // A minimum of 0 would be met at once, ending the search at radius 0 even on a zero pixel.
  if (minAveragePixelsA < 1) {
    throw ert_RangeError("%s: minAveragePixelsA < 1", kImportG);
  }
  const eim_ByteImage* bytes = zMapA.imageType() == eim_BYTE_IMAGE
                                   ? dynamic_cast<const eim_ByteImage*>(&zMapA)
                                   : nullptr;
  const eim_FloatImage* floats =
      zMapA.imageType() == eim_FLOAT_IMAGE
          ? dynamic_cast<const eim_FloatImage*>(&zMapA)
          : nullptr;
  // Past this test exactly one of the two pointers is set, so the loop can use floats whenever
  // bytes is null.
  if (bytes == nullptr && floats == nullptr) {
    ebs_String name = ebs_string(zMapA.imageType());
    throw ert_Error("%s: unhandled image type: %s", kImportG, name.cStr());
  }
  const int32 w = zMapA.width();
  const int32 h = zMapA.height();
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    ets_Float3DVec& p = position(i);
    float mean = bytes != nullptr
                     ? spatialGraphDepth(bytes->pixels(), w, h, p,
                                         minAveragePixelsA)
                     : spatialGraphDepth(floats->pixels(), w, h, p,
                                         minAveragePixelsA);
    // Only z changes; x and y still name the same pixel for a later call. Found pixels of 10 and
    // 20 with a factor of 0.5 give a mean of 15 and z = 7.5.
    p.zE = mean * factorA;
  }
  return *this;
}

esm_OutStream& egp_SpatialGraph::writePrincipalAxes(
    esm_OutStream& outA) const {
  // Binary carries the bare matrix; only the text form has the label.
  if (!outA.text()) return principalMatE.write(outA);
  return esm_writeField(outA, "principal matrix", principalMatE);
}

esm_InStream& egp_SpatialGraph::readPrincipalAxes(esm_InStream& inA) {
  // Read into a local first, so a read that throws leaves the axes as they were.
  ets_Float3DMat mat;
  esm_readField(inA, "principal matrix", mat);
  principalMatE = mat;
  return inA;
}

// ---- Measures

ets_Float3DVec egp_SpatialGraph::center(ebs_BitField maskA) const {
  ets_Float3DVec sum;
  int32 count = 0;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (!groupBF(i).matchesAny(maskA)) continue;
    sum += position(i);
    ++count;
  }
  if (count == 0) return ets_Float3DVec();
  sum *= 1.0f / static_cast<float>(count);
  return sum;
}

ets_FloatRect egp_SpatialGraph::boundingBoxXY(ebs_BitField maskA) const {
  ets_FloatRect box(0, 0, 0, 0);
  ets_Float2DVec& lo = box.vecMinE;
  ets_Float2DVec& hi = box.vecMaxE;
  bool first = true;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (!groupBF(i).matchesAny(maskA)) continue;
    const ets_Float3DVec& p = position(i);
    // The first selected node sets both corners. Starting from the origin instead would stretch
    // the box: nodes at x = 5 and 8 would give 0 to 8, not 5 to 8.
    if (first) {
      lo = hi = p.xy();
      first = false;
      continue;
    }
    // Since lo never exceeds hi once the first node is in, a value below lo cannot also be above
    // hi, and one branch per axis is enough.
    if (p.xE < lo.xE) {
      lo.xE = p.xE;
    } else if (p.xE > hi.xE) {
      hi.xE = p.xE;
    }
    if (p.yE < lo.yE) {
      lo.yE = p.yE;
    } else if (p.yE > hi.yE) {
      hi.yE = p.yE;
    }
  }
  return box;
}

ets_FloatPolygon egp_SpatialGraph::boundingPolygonXY() const {
  std::vector<ets_Float2DVec> points;
  for (int32 i = 0; i < numberOfNodes(); ++i) points.push_back(position(i).xy());
  // An empty graph passes a count of 0 with a pointer that must not be read.
  return ege_giftWrap(points.data(), static_cast<int32>(points.size()), true);
}

double egp_SpatialGraph::expansionXY(ebs_BitField maskA) const {
  if (numberOfNodes() == 0) {
    ert_warning("double egp_SpatialGraph::expansionXY( ebs_BitField "
                "groupBFA ) const: graph is empty");
    return 0;
  }
  // The centre uses the same mask as the sum below, so the spread is measured about the selected
  // nodes' own mean. Nodes at (0, 0) and (6, 8) have the centre (3, 4), squared distances of 25
  // each, and a result of sqrt(50 / 2) = 5. z plays no part.
  const ets_Float3DVec c = center(maskA);
  const double cx = c.xE;
  const double cy = c.yE;
  double sum = 0;
  int32 count = 0;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (!groupBF(i).matchesAny(maskA)) continue;
    const double dx = position(i).xE - cx;
    const double dy = position(i).yE - cy;
    sum += dx * dx + dy * dy;
    ++count;
  }
  // A graph with nodes of which none is selected gives 0 here, without the warning an empty graph
  // gets.
  return count > 0 ? std::sqrt(sum / count) : 0.0;
}

double egp_SpatialGraph::edgeLength(int32 eA) const {
  const egp_Edge& e = edge(eA);
  return (position(e.indexAE) - position(e.indexBE)).norm();
}

template <class C, class F>
C egp_SpatialGraph::clusterOf(const ebs_IntArr& indexArrA, F pointA) const {
  // Point k comes from entry k of the list, so order and repeats are kept: indices 4, 1, 4 give
  // three points, the first and last equal.
  C c;
  c.size(indexArrA.size());
  for (int32 k = 0; k < indexArrA.size(); ++k) {
    c.arrPtrE[k] = pointA(position(indexArrA[k]));
  }
  return c;
}

template <class C, class F>
C egp_SpatialGraph::clusterOf(ebs_BitField maskA, F pointA) const {
  C c;
  c.shrinkE = false;
  // Sized for the case that every node is selected, then cut to the number found. With nodes 1 and
  // 3 of 5 selected, the points go to places 0 and 1 and the size drops from 5 to 2, so the cut
  // has to keep the leading points.
  c.size(numberOfNodes());
  int32 count = 0;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (groupBF(i).matchesAny(maskA)) c.arrPtrE[count++] = pointA(position(i));
  }
  c.size(count);
  return c;
}

namespace {

// Point accessors for clusterOf, so that one template serves both cluster types; this one drops z.
ets_Float2DVec spatialGraphXY(const ets_Float3DVec& pA) { return pA.xy(); }
ets_Float3DVec spatialGraphXYZ(const ets_Float3DVec& pA) { return pA; }

}  // namespace

ege_Cluster2D egp_SpatialGraph::clusterXY(ebs_BitField maskA) const {
  return clusterOf<ege_Cluster2D>(maskA, spatialGraphXY);
}

ege_Cluster2D egp_SpatialGraph::clusterXY(const ebs_IntArr& indexArrA) const {
  return clusterOf<ege_Cluster2D>(indexArrA, spatialGraphXY);
}

ege_Cluster3D egp_SpatialGraph::cluster(ebs_BitField maskA) const {
  return clusterOf<ege_Cluster3D>(maskA, spatialGraphXYZ);
}

ege_Cluster3D egp_SpatialGraph::cluster(const ebs_IntArr& indexArrA) const {
  return clusterOf<ege_Cluster3D>(indexArrA, spatialGraphXYZ);
}

egp_SpatialGraph& egp_SpatialGraph::subGraph(const egp_SpatialGraph& srcA,
                                             const ebs_IntArr& refArrA,
                                             egp_NodeRefType nodeRefA,
                                             ebs_IntArr* indexArrA) {
  // The raw operation replaces this graph's nodes while the source's positions are still needed,
  // so a graph cut from itself works from a copy. The copy has another address, which ends the
  // recursion after one step.
  if (&srcA == this) {
    const egp_SpatialGraph source(srcA);
    return subGraph(source, refArrA, nodeRefA, indexArrA);
  }
  if (nodeRefA != egp_NODE_INDEX && nodeRefA != egp_NODE_ID) {
    // The raw operation warns and changes nothing.
    egp_RawGraph::subGraph(srcA, refArrA, nodeRefA, indexArrA);
    return *this;
  }
  // Maps each new node to its source node: 2, 5 means that new nodes 0 and 1 take the positions of
  // source nodes 2 and 5. The list is local because the loop needs it even when the caller passes
  // null for indexArrA.
  ebs_IntArr taken;
  egp_RawGraph::subGraph(srcA, refArrA, nodeRefA, &taken);
  for (int32 i = 0; i < taken.size(); ++i) position(i) = srcA.position(taken[i]);
  if (indexArrA != nullptr) *indexArrA = taken;
  return *this;
}

egp_SpatialGraph egp_SpatialGraph::subGraph(const ebs_IntArr& refArrA,
                                            egp_NodeRefType nodeRefA,
                                            ebs_IntArr* indexArrA) const {
  egp_SpatialGraph part;
  part.subGraph(*this, refArrA, nodeRefA, indexArrA);
  return part;
}

egp_SpatialGraph egp_SpatialGraph::subGraph(ebs_BitField maskA,
                                            ebs_IntArr* indexArrA) const {
  // The mask becomes a list of indices rather than ids, since ids need not be unique and could
  // name more than one node.
  return subGraph(indexArr(maskA), egp_NODE_INDEX, indexArrA);
}

// ---- Stored form

esm_OutStream& egp_SpatialGraph::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kSpatialGraphVersionG, true);
  const egp_NodePtrArr& nodes = nodePtrArr();
  const egp_EdgePtrArr& edges = edgePtrArr();
  if (!outA.text()) {
    // The order here is fixed by the binary branch of readData: tags, matrix, then each list after
    // its count.
    rawTagE.writeBlock(outA);
    spatialTagE.writeBlock(outA);
    principalMatE.write(outA);
    outA.write(nodes.size());
    for (int32 i = 0; i < nodes.size(); ++i) nodes[i]->write(outA);
    outA.write(edges.size());
    for (int32 e = 0; e < edges.size(); ++e) edges[e]->write(outA);
    return outA;
  }
  // Both tags are checked before either is written.
  spatialGraphCheckTag(rawTagE, "raw tag");
  spatialGraphCheckTag(spatialTagE, "spatial tag");
  outA.write("raw tag = ");
  rawTagE.writeBlock(outA);
  outA.write(" spatial tag = ");
  spatialTagE.writeBlock(outA);
  esm_endl(outA);
  outA.write("principal mat = ");
  principalMatE.write(outA);
  esm_endl(outA);
  // An empty list writes no block at all; the reader takes a missing opening word as an empty
  // list.
  if (nodes.size() > 0) {
    outA.write("nodes: ");
    esm_endl(outA);
    for (int32 i = 0; i < nodes.size(); ++i) {
      const egp_SpatialNode& node = spatialNode(i);
      // An int32 prints in at most 11 characters, so the text needs no more than 7 + 11 + 1 and
      // the final zero, 20 of the 32 bytes.
      char id[32];
      std::snprintf(id, sizeof(id), "  id = %4i ", node.idE);
      outA.write(id);
      outA.write("bf = ");
      node.groupBFE.write(outA);
      outA.write(" pos = ");
      node.positionE.write(outA);
      esm_endl(outA);
    }
    outA.write("end_of_nodes");
    esm_endl(outA);
  }
  if (edges.size() > 0) {
    outA.write("edges: ");
    esm_endl(outA);
    for (int32 e = 0; e < edges.size(); ++e) {
      outA.write("  ");
      edges[e]->write(outA);
      esm_endl(outA);
    }
    outA.write("end_of_edges");
    esm_endl(outA);
  }
  return outA;
}

esm_InStream& egp_SpatialGraph::readData(esm_InStream& inA) {
  const int32 version =
      ebs_version(inA, pid(), kSpatialGraphVersionG, true);
  // Everything is read aside and checked before the graph changes.
  ebs_String rawTag;
  ebs_String spatialTag;
  // A spare graph of which only the axes are used; it lets the older layout go through
  // readPrincipalAxes without touching this graph's matrix.
  egp_SpatialGraph axes;
  std::vector<egp_NodePtr> nodes;
  std::vector<egp_Edge> edges;
  // Three layouts are told apart: current text with closing words, current binary, and the older
  // forms. The last two differ in their tags and axes but share the counted lists.
  if (version >= kSpatialGraphVersionG && inA.text()) {
    inA.check("raw tag =");
    rawTag.readBlock(inA);
    inA.check("spatial tag =");
    spatialTag.readBlock(inA);
    esm_readField(inA, "principal mat", axes.principalMatE);
    if (inA.take("nodes:")) {
      while (!inA.take("end_of_nodes")) {
        int32 id = 0;
        ebs_BitField groups;
        ets_Float3DVec p;
        esm_readField(inA, "id", id);
        esm_readField(inA, "bf", groups);
        esm_readField(inA, "pos", p);
        egp_NodePtr node = newNode();
        node->idE = id;
        // Set through the setter so that bit 31 is there whatever the stream says: 0X00000001
        // becomes 0X80000001.
        node->groupBF(groups);
        static_cast<egp_SpatialNode&>(*node).positionE = p;
        nodes.push_back(node);
      }
    }
    if (inA.take("edges:")) {
      // Edges name nodes by index, so the nodes have to be read first. Without a node block n is 0
      // and no edge can be valid.
      const int32 n = static_cast<int32>(nodes.size());
      std::set<std::pair<int32, int32>> joined;
      for (int32 e = 0; !inA.take("end_of_edges"); ++e) {
        egp_Edge edge = readEdge(inA, kSpatialGraphG, e, n);
        // A second edge between two nodes adds nothing.
        std::pair<int32, int32> key =
            std::minmax(edge.indexAE, edge.indexBE);
        // The key holds the smaller index first, so 0, 1 and 1, 0 are the same edge, and the one
        // read first is kept.
        if (joined.insert(key).second) edges.push_back(edge);
      }
    }
  } else {
    if (version >= kSpatialGraphVersionG) {
      rawTag.readBlock(inA);
      spatialTag.readBlock(inA);
      axes.principalMatE.read(inA);
    } else {
      rawTag = readTagLine(inA, "raw tag").c_str();
      spatialTag = readTagLine(inA, "spatial tag").c_str();
      // Older streams label the matrix "principal matrix", which this method expects, while the
      // current text form says "principal mat".
      axes.readPrincipalAxes(inA);
    }
    readCountedLists(inA, kSpatialGraphG, nodes, edges);
  }
  rawTagE = rawTag;
  spatialTagE = spatialTag;
  principalMatE = axes.principalMatE;
  // Nodes and edges are handed over together, because the edge indices refer to places in exactly
  // this node list.
  takeRead(nodes, edges);
  return inA;
}
