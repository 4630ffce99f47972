/*
 * Checks the weighted cue and the keyed model built from it. The cases cover who owns a template,
 * how keys, indices and the weight vector refer to the same entries, which calls refuse a missing
 * entry and which ignore it, and what survives writing and reading. Most of them start from one
 * small sample model whose ids and weights agree, so a mixed-up entry shows at once.
 */
#include "Kernel/common/src/WeightedModel/WgtModel.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/WeightedModel/testing/ScoredCue.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// The cast to a reference throws std::bad_cast for a cue that is no evc_IdCue, so a wrong class
// fails the test rather than giving a false id.
int32 idOf(const evc_Cue& cueA) {
  return dynamic_cast<const evc_IdCue&>(cueA).idE;
}

// Keys 'a', 'b' and 'c' carry the ids and weights 1, 2 and 3. They are added out of order, so
// tests look indices up by key and do not assume them.
vmm_WgtModel sampleModel() {
  e23_init();
  vmm_WgtModel model;
  model.set("b", e23_ScoredCue(2, 0.5f), 2.0);
  model.set("a", e23_ScoredCue(1, -1.0f), 1.0);
  model.set("c", e23_ScoredCue(3, 0.9f), 3.0);
  return model;
}

TEST(WgtModelTest, WeightedCueOwnsItsTemplate) {
  e23_init();
  const vmm_WgtCue plain;
  EXPECT_EQ(plain.weightE, 1.0);
  EXPECT_TRUE(plain.cueRefE.empty());
  EXPECT_EQ(text(plain),
            "vmm_WgtCue 1.00\n{\n\tcue ref = ebs_ObjectRef to NULL \n\tweight =  1\n}\n");
  e23_ScoredCue probe(4, 0.5f);
  vmm_WgtCue held(probe, 0.25);
  // Changing the probe afterwards must not reach the held template: the copy below still shows id
  // 4.
  probe.idE = 5;
  vmm_WgtCue copy = held;
  EXPECT_EQ(idOf(copy.cue("")), 4);
  // Copying a weighted cue copies its template too; the two never share one object.
  EXPECT_NE(copy.cueRefE.get(), held.cueRefE.get());
  EXPECT_TRUE(copy == vmm_WgtCue());  // a class test
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vmm_WgtCue back = roundTrip(held, kind);
    EXPECT_DOUBLE_EQ(back.weightE, 0.25);
    EXPECT_EQ(idOf(back.cue("")), 4);
  }
  vmm_WgtCue wrong;
  // The reference itself takes any object, so the class is checked only when the stored form is
  // read.
  wrong.cueRefE = ebs_IntObj(3);
  EXPECT_NE(errorText([&] { readText<vmm_WgtCue>(text(wrong)); })
                .find("cue ref holds 'ebs_IntObj', which is no cue"),
            std::string::npos);
}

TEST(WgtModelTest, EntriesByKeyAndIndex) {
  vmm_WgtModel model = sampleModel();
  ASSERT_EQ(model.size(), 3);
  // key() and index() must be inverse to each other, and both accessors must return the same
  // object, not equal copies, hence the comparison of addresses.
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_EQ(model.index(model.key(i)), i);
    EXPECT_EQ(&model.cueByKey(model.key(i)), &model.cueByIndex(i));
  }
  EXPECT_EQ(idOf(model.cueByKey("b")), 2);
  EXPECT_FALSE(model.contains("d"));
  EXPECT_EQ(model.index("d"), -1);
  // Access to a missing key throws, as does replace(), while index() answers -1 and the removals
  // further down do nothing.
  EXPECT_NE(errorText([&] { model.cueByKey("d"); }).find("'d' is not contained"),
            std::string::npos);
  EXPECT_NE(errorText([&] { model.replace("d", e23_ScoredCue()); })
                .find("'d' is not contained"),
            std::string::npos);
  // The message names wgtCue() because cueByIndex() fetches its entry through it.
  EXPECT_EQ(errorText([&] { model.cueByIndex(3); }),
            "ert_RangeError const vmm_WgtCue& vmm_WgtModel::wgtCue( int32 indexA "
            ") const:\nindexA (3) out of range [0, 2]");
  // set overwrites template and weight; replace keeps the weight.
  model.set("b", e23_ScoredCue(7, 0.5f), 5.0);
  EXPECT_EQ(model.size(), 3);
  EXPECT_EQ(idOf(model.cueByKey("b")), 7);
  EXPECT_EQ(model.wgtCue(model.index("b")).weightE, 5.0);
  model.replace("b", e23_ScoredCue(8, 0.5f));
  EXPECT_EQ(idOf(model.cueByKey("b")), 8);
  EXPECT_EQ(model.wgtCue(model.index("b")).weightE, 5.0);
  model.removeByIndex(-1);
  model.removeByIndex(3);
  model.removeByKey("d");
  EXPECT_EQ(model.size(), 3);
  // The index is looked up at the moment of removal, since an earlier one may no longer fit after
  // a change.
  model.removeByIndex(model.index("a"));
  model.removeByKey("c");
  EXPECT_EQ(model.size(), 1);
  EXPECT_EQ(model.key(0), "b");
  EXPECT_TRUE(model == vmm_WgtModel());  // entries are not compared
}

TEST(WgtModelTest, WeightVectors) {
  vmm_WgtModel model = sampleModel();
  const ets_DoubleVec weights = model.wgtVec();
  ASSERT_EQ(weights.size(), 3);
  // The vector follows the index order of the entries, so it can be changed and written back by
  // position.
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_EQ(weights[i], model.wgtCue(i).weightE);
  }
  model.wgtVec(weights);
  EXPECT_EQ(model.wgtVec(), weights);
  ets_DoubleVec shorter;
  shorter.size(2, false);
  shorter.init(9.0);
  EXPECT_EQ(errorText([&] { model.wgtVec(shorter); }),
            "ert_Error void vmm_WgtModel::wgtVec( const ets_DoubleVec& vecA ):\n"
            "size mismatch");
  // The size is checked before the first weight is written, so a refused vector leaves no partial
  // change.
  EXPECT_EQ(model.wgtVec(), weights);
}

TEST(WgtModelTest, StoredFormsKeepEveryEntry) {
  const vmm_WgtModel model = sampleModel();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vmm_WgtModel back = roundTrip(model, kind);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back.wgtVec(), model.wgtVec());
    for (int32 i = 0; i < 3; ++i) {
      EXPECT_EQ(back.key(i), model.key(i));
      EXPECT_EQ(idOf(back.cueByIndex(i)), idOf(model.cueByIndex(i)));
    }
  }
  // A set entry that is no weighted cue is refused when read.
  vmm_WgtModel wrong;
  // Writing to the set directly goes around set(), which would wrap the object in a weighted cue.
  wrong.wgtCueSetE.set("x", ebs_IntObj(1));
  EXPECT_NE(errorText([&] { readText<vmm_WgtModel>(text(wrong)); })
                .find("wgt cue set entry 'x' is no vmm_WgtCue"),
            std::string::npos);
}

}  // namespace
