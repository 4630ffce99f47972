/*
 * Runs vlf_ChannelDetector on small synthetic images to pin down its scan results, channel
 * building, error texts and stored form. A shared factory gives each test a working model, and the
 * test then changes the fields it is about. Feature groups and instructions meet by name: init
 * turns them into parallel pre-scan and main channels, and process scans with those and condenses
 * the hits into records. Since the model fields are public, a change made after a successful init
 * takes effect once setSensitivity has cleared the init flag.
 */
#include "Kernel/common/src/LocalFeature/ChannelDetector.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/LocalFeature/AngleMap.h"
#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/testing/Cascades.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

using vlf_testing::acceptAll;
using vlf_testing::eyes;

// Object 0 is the name that an instruction looks up; the pre-scan cascade follows as object 1 and
// the main cascade as object 2.
ebs_ObjectList makeGroup(const char* nameA, std::initializer_list<vlf_CompactRectFeature> cascadesA) {
  ebs_ObjectList g;
  g.add(ebs_StringObj(nameA));
  for (const auto& c : cascadesA) g.add(c);
  return g;
}

// The first string names the feature group and the rest are operations that add channels: "face",
// "reference;", "mirror hor;" makes two channels from one stored pair.
ebs_StringListObj instruction(std::initializer_list<const char*> stringsA) {
  ebs_StringListObj i;
  for (const char* s : stringsA) i.valueE.add(s);
  return i;
}

// A two-stage model: pre-scan and main cascade of one group, windows whose
// variance is not nine tenths of a fully textured window's refused.
vlf_ChannelDetector detector() {
  // Each test starts from this function, so the classes are registered before a test builds or
  // reads any object.
  vlf_init();
  vlf_ChannelDetector d;
  d.patchSizeE = vlf_PatchSize(24, 24);
  // One step up from scale 1 is 1.25, already above 1.2, so the scan stays at scale 1 and the
  // first test can expect zE to be 1.
  d.maxDefaultScaleE = 1.2f;
  // 16256.25 is 127.5 squared, the variance of values split evenly between two levels 255 apart;
  // the threshold comes to about 14630.6.
  d.minVarianceE = 0.9f * 16256.25f;
  d.scaleStepE = 1.25f;
  d.overlapThrE = 0.3f;
  d.outlierRollDevE = 10;
  d.outlierLogScaleDevE = 0.5f;
  d.outlierCenterDevE = 0.5f;
  d.rollRefinementE = false;
  d.refGraphE = eyes();
  d.refId2E = 1;
  d.featureListE.add(makeGroup("face", {acceptAll(), acceptAll()}));
  d.channelInstructionsE.add(instruction({"face", "reference;"}));
  return d;
}

eim_ByteImage square() { return vlf_testing::texturedSquare(); }

TEST(ChannelDetectorTest, FindsTheTexturedSquare) {
  const vlf_ChannelDetector d = detector();
  vde_DetInfoArr out;
  ASSERT_EQ(d.process(square(), ets_IntRect(), out), 1);
  // At scale 1 a 24 x 24 window centred on (52, 42) has its upper left corner near (40, 30).
  const ets_Float2DVec c = vlf_center(out[0], 24, 24);
  EXPECT_NEAR(c.xE, 52, 1.0);
  EXPECT_NEAR(c.yE, 42, 1.0);
  EXPECT_NEAR(out[0].ulsE.zE, 1.0f, 1e-4);
  EXPECT_GT(out[0].actE, 0);
  // Several neighbouring windows pass although one record comes out: hits() keeps more than the
  // condensed result.
  EXPECT_GT(d.hits().size(), 4);
  // In a region: region coordinates moved back into the image.
  ASSERT_EQ(d.process(square(), ets_IntRect(20, 10, 100, 80), out), 1);
  // Counted from the region's own left edge the centre would be at 52 - 20 = 32.
  EXPECT_NEAR(vlf_center(out[0], 24, 24).xE, 52, 1.0);

  // Nothing textured: one record, activity -1.
  eim_ByteImage blank;
  blank.size(110, 90);
  blank.init(128);
  ASSERT_EQ(d.process(blank, ets_IntRect(), out), 1);
  // A constant image has variance 0, so no window passes. The return value is still 1, so a caller
  // has to look at actE to tell a miss from a detection.
  EXPECT_EQ(out[0].actE, -1.0f);

  // The graph follows the detection.
  vde_DetInfo at;
  at.ulsE = ets_Float3DVec(10, 20, 2);
  egp_SpatialGraph graph;
  EXPECT_TRUE(d.createGraph(at, graph));
  // A node lands at the upper left corner plus scale times its reference position: node 1 at (17,
  // 10) goes to (10 + 34, 20 + 20) = (44, 40).
  EXPECT_FLOAT_EQ(graph.position(1).xE, 10 + 2 * 17);
  EXPECT_FLOAT_EQ(graph.position(1).yE, 20 + 2 * 10);
}

TEST(ChannelDetectorTest, ChannelsFromInstructions) {
  vlf_ChannelDetector d = detector();
  d.featureListE.free();
  d.featureListE.add(makeGroup("face", {acceptAll(20), acceptAll(20)}));
  d.channelInstructionsE.free();
  d.channelInstructionsE.add(instruction({"face", "reference;", "mirror hor;"}));
  d.init();
  ASSERT_EQ(d.preChannels().size(), 2);
  ASSERT_EQ(d.mainChannels().size(), 2);
  const auto& group = dynamic_cast<const ebs_ObjectList&>(d.featureListE.object(0));
  // Addresses are compared, not values: the reference channel must be the model's own object and
  // not a copy.
  EXPECT_EQ(&d.preChannels().object(0), &group.object(1));  // the stored cascade
  EXPECT_EQ(&d.mainChannels().object(0), &group.object(2));
  // Mirroring negates the pan, so a cascade made for 20 also serves -20.
  EXPECT_EQ(static_cast<const vlf_Feature&>(d.mainChannels().object(1)).specs().panE, -20);

  d.channelInstructionsE.add(instruction({"ears", "reference;"}));
  // The earlier init succeeded; without this call the next one would have nothing to do and the
  // new instruction would go unnoticed.
  d.setSensitivity(1);  // clears the flag
  EXPECT_EQ(errorText([&] { d.init(); }),
            "ert_Error void vlf_ChannelDetector::init() const:\ncould not find "
            "feature of name 'ears'");
  vde_DetInfoArr out;
  EXPECT_NE(errorText([&] { d.process(square(), ets_IntRect(), out); })
                .find("could not find feature of name 'ears'"),
            std::string::npos);
  // A failed init is retried once the model is mended.
  d.featureListE.add(makeGroup("ears", {acceptAll()}));
  // The name is now found, but the "ears" group holds a single cascade, which cannot supply both a
  // pre-scan and a main channel, so the count check fails instead.
  EXPECT_EQ(errorText([&] { d.process(square(), ets_IntRect(), out); }),
            "ert_Error void vlf_ChannelDetector::init() const:\nnumbers of "
            "prescan features and main features differ");
}

TEST(ChannelDetectorTest, RefusesCascadesLargerThanTheWindow) {
  vlf_ChannelDetector d = detector();
  d.patchSizeE = vlf_PatchSize(20, 24);
  EXPECT_EQ(errorText([&] { d.init(); }),
            "ert_Error void vlf_ChannelDetector::init() const:\nfeature 'face' (24 "
            "x 24) does not fit the 20 x 24 patch");
  // A cascade without translation tolerance has stride 0: the scan still
  // moves on by one pixel.
  vlf_ChannelDetector still = detector();
  vlf_CompactRectFeature pinned = acceptAll();
  vlf_Specs specs = pinned.specs();
  specs.transDevE = 0;
  // specs was a copy, so the changed tolerance has to be set back on the cascade.
  pinned.specs(specs);
  still.featureListE.free();
  still.featureListE.add(makeGroup("face", {pinned, pinned}));
  vde_DetInfoArr out;
  ASSERT_EQ(still.process(square(), ets_IntRect(), out), 1);
  EXPECT_NEAR(vlf_center(out[0], 24, 24).xE, 52, 1.0);
}

TEST(ChannelDetectorTest, RangeAndSensitivity) {
  vlf_ChannelDetector d = detector();
  const struct {
    float x;
    int32 limit, clipped;
  } cases[] = {{2.4f, 1, 2}, {-2.0f, 3, 0}, {2.5f, 1, 2}};
  // A positive value clips that many stages and leaves the hit limit at 1; a negative one raises
  // the limit, -2 giving 1 + 2 = 3. Both 2.4 and 2.5 clip 2, so a half is not rounded up.
  for (const auto& c : cases) {
    d.setSensitivity(c.x);
    EXPECT_EQ(d.hitLimit(), c.limit) << c.x;
    EXPECT_EQ(d.clippedStages(), c.clipped) << c.x;
  }
  // Reference distance 10: (5, 100) gives (0.5, 10); with distance 50,
  // 0.1 is raised to 0.2.
  egp_SpatialGraph wide = eyes();
  // Node 0 sits at x = 7, so the distance becomes 57 - 7 = 50 and the upper bound 100 / 50 = 2.
  wide.position(1, ets_Float3DVec(57, 10, 0));
  d.refGraphE = wide;
  d.setRange(5, 100);
  EXPECT_FLOAT_EQ(d.minScale(), 0.2f);
  EXPECT_FLOAT_EQ(d.maxScale(), 2.0f);
  // No node of the graph has id 7, so there is no distance to measure.
  d.refId2E = 7;
  EXPECT_NE(errorText([&] { d.setRange(5, 100); })
                .find("Could not determine reference distance in reference graph"),
            std::string::npos);
  // Both nodes now coincide; the range is divided by their distance, so 0 has to be refused.
  wide.position(1, ets_Float3DVec(7, 10, 0));
  d.refGraphE = wide;
  d.refId2E = 1;
  EXPECT_NE(errorText([&] { d.setRange(5, 100); })
                .find("the reference distance in the reference graph is 0"),
            std::string::npos);
  // Objects of other classes where a graph or an angle map belongs.
  d.refGraphE = vlf_Specs();
  // The field accepts any object, so a wrong class shows up on access and not on assignment.
  EXPECT_NE(errorText([&] { d.refGraph(); }).find("ref graph (vlf_Specs) is no egp_SpatialGraph"),
            std::string::npos);
  vlf_ChannelDetector maps = detector();
  maps.panMapE = vlf_Specs();
  vde_DetInfoArr out;
  EXPECT_NE(errorText([&] { maps.process(square(), ets_IntRect(), out); })
                .find("angle map (vlf_Specs) is no vlf_AngleMap"),
            std::string::npos);
  vlf_ChannelDetector steps = detector();
  // Multiplying by 1 would never enlarge the scale, and the scan over scales could not end.
  steps.scaleStepE = 1.0f;
  EXPECT_NE(errorText([&] { steps.process(square(), ets_IntRect(), out); })
                .find("scale step 1 is not greater than 1"),
            std::string::npos);
}

TEST(ChannelDetectorTest, StoredForms) {
  vlf_ChannelDetector d = detector();
  vlf_AngleMap pan;
  pan.srcArrE.add(30);
  pan.dstArrE.add(20);
  d.panMapE = pan;
  d.sectionHeightE = 40;
  d.defaultClippedStagesE = 1;
  // (Written before a run: clipping changes the active stages of the stored
  // cascade the first channel shares; every init resets them.)
  const std::string text = kernel_testing::text(d);
  vde_DetInfoArr expected, out;
  d.process(square(), ets_IntRect(), expected);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_ChannelDetector back = kernel_testing::roundTrip(d, kind);
    EXPECT_EQ(back.defaultClippedStagesE, 1);
    EXPECT_EQ(back.sectionHeightE, 40);
    back.process(square(), ets_IntRect(), out);
    ASSERT_EQ(out.size(), expected.size());
    // Exact equality is intended: both stored forms must keep the parameters closely enough to
    // give the same position.
    EXPECT_EQ(out[0].ulsE.xE, expected[0].ulsE.xE);
  }
  EXPECT_EQ(text.rfind("vlf_ChannelDetector 1.03\npatch size =             ", 0), 0u);

  // Version 1.01: no section height and roll refinement; the centre dev is
  // halved.
  std::string v101 = text;
  // The first "1.03" is the one in the header, as the prefix check above shows.
  v101.replace(v101.find("1.03"), 4, "1.01");
  // Cutting from one label to the next removes a whole field, as an older writer would have left
  // it out.
  v101.erase(v101.find("section height"), v101.find("overlap thr") - v101.find("section height"));
  v101.erase(v101.find("roll refinement"), v101.find("ref graph") - v101.find("roll refinement"));
  const vlf_ChannelDetector old = kernel_testing::readText<vlf_ChannelDetector>(v101);
  EXPECT_EQ(old.sectionHeightE, 0);
  // The source model has false here, so true can only be the default for the absent field.
  EXPECT_TRUE(old.rollRefinementE);
  EXPECT_FLOAT_EQ(old.outlierCenterDevE, 0.25f);

  // The tables read as the lists.
  std::string tables = text;
  const size_t f0 = tables.find("feature list =");
  const size_t p0 = tables.find("pan map =");
  const std::string cascade = kernel_testing::text(acceptAll());
  // The cut runs up to the pan map and so takes the channel instructions along with the features;
  // two tables replace both.
  tables.replace(f0, p0 - f0,
                 "feature table:\n\"face\" = ( " + cascade + ", " + cascade +
                     " )\nend_of_table\nchannel table:\n\"face\" : ( \"reference;\" )\n"
                     "end_of_table\n");
  const vlf_ChannelDetector tabled = kernel_testing::readText<vlf_ChannelDetector>(tables);
  // Tables are accepted on reading, but the model is written back as lists.
  EXPECT_EQ(kernel_testing::text(tabled), text);
  // The searched text is 11 characters long, so the angle map becomes the group's first entry,
  // where a cascade is expected.
  tables.replace(tables.find("\"face\" = ( ") + 11, 0, kernel_testing::text(pan) + ", ");
  EXPECT_NE(errorText([&] { kernel_testing::readText<vlf_ChannelDetector>(tables); })
                .find("invalid feature (vlf_AngleMap)"),
            std::string::npos);
}

}  // namespace
