/*
 * Exercises the cue graph on one small fixture, a chain of three nodes with a chosen number of
 * fixed cues. The tests pack the chain into the graph's arrays and back, alter connection words or
 * the cue count to provoke refusals, and edit the stored text to imitate older versions and a
 * misplaced reference. Stored text and several error messages are spelled out in full, so a change
 * of wording or field order in the graph code shows up here.
 */
#include "Kernel/common/src/VisualCue/CueGraph.h"

#include <string>

#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CueArr.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using kernel_testing::values;

// chain() and cues() build new objects on each call, so a test can alter what it gets without
// affecting another.
class CueGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { e28_init(); }

  // Three nodes in a chain (0, 1), (1, 2), with ids 10, 11, 12 and group
  // bits 1, 2, 4 (bit 31 is always added).
  static egp_SpatialGraph chain() {
    egp_SpatialGraph g;
    g.numberOfNodes(3);
    for (int32 i = 0; i < 3; ++i) {
      g.position(i, ets_Float3DVec(1.5f * i, -2.0f * i, 0.25f));
      g.id(i, 10 + i);
      g.groupBF(i, ebs_BitField(1u << i));
    }
    g.connect(0, 1);
    g.connect(1, 2);
    g.spatialTagE = "front";
    return g;
  }
  static evc_CueArr cues(int32 nA) {
    evc_CueArr arr;
    // A count other than 3 gives cues that do not match the nodes of chain().
    for (int32 i = 0; i < nA; ++i) arr.arrE.add(e28_FixedCue(11, i));
    return arr;
  }
};

TEST_F(CueGraphTest, ImportAndExportKeepTheGraph) {
  const egp_SpatialGraph g = chain();
  evc_CueGraph graph;
  graph.create(g, cues(3));
  // Edge (0, 1) packs to 0 x 65536 + 1 = 1 and edge (1, 2) to 1 x 65536 + 2 = 65538.
  EXPECT_EQ(values(graph.connectionArrE), (std::vector<int32>{1, 65538}));
  // Node 2 has group bit 1 << 2 = 4, and with bit 31 added the word is 0x80000004. The cast is
  // needed because the array holds it as a negative int32.
  EXPECT_EQ(values(graph.idArrE), (std::vector<int32>{10, 11, 12}));
  EXPECT_EQ(static_cast<uint32>(graph.groupBitFieldArrE.arrPtrE[2]),
            0x80000004u);
  EXPECT_TRUE(graph.consistent());

  egp_SpatialGraph back;
  graph.exportIt(back);
  ASSERT_EQ(back.numberOfNodes(), 3);
  ASSERT_EQ(back.numberOfEdges(), 2);
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_TRUE(back.position(i) == g.position(i));
    EXPECT_EQ(back.id(i), g.id(i));
    EXPECT_EQ(back.groupBF(i).wordE, g.groupBF(i).wordE);
  }
  EXPECT_EQ(back.edge(1).indexAE, 1);
  EXPECT_EQ(back.edge(1).indexBE, 2);
  EXPECT_TRUE(back.spatialTagE == ebs_String("front"));

  // Other positions of the same count replace the graph's own.
  ege_Cluster3D moved = g.cluster(ebs_BitField(0xFFFFFFFFu));
  moved.arrPtrE[0] = ets_Float3DVec(7, 8, 9);
  graph.exportIt(moved, back);
  EXPECT_TRUE(back.position(0) == ets_Float3DVec(7, 8, 9));
  // Two points against three nodes: the count of the given cluster is checked before back is
  // changed.
  moved.size(2);
  EXPECT_EQ(errorText([&] { graph.exportIt(moved, back); }),
            "ert_Error const evc_CueGraph& evc_CueGraph::export( const "
            "ege_Cluster3D& clusterA, egp_SpatialGraph& graphA ) const: "
            "clusterA and *this have different number of nodes");
}

TEST_F(CueGraphTest, ConsistencyAndInconsistentExports) {
  const egp_SpatialGraph g = chain();
  evc_CueGraph short1;
  // The graph part is complete here; two cues for three nodes are enough to make it inconsistent.
  short1.create(g, cues(2));
  EXPECT_FALSE(short1.consistent());

  // Each word breaks one bound for n = 3: 3 unpacks to (0, 3), 3 << 16 to (3, 0), and 0xFFFF0001
  // to (-1, 1) through sign extension.
  struct Case {
    const char* what;
    int32 word;
  } cases[] = {
      {"second index n", 3},
      {"first index n", 3 << 16},
      {"negative first index", static_cast<int32>(0xFFFF0001u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    evc_CueGraph graph;
    graph.create(g, cues(3));
    graph.connectionArrE.arrPtrE[1] = c.word;
    EXPECT_FALSE(graph.consistent());
    // The target starts with two edges of its own, so the count after the refusal shows that it
    // was not emptied.
    egp_SpatialGraph target = chain();
    EXPECT_NE(errorText([&] { graph.exportIt(target); })
                  .find("a connection names a missing node"),
              std::string::npos);
    EXPECT_EQ(target.numberOfEdges(), 2);
  }
  evc_CueGraph empty;
  EXPECT_FALSE(empty.consistent());
  egp_SpatialGraph target;
  EXPECT_NE(errorText([&] { empty.exportIt(target); }), "no error");
}

TEST_F(CueGraphTest, StoredFormsAndOlderVersions) {
  evc_CueGraph graph;
  graph.create(chain(), cues(3));
  graph.cueImageWidthE = 64;
  graph.cueImageHeightE = 48;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Tag and image height are checked separately because the graph's equality leaves them out.
    const evc_CueGraph back = roundTrip(graph, kind);
    EXPECT_TRUE(back == graph);
    EXPECT_TRUE(back.spatialTagE == ebs_String("front"));
    EXPECT_EQ(back.cueImageHeightE, 48);
  }
  evc_CueGraph plain;
  plain.free();
  const std::string empty = text(plain);
  // Pins the labels, their order and the blanks, including the two after the equals sign of the
  // group bit fields.
  EXPECT_EQ(empty,
            "evc_CueGraph evc_CueGraph version = 1.02\n"
            "spatial tag = \"\"\n"
            "cluster ref = ebs_ObjectRef to NULL \n"
            "cue collection ref = ebs_ObjectRef to NULL \n"
            "integrator ref = ebs_ObjectRef to NULL \n"
            "id arr = ebs_IntArr size = 0 (  )\n"
            "group bit field arr =  ebs_IntArr size = 0 (  )\n"
            "connection arr = ebs_IntArr size = 0 (  )\n"
            "cue image width = 0\n"
            "cue image height = 0\n");

  // 1.00 has no tag and no integrator, 1.01 no integrator: those fields
  // keep what the graph had.
  auto dropLine = [](std::string& textA, const char* labelA) {
    const size_t at = textA.find(labelA);
    // Erases from the label through its line break; the + 1 takes the break itself, so no empty
    // line is left for the reader.
    textA.erase(at, textA.find('\n', at) + 1 - at);
  };
  std::string v100 = empty;
  v100.replace(v100.find("1.02"), 4, "1.00");
  dropLine(v100, "spatial tag");
  dropLine(v100, "integrator ref");
  std::string v101 = empty;
  v101.replace(v101.find("1.02"), 4, "1.01");
  dropLine(v101, "integrator ref");
  // The expected tag shows where it came from: 1.00 has no tag line, so the graph keeps "front",
  // while 1.01 has one that replaces it.
  const struct {
    const std::string& bytes;
    const char* tag;
  } olds[] = {{v100, "front"}, {v101, ""}};
  for (const auto& old : olds) {
    evc_CueGraph kept;
    kept.create(chain(), cues(3));
    ByteInStream in(old.bytes);
    kept.read(in);
    // The chain's three ids are gone, so the fields that are present in the text did replace the
    // old ones.
    EXPECT_EQ(kept.idArrE.size(), 0);
    EXPECT_TRUE(kept.spatialTagE == ebs_String(old.tag)) << old.tag;
  }

  // A reference of another class than its field's is refused.
  evc_CueGraph withCues;
  withCues.create(chain(), cues(3));
  std::string wrong = text(withCues);
  // The cue array stands where the cluster should.
  const size_t clusterAt = wrong.find("cluster ref = ");
  const size_t cuesAt = wrong.find("cue collection ref = ");
  // 21 is the length of "cue collection ref = ", so the copy starts at the value and ends before
  // the line break ahead of the integrator.
  const std::string cueRef = wrong.substr(
      cuesAt + 21, wrong.find("\nintegrator ref") - (cuesAt + 21));
  // 14 is the length of "cluster ref = ", and cuesAt - 1 is the line break before the next label.
  // Only the value is exchanged, so the text still parses and the class check is what refuses it.
  wrong.replace(clusterAt + 14, cuesAt - 1 - (clusterAt + 14), cueRef);
  EXPECT_NE(errorText([&] { readText<evc_CueGraph>(wrong); })
                .find("a reference holds an object of the wrong class"),
            std::string::npos);
}

TEST_F(CueGraphTest, EqualityFreeAndPointers) {
  evc_CueGraph a, b;
  a.create(chain(), cues(3));
  b = a;
  b.spatialTagE = "other";
  b.cueImageWidthE = 5;
  // Tag and image width differ by now, yet the graphs count as equal; the changed id below does
  // make a difference.
  EXPECT_TRUE(a == b);
  b.idArrE.arrPtrE[0] = 99;
  EXPECT_FALSE(a == b);

  // free keeps the tag and the cue image size.
  b.free();
  EXPECT_EQ(b.cueImageWidthE, 5);
  EXPECT_TRUE(b.cluster() == nullptr);
  EXPECT_TRUE(b.spatialTagE == ebs_String("other"));

  evc_CueGraphPtr ptr;
  ebs_ObjectPtr object;
  object.adopt(new evc_CueGraph(a));
  ptr = object;
  EXPECT_EQ(ptr->idArrE.size(), 3);
  ebs_ObjectPtr other;
  other.adopt(new evc_CueArr());
  EXPECT_EQ(errorText([&] { ptr = other; }),
            "ert_Error evc_CueGraphPtr& evc_CueGraphPtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): cannot assign pointer to "
            "'evc_CueArr'");
  // The refused assignment left the pointer on the graph it held before.
  EXPECT_EQ(ptr->idArrE.size(), 3);

  evc_GraphTrainParam param;
  EXPECT_TRUE(param == evc_GraphTrainParam());
  // The cast selects the assignment that takes an ebs_Object, which checks the class at run time
  // and refuses a cue graph.
  EXPECT_EQ(errorText([&] { param = static_cast<const ebs_Object&>(a); }),
            "ert_Error ebs_Object& evc_GraphTrainParam::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'evc_CueGraph&' "
            "into 'evc_GraphTrainParam&'");
}

}  // namespace
