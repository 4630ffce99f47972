/*
 * Checks the creator interfaces and the concatenating creator with small creators whose output can
 * be worked out by hand. The counting creator supplies vectors and confidences for joining,
 * mapping, storing and refusing; the two template creators drive the call operator of
 * vcv_CueCreator, one to a finished template and one to its error. The fixture registers the
 * classes before each test and shares one image and one graph, which the counting creator ignores.
 */
#include "Kernel/common/src/SdkPlugins/FeatureVectorCreator.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/SdkPlugins/FvcCatArr.h"
#include "Kernel/common/src/SdkPlugins/SdkCueRelator.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "gtest/gtest.h"

// Test creators in a table of their own: a feature-vector creator of a
// fixed length whose values count up from a start, with a fixed
// confidence; a template creator of float templates holding the score; and
// one that names a class that is no template.
#define E09_CLASS_LIST(CLASS, ROW)                                   \
  CLASS(e09_COUNTING_FVC_ID, e09_CountingFvc, vcv_FeatureVectorCreator) \
  CLASS(e09_SCORE_CUE_CREATOR_ID, e09_ScoreCueCreator, vcv_CueCreator)  \
  CLASS(e09_WRONG_CUE_CREATOR_ID, e09_WrongCueCreator, e09_ScoreCueCreator)
// The classes get an id range of their own, starting at 9 << 12, which is 36864.
EBS_DECLARE_CLASS_MODULE(e09, 9 << 12, E09_CLASS_LIST);

class e09_CountingFvc
    : public ebs_Stored<e09_CountingFvc, e09_COUNTING_FVC_ID,
                        vcv_FeatureVectorCreator> {
 public:
  int32 lengthE = 0;
  float startE = 0.0f;
  float confidenceE = 1.0f;

  e09_CountingFvc() {}
  e09_CountingFvc(int32 lengthA, float startA, float confidenceA)
      : lengthE(lengthA), startE(startA), confidenceE(confidenceA) {}
  using ebs_Stored::operator=;
  // Forwards to the ebs_Object assignment. Without this override an assignment through the base
  // type would end in the base's own operator, which copies nothing.
  vcv_FeatureVectorCreator& operator=(const vcv_FeatureVectorCreator& creatorA) override {
    operator=(static_cast<const ebs_Object&>(creatorA));
    return *this;
  }
  using vcv_FeatureVectorCreator::process;
  float process(const eim_Image&, const egp_SpatialGraph&,
                ets_FloatVec& vecA) const override {
    vecA.size(lengthE, false);
    // The values depend on the fields alone: length 3 and start 10 give 10, 11, 12.
    for (int32 i = 0; i < lengthE; ++i) vecA.arrPtrE[i] = startE + float(i);
    return confidenceE;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const {
    esm_writeField(outA, "length", lengthE);
    esm_writeField(outA, "start", startE);
    return esm_writeField(outA, "confidence", confidenceE);
  }
  // The fields are read in the order in which writeData puts them out; the two methods must change
  // together.
  esm_InStream& readData(esm_InStream& inA) {
    esm_readField(inA, "length", lengthE);
    esm_readField(inA, "start", startE);
    return esm_readField(inA, "confidence", confidenceE);
  }
};

class e09_ScoreCueCreator
    : public ebs_Stored<e09_ScoreCueCreator, e09_SCORE_CUE_CREATOR_ID,
                        vcv_CueCreator> {
 public:
  using ebs_Stored::operator=;
  const ebs_ClassId& cuePid() const override {
    return ebs_classOf<evc_FLOAT_CUE_ID>();
  }
  const ebs_ClassId& preferredImagePid() const override {
    return ebs_classOf<eim_BYTE_IMAGE_ID>();
  }
  // An arbitrary value that the test finds again in the finished template.
  int32 cueFormatId() const override { return 7; }
  float process(const eim_Image& imageA, const egp_SpatialGraph&, float scoreA,
                evc_Cue& cueA) const override {
    auto& cue = dynamic_cast<evc_FloatCue&>(cueA);
    cue.formatIdE = cueFormatId();
    cue.vecE.size(1, false);
    // Score and image width are added so that one number shows that both arguments arrived: width
    // 40 and score 0.25 give 40.25.
    cue.vecE.arrPtrE[0] = scoreA + float(imageA.width());
    return scoreA;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

// Inherits a working process but names a vector class as its template class, so the call operator
// throws before process is reached.
class e09_WrongCueCreator
    : public ebs_Stored<e09_WrongCueCreator, e09_WRONG_CUE_CREATOR_ID,
                        e09_ScoreCueCreator> {
 public:
  using ebs_Stored::operator=;
  const ebs_ClassId& cuePid() const override {
    return ebs_classOf<ets_FLOAT_VEC_ID>();
  }
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

EBS_DEFINE_CLASS_MODULE(e09, E09_CLASS_LIST);

// SetUp runs this before each test, so calling it repeatedly in one process has to be harmless.
// The vcv module, which holds the base classes of the test creators, is set up before the test's
// own table.
void e09_init() {
  vcv_init();
  evc_init();
  ets_init();
  e09_classRegistryInit();
}

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class CreatorInterfaces : public ::testing::Test {
 protected:
  void SetUp() override { e09_init(); }
  eim_ByteImage image_;
  egp_SpatialGraph graph_;
};

// Copies the elements into a standard vector, so that a failed comparison prints both sides.
std::vector<float> values(const ets_FloatVec& vA) {
  return std::vector<float>(vA.arrPtrE, vA.arrPtrE + vA.size());
}

vcv_FvcCatArr catOf(std::initializer_list<e09_CountingFvc> creatorsA) {
  vcv_FvcCatArr cat;
  for (const e09_CountingFvc& creator : creatorsA) cat.arrE.add(creator);
  return cat;
}

// The lengths 3 and 5 differ on purpose: the expected confidence is the plain mean (0.8 + 0.4) / 2
// = 0.6, not a mean weighted by length.
TEST_F(CreatorInterfaces, ConcatenationJoinsInOrderAndAveragesConfidences) {
  const vcv_FvcCatArr cat =
      catOf({e09_CountingFvc(3, 10.0f, 0.8f), e09_CountingFvc(5, 20.0f, 0.4f)});
  ets_FloatVec vec;
  EXPECT_FLOAT_EQ(cat.process(image_, graph_, vec), 0.6f);
  EXPECT_EQ(values(vec), (std::vector<float>{10, 11, 12, 20, 21, 22, 23, 24}));
  // The vector-only form gives the same vector.
  EXPECT_EQ(values(cat.process(image_, graph_)), values(vec));

  // A map takes the joined vector: here the sum of the first and the last.
  ets_FloatMat mat(8, 1);
  // The matrix is cleared first, so only the two entries set below contribute. The joined vector
  // starts with 10 and ends with 24, and with the shift of 0.5 the mapped result is 10 + 24 + 0.5
  // = 34.5.
  mat.init(0.0f);
  mat.arrPtrE[0].arrPtrE[0] = 1.0f;
  mat.arrPtrE[0].arrPtrE[7] = 1.0f;
  ets_FloatVec shift;
  shift.size(1, false);
  shift.arrPtrE[0] = 0.5f;
  vcv_FvcCatArr mapped(cat);
  mapped.vecMapE = ets_FloatAlt(shift, mat);
  // The map changes the vector but not the confidence, which stays at 0.6.
  EXPECT_FLOAT_EQ(mapped.process(image_, graph_, vec), 0.6f);
  EXPECT_EQ(values(vec), (std::vector<float>{34.5f}));

  vcv_FvcCatArr empty;
  // The vector is filled with eight values beforehand, so the size of 0 below proves that a
  // concatenation without creators clears what the caller passed in.
  vec = cat.process(image_, graph_);
  EXPECT_EQ(empty.process(image_, graph_, vec), 0.0f);
  EXPECT_EQ(vec.size(), 0);
}

TEST_F(CreatorInterfaces, ConcatenationStoresAndRefusesWhatIsNoCreator) {
  vcv_FvcCatArr cat = catOf({e09_CountingFvc(2, 1.0f, 0.5f)});
  cat.vecMapE = ets_FloatAlt();
  // Both stream kinds are covered, because the text form looks for field labels while the binary
  // form reads the map unconditionally.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcv_FvcCatArr back = roundTrip(cat, kind);
    ASSERT_EQ(back.arrE.size(), 1);
    // The start value is a field of the concrete creator, so finding it again shows that the
    // element came back with its own class and contents.
    EXPECT_EQ(dynamic_cast<const e09_CountingFvc&>(back.arrE.object(0)).startE, 1.0f);
    EXPECT_TRUE(back.vecMapE.get()->is(ets_FLOAT_ALT_ID));
  }
  const std::string stored = text(cat);
  // Pins the exact spacing of the labels, since stored text has to keep this layout.
  EXPECT_NE(stored.find("vcv_FvcCatArr 1.00\narr =     ebs_ObjectArr"), std::string::npos);
  EXPECT_NE(stored.find("\nvec map = ebs_ObjectRef to "), std::string::npos);

  // Without the map line the map read before stays.
  const std::string noMap = stored.substr(0, stored.find("vec map ="));
  // The map is set before the read and the stored text is cut off before its label, so a map found
  // afterwards can only be the earlier one.
  vcv_FvcCatArr keeps;
  keeps.vecMapE = ets_FloatAlt();
  kernel_testing::ByteInStream in(noMap, esm_IO_ASCII);
  keeps.read(in);
  EXPECT_FALSE(keeps.vecMapE.empty());
  EXPECT_EQ(keeps.arrE.size(), 1);

  // A relator among the creators, or a map of another class, is refused
  // and the target keeps what it had.
  vcv_FvcCatArr withRelator = cat;
  // The relator goes in behind a valid creator, which is why the message names index 1. Writing
  // makes no consistency check, so the unsuitable object can be stored and is refused only on
  // reading.
  withRelator.arrE.add(vcv_SdkCueRelator());
  vcv_FvcCatArr target;
  EXPECT_EQ(errorText([&] {
              kernel_testing::ByteInStream bad(text(withRelator), esm_IO_ASCII);
              target.read(bad);
            }),
            "ert_Error void vcv_FvcCatArr::checkConsistency() const:\ninvalid fvc "
            "object 'vcv_SdkCueRelator' in arrE[ 1 ]\n");
  // The array read from the stream already held two elements when the check failed; none of them
  // may reach the target.
  EXPECT_EQ(target.arrE.size(), 0);
  vcv_FvcCatArr badMap = cat;
  badMap.vecMapE = vcv_SdkCueRelator();
  // This case goes through the binary form, so the refusal is covered for both stream kinds.
  EXPECT_EQ(errorText([&] { readText<vcv_FvcCatArr>(text(badMap, esm_IO_BINARY), esm_IO_BINARY); }),
            "ert_Error void vcv_FvcCatArr::checkConsistency() const:\ninvalid "
            "vecMapE 'vcv_SdkCueRelator'");
}

TEST_F(CreatorInterfaces, AssignmentComparisonAndTemplateCreation) {
  vcv_FvcCatArr cat;
  const e09_CountingFvc counting(4, 0.0f, 1.0f);
  // The cast selects the assignment from a general object. Both classes are feature-vector
  // creators, but a sibling class cannot be converted and the error names both.
  EXPECT_EQ(errorText([&] { cat = static_cast<const ebs_Object&>(counting); }),
            "ert_Error ebs_Object& vcv_FvcCatArr::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'e09_CountingFvc&' into "
            "'vcv_FvcCatArr&'");
  // Creators compare equal whatever their classes and settings.
  EXPECT_TRUE(cat == counting);
  // Both directions are tested because each operator looks only at the class of its right-hand
  // side.
  EXPECT_TRUE(counting == cat);
  EXPECT_FALSE(counting == vcv_SdkCueRelator());

  // The width of 40 enters the expected template value 40.25 below; the height plays no part.
  image_.size(40, 2);
  const e09_ScoreCueCreator creator;
  const ebs_ObjectRef made = creator(image_, graph_, 0.25f);
  ASSERT_TRUE(made.get()->is(evc_FLOAT_CUE_ID));
  const auto& cue = dynamic_cast<const evc_FloatCue&>(*made.get());
  EXPECT_EQ(cue.formatIdE, 7);
  EXPECT_EQ(values(cue.vecE), (std::vector<float>{40.25f}));
  EXPECT_TRUE(creator == e09_WrongCueCreator());
  // The message carries the name of the class that cuePid returned, not the name of the creator.
  EXPECT_EQ(errorText([&] { e09_WrongCueCreator()(image_, graph_, 1.0f); }),
            "ert_Error ebs_ObjectRef vcv_CueCreator::operator()( const "
            "eim_Image& imageA, const egp_SpatialGraph& graphA, float scoreA ) "
            "const:\n'ets_FloatVec' is no template class");
}

}  // namespace
