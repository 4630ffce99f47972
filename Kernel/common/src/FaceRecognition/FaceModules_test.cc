/*
 * Runs a face finder, a landmarker and a toolkit graph creator on small synthetic images and
 * graphs, with fake detectors whose answers are fixed in advance. The usual path is to fill a
 * carrier, pass it to a module's in and read the results from the carrier, or from out for the
 * finder, which hands over one face at a time. Expected positions and confidences can be worked
 * out by hand from the scripted values. Further tests write modules as text or binary, read them
 * back, and edit the text into older versions to check which fields keep their defaults.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/FaceRecognition/ToolkitGraphCreator.h"
#include "Kernel/common/src/FaceRecognition/VdeFaceFinder.h"
#include "Kernel/common/src/FaceRecognition/VdeLandmarker.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"
#include "Kernel/common/src/detector_interfaces/testing/FakeDetectors.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using ::testing::HasSubstr;

const ebs_BitField kAll(0xFFFFFFFFu);
const double kPi = 3.14159265358979323846;

class FaceModulesTest : public ::testing::Test {
 protected:
  // gtest calls this before each test, so both init functions run several times in one process and
  // have to bear that.
  void SetUp() override {
    vfr_init();
    e26_init();
  }
};

// Nodes of ids firstIdA, firstIdA + 1, ... at (x, y) of the list.
egp_SpatialGraph graphOf(const std::vector<std::pair<float, float>>& positionsA,
                         int32 firstIdA = 0) {
  egp_SpatialGraph graph;
  for (size_t i = 0; i < positionsA.size(); ++i) {
    graph.addNode();
    graph.id(int32(i), firstIdA + int32(i));
    graph.position(int32(i), ets_Float3DVec(positionsA[i].first,
                                            positionsA[i].second, 0));
  }
  return graph;
}

epi_CommonDCR carrier(int32 widthA = 100, int32 heightA = 80) {
  eim_ByteImage image(widthA, heightA, false);
  // The cast keeps the low eight bits, so the values wrap: pixel 37 is 259 and is stored as 3. The
  // image is therefore not uniform.
  for (int32 i = 0; i < widthA * heightA; ++i) image.pixels()[i] = uint8(i * 7);
  epi_CommonDCR dcr;
  dcr.set(epi_MAIN_BYTE_IMAGE, image);
  dcr.ready(true);
  return dcr;
}

// Roll comes first among the optional angles here, while the constructor takes tilt, pan, roll.
// detection(40, 20, 2, 0.8f, 0, 10, 20) thus means roll 0, tilt 10 and pan 20.
vde_DetInfo detection(float xA, float yA, float sA, float actA,
                      float rollA = 0, float tiltA = 0, float panA = 0) {
  return vde_DetInfo(ets_Float3DVec(xA, yA, sA), actA, tiltA, panA, rollA, 0,
                     1);
}

// Reaches the detector the finder holds, whose call records the tests read. The reference cast
// throws std::bad_cast if the finder holds another class.
e26_PlacingDetector& placing(vfr_VdeFaceFinder& finderA) {
  return dynamic_cast<e26_PlacingDetector&>(*finderA.detectorE.get());
}

// ---- Face finder

TEST_F(FaceModulesTest, FinderCommandsSetTheRotationSearchAndRegion) {
  vfr_VdeFaceFinder finder;
  auto roll = [&](float rA) { return finder.execute("set roll", &rA); };
  struct Case {
    float range;
    int32 steps;
    float start;
  };
  // With the default step of 22.5, 45 gives two steps per side and so five in all; 10 rounds to
  // none; 200 is cut to 180, eight per side and 17 in all. The cases that give zero follow ones
  // that do not, so they also show that an earlier search is cleared.
  for (const Case& c : {Case{45, 5, -45}, Case{10, 0, 0}, Case{200, 17, -180},
                        Case{0, 0, 0}}) {
    roll(c.range);
    EXPECT_EQ(finder.slantStepsE, c.steps) << c.range;
    EXPECT_EQ(finder.slantStartAngleDegE, c.start) << c.range;
  }
  const std::string sig =
      "ert_Error const void* vfr_VdeFaceFinder::execute( const ebs_String& "
      "commandA, const void* argPtrA ):\n";
  EXPECT_EQ(errorText([&] { roll(-1); }),
            sig + "roll angle must be positive or zero");
  const float badStep[2] = {0, 30};
  EXPECT_EQ(errorText([&] { finder.execute("set roll step range", badStep); }),
            sig + "roll step must be positive");
  const float badRange[2] = {10, -1};
  EXPECT_EQ(errorText([&] { finder.execute("set roll step range", badRange); }),
            sig + "roll angle must be positive or zero");
  // The second refused command carried a valid step of 10, so this holds only if both values are
  // checked before the step is stored.
  EXPECT_EQ(finder.slantStepAngleDegE, 22.5f);
  const float stepRange[2] = {10, 30};
  finder.execute("set roll step range", stepRange);
  // 30 / 10 is three steps per side, plus the middle one.
  EXPECT_EQ(finder.slantStepsE, 7);
  EXPECT_EQ(finder.slantStartAngleDegE, -30);
  finder.slantStepAngleDegE = 0;
  EXPECT_EQ(errorText([&] { roll(30); }),
            sig + "module is not configured for roll adjustment "
                  "(slantStepAngleDegE == 0)");
  // Range 0 needs no step, so it passes where 30 was just refused.
  EXPECT_NO_THROW(roll(0));

  const int32 bad[4] = {10, 10, 5, 20};
  EXPECT_EQ(errorText([&] { finder.execute("set region", bad); }),
            sig + "Invalid scan region: xMin = 10, yMin = 10, xMax = 5, yMax = 20");
  const int32 point[4] = {5, 5, 5, 5};
  finder.execute("set region", point);
  // A region of one point is accepted, since only a minimum above its maximum is refused.
  EXPECT_EQ(finder.scanRegionE.vecMaxE.xE, 5);

  // Without arguments, without a detector, and the detector's own setters.
  EXPECT_THAT(errorText([&] { finder.execute("set roll", nullptr); }),
              HasSubstr("ert_RangeError"));
  // The larger value stands first on purpose, to show below that the detector gets the pair in
  // ascending order.
  const float range[2] = {40, 20};
  EXPECT_EQ(errorText([&] { finder.execute("set range", range); }),
            sig + "detector is missing");
  finder.detectorE = e26_FakeDetector();
  finder.execute("set range", range);
  const auto& fake = dynamic_cast<const e26_FakeDetector&>(*finder.detectorE.get());
  EXPECT_EQ(fake.lastSetterE, "scale");
  EXPECT_EQ(fake.secondE, 40);  // max(a, b)
  const float one = 3;
  finder.execute("set max objects", &one);
  EXPECT_EQ(fake.lastSetterE, "max objects");
  EXPECT_TRUE(finder.executes("set roll step range"));
  // The finder has just passed this command on to its detector, yet executes does not report it; a
  // true answer is given for the finder's own roll command above.
  EXPECT_FALSE(finder.executes("set max objects"));
  EXPECT_FALSE(finder.executes("set pan"));
  EXPECT_THAT(errorText([&] { finder.execute("set pan", &one); }),
              HasSubstr("no function matches command 'set pan'"));
}

// With a detector that does not roll, the finder turns the image itself, once per angle, and maps
// what is found back into the input. The same finder with a rolling detector must make a single
// call.
TEST_F(FaceModulesTest, FinderTurnsTheImageForDetectorsThatDoNotRoll) {
  vfr_VdeFaceFinder finder;
  e26_PlacingDetector stub;
  stub.script().add(detection(30, 40, 2, 0.9f));  // the -45 degree step
  // This second script stays empty, so the steps after the first add no detections and exactly one
  // is expected from five calls.
  stub.script();
  finder.detectorE = stub;
  const float r = 45;
  finder.execute("set roll", &r);
  epi_CommonDCR dcr = carrier();

  finder.allowColorE = true;
  EXPECT_THAT(errorText([&] { finder.in(dcr); }),
              HasSubstr("Detectors with external roll handling do not support "
                        "color. Set allowColorE = false"));
  finder.allowColorE = false;
  finder.scanRegionE = ets_IntRect(0, 0, 100, 100);
  EXPECT_THAT(errorText([&] { finder.in(dcr); }),
              HasSubstr("do not support scan-sub-regions. Set region to "
                        "(0,0,0,0)"));
  finder.scanRegionE = ets_IntRect(0, 0, 0, 100);  // area 0 passes
  // Counting restarts after the refused runs, so the records below belong to the run that follows.
  placing(finder).callsE = 0;
  finder.in(dcr);

  // Five angles with step 22.5 span 4 * 22.5 = 90 degrees from -45.
  EXPECT_EQ(placing(finder).rollStartE, -45);
  EXPECT_EQ(placing(finder).rollSpanE, 90);
  ASSERT_EQ(placing(finder).imagesE.size(), 5u);
  EXPECT_EQ(placing(finder).imagesE[2].vecMaxE.xE, 100);  // 0 degrees: a copy
  // Turned by 45 degrees, a 100 x 80 image spans (100 + 80) * 0.707, about 127 pixels, so a work
  // image that holds it whole is wider than the input.
  EXPECT_GT(placing(finder).imagesE[0].vecMaxE.xE, 100);
  ASSERT_EQ(finder.detections().size(), 1);
  const vde_DetInfo& found = finder.detections()[0];
  // The sign is opposite to the step's: a face that looks upright after a turn by -45 degrees is
  // itself rolled by 45.
  EXPECT_FLOAT_EQ(found.rollE, 45);
  EXPECT_FLOAT_EQ(found.ulsE.zE, 2);
  // The centre goes back through the turn of that step.
  eim_ByteImage turned;
  // Repeats the turn of the first step only to get its transform; the turn takes radians while the
  // finder's fields are in degrees.
  const ets_Float2DAlt toWork = vfr_fullRotate(
      dynamic_cast<const eim_ByteImage&>(dcr.object(epi_MAIN_BYTE_IMAGE)),
      turned, float(-45 * kPi / 180));
  // The scripted window lies at (30, 40) with scale 2 over a base of 20 x 10, so its centre in the
  // work image is (30 + 20, 40 + 10).
  const ets_Float2DVec centre = toWork.inverted() * ets_Float2DVec(50, 50);
  const ets_Float3DVec back = vde_convertRdsVec(found.ulsE, 20, 10);
  EXPECT_NEAR(back.xE, centre.xE, 1e-3);
  EXPECT_NEAR(back.yE, centre.yE, 1e-3);

  // A detector that rolls itself gets the image once.
  vfr_VdeFaceFinder rolling = finder;
  placing(rolling).handlesRollE = true;
  // Starting from 0 makes the count of 1 below cover this run alone.
  placing(rolling).callsE = 0;
  rolling.in(dcr);
  EXPECT_EQ(placing(rolling).callsE, 1);
  EXPECT_FLOAT_EQ(rolling.detections()[0].rollE, 0);
}

// One call of in may find several faces; each call of out then delivers the next one by falling
// activity. The test also covers the case without a positive activity and the turning of a rolled
// face's graph.
TEST_F(FaceModulesTest, FinderDeliversBestFirstOneFacePerOut) {
  vfr_VdeFaceFinder finder;
  finder.placeGraphListIntoDcrE = true;
  e26_PlacingDetector stub;
  stub.handlesRollE = true;
  stub.refGraphsE.add(graphOf({{0, 0}, {10, 5}}));
  vde_DetInfoArr& list = stub.script();
  // Added out of order, so the sequence 0.8, 0.3, -0.2 below can only come from sorting.
  list.add(detection(10, 10, 1, 0.3f));
  list.add(detection(40, 20, 2, 0.8f, 0, 10, 20));
  list.add(detection(5, 50, 1, -0.2f));
  finder.detectorE = stub;
  epi_CommonDCR dcr = carrier();
  // An entry unrelated to the finder, to check that each delivered carrier still has what the
  // input brought along.
  dcr.set(epi_USER1, ebs_StringObj());
  finder.in(dcr);

  const float acts[3] = {0.8f, 0.3f, -0.2f};
  for (int32 k = 0; k < 3; ++k) {
    const epi_CommonDCR out = finder.out();
    // The expected values are 0.9, 0.65 and 0.4. The negative candidate is delivered too, because
    // positive ones exist beside it.
    EXPECT_FLOAT_EQ(out.confidence(), (acts[k] + 1) * 0.5f) << k;
    EXPECT_TRUE(out.contains(epi_USER1));
    const auto& graphs =
        dynamic_cast<const ebs_ObjectList&>(out.object(epi_GRAPH_LIST));
    // Two graphs for three detections, as many as have a positive activity. The list is the same
    // at each out and starts with the best face: 40 + 10 * 2 = 60.
    ASSERT_EQ(graphs.size(), 2) << k;
    EXPECT_FLOAT_EQ(
        dynamic_cast<const egp_SpatialGraph&>(*graphs[0].get()).position(1).xE,
        60);
    if (k == 0) {
      // Reference graph scaled by 2 and moved to (40, 20); pose (10, 20, 0).
      const egp_SpatialGraph& g = out.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
      EXPECT_FLOAT_EQ(g.position(1).xE, 60);
      EXPECT_FLOAT_EQ(g.position(1).yE, 30);
      // The matrix must hold tilt 10, pan 20 and roll 0, in the same convention as the expected
      // one.
      EXPECT_TRUE(g.principalMatE ==
                  vde_poseMat(ets_Float3DVec(10, 20, 0), vde_EULER_CONVENTION_0));
      EXPECT_TRUE(out.spatialGraph(epi_TOOLKIT_GRAPH).position(1) ==
                  g.position(1));
      // The window is 20 x 10 at scale 2 from (40, 20), so it ends at (80, 40).
      EXPECT_FLOAT_EQ(out.boundingBox().vecMaxE.xE, 80);
      EXPECT_FLOAT_EQ(out.boundingBox().vecMaxE.yE, 40);
      const auto& pose = dynamic_cast<const ebs_FloatArr&>(out.object(epi_POSE_INFO));
      ASSERT_EQ(pose.size(), 4);
      EXPECT_EQ(pose[1], 20);
      EXPECT_EQ(pose[3], 1);
    }
  }
  // Used up: the carrier stays as the last face left it.
  const epi_CommonDCR after = finder.out();
  // (-0.2 + 1) / 2, the third face again, with its ready flag still off.
  EXPECT_FLOAT_EQ(after.confidence(), 0.4f);
  EXPECT_FALSE(after.ready());

  // Only negative activities: the best candidate alone, not ready.
  e26_PlacingDetector negative;
  negative.handlesRollE = true;
  negative.refGraphsE.add(graphOf({{0, 0}}));
  negative.script().add(detection(1, 1, 1, -0.5f)).add(detection(2, 2, 1, -0.1f));
  finder.detectorE = negative;
  finder.in(dcr);
  EXPECT_EQ(finder.order().size(), 1);
  const epi_CommonDCR only = finder.out();
  EXPECT_FALSE(only.ready());
  EXPECT_LT(only.confidence(), 0.5f);
  // The corner tells the two candidates apart: x = 2 belongs to activity -0.1, the higher one,
  // whose confidence is 0.45.
  EXPECT_FLOAT_EQ(only.boundingBox().vecMinE.xE, 2);

  // A rolled detection's graph turns about the window's centre.
  e26_PlacingDetector rolled;
  rolled.handlesRollE = true;
  // The 20 x 10 window at the origin has its centre at (10, 5). The first node lies on it and the
  // second 10 to its right, so a quarter turn must leave one in place and put the other straight
  // above or below.
  rolled.refGraphsE.add(graphOf({{10, 5}, {20, 5}}));
  rolled.script().add(detection(0, 0, 1, 0.5f, 90));
  finder.detectorE = rolled;
  finder.placeGraphListIntoDcrE = false;
  finder.in(dcr);
  const egp_SpatialGraph& turned =
      finder.out().spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  EXPECT_NEAR(turned.position(0).xE, 10, 1e-4);  // the centre stays
  EXPECT_NEAR(turned.position(0).yE, 5, 1e-4);
  EXPECT_NEAR(turned.position(1).xE, 10, 1e-4);
  // The absolute value accepts either sense of rotation; only the distance of 10 is checked.
  EXPECT_NEAR(std::fabs(turned.position(1).yE - 5), 10, 1e-4);
}

TEST_F(FaceModulesTest, FinderStoredFormAndItsVersions) {
  vfr_VdeFaceFinder finder;
  finder.detectorE = e26_FakeDetector();
  finder.slantStepsE = 5;
  finder.allowColorE = true;
  finder.scanRegionE = ets_IntRect(1, 2, 3, 4);
  const std::string written = text(finder);
  // The detector comes directly after the version, and the labels are matched with their padding.
  EXPECT_THAT(written, HasSubstr("1.04\ndetector =  ebs_ObjectRef to "
                                 "e26_FakeDetector"));
  EXPECT_THAT(written, HasSubstr("\nslant steps =           5\nallow color =     "
                                 "      true\nplace graph list into dcr = false\n"
                                 "scan region = "));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Comparing the written forms covers each stored field without listing them.
    EXPECT_EQ(text(roundTrip(finder, kind), kind), text(finder, kind));
  }
  // 1.03 has no allow color: the value read into keeps its own.
  std::string old = written;
  old.replace(old.find("1.04"), 4, "1.03");
  // The erased length is that of the whole line, padding and line end included. With another count
  // the next label would be damaged and the read would no longer test the old layout.
  old.erase(old.find("allow color ="), std::string("allow color =           true\n").size());
  vfr_VdeFaceFinder into;
  kernel_testing::ByteInStream in(old, esm_IO_ASCII);
  into.read(in);
  EXPECT_FALSE(into.allowColorE);
  // The fields before and after the left-out line must still arrive, which shows that the reader
  // skipped it without losing its place.
  EXPECT_EQ(into.slantStepsE, 5);
  EXPECT_EQ(into.scanRegionE.vecMaxE.yE, 4);
}

// ---- Landmarker

TEST_F(FaceModulesTest, LandmarkerRefinesPosesAndFitsTheSdkGraph) {
  // Starts with refusals, then runs a local detector alone, and last adds a pose estimator and an
  // sdk graph, so each stage shows what the one before left untouched.
  vfr_VdeLandmarker marker;
  epi_CommonDCR dcr = carrier();
  const egp_SpatialGraph rough = graphOf({{20, 20}, {60, 22}, {40, 50}, {38, 70}});
  dcr.set(epi_MAIN_SPATIAL_GRAPH, rough);
  ebs_FloatArr oldPose;
  oldPose.add(7);
  // A pose from earlier processing; without a pose estimator the landmarker has to leave it alone,
  // as the check for 7 below shows.
  dcr.set(epi_POSE_INFO, oldPose);
  const std::string sig = "void vfr_VdeLandmarker::inProcess() const:\n";
  EXPECT_THAT(errorText([&] { marker.in(dcr); }), HasSubstr(sig + "detector is missing"));
  marker.detectorE = e26_FakeDetector();
  EXPECT_THAT(errorText([&] { marker.in(dcr); }),
              HasSubstr(sig + "Incorrect detector attached 'e26_FakeDetector'"));

  marker.detectorE = e26_FakeLocalDetector(0.5f, ets_Float3DVec(1, 2, 0));
  marker.confExpE = 2;
  dcr.ready(true);
  marker.in(dcr);
  // The detector's confidence 0.5 is raised to the exponent 2, and the same value is expected in
  // the attributes as in the carrier.
  EXPECT_FLOAT_EQ(dcr.confidence(), 0.25f);
  EXPECT_FLOAT_EQ(
      dynamic_cast<const ebs_ObjectSSet&>(dcr.object(epi_ATTRIBUTES))
          .toFloat("lm-conf"),
      0.25f);
  EXPECT_TRUE(dcr.ready());
  // The fake shifts nodes by (1, 2, 0), so y goes from 50 to 52.
  EXPECT_FLOAT_EQ(dcr.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(2).yE, 52);
  EXPECT_EQ(dynamic_cast<const ebs_FloatArr&>(dcr.object(epi_POSE_INFO))[0], 7);
  EXPECT_FALSE(dcr.contains(epi_TOOLKIT_GRAPH));

  // Pose and sdk graph (ids 1 to 3 of the four, and one of its own).
  marker.confExpE = 1;
  marker.poseEstimatorE = ebs_IntObj();
  // The run before has moved the landmarks, so the rough graph is put back to start from known
  // positions.
  dcr.set(epi_MAIN_SPATIAL_GRAPH, rough);
  EXPECT_THAT(errorText([&] { marker.in(dcr); }),
              HasSubstr(sig + "Incorrect pose estimator attached 'ebs_IntObj'"));
  e26_FixedPoseEstimator estimator;
  estimator.anglesE = ets_Float3DVec(5, 10, 15);
  marker.poseEstimatorE = estimator;
  // The ids run from 1 to 4 while the landmarks have 0 to 3. Ids 1, 2 and 3 are shared and steer
  // the fit; id 4 has no landmark to land on.
  marker.sdkGraphE = graphOf({{0, 0}, {10, 0}, {5, 10}, {5, 20}}, 1);
  marker.depthSdkGraphE = true;
  dcr.set(epi_MAIN_SPATIAL_GRAPH, rough);
  marker.in(dcr);
  const ets_Float3DMat m =
      vde_poseMat(ets_Float3DVec(5, 10, 15), vde_EULER_CONVENTION_0);
  const egp_SpatialGraph& g = dcr.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  EXPECT_TRUE(g.principalMatE == m);
  const auto& pose = dynamic_cast<const ets_FloatVec&>(dcr.object(epi_POSE_INFO));
  // The graph keeps the matrix built in convention 0, but the pose entry holds angles taken from
  // that matrix in convention 1, so they need not equal 5, 10 and 15.
  const ets_Float3DVec angles = vde_poseVec(m, vde_EULER_CONVENTION_1);
  ASSERT_EQ(pose.size(), 3);
  EXPECT_FLOAT_EQ(pose[2], angles.zE);
  const egp_SpatialGraph& sdk = dcr.spatialGraph(epi_TOOLKIT_GRAPH);
  ASSERT_EQ(sdk.numberOfNodes(), 4);
  for (int32 i = 0; i < 3; ++i) {  // shared ids land on the landmarks
    // Node i of the sdk graph has id i + 1, which is index i + 1 among the landmarks, whose ids
    // start at 0.
    EXPECT_NEAR(sdk.position(i).xE, g.position(i + 1).xE, 1e-3) << i;
    EXPECT_NEAR(sdk.position(i).yE, g.position(i + 1).yE, 1e-3) << i;
  }
  EXPECT_TRUE(sdk.principalMatE == m);
}

TEST_F(FaceModulesTest, LandmarkerReadsOldDetectorListsAsSequences) {
  vfr_VdeLandmarker marker;
  marker.confExpE = 3;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(marker, kind), kind), text(marker, kind));
  }
  ebs_ObjectList old;
  old.add(e26_FakeLocalDetector(0.5f, ets_Float3DVec(1, 0, 0)));
  old.add(e26_FakeLocalDetector(0.7f, ets_Float3DVec(0, 1, 0)));
  marker.detectorE = old;
  // A 1.00 stream: detector and sdk graph only.
  auto version100 = [&](const vfr_VdeLandmarker& markerA) {
    std::string bytes = text(markerA);
    bytes.replace(bytes.find("1.05"), 4, "1.00");
    for (const char* label : {"pose estimator =", "depth sdk graph =",
                              "conf exp =", "allow color ="}) {
      const size_t at = bytes.find(label);
      bytes.erase(at, bytes.find('\n', at) + 1 - at);
    }
    return bytes;
  };
  const vfr_VdeLandmarker read = readText<vfr_VdeLandmarker>(version100(marker));
  const auto& sequence =
      dynamic_cast<const vde_LocalDetectorSequence&>(*read.detectorE.get());
  ASSERT_EQ(sequence.sequenceE.size(), 2);
  // The second entry still has confidence 0.7, so the sequence keeps the order of the list.
  EXPECT_EQ(dynamic_cast<const e26_FakeLocalDetector&>(*sequence.sequenceE[1].get())
                .confE,
            0.7f);
  // The marker had 3, but that line was cut from the text, so the default stays.
  EXPECT_EQ(read.confExpE, 1);  // not in 1.00
  old.add(ebs_StringObj());
  marker.detectorE = old;
  // Writing the list with a string object in it succeeds; the refusal comes on reading, when its
  // entries have to be detectors.
  EXPECT_THAT(errorText([&] { readText<vfr_VdeLandmarker>(version100(marker)); }),
              HasSubstr("esm_InStream& vfr_VdeLandmarker::read( esm_InStream& "
                        "inA ):\nInvalid detector object (ebs_StringObj)"));
}

// ---- Toolkit graph creator

egp_SpatialGraph landmarks68() {
  std::vector<std::pair<float, float>> positions;
  // Node i lies at (i, 2 * i), so both its id and its order can be told from its position, and the
  // last node is at (67, 134).
  for (int32 i = 0; i < 68; ++i) positions.push_back({float(i), float(2 * i)});
  return graphOf(positions);
}

// Gives the ids in node order, as the tests check the sequence and not just the set.
std::vector<int32> toolkitIds(const epi_CommonDCR& dcrA) {
  const egp_SpatialGraph& t = dcrA.spatialGraph(epi_TOOLKIT_GRAPH);
  std::vector<int32> ids;
  for (int32 i = 0; i < t.numberOfNodes(); ++i) ids.push_back(t.id(i));
  return ids;
}

TEST_F(FaceModulesTest, ToolkitGraphExtractsRequestedLandmarksOrBendsAGraph) {
  vfr_ToolkitGraphCreator creator;
  epi_CommonDCR dcr = carrier();
  EXPECT_THAT(errorText([&] { creator.in(dcr); }),
              HasSubstr("void vfr_ToolkitGraphCreator::inProcess() const: "
                        "epi_MAIN_SPATIAL_GRAPH missing"));
  dcr.set(epi_MAIN_SPATIAL_GRAPH, landmarks68());
  dcr.ready(true);
  creator.in(dcr);
  EXPECT_EQ(toolkitIds(dcr), (std::vector<int32>{0, 1, 2}));
  // The box spans all 68 landmarks, not the three extracted ones, which would end at (2, 4).
  EXPECT_FLOAT_EQ(dcr.boundingBox().vecMaxE.xE, 67);
  EXPECT_FLOAT_EQ(dcr.boundingBox().vecMaxE.yE, 134);

  struct Case {
    std::vector<int32> ids;
    int32 maxNodes;
    std::vector<int32> expected;
  };
  // Ids 2 and 0 keep the order asked for, and id 1 fills the graph up to three nodes. With a
  // maximum of 2 the second case has no room to fill.
  for (const Case& c : {Case{{2, 0}, 3, {2, 0, 1}}, Case{{36, 45}, 2, {36, 45}}}) {
    creator.idArrE.size(0, false);
    for (int32 id : c.ids) creator.idArrE.add(id);
    creator.maxNodesE = c.maxNodes;
    creator.in(dcr);
    EXPECT_EQ(toolkitIds(dcr), c.expected);
  }
  creator.idArrE.add(7);
  creator.idArrE.add(9);
  creator.maxNodesE = 3;
  EXPECT_THAT(errorText([&] { creator.in(dcr); }),
              HasSubstr("extracted 3 of 4 requested nodes"));
  // The call above threw because four ids were asked for with room for three, yet the graph with
  // the first three is already in the carrier.
  EXPECT_EQ(toolkitIds(dcr), (std::vector<int32>{36, 45, 7}));

  // An id only on nodes whose groups miss a mask bit is not there.
  creator.idArrE.size(0, false);
  creator.idArrE.add(5);
  creator.groupBFMaskE = ebs_BitField(1);
  EXPECT_THAT(errorText([&] { creator.in(dcr); }),
              HasSubstr("id '5' not found in graph"));

  // A bent output graph; the ids do not matter then.
  creator.outGraphRefE = graphOf({{0, 0}, {1, 0}, {0, 1}, {3, 3}}, 10);
  // The target is the output graph scaled by 4 and moved to (10, 20) on the same ids, so node (3,
  // 3) belongs at (10 + 12, 20 + 12) = (22, 32).
  egp_SpatialGraph target = graphOf({{10, 20}, {14, 20}, {10, 24}, {22, 32}}, 10);
  dcr.set(epi_MAIN_SPATIAL_GRAPH, target);
  // Id 5 is still requested and was refused a moment ago; with an output graph set the same
  // request passes.
  creator.in(dcr);
  const egp_SpatialGraph& bent = dcr.spatialGraph(epi_TOOLKIT_GRAPH);
  ASSERT_EQ(bent.numberOfNodes(), 4);
  EXPECT_NEAR(bent.position(3).xE, 22, 1e-3);
  EXPECT_NEAR(bent.position(3).yE, 32, 1e-3);

  EXPECT_THAT(text(creator), HasSubstr("vfr_ToolkitGraphCreator version = 1.02\n"
                                       "id arr = "));
  // By now the creator has an id list, a group mask and an output graph, so the round trip covers
  // more than default values.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(creator, kind), kind), text(creator, kind));
  }
}

}  // namespace
