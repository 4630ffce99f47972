/*
 * Tests the object graph together with the classes built around it: stored forms old and new, node
 * objects, assignments, graph pointers, file references, and the map, operator, merger and creator
 * interfaces. Most tests start from sample(), a three-node graph whose last node holds nothing, so
 * that filled and empty nodes are both covered. Small subclasses further down override just one
 * method each, which leaves the base classes' defaults as the thing under test. Error texts are
 * compared word for word or by their start.
 */
#include "Kernel/common/src/Graphs/ObjGraph.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Geometry/BallCluster.h"
#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/GraphMerger.h"
#include "Kernel/common/src/Graphs/GraphOperator.h"
#include "Kernel/common/src/Graphs/GraphPtr.h"
#include "Kernel/common/src/Graphs/SpatialMap.h"
#include "Kernel/common/src/Graphs/VectorMap2DCreator.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

ebs_IntArr intArr(std::vector<int32> valuesA) {
  ebs_IntArr a;
  for (int32 v : valuesA) a.add(v);
  return a;
}

// One point at (xA, 1), so clusters made with different xA compare unequal.
ege_Cluster2D cluster(float xA) {
  ege_Cluster2D c;
  c.add(ets_Float2DVec(xA, 1));
  return c;
}

class ObjGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { egp_init(); }

  // Three nodes (ids 10, 11, 12) on a path, holding an int array, a
  // cluster and nothing.
  static egp_ObjGraph sample() {
    egp_ObjGraph g;
    // The nodes must exist before anything is set on them, and changing the count later would drop
    // their objects. Node i stands at (i, 2i, 1), so node 2 is at (2, 4, 1), a value that later
    // tests calculate from.
    g.numberOfNodes(3);
    for (int32 i = 0; i < 3; ++i) {
      g.id(i, 10 + i);
      g.position(i, ets_Float3DVec(float(i), 2.0f * float(i), 1));
    }
    g.connect(0, 1);
    g.connect(1, 2);
    g.rawTagE = "raw";
    g.spatialTagE = "spatial";
    g.objTagE = "objects";
    g.object(0, intArr({1, 2, 3}));
    g.object(1, cluster(5));
    return g;
  }
  // Returns the class name as text, with "none" for an empty node, so a failed comparison shows
  // what the node really held.
  static std::string objectClass(const egp_ObjGraph& gA, int32 iA) {
    const ebs_Object* o = gA.object(iA);
    return o == nullptr ? "none" : o->pid().nameE;
  }
};

TEST_F(ObjGraphTest, FormsRoundTripWithTheNodesObjects) {
  egp_ObjGraph g = sample();
  // Fills the empty node with an object of a derived class, to prove that the stored form keeps
  // the exact class and not the base.
  g.object(2, ege_BallCluster2D(cluster(7)));
  g.genericObjectE = intArr({9});
  g.globalObjectE = cluster(8);
  const std::string form = text(g);
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means that
  // the form starts with this text.
  EXPECT_EQ(form.rfind("egp_ObjGraph 1.02 raw tag = raw\nspatial tag = "
                       "spatial\nobj tag = objects\nprincipal matrix = ",
                       0),
            0u)
      << form;
  EXPECT_NE(form.find("number of nodes = 3\n\nnode index 0: egp_ObjNode id = "
                      "10\n"),
            std::string::npos)
      << form;
  EXPECT_NE(form.find("edge index 1: connection 1, 2\ngeneric object ref = "
                      "ebs_ObjectRef to ebs_IntArr "),
            std::string::npos)
      << form;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    egp_ObjGraph back = roundTrip(g, kind);
    EXPECT_TRUE(back == g);
    EXPECT_EQ(objectClass(back, 0), "ebs_IntArr");
    EXPECT_EQ(objectClass(back, 1), "ege_Cluster2D");
    EXPECT_EQ(objectClass(back, 2), "ege_BallCluster2D");
    EXPECT_TRUE(back.genericObjectE == g.genericObjectE);
    EXPECT_TRUE(back.globalObjectE == g.globalObjectE);
    // The stored form holds only indices. The edges read back must point at the new graph's own
    // nodes.
    EXPECT_EQ(back.edge(1).nodeAE.ptr(), &back.node(1));
    EXPECT_TRUE(roundTrip(egp_ObjGraph(), kind) == egp_ObjGraph());
  }

  // A tag read back loses its carriage returns; the writer refuses a line
  // feed, which would end the tag early.
  g.objTagE = "a\rb";
  EXPECT_EQ(roundTrip(g, esm_IO_ASCII).objTagE, ebs_String("ab"));
  g.spatialTagE = "two\nlines";
  // Written in binary on purpose: the line feed is refused there as well, since tags are stored as
  // lines in both forms.
  EXPECT_EQ(errorText([&] { text(g, esm_IO_BINARY); }),
            "ert_Error esm_OutStream& egp_ObjGraph::write( esm_OutStream& outA "
            ") const: the spatial tag holds a line feed, which the stored "
            "form cannot carry");
}

TEST_F(ObjGraphTest, OlderVersionsAndBadStoredData) {
  const std::string form = text(sample());
  // Older streams are made from the current form: cut off before the two references, then marked
  // 1.00, or given back the generic reference alone and marked 1.01.
  const std::string body = form.substr(0, form.find("generic object ref"));
  std::string v100 = body;
  v100.replace(v100.find("1.02"), 4, "1.00");
  std::string v101 = body + "generic object ref = ebs_ObjectRef to NULL \n";
  v101.replace(v101.find("1.02"), 4, "1.01");

  egp_ObjGraph g;
  // Filled beforehand, since only a graph that already holds both objects can show which of them
  // an older stream leaves alone.
  g.genericObjectE = intArr({1});
  g.globalObjectE = intArr({2});
  kernel_testing::ByteInStream in100(v100);
  g.read(in100);
  EXPECT_TRUE(g == sample());
  EXPECT_FALSE(g.genericObjectE.empty());
  EXPECT_FALSE(g.globalObjectE.empty());
  kernel_testing::ByteInStream in101(v101);
  g.read(in101);
  // The 1.01 stream holds a NULL generic reference, and that counts as read: the generic object
  // goes, while the global one, which 1.01 does not know, stays.
  EXPECT_TRUE(g.genericObjectE.empty());
  EXPECT_FALSE(g.globalObjectE.empty());

  std::string newer = form;
  newer.replace(newer.find("1.02"), 4, "1.03");
  std::string nodeIndex = form;
  nodeIndex.replace(nodeIndex.find("node index 0"), 12, "node index 1");
  std::string edgeIndex = form;
  edgeIndex.replace(edgeIndex.find("edge index 1"), 12, "edge index 0");
  std::string badEdge = form;
  // With three nodes the highest index is 2, so an edge to 3 points outside the graph.
  badEdge.replace(badEdge.find("connection 1, 2"), 15, "connection 1, 3");
  std::string negative = form;
  negative.replace(negative.find("number of nodes = 3"), 19,
                   "number of nodes = -3");
  // Still marked 1.02 but without the global reference that this version requires, so the read
  // fails at the very last field, when everything else has already been read.
  std::string noGlobal = form.substr(0, form.find("global object ref"));
  struct Case {
    std::string bytes;
    std::string error;  // the start of the error text
  } cases[] = {
      {nodeIndex,
       "ert_Error egp_ObjGraph::read( esm_InStream& inA ): wrong node index "
       "'1' read; '0' expected"},
      {edgeIndex,
       "ert_Error egp_ObjGraph::read( esm_InStream& inA ): wrong edge index "
       "'0' read; '1' expected"},
      {newer, "ert_Error "},
      {badEdge, "ert_Error "},
      {negative, "ert_Error "},
      {noGlobal, "ert_Error "},
  };
  for (const Case& c : cases) {
    // The graph is filled before the failing read, and compared with a copy afterwards, to show
    // that a bad stream changes nothing.
    egp_ObjGraph kept = sample();
    kept.globalObjectE = intArr({4});
    const egp_ObjGraph before = kept;
    std::string error = errorText([&] {
      kernel_testing::ByteInStream in(c.bytes);
      kept.read(in);
    });
    // Only as many characters as the expected text has are compared, so a case may give just the
    // error class.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    EXPECT_TRUE(kept == before);
    // Checked apart because operator== leaves out the global object.
    EXPECT_TRUE(kept.globalObjectE == before.globalObjectE);
  }
}

TEST_F(ObjGraphTest, NewNodesTakeClonesOfTheGenericObject) {
  egp_ObjGraph g;
  // Added while the generic object is still empty, so this node has none. Setting the generic
  // object later does not reach nodes that exist already.
  g.addNode();
  EXPECT_EQ(g.object(0), nullptr);
  g.genericObjectE = intArr({7});
  g.addNode();
  // Inserting at 0 moves the others up: the new node is 0, the one without an object becomes 1,
  // and the one added with a clone becomes 2.
  g.insertNode(0);
  ASSERT_EQ(g.numberOfNodes(), 3);
  EXPECT_EQ(g.object(1), nullptr);
  ebs_IntArr& first = static_cast<ebs_IntArr&>(*g.object(0));
  ebs_IntArr& last = static_cast<ebs_IntArr&>(*g.object(2));
  EXPECT_NE(&first, &last);
  // Changing one clone from 7 to 8 must leave both the other clone and the generic object at 7.
  first[0] = 8;
  EXPECT_EQ(last[0], 7);
  EXPECT_EQ(static_cast<const ebs_IntArr&>(*g.genericObjectE.get())[0], 7);
  // Setting the count rebuilds the nodes, and this path hands out no clones although a generic
  // object is set.
  g.numberOfNodes(5);
  for (int32 i = 0; i < 5; ++i) EXPECT_EQ(g.object(i), nullptr);
}

TEST_F(ObjGraphTest, StoringAndRetypingNodeObjects) {
  egp_ObjGraph g = sample();
  // The same class is assigned into the held object; another gets a clone.
  const ebs_Object* held = g.object(0);
  g.object(0, intArr({4, 5}));
  // The address is compared: the value went into the existing object, so pointers to it stay
  // valid.
  EXPECT_EQ(g.object(0), held);
  EXPECT_TRUE(*g.object(0) == intArr({4, 5}));
  g.object(2, cluster(3));
  EXPECT_TRUE(*g.object(2) == cluster(3));

  // Exactly the class stays (state and all); a derived class is replaced.
  g.object(2, ege_BallCluster2D(cluster(4)));
  const ebs_ClassId& plain = ebs_classOf<ege_CLUSTER2D_ID>();
  const ebs_Object* kept = g.object(1);
  // Meets three situations in one call: node 0 holds an int array and is replaced, node 1 holds
  // exactly this class and stays, node 2 holds a derived class and is replaced.
  g.pid(plain);
  EXPECT_EQ(g.object(1), kept);
  EXPECT_TRUE(*g.object(1) == cluster(5));
  EXPECT_EQ(objectClass(g, 0), "ege_Cluster2D");
  EXPECT_EQ(objectClass(g, 2), "ege_Cluster2D");
  // The replacement is a new default cluster, so the point of the former ball cluster is gone.
  EXPECT_EQ(static_cast<const ege_Cluster2D*>(g.object(2))->size(), 0);
}

TEST_F(ObjGraphTest, Assignments) {
  const egp_ObjGraph g = sample();

  // Shallow and deep: every object cloned; a node without one stays so.
  for (bool deep : {false, true}) {
    egp_ObjGraph to;
    to.numberOfNodes(1);
    to.object(0, intArr({1}));  // not the same topology: rebuilt
    to.assign(g, deep);
    EXPECT_TRUE(to == g);
    // Both kinds of assignment must give the target objects of its own, never the source's.
    EXPECT_NE(to.object(0), g.object(0));
    EXPECT_EQ(to.object(2), nullptr);
    egp_ObjGraph same = g;
    // An object and an id that the source does not have. Neither belongs to the topology, so the
    // node-by-node branch is taken, and it has to remove the one and overwrite the other.
    same.object(2, intArr({6}));
    same.id(0, 99);
    same.assign(g, deep);  // same topology: node by node
    EXPECT_TRUE(same == g);
    EXPECT_EQ(same.object(2), nullptr);
  }

  // A spatial graph of the same topology moves the nodes, keeping their
  // objects; another topology leaves none.
  egp_SpatialGraph moved(g);
  moved.position(1, ets_Float3DVec(40, 41, 42));
  moved.spatialTagE = "moved";
  egp_ObjGraph h = g;
  // The cast selects the virtual assignment from ebs_Object, which has to find the spatial branch
  // by the class of its argument.
  static_cast<ebs_Object&>(h) = moved;
  EXPECT_EQ(h.position(1), ets_Float3DVec(40, 41, 42));
  EXPECT_EQ(h.spatialTagE, ebs_String("moved"));
  EXPECT_EQ(objectClass(h, 1), "ege_Cluster2D");
  EXPECT_EQ(h.objTagE, ebs_String("objects"));
  // One edge fewer makes the topologies differ, so the next assignment rebuilds the graph and the
  // objects are lost.
  moved.disconnect(1, 2);
  static_cast<ebs_Object&>(h) = moved;
  EXPECT_EQ(h.numberOfEdges(), 1);
  for (int32 i = 0; i < 3; ++i) EXPECT_EQ(h.object(i), nullptr);

  // Comparisons: the global object does not count; spatial graphs compare
  // as spatial graphs.
  egp_ObjGraph other = g;
  other.globalObjectE = intArr({1});
  EXPECT_TRUE(other == g);
  other.object(2, intArr({1}));
  EXPECT_FALSE(other == g);
  // The graph equals its own spatial copy even though the copy has no objects, because only the
  // spatial parts are compared.
  EXPECT_TRUE(g == static_cast<const ebs_Object&>(egp_SpatialGraph(g)));

  // Assignment accepts a spatial graph, but copy() does not: it takes an object graph or nothing.
  EXPECT_EQ(errorText([&] { h.copy(static_cast<const ebs_Object&>(moved)); }),
            "ert_Error ebs_Object& egp_ObjGraph::copy( const ebs_Object& "
            "objectA ): cannot convert class 'egp_SpatialGraph&' into "
            "'egp_ObjGraph&'");
  // Only the first 45 characters are compared, enough to show that the refusal comes from the raw
  // graph's level, where the assignment ends up for an object that is no graph.
  EXPECT_EQ(errorText([&] {
              static_cast<ebs_Object&>(h) = cluster(1);
            }).substr(0, 45),
            "ert_Error ebs_Object& egp_RawGraph::operator=");
  kernel_testing::RecordingGraphics screen;
  EXPECT_EQ(errorText([&] { g.paint(screen, ets_IntRect(0, 0, 9, 9)); }),
            "ert_NotImplementedError egp_ObjGraph::paint( const egr_Graphics&, "
            "int32, int32, int32, int32 ): not implemented");
  EXPECT_TRUE(screen.calls.empty());
}

TEST_F(ObjGraphTest, NodesAndTheOlderNodeForm) {
  egp_ObjNode node;
  node.idE = 3;
  node.positionE = ets_Float3DVec(1, 2, 3);
  node.objectE = intArr({5});
  egp_SpatialNode spatial;
  spatial.idE = 4;
  // Takes the id from the spatial node and leaves the object in place; the graph's assignment from
  // a spatial graph builds on this.
  static_cast<ebs_Object&>(node) = spatial;
  EXPECT_EQ(node.idE, 4);
  EXPECT_FALSE(node.objectE.empty());
  egp_ObjNode copy(node);
  EXPECT_TRUE(copy == node);
  EXPECT_NE(copy.object(), node.object());
  copy.objectE.free();
  // The object counts in the comparison of nodes, so a copy that lost it is no longer equal.
  EXPECT_FALSE(copy == node);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(node, kind) == node);
  }

  const std::string spatialForm = text(spatial);
  // The older form is a spatial node's form followed by an object reference under its own label.
  const std::string withObject =
      spatialForm + "object: ebs_ObjectRef to " + text(intArr({6}));
  egp_ObjNode old;
  old.objectE = intArr({1});
  kernel_testing::ByteInStream in(withObject);
  old.readOldVersion(in);
  EXPECT_EQ(old.idE, 4);
  EXPECT_TRUE(*old.object() == intArr({6}));
  // Here another word follows the spatial part in place of the object label. The node must then
  // drop the object it held and leave that word in the stream for the next reader.
  kernel_testing::ByteInStream bare(spatialForm + "egp_ObjNode");
  old.readOldVersion(bare);
  EXPECT_EQ(old.object(), nullptr);
  EXPECT_EQ(bare.rest(), "egp_ObjNode");
  // In binary a single byte of value 1 takes the place of the label and announces the reference.
  std::string binary = text(spatial, esm_IO_BINARY) + std::string(1, '\1') +
                       text(ebs_ObjectRef(intArr({2})), esm_IO_BINARY);
  kernel_testing::ByteInStream bin(binary, esm_IO_BINARY);
  old.readOldVersion(bin);
  EXPECT_TRUE(*old.object() == intArr({2}));
}

TEST_F(ObjGraphTest, NestingIsBounded) {
  egp_ObjGraph g;
  // Each round wraps the graph so far as the generic object of a new one. Seventy rounds go past
  // the limit of 64 levels, which is met on reading; writing the same graph goes through.
  for (int32 depth = 0; depth < 70; ++depth) {
    egp_ObjGraph outer;
    outer.genericObjectE = g;
    g = outer;
  }
  const std::string bytes = text(g);
  egp_ObjGraph back;
  std::string error = errorText([&] {
    kernel_testing::ByteInStream in(bytes);
    back.read(in);
  });
  EXPECT_NE(error.find("node objects nested deeper than 64 levels"),
            std::string::npos)
      << error;
}

// ---- Graph pointers

TEST_F(ObjGraphTest, GraphPointers) {
  egp_GraphPtr p;
  p.create(ebs_classOf<egp_SPATIAL_GRAPH_ID>());
  ASSERT_FALSE(p.isNull());
  EXPECT_EQ(p->pid().idE, static_cast<uint32>(egp_SPATIAL_GRAPH_ID));
  EXPECT_EQ(errorText([&] { p.create(ebs_classOf<egp_RAW_NODE_ID>()); }),
            "ert_Error egp_GraphPtr::create( const ebs_ClassId& classIdA ): "
            "request to create a class 'egp_RawNode' that is not derived "
            "from egp_Graph");
  // The refused creation left the spatial graph made before it.
  EXPECT_FALSE(p.isNull());

  egp_GraphPtr empty;
  EXPECT_EQ(text(empty, esm_IO_BINARY), std::string(1, '\0'));
  EXPECT_EQ(text(empty), "");
  p = ebs_ObjectPtr(new egp_ObjGraph(sample()));
  // A new object starts with a count of one and the pointer adds its own. Giving back the first
  // makes p the sole owner, so the graph is destroyed along with it.
  p->decRefCount();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Starts out filled, so that reading the empty form has something to remove; the full form is
    // then read into the emptied pointer.
    egp_GraphPtr back = p;
    kernel_testing::ByteInStream in(text(empty, kind), kind);
    back.read(in);
    EXPECT_TRUE(back.isNull());
    kernel_testing::ByteInStream full(text(p, kind), kind);
    back.read(full);
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(*back == *p);
  }
  // Text whose next object is no graph: nothing read.
  egp_RawNode node;
  kernel_testing::ByteInStream other(text(node));
  // The pointer is emptied all the same, and the next check finds the node's whole text, header
  // included, still in the stream.
  p.read(other);
  EXPECT_TRUE(p.isNull());
  EXPECT_EQ(other.rest(), text(node));

  ebs_ObjectPtr nodePtr(new egp_RawNode());
  nodePtr->decRefCount();
  EXPECT_EQ(errorText([&] { p = nodePtr; }),
            "ert_Error egp_GraphPtr& egp_GraphPtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): cannot convert 'egp_RawNode&' into "
            "'egp_Graph&'");
  // Every graph class comes through a file reference.
  ebs_ObjectFRPtr ref(ebs_classOf<egp_OBJ_GRAPH_ID>());
  // An object graph, not a plain egp_Graph, so the conversion must accept derived classes and keep
  // the exact class.
  p = ref;
  ASSERT_FALSE(p.isNull());
  EXPECT_EQ(p->pid().idE, static_cast<uint32>(egp_OBJ_GRAPH_ID));
  EXPECT_EQ(errorText([&] { p = ebs_ObjectFRPtr(nodePtr); }),
            "ert_Error egp_GraphPtr& egp_GraphPtr::operator=( const "
            "ebs_ObjectFRPtr& objectFRPtrA ): pointer references wrong class "
            "'egp_RawNode'");
  p = ebs_ObjectFRPtr();
  EXPECT_TRUE(p.isNull());
}

TEST_F(ObjGraphTest, GraphFileReferences) {
  kernel_testing::TempDir dir;
  {
    // Stored as a plain spatial graph without objects; the file's content is later compared with
    // such a graph.
    egp_SpatialGraph g = sample();
    g.write(dir.file("face.txt").c_str(), esm_IO_ASCII);
  }
  kernel_testing::writeFile(dir.file("empty.txt"), "");
  const char* previous = std::getenv("QVM_PATH");
  // The value is copied because the text getenv returns may change once setenv is called.
  const std::string saved = previous != nullptr ? previous : "";
  setenv("QVM_PATH", dir.path().c_str(), 1);

  egp_GraphFRPtr ref("face.txt");
  EXPECT_FALSE(ref.loaded());
  // The stored form is the name alone, and writing it does not need the graph.
  EXPECT_EQ(text(ref), "face.txt\n");
  ref.load();
  ASSERT_TRUE(ref.loaded());
  EXPECT_TRUE(*ref.get() == egp_SpatialGraph(sample()));

  egp_GraphFRPtr none("empty.txt");
  // A file of length zero counts as no graph and raises no error, whereas a stream holding bytes
  // must contain a readable graph.
  none.load();
  EXPECT_FALSE(none.loaded());

  // Through the kernel's file reference and back: the name and the graph.
  ebs_ObjectFRPtr plain = ref;
  EXPECT_EQ(plain.file(), ebs_String("face.txt"));
  egp_GraphFRPtr again(plain);
  EXPECT_EQ(again.file(), ebs_String("face.txt"));
  // Addresses are compared: going through the general reference and back shares the graph and does
  // not load it a second time.
  EXPECT_EQ(again.get(), ref.get());

  kernel_testing::ByteInStream names("other.txt\n");
  again.read(names);
  EXPECT_EQ(again.file(), ebs_String("other.txt"));
  // Reading another name drops the graph that belonged to the former one.
  EXPECT_FALSE(again.loaded());

  ebs_ObjectPtr cluster2D(new ege_Cluster2D());
  cluster2D->decRefCount();
  EXPECT_EQ(errorText([&] { again = cluster2D; }),
            "ert_Error egp_GraphFRPtr& egp_GraphFRPtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): connot convert 'ege_Cluster2D&' "
            "into 'egp_Graph&'");
  EXPECT_EQ(errorText([&] { again = ebs_ObjectFRPtr(cluster2D); }),
            "ert_Error egp_GraphFRPtr& egp_GraphFRPtr::operator=( const "
            "ebs_ObjectFRPtr& objectFRPtrA ): cannot convert "
            "'ege_Cluster2D&' into 'egp_Graph&'");
  EXPECT_EQ(errorText([&] {
              egp_GraphFRPtr made(ebs_classOf<ege_CLUSTER2D_ID>());
            }).substr(0, 49),
            "ert_Error egp_GraphPtr::create( const ebs_ClassId");
  // The environment belongs to the whole process, so later tests would see the changed path. A
  // variable that was not set before is removed again, not set to empty text.
  if (previous != nullptr) {
    setenv("QVM_PATH", saved.c_str(), 1);
  } else {
    unsetenv("QVM_PATH");
  }
}

// ---- Interfaces

class ShiftMap : public egp_SpatialMap {
 public:
  using egp_SpatialMap::map;
  // Moves by one in x, so that sample node 1 goes from (1, 2, 1) to (2, 2, 1).
  void map(const egp_SpatialGraph& inA, egp_SpatialGraph& outA) const override {
    outA = inA;
    outA.move(ets_Float3DVec(1, 0, 0), ebs_BitField(0x80000000u));
  }
};

class ShiftModify : public egp_GraphOperator {
 public:
  // Overrides modify() alone; the map() the test calls is the base class's, which has to come back
  // here.
  void modify(egp_SpatialGraph& graphA) const override {
    graphA.move(ets_Float3DVec(0, 1, 0), ebs_BitField(0x80000000u));
  }
};

class ShiftMapOperator : public egp_GraphOperator {
 public:
  // The counterpart of ShiftModify: only map() is overridden, so modify() has to be built on it by
  // the base class.
  void map(const egp_SpatialGraph& inA, egp_SpatialGraph& outA) const override {
    outA = inA;
    outA.move(ets_Float3DVec(0, 0, 1), ebs_BitField(0x80000000u));
  }
};

class FirstMerger : public egp_GraphMerger {
 public:
  using egp_GraphMerger::merge;
  void merge(const egp_SpatialGraph& aA, const egp_SpatialGraph&,
             egp_SpatialGraph& resultA) const override {
    resultA = aA;
  }
};

class SecondMerger : public egp_GraphMerger {
 public:
  using egp_GraphMerger::merge;
  void merge(const egp_SpatialGraph&, const egp_SpatialGraph& bA,
             egp_SpatialGraph& resultA) const override {
    resultA = bA;
  }
};

// An identity map in three dimensions, used where a two-dimensional one is wanted, to provoke the
// refusal of a wrong map class.
class Map3D : public ets_VectorMap3D {
 public:
  using ets_VectorMap3D::map;
  void map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const override {
    outA = inA;
  }
};

// Hands out the maps it is given, one per call.
class ListCreator : public egp_VectorMap2DCreator {
 public:
  std::vector<ebs_ObjectPtr> maps;
  ebs_ObjectPtr mapPtr(const egp_SpatialGraph&,
                       const egp_SpatialGraph&) const override {
    // at() throws when more maps are asked for than were listed. The counter is mutable because
    // this method is const.
    ebs_ObjectPtr next = maps.at(calls++);
    return next;
  }
  mutable size_t calls = 0;
};

TEST_F(ObjGraphTest, SpatialMapsAndOperators) {
  const egp_SpatialGraph g(sample());
  ShiftMap shift;
  egp_SpatialGraph direct = shift(g);
  egp_SpatialGraph viaGraph;
  // The cast picks the overload for general graphs, which must recognise the spatial graph behind
  // it and pass it on to ShiftMap's own map().
  shift.map(static_cast<const egp_Graph&>(g), viaGraph);
  EXPECT_TRUE(viaGraph == direct);
  EXPECT_EQ(direct.position(1), ets_Float3DVec(2, 2, 1));
  egp_RawGraph raw(g);
  EXPECT_EQ(errorText([&] { shift.map(raw, viaGraph); }),
            "ert_Error void egp_SpatialMap::map( const egp_Graph& inGraphA, "
            "egp_SpatialGraph& outGraphA ) const:\nMapping egp_RawGraph -> "
            "egp_SpatialGraph not implemented in egp_SpatialMap");
  egp_SpatialMap bare;
  EXPECT_EQ(errorText([&] { bare(g); }),
            "ert_Error void egp_SpatialMap::map( const egp_SpatialGraph& "
            "inGraphA, egp_SpatialGraph& outGraphA ) const:\nFunction is not "
            "implemented in egp_SpatialMap");

  // Each operator default is written in terms of the other.
  ShiftModify modifier;
  egp_SpatialGraph out;
  // The default map() works on a copy: node 2 goes from (2, 4, 1) to (2, 5, 1) in the result, and
  // the input stays as it was.
  modifier.map(g, out);
  EXPECT_EQ(out.position(2), ets_Float3DVec(2, 5, 1));
  EXPECT_EQ(g.position(2), ets_Float3DVec(2, 4, 1));
  ShiftMapOperator mapper;
  egp_ObjGraph objects = sample();
  // The object graph is changed through its spatial part: node 2 goes from (2, 4, 1) to (2, 4, 2),
  // while tag and objects survive because the topology is the same.
  mapper.modify(objects);
  EXPECT_EQ(objects.position(2), ets_Float3DVec(2, 4, 2));
  EXPECT_EQ(objects.objTagE, ebs_String("objects"));
  EXPECT_NE(objects.object(1), nullptr);  // same topology: objects stay
  egp_GraphOperator neither;
  // Two defaults that rest on each other would call one another without end when neither is
  // overridden. The second round shows that the first error leaves nothing behind that changes the
  // outcome.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(errorText([&] { neither.modify(out); }),
              "ert_NotImplementedError void egp_GraphOperator::map( const "
              "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) "
              "const: egp_GraphOperator overrides neither modify nor map");
  }
}

TEST_F(ObjGraphTest, MergersAndInterfaceClassTests) {
  const egp_SpatialGraph a(sample());
  egp_SpatialGraph b;
  FirstMerger first;
  SecondMerger second;
  EXPECT_TRUE(first(a, b) == a);
  EXPECT_TRUE(second.merge(a, b) == b);
  // Two different merger classes compare equal and may be assigned to each other, while a map is
  // unequal and refused: what counts is the common interface class.
  EXPECT_TRUE(first == second);
  ShiftMap map;
  EXPECT_FALSE(first == map);
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(first) = map; }),
            "ert_Error ebs_Object& egp_GraphMerger::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'egp_SpatialMap&' "
            "into 'egp_GraphMerger&'");
  static_cast<ebs_Object&>(first) = second;
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(map) = first; }),
            "ert_Error ebs_Object& egp_SpatialMap::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'egp_GraphMerger&' "
            "into 'egp_SpatialMap&'");
}

TEST_F(ObjGraphTest, VectorMapCreators) {
  const egp_SpatialGraph g(sample());
  ListCreator creator;
  ebs_ObjectPtr alt(new ets_Float2DAlt());
  alt->decRefCount();
  ebs_ObjectPtr second(new ets_Float2DMat(2, 0, 0, 2));
  second->decRefCount();
  ebs_ObjectPtr space(new Map3D());
  space->decRefCount();
  creator.maps = {alt, second, ebs_ObjectPtr(), space};
  const ets_VectorMap2D& m = creator.map(g, g);
  EXPECT_EQ(&m, alt.ptr());
  creator.maps[0] = ebs_ObjectPtr();
  // One count for alt itself and one for the creator, which keeps the last map it handed out; the
  // list's own share went when maps[0] was emptied.
  EXPECT_EQ(alt->refCount(), 2);  // the creator still holds it
  EXPECT_EQ(&creator.map(g, g), second.ptr());
  // The second map has taken the first one's place in the creator, so references returned by map()
  // last only until the next call.
  EXPECT_EQ(alt->refCount(), 1);  // only here now
  EXPECT_EQ(errorText([&] { creator.map(g, g); }),
            "ert_Error const ets_VectorMap2D& egp_VectorMap2DCreator::map( "
            "const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA ) "
            "const:\negp_VectorMap2DCreator created no map\n");
  EXPECT_EQ(errorText([&] { creator.map(g, g); }),
            "ert_Error const ets_VectorMap2D& egp_VectorMap2DCreator::map( "
            "const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA ) "
            "const:\negp_VectorMap2DCreator created invalid map "
            "(ets_VectorMap3D)\n");
  // The creator has stored the three-dimensional map even though map() refused it with an error.
  EXPECT_EQ(creator.currentMap().ptr(), space.ptr());
  EXPECT_EQ(errorText([&] { creator.invMap(g, g); }),
            "ert_Error ebs_ObjectPtr egp_VectorMap2DCreator::invMapPtr( const "
            "egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA ) "
            "const:\nfunction is not implemented in egp_VectorMap2DCreator\n");
}

}  // namespace
