/*
 * Tests the detector base class through three detectors: a fake for general images, one for byte
 * images, and a bare one that defines just its pattern size. Several base operations are
 * implemented by calling each other, so the tests check that overriding one form serves the others
 * and that overriding none ends in an error or false, not in endless recursion. The rest covers
 * base defaults, graph confidence and checked assignment.
 */
#include "Kernel/common/src/detector_interfaces/Detector.h"

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/testing/FakeDetectors.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Runs the fakes' set-up before each test.
class DetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { e26_init(); }
};

// A detector with nothing but its pattern size: every other operation is
// the base's.
class BareDetector : public vde_Detector {
 public:
  int32 patchWidth() const override { return 4; }
  int32 patchHeight() const override { return 4; }
};

// Calls each process() form on detectors that implement one form or none, and checks where the
// call arrives and with which region.
TEST_F(DetectorTest, ProcessFormsForwardByImageClass) {
  e26_ByteDetector bytes;
  eim_ByteImage image;
  image.size(4, 4);
  vde_DetInfoArr found;
  // Form 7 with a byte image reaches the byte form; form 9 passes the
  // whole-image region.
  bytes.process(static_cast<const eim_Image&>(image), ets_IntRect(1, 2, 3, 4),
                found);
  EXPECT_EQ(bytes.lastRegionE, ets_IntRect(1, 2, 3, 4));
  bytes.process(image, found);
  // Counts both calls, so the image form and the short form each reached the byte form once.
  EXPECT_EQ(bytes.processCountE, 2);
  EXPECT_EQ(bytes.lastRegionE, ets_IntRect(0, 0, 0, 0));
  // A byte detector can't take a float image; the error must name both the image class and the
  // detector class.
  eim_FloatImage floats;
  EXPECT_EQ(errorText([&] { bytes.process(floats, ets_IntRect(), found); }),
            "ert_Error int32 process( const eim_Image& imageA, const "
            "ets_IntRect& regionA, vde_DetInfoArr& infoArrA ) const:\n"
            "eim_FloatImage is not handled in e26_ByteDetector");

  // A detector of the image form gets form 9 through form 8.
  e26_FakeDetector any;
  any.with(1, 2, 0.5f);
  EXPECT_EQ(any.process(image, found), 1);
  EXPECT_EQ(any.lastRegionE, ets_IntRect(0, 0, 0, 0));
  EXPECT_EQ(any.lastImageE, "eim_ByteImage");

  // Neither form: an error, not an endless loop.
  BareDetector bare;
  EXPECT_EQ(errorText([&] { bare.process(image, found); }),
            "ert_Error int32 process( const eim_ByteImage& imageA, const "
            "ets_IntRect& regionA, vde_DetInfoArr& infoArrA ) const:\n"
            "function is not implemented in vde_Detector");
  // The cast picks the general image form, so the same end is checked from the other entry point.
  EXPECT_NE(errorText([&] {
              bare.process(static_cast<const eim_Image&>(image), ets_IntRect(),
                           found);
            }).find("function is not implemented"),
            std::string::npos);
}

TEST_F(DetectorTest, RangeSettersForwardToEachOther) {
  e26_ByteDetector bytes;  // setRange only, which reports false
  // The base's setScaleRange() reports true after forwarding, although the setRange() it reaches
  // reports false.
  EXPECT_TRUE(bytes.setScaleRange(1, 2));
  EXPECT_EQ(bytes.minE, 1);
  EXPECT_EQ(bytes.maxE, 2);
  EXPECT_FALSE(bytes.setRange(3, 4));

  e26_FakeDetector scale;  // setScaleRange only
  EXPECT_TRUE(scale.setRange(5, 6));
  EXPECT_EQ(scale.lastSetterE, "scale");
  EXPECT_EQ(scale.secondE, 6);

  // With neither setter overridden, both must return false and must not call each other forever.
  BareDetector bare;
  EXPECT_FALSE(bare.setRange(1, 2));
  EXPECT_FALSE(bare.setScaleRange(1, 2));
}

// Optional settings answer false, while refGraph() and createHeatMap() throw, as they have no
// result to give.
TEST_F(DetectorTest, BaseDefaults) {
  BareDetector bare;
  const ets_IntRect region(0, 0, 1, 1);
  EXPECT_FALSE(bare.setRollRange(-10, 20));
  EXPECT_FALSE(bare.setPanRange(-10, 20));
  EXPECT_FALSE(bare.setTiltRange(-10, 20));
  EXPECT_FALSE(bare.setSensitivity(1));
  EXPECT_FALSE(bare.setMaxObjects(1));
  EXPECT_FALSE(bare.addBlindRegion(region));
  EXPECT_FALSE(bare.clearBlindRegions());
  // The base hands the confidence back unchanged, whatever the other two arguments are.
  EXPECT_EQ(bare.convertConfidence(0.3f, 7, 8), 0.3f);
  EXPECT_STREQ(bare.createGraphPreferredCid().nameE, "egp_SpatialGraph");
  EXPECT_EQ(errorText([&] { bare.refGraph(5); }),
            "ert_Error const egp_SpatialGraph& vde_Detector::refGraph() const:\n"
            "function is not implemented in vde_Detector");
  eim_ByteImage image;
  EXPECT_EQ(errorText([&] { bare.createHeatMap(image, image); }),
            "ert_Error void vde_Detector::createHeatMap( const eim_Image& "
            "inImageA, eim_Image& outImageA ) const:\nFunction is not "
            "available in vde_Detector");
  egp_SpatialGraph graph;
  // A marker value: a createGraph() that returns false must leave the caller's confidence alone.
  float confidence = 9;
  EXPECT_FALSE(bare.createGraph(vde_DetInfo(), image, graph, &confidence));
  EXPECT_EQ(confidence, 9);

  e26_ByteDetector bytes;
  bytes.refGraphE = &graph;
  EXPECT_EQ(&bytes.refGraph(5), &graph);
}

TEST_F(DetectorTest, GraphConfidenceIsTheActivityAsIs) {
  e26_FakeDetector fake;
  egp_SpatialGraph graph;
  eim_ByteImage image;
  vde_DetInfo info(ets_Float3DVec(3, 4, 1), -0.37f, 0, 0, 0, 0, 1);
  EXPECT_TRUE(fake.createGraph(info, image, graph, nullptr));
  float confidence = 0;
  EXPECT_TRUE(fake.createGraph(info, image, graph, &confidence));
  EXPECT_EQ(confidence, -0.37f);
  EXPECT_EQ(graph.position(0).yE, 4);
}

TEST_F(DetectorTest, AssignmentChecksTheClass) {
  e26_FakeDetector fake;
  fake.with(1, 1, 1);
  e26_FakeDetector other;
  // Assigning through the base reference tests that the derived class's assignment runs and copies
  // its detections.
  vde_Detector& base = other;
  base = static_cast<const vde_Detector&>(fake);
  EXPECT_EQ(other.detectionsE.size(), 1);
  EXPECT_TRUE(fake == e26_ByteDetector());  // any detector
  EXPECT_FALSE(fake == vde_DetInfo());
  e26_ByteDetector bytes;
  // The static type fits, so the mismatch between the two detector classes can be found only at
  // run time.
  EXPECT_EQ(errorText([&] { base = static_cast<const vde_Detector&>(bytes); }),
            "ert_Error ebs_Object& e26_FakeDetector::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'e26_ByteDetector&' "
            "into 'e26_FakeDetector&'");
}

}  // namespace
