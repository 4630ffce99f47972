/*
 * Tests the two-way switch, the combined classifier and the default methods of the switch
 * interface. Fakes that give a constant answer take the place of real processors, so each expected
 * result can be worked out by hand. Besides results, the tests pin error texts, the written text
 * form and the round trip through text and binary streams.
 */
#include "Kernel/common/src/Classifier/Classifiers.h"

#include <cmath>
#include <limits>
#include <string>

#include "Kernel/common/src/Classifier/testing/FakeClassifiers.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/NumericOperator/LinSclMap.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// SetUp runs before each test, so within one process the two init functions are called repeatedly
// and must bear that. The graph stays empty.
class ClassifiersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e17_init();
    vop_init();
    image.size(4, 4);
  }
  eim_ByteImage image;
  egp_SpatialGraph graph;
};

TEST_F(ClassifiersTest, BinSwitchDecisions) {
  vcl_BinSwitch s;
  s.decisionE = 0.5f;
  struct Case {
    float score;
    int32 outcome;
  };
  // A score equal to the decision counts as reached, hence 0.5 gives 1; NaN fails the comparison
  // and gives 0.
  for (const Case& c : {Case{0.5f, 1}, Case{0.4999f, 0}, Case{std::nanf(""), 0},
                        Case{7.0f, 1}}) {
    s.processorE = e17_ConstantClassifier(c.score);
    EXPECT_EQ(s.process(image, graph), c.outcome) << c.score;
    // The extra float must not act as a second threshold: 0.5 is below 3 and still has to give 1.
    EXPECT_EQ(s.process(image, graph, 3.0f), c.outcome);
  }
  EXPECT_EQ(errorText([&] { s.process(graph); }),
            "ert_Error int32 vcl_BinSwitch::process( const egp_SpatialGraph& "
            "graphA ) const:\nunhandled processor 'e17_ConstantClassifier'");
  // A switch processor must give the decision rounded, ties to even.
  struct Expect {
    float decision;
    int32 needs;
  };
  for (const Expect& e : {Expect{1.5f, 2}, Expect{2.5f, 2}, Expect{-0.4f, 0}}) {
    s.decisionE = e.decision;
    // The range takes in both neighbours of each needed value, so rounding 2.5 up to 3 or cutting
    // 1.5 down to 1 would show.
    for (int32 outcome = -1; outcome <= 3; ++outcome) {
      s.processorE = e17_ConstantSwitch(outcome);
      EXPECT_EQ(s.process(graph), outcome == e.needs ? 1 : 0) << e.decision;
      EXPECT_EQ(s.process(image, graph), outcome == e.needs ? 1 : 0);
    }
  }
  // A stored decision beyond int32 or no number matches no outcome (it was
  // converted to int32 and came out as INT_MIN).
  vcl_BinSwitch wide;
  // The lowest int32, written as a difference because 2147483648 does not fit an int before the
  // minus sign is applied.
  wide.processorE = e17_ConstantSwitch(-2147483647 - 1);
  for (const float decision : {std::nanf(""), 3e9f, -3e9f}) {
    wide.decisionE = decision;
    EXPECT_EQ(wide.process(graph), 0) << decision;
    EXPECT_EQ(wide.process(image, graph), 0) << decision;
  }
  vcl_BinSwitch none;
  EXPECT_EQ(none.values(), 2);
  EXPECT_EQ(none.name(1).length(), 0);
  EXPECT_NE(errorText([&] { none.process(graph); }).find("processor is missing"),
            std::string::npos);
  EXPECT_EQ(errorText([&] { none.process(image, graph); }),
            "ert_Error int32 vcl_BinSwitch::process( const eim_Image& imageA, const "
            "egp_SpatialGraph& graphA ) const:\nprocessor is missing");
  // A scalar map is neither a switch nor a binary classifier, so it passes the null test and both
  // casts fail.
  none.processorE = vop_LinSclMap();
  EXPECT_NE(errorText([&] { none.process(image, graph); }).find("unhandled processor 'vop_LinSclMap'"),
            std::string::npos);

  // The decision is still -0.4 from the last pass of the loop above. It rounds to 0, so a switch
  // answering 2 gives 0 after the round trip too.
  s.processorE = e17_ConstantSwitch(2);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcl_BinSwitch back = kernel_testing::roundTrip(s, kind);
    EXPECT_EQ(back.decisionE, -0.4f);
    EXPECT_EQ(back.process(graph), 0);
  }
  // The two spaces belong to the padded label of the stored form.
  EXPECT_NE(kernel_testing::text(s).find("\ndecision =  -0.4"), std::string::npos);
  // Equality ignores class and content here: two different switch classes compare equal.
  EXPECT_TRUE(vcl_BinSwitch() == e17_ConstantSwitch());
}

TEST_F(ClassifiersTest, MultiBinClassifierMapsTheMemberOutputs) {
  vcl_MultiBinClassifier multi;
  multi.classTagE = "age";
  multi.classifierArrE.add(e17_ConstantClassifier(2));
  multi.classifierArrE.add(e17_ConstantClassifier(5));
  // No scalar map is set yet, and that alone makes process throw.
  EXPECT_NE(errorText([&] { multi.process(image, graph); }).find("no object is referenced"),
            std::string::npos);
  // A weighted sum: 3 * 2 - 1 * 5 + 0.5.
  vop_LinSclMap sum;
  sum.vecE.size(2, false);
  sum.vecE[0] = 3;
  sum.vecE[1] = -1;
  sum.offsE = 0.5f;
  multi.scalarMapE = sum;
  EXPECT_EQ(multi.process(image, graph), 1.5f);
  EXPECT_STREQ(multi.classTag(), "age");
  // Every member must be a binary classifier.
  vcl_MultiBinClassifier odd(multi);
  // Added as the third member, hence index 2 in the error. It goes into a copy so that multi stays
  // usable below.
  odd.classifierArrE.add(e17_ConstantSwitch(1));
  EXPECT_EQ(errorText([&] { odd.process(image, graph); }),
            "ert_Error ets_FloatVec vcl_MultiBinClassifier::createVec( const "
            "eim_Image& imageA, const egp_SpatialGraph& graphA ) const:\nmember 2 is "
            "'e17_ConstantSwitch', not a vcl_BinClassifier");

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcl_MultiBinClassifier back = kernel_testing::roundTrip(multi, kind);
    EXPECT_EQ(back.process(image, graph), 1.5f);
    EXPECT_STREQ(back.classTag(), "age");
  }
  // Entries in any order; an unknown one is refused.
  std::string text = kernel_testing::text(multi);
  // Cuts out the whole tag line with its line end and puts it back as the first entry; the + 2
  // steps over the brace and the character after it.
  const size_t tag = text.find("class tag");
  const std::string tagLine = text.substr(tag, text.find('\n', tag) + 1 - tag);
  text.erase(tag, tagLine.size());
  text.insert(text.find('{') + 2, tagLine);
  EXPECT_STREQ(kernel_testing::readText<vcl_MultiBinClassifier>(text).classTag(), "age");
  // The longer key matches none of the three, so the reader looks for the end of the block
  // instead.
  text.replace(text.find("class tag"), 9, "class tags");
  EXPECT_NE(errorText([&] { kernel_testing::readText<vcl_MultiBinClassifier>(text); })
                .find("'}' expected"),
            std::string::npos);
  // The cast picks the assignment from a general object, which compiles for any class and checks
  // it at run time.
  EXPECT_EQ(errorText([&] {
              vcl_MultiBinClassifier c;
              c = static_cast<const ebs_Object&>(vcl_BinSwitch());
            }),
            "ert_Error ebs_Object& vcl_MultiBinClassifier::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'vcl_BinSwitch&' into "
            "'vcl_MultiBinClassifier&'");
}

TEST_F(ClassifiersTest, SwitchBaseForms) {
  e17_ConstantSwitch s(3);
  EXPECT_EQ(s.process(image, graph, 9.0f), 3);  // down to the graph form
  const vcl_Switch& base = s;
  EXPECT_EQ(base.name(0).length(), 0);
}

}  // namespace
