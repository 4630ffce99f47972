/*
 * Checks the storage, assignment, comparison, measurement and extraction behaviour of
 * egp_SpatialGraph and its nodes. A spatial graph is handled as a raw graph (ids, group fields,
 * edges) with positions, a spatial tag and principal axes added, and many tests probe where the
 * two layers meet. Reading and writing are checked against literal text and by round trips in
 * ASCII and binary form. Calls that are expected to fail run inside errorText, and most are
 * followed by a check that the target kept its former state. The fixture supplies graph builders
 * and converters that turn the library's arrays into standard vectors for comparison.
 */
#include "Kernel/common/src/Graphs/SpatialGraph.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Holds edges in stored order as (A, B) index pairs, so comparing two lists also checks the order
// and direction of edges.
typedef std::vector<std::pair<int32, int32>> Edges;

// Ids start at 10 in graphs built here, so a test that confuses a node's id with its index fails
// instead of passing by chance.
class SpatialGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { egp_init(); }

  // Nodes at the positions (ids 10, 11, ...) joined by the edges.
  static egp_SpatialGraph graph(std::vector<ets_Float3DVec> positionsA,
                                Edges edgesA = {}) {
    egp_SpatialGraph g;
    g.numberOfNodes(static_cast<int32>(positionsA.size()));
    for (size_t i = 0; i < positionsA.size(); ++i) {
      g.id(int32(i), 10 + int32(i));
      g.position(int32(i), positionsA[i]);
    }
    // Edges refer to nodes by index, so they are added once the nodes exist.
    for (auto e : edgesA) g.connect(e.first, e.second);
    return g;
  }
  // Takes the raw base class, so it serves raw and spatial graphs alike.
  static Edges edges(const egp_RawGraph& gA) {
    Edges result;
    for (int32 e = 0; e < gA.numberOfEdges(); ++e) {
      result.emplace_back(gA.edge(e).indexAE, gA.edge(e).indexBE);
    }
    return result;
  }
  static std::vector<ets_Float2DVec> points(const ets_Float2DVecArr& aA) {
    return std::vector<ets_Float2DVec>(aA.arrPtrE, aA.arrPtrE + aA.size());
  }
  static std::vector<int32> values(const ebs_IntArr& aA) {
    return std::vector<int32>(aA.arrPtrE, aA.arrPtrE + aA.size());
  }
  // Every edge bound to the nodes at its indices.
  static void expectBound(const egp_RawGraph& gA) {
    for (int32 e = 0; e < gA.numberOfEdges(); ++e) {
      // Addresses are compared, not node values. An edge that still points to an equal node of the
      // graph it was copied from would fail here.
      EXPECT_EQ(gA.edge(e).nodeAE.ptr(), &gA.node(gA.edge(e).indexAE));
      EXPECT_EQ(gA.edge(e).nodeBE.ptr(), &gA.node(gA.edge(e).indexBE));
    }
  }
};

// The complete text form of an empty graph: empty tags, identity axes and no node or edge block.
// Tests append blocks to it to build longer streams.
const char kHeaderG[] =
    "egp_SpatialGraph 1.01\n"
    "raw tag = \"\" spatial tag = \"\"\n"
    "principal mat = ets_Float3DMat ( ( 1, 0, 0 ), ( 0, 1, 0 ), ( 0, 0, 1 ) "
    ")\n";

// The allowed difference scales with the size of the vectors: 0.005 on a length of 100 passes
// (5e-5), while 0.001 on a length of about 3.7 does not (2.7e-4). Near zero even 1e-9 is too much,
// yet two zero vectors must be equal. NaN is unequal even to itself, and != has to stay the exact
// negation of == there.
TEST_F(SpatialGraphTest, NodesCompareWithinTheRelativeTolerance) {
  struct Case {
    ets_Float3DVec a, b;
    bool equal;
  } cases[] = {
      {{100, 0, 0}, {100.005f, 0, 0}, true},
      {{0, 0, 0}, {0, 0, 1e-9f}, false},
      {{0, 0, 0}, {0, 0, 0}, true},
      {{1, 2, 3}, {1, 2, 3.001f}, false},
      {{std::nanf(""), 0, 0}, {std::nanf(""), 0, 0}, false},
  };
  for (const Case& c : cases) {
    egp_SpatialNode a, b;
    a.positionE = c.a;
    b.positionE = c.b;
    EXPECT_EQ(a == b, c.equal) << c.b.xE << " " << c.b.zE;
    EXPECT_EQ(a != b, !c.equal);
  }
  egp_SpatialNode a, b;
  b.idE = 1;
  EXPECT_FALSE(a == b);
  // Against a raw node only the raw parts count; other classes never match.
  egp_RawNode raw;
  a.positionE = ets_Float3DVec(5, 5, 5);
  EXPECT_TRUE(a == static_cast<const ebs_Object&>(raw));
  EXPECT_FALSE(a == static_cast<const ebs_Object&>(egp_SpatialGraph()));
  // The converting assignment takes a raw node's id and field alone.
  raw.idE = 7;
  // The cast selects the virtual assignment from ebs_Object instead of the node's own copy
  // assignment. Below, the same route with a spatial node as its source carries the position too.
  static_cast<ebs_Object&>(a) = raw;
  EXPECT_EQ(a.idE, 7);
  EXPECT_EQ(a.positionE, ets_Float3DVec(5, 5, 5));
  static_cast<ebs_Object&>(b) = a;
  EXPECT_TRUE(b == a);
}

TEST_F(SpatialGraphTest, NodeStoredForms) {
  egp_SpatialNode n;
  n.idE = 3;
  n.positionE = ets_Float3DVec(1, 2.5f, -3);
  EXPECT_EQ(text(n), "egp_SpatialNode id = 3\ngroup bit field = 0X80000000\n"
                     "position ( 1, 2.5, -3 )\n");
  EXPECT_TRUE(roundTrip(n, esm_IO_ASCII) == n);
  EXPECT_TRUE(roundTrip(n, esm_IO_BINARY) == n);
  // Two components: z is 0.
  egp_SpatialNode two = readText<egp_SpatialNode>(
      "egp_SpatialNode id = 4 group bit field = 0X00000001 position ( 7, 8 )");
  EXPECT_EQ(two.positionE, ets_Float3DVec(7, 8, 0));
  EXPECT_EQ(two.groupBFE.wordE, 0x80000001u);
  // A binary node whose trailing flag is set is of a format no longer read.
  std::string bytes = text(n, esm_IO_BINARY);
  // The flag is the last byte written, so changing it alone leaves the rest of the node readable
  // and isolates the format check.
  bytes.back() = 1;
  EXPECT_EQ(errorText([&] { readText<egp_SpatialNode>(bytes, esm_IO_BINARY); }),
            "ert_Error egp_SpatialNode::read( esm_InStream&, esm_IOType ): "
            "old file format");
}

TEST_F(SpatialGraphTest, TextFormIsExact) {
  EXPECT_EQ(text(egp_SpatialGraph()), kHeaderG);
  egp_SpatialGraph g = graph({{1, 2, 3}, {-4, 0.5f, 0}}, {{0, 1}});
  g.id(0, 12);
  g.id(1, 12345);
  g.groupBF(1, ebs_BitField(5));
  // Ids are padded to four characters, but a longer id such as 12345 is written in full. The group
  // field set as 5 appears with bit 31 added.
  EXPECT_EQ(text(g), std::string(kHeaderG) +
                         "nodes: \n"
                         "  id =   12 bf = 0X80000000 pos = ( 1, 2, 3 )\n"
                         "  id = 12345 bf = 0X80000005 pos = ( -4, 0.5, 0 )\n"
                         "end_of_nodes\n"
                         "edges: \n"
                         "  connection 0, 1\n"
                         "end_of_edges\n");
  EXPECT_TRUE(readText<egp_SpatialGraph>(kHeaderG) == egp_SpatialGraph());
}

TEST_F(SpatialGraphTest, ReferenceGraphLayoutReads) {
  // The layout of the stored reference graphs: comments, the class, the
  // version and both tags on one line, node lines without leading blanks,
  // no edges block.
  std::string stored =
      "# reference landmarks\n# 68 nodes\n# no edges\n"
      "egp_SpatialGraph 1.01 raw tag = \"\" spatial tag = \"\"\n"
      "principal mat = ets_Float3DMat ( ( 1, 0, 0 ), ( 0, 1, 0 ), ( 0, 0, 1 "
      ") )\nnodes:\n";
  // Quarters and whole numbers have exact float values, so the positions can be compared without
  // rounding. The ids run in steps of 118 and therefore differ from the indices. Where i is a
  // multiple of 7 the text holds "-0", which must parse and equal zero.
  for (int32 i = 0; i < 68; ++i) {
    stored += "id = " + std::to_string(i * 118) +
              " bf = 0X80000000 pos = ( " + std::to_string(i) + ".25, " +
              std::to_string(200 - i) + ", -" + std::to_string(i % 7) + " )\n";
  }
  stored += "end_of_nodes\n";
  egp_SpatialGraph g = readText<egp_SpatialGraph>(stored);
  ASSERT_EQ(g.numberOfNodes(), 68);
  EXPECT_EQ(g.numberOfEdges(), 0);
  ets_Float3DMat identity;
  identity.setIdentity();
  EXPECT_TRUE(g.principalMatE == identity);
  for (int32 i = 0; i < 68; ++i) {
    EXPECT_EQ(g.id(i), i * 118);
    EXPECT_EQ(g.groupBF(i).wordE, 0x80000000u);
    EXPECT_EQ(g.position(i), ets_Float3DVec(i + 0.25f, 200.0f - i,
                                            -static_cast<float>(i % 7)));
  }
  EXPECT_TRUE(roundTrip(g, esm_IO_ASCII) == g);
}

TEST_F(SpatialGraphTest, StoredFormsRoundTrip) {
  egp_SpatialGraph g = graph({{1.5f, -2, 3}, {4, 5, 6}, {0.1f, 0.2f, 0.3f}},
                             {{0, 1}, {2, 1}});
  g.rawTagE = "face 1";
  // The blank and the tab check that white space inside a tag survives both forms.
  g.spatialTagE = "left eye\ttab";
  // Axes that are neither identity nor symmetric reveal a transposed or skipped matrix.
  g.principalMatE = ets_Float3DMat(0, 1, 0, -1, 0, 0, 0, 0, 2);
  g.groupBF(2, ebs_BitField(0x30));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    egp_SpatialGraph back = roundTrip(g, kind);
    EXPECT_TRUE(back == g) << kind;
    EXPECT_EQ(edges(back), edges(g));
    expectBound(back);
    EXPECT_EQ(back.spatialTagE, "left eye\ttab");
  }
  // Positions printed with fewer digits still compare equal.
  egp_SpatialGraph near = graph({{1.0f / 3, 2, 3}});
  // 0.33333 differs from 1/3 by about 3e-6, within the tolerance for a vector of length 3.6. The
  // 0.333 tried below is off by about 3e-4 and counts as different.
  egp_SpatialGraph shortened = readText<egp_SpatialGraph>(
      std::string(kHeaderG) +
      "nodes:\nid = 10 bf = 0X80000000 pos = ( 0.33333, 2, 3 )\nend_of_nodes");
  EXPECT_TRUE(shortened == near);
  EXPECT_TRUE(shortened != graph({{0.333f, 2, 3}}));
}

TEST_F(SpatialGraphTest, TextReaderRepairsAndRefuses) {
  // A group field without bit 31 gets it; a repeated edge is kept once.
  egp_SpatialGraph g = readText<egp_SpatialGraph>(
      std::string(kHeaderG) +
      "nodes:\nid = 1 bf = 0X00000002 pos = ( 0, 0, 0 )\n"
      "id = 2 bf = 0X80000000 pos = ( 1, 0, 0 )\nend_of_nodes\n"
      "edges:\nconnection 0, 1\nconnection 1, 0\nconnection 1, 1\n"
      "end_of_edges\n");
  EXPECT_EQ(g.groupBF(0).wordE, 0x80000002u);
  EXPECT_EQ(edges(g), (Edges{{0, 1}, {1, 1}}));
  expectBound(g);

  // Bad streams fail and leave the graph as it was.
  egp_SpatialGraph keep = graph({{1, 2, 3}}, {{0, 0}});
  // In order: an edge to a node that does not exist, a stream cut inside a position, a node
  // without a position, an unknown version, and a header without its spatial tag.
  const std::string bad[] = {
      std::string(kHeaderG) +
          "nodes:\nid = 1 bf = 0X80000000 pos = ( 0, 0, 0 )\nend_of_nodes\n"
          "edges:\nconnection 0, 1\nend_of_edges\n",
      std::string(kHeaderG) + "nodes:\nid = 1 bf = 0X80000000 pos = ( 0, 0",
      std::string(kHeaderG) + "nodes:\nid = 1 bf = 0X80000000\n",
      "egp_SpatialGraph 1.02\nraw tag = \"\" spatial tag = \"\"\n",
      "egp_SpatialGraph 1.01\nraw tag = \"\"\n",
  };
  for (const std::string& b : bad) {
    // Each stream starts from a fresh copy, so a partial change made by one of them cannot hide
    // behind the next. The reader has to be all or nothing, even when the failure comes after good
    // nodes, as in the first case.
    egp_SpatialGraph target = keep;
    kernel_testing::ByteInStream in(b);
    EXPECT_NE(errorText([&] { target.read(in); }), "no error") << b;
    EXPECT_TRUE(target == keep) << b;
  }
  EXPECT_NE(errorText([&] {
              egp_SpatialGraph t;
              kernel_testing::ByteInStream in(bad[0]);
              t.read(in);
            }).find("edge 0 joins nodes 0 and 1 of a graph of 1 nodes"),
            std::string::npos);

  // Tags the text form cannot carry are refused by the writer.
  for (const char* tag : {"say \"hi\"", "two\nlines"}) {
    egp_SpatialGraph t;
    t.spatialTagE = tag;
    EXPECT_NE(errorText([&] { text(t); }).find("spatial tag holds a double "
                                               "quote or a line feed"),
              std::string::npos);
    EXPECT_TRUE(roundTrip(t, esm_IO_BINARY) == t);
  }
}

TEST_F(SpatialGraphTest, OlderLayoutsRead) {
  // Tags in this layout are unquoted and run to the end of the line, with leading blanks and tabs
  // dropped. The second node shows the accepted variants: no class name, "no groups" for a field
  // with just bit 31, and a position without z, which reads as 0.
  egp_SpatialGraph g = readText<egp_SpatialGraph>(
      "egp_SpatialGraph 1.00\n"
      "raw tag = \t old raw\n"
      "spatial tag =  old spatial\n"
      "principal matrix = ets_Float3DMat ( ( 0, 1, 0 ), ( 1, 0, 0 ), ( 0, 0, "
      "1 ) )\n"
      "number of nodes = 2\n"
      "node index 0: egp_SpatialNode id = 5\ngroup bit field = 0X80000000\n"
      "position ( 1, 2, 3 )\n"
      "node index 1: id = 6\ngroup bit field = no groups\nposition ( 4, 5 )\n"
      "number of edges = 1\n"
      "edge index 0: connection 1, 0\n");
  ASSERT_EQ(g.numberOfNodes(), 2);
  EXPECT_EQ(g.rawTagE, "old raw");
  EXPECT_EQ(g.spatialTagE, "old spatial");
  EXPECT_TRUE(g.principalMatE == ets_Float3DMat(0, 1, 0, 1, 0, 0, 0, 0, 1));
  EXPECT_EQ(g.position(1), ets_Float3DVec(4, 5, 0));
  EXPECT_EQ(g.groupBF(1).wordE, 0x80000000u);
  EXPECT_EQ(edges(g), (Edges{{1, 0}}));
  expectBound(g);
  // Node indices in the text are checked against the running count, so a missing or misordered
  // node is reported instead of being stored in the wrong place.
  EXPECT_EQ(
      errorText([] {
        readText<egp_SpatialGraph>(
            "egp_SpatialGraph 1.00\nraw tag =\nspatial tag =\n"
            "principal matrix = ets_Float3DMat ( ( 1, 0, 0 ), ( 0, 1, 0 ), ( "
            "0, 0, 1 ) )\nnumber of nodes = 1\nnode index 1: id = 5\n");
      }),
      "ert_Error egp_SpatialGraph::read( esm_InStream& inA ): wrong node "
      "index '1' read; '0' expected");

  // The principal axes alone.
  kernel_testing::ByteOutStream axes;
  // The axes written alone carry the label "principal matrix" of the 1.00 layout, not the
  // "principal mat" of the 1.01 header.
  g.writePrincipalAxes(axes);
  EXPECT_EQ(axes.bytes(), "principal matrix = ets_Float3DMat ( ( 0, 1, 0 ), "
                          "( 1, 0, 0 ), ( 0, 0, 1 ) )\n");
  egp_SpatialGraph h;
  kernel_testing::ByteInStream axesIn(axes.bytes());
  h.readPrincipalAxes(axesIn);
  EXPECT_TRUE(h.principalMatE == g.principalMatE);

  // The older binary layout: tags as lines, then as version 1.01.
  kernel_testing::ByteOutStream out(esm_IO_BINARY);
  // The qualified call skips the graph's own write and emits just the base part. The statements
  // after it spell out the layout field by field, so their order is the format under test.
  g.ebs_Object::write(out);
  out.write(int32(100));
  out.write("old raw\nold spatial\n");
  g.principalMatE.write(out);
  out.write(int32(2));
  g.node(0).write(out);
  g.node(1).write(out);
  out.write(int32(1));
  g.edge(0).write(out);
  egp_SpatialGraph binary =
      readText<egp_SpatialGraph>(out.bytes(), esm_IO_BINARY);
  EXPECT_TRUE(binary == g);
}

TEST_F(SpatialGraphTest, AssignmentsKeepOrDropPositions) {
  egp_SpatialGraph g = graph({{1, 2, 3}, {4, 5, 6}}, {{0, 1}});
  g.spatialTagE = "s";
  g.principalMatE = ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2);
  egp_SpatialGraph copy(g);
  EXPECT_TRUE(copy == g);
  // Goes through the constructor that takes any ebs_Object. The new edges must be bound to the new
  // graph's nodes, which expectBound checks.
  egp_SpatialGraph converted(static_cast<const ebs_Object&>(g));
  EXPECT_TRUE(converted == g);
  expectBound(converted);

  // The raw assignment: tag and axes stay; positions stay only when the raw
  // parts were equal already.
  egp_RawGraph raw = g;
  egp_SpatialGraph same = g;
  same = raw;
  EXPECT_TRUE(same == g);
  // One changed id makes the raw parts differ. The old positions then no longer belong to the
  // nodes, so they fall back to the default, while the nodes themselves remain spatial nodes.
  raw.id(0, 99);
  egp_SpatialGraph other = g;
  static_cast<ebs_Object&>(other) = raw;
  EXPECT_EQ(other.id(0), 99);
  EXPECT_EQ(other.position(1), ets_Float3DVec());
  EXPECT_EQ(other.spatialTagE, "s");
  EXPECT_EQ(&other.node(0).pid(), &ebs_classOf<egp_SPATIAL_NODE_ID>());
  // Comparing with a raw graph looks at the raw parts alone, so the missing positions do not
  // matter.
  EXPECT_TRUE(g == static_cast<const ebs_Object&>(egp_RawGraph(g)));
  EXPECT_EQ(errorText([&] {
              static_cast<ebs_Object&>(other) = egp_SpatialNode();
            }),
            "ert_Error ebs_Object& egp_RawGraph::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'egp_SpatialNode&' into "
            "'egp_SpatialGraph&'");

  // free keeps the axes.
  g.free();
  EXPECT_EQ(g.numberOfNodes(), 0);
  EXPECT_EQ(g.spatialTagE, "");
  EXPECT_TRUE(g.principalMatE == ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2));
  // The registry makes spatial graphs and nodes.
  ebs_ObjectPtr made;
  made.create(ebs_classOf<egp_SPATIAL_GRAPH_ID>());
  EXPECT_TRUE(*made == egp_SpatialGraph());
}

TEST_F(SpatialGraphTest, PositionsFromClusters) {
  egp_SpatialGraph g = graph({{1, 1, 1}, {2, 2, 2}});
  ege_Cluster3D c3;
  c3.add(ets_Float3DVec(5, 6, 7));
  c3.add(ets_Float3DVec(8, 9, 10));
  c3.add(ets_Float3DVec(0, 0, 0));
  // The cluster may hold more points than the graph has nodes; the third point is ignored.
  g.positions(c3);
  EXPECT_EQ(g.position(1), ets_Float3DVec(8, 9, 10));
  ege_Cluster2D c2;
  c2.add(ets_Float2DVec(-1, -2));
  c2.add(ets_Float2DVec(-3, -4));
  // The XY form overwrites z with 0 as well, so the earlier depth of 10 is gone.
  g.positionsXY(c2);
  EXPECT_EQ(g.position(1), ets_Float3DVec(-3, -4, 0));
  // Too few points: refused, nothing changed.
  c2.size(1);
  c3.size(1);
  EXPECT_EQ(errorText([&] { g.positionsXY(c2); }),
            "ert_RangeError void egp_SpatialGraph::positionsXY( const "
            "ege_Cluster2D& clusterA ): 1 points for 2 nodes");
  EXPECT_NE(errorText([&] { g.positions(c3); }), "no error");
  EXPECT_EQ(g.position(0), ets_Float3DVec(-1, -2, 0));
}

TEST_F(SpatialGraphTest, DepthImportAveragesRings) {
  // 5 x 5 byte image: centre (2, 2) is 0; its ring holds 10, 20 and 30.
  eim_ByteImage bytes(5, 5, false);
  bytes.init(0);
  bytes.pixels()[1 * 5 + 1] = 10;
  bytes.pixels()[1 * 5 + 3] = 20;
  bytes.pixels()[3 * 5 + 2] = 30;
  bytes.pixels()[4 * 5 + 4] = 200;
  bytes.pixels()[0] = 100;
  egp_SpatialGraph g = graph({{2.9f, 2.9f, 9},     // zero centre: ring 1
                              {4, 4, 9},           // non-zero centre alone
                              {-0.5f, 0.5f, 9},    // truncates to (0, 0)
                              {5, 4, 9},           // outside: z = 0
                              {-1.5f, 2, 9}});     // outside, too
  // Zero pixels are left out of the average. Coordinates truncate towards zero, so -0.5 still hits
  // column 0, while -1.5 gives column -1 and lies outside.
  g.import(bytes, 0.5f, 1);
  EXPECT_FLOAT_EQ(g.position(0).zE, 10);  // (10 + 20 + 30) / 3 * 0.5
  EXPECT_FLOAT_EQ(g.position(1).zE, 100);
  EXPECT_FLOAT_EQ(g.position(2).zE, 50);
  EXPECT_EQ(g.position(3).zE, 0);
  EXPECT_EQ(g.position(4).zE, 0);
  EXPECT_EQ(g.position(0).xE, 2.9f);
  // More pixels asked for than ring 1 holds: ring 2 is taken in whole.
  g.zPositionsFromZMap(bytes, 1, 4);
  EXPECT_FLOAT_EQ(g.position(0).zE, (10 + 20 + 30 + 200 + 100) / 5.0f);
  // An all-zero float image ends when the rings leave the image.
  eim_FloatImage floats(3, 2, false);
  floats.init(0);
  // Pixel 5 is (2, 1), in ring 2 around the node's pixel. A negative value counts as non-zero, and
  // the 1000 pixels asked for are never reached, so the mean of what was found is used: -1.5 * 2 =
  // -3.
  floats.pixels()[5] = -1.5f;
  egp_SpatialGraph f = graph({{0, 0, 4}});
  f.zPositionsFromZMap(floats, 2, 1000);
  EXPECT_FLOAT_EQ(f.position(0).zE, -3);
  // Restores a known depth, so that the last check of the test can show that both refused imports
  // left it alone.
  f.position(0, ets_Float3DVec(0, 0, 4));
  EXPECT_EQ(errorText([&] { f.zPositionsFromZMap(floats, 2, 0); }),
            "ert_RangeError egp_SpatialGraph::import( const eim_Image&, "
            "float, int32 ): minAveragePixelsA < 1");
  eim_IntImage ints(2, 2, false);
  EXPECT_EQ(errorText([&] { f.import(ints, 2, 1); }),
            "ert_Error egp_SpatialGraph::import( const eim_Image&, float, "
            "int32 ): unhandled image type: IntImage");
  EXPECT_EQ(f.position(0).zE, 4);
}

TEST_F(SpatialGraphTest, MeasuresOfSelectedNodes) {
  egp_SpatialGraph g =
      graph({{-1, 0, 7}, {1, 0, -7}, {3, 4, 9}, {0, -2, 0}, {5, 5, 5}},
            {{0, 1}, {1, 2}});
  g.groupBF(1, ebs_BitField(2));
  g.groupBF(3, ebs_BitField(2));
  const ebs_BitField all(0x80000000u), two(2), none(0);
  EXPECT_EQ(g.center(none), ets_Float3DVec());
  // Group 2 holds nodes 1 and 3, so the centre is ((1 + 0) / 2, (0 - 2) / 2, (-7 + 0) / 2). A mask
  // that selects nothing gives the zero vector instead of dividing by zero.
  EXPECT_EQ(g.center(two), ets_Float3DVec(0.5f, -1, -3.5f));
  EXPECT_EQ(g.center(all), ets_Float3DVec(1.6f, 1.4f, 2.8f));
  const ets_FloatRect box = g.boundingBoxXY(all);
  EXPECT_EQ(box.vecMinE, ets_Float2DVec(-1, -2));
  EXPECT_EQ(box.vecMaxE, ets_Float2DVec(5, 5));
  EXPECT_EQ(g.boundingBoxXY(none).vecMaxE, ets_Float2DVec());
  // The box has to start from the node itself; starting from the origin would give a minimum of
  // (0, 0).
  EXPECT_EQ(graph({{3, 4, 9}}).boundingBoxXY(all).vecMinE,
            ets_Float2DVec(3, 4));
  // Both nodes lie at distance 1 from their centre in the plane. Their depths of 7 and -7 do not
  // enter, unlike in edgeLength below, which includes z.
  EXPECT_DOUBLE_EQ(graph({{-1, 0, 7}, {1, 0, -7}}).expansionXY(all), 1);
  EXPECT_DOUBLE_EQ(g.expansionXY(none), 0);
  EXPECT_DOUBLE_EQ(g.edgeLength(1), std::sqrt(4.0 + 16 + 256));
  {
    kernel_testing::WarningCollector warnings;
    EXPECT_EQ(egp_SpatialGraph().expansionXY(all), 0);
    EXPECT_EQ(warnings.texts,
              std::vector<std::string>{
                  "double egp_SpatialGraph::expansionXY( ebs_BitField "
                  "groupBFA ) const: graph is empty"});
  }
  ege_Cluster2D xy = g.clusterXY(two);
  ASSERT_EQ(xy.size(), 2);
  EXPECT_EQ(xy.arrPtrE[1], ets_Float2DVec(0, -2));
  EXPECT_EQ(g.cluster(two).arrPtrE[0], ets_Float3DVec(1, 0, -7));
  ebs_IntArr order;
  order.add(4);
  order.add(0);
  // An index list sets the order of the points, so node 4 comes first. A group mask gives them in
  // node order instead.
  EXPECT_EQ(g.clusterXY(order).arrPtrE[0], ets_Float2DVec(5, 5));
  EXPECT_EQ(g.cluster(order).arrPtrE[1], ets_Float3DVec(-1, 0, 7));
  order.add(5);
  EXPECT_NE(errorText([&] { g.cluster(order); }), "no error");
}

TEST_F(SpatialGraphTest, BoundingPolygonByGiftWrapping) {
  EXPECT_EQ(egp_SpatialGraph().boundingPolygonXY().size(), 0);
  // The unit square in index order; an inner node is left out.
  egp_SpatialGraph square =
      graph({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}});
  // The polygon starts at node 0 and runs counter-clockwise with y pointing up.
  EXPECT_EQ(points(square.boundingPolygonXY()),
            (std::vector<ets_Float2DVec>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  // The second node lies straight behind the start direction.
  EXPECT_EQ(points(graph({{5, 0, 0}, {0, 0, 0}}).boundingPolygonXY()),
            (std::vector<ets_Float2DVec>{{5, 0}}));
  // Nodes at one place give one point.
  EXPECT_EQ(points(graph({{2, 2, 0}, {2, 2, 1}}).boundingPolygonXY()),
            (std::vector<ets_Float2DVec>{{2, 2}}));
}

TEST_F(SpatialGraphTest, SubGraphsCarryPositions) {
  egp_SpatialGraph g = graph({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
                             {{1, 3}, {0, 1}, {2, 3}});
  g.groupBF(1, ebs_BitField(4));
  g.groupBF(3, ebs_BitField(4));
  g.spatialTagE = "whole";
  g.principalMatE = ets_Float3DMat(0, 1, 0, 1, 0, 0, 0, 0, 1);
  ebs_IntArr idx;
  // Nodes 1 and 3 become 0 and 1, and the index array maps new indices back to old ones. Of the
  // three edges just 1-3 has both ends selected, and it is renumbered to 0-1.
  egp_SpatialGraph part = g.subGraph(ebs_BitField(4), &idx);
  EXPECT_EQ(values(idx), (std::vector<int32>{1, 3}));
  ASSERT_EQ(part.numberOfNodes(), 2);
  EXPECT_EQ(part.position(1), ets_Float3DVec(3, 3, 3));
  EXPECT_EQ(edges(part), (Edges{{0, 1}}));
  EXPECT_EQ(part.spatialTagE, "");
  ets_Float3DMat identity;
  identity.setIdentity();
  EXPECT_TRUE(part.principalMatE == identity);

  ebs_IntArr ids;
  ids.add(12);
  ids.add(10);
  // The result follows the node order of the source, not the order of the list: ids 12 and 10 ask
  // for nodes 2 and 0 but arrive as 0 and 2.
  egp_SpatialGraph byId = g.subGraph(ids, egp_NODE_ID, &idx);
  EXPECT_EQ(values(idx), (std::vector<int32>{0, 2}));
  EXPECT_EQ(byId.position(1), ets_Float3DVec(2, 2, 2));

  // Into an existing graph: its tags and axes stay.
  egp_SpatialGraph into = graph({{9, 9, 9}});
  into.spatialTagE = "kept";
  ebs_IntArr indices;
  indices.add(3);
  indices.add(1);
  into.subGraph(g, indices, egp_NODE_INDEX, nullptr);
  EXPECT_EQ(into.spatialTagE, "kept");
  EXPECT_EQ(into.position(1), ets_Float3DVec(3, 3, 3));
  // Another reference type warns and changes nothing.
  kernel_testing::WarningCollector warnings;
  egp_SpatialGraph before = into;
  // A list of nodes can name them by id or by index. A group mask is no such reference, so the
  // call is rejected with a warning, not an exception.
  into.subGraph(g, indices, egp_NODE_GROUP_MASK, nullptr);
  EXPECT_EQ(warnings.texts.size(), 1u);
  EXPECT_TRUE(into == before);
  // The graph itself as the source.
  into = g;
  // Source and target are one object here, so the selected nodes and edges must be gathered before
  // the old contents are replaced.
  into.subGraph(into, indices, egp_NODE_INDEX, nullptr);
  EXPECT_EQ(into.numberOfNodes(), 2);
  EXPECT_EQ(into.position(1), ets_Float3DVec(3, 3, 3));
  EXPECT_EQ(edges(into), (Edges{{0, 1}}));
  // Indices outside the source are refused before anything changes.
  indices.add(4);
  before = into;
  EXPECT_NE(errorText([&] { into.subGraph(g, indices, egp_NODE_INDEX,
                                          nullptr); }),
            "no error");
  EXPECT_TRUE(into == before);
}

}  // namespace
