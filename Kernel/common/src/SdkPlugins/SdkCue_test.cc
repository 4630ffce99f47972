#include "Kernel/common/src/SdkPlugins/SdkCue.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/SdkPlugins/Model.h"
#include "Kernel/common/src/SdkPlugins/ScoredCue.h"
#include "Kernel/common/src/SdkPlugins/SdkCueRelator.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

ebs_ByteArr bytes(std::vector<int> valuesA) {
  ebs_ByteArr b;
  b.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) b[int32(i)] = uint8(valuesA[i]);
  return b;
}

// The ints are viewed as unsigned words, so that they compare directly with constants such as
// 0xFFFFFFFF.
std::vector<uint32> words(const ebs_IntArr& arrA) {
  return std::vector<uint32>(reinterpret_cast<const uint32*>(arrA.arrPtrE),
                             reinterpret_cast<const uint32*>(arrA.arrPtrE) +
                                 arrA.size());
}

uint32 sum(const std::vector<uint32>& wA) {
  // Unsigned addition wraps modulo 2^32, which is the arithmetic the template checksum is defined
  // in.
  uint32 s = 0;
  for (uint32 w : wA) s += w;
  return s;
}

class SdkPluginsTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture; repeating it is harmless because vcv_init registers only
  // once, as CheckInitRegistersOnce verifies.
  void SetUp() override { vcv_init(); }
};

void CheckInitRegistersOnce() {
  // Holds only while nothing in the process has registered the module yet. The library pointer is
  // remembered after the first call and must be the same after further calls of either init
  // function.
  EXPECT_EQ(vcv_classIdArrG[8].libE, nullptr);
  vcv_init();
  const ebs_LibId* lib = vcv_classIdArrG[8].libE;
  EXPECT_NE(lib, nullptr);
  vcv_init();
  vcv_classRegistryInit();
  EXPECT_EQ(vcv_classIdArrG[8].libE, lib);
}

TEST(SdkPluginsModuleTest, InitRegistersOnce) {
  // A fresh process is needed because any fixture test that ran earlier would already have called
  // vcv_init, and the result would then depend on the test order.
  base::testing::ExpectInFreshProcess(CheckInitRegistersOnce);
}

TEST_F(SdkPluginsTest, TableAndCreator) {
  EXPECT_EQ(vcv_numberOfClasses(), 12);
  EXPECT_EQ(errorText([] { delete vcv_create(0x42E007); }),
            "ert_Error ebs_Object* vcv_create( uint32 classIdA ): creation of "
            "class 'vcv_Model' is disabled or not implemented");
  // 0x42E00C lies 12 past 0x42E000, just beyond the 12 rows of the table, and appears in the
  // message in decimal as 4382732. The id tried before it is registered but has no creator, which
  // gives a different error.
  EXPECT_EQ(errorText([] { delete vcv_create(0x42E00C); }),
            "ert_Error ebs_Object* vcv_create( uint32 classIdA ): cannot "
            "create class of type number '4382732' class is not registred");
  EXPECT_TRUE(ebs_classId(0x42E007u).is("evc_Cue"));
  EXPECT_TRUE(ebs_classId(0x42E004u).is("vcv_FeatureVectorCreator"));
  std::unique_ptr<ebs_Object> made(vcv_create(0x42E008));
  EXPECT_EQ(static_cast<vcv_SdkCue&>(*made).dataPtr(), nullptr);
}

TEST_F(SdkPluginsTest, TemplateLayouts) {
  const char* sig = "vcv_SdkCue vcv_ConverterPluginModule::createCue( int32 "
                    "idA, const ebs_ByteArr& dataA ) const";
  // The 6 body bytes are padded to 8, so the template has 5 + 2 = 7 words or 28 bytes, while word
  // 3 keeps the unpadded size 6.
  const std::vector<uint32> full =
      words(vcv_sdkTemplate(7, bytes({1, 2, 3, 4, 5, 6}), false, sig));
  ASSERT_EQ(full.size(), 7u);
  EXPECT_EQ(full[0], 28u);
  EXPECT_EQ(full[1], 0x42E008u);
  EXPECT_EQ(full[2], 7u);
  EXPECT_EQ(full[3], 6u);
  EXPECT_EQ(sum(full), 0xFFFFFFFFu);
  const uint8* b = reinterpret_cast<const uint8*>(full.data());
  // The body starts behind the 5 header words at byte 5 * 4 = 20 and ends at byte 25; bytes 26 and
  // 27 are the zero padding.
  EXPECT_EQ(b[20], 1);
  EXPECT_EQ(b[25], 6);
  EXPECT_EQ(b[26], 0);
  EXPECT_EQ(b[27], 0);
  EXPECT_TRUE(evc_consistent(full.data()));

  // A compact header has 3 words, so the 8-byte body gives 3 + 2 = 5 words or 20 bytes, and word 3
  // is already the first body word. Bytes 1, 0, 0, 0 read as the value 1 on a little-endian
  // machine.
  const std::vector<uint32> compact =
      words(vcv_sdkTemplate(9, bytes({1, 0, 0, 0, 2, 0, 0, 0}), true, sig));
  ASSERT_EQ(compact.size(), 5u);
  EXPECT_EQ(compact[0], 20u);
  EXPECT_EQ(compact[1], 9u);
  EXPECT_EQ(compact[3], 1u);
  EXPECT_EQ(sum(compact), 0xFFFFFFFFu);
  // An empty body leaves the header alone: 5 * 4 = 20 bytes for the full form, 3 * 4 = 12 for the
  // compact one.
  EXPECT_EQ(words(vcv_sdkTemplate(1, bytes({}), false, sig))[0], 20u);
  EXPECT_EQ(words(vcv_sdkTemplate(1, bytes({}), true, sig))[0], 12u);
  // The compact header has no word for the body size, so padding could not be told from body
  // bytes; 6 bytes are therefore refused instead of padded.
  EXPECT_EQ(errorText([&] { vcv_sdkTemplate(1, bytes({1, 2, 3, 4, 5, 6}), true, sig); }),
            std::string("ert_Error ") + sig +
                ":\nFor a compact header, the template body size (currently "
                "6 bytes) must be a multiple of 4 bytes.");
}

TEST_F(SdkPluginsTest, OwningReferringAndChecking) {
  ebs_IntArr arr = vcv_sdkTemplate(7, bytes({1, 2, 3, 4, 5, 6}), false, "");
  std::vector<uint32> w = words(arr);
  vcv_SdkCue cue;
  cue.create(w.data(), true);
  EXPECT_EQ(cue.formatId(), 6);  // the body size of a full header
  EXPECT_EQ(cue.exportArrSize(), 7);

  std::vector<uint32> bad = w;
  // Flipping the lowest bit of the first body word moves the sum of the words one away from
  // 0xFFFFFFFF, which is enough to fail the check.
  bad[5] ^= 1;
  EXPECT_EQ(errorText([&] { cue.create(bad.data(), true); }),
            "ert_Error void vcv_SdkCue::create( const void* dataPtrA, bool "
            "copyA ):\nconsistency check failed\n");
  EXPECT_EQ(cue.exportArrSize(), 7);  // state kept
  // Referring to words skips the check, so the damaged template is accepted here and found only
  // when a copy would make a cue own it.
  vcv_SdkCue referring(bad.data(), false);
  EXPECT_EQ(referring.dataPtr(), bad.data());
  EXPECT_EQ(errorText([&] { vcv_SdkCue copy(referring); }),
            "ert_Error void vcv_SdkCue::create( const void* dataPtrA, bool "
            "copyA ):\nconsistency check failed\n");
  vcv_SdkCue goodRef(w.data(), false);
  vcv_SdkCue owned(goodRef);
  EXPECT_TRUE(owned.owns());
  EXPECT_NE(owned.dataPtr(), w.data());

  // Export and import within the words.
  std::vector<uint32> out(7);
  // Seven words do not fit into six: the export answers -1 instead of writing a partial template.
  // The import below likewise refuses six words when word 0 claims seven, and the cue stays empty.
  EXPECT_EQ(cue.exportArr(out.data(), 6), -1);
  EXPECT_EQ(cue.exportArr(out.data(), 7), 7);
  EXPECT_EQ(out, w);
  vcv_SdkCue imported;
  EXPECT_EQ(imported.importArr(w.data(), 6), -1);
  EXPECT_EQ(imported.exportArrSize(), 0);
  EXPECT_EQ(imported.importArr(w.data(), 7), 7);

  // Fewer than 4 words: no format; none at all: -1 and 0 words.
  EXPECT_EQ(vcv_SdkCue().formatId(), -1);
  EXPECT_EQ(vcv_SdkCue().exportArrSize(), 0);
  vcv_SdkCue small;
  // A compact template with an empty body has only 3 words, so there is no word 3 for formatId to
  // read.
  small.data(vcv_sdkTemplate(1, bytes({}), true, ""));
  EXPECT_EQ(small.formatId(), -1);
  ebs_IntArr shortArr = arr;
  // Cut to 5 words with its contents kept, the array still claims 28 bytes in word 0. It is
  // refused, and the cue keeps the 3 words it had.
  shortArr.size(5, true);
  EXPECT_NE(errorText([&] { small.data(shortArr); }), "no error");
  EXPECT_EQ(small.exportArrSize(), 3);
}

TEST_F(SdkPluginsTest, StoredForm) {
  vcv_SdkCue cue;
  // The 3-byte body is padded to one word, giving 5 + 1 = 6 words, the size expected in the text
  // below.
  cue.data(vcv_sdkTemplate(7, bytes({1, 2, 3}), false, ""));
  const std::string form = text(cue);
  // With a start position of 0, rfind can match only at the beginning, so this tests the prefix
  // and leaves the numbers after it open.
  EXPECT_EQ(form.rfind("vcv_SdkCue 1.00\n{\n\tdata = ebs_IntArr size = 6 (", 0),
            0u)
      << form;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vcv_SdkCue back = roundTrip(cue, kind);
    EXPECT_EQ(words(back.ownData()), words(cue.ownData()));
    EXPECT_TRUE(back.owns());
  }
  // An empty array reads as a cue without words; a short one is refused.
  vcv_SdkCue empty = readText<vcv_SdkCue>(
      "vcv_SdkCue 1.00\n{\n data = ebs_IntArr size = 0 ( )\n}\n");
  EXPECT_EQ(empty.dataPtr(), nullptr);
  // Word 0 claims 28 bytes, that is 7 words, but only 2 are stored.
  EXPECT_NE(errorText([] {
              readText<vcv_SdkCue>(
                  "vcv_SdkCue 1.00\n{\n data = ebs_IntArr size = 2 ( 28, 1 )\n}\n");
            }).find("do not hold the template"),
            std::string::npos);
  // A key the block does not know is not skipped: the reader expects the closing brace in its
  // place.
  EXPECT_NE(errorText([] {
              readText<vcv_SdkCue>("vcv_SdkCue 1.00\n{\n words = 1\n}\n");
            }).find("'}' expected"),
            std::string::npos);
}

// Compares word arrays by their sizes and first body words, and records
// what it was given.
class WordRelator : public evc_Relator {
 public:
  using evc_Relator::sim;
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override {
    // Packs both sizes into one number: 6 and 6 words give 6 * 100 + 6 = 606. Word 5 is the first
    // body word of a full template, so both arrays need at least 6 words.
    sizes = arr1SizeA * 100 + arr2SizeA;
    return arr1A[5] == arr2A[5] ? 1.0f : 0.25f;
  }
  mutable int32 sizes = 0;
};

TEST_F(SdkPluginsTest, ScoredCueAndSdkCueRelator) {
  vcv_SdkCue a, b;
  // The two bodies differ in their last byte only, so word 5 differs and WordRelator answers 0.25
  // for a against b, but 1 for a against itself.
  a.data(vcv_sdkTemplate(7, bytes({1, 2, 3, 4}), false, ""));
  b.data(vcv_sdkTemplate(7, bytes({1, 2, 3, 5}), false, ""));
  vcv_SdkCueRelator relator;
  ebs_ObjectPtr inner(new WordRelator());
  inner->decRefCount();
  relator.relatorRefE.ptr(inner);  // shared: a clone would lose the class
  EXPECT_FLOAT_EQ(relator.sim(a, b), 0.25f);
  EXPECT_FLOAT_EQ(relator.sim(a, a), 1.0f);
  // The value comes from the latest call, sim(a, a). It can be read through inner because the
  // relator shares that object.
  EXPECT_EQ(static_cast<const WordRelator&>(*inner).sizes, 606);
  const vcv_ScoredCue scored(a, 0.5f);
  EXPECT_EQ(scored.score(), 0.5f);
  EXPECT_EQ(errorText([&] { relator.sim(a, scored); }),
            "ert_Error float vcv_SdkCueRelator::sim( const evc_Cue& cue1A, "
            "const evc_Cue& cue2A ) const:\nincorrect cue (vcv_SdkCue, "
            "vcv_ScoredCue)");
  // A scored cue compares its inner template.
  const vcv_ScoredCue other(b, 0.9f);
  EXPECT_FLOAT_EQ(scored.sim(other, relator), relator.sim(a, b));
  EXPECT_FLOAT_EQ(scored.sim(b, relator), relator.sim(a, b));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // The score and the inner template must both survive storing, so the cue read back is compared
    // again. For the relator only the presence of an inner one is checked.
    vcv_ScoredCue back = roundTrip(scored, kind);
    EXPECT_EQ(back.score(), 0.5f);
    EXPECT_FLOAT_EQ(back.sim(b, relator), relator.sim(a, b));
    vcv_SdkCueRelator r = roundTrip(relator, kind);
    EXPECT_FALSE(r.relatorRefE.empty());
  }

  // Empty references: comparisons throw, queries answer false or null.
  vcv_SdkCueRelator none;
  EXPECT_FALSE(none.needsParent());
  EXPECT_FALSE(none.simIsThreadSafe());
  EXPECT_EQ(none.clustererPtr(), nullptr);
  EXPECT_NE(errorText([&] { none.sim(a, b); }).find("no relator held"),
            std::string::npos);
  EXPECT_NE(errorText([&] { vcv_ScoredCue().sim(a, relator); })
                .find("no template held"),
            std::string::npos);
  // A cue without words passes the class test and is refused only when its words are fetched.
  EXPECT_NE(errorText([&] { relator.sim(a, vcv_SdkCue()); })
                .find("Incorrect cue formet"),
            std::string::npos);
  evc_ExtRelator ext;
  // The cast selects the overload for any object, whose virtual call ends in the conversion code
  // of vcv_SdkCueRelator. The fresh evc_ExtRelator holds no relator to take over.
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(none) = ext; }),
            "ert_Error ebs_Object& vcv_SdkCueRelator::operator=( const "
            "ebs_Object& objectA ):\n:converting const 'evc_ExtRelator' into "
            "'vcv_SdkCueRelator':evc_ExtRelator::relL.simRelatorPtrE == NULL\n");
}

// A model of keyed templates in a plain list, and a manager that accepts
// every template whose key is new.
class ListModel : public vcv_Model {
 public:
  std::vector<std::pair<std::string, vcv_SdkCue>> entries;
  int32 size() const override { return int32(entries.size()); }
  const ebs_String& key(int32 iA) const override {
    // The reference returned points to one shared member, so the next call of key overwrites what
    // an earlier caller still refers to.
    keyE = entries[size_t(iA)].first.c_str();
    return keyE;
  }
  const evc_Cue& cueByIndex(int32 iA) const override {
    return entries[size_t(iA)].second;
  }
  bool contains(const ebs_String& keyA) const override { return index(keyA) >= 0; }
  int32 index(const ebs_String& keyA) const override {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].first == keyA.cStr()) return int32(i);
    }
    return -1;
  }
  const evc_Cue& cueByKey(const ebs_String& keyA) const override {
    // The key must be in the list: index answers -1 for an unknown one, which is no valid
    // position.
    return cueByIndex(index(keyA));
  }
  void removeByKey(const ebs_String&) override {}
  void removeByIndex(int32) override {}
  void replace(const ebs_String&, const evc_Cue&) override {}
  mutable ebs_String keyE;
};

class AcceptingManager : public vcv_ModelManager {
 public:
  const ebs_ClassId& modelPid() const override { return pid(); }
  using vcv_ModelManager::accept;
  bool accept(const ebs_String& keyA, const evc_Cue&,
              vcv_Model& modelA) const override {
    // Works on a ListModel only. The key is entered with an empty cue and the offered cue is
    // ignored, since the tests look at keys and counts alone.
    auto& model = static_cast<ListModel&>(modelA);
    if (model.contains(keyA)) return false;
    model.entries.emplace_back(keyA.cStr(), vcv_SdkCue());
    return true;
  }
};

TEST_F(SdkPluginsTest, ModelsAndManagers) {
  ListModel model;
  // newKey proposes a key without entering it, so a second call on the unchanged model must
  // propose the same one.
  const std::string first = model.newKey().cStr();
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(std::string(model.newKey().cStr()), first);  // deterministic
  // Another key changes the next one.
  model.entries.emplace_back(first, vcv_SdkCue());
  EXPECT_NE(std::string(model.newKey().cStr()), first);
  // A model that holds the candidate (here: reports it as held without
  // listing it, so the hash stays that of the empty model) gets a longer
  // key starting with it.
  class Holding : public ListModel {
   public:
    std::string heldE;
    bool contains(const ebs_String& keyA) const override {
      return heldE == keyA.cStr();
    }
  } holding;
  holding.heldE = first;
  const std::string longer = holding.newKey().cStr();
  EXPECT_EQ(longer.size(), 3u);
  EXPECT_EQ(longer.substr(0, 2), first);

  model.validateKey("A7x");
  model.validateKey("");
  const std::string sig =
      "ert_Error void vcv_Model::validateKey( const ebs_String& keyA ) const:\n";
  EXPECT_EQ(errorText([&] { model.validateKey("a b"); }),
            sig + "key string contains space ' '\n");
  EXPECT_EQ(errorText([&] { model.validateKey("a\tb"); }),
            sig + "key string contains an invalid character (value 9)\n");
  // The byte 0xC8 must be reported as 200, that is as an unsigned value, even where char is
  // signed.
  EXPECT_EQ(errorText([&] { model.validateKey("a\xc8"); }),
            sig + "key string contains an invalid character (value 200)\n");
  EXPECT_EQ(errorText([&] { model.validateKey("a\"b"); }),
            sig + "key string contains quotes '\"'\n");

  AcceptingManager manager;
  ListModel src, dst;
  // Accepting a whole model answers whether anything was taken over, so an empty source gives
  // false.
  EXPECT_FALSE(manager.accept(src, dst));
  src.entries.emplace_back("k1", vcv_SdkCue());
  src.entries.emplace_back("k2", vcv_SdkCue());
  EXPECT_TRUE(manager.accept(src, dst));
  EXPECT_EQ(dst.entries.size(), 2u);
  EXPECT_FALSE(manager.accept(src, dst));  // every key taken
  // A cue offered without a key is filed under a new one, which is returned; it has two characters
  // as the model did not hold the candidate.
  EXPECT_EQ(std::string(manager.accept(vcv_SdkCue(), dst).cStr()).size(), 2u);
  EXPECT_EQ(errorText([&] { manager.shrink(1, dst); }),
            "ert_Error bool vcv_ModelManager::shrink( int32 sizeA, vcv_Model& "
            "modelA ) const:\nFunction is not available in vcv_ModelManager.\n");
}

}  // namespace
