/*
 * Builds small raw graphs from lists of node ids and index pairs, edits or reads them, and
 * compares the ids, edges and error texts that result with values worked out by hand. Edits are
 * followed by a check that the edges still point at the node objects at their indices and that the
 * pointer caches match the lists. Tests of failing calls keep a copy made beforehand and compare
 * the graph with it, so a half-done change shows up. The stored forms are tested by round trips,
 * by hand-made bad streams and by a directory of seed files.
 */
#include "Kernel/common/src/Graphs/RawGraph.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::text;
typedef std::vector<std::pair<int32, int32>> Edges;

// Supplies the builders and readers the tests share. SetUp runs before every test, so egp_init()
// is called repeatedly when several tests run in one process.
class RawGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { egp_init(); }

  // A graph with the ids and the edges.
  static egp_RawGraph graph(std::vector<int32> idsA, Edges edgesA) {
    egp_RawGraph g;
    // The nodes must exist before the edges, since connect() throws on an index outside the nodes.
    // A pair that repeats an earlier one in either order adds no edge, so edge positions match the
    // list only when its pairs are distinct.
    g.numberOfNodes(static_cast<int32>(idsA.size()));
    for (size_t i = 0; i < idsA.size(); ++i) g.id(int32(i), idsA[i]);
    for (auto e : edgesA) g.connect(e.first, e.second);
    return g;
  }
  // Keeps both the order of the edges and the direction of each, so an edge stored as (1, 2) does
  // not compare equal to an expected {2, 1}.
  static Edges edges(const egp_RawGraph& gA) {
    Edges result;
    for (int32 e = 0; e < gA.numberOfEdges(); ++e) {
      result.emplace_back(gA.edge(e).indexAE, gA.edge(e).indexBE);
    }
    return result;
  }
  static std::vector<int32> ids(const egp_RawGraph& gA) {
    std::vector<int32> result;
    for (int32 i = 0; i < gA.numberOfNodes(); ++i) result.push_back(gA.id(i));
    return result;
  }
  static std::vector<int32> values(const ebs_IntArr& aA) {
    return std::vector<int32>(aA.arrPtrE, aA.arrPtrE + aA.size());
  }
  // Every edge lies among the nodes and is bound to the nodes at its
  // indices, and the caches agree with the lists.
  static void expectConsistent(const egp_RawGraph& gA) {
    const egp_NodePtrArr& nodes = gA.nodePtrArr();
    // The sizes are checked first because the loop indexes the cache and the graph together. A
    // fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_EQ(nodes.size(), gA.numberOfNodes());
    for (int32 i = 0; i < nodes.size(); ++i) {
      // Compares addresses, not contents: a cache entry left pointing at an equal copy of a node
      // would fail.
      EXPECT_EQ(nodes[i].ptr(), &gA.node(i));
    }
    const egp_EdgePtrArr& edgePtrs = gA.edgePtrArr();
    ASSERT_EQ(edgePtrs.size(), gA.numberOfEdges());
    for (int32 e = 0; e < edgePtrs.size(); ++e) {
      const egp_Edge& edge = gA.edge(e);
      EXPECT_EQ(edgePtrs[e].ptr(), &edge);
      EXPECT_EQ(edge.nodeAE.ptr(), &gA.node(edge.indexAE));
      EXPECT_EQ(edge.nodeBE.ptr(), &gA.node(edge.indexBE));
    }
  }
};

TEST_F(RawGraphTest, NewGraphIsEmpty) {
  egp_RawGraph g;
  EXPECT_EQ(g.numberOfNodes(), 0);
  EXPECT_EQ(g.numberOfEdges(), 0);
  EXPECT_STREQ(g.rawTagE.cStr(), "");
  EXPECT_EQ(g.index(0), -1);
  // Nodes carry bit 31 in their group field, so this mask would select any node there was.
  EXPECT_EQ(g.indexArr(ebs_BitField(0x80000000u)).size(), 0);
  ebs_IntArr asked;
  asked.add(0);
  asked.add(5);
  // The result has one entry for each id asked, even when no node is found.
  EXPECT_EQ(values(g.indexArr(asked)), (std::vector<int32>{-1, -1}));
}

TEST_F(RawGraphTest, ConnectDisconnectAndInsert) {
  egp_RawGraph g = graph({0, 0, 0}, {});
  // The first call appends edge 0. Repeating it, or swapping the ends, finds that edge and returns
  // 0 again, and the stored direction stays (1, 2).
  EXPECT_EQ(g.connect(1, 2), 0);
  EXPECT_EQ(g.connect(1, 2), 0);
  EXPECT_EQ(g.connect(2, 1), 0);
  EXPECT_EQ(edges(g), (Edges{{1, 2}}));
  EXPECT_EQ(g.connect(0, 0), 1);  // a loop
  expectConsistent(g);
  // The loop (0, 0) touches node 0 but does not join 0 and 1, so it must survive.
  g.disconnect(0, 1);  // no such edge
  // Matches the stored edge (1, 2) with its ends swapped. The loop then moves down from index 1 to
  // index 0.
  g.disconnect(2, 1);
  EXPECT_EQ(edges(g), (Edges{{0, 0}}));

  egp_RawGraph h = graph({10, 11, 12}, {{0, 1}, {1, 2}});
  // Edge ends at or above the insertion index grow by one: (0, 1) becomes (0, 2) and (1, 2)
  // becomes (2, 3). The new node starts with id 0.
  egp_RawNode& inserted = h.insertNode(1);
  EXPECT_EQ(&inserted, &h.node(1));
  EXPECT_EQ(edges(h), (Edges{{0, 2}, {2, 3}}));
  EXPECT_EQ(ids(h), (std::vector<int32>{10, 0, 11, 12}));
  expectConsistent(h);
  // Inserting at the node count is allowed and appends; no edge end reaches that index, so the
  // edges stay as they are.
  h.insertNode(h.numberOfNodes());
  EXPECT_EQ(edges(h), (Edges{{0, 2}, {2, 3}}));
  h.addNode().idE = 99;
  EXPECT_EQ(h.index(99), 5);
  expectConsistent(h);
}

TEST_F(RawGraphTest, RemovingNodesRenumbersTheEdges) {
  egp_RawGraph chain = graph({0, 1, 2, 3}, {{0, 1}, {1, 2}, {2, 3}});
  // Edges (0, 1) and (1, 2) touch node 1 and go with it. Edge (2, 3) stays, and both of its ends
  // drop by one to give (1, 2).
  chain.removeNode(1, egp_NODE_INDEX);
  EXPECT_EQ(chain.numberOfNodes(), 3);
  EXPECT_EQ(edges(chain), (Edges{{1, 2}}));
  EXPECT_EQ(ids(chain), (std::vector<int32>{0, 2, 3}));
  expectConsistent(chain);

  egp_RawGraph before = graph({5, 6, 5, 7}, {{0, 1}, {1, 2}, {3, 1}, {2, 3}});
  egp_RawGraph g(before);
  // An index just below or just above the range is ignored here, unlike in node() or connect(),
  // which throw.
  for (int32 k : {-1, 4}) g.removeNode(k, egp_NODE_INDEX);
  EXPECT_TRUE(g == before);
  EXPECT_EQ(errorText([&] {
              g.removeNode(5, static_cast<egp_NodeRefType>(4));
            }),
            "ert_Error void egp_RawGraph::removeNode( int32 refA, "
            "egp_NodeRefType nodeRefA ): unknown node reference type");
  EXPECT_TRUE(g == before);

  // Id 5 belongs to nodes 0 and 2, and both go. Of the four edges only (3, 1) touches neither;
  // node 1 becomes 0 and node 3 becomes 1, which gives (1, 0).
  g.removeNode(5, egp_NODE_ID);
  EXPECT_EQ(ids(g), (std::vector<int32>{6, 7}));
  EXPECT_EQ(edges(g), (Edges{{1, 0}}));
  expectConsistent(g);

  egp_RawGraph m(before);
  // Against mask 2, group 4 has no common bit and group 6 has one, so only node 3 is removed,
  // along with edges (3, 1) and (2, 3).
  m.groupBF(1, ebs_BitField(4));
  m.groupBF(3, ebs_BitField(6));
  m.removeNode(2, egp_NODE_GROUP_MASK);
  EXPECT_EQ(ids(m), (std::vector<int32>{5, 6, 5}));
  EXPECT_EQ(edges(m), (Edges{{0, 1}, {1, 2}}));
  // Bit 31 is set in each remaining node, so this mask empties the graph.
  m.removeNode(0x80000000, egp_NODE_GROUP_MASK);
  EXPECT_EQ(m.numberOfNodes(), 0);
  EXPECT_EQ(m.numberOfEdges(), 0);
}

TEST_F(RawGraphTest, LookupsSeeEveryEdit) {
  egp_RawGraph g = graph({7, 3, 7, 9}, {{0, 1}});
  g.groupBF(1, ebs_BitField(0x2));
  g.groupBF(3, ebs_BitField(0x6));
  // The setter adds bit 31 to the bits it is given, so 0x2 is stored as 0x80000002.
  EXPECT_EQ(g.groupBF(1).wordE, 0x80000002u);
  // A node is selected when it shares a bit with the mask, so a zero mask selects none.
  EXPECT_EQ(values(g.indexArr(ebs_BitField(0))), (std::vector<int32>{}));
  EXPECT_EQ(values(g.indexArr(ebs_BitField(0x80000000u))),
            (std::vector<int32>{0, 1, 2, 3}));
  // Groups 0x2 and 0x6 both contain bit 0x2, while only 0x6 contains 0x4, which leaves node 3 with
  // id 9 for the next check.
  EXPECT_EQ(values(g.indexArr(ebs_BitField(0x2))), (std::vector<int32>{1, 3}));
  EXPECT_EQ(values(g.idArr(ebs_BitField(0x4))), (std::vector<int32>{9}));
  EXPECT_EQ(values(g.indexArr(7)), (std::vector<int32>{0, 2}));

  // Missing, repeated and too-large ids; ids shared by two nodes.
  ebs_IntArr asked;
  for (int32 id : {3, 7, 5, 100, -1, 3, 9}) asked.add(id);
  std::vector<int32> found = values(g.indexArr(asked));
  ASSERT_EQ(found.size(), 7u);
  EXPECT_EQ(found[0], 1);
  // Nodes 0 and 2 share id 7, and the array lookup promises only one of them; index() is the call
  // that promises the lowest.
  EXPECT_TRUE(found[1] == 0 || found[1] == 2);
  EXPECT_EQ((std::vector<int32>(found.begin() + 2, found.end())),
            (std::vector<int32>{-1, -1, -1, 1, 3}));

  EXPECT_EQ(g.index(9), 3);
  // The id is set through the returned reference, after the insertion. Id 9 is now at indices 0
  // and 4, so the lookup must give 0, and id 3 has moved from 1 to 2.
  g.insertNode(0).idE = 9;
  EXPECT_EQ(g.index(9), 0);
  EXPECT_EQ(g.index(3), 2);
  g.removeNode(0, egp_NODE_INDEX);
  EXPECT_EQ(g.index(9), 3);
  g.addNode().idE = 42;
  EXPECT_EQ(g.index(42), 4);
  g.id(4, 43);
  EXPECT_EQ(g.index(43), 4);
  // Reading the edge cache before each edit fills it, so a cache not invalidated by connect() or
  // disconnect() would show the old size.
  EXPECT_EQ(g.edgePtrArr().size(), 1);
  g.connect(2, 4);
  EXPECT_EQ(g.edgePtrArr().size(), 2);
  g.disconnect(4, 2);
  EXPECT_EQ(g.edgePtrArr().size(), 1);
  // Setting the node count replaces the nodes by fresh ones and drops the edges, so id 43 is gone
  // although two nodes remain.
  g.numberOfNodes(2);
  EXPECT_EQ(g.index(43), -1);
  EXPECT_EQ(g.edgePtrArr().size(), 0);
  expectConsistent(g);
}

TEST_F(RawGraphTest, IndicesOutsideTheGraphThrowAndChangeNothing) {
  egp_RawGraph g = graph({1, 2}, {{0, 1}});
  egp_RawGraph before(g);
  // The calls share one graph and run in order, both getters and setters, with indices on either
  // side of the range as well as negative counts.
  const std::vector<std::function<void()>> calls = {
      [&] { g.node(2); },
      [&] { g.node(-1); },
      [&] { g.edge(1); },
      [&] { g.id(5); },
      [&] { g.id(2, 7); },
      [&] { g.groupBF(-3); },
      [&] { g.groupBF(2, ebs_BitField(1)); },
      [&] { g.connect(0, 2); },
      [&] { g.connect(-1, 0); },
      [&] { g.insertNode(3); },
      [&] { g.insertNode(-1); },
      [&] { g.numberOfNodes(-1); },
      [&] { g.numberOfEdges(-1); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    // The prefix is 15 characters long, its trailing space included, so a longer class name that
    // begins the same way does not match.
    EXPECT_EQ(errorText(calls[i]).substr(0, 15), "ert_RangeError ");
    EXPECT_TRUE(g == before);
  }
  // The message gives the valid range with both ends included: two nodes give [0, 1].
  EXPECT_EQ(errorText([&] { g.node(2); }),
            "ert_RangeError egp_RawNode& egp_RawGraph::node( int32 indexA ): "
            "node index 2 is outside [0, 1]");
}

TEST_F(RawGraphTest, SubGraphs) {
  egp_RawGraph g = graph({10, 11, 12}, {{2, 0}, {0, 1}});
  g.groupBF(1, ebs_BitField(1));
  g.rawTagE = "source";
  ebs_IntArr refs;
  for (int32 r : {2, 0, 2}) refs.add(r);
  egp_RawGraph sub;
  sub.rawTagE = "mine";
  ebs_IntArr out;
  // The repeated reference 2 counts once, and the nodes follow the source's order, not the list's.
  // Source nodes 0 and 2 become 0 and 1, so edge (2, 0) turns into (1, 0); edge (0, 1) is dropped
  // because node 1 was not chosen.
  sub.subGraph(g, refs, egp_NODE_INDEX, &out);
  EXPECT_EQ(ids(sub), (std::vector<int32>{10, 12}));
  EXPECT_EQ(values(out), (std::vector<int32>{0, 2}));
  EXPECT_EQ(edges(sub), (Edges{{1, 0}}));
  EXPECT_STREQ(sub.rawTagE.cStr(), "mine");
  expectConsistent(sub);

  ebs_IntArr byId;
  for (int32 id : {11, 12, 99}) byId.add(id);
  // Id 99 names no node and adds nothing. The earlier content of sub is replaced, group bits come
  // along with the nodes, and no edge joins source nodes 1 and 2.
  sub.subGraph(g, byId, egp_NODE_ID, &out);
  EXPECT_EQ(ids(sub), (std::vector<int32>{11, 12}));
  EXPECT_EQ(values(out), (std::vector<int32>{1, 2}));
  EXPECT_EQ(sub.groupBF(0).wordE, 0x80000001u);
  EXPECT_EQ(sub.numberOfEdges(), 0);

  egp_RawGraph kept(sub);
  {
    kernel_testing::WarningCollector warnings;
    sub.subGraph(g, refs, egp_NODE_GROUP_MASK, nullptr);
    EXPECT_EQ(warnings.texts,
              (std::vector<std::string>{
                  "egp_RawGraph::subGraph( const egp_RawGraph& graphA, const "
                  "ebs_IntArr& refArrA, egp_NodeRefType nodeRefA ): nodeRefA "
                  "must be egp_NODE_INDEX or egp_NODE_ID"}));
  }
  EXPECT_TRUE(sub == kept);
  // The list now ends with 3, one past the last node. The earlier references are valid, yet the
  // target must stay whole, so indices have to be checked before anything is replaced.
  refs.add(3);
  EXPECT_EQ(errorText([&] { sub.subGraph(g, refs, egp_NODE_INDEX, &out); })
                .substr(0, 15),
            "ert_RangeError ");
  EXPECT_TRUE(sub == kept);

  // From the graph itself.
  egp_RawGraph self(g);
  ebs_IntArr last;
  last.add(2);
  last.add(0);
  // Source and target are the same object, so the chosen nodes and edges must be taken before the
  // old ones are discarded.
  self.subGraph(self, last, egp_NODE_INDEX, nullptr);
  EXPECT_EQ(ids(self), (std::vector<int32>{10, 12}));
  EXPECT_EQ(edges(self), (Edges{{1, 0}}));

  // Argument pairs: every node once; bad pairs warn and are skipped.
  egp_RawGraph all;
  // Node 1 is named by its index and again by the mask, which selects all three nodes, and still
  // appears once.
  all.subGraph(g, 2, 1, egp_NODE_INDEX, 0x80000000, egp_NODE_GROUP_MASK);
  EXPECT_EQ(ids(all), (std::vector<int32>{10, 11, 12}));
  EXPECT_EQ(edges(all), edges(g));
  kernel_testing::WarningCollector warnings;
  // Three pairs: index 5 is out of range, id 12 selects node 2, and type 7 is unknown. The two bad
  // pairs warn in argument order and the good one still counts. The pairs are read by count, so
  // the count must match the arguments given.
  all.subGraph(g, 3, 5, egp_NODE_INDEX, 12, egp_NODE_ID, 1, 7);
  EXPECT_EQ(ids(all), (std::vector<int32>{12}));
  ASSERT_EQ(warnings.texts.size(), 2u);
  EXPECT_EQ(warnings.texts[0],
            "egp_RawGraph::subGraph( const egp_RawGraph& graphA, int32 "
            "numberOfReferencesA, int32 ref1A, egp_NodeRefType nodeRefA, ... "
            "): node index '5' out of range");
  EXPECT_EQ(warnings.texts[1],
            "egp_RawGraph::subGraph( const egp_RawGraph& graphA, int32 "
            "numberOfReferencesA, int32 ref1A, egp_NodeRefType nodeRefA, ... "
            "): nodeRefA must be egp_NODE_INDEX or egp_NODE_ID or "
            "egp_NODE_GROUP_MASK");
}

TEST_F(RawGraphTest, ComparisonAndAssignment) {
  egp_RawGraph a = graph({1, 2, 3}, {{1, 2}});
  egp_RawGraph b = graph({4, 5, 6}, {{1, 2}});
  // Topology ignores the ids, which differ between the two graphs; operator== compares them.
  EXPECT_TRUE(a.equal(b, egp_EQUAL_TOPOLOGY));
  EXPECT_FALSE(a == b);
  egp_RawGraph c = graph({1, 2, 3}, {{2, 1}});
  // Direction matters when comparing: (1, 2) and (2, 1) differ, although connect() treats them as
  // the same edge.
  EXPECT_FALSE(a.equal(c, egp_EQUAL_TOPOLOGY));
  EXPECT_EQ(errorText([&] { a.equal(b, static_cast<egp_EqualType>(2)); }),
            "ert_Error ebs_String& operator<<( ebs_String& stringA, "
            "egp_EqualType equalTypeA ): undefined equality type");
  egp_RawGraph tagged(a);
  tagged.rawTagE = "x";
  EXPECT_FALSE(tagged == a);
  // Comparing with an object of another class gives false and does not throw.
  EXPECT_FALSE(static_cast<const ebs_Object&>(a) == ebs_IntArr());

  // An equal graph keeps its nodes and takes the attached object.
  egp_RawGraph same(a);
  // The address is kept to show whether the assignment below replaces the node objects. Pointers
  // and references to nodes stay valid across an assignment between equal graphs.
  const egp_RawNode* node0 = &same.node(0);
  a.attachedE.adopt(new ebs_IntArr());
  same = a;
  EXPECT_EQ(&same.node(0), node0);
  EXPECT_EQ(same.attachedE.ptr(), a.attachedE.ptr());
  // A different one is rebuilt with bound edges.
  static_cast<ebs_Object&>(b) = tagged;
  EXPECT_TRUE(b == tagged);
  EXPECT_STREQ(b.rawTagE.cStr(), "x");
  expectConsistent(b);
  // Gives b an attached object, so the checks after free() can show that it outlasts the tag,
  // nodes and edges.
  b.attachedE = a.attachedE;
  b.free();
  EXPECT_EQ(b.numberOfNodes() + b.numberOfEdges(), 0);
  EXPECT_STREQ(b.rawTagE.cStr(), "");
  EXPECT_FALSE(b.attachedE.isNull());
}

TEST_F(RawGraphTest, StoredForms) {
  egp_RawGraph g = graph({4, 5}, {{1, 0}});
  g.rawTagE = "two nodes";
  g.groupBF(1, ebs_BitField(3));
  const std::string form =
      "egp_RawGraph 1.00 raw tag = two nodes\n"
      "number of nodes = 2\n"
      "node index 0: egp_RawNode id = 4\ngroup bit field = 0X80000000\n\n"
      "node index 1: egp_RawNode id = 5\ngroup bit field = 0X80000003\n\n"
      "number of edges = 1\n"
      "edge index 0: connection 1, 0\n";
  EXPECT_EQ(text(g), form);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // The empty graph covers the form with both counts zero; the other covers the tag, group bits
    // and a bound edge.
    for (const egp_RawGraph& source : {egp_RawGraph(), g}) {
      egp_RawGraph back = kernel_testing::roundTrip(source, kind);
      EXPECT_TRUE(back == source);
      expectConsistent(back);
    }
  }
  // Binary: the tag's bytes and one line feed, no terminator.
  std::string bin = text(g, esm_IO_BINARY);
  // The tag starts after ten bytes: two leading bytes, a four-byte class id and a four-byte
  // version. Nine characters and the line feed make up the ten compared.
  EXPECT_EQ(bin.substr(10, 10), "two nodes\n");
  // A reader takes the tag up to the line's end, so a tag with a line feed could not be read back
  // whole; writing refuses it.
  egp_RawGraph bad;
  bad.rawTagE = "two\nlines";
  EXPECT_EQ(errorText([&] { text(bad); }),
            "ert_Error esm_OutStream& egp_RawGraph::write( esm_OutStream& outA "
            ") const: the raw tag holds a line feed");
}

TEST_F(RawGraphTest, BadStreamsFailAndLeaveTheGraphAsItWas) {
  const std::string head = "egp_RawGraph 1.00 raw tag = t\n";
  const std::string node0 =
      "node index 0: egp_RawNode id = 4\ngroup bit field = 0X80000000\n\n";
  // Builds a binary stream by hand: the two leading bytes, the class id, the version, a tag line,
  // then the given words in the machine's byte order. With no nodes, the words are the node count
  // 0, the edge count and the two ends of each edge.
  auto bin = [](std::vector<int32> wordsA) {
    std::string b(2, '\0');
    b[1] = static_cast<char>(esm_IO_BINARY);
    uint32 id = 0x700C;
    b.append(reinterpret_cast<const char*>(&id), 4);
    int32 version = 100;
    b.append(reinterpret_cast<const char*>(&version), 4);
    b += "tag\n";
    for (int32 w : wordsA) b.append(reinterpret_cast<const char*>(&w), 4);
    return b;
  };
  // One malformed stream with the error it must cause. The huge counts are followed by only two
  // words, so the reader has to fail when the stream ends.
  struct Case {
    const char* name;
    std::string bytes;
    esm_IOType kind;
    std::string error;  // empty: only that the read fails
  } cases[] = {
      {"newer", "egp_RawGraph 1.01 raw tag = t\nnumber of nodes = 0\n",
       esm_IO_ASCII,
       "ert_Error void ebs_Version::checkNewer( const ebs_Version& versionA, "
       "ebs_ClassId classIdA ) const: in class 'egp_RawGraph' of version "
       "'1.00':\nDetected data block with higher version number '1.01'.\n"
       "Probably an update of the QVM library is required."},
      {"wrong node index",
       head + "number of nodes = 1\nnode index 1: egp_RawNode id = 4\n",
       esm_IO_ASCII,
       "ert_Error egp_RawGraph::read( esm_InStream& inA ): wrong node index "
       "'1' read; '0' expected"},
      {"wrong edge index",
       head + "number of nodes = 1\n" + node0 +
           "number of edges = 1\nedge index 3: connection 0, 0\n",
       esm_IO_ASCII,
       "ert_Error egp_RawGraph::read( esm_InStream& inA ): wrong edge index "
       "'3' read; '0' expected"},
      {"edge outside", head + "number of nodes = 1\n" + node0 +
                           "number of edges = 1\nedge index 0: connection 0, 1\n",
       esm_IO_ASCII, ""},
      {"negative edge end", bin({0, 1, -1, 0}), esm_IO_BINARY, ""},
      {"negative nodes", head + "number of nodes = -1\n", esm_IO_ASCII, ""},
      {"negative edges", bin({0, -5}), esm_IO_BINARY, ""},
      {"huge nodes", bin({0x7fffffff, 1, 2}), esm_IO_BINARY, ""},
      {"huge edges", bin({0, 0x7fffffff, 0, 0}), esm_IO_BINARY, ""},
      {"cut short", head + "number of nodes = 2\n" + node0, esm_IO_ASCII, ""},
  };
  egp_RawGraph before = graph({1, 2, 3}, {{0, 2}});
  before.rawTagE = "kept";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reads into its own copy, so damage done by one failed read cannot carry over to
    // the next.
    egp_RawGraph g(before);
    kernel_testing::ByteInStream in(c.bytes, c.kind);
    std::string error = errorText([&] { g.read(in); });
    if (c.error.empty()) {
      // Only the common start of parse errors is compared, so the details of the message may
      // change.
      EXPECT_EQ(error.substr(0, 34), "ert_Error esm_InStream parse error");
    } else {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(g == before);
    // Equality does not look at the binding, so this also checks that the edges still point at
    // this graph's own nodes.
    expectConsistent(g);
  }
}

// The seed corpus holds the stored forms of clusters, nodes and raw graphs:
// each reads, and each binary one is written back byte for byte.
TEST_F(RawGraphTest, CorpusFormsReadAndBinaryOnesWriteBackTheSameBytes) {
  DIR* dir = opendir(OW_GRAPHS_CORPUS_DIR);
  ASSERT_NE(dir, nullptr);
  int32 files = 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Skips the directory's own "." and ".." entries along with hidden files.
    if (name[0] == '.') continue;
    SCOPED_TRACE(name);
    ++files;
    std::ifstream file(std::string(OW_GRAPHS_CORPUS_DIR) + "/" + name,
                       std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // The suffix alone decides how a seed is read: ".bin" as binary, anything else as text. The
    // length test keeps the subtraction from wrapping on short names.
    const bool binary = name.size() > 4 && name.substr(name.size() - 4) == ".bin";
    esm_IOType kind = binary ? esm_IO_BINARY : esm_IO_ASCII;
    kernel_testing::ByteInStream in(bytes.str(), kind);
    ebs_ObjectPtr object;
    // The test does not name a class: load() has to produce a cluster, node or graph according to
    // what the seed holds.
    EXPECT_EQ(errorText([&] { object.load(in); }), "no error");
    ASSERT_FALSE(object.isNull());
    // Seeds of older layouts are written back in the present one.
    if (binary && name.find("older") == std::string::npos) {
      EXPECT_EQ(text(*object, kind), bytes.str());
    }
  }
  closedir(dir);
  // Without a lower bound, an empty directory would pass with nothing read.
  EXPECT_GE(files, 7);
}

}  // namespace
