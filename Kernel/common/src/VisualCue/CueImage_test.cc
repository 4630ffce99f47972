/*
 * Tests cue images, the pointers that hold them, transforms and pre-cues, using the fake classes
 * of the e28_ helpers. The fixture sets up a fake image whose cue value depends on the position,
 * so that the expected values can be worked out by hand, and three points shared by the extraction
 * and comparison tests. Those tests tell the two argument orders apart by the fake's bias, which
 * appears only when the image's cue performs the comparison. The pointer tests check that a
 * refused class leaves the held object in place.
 */
#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CueArr.h"
#include "Kernel/common/src/VisualCue/Relator.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "Kernel/common/src/VisualCue/testing/Templates.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::text;

class CueImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e28_init();
    image.widthE = 40;
    image.heightE = 30;
    image.baseE = 100;
    // A cue's value is 100 + whole part of x + 10 * whole part of y, so the points read 121 (100 +
    // 1 + 20), 103 (100 + 3) and 110 (100 + 10). The fraction in 1.5 shows that coordinates are
    // truncated.
    for (auto p : {ets_Float2DVec(1.5f, 2.0f), ets_Float2DVec(3.0f, 0.0f),
                   ets_Float2DVec(0.0f, 1.0f)}) {
      points.add(p);
    }
  }
  // Copies the value out at once, as the cue is valid only until the next read.
  int32 valueAt(int32 iA) const {
    return dynamic_cast<const e28_FixedCue&>(image.cue(points.arrPtrE[iA].xE,
                                                       points.arrPtrE[iA].yE))
        .valueE;
  }
  e28_FakeCueImage image;
  ege_Cluster2D points;
};

// A collection that is no cue array.
class OtherCollection : public evc_CueCollection {
 public:
  // Neither member is reached: the class check refuses the collection first. pid() is not
  // overridden, so the expected message names the base class.
  int32 size() const override { return 0; }
  const evc_Cue& cue(int32) const override { throw ert_Error("empty"); }
};

TEST_F(CueImageTest, ExtractCuesCopiesTheCuesAtThePoints) {
  evc_CueArr out;
  // A leftover element shows that extracting at no points empties the array and does not merely
  // skip it.
  out.arrE.add(cue_testing::floatCue({1.0f}));
  image.extractCues(ege_Cluster2D(), out);
  EXPECT_EQ(out.size(), 0);
  EXPECT_EQ(image.readsE, 0);

  // The leftover is of another cue class, so the casts to e28_FixedCue below also prove that old
  // elements are replaced by objects of the image's class.
  out.arrE.add(cue_testing::floatCue({1.0f}));
  image.extractCues(points, out);
  ASSERT_EQ(out.size(), 3);
  // One read per point: the first cue, which also supplies the class, is not read twice.
  EXPECT_EQ(image.readsE, 3);
  for (int32 i = 0; i < 3; ++i) {
    const e28_FixedCue& c = dynamic_cast<const e28_FixedCue&>(out.cue(i));
    EXPECT_EQ(c.valueE, 100 + static_cast<int32>(points.arrPtrE[i].xE) +
                            10 * static_cast<int32>(points.arrPtrE[i].yE));
  }
  const evc_CueCollectionPtr made = image.extractCues(points);
  EXPECT_EQ(made->pid().idE, evc_CUE_ARR_ID);
  EXPECT_EQ(made->size(), 3);

  OtherCollection other;
  EXPECT_EQ(errorText([&] { image.extractCues(points, other); }),
            "ert_Error virtual evc_CueCollection& extractCues( const "
            "ege_Cluster2D& clusterA, evc_CueCollection& outCueCollectionA ) "
            "const: cannot store extracted cues into 'evc_CueCollection'");
}

TEST_F(CueImageTest, ThePositionFirstLetsTheImagesCueCompare) {
  const e28_FixedCue given(11, 121);  // the cue at (1.5, 2)
  // Equal values give 1; the image cue adds its bias of 0.5 when it performs the comparison, and
  // the given cue adds none.
  EXPECT_EQ(image.sim(1.5f, 2.0f, given), 1.5f);  // with the image cue's bias
  EXPECT_EQ(image.sim(given, 1.5f, 2.0f), 1.0f);
  ets_Float2DVec d;
  EXPECT_EQ(image.disp(1.5f, 2.0f, given, d), 1.5f);
  // The fake's displacement carries the value of the cue that performs the comparison, here 121
  // read from the image.
  EXPECT_EQ(d.xE, 121.0f);
  EXPECT_EQ(image.disp(given, 1.5f, 2.0f, d), 1.0f);

  evc_CueArr cues;
  for (int32 v : {121, 0, 110}) cues.arrE.add(e28_FixedCue(11, v));
  ebs_FloatArr sims;
  // Starts larger than the 3 points, so the size check below proves that the output is shrunk as
  // well.
  sims.size(9, false);
  image.simArr(points, cues, sims);
  ASSERT_EQ(sims.size(), 3);
  EXPECT_EQ(sims.arrPtrE[0], 1.5f);
  EXPECT_EQ(sims.arrPtrE[2], 1.5f);
  // Point 1 reads 103 against a given value of 0: 1 / (1 + 103) plus the bias of 0.5. Points 0 and
  // 2 match their cues exactly.
  EXPECT_EQ(sims.arrPtrE[1], 1.0f / 104.0f + 0.5f);
  image.simArr(cues, points, sims);
  EXPECT_EQ(sims.arrPtrE[0], 1.0f);
  ets_Float2DVecArr disps;
  image.dispArr(points, cues, sims, disps);
  ASSERT_EQ(disps.size(), 3);
  // With the point first the displacement is the image's 103; with the cue first it is the given
  // cue's 0.
  EXPECT_EQ(disps[1].xE, static_cast<float>(valueAt(1)));
  image.dispArr(cues, points, sims, disps);
  EXPECT_EQ(disps[1].xE, 0.0f);  // the given cue's displacement

  // Two cues for three points are refused in either argument order, and sims keeps its three
  // entries because the check precedes the resizing.
  evc_CueArr two;
  two.arrE.add(e28_FixedCue(11, 1));
  two.arrE.add(e28_FixedCue(11, 2));
  EXPECT_EQ(errorText([&] { image.simArr(points, two, sims); }).rfind("ert_RangeError", 0), 0u);
  EXPECT_EQ(errorText([&] { image.dispArr(two, points, sims, disps); }).rfind("ert_RangeError", 0),
            0u);
  EXPECT_EQ(sims.size(), 3);
  EXPECT_TRUE(image.cue(ebs_classId(evc_FLOAT_CUE_ID)));
  EXPECT_FALSE(image.cue(ebs_classId(evc_RELATOR_ID)));
}

TEST_F(CueImageTest, TransformsMakeCueImagesAndPointersCheckTheirClass) {
  e28_FakeTrafo trafo;
  trafo.offsetE = 7;
  eim_ByteImage grey;
  grey.size(12, 5);
  const evc_CueImagePtr made = trafo.cueImagePtr(grey);
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(made->width(), 12);
  EXPECT_EQ(made->height(), 5);
  // The returned pointer is the only holder of the new image.
  EXPECT_EQ(made->refCount(), 1);

  evc_CueImagePtr ptr(ebs_classId(e28_FAKE_CUE_IMAGE_ID));
  evc_CueImage* held = ptr.ptr();
  EXPECT_EQ(errorText([&] { ptr.create(ebs_classId(evc_FLOAT_CUE_ID)); }),
            "ert_Error evc_CueImagePtr& evc_CueImagePtr::create( const "
            "ebs_ClassId& classIdA ): classIdA 'evc_FloatCue' is not a cue image");
  ebs_ObjectPtr floatPtr;
  floatPtr.adopt(new evc_FloatCue());
  EXPECT_EQ(errorText([&] { ptr = floatPtr; }),
            "ert_Error evc_CueImagePtr& evc_CueImagePtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): cannot assign pointer to 'evc_FloatCue'");
  // Neither the refused create() nor the refused assignment replaced the object.
  EXPECT_EQ(ptr.ptr(), held);

  // Loading takes any cue-image class and keeps the pointer on refusal.
  kernel_testing::ByteInStream in(text(*made));
  ptr.load(in);
  EXPECT_EQ(ptr->width(), 12);
  // Taken anew, since a successful load may put another object behind the pointer.
  held = ptr.ptr();
  kernel_testing::ByteInStream notImage(text(evc_FloatCue()));
  EXPECT_NE(errorText([&] { ptr.load(notImage); }).find("is not a cue image"), std::string::npos);
  EXPECT_EQ(ptr.ptr(), held);

  evc_TrafoPtr trafoPtr;
  trafoPtr.create(ebs_classId(e28_FAKE_TRAFO_ID));
  EXPECT_FALSE(trafoPtr.isNull());
  EXPECT_NE(errorText([&] { trafoPtr.create(ebs_classId(evc_FLOAT_CUE_ID)); })
                .find("'evc_FloatCue' is not a transform"),
            std::string::npos);
  EXPECT_EQ(errorText([&] { trafoPtr = floatPtr; }),
            "ert_Error evc_TrafoPtr& evc_TrafoPtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): cannot assign pointer to 'evc_FloatCue'");
  // A null pointer has no class to refuse, so it is accepted and clears the target.
  trafoPtr = ebs_ObjectPtr();
  EXPECT_TRUE(trafoPtr.isNull());
  EXPECT_TRUE(trafo == static_cast<const evc_Trafo&>(trafo));
}

TEST_F(CueImageTest, PreCuesComeFromTheirCreator) {
  e28_FakePreCueCreator creator;
  eim_ByteImage grey;
  grey.size(8, 6);
  egp_SpatialGraph graph;
  // The named call and the call operator must give matching pre-cues for the same input.
  const ebs_ObjectRef a = creator.preCue(grey, graph, 4);
  const ebs_ObjectRef b = creator(grey, graph, 4);
  const e28_FakePreCue& pa = dynamic_cast<const e28_FakePreCue&>(*a.get());
  const e28_FakePreCue& pb = dynamic_cast<const e28_FakePreCue&>(*b.get());
  EXPECT_EQ(pa.id(), 4);
  EXPECT_EQ(pa.binarySize(), 48);
  EXPECT_EQ(pb.id(), pa.id());
  EXPECT_EQ(pb.width(), pa.width());
  EXPECT_FALSE(pa.hasGraph());
  egp_SpatialGraph out;
  EXPECT_EQ(errorText([&] { pa.getGraph(out); }),
            "ert_Error virtual void evc_PreCue::getGraph( egp_SpatialGraph& "
            "graphA ) const:\nFunction is not available in e28_FakePreCue");
  e28_FakePreCue target;
  // Assignment through the base class checks the class at run time: a relator is refused, while
  // another fake pre-cue is accepted and brings its id along.
  EXPECT_EQ(errorText([&] { target = static_cast<const ebs_Object&>(evc_Relator()); }),
            "ert_Error ebs_Object& evc_PreCue::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'evc_Relator&' into 'e28_FakePreCue&'");
  target = static_cast<const ebs_Object&>(pa);
  EXPECT_EQ(target.id(), 4);
  // Equality does not look at the contents: target has just taken id 4 and still equals a new
  // pre-cue.
  EXPECT_TRUE(target == e28_FakePreCue());
  EXPECT_TRUE(creator == e28_FakePreCueCreator());
}

}  // namespace
