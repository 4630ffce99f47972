/*
 * Exercises the net base classes through two small subclasses, one that implements recall and
 * weighted training and one that fills in just the pure virtual methods. Default behaviour is
 * checked mostly by comparing complete error texts, which start with the exception type. Older and
 * newer stored data are made by editing the bytes of a freshly written net. Tests that depend on
 * registered classes call enn_init() themselves, so each can run alone.
 */
#include "Kernel/common/src/Net/Net.h"

#include <string>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Net/Functions.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(Net, enn_classModuleG);

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::text;

// A net with two inputs and one output (their sum) that records the weights
// its weighted batch training receives.
class SumNet : public enn_Net {
 public:
  // Mutable because recall is const yet returns a reference to storage that must outlive the call;
  // the next recall overwrites it.
  mutable ebs_FloatArr outE;
  ebs_FloatArr weightsE;

  int32 inNodes() const override { return 2; }
  int32 outNodes() const override { return 1; }
  const ebs_FloatArr& recall(const ebs_Object& inObjA) const override {
    // An argument of another class makes this reference cast throw std::bad_cast. The array must
    // hold at least two values.
    const auto& in = dynamic_cast<const ebs_FloatArr&>(inObjA);
    outE.size(1, false);
    outE.arrPtrE[0] = in.arrPtrE[0] + in.arrPtrE[1];
    return outE;
  }
  using enn_Net::batchLearn;
  // Declaring this overload would hide the inherited ones, so the using declaration above is what
  // keeps the three-argument forms callable on a SumNet.
  float batchLearn(const ebs_Object&, const ebs_FloatArr&,
                   const ebs_FloatArr& weightArrA, const ebs_Object&) override {
    weightsE = weightArrA;
    // A fixed marker that shows the caller gets this result back unchanged; 0.25 is exact in
    // binary, so it can be compared with ==.
    return 0.25f;
  }
};

// A node that implements only what a node must.
class ConstNode : public enn_Node {
 public:
  int32 inNodes() const override { return 1; }
  int32 outNodes() const override { return 1; }
  float activity(const ebs_FloatArr&) const override { return 0.5f; }
};

// Zero and one give the same successor, so zero is not a fixed point. Returning to 1 for the first
// time after 65535 steps without meeting 0 proves that all 2^16 - 1 nonzero values are visited
// once.
TEST(EnnRandom, KnownResultsAndFullPeriod) {
  EXPECT_EQ(enn_random(0), 0x2FFF);
  EXPECT_EQ(enn_random(1), 0x2FFF);
  EXPECT_EQ(enn_random(2), 0x7001);
  EXPECT_EQ(enn_random(0x1234), 0x19FB);
  uint16 s = 1;
  int32 steps = 0;
  // A do loop, because s already equals the end value 1 at the start. The step bound ends the test
  // if the sequence falls into a cycle that does not contain 1.
  do {
    s = enn_random(s);
    ++steps;
    ASSERT_NE(s, 0);
  } while (s != 1 && steps <= 70000);
  EXPECT_EQ(steps, 65535);
}

TEST(EnnRegistry, InterfacesAndLaterClassesAreRefusedByName) {
  enn_init();
  EXPECT_EQ(enn_numberOfClasses(), 14);
  // The call is expected to throw before delete runs; delete frees the object should one be
  // returned after all.
  EXPECT_EQ(errorText([] { delete enn_create(0xD004); }),
            "ert_Error ebs_Object* enn_create( uint32 classIdA ): creation of "
            "class 'enn_LearnParam' is disabled or not implemented");
  // 0xD00E is 53262 in decimal, the form in which the message prints it.
  EXPECT_EQ(errorText([] { delete enn_create(0xD00E); }),
            "ert_Error ebs_Object* enn_create( uint32 classIdA ): cannot "
            "create class of type number '53262' class is not registred");
  EXPECT_TRUE(ebs_classOf<enn_NODE_ID>().is(enn_NET_ID));  // a node is a net
}

// ConstNode has no class id of its own, so pid() yields that of enn_Node, and the messages name it
// although the throwing bodies belong to enn_Net.
TEST(EnnNet, DefaultsNameTheCalledClass) {
  enn_init();
  ConstNode node;
  ebs_FloatArr in;
  in.size(1, false);
  ebs_FloatArr ref;
  // Stand-ins for arguments the defaults never touch.
  EXPECT_EQ(errorText([&] { node.learn(in, 1.0f, *reinterpret_cast<const enn_LearnParam*>(&ref)); }),
            "ert_Error const ebs_FloatArr& enn_Net::learn( ... ) const:\nThis "
            "function is not available in enn_Node");
  EXPECT_EQ(errorText([&] { node.recall(in); }),
            "ert_Error const ebs_FloatArr& enn_NetPtr::recall( const "
            "ebs_Object& inObjA ) const:\nThis function is not available in "
            "enn_Node");
  EXPECT_EQ(errorText([&] { node.batchLearn(in, ref, ref, in); }),
            "ert_Error float enn_Net::batchLearn( const ebs_Object& inObjA, "
            "const ebs_FloatArr& refActivityArrA, const ebs_FloatArr& "
            "weightArrA, const enn_LearnParam& learnParamA ):\nFunction is not "
            "available in enn_Node");
  // Searches for the text instead of comparing the whole string, so the exception type in front of
  // it is left open.
  EXPECT_NE(errorText([&] { node.paint(*reinterpret_cast<const egr_Graphics*>(&ref), 0, 0); })
                .find("enn_Node::paint( const egr_Graphics&, int32, int32 ): "
                      "not implemented"),
            std::string::npos);
  EXPECT_EQ(node.activity(in), 0.5f);
}

// SumNet overrides just the weighted form, so the call passes through the base, which builds the
// weights. The inputs array is merely a placeholder for two object arguments that SumNet ignores.
TEST(EnnNet, UnweightedBatchLearningWeighsEverySampleOneNth) {
  enn_init();
  SumNet net;
  ebs_FloatArrArr inputs;
  ebs_FloatArr refs;
  for (float v : {0.0f, 1.0f, 1.0f}) refs.add(v);
  EXPECT_EQ(net.batchLearn(inputs, refs, inputs), 0.25f);
  ASSERT_EQ(net.weightsE.size(), 3);
  for (int32 i = 0; i < 3; ++i) {
    // Exact equality holds because both sides round the same double quotient to float.
    EXPECT_EQ(net.weightsE.arrPtrE[i], static_cast<float>(1.0 / 3.0));
  }
  ebs_FloatArr in;
  in.add(2.0f).add(0.5f);
  // activity is not overridden, so this also covers the path through recall: 2.0 + 0.5 = 2.5,
  // exact in binary.
  EXPECT_EQ(net.activity(in), 2.5f);
}

TEST(EnnNet, VersionOneSkipsItsTagAndNewerDataIsRefused) {
  enn_init();
  SumNet net;
  const std::string current = text(net);
  // Guards the edit below: if the version were not found, replace would throw std::out_of_range.
  ASSERT_NE(current.find("1.01"), std::string::npos);
  std::string old = current;
  old.replace(old.find("1.01"), 4, "1.00\ntag = \"old net\"");
  old += " 7";  // what follows the tag stays for the next reader
  ByteInStream in(old);
  SumNet back;
  back.read(in);
  int32 next = 0;
  in.read(next);
  EXPECT_EQ(next, 7);

  std::string binary = text(net, esm_IO_BINARY);
  ASSERT_GE(binary.size(), 4u);
  // SumNet stores nothing after the version, so it fills the last four bytes, lowest first. Going
  // from 101 to 100 changes the lowest byte alone.
  binary[binary.size() - 4] = 100;  // the int32 version, little-endian
  // The explicit length 8 keeps the terminating zero as part of the data; without it the string
  // would stop after 7 characters.
  binary += std::string("old net\0", 8);
  ByteInStream binIn(binary, esm_IO_BINARY);
  back.read(binIn);
  // Being at the end shows that the tag was consumed completely, including its zero byte.
  EXPECT_TRUE(binIn._eof());

  std::string newer = current;
  newer.replace(newer.find("1.01"), 4, "1.02");
  EXPECT_NE(errorText([&] { kernel_testing::readText<SumNet>(newer); }),
            "no error");
}

TEST(EnnNetPtr, TakesNetsAndNodesAndRefusesOthers) {
  enn_init();
  ebs_ObjectPtr node;
  node.adopt(new ConstNode());
  enn_NetPtr net;
  net = node;
  // The same address shows that the typed pointer shares the object and does not hold a copy.
  EXPECT_EQ(net.ptr(), node.ptr());
  ebs_ObjectPtr arr;
  arr.adopt(new ebs_FloatArr());
  EXPECT_EQ(errorText([&] { net = arr; }),
            "ert_Error enn_NetPtr& enn_NetPtr::operator=( const ebs_ObjectPtr& "
            "objectPtrA ): cannot convert class 'ebs_FloatArr*' to 'enn_Net*'");
  // A refused assignment must leave the pointer on its previous object.
  EXPECT_EQ(net.ptr(), node.ptr());
  enn_LayerPtr layer;
  EXPECT_EQ(errorText([&] { layer.create(ebs_classOf<enn_NET_ID>()); }),
            "ert_Error enn_LayerPtr::create( const ebs_ClassId& classIdA ): "
            "request to create a class 'enn_Net' that is not derived from "
            "enn_Layer");
  ConstNode other;
  EXPECT_EQ(errorText([&] {
              // The implicit copy assignment of ConstNode hides the inherited forms, so the cast
              // is needed to reach the virtual assignment from any ebs_Object.
              static_cast<ebs_Object&>(other) = ebs_FloatArr();
            }),
            "ert_Error ebs_Object& enn_Node::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'ebs_FloatArr&' into "
            "'enn_Node&'");
}

TEST(EnnActivatorType, NamesBothWays) {
  EXPECT_EQ(std::string(enn_string(enn_Z_ACTIVATOR).cStr()), "enn_Z_ACTIVATOR");
  EXPECT_EQ(enn_activatorType(ebs_String("enn_S_ACTIVATOR")), enn_S_ACTIVATOR);
  // 3 is the first value past the valid range of 1 to 2.
  EXPECT_EQ(errorText([] { enn_string(static_cast<enn_ActivatorType>(3)); }),
            "ert_Error enn_string( enn_ActivatorType ): invalid type number "
            "'3'");
  // Differs from a valid name in case alone, so it pins the comparison as case-sensitive.
  EXPECT_EQ(errorText([] { enn_activatorType(ebs_String("enn_s_activator")); }),
            "ert_Error enn_activatorType( ebs_String stringA ): invalid string "
            "'enn_s_activator'");
  ByteInStream in(" enn_Z_ACTIVATOR ");
  // Starts with the other type, so a read that changed nothing would fail the check.
  enn_ActivatorType type = enn_S_ACTIVATOR;
  in >> type;
  EXPECT_EQ(type, enn_Z_ACTIVATOR);
  ByteOutStream out(esm_IO_ASCII);
  out << enn_S_ACTIVATOR;
  EXPECT_EQ(out.bytes(), "enn_S_ACTIVATOR");
}

}  // namespace
