/*
 * Tests the local detectors, the pose-gated detector, the pose and surface estimators and the box
 * parameters on small hand-made graphs. Fake detectors return a set confidence with either a set
 * graph or their input moved by (1, 0, 0), and they record what they were given, so expected
 * results can be worked out by hand. Errors are mostly compared as whole messages. Stored forms go
 * through text and binary round trips, and older versions are made by writing or editing text and
 * bytes. The pose-gate fixture derives from the first one and reuses its image and input graph.
 */
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/detector_interfaces/LocalPoseDetector.h"
#include "Kernel/common/src/detector_interfaces/testing/FakeDetectors.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Pairs of node id and position. The place in the vector becomes the node index, which is separate
// from the id.
typedef std::vector<std::pair<int32, ets_Float3DVec>> Nodes;

egp_SpatialGraph graph(const Nodes& nodesA) {
  egp_SpatialGraph g;
  // The nodes must exist before id() and position() can address them by index.
  g.numberOfNodes(static_cast<int32>(nodesA.size()));
  for (size_t i = 0; i < nodesA.size(); ++i) {
    g.id(static_cast<int32>(i), nodesA[i].first);
    g.position(static_cast<int32>(i), nodesA[i].second);
  }
  return g;
}

// Without resultA the fake moves its input by (1, 0, 0) instead of returning a fixed graph. The
// sequence and pose-gate tests depend on that.
e26_FakeLocalDetector fake(float confA, const Nodes& resultA = {}) {
  e26_FakeLocalDetector d(confA, ets_Float3DVec(1, 0, 0));
  d.resultE = graph(resultA);
  return d;
}

class LocalDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e26_init();
    // A single node well away from the fakes' results, so a fallback to the input is easy to tell
    // from a detection.
    input = graph({{1, ets_Float3DVec(5, 5, 0)}});
  }

  // The order of dA is the order in which the detectors run, which decides ties and whose edges
  // are kept.
  static vde_LocalDetectorPrlArr prlArr(const char* methodA,
                                        std::vector<e26_FakeLocalDetector> dA) {
    ebs_ObjectList list;
    for (const auto& d : dA) list.add(d);
    vde_LocalDetectorPrlArr arr;
    arr.arrE = list;
    arr.fusionMethodE = methodA;
    return arr;
  }

  // Stays default-constructed: the expected values come from graphs and confidences, not from
  // pixels.
  eim_ByteImage image;
  egp_SpatialGraph input;
};

TEST_F(LocalDetectorTest, FusionMethods) {
  egp_SpatialGraph out;
  // The empty name must behave exactly as "max conf", so both run the same checks.
  for (const char* method : {"", "max conf"}) {
    SCOPED_TRACE(method);
    // Confidences 0.2, 0.7 and 0.7: the second replaces the first, and the third does not exceed
    // it. The result is therefore node 2, not node 3.
    vde_LocalDetectorPrlArr arr = prlArr(
        method, {fake(0.2f, {{1, ets_Float3DVec(1, 0, 0)}}),
                 fake(0.7f, {{2, ets_Float3DVec(2, 0, 0)}}),
                 fake(0.7f, {{3, ets_Float3DVec(3, 0, 0)}})});
    EXPECT_FLOAT_EQ(arr.process(image, input, out), 0.7f);
    EXPECT_EQ(out.id(0), 2);
    // The best of -0.5 and -0.2 is still negative, so the input graph and 0 come back.
    EXPECT_FLOAT_EQ(prlArr(method, {fake(-0.5f), fake(-0.2f)})
                        .process(image, input, out),
                    0);
    EXPECT_TRUE(out == input);
  }

  const Nodes three = {{1, ets_Float3DVec()}, {2, ets_Float3DVec()},
                       {3, ets_Float3DVec()}};
  // The last node has a position of its own, so that index 6 of the joined graph shows that the
  // position was copied along with the id.
  const Nodes four = {{4, ets_Float3DVec()}, {5, ets_Float3DVec()},
                      {6, ets_Float3DVec()}, {7, ets_Float3DVec(1, 1, 1)}};
  e26_FakeLocalDetector first = fake(0.6f, three);
  // An edge in the first graph alone. Finding one edge afterwards shows that the first graph is
  // taken whole.
  first.resultE.connect(0, 1);
  vde_LocalDetectorPrlArr append =
      prlArr("append nodes", {first, fake(0.2f, four)});
  // (0.6 + 0.2) / 2 = 0.4, and 3 + 4 nodes make 7.
  EXPECT_FLOAT_EQ(append.process(image, input, out), 0.4f);
  ASSERT_EQ(out.numberOfNodes(), 7);
  EXPECT_EQ(out.numberOfEdges(), 1);
  EXPECT_EQ(out.id(0), 1);
  EXPECT_EQ(out.id(6), 7);
  EXPECT_EQ(out.position(6), ets_Float3DVec(1, 1, 1));
  // (0.1 - 0.5) / 2 = -0.2. One positive detector does not save the result, since the mean
  // decides.
  EXPECT_FLOAT_EQ(prlArr("append nodes", {fake(0.1f, three), fake(-0.5f, four)})
                      .process(image, input, out),
                  0);
  EXPECT_TRUE(out == input);

  // Node 7 is seen by both detectors: (0 * 0.5 + 4 * 1.5) / (0.5 + 1.5) = 3. Node 9 is seen by b
  // alone and keeps (1, 1, 1), because it is divided by its own weight of 1.5.
  e26_FakeLocalDetector a = fake(0.5f, {{7, ets_Float3DVec(0, 0, 0)}});
  e26_FakeLocalDetector b = fake(1.5f, {{7, ets_Float3DVec(4, 0, 0)},
                                        {9, ets_Float3DVec(1, 1, 1)}});
  // Both confidences are positive, so the result is their plain mean, (0.5 + 1.5) / 2 = 1.
  EXPECT_FLOAT_EQ(prlArr("fuse graphs", {a, b}).process(image, input, out),
                  1.0f);
  ASSERT_EQ(out.numberOfNodes(), 2);
  // Fused nodes stand in order of first appearance, so 7 precedes 9.
  EXPECT_EQ(out.id(0), 7);
  EXPECT_EQ(out.position(0), ets_Float3DVec(3, 0, 0));
  EXPECT_EQ(out.position(1), ets_Float3DVec(1, 1, 1));
  // The weighted matrices add up to 2 on the diagonal, and dividing by the total weight of 2 gives
  // the identity again. A missing division would show here.
  EXPECT_TRUE(out.principalMatE == ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1));
  // Nothing positive: the input graph and 0, not an empty graph that would
  // replace the face graph.
  EXPECT_FLOAT_EQ(prlArr("fuse graphs", {fake(0), fake(-1)})
                      .process(image, input, out),
                  0);
  EXPECT_TRUE(out == input);
}

TEST_F(LocalDetectorTest, ParallelArrayRefusals) {
  const std::string sig =
      "ert_Error float vde_LocalDetectorPrlArr::process( const eim_Image& "
      "imageA, const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA "
      ") const:\n";
  // Recognisable content that must survive the refusals below; the last check compares it.
  egp_SpatialGraph out = graph({{4, ets_Float3DVec()}});
  const egp_SpatialGraph before = out;
  vde_LocalDetectorPrlArr arr;
  EXPECT_EQ(errorText([&] { arr.process(image, input, out); }),
            sig + "array is empty");
  // Two faults at once, an unknown method and an empty list. The message names the array, which
  // fixes the order of the checks.
  arr.fusionMethodE = "median";
  arr.arrE = ebs_ObjectList();
  EXPECT_EQ(errorText([&] { arr.process(image, input, out); }),
            sig + "array is empty");
  // With a detector present the method check is reached.
  EXPECT_EQ(errorText([&] { prlArr("median", {fake(1)}).process(image, input, out); }),
            sig + "Unhandled fusion method 'median'");
  // The method is still "median", so this also shows that the class of the held object is checked
  // before the method.
  arr.arrE = ebs_IntArr();
  EXPECT_EQ(errorText([&] { arr.process(image, input, out); }),
            sig + "wrong array object (ebs_IntArr)");
  // The first element is valid and runs before the second is refused. The output must still be
  // untouched, since results are gathered in local graphs.
  ebs_ObjectList mixed;
  mixed.add(fake(1));
  mixed.add(ebs_FloatObj());
  arr.arrE = mixed;
  arr.fusionMethodE = "";
  EXPECT_EQ(errorText([&] { arr.process(image, input, out); }),
            sig + "array contains wrong detector object (ebs_FloatObj)");
  EXPECT_TRUE(out == before);
}

TEST_F(LocalDetectorTest, SequencesRefineInTurn) {
  vde_LocalDetectorSequence seq;
  egp_SpatialGraph out;
  // An empty sequence is no error, unlike an empty parallel array: it gives the input graph and 0.
  EXPECT_EQ(seq.process(image, input, out), 0);
  EXPECT_TRUE(out == input);
  seq.sequenceE.add(fake(0.2f));
  seq.sequenceE.add(fake(0.6f));
  // The confidence is (0.2 + 0.6) / 2 = 0.4, and two moves by 1 take x from 5 to 7.
  EXPECT_FLOAT_EQ(seq.process(image, input, out), 0.4f);
  EXPECT_EQ(out.position(0), ets_Float3DVec(7, 5, 0));
  const auto& second =
      static_cast<const e26_FakeLocalDetector&>(seq.sequenceE.object(1));
  // The second fake was given x = 6, the first one's output. Had both received the original input,
  // this would be 5.
  EXPECT_EQ(second.lastInE.position(0), ets_Float3DVec(6, 5, 0));

  // Empties the list, so the wrong object added below has index 1. The index in the message counts
  // from zero.
  seq.sequenceE.free();
  seq.sequenceE.add(fake(1));
  seq.sequenceE.add(ebs_FloatObj());
  EXPECT_EQ(errorText([&] { seq.process(image, input, out); }),
            "ert_Error float vde_LocalDetectorSequence::process( .... ):\n"
            "sequenceE[1] is ebs_FloatObj (must be vde_LocalDetector)");

  // Tilts 10 and 30 average to 20, while pans 20 and -20 cancel to 0. Both composites must agree.
  e26_FakeLocalDetector p = fake(0), q = fake(0);
  p.refPoseE = ets_Float2DVec(10, 20);
  q.refPoseE = ets_Float2DVec(30, -20);
  vde_LocalDetectorSequence poses;
  poses.sequenceE.add(p);
  poses.sequenceE.add(q);
  EXPECT_EQ(poses.refDepthPose(), ets_Float2DVec(20, 0));
  EXPECT_EQ(prlArr("", {p, q}).refDepthPose(), ets_Float2DVec(20, 0));
  // Without a collection the pose is (0, 0), although process() throws in that state.
  EXPECT_EQ(vde_LocalDetectorPrlArr().refDepthPose(), ets_Float2DVec());
}

TEST_F(LocalDetectorTest, NeitherProcessFormIsNotHandled) {
  // Overrides neither process form and has no class id of its own, so the messages name
  // vde_LocalDetector.
  class Bare : public vde_LocalDetector {};
  Bare bare;
  egp_SpatialGraph out;
  const std::string expected =
      "ert_Error float vde_LocalDetector::process( const eim_Image& imageA, "
      "const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) "
      "const:\neim_ByteImage is not handled in vde_LocalDetector";
  // Enters through the byte form: byte, general, byte, then general again with the flag set, which
  // throws.
  EXPECT_EQ(errorText([&] { bare.process(image, input, out); }), expected);
  // The same object enters through the general form this time and must give the same text.
  EXPECT_EQ(errorText([&] {
              bare.process(static_cast<const eim_Image&>(image), input, out);
            }),
            expected);
  // Not a byte image, so it is refused at the first visit without any hand-over, and the message
  // names the float class.
  eim_FloatImage floats;
  EXPECT_EQ(errorText([&] { bare.process(floats, input, out); }),
            "ert_Error float vde_LocalDetector::process( const eim_Image& "
            "imageA, const egp_SpatialGraph& inGraphA, egp_SpatialGraph& "
            "outGraphA ) const:\neim_FloatImage is not handled in "
            "vde_LocalDetector");
  // A byte image reaches a detector of the general form.
  EXPECT_FLOAT_EQ(fake(0.3f).process(image, input, out), 0.3f);
}

TEST_F(LocalDetectorTest, StoredForms) {
  vde_LocalDetectorPrlArr arr = prlArr("fuse graphs", {fake(0.5f)});
  const std::string form = text(arr);
  // Fixes the label, the quotes and the line end of the field, on which the cut made further down
  // depends.
  EXPECT_NE(form.find("fusion method = \"fuse graphs\"\n"), std::string::npos)
      << form;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vde_LocalDetectorPrlArr back = roundTrip(arr, kind);
    EXPECT_EQ(back.fusionMethodE, ebs_String("fuse graphs"));
    EXPECT_EQ(back.size(), 1);
  }
  // Version 1.00 has no fusion method: the field keeps its value.
  std::string old = form.substr(0, form.find("fusion method"));
  // find() returns the first match, so this changes the array's own version at the head of the
  // text and not one stored inside the collection.
  old.replace(old.find("1.01"), 4, "1.00");
  vde_LocalDetectorPrlArr kept;
  // Differs from the default empty name, so finding it after the read shows that the field was
  // left alone and not reset.
  kept.fusionMethodE = "append nodes";
  kernel_testing::ByteInStream in(old);
  kept.read(in);
  EXPECT_EQ(kept.fusionMethodE, ebs_String("append nodes"));
  // The collection is still read from the old form. Just the method is absent from it.
  EXPECT_EQ(kept.size(), 1);

  vde_LocalDetectorSequence seq;
  seq.sequenceE.add(fake(0.25f));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vde_LocalDetectorSequence back = roundTrip(seq, kind);
    // Stops here on failure, because the next check indexes element 0.
    ASSERT_EQ(back.sequenceE.size(), 1);
    EXPECT_FLOAT_EQ(
        static_cast<const e26_FakeLocalDetector&>(back.sequenceE.object(0))
            .confE,
        0.25f);
  }
  // Going through ebs_Object& selects the generic assignment, which checks the class at run time
  // and names both classes in its message.
  EXPECT_EQ(errorText([&] {
              vde_LocalDetectorSequence s;
              static_cast<ebs_Object&>(s) = arr;
            }),
            "ert_Error ebs_Object& vde_LocalDetectorSequence::operator=( const "
            "ebs_Object& objectA ) : cannot convert class "
            "'vde_LocalDetectorPrlArr&' into 'vde_LocalDetectorSequence&'");
}

// ---- Estimators and boxes

TEST_F(LocalDetectorTest, LinearPoseEstimator) {
  // The four points do not lie in one plane: two have z = 0 and two have z = 1. That spread in
  // depth lets a full 3D pose be fitted to flat image positions.
  const egp_SpatialGraph ref = graph({{0, ets_Float3DVec(-1, 0, 0)},
                                      {1, ets_Float3DVec(1, 0, 0)},
                                      {2, ets_Float3DVec(0, 1, 1)},
                                      {3, ets_Float3DVec(0, -1, 1)}});
  vde_LinearPoseEstimator est;
  // The reference graph has to be set before a pose can be estimated.
  EXPECT_EQ(errorText([&] { est.poseMat(ref); }),
            "ert_Error void vde_LinearPoseEstimator::process( const "
            "egp_SpatialGraph& graphA, ets_Float3DMat& outPoseMatA ) "
            "const:\nref graph missing");
  est.refGraphE = ref;
  egp_SpatialGraph seen = ref;
  for (int32 i = 0; i < 4; ++i) {
    const ets_Float3DVec p = ref.position(i);
    // Scales by 3, shifts by (10, -4) and drops the depth. None of this is a rotation, so the
    // estimate must be the identity.
    seen.position(i, ets_Float3DVec(3 * p.xE + 10, 3 * p.yE - 4, 0));
  }
  ets_Float3DMat identity;
  identity.setIdentity();
  EXPECT_TRUE(est.poseMat(seen) == identity);
  // The forms that take an image must agree with the graph-only form, for byte and float images
  // alike.
  EXPECT_TRUE(est.poseMat(image, seen) == identity);
  eim_FloatImage floats;
  EXPECT_TRUE(est.poseMat(floats, seen) == identity);

  // A turn by 0.3 radians in the image plane, with scale 2. The expected rows start (cos a, -sin
  // a) and (sin a, cos a), and the norm of 1 shows that the scale was removed.
  const float a = 0.3f;
  for (int32 i = 0; i < 4; ++i) {
    const ets_Float3DVec p = ref.position(i);
    seen.position(i, ets_Float3DVec(
                         2 * (std::cos(a) * p.xE - std::sin(a) * p.yE),
                         2 * (std::sin(a) * p.xE + std::cos(a) * p.yE), 0));
  }
  ets_Float3DMat m = est.poseMat(seen);
  EXPECT_NEAR(m.xRow().norm(), 1, 1e-6);
  EXPECT_NEAR(m.xRow().xE, std::cos(a), 1e-4);
  EXPECT_NEAR(m.xRow().yE, -std::sin(a), 1e-4);
  EXPECT_NEAR(m.yRow().xE, std::sin(a), 1e-4);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vde_LinearPoseEstimator back = roundTrip(est, kind);
    EXPECT_TRUE(back.refGraphE == est.refGraphE);
  }
  // A missing reference graph is still storable and is written as a NULL reference.
  EXPECT_EQ(text(vde_LinearPoseEstimator()),
            "vde_LinearPoseEstimator 1.00\nref graph = ebs_ObjectRef to NULL \n");
  // A reference of another class is refused, not used.
  est.refGraphE = ebs_IntArr();
  EXPECT_EQ(errorText([&] { est.poseMat(seen); }),
            "ert_Error void vde_LinearPoseEstimator::process( const "
            "egp_SpatialGraph& graphA, ets_Float3DMat& outPoseMatA ) "
            "const:\nref graph is ebs_IntArr (must be egp_SpatialGraph)");
}

TEST_F(LocalDetectorTest, SurfaceEstimator) {
  vde_StdSurfaceEstimator est;
  egp_SpatialGraph face;
  // A quarter turn about z: it maps (x, y, z) to (-y, x, z), so the model point (1, 0, 5) should
  // land on (0, 1, 5).
  face.principalMatE = ets_Float3DMat(0, -1, 0, 1, 0, 0, 0, 0, 1);
  // The model graph must be set first, just like the reference graph of the pose estimator.
  EXPECT_EQ(errorText([&] { est(face); }),
            "ert_Error void vde_StdSurfaceEstimator::process( const "
            "egp_SpatialGraph& graphA, egp_SpatialGraph& surfaceA ) "
            "const:\ngraphE not defined");
  est.graphE = graph({{1, ets_Float3DVec(1, 0, 5)}});
  egp_SpatialGraph surface = est(face);
  EXPECT_EQ(surface.position(0), ets_Float3DVec(0, 1, 5));
  // The surface also takes over the face's matrix, not just the turned positions.
  EXPECT_TRUE(surface.principalMatE == face.principalMatE);
  EXPECT_TRUE(est(image, face) == surface);

  // The base estimator has no default behaviour and reports its own class name.
  vde_SurfaceEstimator bare;
  EXPECT_EQ(errorText([&] { bare(face); }),
            "ert_Error void vde_SurfaceEstimator::process( const "
            "egp_SpatialGraph& graphA, egp_SpatialGraph& surfaceA ) "
            "const:\nFunction is not implemented in vde_SurfaceEstimator");

  const std::string form = text(est);
  EXPECT_NE(form.find("{\n\tgraph = ebs_ObjectRef to egp_SpatialGraph"),
            std::string::npos)
      << form;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(est, kind).graphE == est.graphE);
  }
  // The label "model" stands where "graph" could. The reader does not skip it but asks for the
  // closing brace.
  EXPECT_EQ(errorText([&] {
              readText<vde_StdSurfaceEstimator>(
                  "vde_StdSurfaceEstimator 1.00\n{\n  model = NULL\n}\n");
            }).find("'}' expected") != std::string::npos,
            true);
}

TEST_F(LocalDetectorTest, BoxParameters) {
  vde_BoxParam param;
  // The nodes have their centre at (1, 0) and lie 1 away from it. With default parameters the box
  // is 1 wide and 1 high around that centre.
  const egp_SpatialGraph two = graph({{1, ets_Float3DVec(0, 0, 0)},
                                      {2, ets_Float3DVec(2, 0, 0)}});
  ets_FloatRect box = param.box(two);
  EXPECT_EQ(box.vecMinE, ets_Float2DVec(0.5f, -0.5f));
  EXPECT_EQ(box.vecMaxE, ets_Float2DVec(1.5f, 0.5f));
  // The checked sizes fit 1 * 2 * 2 = 4 for the width and 1 * 2 / 2 = 1 for the height: the ratio
  // widens one side and narrows the other.
  param.aspectRatioE = 2;
  param.scaleE = 2;
  box = param.box(two);
  EXPECT_FLOAT_EQ(box.vecMaxE.xE - box.vecMinE.xE, 4);
  EXPECT_FLOAT_EQ(box.vecMaxE.yE - box.vecMinE.yE, 1);
  // An offset of 0.5 moves the centre by 1, so it does not count one for one in graph coordinates.
  // Minimum plus maximum is twice the centre.
  param.offsetE = ets_Float2DVec(0, 0.5f);
  box = param.box(two);
  EXPECT_FLOAT_EQ(box.vecMinE.yE + box.vecMaxE.yE, 2);  // centre y = 1
  // One node has no spread, so the box shrinks to the point (3, 4) although scale 2 and the offset
  // are still set.
  box = param.box(graph({{1, ets_Float3DVec(3, 4, 0)}}));
  EXPECT_EQ(box.vecMinE, ets_Float2DVec(3, 4));
  EXPECT_EQ(box.vecMaxE, ets_Float2DVec(3, 4));
  // An empty graph gives a box at the origin and raises no error.
  EXPECT_EQ(param.box(egp_SpatialGraph()).vecMaxE, ets_Float2DVec());
  param.aspectRatioE = 0;
  EXPECT_EQ(errorText([&] { param.box(two); }),
            "ert_Error ets_FloatRect vde_BoxParam::box( const "
            "egp_SpatialGraph& graphA ) const:\naspect ratio 0 is not "
            "positive");

  vde_BoxParam stored;
  stored.poseOffsetE = ets_Float3DVec(0, 0, 1);
  stored.scaleE = 3;
  const std::string form = text(stored);
  // Compares the whole text, so the padding after the labels is part of the stored form.
  EXPECT_EQ(form,
            "vde_BoxParam 1.01\naspect ratio = 1\nscale =        3\noffset "
            "=       ( 0, 0 )\npose offset =  ( 0, 0, 1 )\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vde_BoxParam back = roundTrip(stored, kind);
    EXPECT_EQ(back.scaleE, 3);
    EXPECT_EQ(back.poseOffsetE, ets_Float3DVec(0, 0, 1));
  }
  // Without the pose offset (text, any version; binary 1.00) it stays.
  vde_BoxParam kept;
  // A value that neither the defaults nor the streams contain, so that it shows whether a read
  // touched the field.
  kept.poseOffsetE = ets_Float3DVec(7, 7, 7);
  kernel_testing::ByteInStream in(
      "vde_BoxParam 1.00\n{ aspect ratio = 2 scale = 1 offset = ( 1, 2 ) }");
  kept.read(in);
  EXPECT_EQ(kept.aspectRatioE, 2);
  EXPECT_EQ(kept.poseOffsetE, ets_Float3DVec(7, 7, 7));
  std::string binary = text(stored, esm_IO_BINARY);
  // Cuts off the three 4-byte floats of the pose offset, the last field in the binary form.
  binary.resize(binary.size() - 12);
  const int32 v100 = 100;
  // What now ends the bytes is version (4), aspect ratio (4), scale (4) and offset (8), 20 in
  // total, so the version starts 20 bytes before the end.
  binary.replace(binary.size() - 20, 4, reinterpret_cast<const char*>(&v100), 4);
  kernel_testing::ByteInStream bin(binary, esm_IO_BINARY);
  kept.read(bin);
  // The scale changes from 1 to 3, which shows that the binary read took place while the pose
  // offset stayed.
  EXPECT_EQ(kept.scaleE, 3);
  EXPECT_EQ(kept.poseOffsetE, ets_Float3DVec(7, 7, 7));
}

}  // namespace

// ---- The pose-gated detector

namespace {

class LocalPoseDetectorTest : public LocalDetectorTest {
 protected:
  // Reference (0, 30), devs 10 and 15, pairs (3, 4), the fake inside moving
  // every node by (1, 0, 0) at confidence confA.
  static vde_LocalPoseDetector gate(float confA, bool symmetryA) {
    e26_FakeLocalDetector inner = fake(confA);
    inner.refPoseE = ets_Float2DVec(0, 30);
    vde_LocalPoseDetector d;
    d.detectorE = inner;
    // Pairs lie flat in the array: elements 0 and 1 form the first pair.
    ebs_IntArr pairs;
    pairs.add(3);
    pairs.add(4);
    d.nodeIdMapE = pairs;
    d.enforcePanSymmetryE = symmetryA;
    d.tiltDevE = 10;
    d.panDevE = 15;
    return d;
  }
  // Nodes 3 and 4 are the pair that mirroring exchanges, and node 5 has no partner. The angles are
  // in degrees, with no roll.
  static egp_SpatialGraph face(float tiltA, float panA) {
    egp_SpatialGraph g = graph({{3, ets_Float3DVec(0, 0, 0)},
                                {4, ets_Float3DVec(10, 0, 0)},
                                {5, ets_Float3DVec(5, 5, 0)}});
    g.principalMatE = vde_poseMat(ets_Float3DVec(tiltA, panA, 0),
                                  vde_EULER_CONVENTION_0);
    return g;
  }
  // Reads the counter of the fake held inside the gate, since that is the object process() calls.
  static int32 calls(const vde_LocalPoseDetector& dA) {
    return static_cast<const e26_FakeLocalDetector&>(*dA.detectorE.get()).callsE;
  }
};

TEST_F(LocalPoseDetectorTest, GatesByPose) {
  egp_SpatialGraph out;
  vde_LocalPoseDetector direct = gate(0.5f, true);
  // Tilt 5 is within 10, and pan 20 is 10 away from 30, within 15, so the direct attempt runs.
  EXPECT_FLOAT_EQ(direct.process(image, face(5, 20), out), 0.5f);
  EXPECT_EQ(calls(direct), 1);  // -20 is 50 from 30: no mirrored attempt
  EXPECT_EQ(out.position(0), ets_Float3DVec(1, 0, 0));

  // Pan -25: only the mirrored attempt, its result mirrored back.
  vde_LocalPoseDetector mirrored = gate(0.5f, true);
  // Pan -25 is 55 away from 30, but its mirror image 25 is just 5 away.
  const egp_SpatialGraph left = face(0, -25);
  EXPECT_FLOAT_EQ(mirrored.process(image, left, out), 0.5f);
  EXPECT_EQ(calls(mirrored), 1);
  const auto& inner =
      static_cast<const e26_FakeLocalDetector&>(*mirrored.detectorE.get());
  // The fake must see the mirrored face: ids 3 and 4 exchanged and pan +25, as it was built for
  // pan 30.
  EXPECT_EQ(inner.lastInE.id(0), 4);
  EXPECT_EQ(inner.lastInE.id(1), 3);
  EXPECT_NEAR(vde_poseVec(inner.lastInE.principalMatE, vde_EULER_CONVENTION_0).yE,
              25, 1e-3);
  // The ids and the pan are turned back on the way out, so the caller never sees the mirrored
  // graph.
  EXPECT_EQ(out.id(0), 3);
  EXPECT_EQ(out.id(1), 4);
  EXPECT_NEAR(vde_poseVec(out.principalMatE, vde_EULER_CONVENTION_0).yE, -25,
              1e-3);

  // Tilt 12: the input, 0, no call; pan outside both windows likewise.
  for (const egp_SpatialGraph& g : {face(12, 30), face(0, 0)}) {
    // A new gate for each face, so the call counter starts at 0.
    vde_LocalPoseDetector d = gate(0.5f, true);
    EXPECT_EQ(d.process(image, g, out), 0);
    EXPECT_TRUE(out == g);
    EXPECT_EQ(calls(d), 0);
  }
  // Negative results give the input and 0.
  vde_LocalPoseDetector weak = gate(-0.5f, true);
  EXPECT_EQ(weak.process(image, face(0, 30), out), 0);
  EXPECT_TRUE(out == face(0, 30));

  // With pan symmetry the gate serves pan 30 and -30 alike and reports the middle, 0. Without it
  // the inner detector's own pose is passed on.
  EXPECT_EQ(gate(0, true).refDepthPose(), ets_Float2DVec(0, 0));
  EXPECT_EQ(gate(0, false).refDepthPose(), ets_Float2DVec(0, 30));
  vde_LocalPoseDetector empty;
  EXPECT_EQ(errorText([&] { empty.process(image, input, out); }),
            "ert_Error float vde_LocalPoseDetector::process( .... ):\nMissing "
            "or incorrect detector object");
  EXPECT_EQ(errorText([&] { empty.refDepthPose(); }),
            "ert_Error float vde_LocalPoseDetector::process( .... ):\nMissing "
            "or incorrect detector object");
}

TEST_F(LocalPoseDetectorTest, NodeIdMaps) {
  vde_LocalPoseDetector d;
  // The eyes form a left and right pair. "Nose" names no side and "LeftEar" has no right partner,
  // so the map holds 3 and 4 alone.
  ebs_IntAssoc names;
  names.add("LeftEye", 3);
  names.add("RightEye", 4);
  names.add("Nose", 5);
  names.add("LeftEar", 8);
  ebs_IntArr pairs = d.idMap(names);
  ASSERT_EQ(pairs.size(), 2);
  EXPECT_EQ(pairs[0], 3);
  EXPECT_EQ(pairs[1], 4);
  d.nodeIdMapE = pairs;
  egp_SpatialGraph g = face(0, 10);
  // Id 8 is not in the map, so mirroring must leave it alone.
  g.id(2, 8);
  d.mirrorNodeIds(g);
  EXPECT_EQ(g.id(0), 4);
  EXPECT_EQ(g.id(1), 3);
  EXPECT_EQ(g.id(2), 8);
  // Mirroring twice restores the graph: the ids return, and the pan changes sign twice, back to
  // 10.
  d.mirrorNodeIds(g);
  EXPECT_EQ(g.id(0), 3);
  EXPECT_NEAR(vde_poseVec(g.principalMatE, vde_EULER_CONVENTION_0).yE, 10,
              1e-3);

  // The pairs (1, 2) and (2, 5) share id 2. A node is mapped once, so 1 becomes 2 and is not
  // carried on to 5. For id 2 the first pair wins and gives 1, and 5 becomes 2.
  ebs_IntArr chain;
  for (int32 v : {1, 2, 2, 5}) chain.add(v);
  d.nodeIdMapE = chain;
  egp_SpatialGraph c = graph({{1, ets_Float3DVec()}, {2, ets_Float3DVec()},
                              {5, ets_Float3DVec()}});
  d.mirrorNodeIds(c);
  EXPECT_EQ(c.id(0), 2);
  EXPECT_EQ(c.id(1), 1);
  EXPECT_EQ(c.id(2), 2);

  ebs_IntAssoc marker;
  // Names with "####" on the left side are refused as reserved. The right-side name below causes
  // no error and simply forms no pair.
  marker.add("Left####", 1);
  EXPECT_EQ(errorText([&] { d.idMap(marker); }),
            "ert_Error ebs_IntArr vde_LocalPoseDetector::idMap( const "
            "ebs_IntAssoc& assocA ) const:\npartial string '####' is used as "
            "indentifyer in node registry");
  ebs_IntAssoc right;
  right.add("Right####", 1);
  EXPECT_EQ(d.idMap(right).size(), 0);
  // An object that is neither pairs nor names is refused when the map is used, not when it is
  // assigned.
  d.nodeIdMapE = ebs_FloatObj();
  EXPECT_EQ(errorText([&] { d.mirrorNodeIds(c); }),
            "ert_Error void vde_LocalPoseDetector::mirrorNodeIds( "
            "egp_SpatialGraph& graphA ) const:\ninvalid node id map");

  // Stored with names, read back as pairs.
  vde_LocalPoseDetector stored = gate(0.5f, true);
  // The map may also be held as names. Writing resolves it to pairs, so a read gives an ebs_IntArr
  // with the ids 3 and 4.
  stored.nodeIdMapE = names;
  vde_LocalPoseDetector back = roundTrip(stored, esm_IO_ASCII);
  // Must hold before the cast in the next check, which relies on the class.
  ASSERT_TRUE(back.nodeIdMapE.get()->is(ebs_INT_ARR_ID));
  EXPECT_EQ(static_cast<const ebs_IntArr&>(*back.nodeIdMapE.get()).size(), 2);
  EXPECT_NE(text(stored).find("enforce pan symmetry = true\ntilt dev =      "
                              "       10\npan dev =              15\n"),
            std::string::npos)
      << text(stored);
  // The binary form has no labels, so the last fields arriving intact shows that reading and
  // writing keep the same order.
  vde_LocalPoseDetector bin = roundTrip(gate(0.25f, true), esm_IO_BINARY);
  EXPECT_EQ(bin.panDevE, 15);
  EXPECT_TRUE(bin.enforcePanSymmetryE);
}

}  // namespace
