/*
 * Exercises the weighted-model manager on small similarity tables whose results can be worked out
 * by hand. The fixture keeps one relator table, one manager and one probe; model() writes the
 * wanted probe similarities into the table, builds the matching model and hands the table to the
 * manager again, so a test builds its model there before it scores, accepts or rejects. Policy
 * settings are changed directly on the manager's members, and expected failures are compared by
 * their message text.
 */
#include "Kernel/common/src/WeightedModel/WgtModelManager.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Clustering/testing/MatrixRelator.h"
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/LinSclMap.h"
#include "Kernel/common/src/NumericOperator/ThrFlagOp.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/WeightedModel/LogSizeSimMap.h"
#include "Kernel/common/src/WeightedModel/testing/ScoredCue.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// A gallery model that is no weighted model.
class OtherModel : public vcv_Model {
 public:
  using vcv_Model::operator=;
  // These stubs describe an empty model and ignore changes; the tests need only its class, which
  // the manager is expected to refuse.
  int32 size() const override { return 0; }
  const ebs_String& key(int32) const override { return keyE; }
  const evc_Cue& cueByIndex(int32) const override { return cueE; }
  bool contains(const ebs_String&) const override { return false; }
  int32 index(const ebs_String&) const override { return -1; }
  const evc_Cue& cueByKey(const ebs_String&) const override { return cueE; }
  void removeByKey(const ebs_String&) override {}
  void removeByIndex(int32) override {}
  void replace(const ebs_String&, const evc_Cue&) override {}

 private:
  ebs_String keyE;
  e23_ScoredCue cueE;
};

// The probe is id 0; entry k of a model is id k + 1, whose similarity to
// the probe is sims[k] (and 0.5 to every other entry).
// Registered before the members below are made (copying objects into
// references needs the classes).
struct Registered {
  Registered() {
    e23_init();
    vop_init();  // the operators and maps the settings hold
  }
};

// Base classes are built in the listed order and before the members, so the registration has run
// when relatorE and managerE are constructed. Doing it in SetUp would be too late.
class WgtModelManagerTest : private Registered, public ::testing::Test {
 protected:
  void SetUp() override {
    probeE.idE = 0;
    probeE.scoreE = 0.9f;
    // Ids 0 to 15 have a row. With the probe as id 0, a model can hold at most 15 entries; the
    // largest built here has ten.
    relatorE.size(16);
    for (int32 i = 0; i < 16; ++i) {
      for (int32 j = 0; j < 16; ++j) relatorE.set(i, j, i == j ? 1.0f : 0.5f);
    }
    managerE.setRelator(relatorE);
  }
  // Row 0 of the table is shared by all models of a test: a second call overwrites the
  // similarities of the same ids and so also changes how the probe scores against earlier models.
  // weightsA must be at least as long as simsA, whose positions index it.
  vmm_WgtModel model(const std::vector<float>& simsA,
                     const std::vector<double>& weightsA) {
    vmm_WgtModel made;
    for (size_t k = 0; k < simsA.size(); ++k) {
      relatorE.set(0, static_cast<int32>(k) + 1, simsA[k]);
      made.set(ebs_String(std::string(1, static_cast<char>('a' + k)).c_str()),
               e23_ScoredCue(static_cast<int32>(k) + 1, -1.0f), weightsA[k]);
    }
    // The manager works on its own copy of the table, so new entries reach it only when the
    // relator is set again.
    managerE.setRelator(relatorE);
    return made;
  }
  // Returns the weights in the order of the letters, whatever index the model gives each key. The
  // keys must run from 'a' without a gap, since index() answers -1 for a missing one.
  std::vector<double> weights(const vmm_WgtModel& modelA) {
    std::vector<double> out;
    for (int32 i = 0; i < modelA.size(); ++i) {
      out.push_back(modelA.wgtCue(modelA.index(ebs_String(
                                      std::string(1, static_cast<char>('a' + i))
                                          .c_str())))
                        .weightE);
    }
    return out;
  }
  e24_MatrixRelator relatorE;
  vmm_WgtModelManager managerE;
  e23_ScoredCue probeE;
};

// At the exponent 32 the largest similarity dominates. Weights 1 and 1 give 0.9 * (1/2)^(1/32) =
// 0.881, weights 1 and 3 give 0.9 * (1/4)^(1/32) = 0.862; the 0.5 entry adds next to nothing. A
// weight of -2 counts as 0, which leaves 0.5 alone.
TEST_F(WgtModelManagerTest, PowerMeanOfWeightedSimilarities) {
  const struct {
    std::vector<double> weightsE;
    float scoreE;
  } cases[] = {{{1, 1}, 0.881f}, {{1, 3}, 0.862f}, {{-2, 1}, 0.5f}};
  for (const auto& c : cases) {
    const vmm_WgtModel m = model({0.9f, 0.5f}, c.weightsE);
    EXPECT_NEAR(managerE.compare(probeE, m), c.scoreE, 1e-3);
  }
  EXPECT_EQ(managerE.rawSim(probeE, vmm_WgtModel()), 0.0f);
  EXPECT_EQ(managerE.compare(probeE, vmm_WgtModel()), 0.0f);
  // Two models: every pair, the map given the number of pairs.
  vmm_LogSizeSimMap map;
  map.aE = 0.1f;
  map.bE = 0.05f;
  map.tMinE = 0.2f;
  map.tMaxE = 0.8f;
  managerE.modelSimMapE = map;
  const vmm_WgtModel a = model({0.9f, 0.5f}, {1, 1});
  // Filled by hand because model() would number its entries from id 1 upwards. With ids 1 and 2 in
  // the first model and 1, 5 and 6 here there are 2 * 3 = 6 pairs, all of weight 1.
  vmm_WgtModel b;
  b.set("x", e23_ScoredCue(1, -1), 1.0);
  b.set("y", e23_ScoredCue(5, -1), 1.0);
  b.set("z", e23_ScoredCue(6, -1), 1.0);
  // Only the pair of id 1 with itself is similar (1); the others are 0.5.
  const double mean = (1.0 + 5 * std::pow(0.5, 32)) / 6;
  EXPECT_NEAR(managerE.compare(a, b), map.fwdMap(std::pow(mean, 1.0 / 32), 6),
              1e-6);
  // An empty map reference acts as the identity.
  managerE.modelSimMapE.free();
  EXPECT_NEAR(managerE.compare(probeE, a), 0.881f, 1e-3);
}

TEST_F(WgtModelManagerTest, RejectProjectsTheWeightsOntoTheTarget) {
  vmm_WgtModel m = model({0.9f, 0.5f, 0.7f}, {1, 1, 1});
  // Three equal weights give 0.9 * (1/3)^(1/32) = 0.870, which lies above the target of 0.8 set
  // next.
  EXPECT_NEAR(managerE.compare(probeE, m), 0.870f, 1e-3);
  managerE.rejectTargetSimE = ebs_FloatObj(0.8f);
  EXPECT_TRUE(managerE.reject(probeE, m));
  // The projection moves weight from the entry that scores too high to the other two and keeps the
  // sum at 3. The share of the 0.9 entry falls to 0.0688 / 3 = 0.0229, and 0.9 * 0.0229^(1/32) is
  // about 0.8. The 0.7 entry ends just below the 0.5 entry because its 32nd power is larger.
  const std::vector<double> w = weights(m);
  EXPECT_NEAR(w[0], 0.0688, 1e-4);
  EXPECT_NEAR(w[1], 1.4658, 1e-4);
  EXPECT_NEAR(w[2], 1.4654, 1e-4);
  EXPECT_NEAR(w[0] + w[1] + w[2], 3.0, 1e-9);
  EXPECT_NEAR(managerE.compare(probeE, m), 0.8f, 1e-5);
  // At or below the target nothing changes.
  managerE.rejectTargetSimE = ebs_FloatObj(managerE.compare(probeE, m));
  // The target is exactly the score just measured, so this tests the boundary: equality already
  // counts as reached.
  EXPECT_FALSE(managerE.reject(probeE, m));
  EXPECT_EQ(weights(m), w);
  // One entry: false before the relator is asked.
  vmm_WgtModel one = model({0.9f}, {1});
  // The count is read from the relator the manager holds; the fixture's own table does not see
  // these calls.
  const int32 calls = dynamic_cast<const e24_MatrixRelator&>(
                          *managerE.relatorE.get()).callsE;
  EXPECT_FALSE(managerE.reject(probeE, one));
  EXPECT_EQ(dynamic_cast<const e24_MatrixRelator&>(*managerE.relatorE.get()).callsE,
            calls);
  // The reference takes an object of any class, so a wrong one shows only when reject() uses it.
  // An empty reference gets a message of its own.
  managerE.rejectTargetSimE = ebs_IntObj(1);
  EXPECT_EQ(errorText([&] { managerE.reject(probeE, m); }),
            "ert_Error bool vmm_WgtModelManager::reject( const evc_Cue& cueA, "
            "vcv_Model& modelA ) const:\nunhandled rejectTargetSimE (ebs_IntObj)");
  managerE.rejectTargetSimE.free();
  EXPECT_EQ(errorText([&] { managerE.reject(probeE, m); }),
            "ert_Error bool vmm_WgtModelManager::reject( const evc_Cue& cueA, "
            "vcv_Model& modelA ) const:\nrejectTargetSimE not defined");
}

TEST_F(WgtModelManagerTest, AcceptIntoAFullModel) {
  managerE.setMaxModelSize(2);
  vmm_WgtModel m = model({0.9f, 0.5f}, {1, 1});
  // Without info target maps every new weight is 1: a full model of
  // weights 1 refuses it.
  EXPECT_FALSE(managerE.accept("n", probeE, m));
  // A tie does not evict: the newcomer must be heavier than the lightest entry, and a refused call
  // leaves the model as it was.
  EXPECT_EQ(m.size(), 2);
  EXPECT_FALSE(m.contains("n"));
  // A map of the (empty) info vector to 1: the new weight 2 evicts the first
  // lightest entry.
  vop_LinSclMap one;
  // Without score powers or moments the info vector is empty and the map yields just its offset,
  // so the new weight is 2^1 = 2 with the default base.
  one.offsE = 1.0f;
  managerE.infoTargetMapSetE.set(0, one);
  m.wgtVec(m.wgtVec() * 1.0);
  m.set("b", e23_ScoredCue(2, -1), 0.5);
  EXPECT_TRUE(managerE.accept("n", probeE, m));
  EXPECT_EQ(m.size(), 2);
  EXPECT_TRUE(m.contains("a"));
  EXPECT_FALSE(m.contains("b"));
  EXPECT_EQ(m.wgtCue(m.index("n")).weightE, 2.0);
  // The same key again overwrites its entry.
  EXPECT_TRUE(managerE.accept("a", e23_ScoredCue(9, -1), m));
  // An entry under a known key is replaced although the model is full.
  EXPECT_EQ(dynamic_cast<const evc_IdCue&>(m.cueByKey("a")).idE, 9);
  // The model's own lightest template offered again under a new key: it is
  // evicted before the new entry is stored, which must still get its codes.
  m.set("b", e23_ScoredCue(5, -1), 0.5);
  m.removeByKey("n");
  // With 'n' gone the model is full with 'a' and 'b'. The offered cue is a reference into the
  // entry 'b' itself, so accept() must take its copy before the eviction destroys that entry.
  EXPECT_TRUE(managerE.accept("c", m.cueByKey("b"), m));
  EXPECT_FALSE(m.contains("b"));
  EXPECT_EQ(dynamic_cast<const evc_IdCue&>(m.cueByKey("c")).idE, 5);
  // A model allowed no templates accepts none, even when empty.
  managerE.setMaxModelSize(0);
  vmm_WgtModel empty;
  EXPECT_FALSE(managerE.accept("n", probeE, empty));
  EXPECT_EQ(empty.size(), 0);
  // The maximum size is still 0 here, so getting this error shows that the key is checked before
  // the size can refuse the template.
  EXPECT_NE(errorText([&] { managerE.accept("a b", probeE, m); })
                .find("key string contains"),
            std::string::npos);
}

TEST_F(WgtModelManagerTest, ScoreFilterTakesTheDefaultForUnscoredTemplates) {
  vop_ThrFlagOp filter;
  filter.thrE = 0.8f;
  managerE.scoreAcceptFilterE = filter;
  vmm_WgtModel m = model({0.9f}, {1});
  EXPECT_TRUE(managerE.accept("u", e23_ScoredCue(4, -1), m));  // 0.85
  EXPECT_TRUE(managerE.accept("z", e23_ScoredCue(4, 0), m));   // 0.85
  // A score above 0 is used as it is: 0.5 fails the threshold of 0.8 and does not fall back on the
  // default.
  EXPECT_FALSE(managerE.accept("l", e23_ScoredCue(4, 0.5f), m));
  filter.thrE = 0.9f;
  // The manager holds a copy of the filter, so a changed threshold has to be assigned again. The
  // default 0.85 now lies below 0.9.
  managerE.scoreAcceptFilterE = filter;
  EXPECT_FALSE(managerE.accept("v", e23_ScoredCue(4, -1), m));
  EXPECT_EQ(m.size(), 3);
  managerE.scoreAcceptFilterE = ebs_FloatObj(1);
  EXPECT_EQ(errorText([&] { managerE.accept("w", probeE, m); }),
            "ert_Error bool vmm_WgtModelManager::accept( const ebs_String& "
            "keyA, const evc_Cue& cueA, vcv_Model& modelA ) const:\nincorrect "
            "scoreAcceptFilterE (ebs_FloatObj)");
}

TEST_F(WgtModelManagerTest, InfoVectorAndWeightMaps) {
  managerE.scorePowArrE.add(1.0f);
  managerE.scorePowArrE.add(2.0f);
  managerE.simPowMomentsE.add(0.0f);
  managerE.simPowMomentsE.add(1.0f);
  managerE.simPowMomentsE.add(2.0f);
  const vmm_WgtModel m = model({0.5f, 0.8f}, {1, 1});
  const ets_FloatVec info = managerE.infoVec(probeE, m);
  // The powers of the score 0.9 come first, then the moments of the similarities 0.5 and 0.8:
  // sqrt(0.5 * 0.8) for order 0, (0.5 + 0.8) / 2 = 0.65 for order 1 and (0.25 + 0.64) / 2 = 0.445
  // for order 2, a mean of squares without a root.
  const float expected[] = {0.9f, 0.81f, std::sqrt(0.4f), 0.65f, 0.445f};
  ASSERT_EQ(info.size(), 5);
  for (int32 i = 0; i < 5; ++i) EXPECT_NEAR(info[i], expected[i], 1e-6);
  // With no info target map set the weight is 1, even for an empty model, which has no
  // similarities to average.
  EXPECT_EQ(managerE.computeWeight(probeE, vmm_WgtModel()), 1.0);
  // The map of the largest key not above the model size, else the first.
  managerE.scorePowArrE.free();
  // Both arrays are now empty, so each map below yields only its offset and the weight tells which
  // map was chosen.
  managerE.simPowMomentsE.free();
  vop_LinSclMap map;
  map.offsE = 1.0f;
  managerE.infoTargetMapSetE.set(5, map);
  // The only key, 5, is above the model size 2, so the first map serves: 2^1 = 2.
  EXPECT_EQ(managerE.computeWeight(probeE, m), 2.0);
  managerE.infoTargetMapSetE.free();
  managerE.infoTargetMapSetE.set(0, map);
  map.offsE = 2.0f;
  // The set copies the map, so key 0 keeps the offset 1 while key 10 gets 2. Nine entries then
  // select key 0 and the weight 2^1 = 2, ten entries key 10 and 2^2 = 4.
  managerE.infoTargetMapSetE.set(10, map);
  std::vector<float> sims(10, 0.5f);
  const vmm_WgtModel ten = model(sims, std::vector<double>(10, 1.0));
  vmm_WgtModel nine = ten;
  nine.removeByIndex(0);
  EXPECT_EQ(managerE.computeWeight(probeE, nine), 2.0);
  EXPECT_EQ(managerE.computeWeight(probeE, ten), 4.0);
}

TEST_F(WgtModelManagerTest, ShrinkDropsTheLightest) {
  vmm_WgtModel m = model({0.9f, 0.5f, 0.7f, 0.6f, 0.2f}, {3, 1, 2, 1, 5});
  EXPECT_FALSE(managerE.shrink(5, m));
  // Two of five entries must go: 'b' and 'd', both of weight 1, which leaves the weights 3, 2 and
  // 5.
  EXPECT_TRUE(managerE.shrink(3, m));
  EXPECT_EQ(m.size(), 3);
  EXPECT_FALSE(m.contains("b"));
  EXPECT_FALSE(m.contains("d"));
  EXPECT_TRUE(managerE.shrink(0, m));
  EXPECT_EQ(m.size(), 0);
  EXPECT_EQ(errorText([&] { managerE.shrink(-1, m); }),
            "ert_Error bool vmm_WgtModelManager::shrink( int32 sizeA, "
            "vcv_Model& modelA ) const:\nsizeA (-1) < 0");
}

TEST_F(WgtModelManagerTest, RefusalsNameTheirOperation) {
  OtherModel other;
  vmm_WgtModel m = model({0.9f}, {1});
  // OtherModel has no class id of its own, so the messages name its base, vcv_Model. The signature
  // is that of rawSim() because compare() leaves the check to it.
  EXPECT_EQ(errorText([&] { managerE.compare(probeE, other); }),
            "ert_Error float rawSim( const evc_Cue& cueA, const vcv_Model& "
            "modelA ) const:\nincorrect modelA (vcv_Model)");
  EXPECT_EQ(errorText([&] { managerE.compare(m, other); }),
            "ert_Error float vmm_WgtModelManager::compare( const vcv_Model& "
            "model1A, const vcv_Model& model2A ) const:\nincorrect model2A "
            "(vcv_Model)");
  EXPECT_EQ(errorText([&] { managerE.infoVec(probeE, other); }),
            "ert_Error ets_FloatVec vmm_WgtModelManager::infoVec( const "
            "evc_Cue& cueA, const vcv_Model& modelA ) const:\nincorrect modelA "
            "(vcv_Model)");
  vmm_WgtModelManager bare;
  EXPECT_EQ(errorText([&] { bare.compare(probeE, m); }),
            "ert_Error float rawSim( const evc_Cue& cueA, const vcv_Model& "
            "modelA ) const:\nrelator missing");
  // This manager has no relator either, yet the model is named: here the model classes are checked
  // first, while accept() below asks for the relator first.
  EXPECT_EQ(errorText([&] { bare.compare(other, m); }),
            "ert_Error float vmm_WgtModelManager::compare( const vcv_Model& "
            "model1A, const vcv_Model& model2A ) const:\nincorrect model1A "
            "(vcv_Model)");
  EXPECT_EQ(errorText([&] { bare.accept("k", probeE, other); }),
            "ert_Error bool vmm_WgtModelManager::accept( const ebs_String& "
            "keyA, const evc_Cue& cueA, vcv_Model& modelA ) const:\nrelator "
            "missing");
  EXPECT_EQ(errorText([&] { managerE.reject(probeE, other); }),
            "ert_Error bool vmm_WgtModelManager::reject( const evc_Cue& cueA, "
            "vcv_Model& modelA ) const:\nincorrect modelA (vcv_Model)");
  // The inherited loops go through the overrides.
  vmm_WgtModel target;
  EXPECT_TRUE(managerE.accept(m, target));
  EXPECT_EQ(target.size(), 1);
  // This overload takes no key from the caller and returns the one it stored the template under.
  EXPECT_FALSE(managerE.accept(probeE, target).empty());
  EXPECT_EQ(target.size(), 2);
}

TEST_F(WgtModelManagerTest, StoredFormsAndFree) {
  managerE.rejectTargetSimE = ebs_FloatObj(0.8f);
  managerE.scorePowArrE.add(1.0f);
  managerE.simPowMomentsE.add(2.0f);
  managerE.infoTargetMapSetE.set(3, vop_LinSclMap());
  vop_ThrFlagOp filter;
  managerE.scoreAcceptFilterE = filter;
  managerE.normExpE = 16.0f;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // (The set's block layout settles after one reading.)
    const vmm_WgtModelManager back = roundTrip(managerE, kind);
    EXPECT_EQ(text(roundTrip(back, kind), kind), text(back, kind));
    EXPECT_EQ(back.scorePowArrE.size(), 1);
    EXPECT_FALSE(back.scoreAcceptFilterE.empty());
    EXPECT_EQ(back.normExpE, 16.0f);
    EXPECT_EQ(back.infoTargetMapSetE.size(), 1);
  }
  managerE.free();
  EXPECT_TRUE(managerE.relatorE.empty());
  EXPECT_TRUE(managerE.rejectTargetSimE.empty());
  EXPECT_TRUE(managerE.scoreAcceptFilterE.empty());
  EXPECT_EQ(managerE.scorePowArrE.size(), 0);
  EXPECT_EQ(managerE.infoTargetMapSetE.size(), 0);
  // free() keeps the similarity map and the numeric settings, so a freed manager is not back at
  // its defaults.
  EXPECT_FALSE(managerE.modelSimMapE.empty());
  EXPECT_EQ(managerE.normExpE, 16.0f);
  EXPECT_EQ(managerE.modelPid().idE, 0x430004u);
}

}  // namespace
