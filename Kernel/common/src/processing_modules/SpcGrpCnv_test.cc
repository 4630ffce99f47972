/*
 * Runs the module on small graphs whose results can be worked out by hand. Each test starts with a
 * three-node reference and a two-node output model, so the node count alone tells which graph
 * ended up in a slot. Carrier graphs are mostly the reference itself or a scaled copy, which makes
 * the expected positions the model's own, times a known factor. The calls go through in(), which
 * adds module context to errors from inProcess.
 */
#include "Kernel/common/src/processing_modules/SpcGrpCnv.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/processing_modules/testing/InError.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Gives an expected message the same wrapping that in() puts around an error from inProcess.
std::string wrapped(const std::string& innerA) {
  return epi_inErrorText("epi_SpcGrpCnv", innerA);
}

// Right after addNode the new node has index numberOfNodes() - 1, which also serves as its id:
// three points get the ids 0, 1 and 2.
egp_SpatialGraph graphOf(std::initializer_list<ets_Float3DVec> pointsA) {
  egp_SpatialGraph graph;
  for (const ets_Float3DVec& p : pointsA) {
    graph.addNode();
    graph.id(graph.numberOfNodes() - 1, graph.numberOfNodes() - 1);
    graph.position(graph.numberOfNodes() - 1, p);
  }
  return graph;
}

// Three points that are not on one line, with legs of 10 along x and y, so that a scale can be
// read off directly.
egp_SpatialGraph reference() {
  return graphOf({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
}
egp_SpatialGraph model() { return graphOf({{2, 3, 1}, {5, 7, 1}}); }

class SpcGrpCnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    epi_init();
    // Assigning graphs puts the objects themselves into the references, so these tests need no
    // model files.
    moduleE.inputReferenceGraphE = reference();
    moduleE.outputGraphE = model();
  }
  epi_SpcGrpCnv moduleE;
};

TEST_F(SpcGrpCnvTest, MovesTheModelAsTheReferenceMovesOntoTheCarrierGraph) {
  EXPECT_FALSE(moduleE.processApprovedOnlyE);
  struct Case {
    float scale;
  } cases[] = {{1.0f}, {2.0f}};
  for (const Case& c : cases) {
    // Scaled about the origin without shift or rotation. For a scale of 2 the nodes lie at (0,0),
    // (20,0) and (0,20), and the model nodes (2,3) and (5,7) are expected at (4,6) and (10,14).
    egp_SpatialGraph carried = graphOf(
        {{0, 0, 0}, {10 * c.scale, 0, 0}, {0, 10 * c.scale, 0}});
    // A quarter turn that the node positions do not show, so the axes in the result can only match
    // if they were carried over from this graph.
    carried.principalMatE = ets_Float3DMat(0, -1, 0, 1, 0, 0, 0, 0, 1);
    epi_CommonDCR carrier;
    carrier.set(epi_MAIN_SPATIAL_GRAPH, carried);
    carrier.set(epi_MAIN_IMAGE_INFO, eim_ImageInfo());
    moduleE.in(carrier);
    const egp_SpatialGraph& out = carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    ASSERT_EQ(out.numberOfNodes(), 2);
    const egp_SpatialGraph kModel = model();
    for (int32 i = 0; i < 2; ++i) {
      EXPECT_NEAR(out.position(i).xE, kModel.position(i).xE * c.scale, 1e-4);
      EXPECT_NEAR(out.position(i).yE, kModel.position(i).yE * c.scale, 1e-4);
    }
    EXPECT_EQ(out.principalMatE, carried.principalMatE);
    EXPECT_EQ(carrier.imageInfo(epi_MAIN_IMAGE_INFO).boundingBoxE,
              out.boundingBoxXY(ebs_BitField(0xFFFFFFFFu)));
  }
  // Without an image info the graph is still made.
  moduleE.outSpatialGraphIdE = epi_TEMP_SPATIAL_GRAPH;
  epi_CommonDCR bare;
  bare.set(epi_MAIN_SPATIAL_GRAPH, reference());
  moduleE.in(bare);
  EXPECT_EQ(bare.spatialGraph(epi_TEMP_SPATIAL_GRAPH).numberOfNodes(), 2);
  EXPECT_EQ(bare.spatialGraph(epi_MAIN_SPATIAL_GRAPH).numberOfNodes(), 3);
}

TEST_F(SpcGrpCnvTest, Refusals) {
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_SPATIAL_GRAPH, reference());
  const std::string sig = "void epi_SpcGrpCnv::inProcess() const: ";
  // Neither model is set here; the output graph is resolved first and is therefore the one named.
  EXPECT_EQ(errorText([&] { epi_SpcGrpCnv().in(carrier); }),
            wrapped(sig + "cannot access output graph"));
  epi_SpcGrpCnv named;
  // A file that cannot be loaded gives the same message as an empty reference.
  named.outputGraphE = ebs_ObjectFRef("/nonexistent/model.txt");
  EXPECT_EQ(errorText([&] { named.in(carrier); }),
            wrapped(sig + "cannot access output graph"));
  epi_SpcGrpCnv other(moduleE);
  // This object can be accessed but is no graph, so the message names its class instead.
  other.inputReferenceGraphE = ebs_IntObj(2);
  EXPECT_EQ(errorText([&] { other.in(carrier); }),
            wrapped(sig + "input reference graph ( type 'ebs_IntObj' ) has to "
                          "be a spatial graph"));
  EXPECT_EQ(errorText([&] { moduleE.in(epi_CommonDCR()); }),
            wrapped(sig + "input graph 'epi_MAIN_SPATIAL_GRAPH' not found in "
                          "data carrier"));
  // Two carrier nodes cannot be paired with the three of the reference. Only a part of the message
  // is looked for.
  epi_CommonDCR fewer;
  fewer.set(epi_MAIN_SPATIAL_GRAPH, model());
  EXPECT_NE(errorText([&] { moduleE.in(fewer); }).find("different topologies"),
            std::string::npos);
}

TEST_F(SpcGrpCnvTest, StoredForms) {
  EXPECT_NE(text(moduleE).find("epi_SpcGrpCnv version = 2.01 \n"
                               "in spatial graph id =   epi_MAIN_SPATIAL_GRAPH\n"),
            std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const epi_SpcGrpCnv back = roundTrip(moduleE, kind);
    EXPECT_EQ(text(back, kind), text(moduleE, kind)) << kind;
    epi_CommonDCR carrier;
    // The carrier graph equals the reference, so the model must stay where it is, with node 1 at x
    // = 5. This shows that both models came through the stored form usable.
    carrier.set(epi_MAIN_SPATIAL_GRAPH, reference());
    back.in(carrier);
    EXPECT_NEAR(carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(1).xE, 5,
                1e-4);
  }
  // Version 2.00: the labels without "=" and the models as bare objects.
  std::string old = text(moduleE);
  // 14 is the length of "version = 2.01"; the new text is just as long, so the rest of the form
  // does not shift.
  old.replace(old.find("version = 2.01"), 14, "version = 2.00");
  // Cuts both models and what follows them; they are added again below under the older labels, in
  // the order the reader expects.
  old.erase(old.find("input reference graph ="));
  old += "input reference graph " + text(reference()) + "\noutput graph " +
         text(model()) + "\n";
  kernel_testing::ByteInStream in(old, esm_IO_ASCII);
  epi_SpcGrpCnv reader;
  reader.read(in);
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_SPATIAL_GRAPH, reference());
  reader.in(carrier);
  // Again nothing moves, so node 1 keeps the model's y of 7.
  EXPECT_NEAR(carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(1).yE, 7,
              1e-4);
}

}  // namespace
