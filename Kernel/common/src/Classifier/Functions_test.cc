/*
 * Tests how classifier input is taken from a data carrier, step by step: choosing image and graph,
 * gathering attributes, and building the feature vector from a selection. Pointer comparisons tell
 * shared objects from newly made ones, and reference counts show that new objects have a single
 * holder. Failures are compared with the full error text where it comes from the tested functions,
 * so a change of wording there has to be repeated here.
 */
#include "Kernel/common/src/Classifier/Functions.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Classifier/ClassRegistry.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/LogitSclOp.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "Kernel/common/src/processing_modules/Types.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Provides a grey image, a chroma image and a graph whose nodes are laid out to mislead a careless
// search for the eyes. Tests that need a carrier build their own from these parts, so entries set
// in one test do not reach another.
class ClassifierFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl_init();
    vop_init();
    e28_init();
    image.size(8, 6);
    // Gives the pixels different values, so that a copy can be told from an empty or shifted
    // image. The last of the 48 pixels gets 47 * 5 = 235, which still fits a byte.
    for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = static_cast<uint8>(i * 5);
    uv.size(8, 6);
    // Id 4 comes first so that ids and indices differ, and the second node with id 0 must be
    // ignored. The distance is thus between (0, 0, 0) and (3, 4, 0), which is 5.
    addNode(graph, 4, ets_Float3DVec(9, 9, 9));
    addNode(graph, 0, ets_Float3DVec(0, 0, 0));
    addNode(graph, 1, ets_Float3DVec(3, 4, 0));
    addNode(graph, 0, ets_Float3DVec(50, 50, 50));
  }
  static void addNode(egp_SpatialGraph& graphA, int32 idA, const ets_Float3DVec& posA) {
    // The count before adding is the index of the new node.
    const int32 i = graphA.numberOfNodes();
    graphA.addNode();
    graphA.id(i, idA);
    graphA.position(i, posA);
  }
  // A selection element: type, and optionally a map and a default.
  static ebs_ObjectSSet pick(const char* typeA) {
    ebs_ObjectSSet s;
    s.set("type", ebs_StringObj(typeA));
    return s;
  }
  static ebs_ObjectArr selection(std::initializer_list<ebs_ObjectSSet> elementsA) {
    ebs_ObjectArr arr;
    // Sized first, because the elements are then set by index.
    arr.size(static_cast<int32>(elementsA.size()));
    int32 i = 0;
    for (const ebs_ObjectSSet& s : elementsA) arr.object(i++, s);
    return arr;
  }
  eim_ByteImage image;
  eim_UVByteImage uv;
  egp_SpatialGraph graph;
};

// One text serves both failing carriers, since the function has a single throw for missing input.
const char kNoInput[] =
    "ert_Error void vcl_getImageGraph( epi_CommonDCR& dcrA, ebs_ObjectPtr& imagePtrA, "
    "ebs_ObjectPtr& graphPtrA, bool colorImagePreferredA ):\nData carrier does not contain the "
    "required input data for this module.\nExpected is either an Image+Graph from preceding "
    "Landmarker Module or a Pretemplate.\n";

TEST_F(ClassifierFunctionsTest, ImageAndGraphShareTheCarriersObjects) {
  epi_CommonDCR dcr;
  dcr.set(epi_MAIN_BYTE_IMAGE, image);
  dcr.set(epi_MAIN_SPATIAL_GRAPH, graph);
  dcr.set(epi_MAIN_UV_IMAGE, uv);
  ebs_ObjectPtr imagePtr;
  ebs_ObjectPtr graphPtr;
  vcl_getImageGraph(dcr, imagePtr, graphPtr, true);
  const auto* colour = dynamic_cast<const eim_SegmLCByteImage*>(imagePtr.ptr());
  ASSERT_NE(colour, nullptr);
  // Addresses are compared, not pixels: the colour image must refer to the carrier's own planes
  // rather than to copies.
  EXPECT_EQ(colour->yImagePtrE.ptr(), &dcr.object(epi_MAIN_BYTE_IMAGE));
  EXPECT_EQ(colour->uvImagePtrE.ptr(), &dcr.object(epi_MAIN_UV_IMAGE));
  EXPECT_EQ(colour->refCount(), 1);  // held by the caller only
  EXPECT_EQ(graphPtr.ptr(), &dcr.object(epi_MAIN_SPATIAL_GRAPH));
  // Without colour preferred the carrier's own byte image.
  vcl_getImageGraph(dcr, imagePtr, graphPtr, false);
  // The pointers still held the results of the first call, so this also shows that a call replaces
  // them.
  EXPECT_EQ(imagePtr.ptr(), &dcr.object(epi_MAIN_BYTE_IMAGE));
  // Colour preferred but no chroma: the byte image too.
  dcr.remove(epi_MAIN_UV_IMAGE);
  vcl_getImageGraph(dcr, imagePtr, graphPtr, true);
  EXPECT_EQ(imagePtr.ptr(), &dcr.object(epi_MAIN_BYTE_IMAGE));
}

TEST_F(ClassifierFunctionsTest, PreCueFillsNewImageAndGraph) {
  e28_FakePreCue preCue;
  preCue.widthE = 8;
  preCue.heightE = 6;
  preCue.hasByteE = true;
  preCue.hasGraphE = true;
  preCue.byteImageE = image;
  preCue.uvImageE = uv;
  preCue.graphE = graph;
  epi_CommonDCR dcr;
  // A main image without a graph falls back to the pre-cue.
  dcr.set(epi_MAIN_BYTE_IMAGE, eim_ByteImage());
  dcr.set(epi_PRE_CUE, preCue);
  ebs_ObjectPtr imagePtr;
  ebs_ObjectPtr graphPtr;
  // Colour is preferred, yet a grey image is expected, because the cue reports no chroma until
  // hasUVE is set further down.
  vcl_getImageGraph(dcr, imagePtr, graphPtr, true);
  const auto* grey = dynamic_cast<const eim_ByteImage*>(imagePtr.ptr());
  ASSERT_NE(grey, nullptr);
  // The carrier's own main image was left empty, so equal pixels prove that the cue supplied the
  // result.
  EXPECT_TRUE(*grey == image);
  const auto* g = dynamic_cast<const egp_SpatialGraph*>(graphPtr.ptr());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->numberOfNodes(), 4);
  EXPECT_NE(graphPtr.ptr(), &dcr.object(epi_PRE_CUE));
  // The new objects have the caller's pointers as their only holders (a
  // further count would leak them).
  EXPECT_EQ(imagePtr->refCount(), 1);
  EXPECT_EQ(graphPtr->refCount(), 1);
  // With chroma and colour preferred, a luminance-chroma image.
  preCue.hasUVE = true;
  dcr.set(epi_PRE_CUE, preCue);
  vcl_getImageGraph(dcr, imagePtr, graphPtr, true);
  const auto* colour = dynamic_cast<const eim_SegmLCByteImage*>(imagePtr.ptr());
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->refCount(), 1);
  EXPECT_EQ(colour->width(), 8);
  // Compared by value this time, as the cue fills a new image instead of sharing one.
  EXPECT_TRUE(*colour->yImagePtrE == image);
  vcl_getImageGraph(dcr, imagePtr, graphPtr, false);
  EXPECT_NE(dynamic_cast<const eim_ByteImage*>(imagePtr.ptr()), nullptr);
  // Image and graph win over the pre-cue.
  dcr.set(epi_MAIN_SPATIAL_GRAPH, graph);
  vcl_getImageGraph(dcr, imagePtr, graphPtr, false);
  // The main image is still the empty one from the start. It wins because presence in the carrier
  // decides, not content.
  EXPECT_EQ(imagePtr.ptr(), &dcr.object(epi_MAIN_BYTE_IMAGE));
}

TEST_F(ClassifierFunctionsTest, OnlyAGraphIsNotEnough) {
  epi_CommonDCR dcr;
  dcr.set(epi_MAIN_SPATIAL_GRAPH, graph);
  ebs_ObjectPtr imagePtr;
  ebs_ObjectPtr graphPtr;
  // A graph alone fails the first condition, and without a pre-cue only the throw is left.
  EXPECT_EQ(errorText([&] { vcl_getImageGraph(dcr, imagePtr, graphPtr, false); }), kNoInput);
  epi_CommonDCR empty;
  EXPECT_EQ(errorText([&] { vcl_getImageGraph(empty, imagePtr, graphPtr, true); }), kNoInput);
}

TEST_F(ClassifierFunctionsTest, BuiltInNamesInGatheringOrder) {
  const ebs_StringArr names = vcl_builtInAttributeNames();
  ASSERT_EQ(names.size(), 9);
  // The names are spelled out again so that a changed order or spelling in the table fails here.
  const char* expected[] = {"tilt",    "pan",     "roll",    "eye-dist", "light-x",
                            "light-y", "light-z", "light-a", "age"};
  for (int32 i = 0; i < 9; ++i) EXPECT_STREQ(names[i].cStr(), expected[i]) << i;
}

TEST_F(ClassifierFunctionsTest, GathersPoseEyeDistanceLightAgeThenCarrierAttributes) {
  epi_CommonDCR dcr;
  // The matrix is built with the convention later passed to vcl_getAllAttributes; with another one
  // the three angles need not come back.
  graph.principalMatE = vde_poseMat(ets_Float3DVec(10, -20, 5), vde_EULER_CONVENTION_0);
  dcr.set(epi_MAIN_SPATIAL_GRAPH, graph);
  // The fifth value checks that a longer light vector is accepted and its surplus ignored.
  dcr.set(epi_LIGHT_INFO, kernel_testing::make<ets_FloatVec>({0.5f, 0.25f, -1, 2, 99}));
  dcr.set(epi_AGE, ebs_FloatObj(41));
  ebs_ObjectSSet out;
  // Left over on purpose, to show that the set is emptied before it is filled.
  out.setFloat("stale", 1);
  vcl_getAllAttributes(dcr, out, vde_EULER_CONVENTION_0);
  EXPECT_FALSE(out.contains("stale"));
  // The angles go through a matrix and back, so they are compared with a tolerance, unlike the
  // values that are merely copied.
  EXPECT_NEAR(out.toFloat("tilt"), 10, 1e-3);
  EXPECT_NEAR(out.toFloat("pan"), -20, 1e-3);
  EXPECT_NEAR(out.toFloat("roll"), 5, 1e-3);
  EXPECT_EQ(out.toFloat("eye-dist"), 5.0f);
  EXPECT_EQ(vcl_eyeDistance3D(graph), 5.0f);
  EXPECT_EQ(out.toFloat("light-x"), 0.5f);
  EXPECT_EQ(out.toFloat("light-y"), 0.25f);
  EXPECT_EQ(out.toFloat("light-z"), -1.0f);
  EXPECT_EQ(out.toFloat("light-a"), 2.0f);
  EXPECT_EQ(out.toFloat("age"), 41.0f);
  EXPECT_STREQ(out.object("age").pid().nameE, "ebs_FloatObj");
  // Carrier attributes replace built-in ones and keep their class.
  ebs_ObjectSSet attributes;
  // An int is fine here, though epi_AGE would refuse it: carrier attributes are inserted as they
  // are, without a class check.
  attributes.set("age", ebs_IntObj(29));
  attributes.set("smile", ebs_StringObj("0.75"));
  dcr.set(epi_ATTRIBUTES, attributes);
  vcl_getAllAttributes(dcr, out, vde_EULER_CONVENTION_0);
  EXPECT_STREQ(out.object("age").pid().nameE, "ebs_IntObj");
  EXPECT_EQ(out.toFloat("age"), 29.0f);
  // The attribute is held as text, and the set's toFloat turns it into a number.
  EXPECT_EQ(out.toFloat("smile"), 0.75f);
}

TEST_F(ClassifierFunctionsTest, AbsentSourcesLeaveAttributesOut) {
  epi_CommonDCR dcr;
  egp_SpatialGraph noEye1;
  addNode(noEye1, 0, ets_Float3DVec(1, 1, 1));
  // Id 2 in place of 1, so one eye is found and the other is not.
  addNode(noEye1, 2, ets_Float3DVec(4, 5, 1));
  dcr.set(epi_MAIN_SPATIAL_GRAPH, noEye1);
  ebs_ObjectSSet out;
  vcl_getAllAttributes(dcr, out, vde_EULER_CONVENTION_1);
  // The pose comes from the graph's matrix and does not depend on the eye nodes.
  EXPECT_TRUE(out.contains("tilt"));
  EXPECT_FALSE(out.contains("eye-dist"));
  EXPECT_FALSE(out.contains("light-x"));
  EXPECT_FALSE(out.contains("age"));
  EXPECT_EQ(vcl_eyeDistance3D(noEye1), -1.0f);
  EXPECT_EQ(vcl_eyeDistance3D(egp_SpatialGraph()), -1.0f);
  // The set still holds the pose from the call above; an empty carrier must leave nothing of it.
  vcl_getAllAttributes(epi_CommonDCR(), out, vde_EULER_CONVENTION_1);
  EXPECT_EQ(out.size(), 0);
}

TEST_F(ClassifierFunctionsTest, ShortLightVectorFails) {
  epi_CommonDCR dcr;
  // Three values, one short of the four that are read.
  dcr.set(epi_LIGHT_INFO, kernel_testing::make<ets_FloatVec>({1, 2, 3}));
  ebs_ObjectSSet out;
  EXPECT_EQ(errorText([&] { vcl_getAllAttributes(dcr, out, vde_EULER_CONVENTION_0); }),
            "ert_Error void vcl_getAllAttributes( const epi_CommonDCR& dcrA, ebs_ObjectSSet& "
            "outSetA, vde_EulerConvention conventionA ):\ninvalid light vector");
}

// Mend: an age entry of another class fails naming the class.
TEST_F(ClassifierFunctionsTest, AgeOfAnotherClassFailsNamingIt) {
  epi_CommonDCR dcr;
  // The value 41 would fit a float without loss; the class alone makes it fail.
  dcr.set(epi_AGE, ebs_DoubleObj(41));
  ebs_ObjectSSet out;
  EXPECT_EQ(errorText([&] { vcl_getAllAttributes(dcr, out, vde_EULER_CONVENTION_0); }),
            "ert_Error void vcl_getAllAttributes( const epi_CommonDCR& dcrA, ebs_ObjectSSet& "
            "outSetA, vde_EulerConvention conventionA ):\nepi_AGE holds class ebs_DoubleObj, "
            "not ebs_FloatObj");
}

TEST_F(ClassifierFunctionsTest, AttrVecTakesMapsAndDefaults) {
  ebs_ObjectSSet attributes;
  attributes.setFloat("age", 40);
  attributes.setFloat("pan", 0.5f);
  attributes.set("smile", ebs_StringObj("3"));
  ebs_ObjectSSet age = pick("age");
  ebs_ObjectSSet pan = pick("pan");
  // With pan at 0.5 the script gives 0.5 * 4 + 1 = 3.
  pan.set("map", ebs_StringObj("x * 4 + 1"));
  ebs_ObjectSSet smile = pick("smile");
  smile.set("map", vop_LogitSclOp(2, 0, 0, 1));
  const ets_FloatVec v = vcl_attrVec(attributes, selection({age, pan, smile}));
  ASSERT_EQ(v.size(), 3);
  EXPECT_EQ(v[0], 40.0f);
  EXPECT_EQ(v[1], 3.0f);
  // The expected value comes from an equal operator applied to 3, the number read from the text
  // "3", so the formula is not repeated here.
  EXPECT_FLOAT_EQ(v[2], vop_LogitSclOp(2, 0, 0, 1).map(3.0f));
  // A default is taken unmapped when the attribute is absent.
  ebs_ObjectSSet withDefault = pick("age");
  withDefault.set("default", ebs_IntObj(30));
  // If the map were applied to the default, the result would be 3000 instead of 30.
  withDefault.set("map", ebs_StringObj("x * 100"));
  EXPECT_EQ(vcl_attrVec(ebs_ObjectSSet(), selection({withDefault}))[0], 30.0f);
  ebs_ObjectSSet textDefault = pick("age");
  textDefault.set("default", ebs_StringObj("12.5"));
  EXPECT_EQ(vcl_attrVec(ebs_ObjectSSet(), selection({textDefault}))[0], 12.5f);
  // An empty selection is no error and gives an empty vector, whatever attributes exist.
  EXPECT_EQ(vcl_attrVec(attributes, ebs_ObjectArr()).size(), 0);
}

TEST_F(ClassifierFunctionsTest, AttrVecFailures) {
  const char sig[] =
      "ert_Error ets_FloatVec vcl_attrVec( const ebs_ObjectSSet& attrSetA, const "
      "ebs_ObjectCollection& selectionA ):\n";
  ebs_ObjectSSet attributes;
  attributes.setFloat("pan", 1);
  // Element 0 is found and element 1 is not, so the index in the text must be 1. The value already
  // taken for "pan" is lost with the throw.
  EXPECT_EQ(errorText([&] { vcl_attrVec(attributes, selection({pick("pan"), pick("age")})); }),
            std::string(sig) +
                "Selection '1': Required attribute 'age' not found.\nThere is pobably a "
                "missing module in the preceding pipeline.\n");
  ebs_ObjectSSet badMap = pick("pan");
  // A number is neither a scalar operator nor a script text, the two kinds of map accepted.
  badMap.set("map", ebs_IntObj(3));
  EXPECT_EQ(errorText([&] { vcl_attrVec(attributes, selection({badMap})); }),
            std::string(sig) + "Selection '0' (pan): 'map' contains invalid operator (ebs_IntObj)");
  ebs_ObjectArr notASet;
  notASet.size(2);
  notASet.object(0, pick("pan"));
  notASet.object(1, ebs_StringObj("pan"));
  EXPECT_EQ(errorText([&] { vcl_attrVec(attributes, notASet); }),
            std::string(sig) + "selection '1' must be ebs_ObjectSSet");
  // An element left empty (as a stored selection may hold one) is no set
  // either.
  ebs_ObjectArr withEmpty;
  withEmpty.size(2);
  // Only element 1 is filled, so the loop meets the empty element 0 first and the error names
  // index 0.
  withEmpty.object(1, pick("pan"));
  EXPECT_EQ(errorText([&] { vcl_attrVec(attributes, withEmpty); }),
            std::string(sig) + "selection '0' must be ebs_ObjectSSet");
  // A missing type propagates the set's own error.
  EXPECT_NE(errorText([&] { vcl_attrVec(attributes, selection({ebs_ObjectSSet()})); }), "");
}

TEST_F(ClassifierFunctionsTest, NumbersAndTheirFloatValues) {
  EXPECT_TRUE(vcl_isNumber(ebs_FloatObj(1)));
  EXPECT_TRUE(vcl_isNumber(ebs_DoubleObj(1)));
  EXPECT_TRUE(vcl_isNumber(ebs_IntObj(1)));
  EXPECT_TRUE(vcl_isNumber(ebs_Int64Obj(1)));
  // Text that reads as a number is still no number here, although a set's toFloat would convert
  // it.
  EXPECT_FALSE(vcl_isNumber(ebs_StringObj("1")));
  EXPECT_FALSE(vcl_isNumber(ebs_BoolObj(true)));
  // 2 to the power of 40 lies beyond int32, so a detour through int would show. As a power of two
  // it is exact in float, which allows the strict comparison.
  EXPECT_EQ(vcl_toFloat(ebs_Int64Obj(int64(1) << 40)), 1099511627776.0f);
  // The double nearest to 0.1 is rounded to float, which gives the same value as the literal 0.1f.
  EXPECT_EQ(vcl_toFloat(ebs_DoubleObj(0.1)), 0.1f);
  EXPECT_EQ(vcl_toFloat(ebs_IntObj(-7)), -7.0f);
  EXPECT_EQ(vcl_toFloat(ebs_FloatObj(2.5f)), 2.5f);
  EXPECT_EQ(errorText([] { vcl_toFloat(ebs_StringObj("1")); }),
            "ert_Error float vcl_toFloat( const ebs_Object& objectA ):\nunhandled object "
            "'ebs_StringObj'\n");
}

}  // namespace
