/*
 * Checks the track interface together with the class table its error messages and type checks draw
 * on. ConfTrack supplies a confidence and nothing else, so ranking can be tested while the other
 * operations still reach the base and throw. Error cases compare the whole text that errorText
 * returns, which makes the exact wording of a message part of the contract. Tests that need the
 * registry call vtr_init themselves and do not rely on an earlier test having done so.
 */
#include "Kernel/common/src/Tracker/Track.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(Tracker, vtr_classModuleG);

namespace {

using kernel_testing::errorText;

// A track that knows only its confidence; everything else is the base's.
class ConfTrack : public vtr_Track {
 public:
  explicit ConfTrack(float confA = 0, int32 tagA = 0)
      : confE(confA), tagE(tagA) {}
  float confidence() const override { return confE; }
  float confE;
  int32 tagE;  // tells equal confidences apart
};

TEST(TrackerTableTest, RefusalsNameTheRowOrTheId) {
  vtr_init();
  EXPECT_EQ(vtr_numberOfClasses(), 17);
  // A class id is 0x429000 plus the row, so row 8 is asked for as 0x429008. These rows have a name
  // in the table but no creator, and the message must carry that name. The delete matters only if
  // a creation succeeds after all.
  for (uint32 row : {8u, 0u, 1u, 2u, 4u, 9u, 12u}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(errorText([&] { delete vtr_create(0x429000 + row); }),
              std::string("ert_Error ebs_Object* vtr_create( uint32 classIdA ): "
                          "creation of class '") +
                  vtr_classIdArrG[row].nameE +
                  "' is disabled or not implemented");
  }
  EXPECT_STREQ(vtr_classIdArrG[8].nameE, "vtr_Corrector");
  // 0x429011 is row 17, one past the last of the 17 rows (0 to 16). There is no name to report, so
  // the message gives the id in decimal, 4362257.
  EXPECT_EQ(errorText([] { delete vtr_create(0x429011); }),
            "ert_Error ebs_Object* vtr_create( uint32 classIdA ): cannot create "
            "class of type number '4362257' class is not registred");
  std::unique_ptr<ebs_Object> range(vtr_create(0x42900B));
  EXPECT_STREQ(range->pid().nameE, "vtr_Range");
  EXPECT_EQ(range->pid().idE, 0x42900Bu);
}

TEST(TrackerTableTest, InitRegistersOnceAfterTheLibrariesBelow) {
  // Registration lasts as long as the process, and other tests here call vtr_init. The null checks
  // before the first call therefore hold only in a process where nothing has run yet.
  base::testing::ExpectInFreshProcess([] {
    EXPECT_EQ(vtr_classIdArrG[5].libE, nullptr);
    EXPECT_EQ(vfr_classIdArrG[1].libE, nullptr);
    vtr_init();
    const ebs_LibId* lib = vtr_classIdArrG[5].libE;
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(vfr_classIdArrG[1].libE, nullptr);
    // Neither a second vtr_init nor a direct call of the registration may replace the library
    // pointer stored the first time.
    vtr_init();
    vtr_classRegistryInit();
    EXPECT_EQ(vtr_classIdArrG[5].libE, lib);
  });
}

TEST(TrackTest, EveryOperationATrackMustSupplyNamesTheCallersClass) {
  vtr_init();
  ConfTrack track;
  const eim_ByteImage image;
  const egp_SpatialGraph graph;
  // ConfTrack does not override pid(), so its errors carry the interface's name.
  const std::string tail = ":\nfunction is not implemented in vtr_Track";
  struct Case {
    std::string signature;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"const egp_SpatialGraph& vtr_Track::graph() const", [&] { track.graph(); }},
      {"float vtr_Track::timestamp() const", [&] { track.timestamp(); }},
      {"int32 vtr_Track::trackId() const", [&] { track.trackId(); }},
      {"vde_TrackInfo vtr_Track::trackInfo() const", [&] { track.trackInfo(); }},
      {"void vtr_Track::quality( float qualityA )", [&] { track.quality(1); }},
      {"void vtr_Track::smoothness( float smoothnessA )",
       [&] { track.smoothness(1); }},
      {"void vtr_Track::timestamp( float timeA )", [&] { track.timestamp(1.0f); }},
      {"void vtr_Track::init( vde_Detector* detectorPtrA, const eim_Image& "
       "imageA, const egp_SpatialGraph& graphA, float confidenceA, double "
       "timeA, int32 idA )",
       [&] { track.init(nullptr, image, graph, 1, 0, 3); }},
      {"void vtr_Track::initDormant( vde_Detector* detectorPtrA, const "
       "eim_Image& imageA, const egp_SpatialGraph& graphA, float confidenceA, "
       "double timeA, int32 idA )",
       [&] { track.initDormant(nullptr, image, graph, 1, 0, 3); }},
      {"float vtr_Track::process( const eim_Image& imageA, double timeA )",
       [&] { track.process(image, 0); }},
      {"void vtr_Track::inject( const eim_Image& imageA, const "
       "egp_SpatialGraph& graphA, float confidenceA, double timeA )",
       [&] { track.inject(image, graph, 1, 0); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorText(c.call), "ert_Error " + c.signature + tail);
  }
  // ConfTrack answers confidence(), so the base version can be reached only through a plain
  // vtr_Track.
  const vtr_Track bare;
  EXPECT_EQ(errorText([&] { bare.confidence(); }),
            "ert_Error float vtr_Track::confidence() const" + tail);
  // A derived class is named, not the interface.
  class Named : public ConfTrack {
   public:
    const ebs_ClassId& pid() const override {
      return ebs_classOf<vtr_STD_TRACK_ID>();
    }
  };
  EXPECT_EQ(errorText([] { Named().trackId(); }),
            "ert_Error int32 vtr_Track::trackId() const:\nfunction is not "
            "implemented in vtr_StdTrack");
  // The hooks do nothing.
  track.registerShared(graph);
  track.clearShared(graph);
}

TEST(TrackTest, ConvertingAssignmentAndComparison) {
  vtr_init();
  ConfTrack a(1);
  const ConfTrack b(2);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == egp_SpatialGraph());
  ebs_Object& asObject = a;
  EXPECT_EQ(errorText([&] { asObject = egp_SpatialGraph(); }),
            "ert_Error ebs_Object& vtr_Track::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'egp_SpatialGraph&' into "
            "'vtr_Track&'");
  // The call goes through ebs_Object to the assignment from a vtr_Track, which ConfTrack does not
  // override, so confE stays 1 although b holds 2.
  asObject = b;  // nothing to copy
  EXPECT_EQ(a.confE, 1);
  EXPECT_TRUE(b > a);
  EXPECT_FALSE(a > ConfTrack(1));
}

TEST(TrackTest, DescendingSortIsStableAndChecksItsRange) {
  ert_TmplList<ConfTrack> tracks;
  int32 tag = 0;
  // The tags number the tracks as added: 0.5 is 0, 0.9 is 1, the second 0.5 is 2 and -1 is 3.
  // Sorted, 0.9 leads and the two 0.5 keep their order, giving 1, 0, 2, 3.
  for (float c : {0.5f, 0.9f, 0.5f, -1.0f}) tracks.add(ConfTrack(c, tag++));
  ebs_bubbleSortDescend(tracks, 0, tracks.size() - 1);
  std::vector<int32> order;
  for (int32 i = 0; i < tracks.size(); ++i) order.push_back(tracks[i].tagE);
  EXPECT_EQ(order, (std::vector<int32>{1, 0, 2, 3}));

  // Both indices are inclusive, and the list has four elements. The ranges fail by a negative
  // start, by a start behind the end, and by an end equal to the size.
  for (auto range : {std::pair<int32, int32>{-1, 2}, {2, 1}, {0, 4}}) {
    EXPECT_EQ(errorText([&] {
                ebs_bubbleSortDescend(tracks, range.first, range.second);
              }),
              "ert_RangeError void ebs_bubbleSortDescend( ert_TmplList<Type>& "
              "listA, int32 index1A, int32 index2A ): index invalid or out of "
              "range");
  }
  ebs_bubbleSortDescend(tracks, 3, 3);  // one element: nothing to do
  EXPECT_EQ(tracks[3].tagE, 3);
}

}  // namespace
