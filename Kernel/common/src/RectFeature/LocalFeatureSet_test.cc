/*
 * Exercises the local feature set and the slant detector with Google Test. The fixtures run the
 * module start functions before each test, and small builders make detectors with known scores, so
 * expected values can be worked out by hand. Stored forms are compared as text, because == on a
 * feature set only looks at the registered class and would accept different contents. Failures are
 * checked through the text of the error raised.
 */
#include "Kernel/common/src/RectFeature/LocalFeatureSet.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/RectFeature/CascadeFeature.h"
#include "Kernel/common/src/RectFeature/ClassRegistry.h"
#include "Kernel/common/src/RectFeature/SlantDetector.h"
#include "Kernel/common/src/RectFeature/testing/Fixtures.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using erf_testing::valueSet;
using erf_testing::voteImage;
using kernel_testing::errorText;
using kernel_testing::text;

// Both modules are started because the tests use feature classes and also build a spatial graph
// themselves, before any readData call could start the graph module.
class LocalFeatureSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    erf_init();
    egp_init();
  }
};

// Two stages are the least that show a chain in the printed structure, where stage 1 appears
// indented above stage 0.
erf_LocalCascadeFeature twoStages() {
  erf_LocalCascadeFeature local;
  local.add(valueSet(0.5f), 0.1f);
  local.add(valueSet(0.25f), 0.0f);
  local.patchWidthE = local.patchHeightE = 4;
  return local;
}

// Captures printStructure in memory so the exact line breaks can be compared.
std::string structure(const erf_LocalFeatureSet& setA) {
  kernel_testing::ByteOutStream out(esm_IO_ASCII);
  setA.printStructure(out);
  return out.bytes();
}

TEST_F(LocalFeatureSetTest, EntriesPositionsAndTags) {
  erf_LocalFeatureSet set;
  // With no entries the loop prints nothing and only the closing line end remains.
  EXPECT_EQ(structure(set), "\n");
  set.add(twoStages(), ets_Float3DVec(10, 20, 1), ets_Float3DVec(2, 2, 1.5f),
          ets_Float3DVec(1, 1, 1.1f), "eye");
  // Goes through convert and the entry overload of add, which must give the same kind of entry as
  // the direct call above.
  set.add(erf_LocalFeatureSet::convert(valueSet(0.5f), ets_Float3DVec(30, 20, 1),
                                       ets_Float3DVec(), ets_Float3DVec(),
                                       "mouth"));
  ASSERT_EQ(set.size(), 2);
  EXPECT_EQ(set.tag(1), ebs_String("mouth"));
  EXPECT_EQ(set.pos(1), ets_Float3DVec(30, 20, 1));
  EXPECT_TRUE(set.feature(0).is(erf_LOCAL_CASCADE_FEATURE_ID));
  ege_Cluster2D cluster = set.cluster();
  ASSERT_EQ(cluster.size(), 2);
  EXPECT_EQ(cluster[0], ets_Float2DVec(10, 20));
  EXPECT_EQ(cluster[1], ets_Float2DVec(30, 20));
  // A local cascade prints as its unmarked chain; other features nothing.
  EXPECT_EQ(structure(set), "\neye:\n    (1:2,+0)\n(0:2,+0)\n\nmouth:\n\n");
  // Indices outside the list and entries without a key are range errors.
  EXPECT_EQ(errorText([&] { set.feature(2); }).substr(0, 14), "ert_RangeError");
  EXPECT_EQ(errorText([&] { set.tag(-1); }).substr(0, 14), "ert_RangeError");
  // This entry has key 0 only. Index 2 is now inside the list, so pos and tag fail on the missing
  // key, while feature(2), which threw before, succeeds.
  ebs_ObjectSet partial;
  partial.set(0, valueSet(0.5f));
  set.add(partial);
  EXPECT_EQ(errorText([&] { set.pos(2); }).substr(0, 14), "ert_RangeError");
  EXPECT_EQ(errorText([&] { set.tag(2); }).substr(0, 14), "ert_RangeError");
  EXPECT_EQ(errorText([&] { set.feature(2); }), "no error");
}

TEST_F(LocalFeatureSetTest, WriteNodes) {
  erf_LocalFeatureSet set;
  set.add(twoStages(), ets_Float3DVec(1, 2, 1), ets_Float3DVec(),
          ets_Float3DVec(), "a");
  set.add(valueSet(0.5f), ets_Float3DVec(3, 4, 1), ets_Float3DVec(),
          ets_Float3DVec(), "b");
  kernel_testing::TempDir dir;
  // The test does not make this subdirectory itself, so writeNodes has to.
  std::string out = dir.path() + "/out";
  set.writeNodes(out.c_str());
  ebs_ObjectSet second;
  // The second entry is in Node01 because numbering starts at 0. Reading it back into an object
  // set shows that each file is a complete object stream.
  second.read((out + "/Node01.txt").c_str());
  EXPECT_EQ(text(second), text(set.localListE.object(1)));
  ebs_ObjectSet first;
  first.read((out + "/Node00.txt").c_str());
  EXPECT_EQ(text(first), text(set.localListE.object(0)));
}

// Round-trips the current form, then reads hand-built streams of the two older versions, and
// finally checks that refused streams leave the target alone.
TEST_F(LocalFeatureSetTest, StoredFormsOldAndNew) {
  erf_LocalFeatureSet set;
  set.refGraphRefE = egp_SpatialGraph();
  set.add(twoStages(), ets_Float3DVec(1, 2, 1), ets_Float3DVec(3, 3, 2),
          ets_Float3DVec(1, 1, 1.2f), "left");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    erf_LocalFeatureSet back;
    kernel_testing::ByteInStream in(text(set, kind), kind);
    ASSERT_EQ(errorText([&] { back.read(in); }), "no error");
    EXPECT_EQ(text(back, kind), text(set, kind));
  }
  // The 41 characters are the header line with its line break (25) and the padded label (16).
  EXPECT_EQ(text(set).substr(0, 41), "erf_LocalFeatureSet 1.02\nref graph ref = ");
  // The older parallel layout: 1.00 without tags, 1.01 with them.
  ebs_ObjectArr features;
  // The scores 0, 0.25 and 0.5 go with three entries; the arrays below are sized to match or to
  // fall short of that count.
  for (int32 i = 0; i < 3; ++i) features.add(valueSet(0.25f * float(i)));
  ets_Float3DVecArr vecs;
  vecs.size(3, false);
  // x equals the index, so positions assigned to the wrong entry would show in the comparison
  // below.
  for (int32 i = 0; i < 3; ++i) vecs[i] = ets_Float3DVec(float(i), 5, 1);
  ets_Float3DVecArr two;
  // One vector short of the three features. Its contents do not matter, since the read is refused
  // on the count.
  two.size(2, false);
  // Spells out the old field order by hand, as writeData only produces the current form. Positions
  // and the tag part are parameters so that they can be made too short; vecs serves as both ranges
  // and steps.
  auto oldForm = [&](const char* versionA, const ets_Float3DVecArr& posA,
                     const std::string& tagsA) {
    return std::string("erf_LocalFeatureSet ") + versionA +
           "\nref graph = " + text(egp_SpatialGraph()) +
           " feature arr = " + text(features) + " pos arr = " + text(posA) +
           " rng arr = " + text(vecs) + " stp arr = " + text(vecs) + tagsA;
  };
  erf_LocalFeatureSet old;
  {
    kernel_testing::ByteInStream in(oldForm("1.00", vecs, ""));
    ASSERT_EQ(errorText([&] { old.read(in); }), "no error");
  }
  ASSERT_EQ(old.size(), 3);
  for (int32 i = 0; i < 3; ++i) {
    // Version 1.00 carries no tags, so the entries get empty ones and tag() still works.
    EXPECT_EQ(old.tag(i), ebs_String(""));
    EXPECT_EQ(old.pos(i), ets_Float3DVec(float(i), 5, 1));
  }
  // The old form holds the graph directly; after reading it must be reachable through the
  // reference.
  EXPECT_TRUE(old.refGraphRefE.get()->is(egp_SPATIAL_GRAPH_ID));
  ebs_StringList tags;
  tags.add("a");
  tags.add("b");
  tags.add("c");
  kernel_testing::ByteOutStream tagText(esm_IO_ASCII);
  // writeBlock supplies the block without the label readData checks for, so the label is added by
  // hand in the stream below.
  tags.writeBlock(tagText);
  erf_LocalFeatureSet tagged = kernel_testing::readText<erf_LocalFeatureSet>(
      oldForm("1.01", vecs, " tag list = " + tagText.bytes()));
  EXPECT_EQ(tagged.tag(2), ebs_String("c"));
  // Fewer positions (or tags) than features: a parse error, nothing changed.
  std::string before = text(set);
  // Reads into the set that still holds the "left" entry rather than into a new one, so the last
  // comparison can show that a failed read changed nothing.
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream in(oldForm("1.00", two, ""));
              set.read(in);
            }).find("3 features but 2 positions"),
            std::string::npos);
  // Leaves two tags for three features, the tag counterpart of the short positions above.
  tags.remove(ebs_String("c"));
  kernel_testing::ByteOutStream shortTags(esm_IO_ASCII);
  tags.writeBlock(shortTags);
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream in(
                  oldForm("1.01", vecs, " tag list = " + shortTags.bytes()));
              set.read(in);
            }).find("parse error"),
            std::string::npos);
  EXPECT_EQ(text(set), before);
}

class SlantDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { erf_init(); }
  // Initialised when the fixture is constructed, which is before SetUp runs, so voteImage cannot
  // count on erf_init having been called by this fixture.
  eim_IntImage imageE = voteImage();
};

// A detector with one feature a score, 4 x 4 patches.
erf_SlantDetector detector(const std::vector<float>& scoresA,
                           const std::vector<float>& anglesA) {
  erf_SlantDetector out;
  out.patchWidthE = out.patchHeightE = 4;
  // Scores and angles are filled independently, so a test can pass fewer angles than features to
  // provoke the error.
  for (float s : scoresA) out.featureArrE.add(valueSet(s));
  for (float a : anglesA) out.angleArrE.add(a);
  return out;
}

TEST_F(SlantDetectorTest, AnglesConfidenceAndMirrorCodes) {
  const double pi = 3.141592653589793;
  // Features 1 and 2 share the top score 0.75, so the angle must come from index 1: 0.2 and not
  // 0.3.
  erf_SlantDetector three = detector({0.25f, 0.75f, 0.75f}, {0.1f, 0.2f, 0.3f});
  // Starts at a value none of the checks expect, so a confidence that was never written would be
  // noticed.
  float confidence = -9.0f;
  // The lower index wins a tie; confidence is max minus mean.
  EXPECT_EQ(three.slantAngle(imageE, 0, 0, 1.0f, 0, &confidence), 0.2f);
  // The mean is 1.75 / 3, about 0.583, which leaves a confidence of about 0.167.
  EXPECT_NEAR(confidence, 0.75f - (0.25f + 0.75f + 0.75f) / 3, 1e-6);
  // The confidence pointer may be null; the angle is the same.
  EXPECT_EQ(three.slantAngle(imageE, 0, 0, 1.0f, 0, nullptr), 0.2f);
  // Code 1 negates the angle, 2 reflects it to pi - a or, for a negative one, -pi - a, and 4 gives
  // pi/2 - a. Code 3 combines 1 and 2. Results are wrapped by a full turn: -2.0 under code 4 gives
  // about 3.571, which exceeds pi and becomes about -2.712.
  struct Case {
    float angle;
    uint32 mirror;
    double mapped;
  } cases[] = {
      {0.3f, 1, -0.3},
      {0.3f, 2, pi - double(0.3f)},
      {-0.3f, 2, -pi + double(0.3f)},
      {0.3f, 4, pi / 2 - double(0.3f)},
      {-2.0f, 4, pi / 2 + 2.0 - 2 * pi},
      {0.3f, 3, -pi + double(0.3f)},  // negated, then reflected
  };
  for (const Case& c : cases) {
    // With a single feature its angle is chosen whatever the score, so the result shows the mirror
    // mapping alone.
    erf_SlantDetector one = detector({0.5f}, {c.angle});
    EXPECT_FLOAT_EQ(one.slantAngle(imageE, 0, 0, 1.0f, c.mirror, nullptr),
                    float(c.mapped))
        << c.angle << " " << c.mirror;
  }
  // Outside the image: the mapped 0 with confidence 0.
  EXPECT_EQ(three.slantAngle(imageE, -1, 0, 1.0f, 0, &confidence), 0.0f);
  EXPECT_EQ(confidence, 0.0f);
  // The fallback angle goes through the mapping too: code 2 turns 0 into pi.
  EXPECT_FLOAT_EQ(three.slantAngle(imageE, -1, 0, 1.0f, 2, nullptr), float(pi));
  // The patch must end strictly inside: right edge 8 = width is refused.
  EXPECT_EQ(three.slantAngle(imageE, 4, 0, 1.0f, 0, &confidence), 0.0f);
  EXPECT_EQ(confidence, 0.0f);
  // One column further left the patch ends at 3 + 4 = 7, which is inside, so a real angle comes
  // back.
  EXPECT_NE(three.slantAngle(imageE, 3, 0, 1.0f, 0, &confidence), 0.0f);
  // No features: the mapped 0; fewer angles than features: an error.
  EXPECT_FLOAT_EQ(detector({}, {}).slantAngle(imageE, 0, 0, 1.0f, 2, &confidence),
                  float(pi));
  EXPECT_EQ(confidence, 0.0f);
  // Two features share one angle here, so the feature and angle counts disagree.
  EXPECT_NE(errorText([&] {
              detector({0.5f, 0.5f}, {0.1f}).slantAngle(imageE, 0, 0, 1.0f, 0,
                                                        nullptr);
            }),
            "no error");
}

TEST_F(SlantDetectorTest, InterfaceAndStoredForm) {
  erf_SlantDetector slant = detector({0.5f, -0.5f}, {0.1f, 0.2f});
  // Tags, thresholds and reference ids are filled so that the round trip below covers them with
  // contents.
  slant.tagArrE.add("up");
  slant.tagArrE.add("down");
  slant.thrArrE = kernel_testing::make<ebs_FloatArr>({1, 2});
  slant.refIdArrE = kernel_testing::make<ebs_IntArr>({1, 2});
  const std::string unsupported =
      "ert_Error float erf_SlantDetector::activity( const eim_IntImage& "
      "imageA, int32 xA, int32 yA, float scaleA ) const:\nFunction is not "
      "supported";
  EXPECT_EQ(errorText([&] { slant.activity(imageE, 0, 0, 1.0f); }), unsupported);
  EXPECT_EQ(errorText([&] { slant.activity(imageE, 1.0f); }), unsupported);
  // The overload with a fifth argument must fail as well, but its message is not fixed here.
  EXPECT_NE(errorText([&] { slant.activity(imageE, 0, 0, 1.0f, 0); }), "no error");
  // The detector counts as a feature without counting as a scan feature, which fits its refusal to
  // compute an activity.
  EXPECT_FALSE(slant.is(erf_SCAN_FEATURE_ID));
  EXPECT_TRUE(slant.is(erf_FEATURE_ID));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    erf_SlantDetector back = kernel_testing::roundTrip(slant, kind);
    EXPECT_EQ(text(back, kind), text(slant, kind));
    // 0.5 beats -0.5, so the first angle is expected; this shows the detector read back still
    // works and does not merely print the same.
    EXPECT_EQ(back.slantAngle(imageE, 0, 0, 1.0f, 0, nullptr), 0.1f);
  }
  slant.free();
  // Neither term can hide the other unless the width were negative, so 0 means both were reset.
  // The next two checks fix that free() keeps the features and angles.
  EXPECT_EQ(slant.patchWidthE + slant.refIdArrE.size(), 0);
  EXPECT_EQ(slant.featureArrE.size(), 2);
  EXPECT_EQ(slant.angleArrE.size(), 2);
}

}  // namespace
