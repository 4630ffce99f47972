/*
 * Tests the graph module's registration and its basic parts: nodes, edges, their pointers, the
 * enum texts and the raw graph. Apart from the registration test, the tests share a fixture that
 * calls egp_init first, since creation by class number needs the filled tables. Error texts are
 * compared in full, so a change of wording in the library shows up here.
 */
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/Edge.h"
#include "Kernel/common/src/Graphs/RawGraph.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Graphs/Types.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::text;

// Runs egp_init before each test of the fixture, which relies on repeated calls being harmless.
class GraphNodesTest : public ::testing::Test {
 protected:
  void SetUp() override { egp_init(); }
};

// Must start in a process where nothing has called egp_init yet: the first two checks expect rows
// without a library. After the first call the library pointer is remembered, and the further calls
// must leave that same pointer in place.
void CheckInitRegistersEveryTableOnce() {
  const ebs_ClassId& row = egp_classIdArrG[12];
  EXPECT_EQ(row.libE, nullptr);
  EXPECT_EQ(ege_classIdArrG[2].libE, nullptr);
  egp_init();
  const ebs_LibId* lib = row.libE;
  EXPECT_NE(lib, nullptr);
  EXPECT_NE(ege_classIdArrG[2].libE, nullptr);  // the geometry table first
  egp_init();  // registering a table twice would throw
  egp_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

// Run in a fresh process because the fixture's tests fill the same global tables, after which the
// null checks would fail.
TEST(GraphModuleTest, InitRegistersEveryTableOnce) {
  base::testing::ExpectInFreshProcess(CheckInitRegistersEveryTableOnce);
}

TEST_F(GraphNodesTest, CreatorRefusals) {
  // The 26 classes have indices 0 to 25, so 0x701A, with index 0x1A = 26, is the first number past
  // the table, while 0x7003 has a row but cannot be created. In decimal 0x701A is 28698; with the
  // top bit set it prints as -2147483648 + 28698 = -2147454950.
  EXPECT_EQ(egp_numberOfClasses(), 26);
  EXPECT_EQ(errorText([] { delete egp_create(0x7003); }),
            "ert_Error ebs_Object* egp_create( uint32 classIdA ): creation of "
            "class 'egp_Edge' is disabled or not implemented");
  EXPECT_EQ(errorText([] { delete egp_create(0x701A); }),
            "ert_Error ebs_Object* egp_create( uint32 classIdA ): cannot "
            "create class of type number '28698' class is not registred");
  // The number is printed signed; only the class index is examined.
  EXPECT_EQ(errorText([] { delete egp_create(0x8000701Au); }),
            "ert_Error ebs_Object* egp_create( uint32 classIdA ): cannot "
            "create class of type number '-2147454950' class is not "
            "registred");
  EXPECT_TRUE(ebs_classId(0x7001u).is("egp_SpatialGraph"));
  EXPECT_TRUE(ebs_classId(0x700Eu).is("egp_Graph"));
}

TEST_F(GraphNodesTest, NodeFieldsFormsAndGroups) {
  egp_RawNode node;
  // Bit 31 is set even in a node without groups, so group value 5 is held as 0x80000000 + 5 =
  // 0x80000005, and setting 0 gives the starting value again.
  EXPECT_EQ(node.groupBFE.wordE, 0x80000000u);
  node.idE = 3;
  node.groupBF(ebs_BitField(5));
  EXPECT_EQ(node.groupBFE.wordE, 0x80000005u);
  EXPECT_EQ(text(node), "egp_RawNode id = 3\ngroup bit field = 0X80000005\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(kernel_testing::roundTrip(node, kind) == node);
  }
  node.groupBF(ebs_BitField(0));
  EXPECT_EQ(node.groupBFE.wordE, 0x80000000u);

  // Without a header; "no groups"; a field without bit 31.
  struct Case {
    const char* text;
    int32 id;
    uint32 field;
  } cases[] = {
      {"id = 4\ngroup bit field = no groups\n", 4, 0x80000000u},
      {"id = -2 group bit field = 0X6", -2, 0x80000006u},
      {"egp_RawNode id = 7\ngroup bit field = 0X1\n", 7, 0x80000001u},
  };
  // The reader adds bit 31 when the text lacks it: 0X6 becomes 0x80000006 and 0X1 becomes
  // 0x80000001. The class header may be missing, and a space serves as well as a line feed between
  // the two fields.
  for (const Case& c : cases) {
    egp_RawNode read = kernel_testing::readText<egp_RawNode>(c.text);
    EXPECT_EQ(read.idE, c.id);
    EXPECT_EQ(read.groupBFE.wordE, c.field);
  }
  egp_RawNode other;
  other.idE = 4;
  // Compared through ebs_Object so that the virtual comparison is the one tested. The nodes differ
  // in id here; after rawInit() and id 0 they agree, which shows that rawInit() resets the id too.
  EXPECT_FALSE(static_cast<const ebs_Object&>(other) == node);
  node.rawInit();
  other.idE = 0;
  EXPECT_TRUE(static_cast<const ebs_Object&>(other) == node);
  ebs_IntArr ints;
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(node) = ints; }),
            "ert_Error ebs_Object& egp_RawNode::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_IntArr&' into "
            "'egp_RawNode&'");
}

TEST_F(GraphNodesTest, EdgesAndPointers) {
  // A default egp_EdgePtr already holds a new edge, unlike the egp_NodePtr below, which gets its
  // node from create().
  egp_EdgePtr fresh;
  ASSERT_FALSE(fresh.isNull());
  EXPECT_EQ(fresh->indexAE, 0);
  EXPECT_EQ(fresh->pid().idE, 0x7003u);
  egp_Edge a;
  a.indexAE = 1;
  a.indexBE = 2;
  egp_Edge b;
  b.indexAE = 2;
  b.indexBE = 1;
  // Edges are directed for comparison: 1, 2 is not equal to 2, 1.
  EXPECT_TRUE(a != b);
  // Gives the edge a node to point at. The copy must come out equal and yet without that node, so
  // comparison goes by the indices and copying does not carry the node pointer along.
  a.nodeAE.adopt(new egp_RawNode());
  egp_Edge copy(a);
  EXPECT_TRUE(copy == a);
  EXPECT_TRUE(copy.nodeAE.isNull());
  EXPECT_EQ(text(a), "connection 1, 2");
  egp_Edge back;
  // Blanks before the word and around the comma are accepted, though the writer puts none before
  // the comma.
  kernel_testing::ByteInStream in(" connection 7 , 8", esm_IO_ASCII);
  back.read(in);
  EXPECT_EQ(back.indexAE, 7);
  EXPECT_EQ(back.indexBE, 8);
  // Reading over the 7, 8 left by the text case proves that the binary form replaces both indices.
  kernel_testing::ByteInStream bin(text(a, esm_IO_BINARY), esm_IO_BINARY);
  back.read(bin);
  EXPECT_TRUE(back == a);
  a.nodeAE.free();

  egp_NodePtr node;
  node.create(ebs_classId(0x700Du));
  ASSERT_FALSE(node.isNull());
  EXPECT_EQ(node->pid().idE, 0x700Du);
  // The class exists but is not derived from egp_RawNode, so the refusal comes from the class
  // check and not from an unknown number.
  EXPECT_EQ(errorText([&] { node.create(ebs_classId(0x3002u)); }),
            "ert_Error egp_NodePtr::create( const ebs_ClassId& classIdA ): "
            "request to create a class 'ege_Cluster2D' that is not derived "
            "from egp_RawNode");
}

TEST_F(GraphNodesTest, ReferenceAndEqualityTypeTexts) {
  const std::pair<egp_NodeRefType, const char*> names[] = {
      {egp_NODE_INDEX, "NodeIndex"},
      {egp_NODE_ID, "NodeId"},
      {egp_NODE_GROUP_MASK, "NodeGroupMask"}};
  for (const auto& n : names) {
    EXPECT_STREQ(egp_string(n.first).cStr(), n.second);
    // Reset on each round, so that a parse which does nothing fails for the later names.
    egp_NodeRefType parsed = egp_NODE_INDEX;
    ebs_String(n.second) >> parsed;
    EXPECT_EQ(parsed, n.first);
  }
  EXPECT_STREQ(egp_string(egp_EQUAL_TOPOLOGY).cStr(), "EqualTopology");
  egp_NodeRefType parsed = egp_NODE_INDEX;
  // Two different enums are read in turn from one stream: the first read must stop at the blank
  // and leave the second word untouched.
  kernel_testing::ByteInStream in("  NodeGroupMask EqualTopology",
                                  esm_IO_ASCII);
  in >> parsed;
  EXPECT_EQ(parsed, egp_NODE_GROUP_MASK);
  egp_EqualType equal = static_cast<egp_EqualType>(0);
  in >> equal;
  EXPECT_EQ(equal, egp_EQUAL_TOPOLOGY);
  kernel_testing::ByteOutStream out(esm_IO_ASCII);
  // The writers add no separator, so a caller that wants one has to write it.
  out << egp_NODE_ID << egp_EQUAL_TOPOLOGY;
  EXPECT_EQ(out.bytes(), "NodeIdEqualTopology");

  // Parsing minds the case of letters: nodeindex is refused although NodeIndex is a name.
  EXPECT_EQ(errorText([&] { ebs_String("nodeindex") >> parsed; }),
            "ert_Error const ebs_String& operator>>( const ebs_String& "
            "stringA, egp_NodeRefType& nodeRefTypeA ): could not parse "
            "'nodeindex'");
  // The value 4 names no reference type; the cast is the way to hand the writer an undefined one.
  EXPECT_EQ(errorText([] { egp_string(static_cast<egp_NodeRefType>(4)); }),
            "ert_Error ebs_String& operator<<( ebs_String& stringA, "
            "egp_NodeRefType nodeRefTypeA ): undefined node ref type");
  egp_EqualType e = egp_EQUAL_TOPOLOGY;
  EXPECT_EQ(errorText([&] { ebs_String("equalTopology") >> e; }),
            "ert_Error const ebs_String& operator>>( const ebs_String& "
            "stringA, egp_EqualType& equalTypeA ): could not parse "
            "'equalTopology'");
  EXPECT_EQ(errorText([] { egp_string(static_cast<egp_EqualType>(2)); }),
            "ert_Error ebs_String& operator<<( ebs_String& stringA, "
            "egp_EqualType equalTypeA ): undefined equality type");
}

TEST_F(GraphNodesTest, GraphBaseAttachmentPaintAndConversion) {
  egp_RawGraph g;
  EXPECT_EQ(g.versionNr(), 102);
  // Addresses are compared: nodePid() must return the registered class row itself, not a copy of
  // it.
  EXPECT_EQ(&g.nodePid(), &ebs_classId(0x700Du));
  EXPECT_EQ(errorText([&] { g.attachment(); }),
            "ert_Error const ebs_Object& egp_Graph::attachment() const: not "
            "object attached");
  // The raw pointer is kept only to compare addresses; after adopt() the graph owns the array, so
  // the test does not delete it.
  ebs_IntArr* held = new ebs_IntArr();
  g.attachedE.adopt(held);
  EXPECT_EQ(&g.attachment(), held);

  kernel_testing::RecordingGraphics graphics;
  EXPECT_EQ(errorText([&] { g.paint(graphics, ets_Int2DVec(1, 2)); }),
            "ert_Error egp_Graph::paint( const egr_Graphics&, int32, int32 ): "
            "'egp_RawGraph' cannot be displayed");
  EXPECT_EQ(errorText([&] { g.paint(graphics, ets_IntRect(0, 0, 4, 4)); }),
            "ert_Error egp_Graph::paint( const egr_Graphics&, int32, int32, "
            "int32, int32 ): 'egp_RawGraph' cannot be displayed");
  EXPECT_TRUE(graphics.calls.empty());
  // The qualified call reaches the base class's own free(), past any override in egp_RawGraph. The
  // same is done with operator= below.
  EXPECT_EQ(errorText([&] { g.egp_Graph::free(); }),
            "ert_NotImplementedError void egp_Graph::free(): not implemented");

  ebs_IntArr ints;
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(g) = ints; }),
            "ert_Error ebs_Object& egp_RawGraph::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_IntArr&' into "
            "'egp_RawGraph&'");
  EXPECT_EQ(errorText([&] { g.egp_Graph::operator=(ints); }),
            "ert_Error ebs_Object& egp_Graph::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'ebs_IntArr&' into "
            "'egp_RawGraph&'");
  egp_RawGraph other;
  // The attachment is shared by the assignment, not cloned: both graphs return the same address.
  static_cast<egp_Graph&>(other) = g;  // through the graph interface
  EXPECT_EQ(&other.attachment(), held);
}

}  // namespace
