/*
 * Checks the answers of the base cue and relator, creation of classes by id, template checksums,
 * the rebuilding of a cue from a flat template, and the similarity maps. The shared fixture runs
 * evc_init before each test, because creation and class lookup depend on registered classes.
 * Refusals are compared as whole strings, signature included, so rewording a message or a
 * signature text fails a test. Templates come either from words set by hand, with the check word
 * written last, or from exporting a compact cue.
 */
#include <memory>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "Kernel/common/src/VisualCue/Relator.h"
#include "Kernel/common/src/VisualCue/testing/Templates.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class CueTest : public ::testing::Test {
 protected:
  void SetUp() override { evc_init(); }
};

TEST_F(CueTest, CreatorMakesCreatableIdsAndNamesTheRowOfOthers) {
  std::unique_ptr<ebs_Object> made(evc_create(0x1500F));
  // The creator hands back a raw pointer that the caller must delete, hence the unique_ptr. The
  // cast checks the real class, not just that something was made.
  EXPECT_NE(dynamic_cast<evc_FloatCue*>(made.get()), nullptr);
  const std::string creator = "ert_Error ebs_Object* evc_create( uint32 classIdA ): ";
  struct Case {
    uint32 id;
    std::string text;
  };
  // The first three ids have a class name but refuse creation, so the text names the class.
  // 0x1501D is 0x15000 + 29, or 86045 in decimal, one past a run of 29 ids from 0x15000; it has no
  // name, so its number is printed.
  for (const Case& c : std::vector<Case>{
           {0x15001, "creation of class 'evc_Cue' is disabled or not implemented"},
           {0x15016, "creation of class 'evc_Clusterer' is disabled or not implemented"},
           {0x15000, "creation of class 'evc_NoClass' is disabled or not implemented"},
           {0x1501D, "cannot create class of type number '86045' class is not registred"}}) {
    EXPECT_EQ(errorText([&] { evc_create(c.id); }), creator + c.text);
  }
  EXPECT_EQ(evc_numberOfClasses(), 29);
  // Initialising again, or registering after init, changes nothing.
  evc_init();
  evc_classRegistryInit();
  // Both the name lookup and the parent relation must survive the repeated initialisation, not
  // just the class count.
  EXPECT_EQ(ebs_classId(evc_COMPACT_CUE_ID).nameE, std::string("evc_CompactCue"));
  EXPECT_TRUE(ebs_classId(evc_CUE_ARR_ID).is(evc_CUE_ID));
}

// A cue that overrides nothing answers with the base behaviour.
class BareCue : public evc_Cue {};

// Records the order in which a relator was asked.
class RecordingRelator : public evc_Relator {
 public:
  // Mutable because sim is const. Only addresses are kept, so they are meaningful while the
  // compared cues live.
  mutable const evc_Cue* first = nullptr;
  mutable const evc_Cue* second = nullptr;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override {
    first = &cue1A;
    second = &cue2A;
    return 0.25f;
  }
  using evc_Relator::sim;
};

TEST_F(CueTest, BaseCueAnswersNoneAndRefusesTheRest) {
  BareCue cue;
  BareCue other;
  // The plain getters answer with a "none" value, -1, 0 or a null trafo, while the calls further
  // down throw. Callers may therefore ask any cue for these without a guard.
  EXPECT_EQ(cue.formatId(), -1);
  EXPECT_EQ(cue.score(), -1.0f);
  EXPECT_EQ(cue.exportArrSize(), 0);
  EXPECT_TRUE(cue.createTrafo(3).isNull());
  uint32 words[4] = {};
  ets_Float2DVec shift;
  ets_FloatVec relation;
  // Shared by the direct call and by the relator call below, which must end in the same text.
  // BareCue has no class id of its own, so messages name evc_Cue.
  const std::string noSim =
      "cue 'evc_Cue' cannot compute similarity to 'evc_Cue'; function is not "
      "implemented";
  EXPECT_EQ(errorText([&] { cue.score(1.0f); }),
            "ert_Error void evc_Cue::score( float scoreA ):\nFunction is not "
            "available for evc_Cue.\n");
  EXPECT_EQ(errorText([&] { cue.exportArr(words, 4); }),
            "ert_NotImplementedError int32 evc_Cue::exportArr( uint32* arrA, "
            "int32 arrSizeA ) const:\nFunction is not implemented in 'evc_Cue'\n");
  EXPECT_EQ(errorText([&] { cue.importArr(words, 4); }),
            "ert_NotImplementedError int32 evc_Cue::importArr( const uint32* "
            "arrA, int32 arrSizeA ):\nFunction is not implemented in 'evc_Cue'\n");
  EXPECT_EQ(errorText([&] { cue.sim(other); }),
            "ert_NotImplementedError float evc_Cue::sim( const evc_Cue& cueA ) "
            "const: " + noSim);
  EXPECT_EQ(errorText([&] { cue.disp(other, shift); }),
            "ert_NotImplementedError float evc_Cue::disp( const evc_Cue& cueA, "
            "ets_Float2DVec& vecA ) const: cue 'evc_Cue' cannot compute "
            "disparity to 'evc_Cue'; function is not implemented");
  EXPECT_EQ(errorText([&] { cue.vec(other, relation); }),
            "ert_NotImplementedError void evc_Cue::vec( const evc_Cue& cueA, "
            "ets_FloatVec& vecA ) const: cue 'evc_Cue' cannot compute vector "
            "relation to 'evc_Cue'; function is not implemented");
  // The default relator passes the base refusal on.
  evc_Relator relator;
  // The signature in the text is that of evc_Cue::sim, which shows that the relator forwarded to
  // the first cue and did not refuse by itself.
  EXPECT_EQ(errorText([&] { relator.sim(cue, other); }),
            "ert_NotImplementedError float evc_Cue::sim( const evc_Cue& cueA ) "
            "const: " + noSim);

  RecordingRelator recording;
  // Passing a relator reverses the direction: the cue asks the relator, with itself as first
  // argument and the other cue as second. Comparing addresses also shows that no copies were
  // passed.
  EXPECT_EQ(cue.sim(other, recording), 0.25f);
  EXPECT_EQ(recording.first, &cue);
  EXPECT_EQ(recording.second, &other);
}

TEST_F(CueTest, CuePtrCreatesCuesOnlyAndKeepsItsCueOnRefusal) {
  evc_CuePtr ptr;
  ptr.create(ebs_classId(evc_FLOAT_CUE_ID));
  ASSERT_FALSE(ptr.isNull());
  evc_Cue* held = ptr.ptr();
  EXPECT_EQ(held->pid().idE, evc_FLOAT_CUE_ID);
  // A count of 1 means the pointer is the sole owner of the cue it created.
  EXPECT_EQ(held->refCount(), 1);
  EXPECT_EQ(errorText([&] { ptr.create(ebs_classId(evc_RELATOR_ID)); }),
            "ert_Error evc_CuePtr& evc_CuePtr::create( const ebs_ClassId& "
            "classIdA ): classIdA 'evc_Relator' is not a cue");
  // The refused create must not have released or replaced the old cue; the class has to be tested
  // before the pointer changes.
  EXPECT_EQ(ptr.ptr(), held);
}

TEST_F(CueTest, DefaultRelatorAsksTheCueAndAcceptsAnyCue) {
  const evc_FloatCue a = cue_testing::floatCue({0.6f, 0.8f});
  const evc_FloatCue b = cue_testing::floatCue({0.8f, 0.6f});
  evc_Relator relator;
  EXPECT_EQ(relator.sim(a, b), a.sim(b));
  for (uint32 id : {evc_CUE_ID, evc_COMPACT_CUE_ID, evc_CUE_ARR_ID}) {
    EXPECT_TRUE(relator.cue1(ebs_classId(id)));
    EXPECT_TRUE(relator.cue2(ebs_classId(id)));
  }
  // The cast gives both elements the type uint32, without which the braced list has no single
  // element type.
  for (uint32 id : {static_cast<uint32>(evc_RELATOR_ID), ebs_classId("ebs_Object").idE}) {
    EXPECT_FALSE(relator.cue1(ebs_classId(id)));
    EXPECT_FALSE(relator.cue2(ebs_classId(id)));
  }
  EXPECT_EQ(relator.clustererPtr(), nullptr);
  EXPECT_EQ(relator.cueFormatId(), -1);
  EXPECT_FALSE(relator.simIsThreadSafe());
  EXPECT_FALSE(relator.needsParent());
}

// A template of wordsA words whose check word is the last.
std::vector<uint32> sealedTemplate(size_t wordsA) {
  std::vector<uint32> t(wordsA, 0);
  // Word 0 holds the size in bytes, so 128 words give 512.
  t[0] = static_cast<uint32>(wordsA * 4);
  t[1] = evc_COMPACT_CUE_ID;
  t[2] = 77;
  // Sealed last, because the check word depends on the words written above.
  cue_testing::seal(t, wordsA - 1);
  return t;
}

TEST_F(CueTest, RelatorConsistencyReportsSizeBeforeSum) {
  evc_Relator relator;
  ebs_String report = "kept";
  std::vector<uint32> sound = sealedTemplate(128);  // 512 bytes
  EXPECT_TRUE(relator.isConsistent(sound.data(), &report));
  // A passing check leaves the report untouched, so callers must go by the return value and not by
  // the text.
  EXPECT_EQ(std::string(report.cStr()), "kept");
  // 0 means nothing is wrong and 10 is the failure code. The optional second argument is a size in
  // bytes.
  EXPECT_EQ(relator.repair(sound.data()), 0);
  EXPECT_EQ(relator.repair(sound.data(), 512), 0);
  // A caller's size smaller than the template's is not enough space.
  EXPECT_EQ(relator.repair(sound.data(), 508), 10);

  // 511 is one byte under the size accepted above; 131076 is 128 KiB plus one word.
  for (uint32 w0 : {511u, 131076u}) {
    // The buffer has 32770 words, more than either size claims, so reading the claimed words would
    // stay in bounds. The sum of these words is wrong too, yet the size is what gets reported,
    // which fixes the order of the two tests.
    std::vector<uint32> odd(131076 / 4 + 1, 0);
    odd[0] = w0;
    EXPECT_FALSE(relator.isConsistent(odd.data(), &report));
    EXPECT_EQ(std::string(report.cStr()),
              "Suspect corruption: Template header contains incorrect size "
              "value.\n");
  }
  std::vector<uint32> broken = sound;
  // One flipped bit outside the size word alters the sum but leaves the size valid, so the
  // checksum test is the one reached.
  broken[5] ^= 1;
  const std::vector<uint32> before = broken;
  EXPECT_FALSE(relator.isConsistent(broken.data(), &report));
  EXPECT_EQ(std::string(report.cStr()), "Suspect corruption: Checksum test failed\n");
  EXPECT_EQ(relator.repair(broken.data()), 10);
  EXPECT_EQ(relator.repair(broken.data(), 512), 10);
  // A failed repair must leave the template exactly as it was.
  EXPECT_EQ(broken, before);
  EXPECT_FALSE(relator.isConsistent(nullptr, nullptr));
  EXPECT_FALSE(relator.isConsistent(nullptr, &report));
  EXPECT_EQ(std::string(report.cStr()), "Template pointer is NULL\n");
  EXPECT_EQ(relator.repair(nullptr), 10);
}

TEST_F(CueTest, ConsistencyNeedsTheSumOfTheWordsTheSizeClaims) {
  // Zero words after the template: a flipped size bit reads them, not
  // memory past the buffer.
  std::vector<uint32> t(0x10000, 0);
  t[0] = 12;
  t[1] = 0x15010;
  // The words must add up to 0xFFFFFFFF: 12 + 0x15010 is 0x1501C, and adding its complement sets
  // all bits. The size of 12 bytes covers just these three words.
  t[2] = ~(12u + 0x15010u);
  EXPECT_TRUE(evc_consistent(t.data()));
  EXPECT_TRUE(evc_consistent(t.data(), 3));
  for (int word = 0; word < 3; ++word) {
    for (int bit = 0; bit < 32; ++bit) {
      std::vector<uint32> flipped = t;
      // Flipping bit k shifts the word by 2^k, which cannot vanish modulo 2^32. In the size word
      // it can also change how many words are summed, for example 12 to 8 drops the check word.
      flipped[word] ^= 1u << bit;
      SCOPED_TRACE(testing::Message() << "word " << word << " bit " << bit);
      EXPECT_FALSE(evc_consistent(flipped.data()));
      EXPECT_FALSE(evc_consistent(flipped.data(), 3));
    }
  }
  std::vector<uint32> big = t;
  // 0x40000 bytes is the whole buffer of 0x10000 words, and the first two words already add up to
  // 0xFFFFFFFF. The sum is therefore right, and only the limit on the size can refuse this
  // template.
  big[0] = 0x40000;
  big[1] = ~0x40000u;
  big[2] = 0;
  EXPECT_FALSE(evc_consistent(big.data()));
  EXPECT_FALSE(evc_consistent(nullptr));
  // The sized form refuses a size word beyond the caller's words.
  EXPECT_FALSE(evc_consistent(t.data(), 2));
  EXPECT_FALSE(evc_consistent(t.data(), 0));
}

TEST_F(CueTest, ReconstructReusesACueOfTheTemplatesClass) {
  const evc_CompactCue cue =
      cue_testing::compactCue(cue_testing::floatCue({0.5f, -1.0f, 0.25f}, 9), 8);
  std::vector<uint32> t = cue_testing::exported(cue);
  const int32 size = static_cast<int32>(t.size());

  ebs_ObjectRef ref;
  ref.create(ebs_classId(evc_COMPACT_CUE_ID));
  ebs_Object* held = ref.get();
  evc_Cue& back = evc_reconstructCue(ref, t.data(), size);
  // The same address shows that an object of the matching class is filled in place.
  EXPECT_EQ(&back, held);
  EXPECT_EQ(back.formatId(), 9);

  ebs_ObjectRef other(cue_testing::floatCue({1.0f}));
  evc_Cue& fresh = evc_reconstructCue(other, t.data(), size);
  EXPECT_EQ(fresh.pid().idE, evc_COMPACT_CUE_ID);
  // A float cue cannot hold this template, so the reference now holds a new object. The returned
  // reference points into it and lives only as long as something holds that object.
  EXPECT_EQ(other.get(), &fresh);

  const std::string sig =
      "ert_Error evc_Cue& evc_reconstructCue( ebs_ObjectRef& refA, const "
      "uint32* arrA, int32 arrSizeA ):\n";
  // The size argument counts words and must agree with the size stored in the template; one word
  // less is refused.
  EXPECT_EQ(errorText([&] { evc_reconstructCue(ref, t.data(), size - 1); }),
            sig + "size mismatch - template is corrupt");
  std::vector<uint32> bad = t;
  bad[1] = 0x15FFF;
  EXPECT_EQ(errorText([&] { evc_reconstructCue(ref, bad.data(), size); }),
            sig + "invalid class id - template is corrupt");
  // This id is registered, unlike 0x15FFF, but names a class that is no cue, so the refusal can
  // give its name.
  bad[1] = evc_RELATOR_ID;
  EXPECT_EQ(errorText([&] { evc_reconstructCue(ref, bad.data(), size); }),
            sig + "invalid template object (evc_Relator) - template is corrupt");
}

TEST_F(CueTest, SimilarityMapsAndTheirNames) {
  EXPECT_EQ(evc_mapSim(evc_SM_STD_FERMI_SIM, 1.0f, 0.0f, 20.0f), enn_fastFermi(20.0f));
  // The raw map is (c + 1) / 2 and ignores centre and factor: -1 gives 0, 0.5 gives 0.75, and 3
  // would give 2 but is cut to 1.
  EXPECT_EQ(evc_mapSim(evc_SM_RAW_SIM, -1.0f, 0.3f, 20.0f), 0.0f);
  EXPECT_EQ(evc_mapSim(evc_SM_RAW_SIM, 0.5f, 0.3f, 20.0f), 0.75f);
  EXPECT_EQ(evc_mapSim(evc_SM_RAW_SIM, 3.0f, 0.0f, 20.0f), 1.0f);  // clamped
  // An unknown map type gives 0 here, whereas evc_name throws for one.
  EXPECT_EQ(evc_mapSim(static_cast<evc_SimMapType>(5), 0.5f, 0.0f, 20.0f), 0.0f);
  // Steps of 0.125 are exact in binary, so the loop does reach 1.0.
  for (float c = -1.0f; c <= 1.0f; c += 0.125f) {
    const float soft = evc_mapSim(evc_SM_SOFT_FERMI_SIM, c, 0.2f, 10.0f);
    // The bounds fit 0.9 F + 0.05 (c + 1) with F between 0 and 1. At c = 1 that is 0.1 to 1.0; the
    // 1e-6 allows for rounding.
    EXPECT_GE(soft, 0.05f * (c + 1.0f) - 1e-6f);
    EXPECT_LE(soft, 0.9f + 0.05f * (c + 1.0f) + 1e-6f);
  }
  EXPECT_EQ(std::string(evc_name(evc_SM_SOFT_FERMI_SIM)), "evc_SM_SOFT_FERMI_SIM");
  EXPECT_EQ(evc_simMapType("evc_SM_RAW_SIM"), evc_SM_RAW_SIM);
  EXPECT_EQ(evc_simMapType("evc_SM_STD_FERMI_SIM"), evc_SM_STD_FERMI_SIM);
  EXPECT_EQ(errorText([] { evc_simMapType("raw"); }),
            "ert_Error evc_SimMapType evc_simMapType( const char* nameA ): "
            "could not parse 'raw'");
  // The type is printed as unsigned, so -1 appears as 2^32 - 1.
  EXPECT_EQ(errorText([] { evc_name(static_cast<evc_SimMapType>(-1)); }),
            "ert_Error const char* evc_name( evc_SimMapType typeA ): unhandled "
            "type value '4294967295'");
}

}  // namespace
