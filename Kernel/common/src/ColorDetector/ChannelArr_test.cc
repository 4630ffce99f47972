/*
 * Drives the channel array and the default methods of its feature base with fake features that log
 * their turns, mirrors and evaluations. The array tests add features, call init to build the
 * active list for a roll range, then run 8 x 8 patches through it: quickEvaluate and associate
 * write the selection, and assocEvaluate reads it. A recorder takes the detector's place as
 * receiver. The remaining tests cover storing, copying, refused input, and the errors and
 * forwarding of the base class.
 */
#include "Kernel/common/src/ColorDetector/ChannelArr.h"

#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/ColorDetector/Image3C.h"
#include "Kernel/common/src/ColorDetector/testing/FakeFeatures.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// What the detector would be fed: (feature tag, status, index) per call.
class Recorder : public vcf_FeedReceiver {
 public:
  // Mutable because feed is const; a row is appended per call, so the rows keep the order of
  // feeding.
  mutable std::vector<std::vector<int>> fedE;
  void feed(const vcf_Patch&, const vcf_Opinion& opinionA, const vcf_Specs&,
            int32 indexA) const override {
    fedE.push_back({static_cast<int>(opinionA.confidenceE), opinionA.statusE,
                    indexA});
  }
};

class ChannelArrTest : public ::testing::Test {
 protected:
  void SetUp() override { e15_init(); }

  // The cast is to a reference, so an active feature of another class throws std::bad_cast instead
  // of giving null.
  static const e15_FakeFeature& fake(const vcf_ChannelArr& arrA, int32 iA) {
    return dynamic_cast<const e15_FakeFeature&>(arrA.active(iA));
  }
  // (turns, mirrors) applied to each active feature.
  static std::vector<std::pair<std::vector<float>, size_t>> history(
      const vcf_ChannelArr& arrA) {
    // Angles of turns are kept in order, mirrors are reduced to their count.
    std::vector<std::pair<std::vector<float>, size_t>> out;
    for (int32 i = 0; i < arrA.activeCount(); ++i) {
      out.emplace_back(fake(arrA, i).rollsE, fake(arrA, i).mirrorsE.size());
    }
    return out;
  }
  // An 8 x 8 patch whose luminance is valueA, or a ramp when rampA.
  struct PatchOf {
    // getPatch leaves the patch pointing into the tables of buf, so buf has to live as long as
    // patch.
    vcf_Image3C image;
    vcf_Patch patch;
    vcf_PatchBuf buf;
    PatchOf(uint8 valueA, bool rampA) {
      image.size(8, 8);
      for (int32 i = 0; i < 64; ++i) {
        // Sets the first byte of a pixel, the one read as luminance. A ramp from 50 runs to 113; a
        // start above 192 would wrap past 255 before the last of the 64 pixels.
        image.dataE[3 * i] = static_cast<uint8>(rampA ? valueA + i : valueA);
      }
      image.getPatch(patch, buf);
    }
  };
};

TEST_F(ChannelArrTest, InitTurnsAndMirrorsForTheRollRange) {
  vcf_ChannelArr arr;
  arr.add(e15_FakeFeature(1, e15_specs(0, 0, 0, 20)));
  // The interval is [-45, 45]. The pose covers rolls -20 to 20 and meets it; the copy turned by 90
  // covers 70 to 110 and does not.
  arr.init(-45, 90, 8, 8);
  EXPECT_EQ(arr.activeCount(), 1);
  // Same address: an unturned active feature is the stored object itself, not a copy.
  EXPECT_EQ(&arr.active(0), &arr.featureList().object(0));

  arr.init(-180, 360, 8, 8);
  using H = std::vector<std::pair<std::vector<float>, size_t>>;
  // The third entry is {180}, not {90, 90}: a turned feature gets a single roll call on an
  // unturned copy.
  EXPECT_EQ(history(arr), (H{{{}, 0}, {{90}, 0}, {{180}, 0}, {{270}, 0}}));
  EXPECT_EQ(fake(arr, 1).specs().rollE, 90);

  vcf_ChannelArr turned;
  turned.add(e15_FakeFeature(2, e15_specs(0, 30, 0, 20)));
  turned.init(-180, 360, 8, 8);
  // A pan of 30 doubles the list: the four turns of the feature, then its mirror and the three
  // turns of that mirror.
  EXPECT_EQ(history(turned), (H{{{}, 0},
                                {{90}, 0},
                                {{180}, 0},
                                {{270}, 0},
                                {{}, 1},
                                {{90}, 1},
                                {{180}, 1},
                                {{270}, 1}}));
  EXPECT_EQ(fake(turned, 4).specs().panE, -30);
  EXPECT_EQ(turned.colorFormat(), vcf_YUV0);
  // The stored feature itself is never turned.
  EXPECT_TRUE(dynamic_cast<const e15_FakeFeature&>(turned.featureList().object(0))
                  .rollsE.empty());

  // A range of 1 or less counts as 1: [9.5, 10.5] meets [8, 12], where a
  // range of 0 would give no overlap.
  vcf_ChannelArr narrow;
  narrow.add(e15_FakeFeature(3, e15_specs(0, 0, 10, 2)));
  narrow.init(9.5f, 0, 8, 8);
  EXPECT_EQ(narrow.activeCount(), 1);
  EXPECT_EQ(vcf_ChannelArr().colorFormat(), vcf_YRGB);

  e15_FakeFeature wide(4, e15_specs(0, 0, 0, 20));
  wide.widthE = 9;
  // Eight pixels wide is the size of the feature already in arr, so a width of 9 breaks the rule
  // that sizes match the first one.
  arr.add(wide);
  EXPECT_EQ(errorText([&] { arr.init(-45, 90, 8, 8); }),
            "ert_Error void vcf_ChannelArr::init( float rollStartA, float "
            "rollRangeA, int32 patchWidthA, int32 patchHeightA ) "
            "const:\ninconsistent feature patch size");
  // After the failed init the array is left without active features, not with part of a list.
  EXPECT_EQ(arr.activeCount(), 0);
}

TEST_F(ChannelArrTest, QuickEvaluationSelectsAndFlatPatchesKeepTheSelection) {
  vcf_ChannelArr arr;
  for (int32 tag : {1, 2, 3}) {
    e15_FakeFeature feature(tag, e15_specs(0, 0, 0, 20));
    // The thresholds are 40, 80 and 120, so a mean of 81.5 passes the first two features.
    feature.thresholdE = 40.0f * tag;  // mean luminance needed
    arr.add(feature);
  }
  arr.init(-45, 90, 8, 8);
  const PatchOf ramp(50, true);  // mean 81.5
  EXPECT_EQ(arr.quickEvaluate(ramp.patch, 1.0f), 2);
  EXPECT_EQ(std::vector<int32>(arr.selection().arrPtrE,
                               arr.selection().arrPtrE + arr.selectionCount()),
            (std::vector<int32>{0, 1}));
  // A luminance of 200 would pass all three thresholds, so the 0 below comes from the variance
  // test: 0 is at most 0. The selection of two from the ramp survives.
  const PatchOf flat(200, false);
  EXPECT_EQ(arr.quickEvaluate(flat.patch, 0.0f), 0);
  EXPECT_EQ(arr.selectionCount(), 2);
  // A variance threshold above the ramp's rejects it as flat too.
  EXPECT_EQ(arr.quickEvaluate(ramp.patch, 1e6f), 0);

  Recorder all, selected;
  arr.evaluate(ramp.patch, all);
  // A rejected feature is fed too: tag 3 arrives with status -1.
  EXPECT_EQ(all.fedE, (std::vector<std::vector<int>>{
                          {1, 0, 0}, {2, 0, 1}, {3, -1, 2}}));
  arr.assocEvaluate(ramp.patch, selected);
  EXPECT_EQ(selected.fedE,
            (std::vector<std::vector<int>>{{1, 0, 0}, {2, 0, 1}}));

  arr.clippedStages(2);
  // Two stages clipped leave three, so the fake counts five.
  EXPECT_EQ(fake(arr, 2).activeStages(), 3);
}

TEST_F(ChannelArrTest, AssociationByPose) {
  vcf_ChannelArr pre, main;
  pre.add(e15_FakeFeature(1, e15_specs(0, 0, 0, 20)));
  pre.init(-180, 360, 8, 8);  // four rolls: 0, 90, 180, -90
  main.add(e15_FakeFeature(2, e15_specs(0, 0, 10, 5)));
  main.add(e15_FakeFeature(3, e15_specs(0, 0, 45, 5)));
  main.init(-180, 360, 8, 8);
  // Indices 0 to 3 are feature 2 and its turns, 4 to 7 feature 3 and its turns; the expected
  // selection below relies on this order.
  ASSERT_EQ(main.activeCount(), 8);
  const PatchOf ramp(50, true);
  pre.quickEvaluate(ramp.patch, 1.0f);  // every roll of the pre feature
  ASSERT_EQ(pre.selectionCount(), 4);
  main.associate(pre);
  // Rolls 10, 100 and -80 lie within 20 of a pre roll; -170 lies 350 from
  // 180 (roll differences are not wrapped); 45 and its turns lie 45 away.
  EXPECT_EQ(std::vector<int32>(main.selection().arrPtrE,
                               main.selection().arrPtrE + main.selectionCount()),
            (std::vector<int32>{0, 1, 3}));
}

TEST_F(ChannelArrTest, StoredFormCopiesAndChecks) {
  vcf_ChannelArr arr;
  arr.add(e15_FakeFeature(7, e15_specs(0, 30, 0, 20)));
  // Fills the active list, so the zero counts below show that neither the stream nor a copy
  // carries it.
  arr.init(-180, 360, 8, 8);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcf_ChannelArr back = roundTrip(arr, kind);
    EXPECT_EQ(back.featureList().size(), 1);
    EXPECT_EQ(back.activeCount(), 0);
    EXPECT_EQ(back.patchWidth(), 8);
  }
  const vcf_ChannelArr copy(arr);
  EXPECT_EQ(copy.activeCount(), 0);
  EXPECT_EQ(copy.patchHeight(), 8);
  EXPECT_EQ(vcf_ChannelArr().patchWidth(), 0);

  const std::string empty = text(vcf_ChannelArr());
  // Keeps what is written ahead of the list, so that the text of a bad list can be spliced in
  // behind a valid start.
  const std::string prefix = empty.substr(0, empty.find("ebs_ObjectList"));
  ebs_ObjectList number, hole;
  number.add(ebs_IntObj(4));
  // Adds an element without an object.
  hole.add();
  const std::pair<std::string, std::string> refused[] = {
      {text(number), "invalid feature (ebs_IntObj); must inherit vcf_Feature"},
      {text(hole), "missing feature"},
  };
  for (const auto& c : refused) {
    // Starts with one feature. The read throws before the assignment is reached, so that feature
    // must still be there afterwards.
    vcf_ChannelArr target(arr);
    const std::string error = errorText(
        [&] { target = readText<vcf_ChannelArr>(prefix + c.first + "\n"); });
    EXPECT_NE(error.find(c.second), std::string::npos) << error;
    EXPECT_EQ(target.featureList().size(), 1);
  }
}

}  // namespace

namespace {

TEST(FeatureTest, DefaultsFailOrForward) {
  e15_init();
  e15_FakeFeature feature(1, e15_specs(0, 0, 0, 20));
  // 2 * 2.7 = 5.4, floored to a stride of 5.
  feature.specsE.transDevE = 2.7f;
  EXPECT_EQ(feature.stride(), 5);
  // The casts to the base reach overloads that a declaration of the same name in the fake would
  // hide; the calls stay virtual, so the messages name the fake class.
  const std::string refusals[][2] = {
      {kernel_testing::errorText([&] { feature.atoms(); }),
       "ert_Error virtual int32 vcf_Feature::atoms() const:\nfunction is not "
       "available in e15_FakeFeature"},
      {kernel_testing::errorText([&] { feature.fpr(2); }),
       "ert_Error virtual float vcf_Feature::fpr( int32 stagesA ) "
       "const:\nfunction is not available in e15_FakeFeature"},
      {kernel_testing::errorText([&] { static_cast<vcf_Feature&>(feature).specs(vcf_Specs()); }),
       "ert_Error virtual void vcf_Feature::specs( const vcf_Specs& specsA "
       "):\ncannot set specs in e15_FakeFeature"},
      {kernel_testing::errorText([&] { static_cast<vcf_Feature&>(feature).resetActiveStages(); }),
       "ert_Error virtual void vcf_Feature::resetActiveStages():\nFunction is "
       "not available in e15_FakeFeature"},
      {kernel_testing::errorText([&] { feature.checkIntegrity(); }),
       "ert_Error virtual void vcf_Feature::checkIntegrity() const:\nFunction "
       "is not available in e15_FakeFeature"},
  };
  for (const auto& c : refusals) EXPECT_EQ(c[0], c[1]);

  // The shorter evaluation forms reach the full one.
  vcf_Image3C image;
  image.size(8, 8);
  for (int32 i = 0; i < 64; ++i) image.dataE[3 * i] = 60;
  vcf_Patch patch;
  vcf_PatchBuf buf;
  image.getPatch(patch, buf);
  // The mean luminance is 60: a threshold of 61 rejects with -1, while 60 below accepts, as
  // equality passes.
  feature.thresholdE = 61;
  EXPECT_EQ(feature.evaluate(patch), -1);
  EXPECT_EQ(feature.evaluate(patch, 0.5f), -1);
  vcf_Opinion opinion;
  feature.thresholdE = 60;
  EXPECT_EQ(feature.evaluate(patch, 0.5f, opinion), 0);
  EXPECT_EQ(opinion.confidenceE, 1.0f);
  // Three calls through the shorter forms, three full evaluations: none is skipped or run twice.
  EXPECT_EQ(feature.evaluationsE, 3);
}

}  // namespace
