/*
 * Checks the tracker module against a fake tracker that hands out preset records and notes which
 * setter was called last and with what. The tests cover the path from in() through repeated out()
 * calls, the commands with their flags and errors, the stored forms with the shared data, and the
 * track records themselves. Each test starts from the fixture's fresh carrier and module.
 */
#include "Kernel/common/src/detector_interfaces/TrackerModule.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/testing/FakeDetectors.h"
#include "Kernel/common/src/processing_modules/Types.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Supplies a carrier with a small image and a module whose tracker reports three faces. One
// confidence is negative, so the tests meet both ready and not ready tracks.
class TrackerModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e26_init();
    eim_ByteImage image;
    image.size(32, 24);
    carrier.set(epi_MAIN_BYTE_IMAGE, image);
    // A track id already in the input, there to show that outputs replace it while the caller's
    // carrier keeps it.
    carrier.set(epi_TRACK_ID, ebs_IntObj(99));
    carrier.ready(true);
    e26_FakeTracker tracker;
    // Each call gives a track id, a confidence and the x position of the graph's first node.
    tracker.with(4, 0.6f, 10).with(5, -0.2f, 20).with(6, 0.1f, 30);
    module.trackerE = tracker;
  }
  // Looks at the tracker held by the module, since that is the one in() drives; the local one in
  // SetUp() is gone by then.
  const e26_FakeTracker& fake() const {
    return static_cast<const e26_FakeTracker&>(*module.trackerE.get());
  }

  epi_CommonDCR carrier;
  vde_TrackerModule module;
};

TEST_F(TrackerModuleTest, HandsOutOneTrackPerOut) {
  module.in(carrier);
  EXPECT_EQ(fake().lastTimeE, -1.0);  // no acquisition time
  // From (c + 1) / 2: 0.6 gives 0.8, -0.2 gives 0.4 and 0.1 gives 0.55.
  const float confidences[] = {0.8f, 0.4f, 0.55f};
  const int32 ids[] = {4, 5, 6};
  epi_CommonDCR first;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    epi_CommonDCR out = module.out();
    EXPECT_FLOAT_EQ(out.confidence(), confidences[k]);
    // The middle track has confidence -0.2, so it is handed out but not ready.
    EXPECT_EQ(out.ready(), k != 1);
    EXPECT_EQ(static_cast<const ebs_IntObj&>(out.object(epi_TRACK_ID)).valueE,
              ids[k]);
    const egp_SpatialGraph& g = out.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    EXPECT_EQ(g.position(0).xE, 10.0f * (k + 1));
    EXPECT_TRUE(out.spatialGraph(epi_TOOLKIT_GRAPH) == g);
    const ets_FloatRect box = static_cast<const ets_FloatRect&>(
        out.object(epi_TOOLKIT_BOUNDING_BOX));
    // Twice the box centre: the centre lies 1 to the right of the first node, at 11, 21 and 31.
    EXPECT_FLOAT_EQ(box.vecMinE.xE + box.vecMaxE.xE, 2 * (10.0f * (k + 1) + 1));
    EXPECT_EQ(static_cast<const ebs_FloatArr&>(out.object(epi_POSE_INFO)).size(),
              3);
    EXPECT_TRUE(out.contains(epi_MAIN_BYTE_IMAGE));
    // Kept to check after the loop that later outputs did not write into it.
    if (k == 0) first = out;
  }
  // The fourth call finds the three tracks used up.
  epi_CommonDCR done = module.out();
  EXPECT_FALSE(done.ready());
  EXPECT_EQ(done.confidence(), 0);
  // Neither the caller's carrier nor the first output was overwritten.
  EXPECT_EQ(static_cast<const ebs_IntObj&>(carrier.object(epi_TRACK_ID)).valueE,
            99);
  EXPECT_EQ(static_cast<const ebs_IntObj&>(first.object(epi_TRACK_ID)).valueE, 4);
  EXPECT_EQ(first.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(0).xE, 10.0f);

  carrier.acquisitionTime(2.5);
  module.in(carrier);
  EXPECT_EQ(fake().lastTimeE, 2.5);
  EXPECT_EQ(fake().resetsE, 0);  // the module never resets the tracker
}

// Walks through commands without a flag, with the flag off and on, with bad values, and with no
// usable tracker.
TEST_F(TrackerModuleTest, Commands) {
  // Refers to the object inside the module, so it shows what each command set as long as trackerE
  // is not replaced.
  auto& tracker = static_cast<e26_FakeTracker&>(*module.trackerE.get());
  // Reversed on purpose: the upper end 40 is raised to 80.
  const float range[] = {80, 40};
  module.execute("set range", range);
  EXPECT_EQ(tracker.lastSetterE, "scale");
  EXPECT_EQ(tracker.secondE, 80);
  const float maxObjects = 3;
  EXPECT_TRUE(module.executes("set max objects"));
  module.execute("set max objects", &maxObjects);
  EXPECT_EQ(tracker.lastSetterE, "max tracks");

  const float smooth = 0.5f;
  // With the flag off, executes() and execute() must agree that the command does not exist.
  EXPECT_FALSE(module.executes("set smoothness"));
  EXPECT_NE(errorText([&] { module.execute("set smoothness", &smooth); })
                .find("no function matches command 'set smoothness'"),
            std::string::npos);
  module.allowSmoothnessChangeE = true;
  module.execute("set smoothness", &smooth);
  EXPECT_EQ(tracker.firstE, 0.5f);

  const int32 valid[] = {0, 0, 10, 10}, bad[] = {10, 10, 9, 20};
  // Even a valid region is refused as an unknown command until its flag is set.
  EXPECT_NE(errorText([&] { module.execute("set region", valid); })
                .find("no function matches command"),
            std::string::npos);
  module.allowRegionChangeE = true;
  // xMin 10 is above xMax 9, so the region is rejected although its y values are in order.
  EXPECT_EQ(errorText([&] { module.execute("set region", bad); }),
            "ert_Error const void* vde_TrackerModule::execute( const "
            "ebs_String& commandA, const void* argPtrA ):\nInvalid scan "
            "region: xMin = 10, yMin = 10, xMax = 9, yMax = 20");
  module.execute("set region", valid);
  EXPECT_EQ(tracker.lastSetterE, "region");
  module.allowRollChangeE = true;
  const float roll = 30;
  module.execute("set roll", &roll);
  // The angle 30 arrives as start -30 and width 60, not as end points -30 and 30.
  EXPECT_EQ(tracker.firstE, -30);
  EXPECT_EQ(tracker.secondE, 60);

  // Missing or wrong trackers fail in commands as in in().
  vde_TrackerModule empty;
  EXPECT_EQ(errorText([&] { empty.execute("set max objects", &maxObjects); }),
            "ert_Error const void* vde_TrackerModule::execute( const "
            "ebs_String& commandA, const void* argPtrA ):\ndetector is "
            "missing");
  // An object of another class can be attached without complaint; the error comes with the first
  // use.
  empty.trackerE = ebs_IntObj(1);
  EXPECT_EQ(errorText([&] { empty.execute("set range", range); }),
            "ert_Error const void* vde_TrackerModule::execute( const "
            "ebs_String& commandA, const void* argPtrA ):\nincorrect tracker "
            "attached (ebs_IntObj); must be vde_Tracker");
  // The same fault reached through in() names inProcess() in its text instead of execute().
  EXPECT_NE(errorText([&] { empty.in(carrier); })
                .find("void vde_TrackerModule::inProcess() const:\nincorrect "
                      "tracker attached (ebs_IntObj)"),
            std::string::npos);
}

TEST_F(TrackerModuleTest, StoredFormsAndSharedData) {
  module.sharedDataE = ebs_IntObj(7);
  module.allowQualityChangeE = true;
  module.boxParamE.scaleE = 3;
  // Setting sharedDataE directly registers nothing, so update() has to be called by hand.
  module.update();
  EXPECT_EQ(fake().sharedCountE, 1);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vde_TrackerModule back = roundTrip(module, kind);
    EXPECT_TRUE(back.allowQualityChangeE);
    EXPECT_EQ(back.boxParamE.scaleE, 3);
    EXPECT_FALSE(back.sharedDataE.empty());
    // Read, then update(): registered once.
    EXPECT_EQ(static_cast<const e26_FakeTracker&>(*back.trackerE.get())
                  .sharedCountE,
              1);
  }
  // Copying registers the shared data with the copied tracker, whose count is again 1 and not 2.
  vde_TrackerModule copy(module);
  EXPECT_EQ(static_cast<const e26_FakeTracker&>(*copy.trackerE.get()).sharedCountE,
            1);

  // Text without the shared data keeps the reference.
  std::string form = text(module);
  const size_t at = form.find("shared data");
  // Cuts from the label through its line end (the + 1), so no blank line is left in the text.
  form.erase(at, form.find('\n', at) + 1 - at);
  vde_TrackerModule kept;
  kept.sharedDataE = ebs_IntObj(3);
  kernel_testing::ByteInStream in(form);
  kept.read(in);
  EXPECT_EQ(static_cast<const ebs_IntObj&>(*kept.sharedDataE.get()).valueE, 3);
}

TEST_F(TrackerModuleTest, TrackRecords) {
  vde_TrackInfoArr two = fake().recordsE;
  // Shrinks the list to its first two records and keeps their contents, as the checks on record 1
  // need.
  two.size(2, true);
  const vde_TrackInfoArr back = readText<vde_TrackInfoArr>(text(two));
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back[1].idE, 5);
  EXPECT_FLOAT_EQ(back[1].confE, -0.2f);
  EXPECT_TRUE(back[1].graphE == two[1].graphE);
  // An empty list is stored as a count of 0 and must read back as empty.
  EXPECT_EQ(readText<vde_TrackInfoArr>(text(vde_TrackInfoArr())).size(), 0);
  vde_TrackInfoArr three = fake().recordsE;
  vde_TrackInfoArr one;
  one.add(two[0]);
  // Assigning a shorter list must shrink the target from three records to one.
  three = one;
  EXPECT_EQ(three.size(), 1);
  // A lone record is not made by class id.
  EXPECT_EQ(errorText([&] {
              kernel_testing::ByteInStream in(text(two[0]));
              ebs_ObjectPtr p;
              p.load(in);
            }),
            "ert_Error ebs_Object* vde_create( uint32 classIdA ): creation of "
            "class 'vde_TrackInfo' is disabled or not implemented");
  // The base setters do nothing.
  class Bare : public vde_Tracker {
   public:
    void reset() const override {}
    int32 process(const eim_Image&, double, vde_TrackInfoArr&) const override {
      return 0;
    }
  } bare;
  // Bare overrides just the two pure virtual methods, so these calls reach the base setters; false
  // means the setting was not applied.
  EXPECT_FALSE(bare.setSmoothness(1));
  EXPECT_FALSE(bare.setRegion(ets_IntRect(0, 0, 1, 1)));
  EXPECT_FALSE(bare.setMaxTracks(2));
}

}  // namespace
