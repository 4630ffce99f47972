/*
 * Tests the two bit-image modules and the multi-pose face detector against scripted stub
 * detectors, so each expected number follows from windows and activities set in the test. Small
 * helpers build the input: a two-node graph, a 90 x 70 image carrier and single detection windows.
 * A test attaches a stub to a module, runs in() on the carrier, then checks the module's results,
 * its out() carrier or what the held stub recorded. Failures are checked by their message text,
 * and stored forms by writing, reading and writing again.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/FaceRecognition/MultiPoseFaceDetector.h"
#include "Kernel/common/src/FaceRecognition/VbfFaceFinder.h"
#include "Kernel/common/src/FaceRecognition/VbfLandmarker.h"
#include "Kernel/common/src/FaceRecognition/testing/FinderStubs.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using ::testing::HasSubstr;

const double kPi = 3.14159265358979323846;

class BitFindersTest : public ::testing::Test {
 protected:
  // Runs before each test body, so a test can also be run alone or in another order.
  void SetUp() override { e05_init(); }
};

egp_SpatialGraph twoNodes(float x0A, float y0A, float x1A, float y1A) {
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 2; ++i) {
    graph.addNode();
    // Ids equal the node indices, so node i of one such graph corresponds to node i of another
    // when graphs are matched.
    graph.id(i, i);
  }
  graph.position(0, ets_Float3DVec(x0A, y0A, 0));
  graph.position(1, ets_Float3DVec(x1A, y1A, 0));
  return graph;
}

epi_CommonDCR carrier() {
  eim_ByteImage image(90, 70, false);
  // The cast wraps modulo 256, giving a repeating ramp: pixel 23 is 253, pixel 24 is 264 - 256 =
  // 8. The stubs' scripts, not these values, decide what is found.
  for (int32 i = 0; i < 90 * 70; ++i) image.pixels()[i] = uint8(i * 11);
  epi_CommonDCR dcr;
  dcr.set(epi_MAIN_BYTE_IMAGE, image);
  dcr.ready(true);
  return dcr;
}

vde_DetInfo window(float xA, float yA, float actA, float tiltA = 0,
                   float panA = 0) {
  // The position's third component is the scale. At 1 a reference graph keeps its size in the
  // image, which lets the tests add graph offsets to window positions directly.
  return vde_DetInfo(ets_Float3DVec(xA, yA, 1), actA, tiltA, panA, 0, 0, 1);
}

template <class D>
D& held(const ebs_ObjectRef& refA) {
  // Gives access to the object the module really holds, so counters are read and settings changed
  // there and not on the local stub it was assigned from. A wrong type throws std::bad_cast.
  return dynamic_cast<D&>(*refA.get());
}

// ---- Face finder over bit-image detectors

TEST_F(BitFindersTest, VbfFinderCommandsAndItsDetectorClass) {
  vfr_VbfFaceFinder finder;
  const float r = 30;
  EXPECT_THAT(errorText([&] { finder.execute("set roll", &r); }),
              HasSubstr("vfr_VbfFaceFinder::execute( const ebs_String& "
                        "commandA, const void* argPtrA ):\nmodule is not "
                        "configured for roll adjustment (slantStepAngleDegE == "
                        "0)"));
  // Step 15 and range 30 give the rolls -30, -15, 0, 15, 30: five steps starting at -30.
  const float stepRange[2] = {15, 30};
  finder.execute("set roll step range", stepRange);
  EXPECT_EQ(finder.slantStepsE, 5);
  EXPECT_EQ(finder.slantStartAngleDegE, -30);
  EXPECT_TRUE(finder.executes("set range"));
  EXPECT_FALSE(finder.executes("set region"));
  epi_CommonDCR dcr = carrier();
  EXPECT_THAT(errorText([&] { finder.in(dcr); }), HasSubstr("detector is missing"));
  // An object of an unrelated class can be attached without complaint; the type is checked only
  // when in() runs.
  finder.detectorE = ebs_IntObj();
  EXPECT_THAT(errorText([&] { finder.in(dcr); }),
              HasSubstr("incorrect detector attached (ebs_IntObj); must inherit "
                        "vbf_Detector\nYou might want to use vfr_VdeFaceFinder "
                        "instead of this class\n"));

  // Default: one pass, rolls 0, overlapping windows both kept.
  vfr_VbfFaceFinder plain;
  e05_ScriptedBitDetector stub;
  // The second window is the stronger one, so order()[0] is 1 although activities() lists both.
  stub.script().add(window(10, 10, 0.5f)).add(window(11, 10, 0.7f));
  plain.detectorE = stub;
  plain.in(dcr);
  EXPECT_EQ(held<e05_ScriptedBitDetector>(plain.detectorE).callsE, 1);
  ASSERT_EQ(plain.activities().size(), 2);
  EXPECT_EQ(plain.rolls()[0], 0);
  EXPECT_EQ(plain.order()[0], 1);
  // The larger value is given first, and the held detector must still end up with 30 as its
  // maximum.
  const float range[2] = {30, 10};
  plain.execute("set range", range);
  EXPECT_EQ(held<e05_ScriptedBitDetector>(plain.detectorE).maxE, 30);
}

TEST_F(BitFindersTest, VbfFinderTurnsTheImageAndTheGraphsBack) {
  vfr_VbfFaceFinder finder;
  // Three passes at -30, 0 and 30 degrees. Only the first has a window scripted, so the single
  // face found must carry the roll of that pass.
  finder.slantStartAngleDegE = -30;
  finder.slantStepAngleDegE = 30;
  finder.slantStepsE = 3;
  e05_ScriptedBitDetector stub;
  stub.refGraphE = twoNodes(0, 0, 20, 10);
  stub.script().add(window(30, 30, 0.9f));  // the -30 degree step
  stub.script();
  finder.detectorE = stub;
  epi_CommonDCR dcr = carrier();
  finder.in(dcr);
  ASSERT_EQ(finder.activities().size(), 1);
  // Rounded to float like a stored roll: -30 degrees is about -0.5236 radians.
  const float roll = float(double(float(-30 * kPi / 180)));
  EXPECT_FLOAT_EQ(finder.rolls()[0], roll);
  const ets_Float3DVec uls = finder.positions()[0];
  EXPECT_FLOAT_EQ(uls.zE, 1);
  const epi_CommonDCR out = finder.out();
  EXPECT_TRUE(out.ready());
  // The reference graph spans 20 in x and the scale is 1, so the box is 20 wide.
  EXPECT_FLOAT_EQ(out.boundingBox().vecMaxE.xE - out.boundingBox().vecMinE.xE, 20);
  // The graph turns by +pi/6 about the box centre.
  const ets_Float3DVec c = vde_convertRdsVec(uls, 20, 10);
  const egp_SpatialGraph& g = out.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  for (int32 i = 0; i < 2; ++i) {
    // Before turning, node 0 lies on the window's upper left corner and node 1 at +20, +10 from
    // it; px and py are these points relative to the centre c. The face was found at -30 degrees,
    // so the graph must turn by the opposite angle.
    const float px = uls.xE + 20.0f * i - c.xE, py = uls.yE + 10.0f * i - c.yE;
    const double a = kPi / 6;
    EXPECT_NEAR(g.position(i).xE, c.xE + std::cos(a) * px - std::sin(a) * py, 1e-3);
    EXPECT_NEAR(g.position(i).yE, c.yE + std::sin(a) * px + std::cos(a) * py, 1e-3);
  }
  EXPECT_FALSE(out.contains(epi_POSE_INFO));

  // Only negative activities: one face, not ready.
  e05_ScriptedBitDetector negative;
  negative.script().add(window(5, 5, -0.4f)).add(window(40, 40, -0.2f));
  finder.detectorE = negative;
  // Zero steps still means one unrotated pass, as the one face in order() shows.
  finder.slantStepsE = 0;
  finder.in(dcr);
  EXPECT_EQ(finder.order().size(), 1);
  EXPECT_FALSE(finder.out().ready());
}

// ---- Landmarker over bit-image local detectors

TEST_F(BitFindersTest, VbfLandmarkerChainsDetectorsAndFitsTheSdkGraph) {
  vfr_VbfLandmarker marker;
  epi_CommonDCR dcr = carrier();
  dcr.set(epi_MAIN_SPATIAL_GRAPH, twoNodes(20, 20, 50, 22));
  dcr.set(epi_TOOLKIT_GRAPH, twoNodes(1, 1, 2, 2));
  EXPECT_THAT(errorText([&] { marker.in(dcr); }),
              HasSubstr("Incorrect detector attached 'none'"));
  // A list is an accepted kind of detector, but an empty one is refused like a missing detector.
  marker.detectorE = ebs_ObjectList();
  EXPECT_THAT(errorText([&] { marker.in(dcr); }),
              HasSubstr("Incorrect detector attached 'ebs_ObjectList'"));

  ebs_ObjectList chain;
  // Confidence is the mean of the activities, (0.6 + 0.8) / 2 = 0.7. The shifts add up along the
  // chain, moving node 1 from (50, 22) to (51, 24).
  chain.add(e05_ScriptedBitLocalDetector(0.6f, ets_Float3DVec(1, 0, 0)));
  chain.add(e05_ScriptedBitLocalDetector(0.8f, ets_Float3DVec(0, 2, 0)));
  marker.detectorE = chain;
  dcr.ready(true);
  marker.in(dcr);
  EXPECT_FLOAT_EQ(dcr.confidence(), 0.7f);
  EXPECT_TRUE(dcr.ready());
  EXPECT_FLOAT_EQ(dcr.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(1).xE, 51);
  EXPECT_FLOAT_EQ(dcr.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(1).yE, 24);
  // No sdkGraphE is set yet, so the toolkit graph already in the carrier stays as it was.
  EXPECT_FLOAT_EQ(dcr.spatialGraph(epi_TOOLKIT_GRAPH).position(1).xE, 2);  // kept

  egp_SpatialGraph sdk = twoNodes(0, 0, 10, 0);
  // A rotation the main graph does not have, so the last check of this block can tell the two
  // matrices apart.
  sdk.principalMatE.setRotation(ets_Float3DVec(0, 0, 0.3f));
  marker.sdkGraphE = sdk;
  // The previous run moved the nodes inside dcr, so the graph is set afresh to start from known
  // positions.
  dcr.set(epi_MAIN_SPATIAL_GRAPH, twoNodes(20, 20, 50, 22));
  marker.in(dcr);
  const egp_SpatialGraph& fitted = dcr.spatialGraph(epi_TOOLKIT_GRAPH);
  const egp_SpatialGraph& g = dcr.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  // Two node pairs fix shift, rotation and scale exactly: the 10 long sdk graph is stretched about
  // threefold to meet the nodes at (21, 22) and (51, 24).
  EXPECT_NEAR(fitted.position(1).xE, g.position(1).xE, 1e-3);
  EXPECT_NEAR(fitted.position(0).yE, g.position(0).yE, 1e-3);
  EXPECT_FALSE(fitted.principalMatE == g.principalMatE);

  vfr_VbfLandmarker single;
  e05_ScriptedBitLocalDetector one(0.5f, ets_Float3DVec(0, 0, 0));
  // The value differs from the activity 0.5 so the check shows that actArr() reports the
  // detector's actsE. It is available only after init().
  one.actsE.add(0.25f);
  single.detectorE = one;
  EXPECT_THAT(errorText([&] { single.actArr(); }), HasSubstr("run init() first"));
  single.init();
  ASSERT_EQ(single.actArr().size(), 1);
  EXPECT_EQ(single.actArr()[0], 0.25f);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(marker, kind), kind), text(marker, kind));
  }
}

// ---- Multi-pose face detector

// Channel 0 frontal, channel 1 turned; each with a reference graph.
vfr_MultiPoseFaceDetector multiPose(const vde_DetInfoArr& frontalA,
                                    const vde_DetInfoArr& turnedA) {
  // Learning the channels needs a detector with a feature, hence the placeholder object. Channels
  // are numbered in the order they are added, and the 28 and 14 wide graphs show which one was
  // used for a face.
  e05_ScriptedPyramidDetector stub;
  stub.featureE = ebs_IntObj();
  stub.channel(twoNodes(0, 0, 28, 28)) = frontalA;
  stub.channel(twoNodes(0, 0, 14, 14)) = turnedA;
  vfr_MultiPoseFaceDetector detector;
  detector.detectorRefE = stub;
  return detector;
}

vde_DetInfoArr list(std::initializer_list<vde_DetInfo> infosA) {
  vde_DetInfoArr arr;
  for (const vde_DetInfo& info : infosA) arr.add(info);
  return arr;
}

TEST_F(BitFindersTest, MultiPoseFavoursFrontalFacesAndMergesGreedily) {
  epi_CommonDCR dcr = carrier();
  vfr_MultiPoseFaceDetector detector =
      multiPose(list({window(10, 10, 0.3f)}), list({window(12, 10, 0.5f, 0, 30)}));
  detector.in(dcr);
  ASSERT_EQ(detector.detections().size(), 1);
  EXPECT_FLOAT_EQ(detector.detections()[0].actE, 0.6f);
  const epi_CommonDCR out = detector.out();
  EXPECT_FLOAT_EQ(out.confidence(), 0.8f);
  EXPECT_FLOAT_EQ(out.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(1).xE, 38);
  EXPECT_FLOAT_EQ(out.boundingBox().vecMaxE.xE, 38);
  const auto& pose = dynamic_cast<const ebs_FloatArr&>(out.object(epi_POSE_INFO));
  EXPECT_EQ(pose.size(), 4);

  // A turned 0.9 kept first; a frontal 0.35 (0.7 adjusted) on it takes over
  // only when allowed; a frontal -0.1 becomes -0.2 and never does.
  for (bool takeOver : {true, false}) {
    vfr_MultiPoseFaceDetector merging = multiPose(
        list({window(10, 10, 0.35f), window(50, 40, -0.1f)}),
        list({window(11, 10, 0.9f, 0, 30), window(51, 40, 0.4f, 0, 30)}));
    merging.frontalTakeOverE = takeOver;
    merging.in(dcr);
    ASSERT_EQ(merging.detections().size(), 2) << takeOver;
    EXPECT_FLOAT_EQ(merging.detections()[0].actE, takeOver ? 0.7f : 0.9f);
    EXPECT_FLOAT_EQ(merging.detections()[1].actE, 0.4f);
  }
  vfr_MultiPoseFaceDetector alone =
      multiPose(list({window(10, 10, -0.1f)}), vde_DetInfoArr());
  alone.in(dcr);
  EXPECT_FLOAT_EQ(alone.detections()[0].actE, -0.2f);
  EXPECT_FALSE(alone.out().ready());
}

TEST_F(BitFindersTest, MultiPoseChannelsRangesRollAndInitialisation) {
  epi_CommonDCR dcr = carrier();
  vfr_MultiPoseFaceDetector detector =
      multiPose(list({window(10, 10, 0.3f)}), vde_DetInfoArr());
  // Each channel's smallest distance is scaled by its own factor: 10 * 1 = 10 and 10 * 2 = 20. The
  // unset maximum stays at -1 and is not scaled to -2.
  detector.refDistanceScaleE.add(1);
  detector.refDistanceScaleE.add(2);
  detector.minRefDistanceE = 10;
  detector.in(dcr);
  auto& stub = held<e05_ScriptedPyramidDetector>(detector.detectorRefE);
  EXPECT_EQ(stub.setUpsE, 1);
  ASSERT_EQ(stub.parametersE.size(), 2u);
  EXPECT_EQ(stub.parametersE[0].first, 10);
  EXPECT_EQ(stub.parametersE[1].first, 20);
  EXPECT_EQ(stub.parametersE[1].second, -1);
  // When the number of factors does not match the number of channels, they are ignored and channel
  // 1 gets the plain 10.
  detector.refDistanceScaleE.add(3);  // three values for two channels
  stub.parametersE.clear();
  detector.in(dcr);
  EXPECT_EQ(stub.parametersE[1].first, 10);

  // "set range" changes the distances and learns the channels again.
  const float range[2] = {20, 80};
  detector.execute("set range", range);
  EXPECT_FALSE(detector.initialised());
  EXPECT_EQ(detector.minRefDistanceE, 20);
  EXPECT_EQ(detector.maxRefDistanceE, 80);
  detector.in(dcr);
  EXPECT_TRUE(detector.initialised());
  EXPECT_EQ(detector.channelGraphs().size(), 2);

  const float roll = 45;
  detector.execute("set roll", &roll);
  EXPECT_EQ(detector.slantStepsE, 5);
  EXPECT_THAT(errorText([&] { detector.in(dcr); }),
              HasSubstr("void vfr_MultiPoseFaceDetector::inProcess() const: "
                        "external roll handling is not implemented\n"));
  // With several roll steps the run is refused unless the attached detector handles roll itself,
  // which this flag makes the stub report.
  stub.rollsE = true;
  EXPECT_NO_THROW(detector.in(dcr));

  // A failed learning (no feature) is tried again on the next run.
  vfr_MultiPoseFaceDetector bare =
      multiPose(list({window(10, 10, 0.3f)}), vde_DetInfoArr());
  held<e05_ScriptedPyramidDetector>(bare.detectorRefE).featureE = ebs_ObjectRef();
  EXPECT_THAT(errorText([&] { bare.in(dcr); }),
              HasSubstr("void vfr_MultiPoseFaceDetector::init(), detector has "
                        "no feature. \n"));
  EXPECT_FALSE(bare.initialised());
  held<e05_ScriptedPyramidDetector>(bare.detectorRefE).featureE = ebs_IntObj();
  bare.in(dcr);
  EXPECT_TRUE(bare.initialised());
  // A graph index outside the channel graphs is refused.
  held<e05_ScriptedPyramidDetector>(bare.detectorRefE).graphIdsE.clear();
  // in() still succeeds without graph ids; the index is looked up, and refused as -1, only when
  // out() builds the result.
  bare.in(dcr);
  EXPECT_THAT(errorText([&] { bare.out(); }),
              HasSubstr("graph index -1 is outside the 2 channel graphs"));
}

TEST_F(BitFindersTest, MultiPoseStoredFormReadsOlderVersionsAndInitialises) {
  vfr_MultiPoseFaceDetector detector =
      multiPose(list({window(10, 10, 0.3f)}), vde_DetInfoArr());
  detector.scanRegionE = ets_IntRect(1, 2, 3, 4);
  detector.frontalTakeOverE = true;
  const std::string written = text(detector);
  EXPECT_THAT(written, HasSubstr("vfr_MultiPoseFaceDetector version = 1.03\n"
                                 "detector ref = "));
  EXPECT_THAT(written, HasSubstr("\nslant steps =           0\nscan region = "));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfr_MultiPoseFaceDetector back = roundTrip(detector, kind);
    EXPECT_EQ(text(back, kind), text(detector, kind));
    // The original was never run, so reading itself must have learned the two channels.
    EXPECT_TRUE(back.initialised());
    EXPECT_EQ(back.channelCount(), 2);
  }
  std::string old = written;
  // Turns the text into a 1.01 one: the version is replaced, and everything from the scan region
  // on is cut off. If a label changed, find would return npos and these calls would throw
  // std::out_of_range.
  old.replace(old.find("1.03"), 4, "1.01");
  old.erase(old.find("scan region ="));
  vfr_MultiPoseFaceDetector into;
  into.frontalTakeOverE = false;
  kernel_testing::ByteInStream in(old, esm_IO_ASCII);
  into.read(in);
  // The text was written with take-over on, so false shows that reading 1.01 does not switch it
  // on; the absent scan region reads as zero.
  EXPECT_FALSE(into.frontalTakeOverE);
  EXPECT_EQ(into.scanRegionE.vecMaxE.xE, 0);
}

}  // namespace
