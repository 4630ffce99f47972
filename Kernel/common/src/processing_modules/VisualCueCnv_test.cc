/*
 * Runs the converter on a small carrier with fake transforms whose cue values encode the offset
 * and the node position, so one number shows which transform ran and where the cue was taken. The
 * tests follow the data from the carrier through the cached objects back to the stored cue, then
 * cover refusals, stored forms and copying. Error texts are compared in full in most places, so a
 * reworded message in the converter needs the same change here.
 */
#include "Kernel/common/src/processing_modules/VisualCueCnv.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CueArr.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// The converter's messages have no space after the colon, so the expected texts are appended to
// this directly.
const char kInit[] = "ert_Error void epi_VisualCueCnv::init() const:";

class VisualCueCnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    epi_init();
    e28_init();
  }

  // A ready carrier with an 8 x 6 byte image, a graph of three nodes at
  // (1, 2), (3, 4) and (0, 5), and image id 42.
  static epi_CommonDCR carrier() {
    epi_CommonDCR dcr;
    dcr.set(epi_MAIN_BYTE_IMAGE, eim_ByteImage(8, 6, true));
    egp_SpatialGraph graph;
    const float xy[3][2] = {{1, 2}, {3, 4}, {0, 5}};
    // Nodes are added in table order, which fixes the order of the expected cue values.
    for (int32 i = 0; i < 3; ++i) {
      graph.addNode();
      graph.position(i, ets_Float3DVec(xy[i][0], xy[i][1], 0));
    }
    dcr.set(epi_MAIN_SPATIAL_GRAPH, graph);
    dcr.imageID(42);
    // Without the ready flag the converter would skip the carrier and no test would reach init
    // through in.
    dcr.ready(true);
    return dcr;
  }

  // Builds a converter around the given fake transform; offsetA shows up in every cue value, which
  // tells the results of two transforms apart.
  template <class TrafoT>
  static epi_VisualCueCnv converter(int32 offsetA) {
    TrafoT trafo;
    trafo.offsetE = offsetA;
    epi_VisualCueCnv cnv;
    cnv.trafoRefE = trafo;
    return cnv;
  }

  // The cue the carrier holds under epi_MAIN_VISUAL_CUE.
  static const evc_IdCue& produced(const epi_CommonDCR& dcrA) {
    // Casting to a reference throws on another class, so a wrong entry fails the test instead of
    // being read.
    return dynamic_cast<const evc_IdCue&>(dcrA.object(epi_MAIN_VISUAL_CUE));
  }
  // The values of the fixed cues in an identified cue's collection.
  static std::vector<int32> values(const evc_IdCue& cueA) {
    const evc_CueArr& arr =
        dynamic_cast<const evc_CueArr&>(*cueA.cueCollectionRefE.get());
    std::vector<int32> out;
    for (int32 i = 0; i < arr.size(); ++i) {
      out.push_back(dynamic_cast<const e28_FixedCue&>(arr.cue(i)).valueE);
    }
    return out;
  }
};

TEST_F(VisualCueCnvTest, CuesAtTheGraphNodesInNodeOrderLabelledWithTheImageId) {
  epi_VisualCueCnv cnv = converter<e28_FakeTrafo>(100);
  EXPECT_TRUE(cnv.processApprovedOnlyE);
  epi_CommonDCR dcr = carrier();
  cnv.in(dcr);
  // The fake cue at (x, y) is offset + x + 10 y.
  const evc_IdCue& cue = produced(dcr);
  EXPECT_EQ(cue.idE, 42);
  EXPECT_EQ(cue.cueCollectionRefE.get()->pid().idE, uint32(evc_CUE_ARR_ID));
  // With offset 100 the nodes give 100 + 1 + 20 = 121, 100 + 3 + 40 = 143 and 100 + 0 + 50 = 150.
  EXPECT_EQ(values(cue), (std::vector<int32>{121, 143, 150}));
  // The carrier holds a copy: a new image id relabels it, not the
  // converter's own identified cue.
  dcr.imageID(7);
  EXPECT_EQ(produced(dcr).idE, 7);
  EXPECT_EQ(dynamic_cast<const evc_IdCue&>(*cnv.idCuePtr()).idE, 42);
  EXPECT_TRUE(cnv.out().ready());
}

TEST_F(VisualCueCnvTest, NotReadyCarrierIsSkipped) {
  epi_VisualCueCnv cnv = converter<e28_FakeTrafo>(0);
  epi_CommonDCR dcr = carrier();
  dcr.ready(false);
  cnv.in(dcr);
  EXPECT_FALSE(dcr.contains(epi_MAIN_VISUAL_CUE));
  // A null cue image shows that init never ran, not just that the result was withheld.
  EXPECT_TRUE(cnv.cueImagePtr().isNull());
}

// Runs one converter four times on the same carrier: twice unchanged, once with a new transform of
// the same cue-image class and once with a transform of another class. Object addresses tell reuse
// from rebuilding.
TEST_F(VisualCueCnvTest, WorkingStateIsRebuiltOnlyForAnotherCueImageClass) {
  epi_VisualCueCnv cnv = converter<e28_FakeTrafo>(0);
  epi_CommonDCR dcr = carrier();
  cnv.in(dcr);
  // Held here, so a rebuilt object cannot take an old one's address.
  const evc_CueImagePtr heldImage = cnv.cueImagePtr();
  const evc_CuePtr heldIdCue = cnv.idCuePtr();
  const evc_CuePtr heldCollection = cnv.cueCollectionPtr();
  const evc_CueImage* image = heldImage.ptr();
  const evc_Cue* idCue = heldIdCue.ptr();
  const evc_Cue* collection = heldCollection.ptr();
  cnv.in(dcr);
  EXPECT_EQ(cnv.cueImagePtr().ptr(), image);
  EXPECT_EQ(cnv.idCuePtr().ptr(), idCue);

  // Same cue-image class: the old identified cue stays, so the new out cue
  // model is not used yet, while the new transform is.
  cnv.outCueRefE = e28_MarkedCueArr();
  cnv.trafoRefE = converter<e28_FakeTrafo>(1000).trafoRefE;
  cnv.in(dcr);
  EXPECT_EQ(cnv.idCuePtr().ptr(), idCue);
  EXPECT_EQ(produced(dcr).cueCollectionRefE.get()->pid().idE,
            uint32(evc_CUE_ARR_ID));
  // The new offset shows in each value, as in 1000 + 1 + 20 = 1021, because init fetches the
  // transform on every run even when the cue objects stay.
  EXPECT_EQ(values(produced(dcr)), (std::vector<int32>{1021, 1043, 1050}));

  // Another cue-image class: cue image, collection and identified cue are
  // all new, and the identified cue takes the out cue model's class.
  cnv.trafoRefE = converter<e28_OtherTrafo>(0).trafoRefE;
  cnv.in(dcr);
  EXPECT_NE(cnv.cueImagePtr().ptr(), image);
  EXPECT_EQ(cnv.cueImagePtr()->pid().idE, uint32(e28_OTHER_CUE_IMAGE_ID));
  EXPECT_NE(cnv.idCuePtr().ptr(), idCue);
  EXPECT_NE(cnv.cueCollectionPtr().ptr(), collection);
  EXPECT_EQ(produced(dcr).cueCollectionRefE.get()->pid().idE,
            uint32(e28_MARKED_CUE_ARR_ID));
  // The offset is back to 0, so the node at (1, 2) gives 1 + 20 = 21.
  EXPECT_EQ(values(produced(dcr)), (std::vector<int32>{21, 43, 50}));
}

// Each case spoils one input of an otherwise working pair of converter and carrier, then expects
// the exact error and no cue in the carrier. New cases need a name, the change and the text
// without the wrapper that in adds.
TEST_F(VisualCueCnvTest, RefusalsLeaveTheCarrierUnchanged) {
  const std::string notReferenced =
      "ert_Error const ebs_Object& ebs_ObjectRef::object( const ebs_ClassId& "
      "cidA ) const: cidA = evc_Trafo no object is referenced";
  struct Case {
    const char* name;
    std::function<void(epi_VisualCueCnv&, epi_CommonDCR&)> spoil;
    std::string text;
  } cases[] = {
      {"default converter",
       [](epi_VisualCueCnv& cnvA, epi_CommonDCR&) {
         // Assignment copies the references too, so this empties the trafo ref set by converter.
         cnvA = epi_VisualCueCnv();
       },
       notReferenced},
      {"trafo ref of another class",
       [](epi_VisualCueCnv& cnvA, epi_CommonDCR&) {
         cnvA.trafoRefE = ebs_IntObj();
       },
       "ert_Error const ebs_Object& ebs_ObjectRef::object( const ebs_ClassId& "
       "cidA ) const: cannot cast 'ebs_IntObj&' to 'evc_Trafo&'"},
      {"no image",
       [](epi_VisualCueCnv&, epi_CommonDCR& dcrA) {
         dcrA.remove(epi_MAIN_BYTE_IMAGE);
       },
       std::string(kInit) + "main byte image missing in data carrier"},
      {"float image",
       [](epi_VisualCueCnv&, epi_CommonDCR& dcrA) {
         // The entry is still present, so the converter gets past its check for a missing image
         // and must refuse the class.
         dcrA.set(epi_MAIN_BYTE_IMAGE, eim_FloatImage(8, 6, true));
       },
       std::string(kInit) +
           "main byte image is 'eim_FloatImage' but must be eim_ByteImage"},
      {"no graph",
       [](epi_VisualCueCnv&, epi_CommonDCR& dcrA) {
         dcrA.remove(epi_MAIN_SPATIAL_GRAPH);
       },
       std::string(kInit) + "main spatial graph missing in data carrier"},
      {"plain graph",
       [](epi_VisualCueCnv&, epi_CommonDCR& dcrA) {
         // This graph also passes the presence check; the error comes from the carrier's
         // spatialGraph, hence the text without the init prefix.
         dcrA.set(epi_MAIN_SPATIAL_GRAPH, ebs_classId(egp_RAW_GRAPH_ID));
       },
       "ert_Error egp_SpatialGraph& epi_CommonDCR::spatialGraph( uint32 dcrIDA "
       "): inproper object pid 'egp_RawGraph' does not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    epi_VisualCueCnv cnv = converter<e28_FakeTrafo>(0);
    epi_CommonDCR dcr = carrier();
    c.spoil(cnv, dcr);
    // in puts the module name in front of whatever inProcess throws, so the full text is this
    // prefix plus the cause.
    const std::string wrapped =
        "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& "
        "commonDCRA ) const: In module 'epi_VisualCueCnv':\n-> ";
    const std::string text = errorText([&] { cnv.in(dcr); });
    EXPECT_EQ(text, wrapped + c.text);
    EXPECT_FALSE(dcr.contains(epi_MAIN_VISUAL_CUE));
  }
}

TEST_F(VisualCueCnvTest, MissingImageIdFailsAfterTheCuesWereComputed) {
  epi_VisualCueCnv cnv = converter<e28_FakeTrafo>(0);
  epi_CommonDCR dcr = carrier();
  dcr.remove(epi_IMAGE_ID);
  dcr.remove(epi_MAIN_IMAGE_INFO);
  // Sets the carrier by hand and calls inProcess directly, so the error arrives without the prefix
  // that in adds.
  cnv.dcrE = dcr;
  EXPECT_EQ(errorText([&] { cnv.inProcess(); }),
            "ert_Error int32 epi_CommonDCR::imageID() const: no image id "
            "information found");
  EXPECT_FALSE(dcr.contains(epi_MAIN_VISUAL_CUE));
  const auto& image = dynamic_cast<const e28_FakeCueImage&>(*cnv.cueImagePtr());
  EXPECT_EQ(image.widthE, 8);
  // Three reads for three nodes, and the collection below holds three cues: extraction was
  // complete before the image id was asked for.
  EXPECT_EQ(image.readsE, 3);
  EXPECT_EQ(dynamic_cast<const evc_CueArr&>(*cnv.cueCollectionPtr()).size(), 3);
}

TEST_F(VisualCueCnvTest, StoredForms) {
  epi_VisualCueCnv cnv = converter<e28_FakeTrafo>(3);
  cnv.outCueRefE = e28_MarkedCueArr();
  cnv.moduleIdE = 9;
  // The round trip must hold in both forms: the read object has the same settings and writes the
  // same bytes again.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    SCOPED_TRACE(kind);
    const std::string bytes = kernel_testing::text(cnv, kind);
    kernel_testing::ByteInStream in(bytes, kind);
    ebs_ObjectPtr back(in);
    const auto& read = dynamic_cast<const epi_VisualCueCnv&>(*back);
    EXPECT_EQ(read.moduleIdE, 9);
    EXPECT_EQ(dynamic_cast<const e28_FakeTrafo&>(*read.trafoRefE.get()).offsetE,
              3);
    EXPECT_EQ(read.outCueRefE.get()->pid().idE, uint32(e28_MARKED_CUE_ARR_ID));
    EXPECT_EQ(kernel_testing::text(read, kind), bytes);
  }

  // 1.01 names the out cue class; older data has no out cue field at all.
  const std::string current = kernel_testing::text(cnv);
  const std::string versionLine = "epi_VisualCueCnv version = 1.02";
  const size_t version = current.find(versionLine);
  const size_t outCue = current.find("out cue ref = ");
  const size_t end = current.find("\n#### END OF");
  ASSERT_NE(version, std::string::npos);
  ASSERT_NE(outCue, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // Cuts off the end marker line and puts back the line break before it, so the old data stops
  // right after its last field.
  std::string old = current.substr(0, end) + "\n";
  // The later span is replaced first: its length changes, but the version line lies before it, so
  // the offset found for that line stays valid.
  old.replace(outCue, end - outCue, "out cue name = \"e28_MarkedCueArr\"");
  old.replace(version, versionLine.size(), "epi_VisualCueCnv version = 1.01");
  epi_VisualCueCnv fromOld;
  kernel_testing::ByteInStream in101(old, esm_IO_ASCII);
  fromOld.read(in101);
  EXPECT_EQ(fromOld.outCueRefE.get()->pid().idE, uint32(e28_MARKED_CUE_ARR_ID));
  // Version 1.01 carries just a class name, so the model is a default object without cues.
  EXPECT_EQ(dynamic_cast<const evc_CueArr&>(*fromOld.outCueRefE.get()).size(),
            0);

  // Ends before the out cue field, leaving the trafo ref as the last thing to read.
  std::string oldest = current.substr(0, outCue);
  oldest.replace(version, versionLine.size(),
                 "epi_VisualCueCnv version = 1.00");
  epi_VisualCueCnv kept;
  // Set beforehand to show that reading 1.00 data keeps an out cue ref that is already there.
  kept.outCueRefE = evc_CueArr();
  kernel_testing::ByteInStream in100(oldest, esm_IO_ASCII);
  kept.read(in100);
  EXPECT_EQ(dynamic_cast<const e28_FakeTrafo&>(*kept.trafoRefE.get()).offsetE,
            3);
  EXPECT_EQ(kept.outCueRefE.get()->pid().idE, uint32(evc_CUE_ARR_ID));

  // 16 is the length of "e28_MarkedCueArr", so the whole class name is exchanged for one that is
  // not registered.
  old.replace(old.find("e28_MarkedCueArr"), 16, "e28_Unheard");
  kernel_testing::ByteInStream unknown(old, esm_IO_ASCII);
  // Any error will do here; the exact wording is left open.
  EXPECT_NE(errorText([&] { fromOld.read(unknown); }), "no error");
}

TEST_F(VisualCueCnvTest, AssignmentCopiesTheReferencesNotTheWorkingState) {
  epi_VisualCueCnv cnv = converter<e28_FakeTrafo>(4);
  epi_CommonDCR dcr = carrier();
  cnv.in(dcr);
  epi_VisualCueCnv copy(cnv);
  EXPECT_TRUE(copy.cueImagePtr().isNull());
  // Different addresses show that the copy has a transform object of its own, while the offset
  // below shows equal content.
  EXPECT_NE(copy.trafoRefE.get(), cnv.trafoRefE.get());
  EXPECT_EQ(dynamic_cast<const e28_FakeTrafo&>(*copy.trafoRefE.get()).offsetE,
            4);
  EXPECT_EQ(errorText([&] { copy = ebs_IntObj(); }),
            "ert_Error ebs_Object& epi_VisualCueCnv::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'ebs_IntObj&' into "
            "'epi_VisualCueCnv&'");
}

}  // namespace
