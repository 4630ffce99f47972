/*
 * Tests the cue list, the mirrored model and the creator base that holds a cue model, along with
 * the eye distance and node id mirroring functions. Because vfv_CueModelFvc is abstract, a small
 * creator class is registered in its own module to exercise it. e08_init runs before each test and
 * sets up the vfv classes before that module. Small helpers build cues from spin, levels, score
 * and k, so the expected sizes can be worked out by hand as |spin| * levels.
 */
#include "Kernel/common/src/FeatureVector/CueModel.h"

#include <string>
#include <vector>

#include "Kernel/common/src/FaceRecognition/DirectFeatureVectorCreator.h"
#include "Kernel/common/src/FeatureVector/CueModelFvc.h"
#include "Kernel/common/src/FeatureVector/Functions.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "gtest/gtest.h"

// A creator over a cue model, in a table of its own: its vector is the
// model's vector size in zeros.
#define E08_CLASS_LIST(CLASS, ROW) \
  CLASS(e08_ZERO_FVC_ID, e08_ZeroFvc, vfv_CueModelFvc)
// Has to precede the class, whose frame takes e08_ZERO_FVC_ID as a template argument. The same
// list goes to the definition macro after the class, so a new class needs a single new row.
EBS_DECLARE_CLASS_MODULE(e08, 8 << 12, E08_CLASS_LIST);

class e08_ZeroFvc
    : public vfr_CreatorFrame<e08_ZeroFvc, e08_ZERO_FVC_ID, vfv_CueModelFvc> {
 public:
  // The one piece of state: assignment, storage and process all work from this reference. While it
  // is empty, cueModel() returns null and the vector gets length 0.
  ebs_ObjectRef cueModelE;

  e08_ZeroFvc() {}
  e08_ZeroFvc(const e08_ZeroFvc& creatorA) : ert_RefCounter(), vfr_CreatorFrame() {
    // The bases are default-constructed rather than copied, so the typed assignment is what
    // carries the model over.
    operator=(creatorA);
  }
  using vfr_CreatorFrame::operator=;
  // Overrides the base's typed assignment, which would otherwise return without copying the model.
  // Going through ebs_Object leaves the class check to run time.
  vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA) override {
    static_cast<ebs_Object&>(*this) = creatorA;
    return *this;
  }
  virtual e08_ZeroFvc& operator=(const e08_ZeroFvc& creatorA) {
    cueModelE = creatorA.cueModelE;
    return *this;
  }
  const vfv_CueModel* cueModel() const override {
    // Null for an empty reference and also for one that holds something other than a cue model.
    return dynamic_cast<const vfv_CueModel*>(cueModelE.get());
  }
  void cueModel(const vfv_CueModel& modelA) override { cueModelE = modelA; }
  float process(const eim_Image&, const egp_SpatialGraph&, ets_FloatVec& vecA) const override {
    vecA.size(cueModel() != nullptr ? cueModel()->vecSize() : 0, false);
    vecA.init(0.0f);
    return 1.0f;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const { return cueModelE.write(outA); }
  // The comma expression performs the read for its effect and then returns the stream passed in.
  esm_InStream& readData(esm_InStream& inA) { return cueModelE.read(inA), inA; }
};

EBS_DEFINE_CLASS_MODULE(e08, E08_CLASS_LIST);

// SetUp calls this before every test in the same process, so both steps have to tolerate being
// repeated.
void e08_init() {
  vfv_init();
  e08_classRegistryInit();
}

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class CueModels : public ::testing::Test {
 protected:
  void SetUp() override { e08_init(); }
};

// The resulting cue contributes |spinA| * levelsA values: cueOf(8, 5) gives 40 and cueOf(-4, 3)
// gives 12.
vfv_CueInfo cueOf(int32 spinA, int32 levelsA, float scoreA = 0.0f, float kA = 0.0f) {
  vfv_CueInfo info;
  info.spinE = spinA;
  info.levelsE = levelsA;
  info.scoreE = scoreA;
  info.kE = kA;
  return info;
}

vfv_CueInfoList listOf(std::initializer_list<vfv_CueInfo> cuesA) {
  vfv_CueInfoList list;
  for (const vfv_CueInfo& cue : cuesA) list.listE.add(cue);
  return list;
}

// Reads the scores in list order through the public accessor, so a comparison also checks the
// order after sorting.
std::vector<float> scores(const vfv_CueInfoList& listA) {
  std::vector<float> s;
  for (int32 i = 0; i < listA.size(); ++i) s.push_back(listA.cueInfo(i).scoreE);
  return s;
}

TEST_F(CueModels, ListSizesScoresAndSpatialGraphs) {
  const vfv_CueInfoList empty;
  EXPECT_EQ(empty.size(), 0);
  EXPECT_EQ(empty.vecSize(), 0);
  EXPECT_EQ(empty.averageScore(), 0.0f);
  EXPECT_EQ(empty.spatialGraph().numberOfNodes(), 0);
  EXPECT_EQ(empty.symmetricSpatialGraph().numberOfNodes(), 0);

  vfv_CueInfoList list = listOf({cueOf(8, 5, 0.2f, 0.5f), cueOf(-4, 3, 0.9f, 1.0f),
                                 cueOf(2, 2, 0.5f, 0.75f)});
  EXPECT_EQ(list.vecSize(0), 40);
  EXPECT_EQ(list.vecSize(1), 12);
  // 8 * 5 + 4 * 3 + 2 * 2 = 56; the negative spin counts by its size.
  EXPECT_EQ(list.vecSize(), 56);
  EXPECT_FLOAT_EQ(list.averageScore(), (0.2f + 0.9f + 0.5f) / 3);
  const egp_SpatialGraph band = list.spatialGraph(0.5f, 1.0f);
  ASSERT_EQ(band.numberOfNodes(), 2);  // k 0.5 and 0.75, not 1.0
  EXPECT_EQ(band.spatialNode(0).idE, -1);

  list.sortByScore(ebs_DESCEND);
  EXPECT_EQ(scores(list), (std::vector<float>{0.9f, 0.5f, 0.2f}));
  list.sortByScore(ebs_ASCEND);
  EXPECT_EQ(scores(list), (std::vector<float>{0.2f, 0.5f, 0.9f}));

  // Indices outside the list, empty elements and elements of another class.
  EXPECT_NE(errorText([&] { list.cueInfo(3); }).find("ert_RangeError"), std::string::npos);
  EXPECT_NE(errorText([&] { list.vecSize(-1); }).find("index -1 is outside the list of 3"),
            std::string::npos);
  // Index 3 was out of range a moment ago. It now exists, so the same call gets past the index
  // check and fails on the element's class instead.
  list.listE.add(ets_Float3DVecArr());
  EXPECT_EQ(errorText([&] { list.cueInfo(3); }),
            "ert_Error ebs_Object& vfv_CueInfo::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ets_Float3DVecArr&' into 'vfv_CueInfo&'");
}

TEST_F(CueModels, SymmetricModelMirrorsEveryOtherCue) {
  vfv_CueInfo base = cueOf(6, 2);
  base.positionE = ets_Float3DVec(7, 2, 1);
  base.angleE = 20.0f;
  vfv_SymCueModel sym;
  sym.baseModelE = listOf({base});
  sym.xCenterE = 5.0f;
  ASSERT_EQ(sym.size(), 2);
  const vfv_CueInfo c0 = sym.cueInfo(0), c1 = sym.cueInfo(1);
  EXPECT_EQ(text(c0), text(base));
  // Mirrored at the x center: 2 * 5 - 7 = 3, with y and z kept.
  EXPECT_EQ(c1.positionE.xE, 3.0f);
  EXPECT_EQ(c1.positionE.yE, 2.0f);
  EXPECT_EQ(c1.positionE.zE, 1.0f);
  EXPECT_EQ(c1.angleE, -20.0f);
  EXPECT_EQ(c1.spinE, -6);
  // The symmetric spatial graph mirrors at x = 0 whatever the x center.
  const egp_SpatialGraph pairs = sym.baseModelE.get() != nullptr
                                     ? dynamic_cast<const vfv_CueModel&>(*sym.baseModelE.get())
                                           .symmetricSpatialGraph()
                                     : egp_SpatialGraph();
  ASSERT_EQ(pairs.numberOfNodes(), 2);
  EXPECT_EQ(pairs.position(0).xE, 7.0f);
  EXPECT_EQ(pairs.position(1).xE, -7.0f);
  EXPECT_EQ(pairs.position(1).yE, 2.0f);
  EXPECT_EQ(pairs.spatialNode(1).idE, -1);

  vfv_SymCueModel doubled;
  doubled.baseModelE = listOf({cueOf(8, 5), cueOf(-4, 3)});
  EXPECT_EQ(doubled.size(), 4);
  // Twice the base total of 40 + 12. The per-cue sizes below come in equal pairs, as indices 2j
  // and 2j + 1 share base cue j.
  EXPECT_EQ(doubled.vecSize(), 104);
  EXPECT_EQ(doubled.vecSize(0), 40);
  EXPECT_EQ(doubled.vecSize(1), 40);
  EXPECT_EQ(doubled.vecSize(2), 12);
  EXPECT_EQ(doubled.vecSize(3), 12);
  EXPECT_EQ(doubled.spatialGraph().numberOfNodes(), 4);
  EXPECT_NE(errorText([&] { doubled.cueInfo(4); }).find("ert_RangeError"), std::string::npos);
  EXPECT_NE(errorText([&] { doubled.vecSize(-2); }).find("ert_RangeError"), std::string::npos);

  vfv_SymCueModel baseless;
  EXPECT_EQ(errorText([&] { baseless.size(); }),
            "ert_Error int32 vfv_SymCueModel::size() const:\nthe base model is empty, not "
            "a vfv_CueModel");
  // A reference that is filled, but with something other than a cue model. The message then names
  // the class held instead of saying "empty".
  baseless.baseModelE = vfv_Gabor();
  EXPECT_NE(errorText([&] { baseless.cueInfo(0); }).find("the base model is vfv_Gabor"),
            std::string::npos);
}

TEST_F(CueModels, StoredForms) {
  const vfv_CueInfoList list = listOf({cueOf(8, 5, 0.25f), cueOf(-4, 3)});
  const std::string stored = text(list);
  // 42 characters cover the header line and the start of the list, 21 each with the line break
  // counted in the first.
  EXPECT_EQ(stored.substr(0, 42), "vfv_CueInfoList 1.00\nlist = ebs_ObjectList");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfv_CueInfoList back = roundTrip(list, kind);
    // Both kinds are compared as text, so a binary round trip must reproduce the same text form.
    EXPECT_EQ(text(back), stored);
    EXPECT_EQ(back.vecSize(), 52);
  }
  vfv_SymCueModel sym;
  sym.baseModelE = list;
  sym.xCenterE = 2.5f;
  const std::string symText = text(sym);
  EXPECT_NE(symText.find("vfv_SymCueModel 1.00\nbase model = ebs_ObjectRef to vfv_CueInfoList"),
            std::string::npos);
  EXPECT_NE(symText.find("\nx center = 2.5\n"), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(sym, kind)), symText);
  }
  // The labels are required, and a failed read keeps the target.
  vfv_CueInfoList target = listOf({cueOf(1, 1)});
  std::string unlabelled = stored;
  // The replacement has the same length, so the label is the sole difference from a valid text.
  unlabelled.replace(unlabelled.find("list ="), 6, "lust =");
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream in(unlabelled, esm_IO_ASCII);
              target.read(in);
            }),
            "no error");
  // The stored list has two cues, so a size of 1 means the target still holds its own.
  EXPECT_EQ(target.size(), 1);
}

TEST_F(CueModels, CreatorBaseHoldsAModel) {
  e08_ZeroFvc creator;
  EXPECT_EQ(creator.cueModel(), nullptr);
  // The list is a temporary that is gone after this statement, so the checks below pass only if
  // the creator holds its own copy.
  creator.cueModel(listOf({cueOf(8, 5), cueOf(-4, 3)}));
  ASSERT_NE(creator.cueModel(), nullptr);
  EXPECT_EQ(creator.cueModel()->vecSize(), 52);
  EXPECT_EQ(creator.blockSize(), -1);
  ets_FloatVec vec;
  // This creator ignores image and graph, so empty ones will do; the length of 52 comes from the
  // model alone.
  EXPECT_EQ(creator.process(eim_ByteImage(), egp_SpatialGraph(), vec), 1.0f);
  EXPECT_EQ(vec.size(), 52);
  const e08_ZeroFvc back = roundTrip(creator, esm_IO_BINARY);
  ASSERT_NE(back.cueModel(), nullptr);
  EXPECT_EQ(back.cueModel()->size(), 2);
  // Every typed assignment goes through the converting one.
  e08_ZeroFvc target;
  // The casts select the overload taking vfv_CueModelFvc. It is virtual, so the override in
  // e08_ZeroFvc runs and the model arrives in target.
  static_cast<vfv_CueModelFvc&>(target) = static_cast<const vfv_CueModelFvc&>(creator);
  EXPECT_EQ(target.cueModel()->size(), 2);
  vfv_SymCueModel notACreator;
  EXPECT_NE(errorText([&] { static_cast<ebs_Object&>(target) = notACreator; })
                .find("cannot convert class 'vfv_SymCueModel&' into 'e08_ZeroFvc&'"),
            std::string::npos);
  EXPECT_FALSE(creator == vfv_SymCueModel());
  // Equality does not look at the model held: a creator of a different class compares equal, while
  // a cue model does not.
  EXPECT_TRUE(creator == vfr_DirectFeatureVectorCreator());
}

TEST_F(CueModels, EyeDistanceAndMirroredNodeIds) {
  egp_SpatialGraph g;
  g.numberOfNodes(3);
  g.spatialNode(0).idE = 1;
  g.position(0) = ets_Float3DVec(10, 0, 0);
  g.spatialNode(1).idE = 5;
  g.spatialNode(2).idE = 0;
  g.position(2) = ets_Float3DVec(-20, 0, 0);
  // The nodes with ids 1 and 0 lie at x 10 and -20, hence 30; the node with id 5 plays no part.
  EXPECT_EQ(vfv_eyeDistance3D(g), 30.0f);
  g.spatialNode(0).idE = 2;
  // With id 1 gone from the graph one eye is missing, and -1 reports that.
  EXPECT_EQ(vfv_eyeDistance3D(g), -1.0f);

  ebs_IntAssoc registry;
  registry.add("LeftEye", 3);
  registry.add("RightEye", 4);
  registry.add("Nose", 7);
  egp_SpatialGraph face;
  face.numberOfNodes(3);
  const int32 ids[] = {3, 4, 7};
  for (int32 i = 0; i < 3; ++i) face.spatialNode(i).idE = ids[i];
  // The rotation about y is 20 degrees here, and mirroring the ids must turn the pose as well, to
  // -20.
  face.principalMatE = vde_poseMat(ets_Float3DVec(5, 20, -10), vde_EulerConvention(0));
  vfv_mirrorNodeIds(face, registry);
  // Left and right names that differ only in that word trade ids, so 3 and 4 swap while "Nose" has
  // no partner and keeps 7.
  EXPECT_EQ(face.spatialNode(0).idE, 4);
  EXPECT_EQ(face.spatialNode(1).idE, 3);
  EXPECT_EQ(face.spatialNode(2).idE, 7);
  const ets_Float3DVec pose = vde_poseVec(face.principalMatE, vde_EulerConvention(0));
  EXPECT_NEAR(pose.yE, -20.0f, 1e-3);

  ebs_IntAssoc lonely;
  lonely.add("LeftEye", 3);
  // Without a "RightEye" entry the left id has no partner, so the ids stay as the previous call
  // left them.
  vfv_mirrorNodeIds(face, lonely);
  EXPECT_EQ(face.spatialNode(0).idE, 4);
  EXPECT_EQ(face.spatialNode(1).idE, 3);

  // Two Left names of one id whose partners differ would be a mismatch, but
  // the association holds each id once: such a registry cannot be built.
  ebs_IntAssoc clash;
  clash.add("LeftEye", 1);
  EXPECT_NE(errorText([&] { clash.add("LeftEyeCorner", 1); }), "no error");
  const std::string sig =
      "ert_Error void vfv_mirrorNodeIds( egp_SpatialGraph& graphA, const ebs_IntAssoc& "
      "registryA ) const:\n";
  ebs_IntAssoc marked;
  // A registry name that contains "####" is refused, and the message is compared to the letter.
  marked.add("Left####", 1);
  EXPECT_EQ(errorText([&] { vfv_mirrorNodeIds(face, marked); }),
            sig + "partial string '####' is used as indentifyer in node registry");
}

}  // namespace
