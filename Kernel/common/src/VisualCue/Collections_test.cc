/*
 * Checks the cues that hold other objects: an id cue around one cue, an object cue around an
 * object of another kind, and a cue array; then the relators that compare one cue with many and
 * the pointer that takes collections only. Expected similarities are worked out by hand from fake
 * cues, whose similarity in these tests is 1 / (1 + distance of their values). The template tests
 * export arrays to words, change single words and expect the import to refuse them. Stored forms
 * are checked by writing an object and reading it back.
 */
#include <memory>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/ArrRelator.h"
#include "Kernel/common/src/VisualCue/CueArr.h"
#include "Kernel/common/src/VisualCue/CueCollectionRelator.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/VisualCue/ObjectCue.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "Kernel/common/src/VisualCue/testing/Templates.h"
#include "gtest/gtest.h"

namespace {

using cue_testing::compactCue;
using cue_testing::exported;
using cue_testing::floatCue;
using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

class CollectionsTest : public ::testing::Test {
 protected:
  void SetUp() override { e28_init(); }
};

evc_CueArr fixedArr(std::initializer_list<int32> valuesA, int32 wordsA = 11) {
  evc_CueArr arr;
  for (int32 v : valuesA) arr.arrE.add(e28_FixedCue(wordsA, v));
  return arr;
}

// Exports into a buffer of exactly exportArrSize() words, with no slack behind it.
std::vector<uint32> exportedArr(const evc_CueArr& arrA) {
  std::vector<uint32> words(static_cast<size_t>(arrA.exportArrSize()));
  arrA.exportArr(words.data(), static_cast<int32>(words.size()));
  return words;
}

// The sum wraps modulo 2^32. A template's check word is chosen so that all its words together give
// 0xFFFFFFFF.
uint32 sumOf(const std::vector<uint32>& wordsA) {
  uint32 sum = 0;
  for (uint32 w : wordsA) sum += w;
  return sum;
}

TEST_F(CollectionsTest, IdCueForwardsToItsCueAndKeepsItsId) {
  evc_IdCue id;
  id.idE = 7;
  // The cast selects the assignment from a general object, which puts the cue inside the id cue
  // and leaves idE alone.
  id = static_cast<const ebs_Object&>(floatCue({0.6f, 0.8f}, 3));
  const evc_FloatCue probe = floatCue({0.8f, 0.6f}, 3);
  EXPECT_EQ(id.formatId(), 3);
  EXPECT_EQ(id.sim(probe), floatCue({0.6f, 0.8f}, 3).sim(probe));
  EXPECT_EQ(id.idE, 7);

  // The held cue may change its class: a compact cue replaces the float cue, and the id stays.
  id = static_cast<const ebs_Object&>(compactCue(probe, 8));
  EXPECT_EQ(id.idE, 7);
  EXPECT_EQ(id.cueCollectionRefE.get()->pid().idE, evc_COMPACT_CUE_ID);
  EXPECT_EQ(errorText([&] { id = static_cast<const ebs_Object&>(evc_Relator()); }),
            "ert_Error ebs_Object& evc_IdCue::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'evc_Relator&' into 'evc_IdCue&'");
  // create replaces the held cue by an empty one of the given class and returns a reference to it,
  // not a copy.
  evc_Cue& made = id.create(ebs_classId(evc_COMPACT_CUE_ID));
  EXPECT_EQ(&made, id.cueCollectionRefE.get());
  // The compact cue held before had two codes, so size 0 shows that this one is new.
  EXPECT_EQ(dynamic_cast<evc_CompactCue&>(made).sizeE, 0);
  EXPECT_EQ(errorText([&] { id.create(ebs_classId(evc_RELATOR_ID)); }),
            "ert_Error evc_Cue& evc_IdCue::create( const ebs_ClassId& pidA ): "
            "'evc_Relator' is not evc_Cue");

  // Copies own a clone; the stored form holds the cue.
  evc_IdCue copy(id);
  // Two pointers, so changing the cue in one id cue leaves the other's alone.
  EXPECT_NE(copy.cueCollectionRefE.get(), id.cueCollectionRefE.get());
  id = static_cast<const ebs_Object&>(floatCue({0.5f}, 9));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const evc_IdCue back = readText<evc_IdCue>(text(id, kind), kind);
    EXPECT_EQ(back.idE, 7);
    EXPECT_EQ(back.formatId(), 9);
  }
  EXPECT_NE(text(id).find("version = 1.00\nid = 7\ncue collection ref = "),
            std::string::npos)
      << text(id);

  // A default id cue has no cue to forward to; both calls must throw instead of following a null
  // reference.
  const evc_IdCue empty;
  EXPECT_NE(errorText([&] { empty.sim(probe); }).find("holds no cue"), std::string::npos);
  EXPECT_NE(errorText([&] { empty.formatId(); }).find("holds no cue"), std::string::npos);
}

TEST_F(CollectionsTest, ObjectCueCarriesAnObjectButCannotCompare) {
  evc_ObjectCue cue;
  // The reference takes objects that are not cues, here a relator.
  cue.objRefE = evc_Relator();
  // The call ends in evc_Cue's own sim, which throws and names both classes.
  EXPECT_EQ(errorText([&] { cue.sim(cue); }),
            "ert_NotImplementedError float evc_Cue::sim( const evc_Cue& cueA ) "
            "const: cue 'evc_ObjectCue' cannot compute similarity to "
            "'evc_ObjectCue'; function is not implemented");
  const evc_ObjectCue back = readText<evc_ObjectCue>(text(cue, esm_IO_BINARY), esm_IO_BINARY);
  EXPECT_EQ(back.objRefE.get()->pid().idE, evc_RELATOR_ID);
  EXPECT_EQ(text(evc_ObjectCue()), "evc_ObjectCue 1.00\nobj ref = ebs_ObjectRef to NULL \n");
}

TEST_F(CollectionsTest, CollectionsAverageOverThePairsTheyShare) {
  const evc_CueArr three = fixedArr({0, 1, 2});
  const evc_CueArr five = fixedArr({1, 1, 1, 50, 60});
  // Elements pair up by index as far as the shorter array goes: 0-1, 1-1 and 2-1 give 0.5, 1 and
  // 0.5. The 50 and 60 have no partner and stay out of the mean.
  EXPECT_FLOAT_EQ(three.sim(five), (0.5f + 1.0f + 0.5f) / 3.0f);
  EXPECT_FLOAT_EQ(five.sim(three), three.sim(five));
  // Against a single cue: the mean over the elements.
  const e28_FixedCue one(11, 1);
  const evc_CueArr two = fixedArr({0, 2});
  ets_Float2DVec d;
  // 0 and 2 are both one away from 1, so each gives 0.5 and so does the mean.
  EXPECT_FLOAT_EQ(two.sim(one), 0.5f);
  EXPECT_FLOAT_EQ(two.disp(one, d), 0.5f);
  EXPECT_FLOAT_EQ(d.xE, 1.0f);
  EXPECT_FLOAT_EQ(d.yE, -1.0f);

  const evc_CueArr empty;
  // Starts away from zero, so the checks below show that disp resets it even when there are no
  // pairs.
  d = ets_Float2DVec(3.0f, 4.0f);
  EXPECT_EQ(empty.sim(one), 0.0f);
  EXPECT_EQ(empty.disp(five, d), 0.0f);
  EXPECT_EQ(d.xE, 0.0f);
  EXPECT_EQ(d.yE, 0.0f);
  EXPECT_TRUE(empty.createTrafo(1).isNull());

  ets_Float2DVecArr disps;
  ebs_FloatArr sims;
  // One displacement and one similarity for each element of three, instead of their mean.
  three.dispArr(five, disps, sims);
  ASSERT_EQ(sims.size(), 3);
  EXPECT_EQ(sims.arrPtrE[1], 1.0f);
  EXPECT_EQ(disps[2].xE, 2.0f);
  // dispArr needs a partner for each of its own elements, and five has two more than three. Unlike
  // disp it does not stop at the shorter array but throws, leaving sims at its 3 entries. rfind
  // from position 0 tests for a prefix.
  EXPECT_EQ(errorText([&] { five.dispArr(three, disps, sims); }).rfind("ert_RangeError", 0), 0u);
  EXPECT_EQ(sims.size(), 3);
  EXPECT_EQ(errorText([&] { three.cue(3); }).rfind("ert_RangeError", 0), 0u);
  EXPECT_EQ(errorText([&] { three.cue(-1); }).rfind("ert_RangeError", 0), 0u);
  // Equality is the class test alone.
  EXPECT_TRUE(three == five);
}

TEST_F(CollectionsTest, ArrayTemplateNestsItsElementsUnderOneCheckWord) {
  const std::vector<uint32> empty = exportedArr(evc_CueArr());
  // Size in bytes, class id, element count and check word: 16 + 0x15007 + 0 + 0xFFFEAFE8 =
  // 0xFFFFFFFF.
  EXPECT_EQ(empty, (std::vector<uint32>{16, 0x15007, 0, 0xFFFEAFE8}));

  evc_CueArr two;
  two.arrE.add(e28_FixedCue(10, 4));
  two.arrE.add(e28_FixedCue(12, 5));
  const std::vector<uint32> t = exportedArr(two);
  // 4 header words and nested templates of 10 and 12 words make 26, which is 104 bytes.
  ASSERT_EQ(t.size(), 26u);
  EXPECT_EQ(t[0], 104u);
  EXPECT_EQ(t[2], 2u);
  // The sum takes in the nested words as well as the header.
  EXPECT_EQ(sumOf(t), 0xFFFFFFFFu);
  EXPECT_TRUE(evc_consistent(t.data(), 26));

  // One word short of the 26 needed. The fill pattern lets the check below show that nothing was
  // written before the refusal.
  std::vector<uint32> small(25, 0xABABABAB);
  EXPECT_EQ(errorText([&] { two.exportArr(small.data(), 25); }),
            "ert_Error int32 evc_CueArr::exportArr( uint32* arrA, int32 arrSizeA "
            ") const:\nbuffer too small");
  EXPECT_EQ(small, std::vector<uint32>(25, 0xABABABAB));

  evc_CueArr back;
  // The import returns the number of words it used, here the whole template.
  EXPECT_EQ(back.importArr(t.data(), 26), 26);
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(dynamic_cast<const e28_FixedCue&>(back.cue(1)).valueE, 5);
  EXPECT_EQ(dynamic_cast<const e28_FixedCue&>(back.cue(0)).wordsE, 10);

  // Compact cues in an array compare through the template similarity.
  const evc_FloatCue probe = floatCue({1.0f, 0.0f, 0.0f});
  evc_CueArr compacts;
  compacts.arrE.add(compactCue(floatCue({0.2f, 0.98f, 0.0f}), 8));
  compacts.arrE.add(compactCue(floatCue({0.4f, 0.9165f, 0.0f}), 8));
  const std::vector<uint32> probeT = exported(compactCue(probe, 8));
  const std::vector<uint32> arrT = exportedArr(compacts);
  const std::vector<uint32> bestT = exported(compactCue(floatCue({0.4f, 0.9165f, 0.0f}), 8));
  // With the probe along the first axis the elements' cosines are about 0.2 and 0.4. The array
  // scores like its better element alone, not like the mean that sim gives for cue objects.
  EXPECT_EQ(evc_sim(probeT.data(), arrT.data()), evc_sim(probeT.data(), bestT.data()));
  EXPECT_EQ(evc_countCues(arrT.data(), static_cast<int32>(arrT.size())), 2);
}

TEST_F(CollectionsTest, ArrayImportReadsNothingPastItsWords) {
  const std::string sig =
      "ert_Error int32 evc_CueArr::importArr( const uint32* arrA, int32 "
      "arrSizeA ):\n";
  evc_CueArr target;
  // A good template of a single cue, but not of an array, so its class id is refused.
  const std::vector<uint32> single = exported(compactCue(floatCue({1.0f}), 8));
  EXPECT_EQ(errorText([&] { target.importArr(single.data(), static_cast<int32>(single.size())); }),
            sig + "Object id mismatch (detected id is of object evc_CompactCue)\n");

  // The elements start at words 4 and 10, so word 5 is the first element's class id; word 0 is the
  // size and word 2 the count.
  const std::vector<uint32> good = exportedArr(fixedArr({1, 2}, 6));  // 4 + 6 + 6
  // One changed word of the good template and the end of the message expected for it.
  struct Forgery {
    const char* what;
    size_t word;
    uint32 value;
    const char* text;
  };
  // The small cases miss by one: a count of 3 asks for an element where the words end, and 17 * 4
  // bytes claim one word more than the 16 passed in.
  for (const Forgery& f : std::vector<Forgery>{
           {"nested class no cue", 5, evc_RELATOR_ID, "Data Corrupt\n"},
           {"nested class unknown", 5, 0x15FFF, "Data Corrupt\n"},
           {"count past the words", 2, 0xFFFFFFFF, "Buffer too small\n"},
           {"one more element", 2, 3, "Buffer too small\n"},
           {"size past the caller's words", 0, 17 * 4, "Buffer too small\n"}}) {
    // Exactly the template's words on the heap.
    std::vector<uint32> t = good;
    // The check word is not adjusted to the change.
    t[f.word] = f.value;
    SCOPED_TRACE(f.what);
    EXPECT_EQ(errorText([&] { target.importArr(t.data(), static_cast<int32>(t.size())); }),
              sig + f.text);
  }
  // Nesting: 64 arrays are imported, one more is refused.
  evc_CueArr deep;
  // deep starts as one empty array and each round wraps it once more: 1 + 63 = 64 levels.
  for (int level = 0; level < 63; ++level) {
    evc_CueArr outer;
    outer.arrE.add(deep);
    deep = outer;
  }
  std::vector<uint32> t = exportedArr(deep);
  EXPECT_EQ(target.importArr(t.data(), static_cast<int32>(t.size())),
            static_cast<int32>(t.size()));
  evc_CueArr deeper;
  // The 65th level. The export still writes it; the limit belongs to the import.
  deeper.arrE.add(deep);
  t = exportedArr(deeper);
  EXPECT_EQ(errorText([&] { target.importArr(t.data(), static_cast<int32>(t.size())); }),
            sig + "Data Corrupt\n");
}

TEST_F(CollectionsTest, ArrayStoredFormIsItsObjectArray) {
  const evc_CueArr arr = fixedArr({3, 4});
  EXPECT_EQ(text(arr).rfind("evc_CueArr ebs_ObjectArr size = 2\n", 0), 0u) << text(arr);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const evc_CueArr back = readText<evc_CueArr>(text(arr, kind), kind);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(dynamic_cast<const e28_FixedCue&>(back.cue(1)).valueE, 4);
  }
  std::string notCue = text(arr);
  const size_t at = notCue.find("e28_FixedCue");
  // Renaming the first cue makes the search in the next line find the second one. That line then
  // drops the rest of the first cue's text and puts a complete integer object in its place, so the
  // array still has two readable elements and only the class is wrong.
  notCue.replace(at, std::string("e28_FixedCue").size(), "ebs_IntObj");
  notCue = notCue.substr(0, at) + "ebs_IntObj 5\n" + notCue.substr(notCue.find("e28_FixedCue", at));
  EXPECT_NE(errorText([&] { readText<evc_CueArr>(notCue); }).find("element 0 is not a cue"),
            std::string::npos)
      << notCue;
}

TEST_F(CollectionsTest, RelatorsCompareOneCueWithMany) {
  const e28_FixedCue probe(11, 1);
  // Distances 0, 2 and 1 from the probe give 1, 1/3 and 1/2.
  const evc_CueArr arr = fixedArr({1, 3, 0});
  evc_CueCollectionRelator relator;
  ebs_FloatArr sims;
  // A leftover size, to show that simArr sets the size to the number of cues itself.
  sims.size(7, false);
  relator.simArr(probe, arr, sims);
  ASSERT_EQ(sims.size(), 3);
  EXPECT_EQ(sims.arrPtrE[0], 1.0f);
  EXPECT_EQ(sims.arrPtrE[1], 1.0f / 3.0f);
  ebs_FloatArr four;
  // An empty second collection leaves the similarities as they were without one.
  relator.simArr(probe, arr, evc_CueArr(), four);
  EXPECT_TRUE(four == sims);
  evc_IdCue id;
  id = static_cast<const ebs_Object&>(probe);
  ebs_FloatArr ignoring;
  // The id cue holds a copy of the probe, so the result must equal the probe's own.
  relator.simArrIgnoreId(id, arr, evc_CueArr(), ignoring);
  EXPECT_TRUE(ignoring == sims);
  EXPECT_EQ(errorText([&] { relator.simArrIgnoreId(id, arr, ignoring); }),
            "ert_NotImplementedError ebs_FloatArr& "
            "evc_CueCollectionRelator::simArrIgnoreId(): not available in "
            "evc_CueCollectionRelator");

  evc_ArrRelator arrRelator;
  ebs_FloatArr objectSims;
  arrRelator.sim(probe, arr.arrE, objectSims);
  EXPECT_TRUE(objectSims == sims);
  ebs_ObjectArr mixed = arr.arrE;
  // The relator comes after three good cues, so results written one by one would show up in
  // objectSims before the throw; it must stay unchanged.
  mixed.add(evc_Relator());
  EXPECT_NE(errorText([&] { arrRelator.sim(probe, mixed, objectSims); }).find("not a cue"),
            std::string::npos);
  EXPECT_TRUE(objectSims == sims);
  EXPECT_EQ(text(arrRelator), "evc_ArrRelator 1.00\n");
}

TEST_F(CollectionsTest, CollectionPointersTakeCollectionsOnly) {
  evc_CueCollectionPtr ptr;
  ptr.create(ebs_classId(evc_CUE_ARR_ID));
  ASSERT_FALSE(ptr.isNull());
  EXPECT_EQ(ptr->refCount(), 1);
  // Kept to show that the two refused calls below leave the held collection in place.
  evc_CueCollection* held = ptr.ptr();
  EXPECT_EQ(errorText([&] { ptr.create(ebs_classId(evc_FLOAT_CUE_ID)); }),
            "ert_Error evc_CueCollectionPtr& evc_CueCollectionPtr::create( const "
            "ebs_ClassId& classIdA ): classIdA 'evc_FloatCue' is not a cue "
            "collection");
  ebs_ObjectPtr floatPtr;
  floatPtr.adopt(new evc_FloatCue());
  // An object pointer can hold other classes too, so the class is checked when it is assigned.
  EXPECT_EQ(errorText([&] { ptr = floatPtr; }),
            "ert_Error evc_CueCollectionPtr& evc_CueCollectionPtr::operator=( "
            "const ebs_ObjectPtr& objectPtrA ): cannot assign pointer to "
            "'evc_FloatCue'");
  EXPECT_EQ(ptr.ptr(), held);
  // An empty pointer has no class to refuse; it clears the target.
  ptr = ebs_ObjectPtr();
  EXPECT_TRUE(ptr.isNull());
}

}  // namespace
