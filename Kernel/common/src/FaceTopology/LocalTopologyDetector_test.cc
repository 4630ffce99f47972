/*
 * Runs the detector on a synthetic 12-node face with detectors that record how they were called.
 * The fixture builds faces of a chosen size relative to the normalised crop and installs a
 * sequence; the tests then look at the returned score, the output graph and the records in the
 * stored steps. They cover both ways of making the crop, resets, mirroring, refusals, and reading
 * of text and older binary data.
 */
#include "Kernel/common/src/FaceTopology/LocalTopologyDetector.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/FaceTopology/TopologyFit.h"
#include "Kernel/common/src/FaceTopology/testing/SyntheticFace.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;
using vtp_testing::ShiftDetector;

class LocalTopologyDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = vtp_testing::syntheticTopology(12);
    image_.size(640, 480);
    for (int32 i = 0; i < image_.size(); ++i) image_.pixels()[i] = uint8(i * 7);
    detector_.topologyE = model_;
    // Replaces the default distance, whose nodes 0 and 1 this model does not have.
    detector_.cropDistanceE = vde_RefDistance(100, 105, 40);
    all_ = model_.idArrE;
  }

  // The model scaled so that its crop-distance nodes are 40 * sA apart,
  // centred at (320, 240): a face sA times the normalised crop's size.
  egp_SpatialGraph face(float sA) const {
    egp_SpatialGraph g = model_.graph();
    const float d = vde_RefDistance(100, 105, 40).distance3D(g);
    ets_Float3DVec c;
    for (int32 i = 0; i < g.numberOfNodes(); ++i) c += g.position(i);
    c = c * (1.0f / g.numberOfNodes());
    for (int32 i = 0; i < g.numberOfNodes(); ++i) {
      // With sA = 0.5 the two nodes end up 20 pixels apart, and the detector should find a scale
      // of 0.5.
      g.position(i) =
          (g.position(i) - c) * (40 * sA / d) + ets_Float3DVec(320, 240, 0);
    }
    return g;
  }

  // Reports on every node of the model, so a following fit is held by detections everywhere.
  ShiftDetector detector(float scoreA) const {
    ShiftDetector d;
    d.idsE = all_;
    d.scoreE = scoreA;
    return d;
  }

  void sequence(std::initializer_list<const ebs_Object*> stepsA) {
    ebs_ObjectArr arr;
    arr.size(int32(stepsA.size()));
    int32 i = 0;
    for (const ebs_Object* s : stepsA) arr.object(i++, *s);
    detector_.sequenceE = arr;
  }
  // The counters must be read from the element held in the sequence, not from the detector a test
  // passed in. Installing a sequence again starts them afresh, as the call counts in the mirroring
  // test show.
  const ShiftDetector& step(int32 iA) const {
    return dynamic_cast<const ShiftDetector&>(
        dynamic_cast<const ebs_ObjectArr&>(*detector_.sequenceE.get())
            .object(iA));
  }

  // Made before the detector, whose defaults are registered objects.
  struct InitFirst {
    // Members are built in the order of declaration and before SetUp runs, so this one has to stay
    // above the model and the detector.
    InitFirst() { vtp_init(); }
  } init_;
  vtp_Topology model_;
  eim_ByteImage image_;
  vtp_LocalTopologyDetector detector_;
  ebs_IntArr all_;
};

TEST_F(LocalTopologyDetectorTest, CutOrWarpAndMapBack) {
  const ShiftDetector det = detector(2.5f);
  const vtp_TopologyFit fit;
  sequence({&det, &fit});
  struct Case {
    float s;
    // Expected crop side: 0.5 * 200 = 100 for the plain cut, and the configured 200 for the warp
    // at scale 2.
    int32 side;
  } cases[] = {{0.5f, 100}, {2.0f, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    const egp_SpatialGraph in = face(c.s);
    egp_SpatialGraph out;
    EXPECT_EQ(detector_.process(image_, in, out), 2.5f);
    // Rounding of the two cut edges may shift the side by a pixel.
    EXPECT_NEAR(step(0).lastWidthE, c.side, 1);
    EXPECT_NEAR(step(0).lastHeightE, c.side, 1);
    ASSERT_EQ(out.numberOfNodes(), model_.size());
    // Detections at the input nodes: the fit lands on them again.
    for (int32 i = 0; i < out.numberOfNodes(); ++i) {
      EXPECT_EQ(out.id(i), in.id(i));
      // The tolerance grows with the face, because one crop pixel covers more of the image when a
      // large face is scaled down.
      EXPECT_NEAR(out.position(i).xE, in.position(i).xE, 0.05f * c.s);
      EXPECT_NEAR(out.position(i).yE, in.position(i).yE, 0.05f * c.s);
    }
    // The input is scaled but not rotated, so the pose must come back as the identity with all
    // scale removed.
    EXPECT_NEAR(out.principalMatE.m00E, 1, 1e-3);
    EXPECT_NEAR(out.principalMatE.m11E, 1, 1e-3);
  }
}

TEST_F(LocalTopologyDetectorTest, ResetLimitsLaterFitsToLaterDetections) {
  const ShiftDetector first = detector(1), second = detector(1);
  const vtp_TopologyFit fit;
  const ebs_StringObj reset(ebs_String("reset detection"));
  const egp_SpatialGraph in = face(1.5f);
  egp_SpatialGraph out;

  sequence({&first, &fit, &reset, &second, &fit});
  // The reset drops detections but not scores, so both detectors count: 1 + 1 = 2.
  EXPECT_EQ(detector_.process(image_, in, out), 2);
  // Step 3 is the second detector, which must find nothing left from the first.
  EXPECT_EQ(step(3).detectionsAtEntryE, 0);

  sequence({&first, &fit, &second, &fit});
  detector_.process(image_, in, out);
  // Without the reset the second detector, now step 2, still sees one detection for each of the 12
  // nodes, although a fit has used them in between.
  EXPECT_EQ(step(2).detectionsAtEntryE, model_.size());
}

TEST_F(LocalTopologyDetectorTest, MirroredRunsOnlyWithASymmetryMap) {
  ShiftDetector det = detector(1);
  det.mirrorE = true;
  const vtp_TopologyFit fit;
  sequence({&det, &fit});
  const egp_SpatialGraph in = face(1.5f);
  egp_SpatialGraph out;
  EXPECT_EQ(detector_.process(image_, in, out), 1);
  // The detector would allow mirroring, but without a map it is not even asked.
  EXPECT_EQ(step(0).mirrorAskedE, 0);
  EXPECT_EQ(step(0).callsE, 1);

  ebs_ObjectISet map;
  // The map needs both directions, as each node looks up its own partner.
  map.set(100, ebs_IntObj(101));
  map.set(101, ebs_IntObj(100));
  detector_.symmetryMapE = map;
  sequence({&det, &fit});
  // The plain and the mirrored run each add a score of 1.
  EXPECT_EQ(detector_.process(image_, in, out), 2);
  EXPECT_EQ(step(0).mirrorAskedE, 1);
  EXPECT_EQ(step(0).callsE, 2);
  EXPECT_EQ(out.numberOfNodes(), model_.size());
}

TEST_F(LocalTopologyDetectorTest, RefusalsLeaveTheOutputAlone) {
  const ShiftDetector det = detector(1);
  const ebs_IntObj stray(4);
  const ebs_StringObj typo(ebs_String("reset detections"));
  const egp_SpatialGraph in = face(1);
  // The output starts as a face of another size, so any write to it would show in the final text
  // comparison.
  egp_SpatialGraph out = face(3);
  const std::string before = text(out);
  const std::string signature =
      "ert_Error float vtp_LocalTopologyDetector::process( const eim_Image& "
      "imageA, const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA "
      ") const:\n";

  // The valid detector runs first, so the refusal comes in the middle of the sequence and not
  // before it.
  sequence({&det, &stray});
  EXPECT_EQ(errorText([&] { detector_.process(image_, in, out); }),
            signature + "invalid object in sequence 'ebs_IntObj'");
  sequence({&det, &typo});
  EXPECT_EQ(errorText([&] { detector_.process(image_, in, out); }),
            signature + "invalid command 'reset detections'");
  // An empty element, as a stored sequence may hold: refused when run,
  // passed over when read.
  {
    ebs_ObjectArr withHole;
    // Only element 0 is filled below; element 1 stays empty.
    withHole.size(2);
    withHole.object(0, vtp_TopologyFit());
    detector_.sequenceE = withHole;
    EXPECT_EQ(errorText([&] { detector_.process(image_, in, out); }),
              signature + "invalid object in sequence 'NULL'");
    const vtp_LocalTopologyDetector back =
        readText<vtp_LocalTopologyDetector>(text(detector_));
    // Equal texts show that the empty element survives reading instead of being removed or
    // refused.
    EXPECT_EQ(text(back), text(detector_));
  }
  eim_FloatImage floats;
  floats.size(8, 8);
  EXPECT_EQ(errorText([&] { detector_.process(floats, in, out); }),
            signature + "imageA (eim_FloatImage) must be eim_ByteImage");
  detector_.cropOffsetE = ets_Float3DVec(NAN, 0, 0);
  sequence({&det});
  // The small face takes the branch that turns crop edges into integers, which NaN must never
  // reach.
  EXPECT_EQ(errorText([&] { detector_.process(image_, face(0.5f), out); }),
            signature + "crop geometry is not finite");
  detector_.cropOffsetE = ets_Float3DVec();
  // The default crop distance names nodes 0 and 1, which this model lacks.
  detector_.cropDistanceE = vde_RefDistance();
  sequence({&det});
  EXPECT_EQ(errorText([&] { detector_.process(image_, in, out); }),
            signature +
                "crop distance between nodes (0,1) cannot be measured in the "
                "topology");
  // The distance is checked before the sequence starts, so the detector was never called.
  EXPECT_EQ(step(0).callsE, 0);
  EXPECT_EQ(text(out), before);
}

TEST_F(LocalTopologyDetectorTest, ReadingNormalisesAndOldBinaryKeepsTheFlagOff) {
  ebs_IntAssoc registry;
  registry.add("LeftEye", 100);
  registry.add("RightEye", 101);
  detector_.symmetryMapE = registry;
  // Set to true so that the text round trip is telling and the binary form ends in a byte of 1,
  // which is checked before it is cut off.
  detector_.filterWarpCoordAdjustE = true;
  const vtp_LocalTopologyDetector back =
      readText<vtp_LocalTopologyDetector>(text(detector_));
  ASSERT_TRUE(back.symmetryMapE.get()->is(ebs_OBJECT_ISET_ID));
  EXPECT_EQ(dynamic_cast<const ebs_ObjectISet&>(*back.symmetryMapE.get())
                .toInt32(100),
            101);
  EXPECT_TRUE(back.filterWarpCoordAdjustE);
  EXPECT_NE(text(back).find("vtp_LocalTopologyDetector 1.01\n"),
            std::string::npos);

  // A 1.00 binary stream: the same fields without the trailing flag.
  std::string bytes = text(detector_, esm_IO_BINARY);
  const std::string v101("\x65\x00\x00\x00", 4);
  // The first match is taken as the detector's own version number, which is written ahead of its
  // fields.
  const size_t at = bytes.find(v101);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 4, std::string("\x64\x00\x00\x00", 4));
  ASSERT_EQ(bytes.back(), '\x01');
  // Removing this single byte together with the lowered version gives the stream the shape of form
  // 1.00.
  bytes.pop_back();
  const vtp_LocalTopologyDetector old =
      readText<vtp_LocalTopologyDetector>(bytes, esm_IO_BINARY);
  EXPECT_FALSE(old.filterWarpCoordAdjustE);
  // The fields before the flag must still arrive intact, both plain numbers and nested objects.
  EXPECT_EQ(old.cropWidthE, 200);
  EXPECT_EQ(dynamic_cast<const vde_RefDistance&>(*old.cropDistanceE.get()).id2E,
            105);
}

}  // namespace
