/*
 * Checks the scan revisor against a scripted detector, so no real detection is involved. The
 * script returns preset detections and a preset graph, and records each range and region it is
 * given; the tests compare those records with values worked out from a small three-node face.
 * Further tests cover the refusals, what a copy leaves behind, and the stored form including the
 * 1.00 layout. The last test is about vtr_Range, its labelled form and its bracketed short form.
 */
#include "Kernel/common/src/Tracker/ScanRevisor.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tracker/Range.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// A detector that answers programmed detections and builds a programmed
// graph with a programmed confidence for whichever detection it is given
// (its activity in x, so the choice shows), recording every narrowing.
class ScriptedDetector : public vde_Detector {
 public:
  // The script: set these before a scan; process() and createGraph() only read them.
  vde_DetInfoArr detectionsE;
  egp_SpatialGraph graphE;
  float confidenceE = 0.75f;

  // The records below are mutable where the overridden method that writes them is const.
  mutable int32 scansE = 0;
  mutable ets_IntRect regionE;
  float scaleE[2] = {0, 0};
  mutable float rollE[2] = {0, 0};
  float panE[2] = {0, 0};

  // Only the activity matters to the tests; the other arguments are fixed fillers.
  void add(float activityA) {
    detectionsE.add(vde_DetInfo(ets_Float3DVec(1, 2, 3), activityA, 0, 0, 0, 0, 1));
  }
  int32 patchWidth() const override { return 8; }
  int32 patchHeight() const override { return 8; }
  using vde_Detector::process;
  int32 process(const eim_Image&, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override {
    ++scansE;
    regionE = regionA;
    // The caller's array is replaced outright, so results of an earlier scan do not linger in it.
    infoArrA = detectionsE;
    return infoArrA.size();
  }
  bool setScaleRange(float minA, float maxA) override {
    scaleE[0] = minA;
    scaleE[1] = maxA;
    return true;
  }
  bool setRollRange(float startA, float widthA) const override {
    rollE[0] = startA;
    rollE[1] = widthA;
    return true;
  }
  bool setPanRange(float startA, float widthA) override {
    panE[0] = startA;
    panE[1] = widthA;
    return true;
  }
  using vde_Detector::createGraph;
  bool createGraph(const vde_DetInfo& infoA, const eim_Image&,
                   egp_SpatialGraph& graphA, float* confidenceA) const override {
    graphA = graphE;
    // Node 0's x carries the chosen detection's activity out to the test, so the graph must have
    // at least one node.
    graphA.position(0).xE = infoA.actE;
    if (confidenceA != nullptr) *confidenceA = confidenceE;
    return true;
  }
};

// Eyes (ids 0 and 1) 100 apart, turned by the pose.
egp_SpatialGraph face(const ets_Float3DVec& poseA) {
  egp_SpatialGraph g;
  // The first two nodes share y = 100 and lie at x = 50 and 150, which gives the distance of 100;
  // the third node, at y = 160, is not an eye.
  const float xs[] = {50, 150, 100};
  const float ys[] = {100, 100, 160};
  for (int32 i = 0; i < 3; ++i) {
    g.addNode();
    g.id(i, i);
    g.position(i, ets_Float3DVec(xs[i], ys[i], 0));
  }
  // The pose is stored only in the matrix and the node positions are not rotated, so the measured
  // distance stays 100 for each pose.
  g.principalMatE = vde_poseMat(poseA, vde_EULER_CONVENTION_1);
  return g;
}

vtr_ScanRevisor revisor(ScriptedDetector& detectorA) {
  vtr_ScanRevisor r;
  // A ratio of 4 has the exact root 2, so the searched sizes run from half to twice the reference.
  r.sizeRatioE = 4;
  r.rollRangeE = 30;
  r.panRangeE = 40;
  r.detectorPtr(&detectorA);
  return r;
}

TEST(ScanRevisorTest, NarrowsTheDetectorToTheGraph) {
  vtr_init();
  ScriptedDetector d;
  d.add(0.5f);
  d.graphE = face(ets_Float3DVec());
  vtr_ScanRevisor r = revisor(d);
  eim_ByteImage image;
  image.size(320, 240);
  egp_SpatialGraph out;
  // The pose holds pan 12 in y and roll 10 in z. With widths 40 and 30 the intervals start at 12 -
  // 20 = -8 and 10 - 15 = -5, and the eye distance of 100 gives sizes 50 to 200.
  EXPECT_EQ(r.process(image, face(ets_Float3DVec(0, 12, 10)), out), 0.75f);
  EXPECT_NEAR(d.scaleE[0], 50, 1e-4);
  EXPECT_NEAR(d.scaleE[1], 200, 1e-4);
  EXPECT_NEAR(d.rollE[0], -5, 1e-3);
  EXPECT_EQ(d.rollE[1], 30);
  EXPECT_NEAR(d.panE[0], -8, 1e-3);
  EXPECT_EQ(d.panE[1], 40);
  // The expected box is derived afresh from an identical graph, so the test does not depend on the
  // region's default numbers.
  EXPECT_EQ(d.regionE, ets_IntRect(r.regionE.box(face(ets_Float3DVec(0, 12, 10)))));
  EXPECT_EQ(r.detectionsE.size(), 1);
}

TEST(ScanRevisorTest, PicksTheStrongestDetectionOrReportsNone) {
  vtr_init();
  eim_ByteImage image;
  image.size(64, 64);
  const egp_SpatialGraph in = face(ets_Float3DVec());
  struct Case {
    std::vector<float> activities;
    float result;
    float chosen;  // the built graph's x, or -9 when untouched
  };
  // In order: a tie for the strongest, a negative first activity, a NaN first activity, and no
  // detection. In the middle two the 0.8 that follows must not rescue the scan.
  const std::vector<Case> cases = {
      {{0.2f, 0.9f, 0.9f, 0.5f}, 0.75f, 0.9f},
      {{-0.1f, 0.8f}, -1, -9},
      {{std::nanf(""), 0.8f}, -1, -9},
      {{}, 0, -9},
  };
  for (const Case& c : cases) {
    ScriptedDetector d;
    for (float a : c.activities) d.add(a);
    d.graphE = face(ets_Float3DVec());
    vtr_ScanRevisor r = revisor(d);
    egp_SpatialGraph out = face(ets_Float3DVec());
    // No scripted activity is -9, so finding it afterwards proves that the output graph was not
    // written.
    out.position(0).xE = -9;
    EXPECT_EQ(r.process(image, in, out), c.result);
    EXPECT_EQ(out.position(0).xE, c.chosen);
  }
  // Index 1 of two equal strongest: mark it to tell it from index 2.
  ScriptedDetector d;
  for (float a : {0.2f, 0.9f, 0.9f, 0.5f}) d.add(a);
  d.detectionsE[1].ulsE.xE = 77;
  d.graphE = face(ets_Float3DVec());
  vtr_ScanRevisor r = revisor(d);
  egp_SpatialGraph out;
  r.process(image, in, out);
  EXPECT_EQ(r.detectionsE[1].ulsE.xE, 77);
}

TEST(ScanRevisorTest, RefusesWhatItCannotScan) {
  vtr_init();
  eim_ByteImage image;
  image.size(64, 64);
  vtr_ScanRevisor r;
  egp_SpatialGraph out;
  const std::string where =
      "ert_Error float vtr_ScanRevisor::process( const eim_Image& imageA, const "
      "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const:\n";
  // The default size ratio of 0 would be refused too; this message shows that the detector is
  // checked first.
  EXPECT_EQ(errorText([&] { r.process(image, face(ets_Float3DVec()), out); }),
            where + "no detector specified");
  ScriptedDetector d;
  d.add(1);
  r.detectorPtr(&d);
  // Zero would divide by zero and a negative ratio has no real root; both must be refused.
  for (float ratio : {0.0f, -2.0f}) {
    r.sizeRatioE = ratio;
    EXPECT_NE(errorText([&] { r.process(image, face(ets_Float3DVec()), out); })
                  .find(where + "size ratio"),
              std::string::npos);
  }
  // No reference nodes: no face size, no scan.
  r.sizeRatioE = 4;
  // The face has ids 0 to 2, so id 5 is absent and the distance comes back negative.
  r.refDistanceE.init(0, 5, 0);
  EXPECT_EQ(r.process(image, face(ets_Float3DVec()), out), 0);
  // The count proves that the scan was skipped, not merely that it found nothing.
  EXPECT_EQ(d.scansE, 0);
}

TEST(ScanRevisorTest, InterfaceAnswersAndCopies) {
  vtr_init();
  ScriptedDetector d;
  vtr_ScanRevisor r = revisor(d);
  // Planted so that the empty list in the copy below means something.
  r.detectionsE.add(vde_DetInfo());
  const vtr_Revisor& base = r;
  EXPECT_TRUE(base.requiresExternalDetector());
  EXPECT_EQ(base.detectorPtr(), &d);
  EXPECT_TRUE(r.setSensitivity(0.3f));
  EXPECT_EQ(r.sensitivityE, 0.3f);
  const vtr_ScanRevisor copy(r);
  EXPECT_EQ(copy.detectorPtr(), nullptr);
  EXPECT_EQ(copy.detectionsE.size(), 0);
  EXPECT_EQ(copy.sizeRatioE, 4);
  EXPECT_EQ(copy.sensitivityE, 0.3f);
  r.detectorPtr(nullptr);
  EXPECT_EQ(r.detectorPtr(), nullptr);
  // The ratios differ, 4 against the default 0, yet the two compare equal: equality does not look
  // at the configuration.
  EXPECT_TRUE(r == vtr_ScanRevisor());
  // Assignment through the common base works only between matching classes; another class throws,
  // and the text names both.
  EXPECT_EQ(errorText([&] { r = static_cast<const ebs_Object&>(vtr_Range()); }),
            "ert_Error ebs_Object& vtr_ScanRevisor::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vtr_Range&' into "
            "'vtr_ScanRevisor&'");
}

TEST(ScanRevisorTest, StoredFormsAndTheOlderVersion) {
  vtr_init();
  vtr_ScanRevisor r;
  r.refDistanceE.init(3, 4, 50);
  r.sizeRatioE = 2;
  r.rollRangeE = 20;
  r.panRangeE = 30;
  r.sensitivityE = 0.5f;
  const std::string t = text(r);
  for (const char* line :
       {"vtr_ScanRevisor 1.01\nregion =       ", "\nref distance = ", "\nsize ratio =   2\n",
        "\nroll range =   20\n", "\npan range =    30\n", "\nsensitivity =  0.5\n"}) {
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtr_ScanRevisor back = roundTrip(r, kind);
    EXPECT_EQ(back.refDistanceE.id2E, 4);
    EXPECT_EQ(back.panRangeE, 30);
    // Comparing the binary texts covers every stored field at once, including the region, which
    // has no check of its own here.
    EXPECT_EQ(text(back, esm_IO_BINARY), text(r, esm_IO_BINARY));
  }
  // 1.00 has no ref distance: the default stays.
  std::string old = t;
  old.replace(old.find("1.01"), 4, "1.00");
  // Everything from this label up to the next one is cut, so the field vanishes however its value
  // is laid out.
  const size_t from = old.find("ref distance = ");
  old.erase(from, old.find("size ratio") - from);
  const vtr_ScanRevisor fromOld = readText<vtr_ScanRevisor>(old);
  // The expected ids 0 and 1 are the defaults of a newly built reference distance; the written 3
  // and 4 must not show up.
  EXPECT_EQ(fromOld.refDistanceE.id1E, 0);
  EXPECT_EQ(fromOld.refDistanceE.id2E, 1);
  EXPECT_EQ(fromOld.refDistanceE.valueE, 0);
  EXPECT_EQ(fromOld.sensitivityE, 0.5f);
}

TEST(RangeTest, WholeAndShortForms) {
  vtr_init();
  const vtr_Range range(0.5f, 2);
  const std::string t = text(range);
  EXPECT_NE(t.find("vtr_Range 1.00\nmin = 0.5\nmax = 2\n"), std::string::npos) << t;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtr_Range back = roundTrip(range, kind);
    EXPECT_EQ(back.minE, 0.5f);
    EXPECT_EQ(back.maxE, 2);
  }
  // Blanks before the bracket and inside it are accepted, and the next read shows that none are
  // needed.
  const vtr_Range brief = readText<vtr_Range>("  [ 0.5, 2 ]");
  EXPECT_EQ(brief.minE, 0.5f);
  EXPECT_EQ(brief.maxE, 2);
  EXPECT_EQ(readText<vtr_Range>("[-3,4]").minE, -3);
  // The comma is required, and the short form exists in text only.
  EXPECT_NE(errorText([] { readText<vtr_Range>("[ 0.5 2 ]"); }), "no error");
  EXPECT_NE(errorText([] { readText<vtr_Range>("[ 0.5, 2 ]", esm_IO_BINARY); }),
            "no error");
  vtr_Range copy;
  copy = static_cast<const ebs_Object&>(range);
  EXPECT_EQ(copy.maxE, 2);
}

}  // namespace
