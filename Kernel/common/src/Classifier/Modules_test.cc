/*
 * Checks the classifier modules on a small made-up carrier, with fake classifiers whose answers
 * are fixed, so that expected values can be worked out by hand. run() feeds a carrier to a module
 * and returns the result, and tests build chains by passing one result to the next module. Other
 * tests send commands, compare error texts, or take modules through their text and binary stored
 * forms. The scorer tests extend the same fixture and use a binary module's answer as their input.
 */
#include "Kernel/common/src/Classifier/Modules.h"

#include <cstring>
#include <memory>
#include <string>

#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Classifier/Classifiers.h"
#include "Kernel/common/src/Classifier/testing/FakeClassifiers.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/LinSclMap.h"
#include "Kernel/common/src/NumericOperator/LogitSclOp.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/processing_modules/Types.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// For error and stored texts that hold more than the part of interest; where the whole text is
// known, the tests compare it with EXPECT_EQ.
bool contains(const std::string& textA, const std::string& partA) {
  return textA.find(partA) != std::string::npos;
}

// The helpers are static and return by value, so a test can change what it gets without touching
// another object. Only the carrier is state of the fixture, and it is made anew for each test.
class ClassifierModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // googletest calls SetUp before each test, so both init functions run many times in one
    // process and have to bear that.
    e17_init();
    vop_init();
    carrier = fresh();
  }
  // A ready carrier with an 8 x 6 image and two eye nodes 5 apart.
  static epi_CommonDCR fresh() {
    epi_CommonDCR carrier;
    eim_ByteImage image;
    image.size(8, 6);
    egp_SpatialGraph graph;
    for (int32 i = 0; i < 2; ++i) {
      graph.addNode();
      graph.id(i, i);
      // Node 0 lies at (0, 0, 0) and node 1 at (3, 4, 0), so their distance is the root of 9 + 16,
      // which is 5. The "eye-dist" score of 11 further down depends on it.
      graph.position(i, ets_Float3DVec(3.0f * i, 4.0f * i, 0));
    }
    carrier.set(epi_MAIN_BYTE_IMAGE, image);
    carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
    carrier.ready(true);
    return carrier;
  }
  // The value comes back whatever the image shows. An empty tag gives a module that writes no
  // attribute.
  static vcl_BinClassifierModule binary(float valueA, const char* tagA) {
    vcl_BinClassifierModule m;
    m.classifierE = e17_ConstantClassifier(valueA, tagA);
    return m;
  }
  // Three classes "a", "b", "c" with values 0.1, 0.7, 0.2; class 1 wins.
  static e17_ConstantMultiClassifier threeClasses() {
    e17_ConstantMultiClassifier c;
    c.tagsE.size(3, false);
    c.tagsE[0] = "a";
    c.tagsE[1] = "b";
    c.tagsE[2] = "c";
    c.valuesE.size(3, false);
    c.valuesE[0] = 0.1f;
    c.valuesE[1] = 0.7f;
    c.valuesE[2] = 0.2f;
    // Winner, score and confidence are set by hand, not derived from the values. The confidence of
    // 0.9 differs from the score of 0.7, so a module that mixed them up would fail.
    c.bestE = 1;
    c.scoreE = 0.7f;
    c.confE = 0.9f;
    return c;
  }
  // "b" has no entry on purpose of the fallback: class 1 must then get 1 + 0x8000. "c" is added
  // before "a", so a lookup by position instead of by tag would give wrong types.
  static ebs_IntAssoc tagToSeven() {
    ebs_IntAssoc assoc;
    assoc.add("c", 7);
    assoc.add("a", 3);
    return assoc;
  }
  // Runs moduleA on carrierA and hands the result on.
  static epi_CommonDCR run(const epi_Module& moduleA, const epi_CommonDCR& carrierA) {
    // An error from in() passes straight through here. Tests that expect one call in() themselves,
    // which also lets them look at the module's dcrE afterwards.
    moduleA.in(carrierA);
    return moduleA.out();
  }
  epi_CommonDCR carrier;
};

TEST_F(ClassifierModulesTest, TaggedBinaryModulesShareOneAttributeSet) {
  epi_CommonDCR c = run(binary(0.8f, "smile"), carrier);
  EXPECT_FLOAT_EQ(c.confidence(), 0.8f);
  c = run(binary(0.3f, "glasses"), c);
  EXPECT_FLOAT_EQ(c.confidence(), 0.3f);
  // The second "smile" has to replace 0.8 by 0.5 and not add an entry, which is why the size below
  // is 2 after three runs.
  c = run(binary(0.5f, "smile"), c);
  const auto& attributes = dynamic_cast<const ebs_ObjectSSet&>(c.object(epi_ATTRIBUTES));
  EXPECT_EQ(attributes.size(), 2);
  // Exact comparison is right here, as the float is stored and read back without arithmetic.
  EXPECT_EQ(attributes.toFloat("smile"), 0.5f);
  EXPECT_EQ(attributes.toFloat("glasses"), 0.3f);
  // An empty tag writes the confidence only.
  const epi_CommonDCR plain = run(binary(0.25f, ""), fresh());
  EXPECT_FLOAT_EQ(plain.confidence(), 0.25f);
  // This run started from a fresh carrier because c already has an attribute set, which would hide
  // the difference.
  EXPECT_FALSE(plain.contains(epi_ATTRIBUTES));
}

TEST_F(ClassifierModulesTest, BinaryModuleNeedsABinaryClassifierAndInput) {
  vcl_BinClassifierModule m;
  // No classifier is attached yet, so this error comes before the carrier's content matters.
  EXPECT_TRUE(contains(errorText([&] { m.in(carrier); }),
                       "void vcl_BinClassifierModule::inProcess() const:\nclassifier is missing"));
  // Attached but of the wrong kind: the message has to name the class that was found.
  m.classifierE = threeClasses();
  EXPECT_TRUE(contains(errorText([&] { m.in(carrier); }),
                       "void vcl_BinClassifierModule::inProcess() const:\nincorrect classifier "
                       "attached (e17_ConstantMultiClassifier); must be vcl_BinClassifier"));
  // With a fitting classifier in place, the next error can only stem from the input, a carrier
  // that has a graph but no image.
  m = binary(0.5f, "x");
  epi_CommonDCR onlyGraph;
  onlyGraph.set(epi_MAIN_SPATIAL_GRAPH, egp_SpatialGraph());
  onlyGraph.ready(true);
  EXPECT_TRUE(contains(errorText([&] { m.in(onlyGraph); }),
                       "Data carrier does not contain the required input data"));
  // The failed run must not leave a confidence behind in the module's carrier.
  EXPECT_FALSE(m.dcrE.contains(epi_CONFIDENCE));
}

TEST_F(ClassifierModulesTest, BinaryClassTagCommand) {
  vcl_BinClassifierModule m;
  EXPECT_TRUE(m.executes("get class tag"));
  EXPECT_FALSE(m.executes("get class type"));
  // Still an empty module: the tag is an empty string, not a null pointer.
  EXPECT_STREQ(static_cast<const char*>(m.execute("get class tag", nullptr)), "");
  m = binary(0.5f, "smile");
  const int32 zero = 0;
  const int32 one = 1;
  EXPECT_STREQ(static_cast<const char*>(m.execute("get class tag", nullptr)), "smile");
  EXPECT_STREQ(static_cast<const char*>(m.execute("get class tag", &zero)), "smile");
  // A binary classifier has a single tag, so null and 0 are accepted above and 1 is already out of
  // range.
  EXPECT_EQ(errorText([&] { m.execute("get class tag", &one); }),
            "ert_Error const void* vcl_BinClassifierModule::execute( const ebs_String& "
            "commandA, const void* argPtrA ):\nindex out of range");
  // Mend: the attached class is checked.
  m.classifierE = threeClasses();
  EXPECT_EQ(errorText([&] { m.execute("get class tag", nullptr); }),
            "ert_Error const void* vcl_BinClassifierModule::execute( const ebs_String& "
            "commandA, const void* argPtrA ):\nincorrect classifier attached "
            "(e17_ConstantMultiClassifier); must be vcl_BinClassifier");
  // This command belongs to the multi-class module. Here it falls through to the base class, which
  // refuses it.
  EXPECT_TRUE(contains(errorText([&] { m.execute("get number of classes", nullptr); }),
                       "no function matches command 'get number of classes'"));
}

TEST_F(ClassifierModulesTest, MultiModuleWritesScoreTypeAndClassInfo) {
  vcl_MultiClassifierModule m;
  m.classifierE = threeClasses();
  // Asks for a second copy of the score under a carrier id of the test's choice.
  m.classValueDcrIdE = epi_USER1;
  epi_CommonDCR in = carrier;
  ebs_ObjectSet earlier;
  // Stands for what an earlier module left. The run adds the keys 0x8000, 0x8001 and 0x8002, so
  // with 99 the set must hold 4 entries.
  earlier.set(99, ebs_FloatObj(5));
  in.set(epi_CLASS_INFO, earlier);
  const epi_CommonDCR c = run(m, in);
  EXPECT_FLOAT_EQ(c.confidence(), 0.9f);
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(c.object(epi_CLASS_VALUE)).valueE, 0.7f);
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(c.object(epi_USER1)).valueE, 0.7f);
  // Class 1 wins and there is no association yet, so its type is 1 + 0x8000.
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(c.object(epi_CLASS_TYPE)).valueE, 0x8001);
  const auto& info = dynamic_cast<const ebs_ObjectSet&>(c.object(epi_CLASS_INFO));
  EXPECT_EQ(info.size(), 4);
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(info.object(99)).valueE, 5.0f);
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(info.object(0x8002)).valueE, 0.2f);
  // With an association the types come from the tags; "b" keeps 0x8001.
  m.classTypeAssocE = tagToSeven();
  const epi_CommonDCR typed = run(m, carrier);
  // The winner is "b", the one tag the association lacks, so its type is the same as before.
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(typed.object(epi_CLASS_TYPE)).valueE, 0x8001);
  const auto& typedInfo = dynamic_cast<const ebs_ObjectSet&>(typed.object(epi_CLASS_INFO));
  // Class 2 is now found under 7 and class 0 under 3, so the association changes the keys of the
  // class info and not just the winning type.
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(typedInfo.object(7)).valueE, 0.2f);
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(typedInfo.object(3)).valueE, 0.1f);
}

TEST_F(ClassifierModulesTest, UnchangedBestAndScoreClearEarlierAnswers) {
  vcl_MultiClassifierModule m;
  e17_ConstantMultiClassifier c = threeClasses();
  // The fake then leaves the best index and the score alone, so the module sees its own presets of
  // -1 and the lowest float.
  c.leavesBestE = true;
  m.classifierE = c;
  epi_CommonDCR in = carrier;
  // Planted answers of an earlier module. They would still be on the carrier if the run did not
  // remove them first.
  in.set(epi_CLASS_VALUE, ebs_FloatObj(3));
  in.set(epi_CLASS_TYPE, ebs_IntObj(3));
  const epi_CommonDCR out = run(m, in);
  EXPECT_FALSE(out.contains(epi_CLASS_VALUE));
  EXPECT_FALSE(out.contains(epi_CLASS_TYPE));
  // The class values and the confidence do not depend on a winner, so both are still written.
  EXPECT_TRUE(out.contains(epi_CLASS_INFO));
  EXPECT_FLOAT_EQ(out.confidence(), 0.9f);
}

TEST_F(ClassifierModulesTest, MultiModuleNeedsAMultiClassifier) {
  vcl_MultiClassifierModule m;
  // The multi-class module words this error differently from the binary one: it speaks of a
  // detector.
  EXPECT_TRUE(contains(errorText([&] { m.in(carrier); }),
                       "void vcl_MultiClassifierModule::inProcess() const:\ndetector is missing"));
  // The reverse of the mix-up in the binary module's test: here a binary classifier is the wrong
  // kind.
  m.classifierE = e17_ConstantClassifier(1);
  EXPECT_TRUE(contains(errorText([&] { m.in(carrier); }),
                       "incorrect classifier attached (e17_ConstantClassifier); must be "
                       "vcl_MultiClassifier"));
}

TEST_F(ClassifierModulesTest, ClassTypesAndTheirRange) {
  vcl_MultiClassifierModule m;
  m.classifierE = threeClasses();
  EXPECT_EQ(m.classType(2), 32770);
  // Index 5 names none of the three classes, yet without an association it is simply added to
  // 32768.
  EXPECT_EQ(m.classType(5), 32773);
  m.classTypeAssocE = tagToSeven();
  // The same index gave 32770 a moment ago; now its tag "c" decides.
  EXPECT_EQ(m.classType(2), 7);
  EXPECT_EQ(m.classType(1), 32769);
  // With the association in place index 5 has to be turned into a tag first, so it throws. The
  // bounds in the text are 0 and 3 - 1.
  EXPECT_EQ(errorText([&] { m.classType(5); }),
            "ert_Error int32 vcl_MultiClassifierModule::classType( int32 classIdxA ) "
            "const:\nindex (5) out of range [0,2]");
  EXPECT_NE(errorText([&] { m.classType(-1); }), "");
}

TEST_F(ClassifierModulesTest, MultiCommands) {
  // errorText() puts the error class and a space ahead of the message, so both are part of this
  // prefix.
  const char sig[] =
      "ert_Error const void* vcl_MultiClassifierModule::execute( const ebs_String& commandA, "
      "const void* argPtrA ):\n";
  vcl_MultiClassifierModule m;
  for (const char* command : {"get number of classes", "get class tag", "get class type"}) {
    EXPECT_TRUE(m.executes(command)) << command;
  }
  EXPECT_FALSE(m.executes("get tag"));
  const int32 two = 2;
  const int32 five = 5;
  // These three calls come before a classifier is attached. The count and the type are then null,
  // the tag is an empty string, and none of them throws.
  EXPECT_EQ(m.execute("get number of classes", nullptr), nullptr);
  EXPECT_STREQ(static_cast<const char*>(m.execute("get class tag", &two)), "");
  EXPECT_EQ(m.execute("get class type", &two), nullptr);
  m.classifierE = threeClasses();
  const auto* number = static_cast<const int32*>(m.execute("get number of classes", nullptr));
  ASSERT_NE(number, nullptr);
  // Read before the next count or type command, since those write to the same field the pointer
  // leads to.
  EXPECT_EQ(*number, 3);
  EXPECT_STREQ(static_cast<const char*>(m.execute("get class tag", &two)), "c");
  EXPECT_EQ(*static_cast<const int32*>(m.execute("get class type", &two)), 32770);
  // Without an association the type of any index is i + 0x8000.
  EXPECT_EQ(*static_cast<const int32*>(m.execute("get class type", &five)), 32773);
  // Mends: a tag index outside the classes and a null argument fail.
  EXPECT_EQ(errorText([&] { m.execute("get class tag", &five); }),
            std::string(sig) + "index (5) out of range [0,2]");
  // A missing index is no silent 0 here, unlike in the binary module, which has just one tag to
  // give.
  EXPECT_EQ(errorText([&] { m.execute("get class tag", nullptr); }),
            std::string(sig) + "index (none) out of range [0,2]");
  EXPECT_EQ(errorText([&] { m.execute("get class type", nullptr); }),
            std::string(sig) + "index (none) out of range [0,2]");
  m.classTypeAssocE = tagToSeven();
  EXPECT_EQ(*static_cast<const int32*>(m.execute("get class type", &two)), 7);
  // The text carries the signature of classType() and not of execute(), because the range of a
  // type index is checked there.
  EXPECT_EQ(errorText([&] { m.execute("get class type", &five); }),
            "ert_Error int32 vcl_MultiClassifierModule::classType( int32 classIdxA ) "
            "const:\nindex (5) out of range [0,2]");
  // The class of the attached object is checked ahead of the command itself, so even the count,
  // which needs no index, fails.
  m.classifierE = e17_ConstantClassifier(1);
  EXPECT_EQ(errorText([&] { m.execute("get number of classes", nullptr); }),
            std::string(sig) +
                "incorrect classifier attached (e17_ConstantClassifier); must be "
                "vcl_MultiClassifier");
  EXPECT_TRUE(contains(errorText([&] { m.execute("reset all", nullptr); }),
                       "no function matches command 'reset all'"));
}

TEST_F(ClassifierModulesTest, ModulesRoundTripAndReadOptionalFields) {
  vcl_BinClassifierModule b = binary(0.5f, "smile");
  b.passColorImageE = true;
  // The id belongs to the module header, so the round trips below cover that part as well as the
  // module's own fields.
  b.moduleIdE = 12;
  const std::string binText = text(b);
  EXPECT_TRUE(contains(binText, "\nclassifier =       ebs_ObjectRef to e17_ConstantClassifier"))
      << binText;
  EXPECT_TRUE(contains(binText, "\npass color image = true\n")) << binText;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcl_BinClassifierModule back = roundTrip(b, kind);
    EXPECT_TRUE(back.passColorImageE);
    EXPECT_EQ(back.moduleIdE, 12);
    // The cast throws if the reference came back as another class, so this checks the class and
    // the value together.
    EXPECT_EQ(dynamic_cast<const e17_ConstantClassifier&>(*back.classifierE.get()).valueE, 0.5f);
  }
  std::string noFlag = binText;
  // The line is 24 characters long with its line break, so nothing of it remains.
  noFlag.erase(noFlag.find("pass color image = true\n"), 24);
  // The text is read into a new module, whose flag starts as false, and the missing line leaves it
  // so.
  EXPECT_FALSE(readText<vcl_BinClassifierModule>(noFlag).passColorImageE);

  vcl_MultiClassifierModule m;
  m.classifierE = threeClasses();
  m.classTypeAssocE = tagToSeven();
  // 0xB00A is 45066 in decimal, the form in which the text below shows it.
  m.classValueDcrIdE = 0xB00A;
  const std::string multiText = text(m);
  EXPECT_TRUE(contains(multiText, "\nclass type assoc = ")) << multiText;
  EXPECT_TRUE(contains(multiText, "\nclass value dcr id = 45066\n")) << multiText;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcl_MultiClassifierModule back = roundTrip(m, kind);
    EXPECT_EQ(back.classValueDcrIdE, 0xB00A);
    EXPECT_FALSE(back.classTypeAssocE.empty());
    int32 type = 0;
    EXPECT_TRUE(dynamic_cast<const ebs_IntAssoc&>(*back.classTypeAssocE.get()).contains("c", type));
    EXPECT_EQ(type, 7);
  }
  std::string absent = multiText;
  // Cuts the whole line, 27 characters with its line break. The id then stays at -1, which
  // switches the second copy of the score off.
  absent.erase(absent.find("class value dcr id = 45066\n"), 27);
  EXPECT_EQ(readText<vcl_MultiClassifierModule>(absent).classValueDcrIdE, -1);
  std::string named = multiText;
  // Puts a quoted name in place of the number, to take the reader's other branch.
  named.replace(named.find("45066"), 5, "\"epi_USER1\"");
  EXPECT_EQ(readText<vcl_MultiClassifierModule>(named).classValueDcrIdE, 0xB009);

  std::string newer = multiText;
  // The class name and the blank after it are 26 characters, so the 4 replaced ones are exactly
  // the version. Reading 1.01 must fail.
  newer.replace(newer.find("vcl_MultiClassifierModule 1.00") + 26, 4, "1.01");
  EXPECT_NE(errorText([&] { readText<vcl_MultiClassifierModule>(newer); }), "");
}

TEST_F(ClassifierModulesTest, AssignmentThroughTheModuleBase) {
  vcl_BinClassifierModule b = binary(0.5f, "smile");
  b.passColorImageE = true;
  vcl_BinClassifierModule other;
  // The casts pick the overload that takes a module. It is virtual, so the binary module's own
  // version runs and copies its fields too.
  static_cast<epi_Module&>(other) = static_cast<const epi_Module&>(b);
  EXPECT_TRUE(other.passColorImageE);
  EXPECT_FALSE(other.classifierE.empty());
  // The classifier was copied along with the module: the two references lead to different objects.
  EXPECT_NE(other.classifierE.get(), b.classifierE.get());
  // The compiler accepts this, as both classes are modules; the mismatch only shows at run time.
  EXPECT_EQ(errorText([&] { other = vcl_ScorerModule(); }),
            "ert_Error ebs_Object& vcl_BinClassifierModule::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vcl_ScorerModule&' into "
            "'vcl_BinClassifierModule&'");
  vcl_ScorerModule s;
  s.scoreTagE = "q";
  s.moduleIdE = 4;
  vcl_ScorerModule t;
  // The same assignment on scorers moves the module part alone: the id arrives, the tag stays
  // empty.
  static_cast<epi_Module&>(t) = static_cast<const epi_Module&>(s);
  EXPECT_EQ(t.moduleIdE, 4);
  EXPECT_TRUE(t.scoreTagE.empty());
  EXPECT_FALSE(t.executes("get class tag"));
}

TEST_F(ClassifierModulesTest, ClassTableMakesTheModules) {
  for (uint32 id : {0x42A002u, 0x42A004u, 0x42A007u}) {
    // vcl_create() hands out a raw pointer that the caller has to delete, so it goes straight into
    // a unique_ptr.
    std::unique_ptr<ebs_Object> made(vcl_create(id));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->pid().idE, id);
    // The object arrives as its root class, so the cast shows that it can really serve as a
    // module.
    EXPECT_NE(dynamic_cast<epi_Module*>(made.get()), nullptr);
  }
}

// ---- scorer

class ScorerModuleTest : public ClassifierModulesTest {
 protected:
  // A scorer of one attribute, linear: 2 * x + 1.
  static vcl_ScorerModule scorer(const char* typeA, const char* tagA) {
    // The selection is an array with one element, a small set whose "type" entry names the
    // attribute to take.
    ebs_ObjectSSet element;
    element.set("type", ebs_StringObj(typeA));
    ebs_ObjectArr selection;
    selection.size(1);
    selection.object(0, element);
    vop_LinSclMap map;
    // One weight for one selected attribute. The vector's length has to match the selection, so a
    // second attribute would need a second weight.
    map.vecE = kernel_testing::make<ets_FloatVec>({2.0f});
    map.offsE = 1.0f;
    vcl_ScorerModule s;
    s.attrSelectionE = selection;
    s.scalarMapE = map;
    s.scoreTagE = tagA;
    return s;
  }
};

TEST_F(ScorerModuleTest, ScoresAClassifierAnswerAndAddsItsTag) {
  // Leaves "smile" at 0.8 on the carrier, which the scorer then turns into 2 * 0.8 + 1 = 2.6.
  epi_CommonDCR c = run(binary(0.8f, "smile"), carrier);
  c = run(scorer("smile", "quality"), c);
  EXPECT_FLOAT_EQ(c.confidence(), 2.6f);
  const auto& attributes = dynamic_cast<const ebs_ObjectSSet&>(c.object(epi_ATTRIBUTES));
  EXPECT_FLOAT_EQ(attributes.toFloat("quality"), 2.6f);
  // A second scorer selects the first one's score.
  c = run(scorer("quality", ""), c);
  // The input is now the stored score: 2 * 2.6 + 1 = 6.2.
  EXPECT_FLOAT_EQ(c.confidence(), 6.2f);
  // Only "smile" and "quality" are there, as the second scorer has an empty tag and adds nothing.
  EXPECT_EQ(dynamic_cast<const ebs_ObjectSSet&>(c.object(epi_ATTRIBUTES)).size(), 2);
  // Eye distance of the carrier's graph is a built-in attribute.
  EXPECT_FLOAT_EQ(run(scorer("eye-dist", ""), carrier).confidence(), 11.0f);
}

TEST_F(ScorerModuleTest, OldTagsFailBeforeScoring) {
  epi_CommonDCR in = run(binary(0.8f, "<joy>"), carrier);
  // Selects an attribute that has nothing to do with the old tag, so the refusal must come from
  // the tag's mere presence.
  const vcl_ScorerModule s = scorer("eye-dist", "quality");
  const std::string error = errorText([&] { s.in(in); });
  EXPECT_TRUE(contains(error,
                       "void vcl_ScorerModule::inProcess() const:\nDetected an old tag from "
                       "module BCLjoy_100.emd"))
      << error;
  EXPECT_TRUE(contains(error, "Thanks!\n"));
  // The carrier came through unchanged.
  EXPECT_FLOAT_EQ(s.dcrE.confidence(), 0.8f);
  // The scorer has a tag of its own, and its absence shows that the run stopped before writing.
  EXPECT_FALSE(dynamic_cast<const ebs_ObjectSSet&>(s.dcrE.object(epi_ATTRIBUTES))
                   .contains("quality"));
}

TEST_F(ScorerModuleTest, SelectionAndMapAreChecked) {
  vcl_ScorerModule s = scorer("eye-dist", "");
  s.scalarMapE = ebs_ObjectRef();
  EXPECT_TRUE(contains(errorText([&] { s.in(carrier); }),
                       "void vcl_ScorerModule::inProcess() const:\nmissing or invalid "
                       "scalarMapE"));
  // This reference is filled, but with an object that is no scalar map. It gives the same text as
  // an empty one.
  s.scalarMapE = vop_LogitSclOp();
  EXPECT_TRUE(contains(errorText([&] { s.in(carrier); }), "missing or invalid scalarMapE"));
  // The map is still the wrong one from above, so this also shows that the selection is checked
  // first.
  s.attrSelectionE = ebs_ObjectRef();
  EXPECT_TRUE(contains(errorText([&] { s.in(carrier); }), "missing or invalid attrSelectionE"));
  // A filled reference again, this time to a single string where a collection is needed.
  s.attrSelectionE = ebs_StringObj("age");
  EXPECT_TRUE(contains(errorText([&] { s.in(carrier); }), "missing or invalid attrSelectionE"));
}

TEST_F(ScorerModuleTest, MissingAttributeLeavesTheConfidence) {
  epi_CommonDCR in = carrier;
  // A known value to recognise afterwards; the failed run must not replace it.
  in.confidence(0.25f);
  const vcl_ScorerModule s = scorer("age", "quality");
  // The '0' in the text is the position of the element in the selection, which has just the one.
  EXPECT_TRUE(contains(errorText([&] { s.in(in); }),
                       "Selection '0': Required attribute 'age' not found."));
  EXPECT_FLOAT_EQ(s.dcrE.confidence(), 0.25f);
}

TEST_F(ScorerModuleTest, StoredFormIsAKeyedBlock) {
  const vcl_ScorerModule s = scorer("smile", "quality");
  const std::string stored = text(s);
  // Unlike the other two modules, the scorer puts its text fields into a block with braces.
  EXPECT_TRUE(contains(stored, "{\n")) << stored;
  EXPECT_TRUE(contains(stored, "attr selection = ebs_ObjectRef to ebs_ObjectArr")) << stored;
  EXPECT_TRUE(contains(stored, "scalar map =     ebs_ObjectRef to vop_LinSclMap")) << stored;
  EXPECT_TRUE(contains(stored, "score tag = \"quality\"")) << stored;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcl_ScorerModule back = roundTrip(s, kind);
    EXPECT_STREQ(back.scoreTagE.cStr(), "quality");
    epi_CommonDCR c = run(binary(0.8f, "smile"), carrier);
    // Compares by behaviour: selection and map must both have survived for 0.8 to give 2.6 again.
    EXPECT_FLOAT_EQ(run(back, c).confidence(), 2.6f);
  }
}

// ---- the multi-binary classifier reads modules as their classifiers

TEST_F(ClassifierModulesTest, MultiBinClassifierReadsModulesAsClassifiers) {
  vcl_MultiBinClassifier c;
  c.classifierArrE.size(2);
  // Whole modules go into the array here, not their classifiers.
  c.classifierArrE.object(0, binary(0.25f, "x"));
  c.classifierArrE.object(1, binary(0.5f, "y"));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcl_MultiBinClassifier back = roundTrip(c, kind);
    ASSERT_EQ(back.classifierArrE.size(), 2);
    for (int32 i = 0; i < 2; ++i) {
      // Reading must have put each module's classifier in its place. A module left in the array
      // would make this cast null.
      const auto* member =
          dynamic_cast<const e17_ConstantClassifier*>(back.classifierArrE.objectPtr(i).ptr());
      ASSERT_NE(member, nullptr) << i;
      // The expected values are 0.25 for index 0 and 0.5 for index 1, so the order is checked as
      // well.
      EXPECT_EQ(member->valueE, 0.25f * (i + 1));
    }
    const std::string again = text(back);
    // Written once more, the text no longer mentions the modules: the change made on reading is
    // lasting.
    EXPECT_FALSE(contains(again, "vcl_BinClassifierModule")) << again;
    EXPECT_TRUE(contains(again, "e17_ConstantClassifier")) << again;
  }
}

}  // namespace
