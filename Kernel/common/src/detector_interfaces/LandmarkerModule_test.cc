/*
 * Runs the landmark module on a small synthetic face with fake detectors and checks what it leaves
 * in the carrier. The fixture supplies an image and a three-node graph; each test configures a
 * module, passes the carrier through in() and inspects the result of out(). Because the detector
 * refines the shared graph in place, a second run on the same carrier would start from moved
 * landmarks, so the loop over confidences rebuilds the fixture first. The last test covers the
 * text and binary forms, including a binary stream of an older version made by editing the current
 * one.
 */
#include "Kernel/common/src/detector_interfaces/LandmarkerModule.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "Kernel/common/src/detector_interfaces/testing/FakeDetectors.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Types.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class LandmarkerModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e26_init();
    image.size(64, 48);
    carrier.set(epi_MAIN_BYTE_IMAGE, image);
    egp_SpatialGraph face;
    face.numberOfNodes(3);
    // The face is a triangle (10, 10), (30, 10), (20, 30) in the plane z = 0. The expected
    // positions in the tests are derived from these numbers.
    const float xs[] = {10, 30, 20};
    const float ys[] = {10, 10, 30};
    for (int32 i = 0; i < 3; ++i) {
      // Ids start at 1, not 0; the reference graph in the stages test uses the same ids, so its
      // nodes pair up with these.
      face.id(i, i + 1);
      face.position(i, ets_Float3DVec(xs[i], ys[i], 0));
    }
    carrier.set(epi_MAIN_SPATIAL_GRAPH, face);
    carrier.ready(true);
  }

  // The ids the carrier holds, ascending.
  static std::vector<uint32> ids(const epi_CommonDCR& dA) {
    std::vector<uint32> result;
    const ebs_IntArr& keys = dA.entries().ids();
    for (int32 i = 0; i < keys.size(); ++i) {
      result.push_back(static_cast<uint32>(keys[i]));
    }
    // Sorting makes the list independent of the order in which the entries were added, so it can
    // be compared with a fixed one.
    std::sort(result.begin(), result.end());
    return result;
  }
  static float lmConf(const epi_CommonDCR& dA) {
    // The casts are unchecked: the carrier must already hold the attribute set, and "lm-conf" in
    // it must be a float object.
    const auto& set =
        static_cast<const ebs_ObjectSSet&>(dA.object(epi_ATTRIBUTES));
    return static_cast<const ebs_FloatObj&>(set.object(ebs_String("lm-conf")))
        .valueE;
  }

  eim_ByteImage image;
  epi_CommonDCR carrier;
};

TEST_F(LandmarkerModuleTest, DetectorOnly) {
  vde_LandmarkerModule module;
  module.moduleIdE = 17;
  // Searched for rather than compared whole, so text around the message does not matter.
  EXPECT_NE(errorText([&] { module.in(carrier); })
                .find("void vde_LandmarkerModule::inProcess() const:\n"
                      "detector is missing"),
            std::string::npos);

  // The negative value shows that no threshold or clamping is applied: it must arrive unchanged
  // and the carrier must still become ready.
  for (float conf : {0.5f, -0.4f}) {
    SCOPED_TRACE(conf);
    carrier.free();  // a fresh entry set
    SetUp();
    // Taken before the run, so the difference afterwards is exactly what the module added.
    const std::vector<uint32> before = ids(carrier);
    // The fake detector returns the given confidence and moves each landmark by the given offset,
    // so node 0 goes from (10, 10) to (11, 12).
    module.localDetectorE = e26_FakeLocalDetector(conf, ets_Float3DVec(1, 2, 0));
    module.in(carrier);
    const epi_CommonDCR out = module.out();
    std::vector<uint32> gained;
    for (uint32 id : ids(out)) {
      if (std::find(before.begin(), before.end(), id) == before.end()) {
        gained.push_back(id);
      }
    }
    // The confidence goes to the image info and epi_CONFIDENCE.
    EXPECT_EQ(gained, (std::vector<uint32>{epi_MAIN_IMAGE_INFO, epi_CONFIDENCE,
                                           epi_POSE_INFO, epi_LM_ID,
                                           epi_ATTRIBUTES, epi_TOOLKIT_GRAPH}));
    const egp_SpatialGraph& g = out.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    EXPECT_EQ(g.position(0), ets_Float3DVec(11, 12, 0));
    // Refined in place: the carrier handed in shares its entries.
    EXPECT_EQ(&carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH), &g);
    // No reference graph is set, so the toolkit entry equals the refined graph.
    EXPECT_TRUE(out.spatialGraph(epi_TOOLKIT_GRAPH) == g);
    const auto& pose = static_cast<const ets_FloatVec&>(out.object(epi_POSE_INFO));
    ASSERT_EQ(pose.size(), 3);
    EXPECT_FLOAT_EQ(pose[0] + pose[1] + pose[2], 0);
    // Without a conf map the detector's value reaches both the carrier and the attribute as it is.
    EXPECT_FLOAT_EQ(out.confidence(), conf);
    EXPECT_FLOAT_EQ(lmConf(out), conf);
    EXPECT_EQ(static_cast<const ebs_IntObj&>(out.object(epi_LM_ID)).valueE, 17);
    EXPECT_TRUE(out.ready());  // whatever the confidence
  }
}

TEST_F(LandmarkerModuleTest, StagesAfterTheDetector) {
  vde_LandmarkerModule module;
  // A zero offset leaves the landmarks at the fixture's positions, which keeps the warp below easy
  // to work out.
  module.localDetectorE = e26_FakeLocalDetector(0.25f, ets_Float3DVec(0, 0, 0));
  // Doubles its input, so the 0.25 above has to show up as 0.5.
  module.confMapE = e26_ScaleOperator();
  // Existing attributes stay.
  ebs_ObjectSSet attributes;
  attributes.setFloat("other", 3);
  carrier.set(epi_ATTRIBUTES, attributes);
  // A reference graph twice the face's size, one node more: warped onto the
  // landmarks.
  egp_SpatialGraph sdk;
  sdk.numberOfNodes(4);
  // Nodes 1 to 3 map onto the face by halving and adding 10: (0, 0) to (10, 10), (40, 0) to (30,
  // 10), (20, 40) to (20, 30). The same map takes the extra node 4 at (20, 20) to itself.
  const float xs[] = {0, 40, 20, 20};
  const float ys[] = {0, 0, 40, 20};
  for (int32 i = 0; i < 4; ++i) {
    sdk.id(i, i + 1);
    sdk.position(i, ets_Float3DVec(xs[i], ys[i], 0));
  }
  module.sdkGraphE = sdk;
  module.boxParamE = vde_BoxParam();
  vde_StdSurfaceEstimator surface;
  // The surface estimator works from its own copy of the four-node graph, which is why four nodes
  // are expected in its result although the face has three.
  surface.graphE = sdk;
  module.surfaceEstimatorE = surface;
  module.in(carrier);
  const epi_CommonDCR out = module.out();
  EXPECT_FLOAT_EQ(out.confidence(), 0.5f);
  EXPECT_FLOAT_EQ(lmConf(out), 0.5f);
  // The module adds its value to the attribute set that is already there instead of replacing the
  // set.
  EXPECT_TRUE(static_cast<const ebs_ObjectSSet&>(out.object(epi_ATTRIBUTES))
                  .contains(ebs_String("other")));
  const egp_SpatialGraph& toolkit = out.spatialGraph(epi_TOOLKIT_GRAPH);
  ASSERT_EQ(toolkit.numberOfNodes(), 4);
  // 40 / 2 + 10 = 30, the x of face node 2.
  EXPECT_NEAR(toolkit.position(1).xE, 30, 1e-3);
  EXPECT_NEAR(toolkit.position(3).yE, 20, 1e-3);
  // The box follows the warped graph, not the detector's.
  const ets_FloatRect box = static_cast<const ets_FloatRect&>(
      out.object(epi_TOOLKIT_BOUNDING_BOX));
  const ets_FloatRect expected = vde_BoxParam().box(toolkit);
  EXPECT_EQ(box.vecMinE, expected.vecMinE);
  EXPECT_EQ(box.vecMaxE, expected.vecMaxE);
  // Makes sure the comparison above means something: the two graphs give different boxes, so
  // taking the wrong one would be noticed.
  EXPECT_NE(expected.vecMinE,
            vde_BoxParam().box(out.spatialGraph(epi_MAIN_SPATIAL_GRAPH)).vecMinE);
  EXPECT_EQ(out.spatialGraph(epi_SURFACE_GRAPH).numberOfNodes(), 4);

  // Objects of the wrong class are refused before they are used.
  module.boxParamE = ebs_IntArr();
  EXPECT_NE(errorText([&] { module.in(carrier); }).find("cannot cast 'ebs_IntArr&'"),
            std::string::npos);
  // Each wrong object is removed again, so the next error can only come from the one set after it.
  module.boxParamE.free();
  module.sdkGraphE = ebs_IntArr();
  EXPECT_NE(errorText([&] { module.in(carrier); }).find("cannot cast 'ebs_IntArr&'"),
            std::string::npos);
  module.sdkGraphE.free();
  // This time the carrier's entry is wrong, not a module reference, so the message names the entry
  // and both classes.
  carrier.set(epi_MAIN_SPATIAL_GRAPH, ebs_IntArr());
  EXPECT_NE(errorText([&] { module.in(carrier); })
                .find("epi_MAIN_SPATIAL_GRAPH holds 'ebs_IntArr', which is no "
                      "egp_SpatialGraph"),
            std::string::npos);
}

TEST_F(LandmarkerModuleTest, StoredForms) {
  vde_LandmarkerModule module;
  module.allowColorE = true;
  module.localDetectorE = e26_FakeLocalDetector(0.5f, ets_Float3DVec());
  module.confMapE = e26_ScaleOperator();
  module.boxParamE = vde_BoxParam();
  const std::string form = text(module);
  // Pins the text layout down to the tabs and the padding of the labels.
  EXPECT_NE(form.find("{\n\tallow color =       true\n\tlocal detector =    "
                      "ebs_ObjectRef to e26_FakeLocalDetector"),
            std::string::npos)
      << form;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vde_LandmarkerModule back = roundTrip(module, kind);
    EXPECT_TRUE(back.allowColorE);
    EXPECT_FALSE(back.confMapE.empty());
    EXPECT_FALSE(back.boxParamE.empty());
    // A reference that was never set must come back empty, not as some default object.
    EXPECT_TRUE(back.graphOperatorE.empty());
  }

  // Any order, labels left out; an unknown label ends the block.
  const std::string head = form.substr(0, form.find("{"));
  vde_LandmarkerModule ordered;
  // The box param stands before the flag although it is written last, and the other seven labels
  // are missing.
  kernel_testing::ByteInStream in(
      head + "{\n box param = ebs_ObjectRef to NULL \n allow color = true\n}\n");
  ordered.read(in);
  EXPECT_TRUE(ordered.allowColorE);
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream bad(head + "{\n colour = true\n}\n");
              ordered.read(bad);
            }).find("'}' expected"),
            std::string::npos);

  // Binary 1.01: no graph operator, no surface estimator; the conf map
  // right after the light estimator.
  std::string binary = text(module, esm_IO_BINARY);
  const int32 v103value = vde_LandmarkerModule::kVersion;
  // The version as its four bytes in memory, to be searched for in the binary form.
  const std::string v103(reinterpret_cast<const char*>(&v103value), 4);
  const size_t at = binary.find(v103);
  ASSERT_NE(at, std::string::npos);
  const int32 v101 = 101;
  // Old and new version have the same length, so the offsets that follow still hold.
  binary.replace(at, 4, reinterpret_cast<const char*>(&v101), 4);
  // Drop the two empty references (graph operator, surface estimator).
  const std::string empty = text(ebs_ObjectRef(), esm_IO_BINARY);
  // The flag and the detector come first and the detector is set, so the first empty reference
  // after the version is the graph operator.
  const size_t op = binary.find(empty, at);
  binary.erase(op, empty.size());
  // With the graph operator gone, the empty pose and light estimators stand at op. Skipping two
  // references leads to the surface estimator.
  const size_t surface = binary.find(empty, op + 2 * empty.size());
  binary.erase(surface, empty.size());
  vde_LandmarkerModule old;
  kernel_testing::ByteInStream bin(binary, esm_IO_BINARY);
  old.read(bin);
  EXPECT_FALSE(old.confMapE.empty());
  // The class id shows that the reader stayed in step: had it expected one of the removed
  // references, the conf map would have landed in another member.
  EXPECT_EQ(old.confMapE.get()->pid().idE,
            static_cast<uint32>(e26_SCALE_OPERATOR_ID));
  EXPECT_FALSE(old.boxParamE.empty());
  // Nothing may be left over, which proves that the older layout was consumed to its end.
  EXPECT_TRUE(bin.rest().empty());
}

}  // namespace
