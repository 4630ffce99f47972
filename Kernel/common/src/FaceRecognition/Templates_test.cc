/*
 * Fixes the similarities, stored forms and error texts of the sub-vector cue, the group cue and
 * the relators that wrap other relators. Fixed cues play the templates: member() biases one so
 * that comparing it with a value-0 cue gives a chosen similarity, and group() collects such cues.
 * Each test calls vfr_init and e28_init before it uses the classes. The small relator and map
 * classes defined here are attached by pointer through share(), so they must be declared before,
 * and outlive, the object that holds them.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/FaceRecognition/GroupCue.h"
#include "Kernel/common/src/FaceRecognition/GroupRelator.h"
#include "Kernel/common/src/FaceRecognition/ScalarMapRelator.h"
#include "Kernel/common/src/FaceRecognition/SdkRelator.h"
#include "Kernel/common/src/FaceRecognition/SivCue.h"
#include "Kernel/common/src/Net/Functions.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/CompactVec.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// A fixed cue whose similarity to a fixed cue of value 0 is sA.
e28_FixedCue member(float sA) {
  // Two fixed cues of equal value compare as 1 before the bias, so a bias of sA - 1 lands on sA:
  // for 0.4 the bias is -0.6, and 1 - 0.6 = 0.4.
  e28_FixedCue cue(11, 0);
  cue.biasE = sA - 1.0f;
  return cue;
}

// The order of simsA becomes the member order, and an empty list gives a group without members.
vfr_GroupCue group(const std::vector<float>& simsA) {
  vfr_GroupCue g;
  for (float s : simsA) g.cueArrE.add(member(s));
  return g;
}

ets_FloatVec vec(const std::vector<float>& valuesA) {
  ets_FloatVec v;
  for (float x : valuesA) v.add(x);
  return v;
}

// Holds objectA in refA without cloning (for classes the registry does not
// know).
void share(ebs_ObjectRef& refA, ebs_Object& objectA) { refA.ptr(ebs_ObjectPtr(objectA)); }

TEST(SivCueTest, WeightedLogisticOfSubVectorSimilarities) {
  vfr_init();
  e28_init();
  vfr_SivCue a, b;
  EXPECT_EQ(a.sim(b), 0.0f);  // no sub-vectors
  EXPECT_EQ(a.fermiCenterE, 0.5f);
  const float weights[] = {0.5f, 0.3f, 0.2f};
  const std::vector<float> mine[] = {{1, 0}, {0.5f, 0}, {0, 1}};
  const std::vector<float> theirs[] = {{1, 0}, {1, 0}, {1, 0}};
  for (int32 i = 0; i < 3; ++i) {
    a.vecArrE.add(vec(mine[i]));
    a.wgtArrE.add(weights[i]);
    b.vecArrE.add(vec(theirs[i]));
    // The weights of b differ from those of a, so the expected value also shows that the cue on
    // which sim is called supplies the weights; with those of b the sum would be 1.5.
    b.wgtArrE.add(1.0f);
  }
  // The sum is 0.5 + 0.15 + 0 = 0.65. Less the centre 0.5 and times the default factor 4 this is
  // 0.6. The exact logistic of 0.6 is about 0.6457, while enn_fastFermi gives about 0.6442, so the
  // exact comparison must call the same function.
  const float s = 0.5f * 1.0f + 0.3f * 0.5f + 0.2f * 0.0f;
  EXPECT_EQ(a.sim(b), enn_fastFermi((s - 0.5f) * 4.0f));
  EXPECT_NEAR(a.sim(b), 0.6442f, 1e-4f);
  ebs_FloatArr sims;
  // simArr gives the similarity of each pair before weights and logistic are applied.
  a.simArr(b, sims);
  EXPECT_EQ(kernel_testing::values(sims), (std::vector<float>{1, 0.5f, 0}));
  // Three sub-vectors against five: the first three pairs.
  b.vecArrE.add(vec({1, 0}));
  b.vecArrE.add(vec({1, 0}));
  EXPECT_EQ(a.sim(b), enn_fastFermi((s - 0.5f) * 4.0f));

  // Cue sub-vectors compare by their own similarity; compact ones by their
  // product; an unsupported class counts 0.
  vfr_SivCue c, d;
  c.vecArrE.add(member(0.8f));
  c.wgtArrE.add(1.0f);
  d.vecArrE.add(e28_FixedCue(11, 0));
  d.wgtArrE.add(1.0f);
  // The weight is 1, so the member's own 0.8 enters the logistic unchanged: (0.8 - 0.5) * 4 = 1.2.
  EXPECT_EQ(c.sim(d), enn_fastFermi((0.8f - 0.5f) * 4.0f));
  vfr_SivCue e, f;
  e.vecArrE.add(ebs_FloatArr());
  e.wgtArrE.add(1.0f);
  f = e;
  // A sum of 0 does not give a similarity of 0: the logistic is taken at (0 - 0.5) * 4 = -2, which
  // is about 0.1192.
  EXPECT_NEAR(e.sim(f), 0.1192f, 1e-4f);
  e.simArr(f, sims);
  EXPECT_EQ(kernel_testing::values(sims), (std::vector<float>{0}));

  // Up to here both ids were equal. Now 7 meets 8, and sim throws rather than returning a low
  // similarity.
  b.idE = 8;
  a.idE = 7;
  EXPECT_EQ(errorText([&] { a.sim(b); }),
            "ert_Error float vfr_SivCue::sim( const evc_Cue& cueA ) const:\ncue id mismatch");
  EXPECT_EQ(errorText([&] { a.simArr(member(1), sims); }),
            "ert_Error void vfr_SivCue::simArr( const evc_Cue& cueA, ebs_FloatArr& arrA ) "
            "const:\nincorrect cueA (e28_FixedCue); must be vfr_SivCue");
}

TEST(SivCueTest, StoredForm) {
  vfr_init();
  e28_init();
  vfr_SivCue cue;
  cue.idE = 3;
  cue.vecArrE.add(vec({0.5f, 0.25f}));
  cue.wgtArrE.add(2.0f);
  cue.thrArrE.add(0.1f);
  cue.fermiFactorE = 6.0f;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfr_SivCue back = roundTrip(cue, kind);
    EXPECT_EQ(back.idE, 3);
    EXPECT_EQ(back.fermiFactorE, 6.0f);
    // Writing the copy again and comparing the texts also covers the fields not checked one by
    // one, such as the thresholds and weights.
    EXPECT_EQ(text(back, kind), text(cue, kind));
  }
  const std::string stored = text(cue);
  // The first 34 characters hold the header, the padded id line and the start of the next label,
  // so this fixes the layout without depending on how the vectors are written.
  EXPECT_EQ(stored.substr(0, 34), "vfr_SivCue 1.00\nid =      3\nvec ar");
  // Weights that do not match the sub-vectors are refused.
  cue.wgtArrE.add(1.0f);
  // Two weights now stand against one sub-vector, and the message must give both counts.
  EXPECT_NE(errorText([&] { readText<vfr_SivCue>(text(cue)); }).find("2 weights for 1"),
            std::string::npos);
}

TEST(GroupTest, GroupCueTakesTheBestMemberNeverBelowZero) {
  vfr_init();
  e28_init();
  const e28_FixedCue probe(11, 0);
  EXPECT_EQ(group({}).sim(probe), 0.0f);
  EXPECT_EQ(group({0.3f, 0.9f, 0.5f}).sim(probe), 0.9f);
  // The best member is -0.1, but the floor of 0 wins. The group relator differs here: its
  // vfr_GS_MAX can return a negative value.
  EXPECT_EQ(group({-0.3f, -0.1f}).sim(probe), 0.0f);
  // Two groups: the best pair (the second group's members are value 0).
  vfr_GroupCue other;
  other.cueArrE.add(probe);
  other.cueArrE.add(probe);
  EXPECT_EQ(group({0.2f, 0.7f}).sim(other), 0.7f);
  const vfr_GroupCue back = roundTrip(group({0.2f, 0.7f}), esm_IO_BINARY);
  EXPECT_EQ(back.size(), 2);
  EXPECT_EQ(back.sim(probe), 0.7f);
}

TEST(GroupTest, RelatorFoldsMemberSimilarities) {
  vfr_init();
  e28_init();
  const e28_FixedCue probe(11, 0);
  // Negative folds become 0 for some types: the plain mean of 0.2, -0.6 and 0.1 is -0.1 and is
  // expected as 0, and the cubes of -0.9 and 0.1 sum to -0.728, also expected as 0. The maximum
  // keeps its sign. The median of an even count is the upper middle one: 0.1, 0.5, 0.7, 0.9 gives
  // 0.7.
  const struct {
    vfr_GroupSimType type;
    // When true, the mean leaves out members of negative similarity: 0.2, -0.6 and 0.1 give 0.3 /
    // 2 = 0.15. If no member remains the result is -1.
    bool flag;
    std::vector<float> sims;
    float expected;
  } cases[] = {
      {vfr_GS_AVG, false, {0.2f, -0.6f, 0.1f}, 0.0f},
      {vfr_GS_AVG, false, {0.2f, 0.4f}, (0.2f + 0.4f) / 2.0f},
      {vfr_GS_AVG, true, {0.2f, -0.6f, 0.1f}, (0.2f + 0.1f) / 2.0f},
      {vfr_GS_AVG, true, {-0.2f, -0.6f}, -1.0f},
      {vfr_GS_RMS, false, {0.6f, 0.8f}, std::sqrt((0.6f * 0.6f + 0.8f * 0.8f) / 2.0f)},
      {vfr_GS_RMC, false, {-0.9f, 0.1f}, 0.0f},
      {vfr_GS_RMC, false, {0.5f, 0.5f}, float(std::pow(double(float(0.125 + 0.125)) / 2.0, 0.3333))},
      {vfr_GS_MAX, false, {}, 0.0f},
      {vfr_GS_MAX, false, {-0.5f, -0.2f}, -0.2f},
      {vfr_GS_MAX, true, {-0.5f, -0.2f}, -0.2f},
      {vfr_GS_MED, false, {0.1f, 0.9f, 0.5f, 0.7f}, 0.7f},
  };
  for (const auto& c : cases) {
    vfr_GroupRelator relator;
    relator.simTypeE = c.type;
    relator.negSimHandlingE = c.flag;
    const vfr_GroupCue g = group(c.sims);
    // The type and flag are printed on failure, since all cases share this one line.
    EXPECT_FLOAT_EQ(relator.sim(g, probe), c.expected) << vfr_name(c.type) << " " << c.flag;
  }
  // A group second: its members against the single first cue.
  vfr_GroupRelator mean;
  mean.simTypeE = vfr_GS_AVG;
  vfr_GroupCue values;
  for (int32 v : {0, 1, 3}) values.cueArrE.add(e28_FixedCue(11, v));
  // Against a value-0 cue, the values 0, 1 and 3 compare as 1, 0.5 and 0.25, so the mean is about
  // 0.583.
  EXPECT_FLOAT_EQ(mean.sim(probe, values), (1.0f + 0.5f + 0.25f) / 3.0f);
  // Two single cues: the sub relator, else the first cue's own similarity.
  vfr_GroupRelator relator;
  EXPECT_FLOAT_EQ(relator.sim(member(0.4f), probe), 0.4f);
  relator.subRelatorE = evc_Relator();
  // A plain evc_Relator gives the same 0.4 as the cue's own similarity, so setting the sub relator
  // changes nothing here.
  EXPECT_FLOAT_EQ(relator.sim(member(0.4f), probe), 0.4f);
  // Both groups: the mean over the first group of each member's fold
  // against the whole second group.
  relator.simTypeE = vfr_GS_AVG;
  vfr_GroupCue second;
  second.cueArrE.add(probe);
  second.cueArrE.add(e28_FixedCue(11, 1));  // 1 / 2 from a value-0 member
  // The first member gives 1 and 0.5 against the second group, mean 0.75. The second member's bias
  // of -0.5 turns these into 0.5 and 0, mean 0.25. The mean over both members is 0.5.
  EXPECT_FLOAT_EQ(relator.sim(group({1.0f, 0.5f}), second),
                  ((1.0f + 0.5f) / 2.0f + (0.5f + 0.0f) / 2.0f) / 2.0f);

  // The flag with a type that cannot leave members out fails before any
  // comparison; two single cues never look at it.
  relator.negSimHandlingE = true;
  // vfr_GS_AVG and vfr_GS_MAX are not in this list because they accept the flag, as the cases
  // above show.
  for (vfr_GroupSimType type : {vfr_GS_RMS, vfr_GS_RMC, vfr_GS_MED}) {
    relator.simTypeE = type;
    EXPECT_EQ(errorText([&] { relator.sim(group({0.5f}), probe); }),
              std::string("ert_Error float vfr_GroupRelator::sim( const evc_Cue& cue1A, const "
                          "evc_Cue& cue2A ) const:\n neg sim handling not implemented for ") +
                  vfr_name(type));
  }
  EXPECT_FLOAT_EQ(relator.sim(member(0.4f), probe), 0.4f);
  relator.negSimHandlingE = false;
  // The loop above left the type at vfr_GS_MED. A median of no members is an error, whereas
  // vfr_GS_MAX gives 0 for an empty group.
  EXPECT_NE(errorText([&] { relator.sim(group({}), probe); }).find("percentile"),
            std::string::npos);
}

TEST(GroupTest, RelatorStoredForms) {
  vfr_init();
  e28_init();
  vfr_GroupRelator relator;
  relator.simTypeE = vfr_GS_RMC;
  relator.negSimHandlingE = true;
  EXPECT_EQ(text(relator),
            "vfr_GroupRelator 1.01\nsim type = vfr_GS_RMC\nneg sim handling = true\nsub "
            "relator = ebs_ObjectRef to NULL \n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfr_GroupRelator back = roundTrip(relator, kind);
    EXPECT_EQ(back.simTypeE, vfr_GS_RMC);
    EXPECT_TRUE(back.negSimHandlingE);
  }
  // 1.00 holds "sub dim" in place of the flag, which keeps its value.
  const vfr_GroupRelator old = readText<vfr_GroupRelator>(
      "vfr_GroupRelator 1.00\nsim type = vfr_GS_AVG\nsub dim = 12\nsub relator = NULL\n");
  EXPECT_EQ(old.simTypeE, vfr_GS_AVG);
  EXPECT_FALSE(old.negSimHandlingE);
  // A stored type outside the enumeration is refused.
  std::string binary = text(relator, esm_IO_BINARY);
  // The sub relator comes last, so going back over its length and five more bytes (one for the
  // flag, four for the type) reaches the first byte of the type. The offset must be changed if a
  // field is added behind the type.
  const size_t at = binary.size() - text(relator.subRelatorE, esm_IO_BINARY).size() - 5;
  binary[at] = 9;
  EXPECT_NE(errorText([&] { readText<vfr_GroupRelator>(binary, esm_IO_BINARY); }), "no error");
}

// A relator that gives the similarity vector (0.25, 0.5), and a map that
// sums a vector.
class VecRelator : public evc_Relator {
 public:
  float sim(const evc_Cue&, const evc_Cue&) const override { return 0.75f; }
  void vec(const evc_Cue&, const evc_Cue&, ets_FloatVec& vecA) const override {
    vecA = vec({0.25f, 0.5f});
  }
  // The vec override hides the free function vec within the class. This overload lets the call
  // with a list of values resolve, and passes it on to the free function.
  static ets_FloatVec vec(const std::vector<float>& valuesA) { return ::vec(valuesA); }
  using evc_Relator::sim;
};

class SumMap : public ets_ScalarMap {
 public:
  float map(const ets_FloatVec& inA) const override {
    float s = 0;
    for (int32 i = 0; i < inA.size(); ++i) s += inA[i];
    return s;
  }
};

TEST(ScalarMapRelatorTest, ShiftsAndScalesTheRawSimilarity) {
  vfr_init();
  e28_init();
  const e28_FixedCue probe(11, 0);
  VecRelator inner;  // both outlive the relator that points at them
  SumMap map;
  vfr_ScalarMapRelator relator;
  // No relator is held yet, so the first cue's own similarity is used; the default offset 0 and
  // factor 1 leave it unchanged.
  EXPECT_EQ(relator.sim(member(0.75f), probe), 0.75f);
  relator.simOffsetE = -0.5f;
  relator.simFactorE = 2.0f;
  // The offset is added before the factor is applied: (0.75 - 0.5) * 2 = 0.5. The other order
  // would give 1.
  EXPECT_EQ(relator.sim(member(0.75f), probe), 0.5f);
  share(relator.relatorE, inner);
  // The probe's own similarity to itself is 1 and would give (1 - 0.5) * 2 = 1, so 0.5 shows that
  // the held relator was asked.
  EXPECT_EQ(relator.sim(probe, probe), 0.5f);  // the relator's 0.75
  share(relator.sclMapE, map);
  relator.simOffsetE = 0.0f;
  EXPECT_EQ(relator.sim(probe, probe), 1.5f);  // 2 (0.25 + 0.5)
  relator.relatorE.free();
  EXPECT_NE(errorText([&] { relator.sim(probe, probe); }), "no error");  // the cue has no vector

  vfr_ScalarMapRelator stored;
  stored.simOffsetE = 0.25f;
  const vfr_ScalarMapRelator back = roundTrip(stored, esm_IO_BINARY);
  EXPECT_EQ(back.simOffsetE, 0.25f);
  const vfr_ScalarMapRelator old =
      readText<vfr_ScalarMapRelator>("vfr_ScalarMapRelator 1.00\nrelator = NULL\nscl map = NULL\n");
  // Version 1.00 has neither the offset nor the factor, so both keep the defaults that pass the
  // raw similarity through.
  EXPECT_EQ(old.simOffsetE, 0.0f);
  EXPECT_EQ(old.simFactorE, 1.0f);
}

// A relator whose every answer shows it was asked.
class AnsweringRelator : public evc_Relator {
 public:
  // Mutable because setParent is const. It also drives needsParent, which turns false once a
  // parent is set.
  mutable const ebs_Object* parentE = nullptr;
  bool cue1(const ebs_ClassId&) const override { return false; }
  bool cue2(const ebs_ClassId&) const override { return false; }
  int32 cueFormatId() const override { return 42; }
  bool simIsThreadSafe() const override { return true; }
  // The numeric answers all differ (0.25, 0.5, 0.125, 7, 9 and 42), so a call forwarded to the
  // wrong overload would show up in the test.
  float sim(const evc_Cue&, const evc_Cue&) const override { return 0.25f; }
  float disp(const evc_Cue&, const evc_Cue&, ets_Float2DVec&) const override { return 0.5f; }
  float sim(const uint32*, int32, const uint32*, int32) const override { return 0.125f; }
  void vec(const evc_Cue&, const evc_Cue&, ets_FloatVec& vecA) const override {
    vecA = ::vec({3});
  }
  uint32 imageStamp(const evc_Cue&) const override { return 7; }
  uint32 imageStamp(const uint32*, int32) const override { return 9; }
  bool isConsistent(const void*, ebs_String*) const override { return false; }
  bool needsParent() const override { return parentE == nullptr; }
  void setParent(const ebs_Object* parentA) override { parentE = parentA; }
};

TEST(SdkRelatorTest, ForwardsEverySlot) {
  vfr_init();
  e28_init();
  AnsweringRelator inner;  // outlives the bundle that points at it
  vfr_SdkRelator bundle;
  EXPECT_FALSE(bundle.simIsThreadSafe());
  EXPECT_FALSE(bundle.needsParent());
  // Without a held relator, setting a parent must pass without an error, unlike sim below, which
  // throws.
  bundle.setParent(&bundle);
  EXPECT_EQ(bundle.clustererPtr(), nullptr);
  EXPECT_EQ(bundle.clusterRelatorPtr(), nullptr);
  const e28_FixedCue probe(11, 0);
  EXPECT_EQ(errorText([&] { bundle.sim(probe, probe); }),
            "ert_Error float vfr_SdkRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) "
            "const:\nno relator held (NULL)");

  share(bundle.relatorRefE, inner);
  EXPECT_FALSE(bundle.cue1(probe.pid()));
  EXPECT_FALSE(bundle.cue2(probe.pid()));
  EXPECT_EQ(bundle.cueFormatId(), 42);
  EXPECT_TRUE(bundle.simIsThreadSafe());
  EXPECT_EQ(bundle.sim(probe, probe), 0.25f);
  ets_Float2DVec d;
  EXPECT_EQ(bundle.disp(probe, probe, d), 0.5f);
  const uint32 words[2] = {8, 0};
  EXPECT_EQ(bundle.sim(words, 2, words, 2), 0.125f);
  ets_FloatVec v;
  bundle.vec(probe, probe, v);
  EXPECT_EQ(v.size(), 1);
  EXPECT_EQ(bundle.imageStamp(probe), 7u);
  EXPECT_EQ(bundle.imageStamp(words, 2), 9u);
  EXPECT_FALSE(bundle.isConsistent(words, nullptr));
  EXPECT_TRUE(bundle.needsParent());
  // The bundle hands the pointer itself to the held relator, which is why the very address is
  // compared next and needsParent then changes its answer.
  bundle.setParent(&probe);
  EXPECT_EQ(inner.parentE, &probe);
  EXPECT_FALSE(bundle.needsParent());

  vfr_SdkRelator stored;
  stored.relatorRefE = vfr_GroupRelator();
  stored.clusterRelatorRefE = vfr_ScalarMapRelator();  // no cluster relator
  // The reference accepts an object of another class; the accessor answers null for it instead of
  // a wrongly typed pointer.
  EXPECT_EQ(stored.clusterRelatorPtr(), nullptr);
  const vfr_SdkRelator back = roundTrip(stored, esm_IO_ASCII);
  // The group relator survived the stream: given two single cues and no sub relator, it falls back
  // to the first cue's own 0.4.
  EXPECT_FLOAT_EQ(back.sim(member(0.4f), probe), 0.4f);
  EXPECT_EQ(text(back).substr(0, 42), "vfr_SdkRelator 1.00\nrelator ref =         ");
}

}  // namespace
