/*
 * Exercises vtk_DCR mainly by planting objects in the kernel carrier that dcr() exposes and then
 * asking the handle for values. The id an object is stored under decides which query sees it.
 * Missing entries, entries of the wrong class and malformed ones are told apart by return value or
 * by error text. vtkErrorText runs a call and returns the message it threw, which is compared with
 * the signatures from vtk_signatures. Tests build their own handles, so no carrier state passes
 * from one to the next.
 */
#include "Kernel/common/src/Toolkit/DCR.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Signatures.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "gtest/gtest.h"

namespace {

using vtk_testing::vtkErrorText;
namespace sig = vtk_signatures;

// The only node has index 0, id idA and position (xA, 2, 3). Index and id are kept apart because
// some queries take one and some the other.
egp_SpatialGraph oneNode(int32 idA, float xA) {
  egp_SpatialGraph g;
  g.addNode();
  g.id(0, idA);
  g.position(0, ets_Float3DVec(xA, 2, 3));
  return g;
}

class DCRTest : public ::testing::Test {
 protected:
  void SetUp() override { vtk_init(); }
};

// Absence is answered in two ways: queries with a bool result return false and some values fall
// back to 0 or -1, while nodeID and the single-coordinate queries throw.
TEST_F(DCRTest, NewHandleAnswersEmpty) {
  vtk_DCR dcr;
  EXPECT_EQ(dcr.numberOfNodes(), 0);
  EXPECT_EQ(dcr.trackID(), -1);
  EXPECT_FALSE(dcr.approved());
  float v = 7;
  EXPECT_FALSE(dcr.getNodePosition(0, &v, nullptr, nullptr));
  // The 7 set above survives, so a query that returns false has not touched its output.
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(dcr.getPoseAngles(&v, &v, &v));
  EXPECT_FALSE(dcr.getPoseMatrix(&v, &v, &v, &v, &v, &v, &v, &v, &v));
  EXPECT_FALSE(dcr.getLightInfo(&v, &v, &v, &v));
  EXPECT_FALSE(dcr.getSurfaceNormal(0, &v, &v, &v));
  EXPECT_EQ(dcr.userDataSize(), 0u);
  EXPECT_EQ(dcr.classConfidence(1), -1);
  // The separator here is a colon and a blank, not the ":\n" put before wrapped kernel errors,
  // because no kernel error is involved.
  EXPECT_EQ(vtkErrorText([&] { dcr.nodeID(0); }),
            std::string("vtk_Error ") + sig::kNodeID +
                ": no node ID information available");
  EXPECT_EQ(vtkErrorText([&] { dcr.nodeZPosition(0); }),
            std::string("vtk_Error ") + sig::kNodeZPosition +
                ": no position information available");
  const char bytes[3] = {1, 2, 3};
  dcr.putUserData(bytes, 3);
  // Storing user data is enough to approve the carrier.
  EXPECT_TRUE(dcr.approved());
  EXPECT_EQ(dcr.userDataSize(), 3u);
  char back[2] = {0, 0};
  // A buffer of 2 for 3 stored bytes is no error: the first two are copied and the count copied is
  // returned.
  EXPECT_EQ(dcr.getUserData(back, 2), 2u);
  EXPECT_EQ(back[1], 2);
}

TEST_F(DCRTest, NodeQueriesReadTheToolkitGraphWithinItsNodes) {
  vtk_DCR dcr;
  egp_SpatialGraph g = oneNode(9, 5);
  g.addNode();
  g.id(1, 4);
  g.position(1, ets_Float3DVec(6, 7, 8));
  dcr.dcr().set(epi_TOOLKIT_GRAPH, g);
  EXPECT_EQ(dcr.numberOfNodes(), 2);
  EXPECT_EQ(dcr.nodeID(1), 4);
  EXPECT_EQ(dcr.nodeXPosition(0), 5);
  EXPECT_EQ(dcr.nodeZPosition(1), 8);
  float x = 0, z = 0;
  // The first argument is a node id, not an index: id 4 belongs to the node at index 1, hence x =
  // 6 and z = 8. Null outputs are skipped.
  EXPECT_TRUE(dcr.getNodePosition(4, &x, nullptr, &z));
  EXPECT_EQ(x, 6);
  EXPECT_EQ(z, 8);
  // With two nodes the valid indices are 0 and 1; these are the nearest values outside on either
  // side.
  for (int32 index : {-1, 2}) {
    EXPECT_NE(vtkErrorText([&] { dcr.nodeYPosition(index); }).find("outside"),
              std::string::npos);
  }
  // Normals are read from the positions of a second graph, again looked up by node id, so 0.5
  // comes back as the x part.
  dcr.dcr().set(epi_SURFACE_GRAPH, oneNode(4, 0.5f));
  EXPECT_TRUE(dcr.getSurfaceNormal(4, &x, nullptr, nullptr));
  EXPECT_EQ(x, 0.5f);
  dcr.dcr().set(epi_SURFACE_GRAPH, ebs_FloatObj(1));
  // A surface graph entry of the wrong class counts as absent here and gives false, whereas the
  // toolkit graph queries throw in that case.
  EXPECT_FALSE(dcr.getSurfaceNormal(4, &x, nullptr, nullptr));
}

TEST_F(DCRTest, AssignmentSharesAndCopyIsDeep) {
  vtk_DCR a;
  a.dcr().set(epi_MAIN_SPATIAL_GRAPH, oneNode(1, 1));
  vtk_DCR shared(a);
  a.dcr().set(epi_AGE, ebs_FloatObj(33));
  EXPECT_EQ(shared.age(), 33);  // stored later, seen by both
  vtk_DCR passed;
  a >> passed;
  EXPECT_EQ(passed.age(), 33);
  // Releasing one handle leaves it with an empty carrier and does not empty the one a still holds.
  shared.free();
  EXPECT_FALSE(shared.dcr().contains(epi_AGE));
  EXPECT_TRUE(a.dcr().contains(epi_AGE));

  a.dcr().set(0xB200, ebs_FloatObj(1));
  a.dcr().set(0xB201, ebs_FloatObj(2));
  a.dcr().set(epi_TOOLKIT_GRAPH, oneNode(5, 5));
  vtk_DCR deep;
  deep.dcr().set(epi_TRACK_ID, ebs_IntObj(12));
  // The deep copy is selective: 0xB200 and the main spatial graph are taken over, 0xB201 and the
  // toolkit graph are not.
  deep.copy(a);
  EXPECT_TRUE(deep.dcr().contains(0xB200));
  EXPECT_FALSE(deep.dcr().contains(0xB201));
  EXPECT_FALSE(deep.dcr().contains(epi_TOOLKIT_GRAPH));
  // The copied main graph has a node, yet the count is 0, since node queries look at the toolkit
  // graph.
  EXPECT_EQ(deep.numberOfNodes(), 0);
  EXPECT_EQ(deep.trackID(), 12);  // the target's own entry stays
  // Changing the source graph in place would show in the copy if both held the same object.
  a.dcr().spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(0).xE = 99;
  EXPECT_EQ(deep.dcr().spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(0).xE, 1);
  // Copying onto itself must change nothing; applying the selection here would lose 0xB201 and the
  // toolkit graph.
  a.copy(a);
  EXPECT_TRUE(a.dcr().contains(0xB201));
  EXPECT_EQ(a.numberOfNodes(), 1);
}

TEST_F(DCRTest, FaceCoordinates) {
  vtk_DCR dcr;
  // Arguments are three x, y pairs. A pair with huge values counts as not given, so only the first
  // two become nodes.
  dcr.setFaceCoordinates(10, 20, 30, 20, 3.4e38f, 3.4e38f);
  const egp_SpatialGraph& g = dcr.dcr().spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  ASSERT_EQ(g.numberOfNodes(), 2);
  EXPECT_EQ(g.id(0), 0);
  EXPECT_EQ(g.position(1).xE, 30);
  dcr.setFaceCoordinates(10, std::nanf(""), 30, 20, 1, 2);
  // The NaN pair is dropped, which makes (1, 2) the node at index 1; it keeps the id 45 of its
  // place in the argument list. The graph is fetched anew because the call may have replaced the
  // object behind g.
  EXPECT_EQ(dcr.dcr().spatialGraph(epi_MAIN_SPATIAL_GRAPH).id(1), 45);
  dcr.dcr().set(epi_AGE, ebs_FloatObj(5));
  // Two pairs hold 2e10 and are dropped, leaving one where two are needed. The check comes before
  // any change, so age and graph survive.
  EXPECT_EQ(vtkErrorText([&] { dcr.setFaceCoordinates(2e10f, 0, 2e10f, 0, 1, 1); }),
            std::string("vtk_Error ") + sig::kSetFaceCoordinates +
                ":\nToo few face coordinates. At least two positions on the "
                "face must be specified.");
  EXPECT_EQ(dcr.age(), 5);  // unchanged
  EXPECT_EQ(dcr.dcr().spatialGraph(epi_MAIN_SPATIAL_GRAPH).numberOfNodes(), 2);
}

TEST_F(DCRTest, PoseMatrixLightAgeAndBox) {
  vtk_DCR dcr;
  egp_SpatialGraph g;
  // Twice the identity is a pure scaling: the angles must be 0 and the matrix must come back with
  // the factor removed, 1 on the diagonal instead of 2.
  g.principalMatE = ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2);
  dcr.dcr().set(epi_MAIN_SPATIAL_GRAPH, g);
  float t = 9, p = 9, r = 9;
  EXPECT_TRUE(dcr.getPoseAngles(&t, &p, &r));
  EXPECT_NEAR(t, 0, 1e-5);
  float m[9];
  EXPECT_TRUE(dcr.getPoseMatrix(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5],
                                &m[6], &m[7], &m[8]));
  EXPECT_NEAR(m[0], 1, 1e-6);
  EXPECT_NEAR(m[4], 1, 1e-6);
  EXPECT_EQ(m[1], 0);
  ebs_FloatArr two;
  two.add(1);
  two.add(2);
  dcr.dcr().set(epi_POSE_INFO, two);
  EXPECT_FALSE(dcr.getPoseAngles(&t, &p, &r));  // the graph is not consulted
  two.add(3);
  // Set again because the carrier has its own copy; adding to the local array does not reach it.
  dcr.dcr().set(epi_POSE_INFO, two);
  EXPECT_TRUE(dcr.getPoseAngles(&t, &p, &r));
  EXPECT_EQ(r, 3);

  ets_FloatVec light;
  light.size(3, false);
  for (int32 i = 0; i < 3; ++i) light[i] = static_cast<float>(i + 1);
  dcr.dcr().set(epi_LIGHT_INFO, light);
  float x = 0, y = 0, z = 0, a = 0;
  // Three entries cannot fill the four outputs, and the short vector is an error, not a false
  // result.
  EXPECT_EQ(vtkErrorText([&] { dcr.getLightInfo(&x, &y, &z, &a); }),
            std::string("vtk_Error ") + sig::kGetLightInfo +
                ":\nLight info is invalid\n");
  light.size(5, true);
  light[3] = 4;
  light[4] = 5;
  dcr.dcr().set(epi_LIGHT_INFO, light);
  EXPECT_TRUE(dcr.getLightInfo(&x, &y, &z, &a));
  // The fourth output is light[3]; a fifth entry is accepted and has no output.
  EXPECT_EQ(a, 4);

  // One case is a step that prepares a fresh carrier, a query that must throw, and the full text
  // expected.
  struct Case {
    std::function<void(vtk_DCR&)> put;
    std::function<void(vtk_DCR&)> query;
    std::string message;
  };
  // A missing age and an age of the wrong class have different messages. The two getBoundingBox
  // overloads each report their own signature, and null outputs do not suppress the error.
  const std::vector<Case> cases = {
      {[](vtk_DCR&) {}, [](vtk_DCR& d) { d.age(); },
       std::string("vtk_Error ") + sig::kAge +
           ":\nData Carrier does not contain an age value.\n"},
      {[](vtk_DCR& d) { d.dcr().set(epi_AGE, ebs_IntObj(3)); },
       [](vtk_DCR& d) { d.age(); },
       std::string("vtk_Error ") + sig::kAge +
           ":\nInvalid age object in data carrier.\n"},
      {[](vtk_DCR&) {},
       [](vtk_DCR& d) {
         float f;
         d.getBoundingBox(f, f, f, f);
       },
       std::string("vtk_Error ") + sig::kBoundingBoxRefs +
           ":\nNo bounding box information available in data carrier."},
      {[](vtk_DCR&) {},
       [](vtk_DCR& d) { d.getBoundingBox(nullptr, nullptr, nullptr, nullptr); },
       std::string("vtk_Error ") + sig::kGetBoundingBox +
           ":\nNo bounding box information available in data carrier."},
  };
  for (const Case& c : cases) {
    vtk_DCR d;
    c.put(d);
    EXPECT_EQ(vtkErrorText([&] { c.query(d); }), c.message);
  }
  dcr.dcr().set(epi_TOOLKIT_BOUNDING_BOX, ets_FloatRect(1, 2, 3, 4));
  float x0 = 0, y1 = 0;
  dcr.getBoundingBox(&x0, nullptr, nullptr, &y1);
  EXPECT_EQ(x0, 1);
  EXPECT_EQ(y1, 4);
}

TEST_F(DCRTest, TagsBlocksAndFiles) {
  vtk_DCR dcr;
  dcr.putImageTag("frame-0001");
  char shortTag[5];
  dcr.getImageTag(shortTag, 5);
  // A tag of 10 characters in a buffer of 5 is cut without a terminating zero, so the string is
  // built with an explicit length.
  EXPECT_EQ(std::string(shortTag, 5), "frame");
  char longTag[16];
  std::memset(longTag, 'x', sizeof(longTag));
  dcr.getImageTag(longTag, 16);
  EXPECT_STREQ(longTag, "frame-0001");
  // The buffer was filled with 'x', so a zero in the last byte means that the space behind the tag
  // is written too.
  EXPECT_EQ(longTag[15], 0);
  char untouched = 'u';
  dcr.getImageTag(&untouched, 0);
  EXPECT_EQ(untouched, 'u');

  dcr.dcr().set(epi_MAIN_SPATIAL_GRAPH, oneNode(3, 4));
  dcr.approved(true);
  // The block must be sized by writeMemSize first; write then returns the number of bytes it used,
  // here the whole block.
  const uint32 size = dcr.writeMemSize();
  std::vector<char> block(size);
  EXPECT_EQ(dcr.write(block.data(), static_cast<int32>(size)), static_cast<int32>(size));
  vtk_DCR back;
  back.read(block.data(), static_cast<int32>(size));
  EXPECT_TRUE(back.approved());
  EXPECT_EQ(back.dcr().spatialGraph(epi_MAIN_SPATIAL_GRAPH).id(0), 3);

  // Three broken forms of one good block: the first stays intact but is passed with a length of 8,
  // the others each get one byte altered. XOR with a nonzero value is certain to change the byte.
  std::vector<std::vector<char>> corrupt(3, block);
  corrupt[1][4] ^= 0x55;            // identifier
  corrupt[2][size - 1] ^= 0x55;     // payload: checksum
  const std::string prefix = std::string("vtk_Error ") + sig::kWriteMem + ":\n";
  EXPECT_EQ(vtkErrorText([&] { back.read(corrupt[0].data(), 8); }).rfind(prefix, 0), 0u);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(vtkErrorText([&] {
                back.read(corrupt[i].data(), static_cast<int32>(size));
              }).rfind(prefix, 0),
              0u)
        << i;
  }

  kernel_testing::TempDir dir;
  const std::string file = dir.path() + "/carrier.bin";
  dcr.write(file.c_str());
  vtk_DCR fromFile;
  fromFile.read(file.c_str());
  EXPECT_EQ(fromFile.dcr().spatialGraph(epi_MAIN_SPATIAL_GRAPH).id(0), 3);
}

// Every toolkit signature that wraps a kernel error: the message is
// "vtk_Error ", the signature, the format's separator and the kernel error.
TEST_F(DCRTest, KernelErrorsAreWrappedBehindTheSignature) {
  // One case holds the expected signature and separator, a step that spoils the carrier, and the
  // call that must then fail.
  struct Case {
    const char* signature;
    const char* separator;
    std::function<void(vtk_DCR&)> spoil;
    std::function<void(vtk_DCR&)> call;
  };
  // Makes a step that stores an ebs_FloatObj under the given id, so that a query expecting another
  // class meets it there.
  const auto graphAt = [](uint32 idA) {
    return [idA](vtk_DCR& d) { d.dcr().set(idA, ebs_FloatObj(1)); };
  };
  // For queries where the missing entry, or the unopenable path, is the failure itself.
  const auto nothing = [](vtk_DCR&) {};
  // The lambdas below hold these by reference, so they must outlive the table.
  float f = 0;
  char buffer[8];
  const std::vector<Case> cases = {
      {sig::kImageID, ":\n", nothing, [](vtk_DCR& d) { d.imageID(); }},
      {sig::kImageNr, ":\n", nothing, [](vtk_DCR& d) { d.imageNr(); }},
      {sig::kGetImageTag, ":\n", nothing,
       [&](vtk_DCR& d) { d.getImageTag(buffer, 8); }},
      {sig::kAcquisitionTime, ":\n", nothing,
       [](vtk_DCR& d) { d.acquisitionTime(); }},
      {sig::kConfidence, ":\n", nothing, [](vtk_DCR& d) { d.confidence(); }},
      {sig::kClassConfidence, ":\n", graphAt(epi_CLASS_INFO),
       [](vtk_DCR& d) { d.classConfidence(1); }},
      {sig::kTrackID, ":\n", graphAt(epi_TRACK_ID) ,
       [](vtk_DCR& d) { d.trackID(); }},
      {sig::kNumberOfNodes, ":\n", graphAt(epi_TOOLKIT_GRAPH),
       [](vtk_DCR& d) { d.numberOfNodes(); }},
      {sig::kNodeID, ":\n", graphAt(epi_TOOLKIT_GRAPH),
       [](vtk_DCR& d) { d.nodeID(0); }},
      {sig::kNodeXPosition, ":\n", graphAt(epi_TOOLKIT_GRAPH),
       [](vtk_DCR& d) { d.nodeXPosition(0); }},
      {sig::kGetNodePosition, ":\n", graphAt(epi_TOOLKIT_GRAPH),
       [&](vtk_DCR& d) { d.getNodePosition(0, &f, &f, &f); }},
      {sig::kGetPoseAngles, ":\nInternal Error\n", graphAt(epi_MAIN_SPATIAL_GRAPH),
       [&](vtk_DCR& d) { d.getPoseAngles(&f, &f, &f); }},
      {sig::kGetPoseMatrix, ":\nInternal Error\n", graphAt(epi_MAIN_SPATIAL_GRAPH),
       [&](vtk_DCR& d) { d.getPoseMatrix(&f, &f, &f, &f, &f, &f, &f, &f, &f); }},
      {sig::kGetLightInfo, ":\nInternal Error\n",
       [](vtk_DCR& d) { d.dcr().set(epi_LIGHT_INFO, egp_SpatialGraph()); },
       [&](vtk_DCR& d) { d.getLightInfo(&f, &f, &f, &f); }},
      {sig::kGetBoundingBox, ":\n",
       [](vtk_DCR& d) { d.dcr().set(epi_TOOLKIT_BOUNDING_BOX, egp_SpatialGraph()); },
       [](vtk_DCR& d) { d.getBoundingBox(nullptr, nullptr, nullptr, nullptr); }},
      {sig::kUserDataSize, ":\n",
       [](vtk_DCR& d) { d.dcr().set(epi_USER_DATA, egp_SpatialGraph()); },
       [](vtk_DCR& d) { d.userDataSize(); }},
      {sig::kReadFile, ":\n", nothing,
       [](vtk_DCR& d) { d.read("/nonexistent/dir/carrier.bin"); }},
      {sig::kWriteFile, ":\n", nothing,
       [](vtk_DCR& d) { d.write("/nonexistent/dir/carrier.bin"); }},
  };
  for (const Case& c : cases) {
    // A fresh carrier for each case keeps one spoiled entry from causing the next failure.
    vtk_DCR d;
    c.spoil(d);
    const std::string text = vtkErrorText([&] { c.call(d); });
    const std::string head = std::string("vtk_Error ") + c.signature + c.separator;
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    // The search starts behind the head, since "vtk_Error " and "Internal Error" would otherwise
    // satisfy it without any kernel error in the text.
    EXPECT_NE(text.find("Error ", head.size()), std::string::npos) << text;
  }
}

}  // namespace
