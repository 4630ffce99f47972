/*
 * Exercises the converter through its public interface. The conversion cases fill a module and a
 * carrier, run module.in and inspect what the carrier holds afterwards, while the storage cases
 * write a module, read it back and compare the output. Inputs are small and scale by factors such
 * as 0.5 and 2, so floats can be compared exactly. Refusals are checked by their message text, and
 * several cases also check what the carrier, module or pointer holds after the error.
 */
#include "Kernel/common/src/processing_modules/AltCnv.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/processing_modules/StatusCnv.h"
#include "Kernel/common/src/processing_modules/testing/InError.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::roundTrip;
using kernel_testing::text;
using kernel_testing::values;

// Prefix of errors raised outside module.in, such as those of assignments; errors raised within it
// are expected in the form that wrapped() builds.
const std::string kErr = "ert_Error ";

std::string wrapped(const char* classA, const std::string& innerA) {
  return epi_inErrorText(classA, innerA);
}

// Gives the nodes the ids 0, 1, 2 and so on in the order of the points. A new node is addressed as
// the last index, numberOfNodes() - 1, right after it is added.
egp_SpatialGraph graphOf(std::initializer_list<ets_Float3DVec> pointsA) {
  egp_SpatialGraph graph;
  int32 id = 0;
  for (const ets_Float3DVec& p : pointsA) {
    graph.addNode();
    graph.id(graph.numberOfNodes() - 1, id++);
    graph.position(graph.numberOfNodes() - 1, p);
  }
  return graph;
}

// Pixel i holds i * 7 % 251: 0, 7, 14 and so on, with i = 36 giving 252 % 251 = 1. As 251 is
// prime, no value repeats within 251 consecutive pixels, so neighbours differ and a changed image
// is easy to tell apart.
eim_ByteImage ramp(int32 wA, int32 hA) {
  eim_ByteImage image(wA, hA, false);
  for (int32 i = 0; i < wA * hA; ++i) image.pixels()[i] = uint8(i * 7 % 251);
  return image;
}

// SetUp runs before each test, so epi_init is called many times in one process.
class AltCnvTest : public ::testing::Test {
 protected:
  void SetUp() override { epi_init(); }
};

// The default source id is present in the carrier, but the module holds no destination, so the fit
// is skipped and the identity remains.
TEST_F(AltCnvTest, DefaultStoresTheIdentityAndNothingElse) {
  epi_AltCnv module;
  EXPECT_FALSE(module.processApprovedOnlyE);
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, ramp(8, 6));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graphOf({{1, 2, 3}}));
  module.in(carrier);
  // Comparing the whole id list shows that epi_TEMP_ALT is the only addition.
  EXPECT_EQ(values(carrier.entries().ids()),
            (std::vector<int32>{int32(epi_MAIN_BYTE_IMAGE),
                                int32(epi_MAIN_SPATIAL_GRAPH),
                                int32(epi_TEMP_ALT)}));
  const auto& t =
      dynamic_cast<const ets_Float3DAlt&>(carrier.object(epi_TEMP_ALT));
  EXPECT_EQ(t, ets_Float3DAlt().setIdentity());
  EXPECT_FALSE(carrier.ready());

  // Not stored with epi_UNUSED; the conversions still happen.
  module.effAltIdE = epi_UNUSED;
  module.add(epi_MAIN_SPATIAL_GRAPH, epi_TEMP_SPATIAL_GRAPH);
  // A fresh carrier is needed: the first one already holds epi_TEMP_ALT and could not show that it
  // is left out.
  epi_CommonDCR second;
  second.set(epi_MAIN_SPATIAL_GRAPH, graphOf({{1, 2, 3}}));
  module.in(second);
  EXPECT_FALSE(second.contains(epi_TEMP_ALT));
  EXPECT_TRUE(second.contains(epi_TEMP_SPATIAL_GRAPH));
}

// Source 64 x 48 and destination 32 x 24 have the same 4 : 3 shape, so one scale of 0.5 maps the
// first exactly onto the second and no tolerance is needed.
TEST_F(AltCnvTest, FitsTheSourceOntoTheDestinationAndConvertsTheList) {
  epi_AltCnv module;
  module.srcRefObjIdE = epi_MAIN_BYTE_IMAGE;
  module.altTypeE = ets_TRANS_SCALE;
  module.dstRefObjRefE = ets_FloatRect(0, 0, 32, 24);
  module.widthE = 32;
  module.heightE = 24;
  module.add(epi_MAIN_BYTE_IMAGE, epi_TEMP_IMAGE);
  module.add(epi_MAIN_SPATIAL_GRAPH, epi_TEMP_SPATIAL_GRAPH);
  module.add(epi_MAIN_POI_CLUSTER, epi_TEMP_POI_CLUSTER);
  module.add(epi_USER3, epi_USER2);  // absent: skipped silently

  epi_CommonDCR carrier;
  const eim_ByteImage image = ramp(64, 48);
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graphOf({{32, 24, 4}, {0, 0, 0}}));
  ege_Cluster2D cluster;
  cluster.add(ets_Float2DVec(64, 48));
  carrier.set(epi_MAIN_POI_CLUSTER, cluster);
  module.in(carrier);

  // The whole 64 x 48 image onto 32 x 24: everything halves in x and y.
  const auto& t =
      dynamic_cast<const ets_Float3DAlt&>(carrier.object(epi_TEMP_ALT));
  EXPECT_EQ(t.xy() * ets_Float2DVec(64, 48), ets_Float2DVec(32, 24));
  const auto& warped = dynamic_cast<const eim_ByteImage&>(
      carrier.object(epi_TEMP_IMAGE));
  // The warped size comes from widthE and heightE, set above to match the destination rectangle;
  // the fit does not determine it.
  EXPECT_EQ(warped.width(), 32);
  EXPECT_EQ(warped.height(), 24);
  const auto& graph = carrier.spatialGraph(epi_TEMP_SPATIAL_GRAPH);
  // Node 0 started at (32, 24), so halving gives 32 * 0.5 = 16 and 24 * 0.5 = 12.
  EXPECT_EQ(graph.position(0).xE, 16.0f);
  EXPECT_EQ(graph.position(0).yE, 12.0f);
  const auto& moved = dynamic_cast<const ege_Cluster2D&>(
      carrier.object(epi_TEMP_POI_CLUSTER));
  EXPECT_EQ(moved[0], ets_Float2DVec(32, 24));
  // The sources stay, the absent pair creates nothing.
  EXPECT_TRUE(dynamic_cast<const eim_ByteImage&>(
                  carrier.object(epi_MAIN_BYTE_IMAGE)).samePixels(image));
  EXPECT_FALSE(carrier.contains(epi_USER2));
}

// Without a destination the fit is the identity, so only pre and post act. The x value reveals
// their order: shift then scale gives 4, scale then shift would give 2 * 1 + 1 = 3. Source and
// destination id are equal, so this also covers conversion in place.
TEST_F(AltCnvTest, PreIsAppliedFirstAndPostLast) {
  epi_AltCnv module;
  ets_Float3DAlt pre;
  pre.setIdentity();
  pre.vecE = ets_Float3DVec(1, 0, 0);
  ets_Float2DAlt post;  // lifted to 3D
  post.setScale(2.0f, ets_Float2DVec(0, 0));
  module.preAltRefE = pre;
  module.postAltRefE = post;
  module.add(epi_MAIN_SPATIAL_GRAPH, epi_MAIN_SPATIAL_GRAPH);
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graphOf({{1, 1, 0}}));
  module.in(carrier);
  const ets_Float3DVec p = carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(0);
  EXPECT_EQ(p.xE, 4.0f);  // 2 * (1 + 1)
  EXPECT_EQ(p.yE, 2.0f);
}

// Runs one module three times with one more pair each time. The info takes a graph's outline only
// if both were converted in the same run; a graph that is merely in the carrier has no effect.
TEST_F(AltCnvTest, ImageInfoTakesTheConvertedGraphsBoxAndPolygon) {
  epi_AltCnv module;
  module.add(epi_MAIN_IMAGE_INFO, epi_TEMP_IMAGE_INFO);
  eim_ImageInfo info;
  info.boundingBoxE = ets_FloatRect(0, 0, 100, 100);
  info.boundingPolygonE = ets_FloatPolygon(info.boundingBoxE);
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_IMAGE_INFO, info);
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graphOf({{10, 20, 0}, {30, 60, 0}}));

  // Alone, the info keeps its own (transformed) box.
  module.in(carrier);
  EXPECT_EQ(carrier.imageInfo(epi_TEMP_IMAGE_INFO).boundingBoxE,
            info.boundingBoxE);

  // The graph pair comes after the info pair, so this also shows that the outline is taken over
  // after the loop and not while the info is converted.
  module.add(epi_MAIN_SPATIAL_GRAPH, epi_TEMP_SPATIAL_GRAPH);
  module.in(carrier);
  const eim_ImageInfo& out = carrier.imageInfo(epi_TEMP_IMAGE_INFO);
  const egp_SpatialGraph& graph = carrier.spatialGraph(epi_TEMP_SPATIAL_GRAPH);
  EXPECT_EQ(out.boundingBoxE, ets_FloatRect(10, 20, 30, 60));
  EXPECT_EQ(out.boundingPolygonE.size(), graph.boundingPolygonXY().size());

  // A later pair putting an info into the converted graph's slot: that
  // last info takes the box of the graph converted before, which the slot
  // no longer holds.
  module.add(epi_MAIN_IMAGE_INFO, epi_TEMP_SPATIAL_GRAPH);
  epi_CommonDCR replaced;
  replaced.set(epi_MAIN_IMAGE_INFO, info);
  replaced.set(epi_MAIN_SPATIAL_GRAPH, graphOf({{10, 20, 0}, {30, 60, 0}}));
  module.in(replaced);
  // The info now in the graph's slot was converted last and gets the graph's box. The one made by
  // the first pair keeps its own, which the identity leaves at 0, 0, 100, 100.
  EXPECT_EQ(replaced.imageInfo(epi_TEMP_SPATIAL_GRAPH).boundingBoxE,
            ets_FloatRect(10, 20, 30, 60));
  EXPECT_EQ(replaced.imageInfo(epi_TEMP_IMAGE_INFO).boundingBoxE,
            info.boundingBoxE);
}

TEST_F(AltCnvTest, RefusedObjectsAndReferences) {
  epi_AltCnv module;
  module.add(epi_USER1, epi_USER2);
  epi_CommonDCR carrier;
  // An ebs_IntObj is none of the classes the pair loop converts. Its value of 5 differs from the
  // default, so the 0 found below shows that the destination was created but not copied.
  carrier.set(epi_USER1, ebs_IntObj(5));
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("epi_AltCnv",
                    "inProcess(): object of id 'epi_USER1' is 'ebs_IntObj' "
                    "and cannot be converted"));
  // The destination got its default object before the refusal.
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(carrier.object(epi_USER2)).valueE,
            0);

  epi_AltCnv fit;
  fit.dstRefObjRefE = ebs_IntObj(1);
  // The default source id must be present here, or the fit and its class checks would be skipped.
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graphOf({{0, 0, 0}}));
  EXPECT_EQ(errorText([&] { fit.in(carrier); }),
            wrapped("epi_AltCnv",
                    "inProcess(): dstRefObjRefE references unhandled object "
                    "'ebs_IntObj'"));
  // With an acceptable destination the check moves on to the source, which is now the ebs_IntObj.
  fit.dstRefObjRefE = ets_FloatRect(0, 0, 1, 1);
  fit.srcRefObjIdE = epi_USER1;
  EXPECT_EQ(errorText([&] { fit.in(carrier); }),
            wrapped("epi_AltCnv",
                    "inProcess(): srcRefObjIdE 'epi_USER1' refers to object "
                    "'ebs_IntObj' which is not comparable to object of "
                    "dstRefObjRefE 'ets_FloatRect'"));

  // An image to warp into a size that cannot be made: refused before the
  // carrier changes.
  epi_AltCnv sized;
  // heightE keeps its default of 128, hence the 0 x 128 in the message.
  sized.widthE = 0;
  sized.add(epi_USER3, epi_USER2);  // absent, passed over
  sized.add(epi_MAIN_BYTE_IMAGE, epi_TEMP_IMAGE);
  epi_CommonDCR withImage;
  withImage.set(epi_MAIN_BYTE_IMAGE, ramp(4, 4));
  EXPECT_EQ(errorText([&] { sized.in(withImage); }),
            wrapped("epi_AltCnv",
                    "inProcess(): image size 0 x 128 is not within 1 .. "
                    "16777216 pixels"));
  EXPECT_FALSE(withImage.contains(epi_TEMP_IMAGE));
  // The transform is stored ahead of the pairs, so its absence shows that the size check runs
  // before that step too.
  EXPECT_FALSE(withImage.contains(epi_TEMP_ALT));

  EXPECT_EQ(errorText([&] { epi_AltCnv().operator=(ebs_IntObj(1)); }),
            kErr + "ebs_Object& epi_AltCnv::operator=( const ebs_Object& "
                   "objectA ): cannot convert class 'ebs_IntObj&' into "
                   "'epi_AltCnv&'");
}

// Each element of the first list is tested by itself, so the repeated 3 stays twice. An empty
// second list keeps nothing.
TEST_F(AltCnvTest, Intersection) {
  EXPECT_EQ(values(epi_intersection(make<ebs_IntArr>({3, 1, 3, 2}),
                                    make<ebs_IntArr>({3, 2}))),
            (std::vector<int32>{3, 3, 2}));
  EXPECT_EQ(epi_intersection(make<ebs_IntArr>({3, 1}), ebs_IntArr()).size(), 0);
}

// Several fields differ from their defaults, so that one lost in writing or reading shows up in
// the comparison.
TEST_F(AltCnvTest, StoredForms) {
  epi_AltCnv module;
  module.moduleIdE = 9;
  module.altTypeE = ets_TRANS_SCALE;
  module.dstRefObjRefE = ets_FloatRect(0, 0, 32, 24);
  module.preAltRefE = ets_Float3DAlt().setIdentity();
  module.add(epi_MAIN_BYTE_IMAGE, epi_TEMP_IMAGE);
  module.add(epi_MAIN_SPATIAL_GRAPH, epi_TEMP_SPATIAL_GRAPH);
  module.widthE = 40;
  const std::string written = text(module);
  EXPECT_NE(written.find("epi_AltCnv version = 1.00 \n"
                         "src ref obj id =     epi_MAIN_SPATIAL_GRAPH\n"),
            std::string::npos);
  EXPECT_NE(written.find("transform following objects:\n"
                         "epi_MAIN_BYTE_IMAGE to epi_TEMP_IMAGE\n"
                         "epi_MAIN_SPATIAL_GRAPH to epi_TEMP_SPATIAL_GRAPH\n"
                         "end_of_list\nwidth =           40\n"
                         "height =          128\n"
                         "#### END OF epi_AltCnv ####\n"),
            std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const epi_AltCnv back = roundTrip(module, kind);
    // Writing the copy again and comparing the output covers every stored field without needing an
    // equality operator on the module.
    EXPECT_EQ(text(back, kind), text(module, kind)) << kind;
    EXPECT_EQ(values(back.dstIdArrE),
              (std::vector<int32>{int32(epi_TEMP_IMAGE),
                                  int32(epi_TEMP_SPATIAL_GRAPH)}));
    EXPECT_EQ(back.moduleIdE, 9);
  }

  // Binary lists of different lengths are refused.
  epi_AltCnv uneven;
  // Filled directly, because add() would keep the two lists equally long.
  uneven.dstIdArrE.add(epi_TEMP_IMAGE);
  const std::string bytes = text(uneven, esm_IO_BINARY);
  epi_AltCnv reader;
  EXPECT_NE(errorText([&] {
              ByteInStream in(bytes, esm_IO_BINARY);
              reader.read(in);
            }).find("0 source ids but 1 destination ids"),
            std::string::npos);
  // The lists are read into local arrays before the length check, so the reader's own list is
  // still empty after the refusal.
  EXPECT_EQ(reader.dstIdArrE.size(), 0);
}

// Covers assignment and loading of the typed pointer. A refused class leaves the pointer on the
// object it held, both when assigning and when reading from a stream.
TEST_F(AltCnvTest, PointersShareLoadAndRefuseOtherClasses) {
  ebs_ObjectPtr object;
  object.adopt(new epi_AltCnv());
  epi_AltCnvPtr ptr;
  ptr = object;
  // Equal addresses mean that the object is shared and not copied.
  EXPECT_EQ(ptr.ptr(), object.ptr());
  ebs_ObjectPtr other;
  other.adopt(new epi_StatusCnv());
  EXPECT_EQ(errorText([&] { ptr = other; }),
            kErr + "epi_AltCnvPtr& epi_AltCnvPtr::operator=( const "
                   "ebs_ObjectPtr& objectPtrA ): cannot convert class "
                   "'epi_StatusCnv*' to 'epi_AltCnv*'");
  EXPECT_EQ(ptr.ptr(), object.ptr());
  // A null pointer has no class that could be refused, so this assignment clears ptr.
  ptr = ebs_ObjectPtr();
  EXPECT_TRUE(ptr.isNull());

  // Another converter's stored data is refused and the pointer keeps what
  // it held.
  ptr = object;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteInStream in(text(epi_StatusCnv(), kind), kind);
    EXPECT_NE(errorText([&] { ptr.load(in); }).find(
                  "stored class 'epi_StatusCnv' is no 'epi_AltCnv'"),
              std::string::npos);
    EXPECT_EQ(ptr.ptr(), object.ptr());
  }

  kernel_testing::TempDir dir;
  epi_AltCnv stored;
  // Differs from the default of 128, so the 77 found after loading must come from the file.
  stored.widthE = 77;
  const std::string file = dir.path() + "/alt.txt";
  stored.write(file.c_str(), esm_IO_ASCII);
  ptr.load(file.c_str());
  EXPECT_EQ(ptr->widthE, 77);
  // The loaded object belongs to ptr alone; the earlier one is still held by object.
  EXPECT_EQ(ptr->refCount(), 1);
  EXPECT_NE(errorText([&] { ptr.load((dir.path() + "/none.txt").c_str()); })
                .find("File not found"),
            std::string::npos);
}

}  // namespace
