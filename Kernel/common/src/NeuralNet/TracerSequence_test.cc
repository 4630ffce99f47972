// The tracer sequence: the early stop, forwarding of tiling and shared
// data, networks named in its shared data wired on reading and copying,
// the refused elements, and its stored forms.
#include <string>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/LocalFeature/testing/FakeTracer.h"
#include "Kernel/common/src/NeuralNet/NetTracer.h"
#include "Kernel/common/src/NeuralNet/RlinActLayer.h"
#include "Kernel/common/src/NeuralNet/TestNets.h"
#include "Kernel/common/src/NeuralNet/TracerSequence.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

class TracerSequenceTest : public ::testing::Test {
 protected:
  // gtest runs this before each test, so both init calls are repeated within one process and have
  // to tolerate that.
  void SetUp() override {
    vin_init();
    e18_init();
  }
};

// A grey image of one value: the 1 x 1 identity network reads
// (228 - 128) 0.0078 = 0.78 at every way point.
eim_ByteImage grey() {
  eim_ByteImage image;
  // At 20 x 20 pixels the way point used below, (10, 10), lies in the middle of the image.
  image.size(20, 20);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = 228;
  return image;
}
// Written as a float product instead of the literal 0.78, so that the exact comparisons below meet
// the same rounding.
const float kValue = 100.0f * 0.0078f;

// A tracer adding kValue to the activity and passing while the activity
// exceeds rejThrA; without a network it throws when called.
vin_NetTracer netTracer(float rejThrA, bool withNetA = true) {
  vin_NetTracer tracer;
  if (withNetA) tracer.netE = vin_testing::identityLayer(vin_ImageSize(1, 1));
  tracer.actIndexE = 0;
  tracer.rejThrE = rejThrA;
  tracer.update();
  return tracer;
}

// Tracers add to the activity, so each evaluation that checks it starts from a fresh point; a
// reused one would carry the earlier sum along.
vlf_WayPoint wayPoint() {
  vlf_WayPoint point;
  point.reset(ets_Float2DVec(10.0f, 10.0f));
  return point;
}

// The first tracer lifts the activity to 0.78, which exceeds -1, and passes. The second lifts it
// to 1.56, which does not exceed 5, and rejects. The stage stays at 1, but the rejecting tracer's
// share remains in the activity. The third has no network and would throw, so a normal return
// proves it was not called.
TEST_F(TracerSequenceTest, StopsAtTheFirstRejection) {
  const eim_ByteImage image = grey();
  vin_TracerSequence sequence;
  sequence.tracerArrE.add(netTracer(-1.0f));
  sequence.tracerArrE.add(netTracer(5.0f));
  sequence.tracerArrE.add(netTracer(-1.0f, false));  // throws if reached
  vlf_WayPoint point = wayPoint();
  EXPECT_EQ(sequence.evaluate(image, point), -1);
  EXPECT_EQ(point.statusE, -1);
  EXPECT_EQ(point.stageE, 1);
  EXPECT_EQ(point.activityE, kValue + kValue);

  // Both pass: two stages, both increments.
  sequence.tracerArrE.size(2);
  // With the threshold at 0 the sum of 1.56 passes, and the shortened array no longer holds the
  // throwing tracer.
  sequence.tracerArrE.objectRef(1, netTracer(0.0f));
  point = wayPoint();
  EXPECT_EQ(sequence.evaluate(image, point), 0);
  EXPECT_EQ(point.stageE, 2);
  EXPECT_EQ(point.activityE, kValue + kValue);

  // A tracer's error comes through unchanged.
  sequence.tracerArrE.objectRef(1, netTracer(0.0f, false));
  // The second tracer now has no network. The first one passes, so the chain reaches it, and the
  // message carries the tracer's own signature, not the sequence's.
  point = wayPoint();
  EXPECT_EQ(errorText([&] { sequence.evaluate(image, point); }),
            "ert_Error int32 vin_NetTracer::evaluate( const eim_ByteImage& imageA, "
            "vlf_WayPoint& wayPointA ) const:\nmissing network");
}

TEST_F(TracerSequenceTest, EmptySequenceAndOwnData) {
  const eim_ByteImage image = grey();
  vin_TracerSequence sequence;
  vlf_WayPoint point = wayPoint();
  // Values a fresh point would not have, so that any overwriting by the empty sequence would show.
  point.statusE = -1;
  point.stageE = 3;
  EXPECT_EQ(sequence.evaluate(image, point), -1);
  EXPECT_EQ(point.stageE, 3);
  // With no elements the forwarding loops do nothing; these calls only have to return without
  // throwing.
  sequence.initTiling(image, 0, 0, 4, 4, 2, 2);
  ebs_ObjectSSet set;
  sequence.registerShared(set);
  sequence.clearShared(set);

  // Its own sample size, graph and specs, never the tracers'.
  sequence.tracerArrE.add(e18_FakeTracer());
  // A tracer is present now, so a size of 0 shows that the sequence answers from its own member.
  EXPECT_EQ(sequence.sampleSize().widthE, 0);
  EXPECT_EQ(sequence.sampleSize().heightE, 0);
  egp_SpatialGraph graph;
  EXPECT_EQ(errorText([&] { sequence.getRefGraph(graph); }),
            "ert_Error void vin_TracerSequence::getRefGraph( egp_SpatialGraph& graphA ) "
            "const:\nno ref graph specified");
  vlf_Specs specs;
  EXPECT_EQ(errorText([&] { sequence.getSpecs(specs); }),
            "ert_Error void vin_TracerSequence::getSpecs( vlf_Specs& specsA ) const:\nno specs "
            "specified");
  // The sequence does not override specs(), so the error of the inherited version is expected
  // here.
  EXPECT_NE(errorText([&] { sequence.specs(specs); }).find("is not available"),
            std::string::npos);
  sequence.sampleSizeE = vlf_PatchSize(24, 20);
  // One node makes the graph distinguishable from a default one when it is fetched again below.
  graph.addNode();
  sequence.refGraphE = graph;
  sequence.specsE = specs;
  egp_SpatialGraph got;
  sequence.getRefGraph(got);
  EXPECT_EQ(got.numberOfNodes(), 1);
  sequence.getSpecs(specs);
  EXPECT_EQ(sequence.sampleSize().widthE, 24);
  sequence.free();
  EXPECT_EQ(sequence.tracerArrE.size(), 0);
  EXPECT_TRUE(sequence.refGraphE.empty());
  EXPECT_TRUE(sequence.specsE.empty());
  EXPECT_EQ(sequence.sampleSize().heightE, 20);
}

TEST_F(TracerSequenceTest, ForwardsTilingInOrder) {
  const eim_ByteImage image = grey();
  vin_TracerSequence sequence;
  sequence.tracerArrE.add(e18_FakeTracer());
  sequence.tracerArrE.add(e18_FakeTracer());
  // All six numbers differ, so arguments swapped on the way would show up in the checked fields.
  sequence.initTiling(image, -8, -4, 16, 12, 3, 2);
  for (int32 i = 0; i < 2; ++i) {
    const auto& fake = dynamic_cast<const e18_FakeTracer&>(sequence.tracerArrE.object(i));
    // An assertion that ends the test, because the lines below index element 0 of this vector.
    ASSERT_EQ(fake.tilingsE.size(), 1u);
    EXPECT_EQ(fake.tilingsE[0].x0, -8);
    EXPECT_EQ(fake.tilingsE[0].yStep, 12);
    EXPECT_EQ(fake.tilingsE[0].ySteps, 2);
  }
}

// A sequence whose network tracer names "face" in its shared set.
vin_TracerSequence namedSequence() {
  vin_NetTracer named = netTracer(-1.0f, false);
  // A string object in place of a network makes the tracer look the network up by name in the
  // shared set. update() is repeated because netE changed after the helper had called it.
  named.netE = ebs_StringObj(ebs_String("face"));
  named.update();
  vin_TracerSequence sequence;
  sequence.tracerArrE.add(named);
  ebs_ObjectSSet shared;
  shared.set(ebs_String("face"), vin_testing::identityLayer(vin_ImageSize(1, 1)));
  // Assigned without a following update(); the tests check the wiring that reading and copying
  // bring about.
  sequence.sharedDataE = shared;
  return sequence;
}

const vin_NetTracer& first(const vin_TracerSequence& sequenceA) {
  return dynamic_cast<const vin_NetTracer&>(sequenceA.tracerArrE.object(0));
}
// Gives the address of the network inside the sequence's own set. Comparing it with netInUse()
// proves that the tracer uses that very object and not an equal copy.
const ebs_Object* sharedFace(const vin_TracerSequence& sequenceA) {
  return &dynamic_cast<const ebs_ObjectSSet&>(*sequenceA.sharedDataE.get())
              .object(ebs_String("face"));
}

TEST_F(TracerSequenceTest, SharedDataWiresNamedNetworks) {
  const eim_ByteImage image = grey();
  const vin_TracerSequence original = namedSequence();
  // Text and binary both have to end in the same wiring, since readData calls update() for either.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const auto read = readText<vin_TracerSequence>(text(original, kind), kind);
    EXPECT_EQ(first(read).netInUse(), sharedFace(read));
    vlf_WayPoint point = wayPoint();
    EXPECT_EQ(read.evaluate(image, point), 0);
    EXPECT_EQ(point.activityE, kValue);
  }
  // A copy wires its tracers to its own copy of the set.
  const vin_TracerSequence copy(original);
  EXPECT_EQ(first(copy).netInUse(), sharedFace(copy));
  // The set is copied along with the sequence, so the copy does not depend on the original's
  // networks staying alive.
  EXPECT_NE(first(copy).netInUse(), sharedFace(original));
  vin_TracerSequence assigned;
  // The cast selects the assignment from a generic object, which has to wire the tracers just as
  // the typed one does. Below, the same route refuses an object of another class.
  assigned = static_cast<const ebs_Object&>(copy);
  EXPECT_EQ(first(assigned).netInUse(), sharedFace(assigned));
  EXPECT_EQ(errorText([&] { assigned = static_cast<const ebs_Object&>(vin_NetTracer()); }),
            "ert_Error ebs_Object& vin_TracerSequence::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vin_NetTracer&' into 'vin_TracerSequence&'");
}

TEST_F(TracerSequenceTest, StoredForms) {
  vin_TracerSequence sequence = namedSequence();
  sequence.sampleSizeE = vlf_PatchSize(24, 20);
  const std::string written = text(sequence);
  EXPECT_EQ(written.substr(0, written.find("tracer arr")),
            "vin_TracerSequence 1.01\n{\n\t");
  for (const char* label :
       {"\ttracer arr =    ", "\tref graph ref = ", "\tspecs ref =     ", "\tsample size =   ",
        "\tshared data =   "}) {
    EXPECT_NE(written.find(label), std::string::npos) << label;
  }
  const auto back = readText<vin_TracerSequence>(written);
  // Writing the read object again must give identical text, which covers the stored fields without
  // comparing them one by one.
  EXPECT_EQ(text(back), written);
  EXPECT_EQ(back.sampleSize().widthE, 24);

  // Binary 1.00 ends after the sample size and reads without shared data.
  vin_TracerSequence bare = namedSequence();
  // An empty reference as the last entry has a known stored size, which allows it to be cut off
  // below.
  bare.sharedDataE.free();
  std::string binary = text(bare, esm_IO_BINARY);
  // The two streams yield the bytes of 101 and 100 exactly as a binary stream writes them, so the
  // test assumes no byte order.
  kernel_testing::ByteOutStream version(esm_IO_BINARY);
  version.write(int32(101));
  kernel_testing::ByteOutStream old(esm_IO_BINARY);
  old.write(int32(100));
  // Only the first match is replaced, which relies on the version standing ahead of the data in
  // the stream.
  binary.replace(binary.find(version.bytes()), version.bytes().size(), old.bytes());
  // Shared data is written last, so dropping as many bytes as an empty reference takes leaves the
  // data ending after the sample size.
  binary.resize(binary.size() - text(ebs_ObjectRef(), esm_IO_BINARY).size());
  const auto v100 = readText<vin_TracerSequence>(binary, esm_IO_BINARY);
  EXPECT_TRUE(v100.sharedDataE.empty());
  EXPECT_EQ(v100.tracerArrE.size(), 1);
  // No set was registered, so the name "face" stays unresolved and no network is in use.
  EXPECT_EQ(first(v100).netInUse(), nullptr);

  // Newer data, an empty element and an element of another class are
  // refused.
  std::string newer = written;
  // Version 1.02 lies above the 101 that readData passes to the version check.
  newer.replace(newer.find("1.01"), 4, "1.02");
  EXPECT_NE(errorText([&] { readText<vin_TracerSequence>(newer); }), "no error");
  vin_TracerSequence holes;
  // Adds an element that holds nothing. It can be written, and it is the reading side that refuses
  // it.
  holes.tracerArrE.add();
  EXPECT_EQ(errorText([&] { readText<vin_TracerSequence>(text(holes)); }),
            "ert_Error esm_InStream& vin_TracerSequence::read( esm_InStream& inA ):\ntracer 0 is "
            "empty");
  // An image size can be stored like any other object but is no tracer, so the message names its
  // class.
  holes.tracerArrE.objectRef(0, vin_ImageSize(2, 2));
  EXPECT_EQ(errorText([&] { readText<vin_TracerSequence>(text(holes)); }),
            "ert_Error esm_InStream& vin_TracerSequence::read( esm_InStream& inA ):\ntracer 0 "
            "(vin_ImageSize) is no vlf_Tracer");
  vlf_WayPoint point = wayPoint();
  // This sequence was filled directly and never read, so the check made during evaluation has to
  // catch the element, and the message names evaluate.
  EXPECT_EQ(errorText([&] { holes.evaluate(grey(), point); }),
            "ert_Error int32 vin_TracerSequence::evaluate( const eim_ByteImage& imageA, "
            "vlf_WayPoint& wayPointA ) const:\ntracer 0 (vin_ImageSize) is no vlf_Tracer");
}

}  // namespace
