/*
 * Pins down the carrier's behaviour in memory: which calls share entries and which copy them, how
 * typed access checks classes, and where the metadata readers look. Entries are objects stored
 * under numeric identifiers next to a status word, and the tests compare the sorted identifier
 * list, object addresses and exact error texts. Plain copies and assignments share one entry set,
 * whereas copy, clone and the conversions from ebs_Object duplicate the lasting entries. The later
 * tests cover the detection reset, graph and class lookups, user data, the status listing and
 * painting.
 */
#include "Kernel/common/src/processing_modules/CommonDCR.h"

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Graphs/RawGraph.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteOutStream;
using kernel_testing::errorText;

// The prefix of general errors; a range error starts with ert_RangeError instead and is spelled
// out where it is expected.
const std::string kErr = "ert_Error ";

class CarrierTest : public ::testing::Test {
 protected:
  void SetUp() override { epi_init(); }

  static int32 intAt(const epi_CommonDCR& carrierA, uint32 idA) {
    return dynamic_cast<const ebs_IntObj&>(carrierA.object(idA)).valueE;
  }
  // A carrier holding an ebs_IntObj of value id under each id.
  static epi_CommonDCR withInts(std::initializer_list<uint32> idsA) {
    epi_CommonDCR carrier;
    for (uint32 id : idsA) {
      // The value equals the identifier, so a later check can tell from the number alone which
      // entry it has in hand.
      carrier.set(id, ebs_IntObj(static_cast<int32>(id)));
    }
    return carrier;
  }
  static std::vector<int32> ids(const epi_CommonDCR& carrierA) {
    // The list is sorted by identifier: entries set as 0xB005, 0xB001 are listed with 0xB001
    // first.
    const ebs_IntArr& keys = carrierA.entries().ids();
    return std::vector<int32>(keys.arrPtrE, keys.arrPtrE + keys.size());
  }
};

TEST_F(CarrierTest, DefaultCarrierIsEmptyAndNotReady) {
  const epi_CommonDCR carrier;
  EXPECT_EQ(carrier.statusE.wordE, 0x01000000u);
  EXPECT_FALSE(carrier.ready());
  EXPECT_FALSE(static_cast<bool>(carrier));
  // Some readers answer for a missing entry with a neutral value: -1 for the track and the class
  // confidence, 0 for counts and sizes. The others, listed in refusals, raise an error, so a
  // caller has to know which kind it is using.
  EXPECT_EQ(carrier.trackID(), -1);
  EXPECT_EQ(carrier.numberOfNodes(), 0);
  EXPECT_EQ(carrier.classConfidence(7), -1.0f);
  char buffer[4];
  EXPECT_EQ(carrier.getUserData(buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(carrier.entries().size(), 0);

  // Each pair holds a call and its error text without the prefix. The last one fails in the entry
  // set itself and therefore names ebs_ObjectSet: 45057 is 0xB001 in decimal.
  const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
      {[&] { carrier.imageID(); },
       "int32 epi_CommonDCR::imageID() const: no image id information found"},
      {[&] { carrier.imageNr(); },
       "int32 epi_CommonDCR::imageNr() const: no image info available"},
      {[&] { carrier.imageTag(); },
       "const ebs_String& epi_CommonDCR::imageTag() const: no image tag "
       "information availabe"},
      {[&] { carrier.confidence(); },
       "float epi_CommonDCR::confidence() const: no image info or confidence "
       "object available"},
      {[&] { carrier.acquisitionTime(); },
       "double epi_CommonDCR::acquisitionTime() const: no image info or "
       "acquisition time object available"},
      {[&] { carrier.boundingBox(); },
       "const ets_FloatRect& epi_CommonDCR::boundingBox() const: no bounding "
       "box available"},
      {[&] { carrier.nodePosition(0); },
       "ets_Float2DVec epi_CommonDCR::nodePosition( int32 indexA ) const: no "
       "nodes available"},
      {[&] { carrier.object(0xB001); },
       "const ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ) const: id "
       "'45057' is not contained"},
  };
  for (const auto& r : refusals) EXPECT_EQ(errorText(r.first), kErr + r.second);
}

TEST_F(CarrierTest, UnusedIdIsRefusedBySetButNotByInsert) {
  epi_CommonDCR carrier;
  EXPECT_EQ(errorText([&] { carrier.set(epi_UNUSED); }),
            kErr + "ebs_ObjectRef& epi_CommonDCR::set( uint32 dcrIdA ): "
                   "attempt to set drc id epi_UNUSED");
  EXPECT_EQ(errorText([&] {
              carrier.set(epi_UNUSED, ebs_classOf<ebs_INT_OBJ_ID>());
            }),
            kErr + "ebs_Object& epi_CommonDCR::set( uint32 dcrIDA, "
                   "ebs_ClassId pidA ): attempt to set drc id epi_UNUSED");
  // Both refusals come before a slot is made, so nothing is left behind.
  EXPECT_EQ(carrier.entries().size(), 0);
  // A local object that the carrier will only point to. It is declared after the carrier and so
  // destroyed before it, which is why the carrier has to be emptied by hand at the end.
  ebs_IntObj mine(5);
  carrier.insert(epi_UNUSED, ebs_ObjectPtr(mine));
  EXPECT_EQ(&carrier.object(epi_UNUSED), &mine);  // shared, not copied
  // insert does not replace: an identifier already in use is an error, here 45056, which is
  // 0xB000. set, in contrast, may be called again for the same identifier.
  EXPECT_EQ(errorText([&] { carrier.insert(epi_UNUSED, ebs_ObjectPtr(mine)); }),
            kErr + "int32 ebs_ObjectSet::addId( int32 idA ): id = 45056 is "
                   "already in use");
  carrier.free();  // the carrier lets go before mine goes
}

TEST_F(CarrierTest, CopiesAndAssignmentsShareTheEntrySet) {
  epi_CommonDCR first = withInts({0xB001, 0xB011});
  epi_CommonDCR second(first);
  epi_CommonDCR third;
  third = first;
  // Equal addresses prove that there is one set, not two equal ones. A removal or a new entry made
  // through one carrier is therefore seen by the others.
  EXPECT_EQ(&second.entries(), &first.entries());
  EXPECT_EQ(&third.entries(), &first.entries());
  second.remove(0xB001);
  EXPECT_FALSE(first.contains(0xB001));
  third.set(0xB012, ebs_FloatObj(0.5f));
  EXPECT_TRUE(first.contains(0xB012));
  // The status word is a value of its own.
  second.ready(true);
  EXPECT_FALSE(first.ready());
  // Assignment takes over the status word as it is at that moment; later changes to either word
  // stay separate.
  third = second;
  EXPECT_TRUE(third.ready());
  // Through the data-carrier assignment too, class-checked.
  epi_CommonDCR fourth;
  // The casts to the base class pick the assignment declared for ebs_DataCarrier, which still ends
  // in the carrier's own version, as the error text below shows.
  static_cast<ebs_DataCarrier&>(fourth) = static_cast<ebs_DataCarrier&>(first);
  EXPECT_EQ(&fourth.entries(), &first.entries());
  ebs_DataCarrier plain;
  EXPECT_EQ(errorText([&] {
              static_cast<ebs_DataCarrier&>(fourth) = plain;
            }),
            kErr + "ebs_DataCarrier& epi_CommonDCR::operator=( const "
                   "ebs_DataCarrier& dataCarrierA ): cannot convert class "
                   "'ebs_DataCarrier&' into 'epi_CommonDCR&'");
  // free ends the sharing for the carrier that calls it.
  fourth.ready(true);
  // An extra bit to show what free does to the status: it clears the ready flag in bit 31 but
  // keeps bit 24 and bit 3, which gives 0x01000008.
  fourth.statusE.setBit(3, true);
  fourth.free();
  EXPECT_EQ(fourth.statusE.wordE, 0x01000008u);
  EXPECT_EQ(fourth.entries().size(), 0);
  // free gives the carrier a set of its own instead of emptying the shared one, so the first
  // carrier keeps its entry.
  EXPECT_TRUE(first.contains(0xB011));
}

TEST_F(CarrierTest, CopyIsDeepSkipsTemporariesAndKeepsOwnEntries) {
  // 0xB200 is a lasting entry, while 0xB201 and 0xB220 are temporary; the value just below the
  // temporary ones tests the border.
  epi_CommonDCR source = withInts({0xB001, 0xB200, 0xB201, 0xB220});
  source.set(0xB100);  // a slot without an object
  source.ready(true);
  source.statusE.setBit(5, true);

  epi_CommonDCR target = withInts({0xB005, 0xB001});
  // Makes the target's value differ from the source's, so that the overwriting can be seen.
  dynamic_cast<ebs_IntObj&>(target.object(0xB001)).valueE = -1;
  const ebs_Object* kept = &target.object(0xB001);
  target.copy(source);
  EXPECT_EQ(target.statusE.wordE, source.statusE.wordE);
  // 0xB005 was the target's own and stays, 0xB200 is added, and the temporaries and the empty slot
  // 0xB100 are left out.
  EXPECT_EQ(ids(target), (std::vector<int32>{0xB001, 0xB005, 0xB200}));
  EXPECT_EQ(intAt(target, 0xB001), 0xB001);  // overwritten in place
  // The object is reused when the target already has the identifier, so references to it remain
  // usable after the copy.
  EXPECT_EQ(&target.object(0xB001), kept);
  EXPECT_NE(&target.object(0xB200), &source.object(0xB200));
  source.remove(0xB200);
  EXPECT_TRUE(target.contains(0xB200));

  // From a carrier it shares its set with, itself included: fresh copies of
  // the solid entries, the temporaries dropped.
  epi_CommonDCR self = withInts({0xB001, 0xB210});
  epi_CommonDCR sharer(self);
  const ebs_Object* before = &self.object(0xB001);
  // Source and target are the same set here, so the carrier moves to a new set. The sharer keeps
  // the old one with its temporary 0xB210.
  self.copy(self);
  EXPECT_EQ(ids(self), (std::vector<int32>{0xB001}));
  EXPECT_NE(&self.object(0xB001), before);
  EXPECT_EQ(intAt(self, 0xB001), 0xB001);
  EXPECT_NE(&self.entries(), &sharer.entries());
  EXPECT_EQ(ids(sharer), (std::vector<int32>{0xB001, 0xB210}));
  sharer.copy(self);
  // The two sets are separate by now, so this is an ordinary copy: 0xB210 is the sharer's own
  // entry and survives.
  EXPECT_EQ(ids(sharer), (std::vector<int32>{0xB001, 0xB210}));

  // The converting forms and clone copy deeply.
  const ebs_Object& asObject = source;
  epi_CommonDCR converted(asObject);
  epi_CommonDCR assigned;
  assigned = asObject;
  // The copies array below keeps a bare pointer into this clone, so the clone has to live until
  // the loop is done.
  ebs_ObjectPtr cloned = source.clone();
  const epi_CommonDCR* copies[] = {
      &converted, &assigned, dynamic_cast<const epi_CommonDCR*>(cloned.ptr())};
  for (const epi_CommonDCR* copy : copies) {
    ASSERT_NE(copy, nullptr);
    // 0xB200 was removed from the source above, so 0xB001 is the one lasting entry with an object
    // left to copy.
    EXPECT_EQ(ids(*copy), (std::vector<int32>{0xB001}));
    EXPECT_NE(&copy->object(0xB001), &source.object(0xB001));
    EXPECT_TRUE(copy->ready());
  }
  const ebs_IntObj other(3);
  EXPECT_EQ(errorText([&] { assigned = static_cast<const ebs_Object&>(other); }),
            kErr + "ebs_Object& epi_CommonDCR::operator=( const ebs_Object& "
                   "objectA ) : cannot convert class 'ebs_IntObj&' into "
                   "'epi_CommonDCR&'");
  EXPECT_EQ(errorText([&] { assigned.copy(other); }),
            kErr + "ebs_Object& epi_CommonDCR::copy( const ebs_Object& "
                   "objectA ): cannot copy object 'ebs_IntObj'");
}

TEST_F(CarrierTest, SetKeepsExactlyTheClassAsked) {
  epi_CommonDCR carrier;
  egp_SpatialGraph& graph = dynamic_cast<egp_SpatialGraph&>(
      carrier.set(0xB005, ebs_classOf<egp_SPATIAL_GRAPH_ID>()));
  // The node marks this object: a count of 1 later means it was handed back untouched, a count of
  // 0 that a new one was made.
  graph.addNode();
  // The same class: the stored object with its content.
  EXPECT_EQ(&carrier.set(0xB005, ebs_classOf<egp_SPATIAL_GRAPH_ID>()), &graph);
  EXPECT_EQ(carrier.numberOfNodes(), 1);
  // A base class of the stored one: a new default object of the base.
  ebs_Object& raw = carrier.set(0xB005, ebs_classOf<egp_RAW_GRAPH_ID>());
  EXPECT_EQ(raw.pid().idE, static_cast<uint32>(egp_RAW_GRAPH_ID));
  EXPECT_EQ(carrier.graph(0xB005).numberOfNodes(), 0);
  // set(id, object) stores a copy.
  ebs_FloatObj mine(2.5f);
  ebs_Object& stored = carrier.set(0xB012, mine);
  EXPECT_NE(&stored, &mine);
  // Changing the original shows that the stored object is independent: the confidence read back is
  // still 2.5.
  mine.valueE = 1;
  EXPECT_EQ(carrier.confidence(), 2.5f);
}

TEST_F(CarrierTest, TypedAccessorsCheckTheClass) {
  epi_CommonDCR carrier = withInts({0xB001});
  // The const reference selects the const accessor, whose error text carries its own signature.
  const epi_CommonDCR& view = carrier;
  EXPECT_EQ(errorText([&] { view.image(0xB001); }),
            kErr + "const eim_Image& epi_CommonDCR::image( uint32 dcrIDA ) "
                   "const: inproper object pid 'ebs_IntObj' does not match");
  EXPECT_EQ(errorText([&] { carrier.spatialGraph(0xB001); }),
            kErr + "egp_SpatialGraph& epi_CommonDCR::spatialGraph( uint32 "
                   "dcrIDA ): inproper object pid 'ebs_IntObj' does not match");
  // Nothing is stored under 0xB002, 45058 in decimal, so the lookup fails before a class can be
  // compared.
  EXPECT_EQ(errorText([&] { carrier.imageInfo(0xB002); }),
            kErr + "ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ): id "
                   "'45058' is not contained");
  // The same identifier is refilled with an image in place of the integer, after which image
  // accepts it.
  carrier.set(0xB001, ebs_classOf<eim_BYTE_IMAGE_ID>());
  EXPECT_EQ(view.image(0xB001).pid().idE, static_cast<uint32>(eim_BYTE_IMAGE_ID));
}

TEST_F(CarrierTest, MetadataWritersFillBothPlacesAndReadersFallBack) {
  epi_CommonDCR carrier;
  carrier.imageID(17);
  carrier.imageNr(4);
  carrier.imageTag("front door");
  carrier.confidence(0.75f);
  carrier.acquisitionTime(1234.5);
  const eim_ImageInfo& info = carrier.imageInfo(epi_MAIN_IMAGE_INFO);
  EXPECT_EQ(info.idE, 17);
  EXPECT_EQ(info.imageNrE, 4);
  EXPECT_TRUE(info.imageTagE == "front door");
  EXPECT_EQ(info.confidenceE, 0.75);
  EXPECT_EQ(info.acquisitionTimeE.seconds(), 1234.5);
  EXPECT_EQ(intAt(carrier, epi_IMAGE_ID), 17);
  // Five writers, five entries, but not one each: the image number lives only in the image info,
  // which takes all five values, and the other four have an entry of their own as well.
  EXPECT_EQ(ids(carrier), (std::vector<int32>{0xB003, 0xB00E, 0xB011, 0xB012,
                                              0xB013}));
  // Writing metadata does not make the carrier ready, unlike putUserData.
  EXPECT_FALSE(carrier.ready());

  // The dedicated entries win; without them the image info answers.
  dynamic_cast<eim_ImageInfo&>(carrier.object(epi_MAIN_IMAGE_INFO)).idE = 3;
  EXPECT_EQ(carrier.imageID(), 17);
  for (uint32 id : {epi_IMAGE_ID, epi_IMAGE_TAG, epi_CONFIDENCE,
                    epi_ACQUISITION_TIME}) {
    carrier.remove(id);
  }
  EXPECT_EQ(carrier.imageID(), 3);
  EXPECT_EQ(carrier.imageNr(), 4);
  EXPECT_TRUE(carrier.imageTag() == "front door");
  // 0.75 and 1234.5 are exact in binary, so plain equality holds even where a value passes between
  // float and double.
  EXPECT_EQ(carrier.confidence(), 0.75f);
  EXPECT_EQ(carrier.acquisitionTime(), 1234.5);

  // An info entry of another class is refused as imageInfo refuses it.
  carrier.set(epi_MAIN_IMAGE_INFO, ebs_IntObj(1));
  EXPECT_EQ(errorText([&] { carrier.imageNr(); }),
            kErr + "const eim_ImageInfo& epi_CommonDCR::imageInfo( uint32 "
                   "dcrIDA ) const: inproper object pid 'ebs_IntObj' does not "
                   "match");
}

TEST_F(CarrierTest, ReadersRefuseEntriesOfAnotherClass) {
  epi_CommonDCR carrier;
  const ebs_StringObj wrong("x");
  struct Case {
    uint32 id;
    std::function<void()> read;
    const char* signature;
  } cases[] = {
      {epi_TRACK_ID, [&] { carrier.trackID(); },
       "int32 epi_CommonDCR::trackID() const"},
      {epi_IMAGE_ID, [&] { carrier.imageID(); },
       "int32 epi_CommonDCR::imageID() const"},
      {epi_CONFIDENCE, [&] { carrier.confidence(); },
       "float epi_CommonDCR::confidence() const"},
      {epi_ACQUISITION_TIME, [&] { carrier.acquisitionTime(); },
       "double epi_CommonDCR::acquisitionTime() const"},
      {epi_TOOLKIT_BOUNDING_BOX, [&] { carrier.boundingBox(); },
       "const ets_FloatRect& epi_CommonDCR::boundingBox() const"},
      {epi_MAIN_SPATIAL_GRAPH, [&] { carrier.numberOfNodes(); },
       "int32 epi_CommonDCR::numberOfNodes() const"},
      {epi_MAIN_SPATIAL_GRAPH, [&] { carrier.nodePosition(0); },
       "ets_Float2DVec epi_CommonDCR::nodePosition( int32 indexA ) const"},
      {epi_USER_DATA,
       [&] {
         char b;
         carrier.getUserData(&b, 1);
       },
       "uint32 epi_CommonDCR::getUserData( void* bufferA, uint32 sizeA ) "
       "const"},
  };
  for (const Case& c : cases) {
    // Starts each round empty, so that the wrong entry is the only thing a reader can find and no
    // leftover can answer in its place.
    carrier.free();
    carrier.set(c.id, wrong);
    EXPECT_EQ(errorText(c.read), kErr + c.signature +
                                     ": inproper object pid 'ebs_StringObj' "
                                     "does not match");
  }
  carrier.free();
  // Done apart from the loop because the wrong object there is a string object; the tag needs an
  // integer to be refused.
  carrier.set(epi_IMAGE_TAG, ebs_IntObj(1));
  EXPECT_EQ(errorText([&] { carrier.imageTag(); }),
            kErr + "const ebs_String& epi_CommonDCR::imageTag() const: "
                   "inproper object pid 'ebs_IntObj' does not match");
  // A slot without an object counts as absent.
  carrier.free();
  carrier.set(epi_TRACK_ID);
  // The slot exists but is empty, and the reader gives the same -1 as without a slot instead of a
  // class error.
  EXPECT_EQ(carrier.trackID(), -1);
  carrier.set(epi_TRACK_ID, ebs_IntObj(9));
  EXPECT_EQ(carrier.trackID(), 9);
}

TEST_F(CarrierTest, DetectionResetDropsExactlyTheDetection) {
  epi_CommonDCR carrier;
  // Fills the whole run 0xB001 to 0xB01F, so that an entry dropped or kept by mistake shows up in
  // the list.
  for (int32 id = 0xB001; id <= 0xB01F; ++id) carrier.set(id, ebs_IntObj(id));
  for (int32 id : {0xB200, 0xB21F, 0xB220}) carrier.set(id, ebs_IntObj(id));
  carrier.ready(true);
  carrier.detectionReset();
  std::vector<int32> expected;
  for (int32 id = 0xB001; id <= 0xB014; ++id) {
    // Gone are 0xB005, 0xB010, 0xB015, 0xB016, 0xB018 to 0xB01F and 0xB21F, 13 of the 34 entries.
    // The toolkit box 0xB220 stays although the graph entry 0xB21F beside it goes.
    if (id != 0xB005 && id != 0xB010) expected.push_back(id);
  }
  expected.insert(expected.end(), {0xB017, 0xB200, 0xB220});
  EXPECT_EQ(ids(carrier), expected);
  // The reset touches entries only; the ready flag has to be cleared separately if that is wanted.
  EXPECT_TRUE(carrier.ready());
}

TEST_F(CarrierTest, NodePositionsAndClassConfidences) {
  epi_CommonDCR carrier;
  egp_SpatialGraph& graph = dynamic_cast<egp_SpatialGraph&>(
      carrier.set(epi_MAIN_SPATIAL_GRAPH, ebs_classOf<egp_SPATIAL_GRAPH_ID>()));
  for (int32 i = 0; i < 3; ++i) {
    graph.addNode();
    // Node 2 gets (2.5, 20, 7). The third coordinate is there to be dropped, as nodePosition
    // returns two.
    graph.position(i, ets_Float3DVec(i + 0.5f, 10.0f * i, 7));
  }
  EXPECT_EQ(carrier.numberOfNodes(), 3);
  const ets_Float2DVec p = carrier.nodePosition(2);
  EXPECT_EQ(p.xE, 2.5f);
  EXPECT_EQ(p.yE, 20.0f);
  // The nearest wrong index on either side of the valid range 0 to 2.
  for (int32 bad : {-1, 3}) {
    EXPECT_EQ(errorText([&] { carrier.nodePosition(bad); }),
              "ert_RangeError ets_Float2DVec epi_CommonDCR::nodePosition( "
              "int32 indexA ) const: indexA = " +
                  std::to_string(bad) + " is out of range [0,2]");
  }

  const std::string signature =
      "float epi_CommonDCR::classConfidence( epi_ObjectClassId classTypeA )";
  carrier.set(epi_CLASS_INFO, ebs_IntObj(1));
  EXPECT_EQ(errorText([&] { carrier.classConfidence(1); }),
            kErr + signature +
                ":\nThe associated object to epi_CLASS_INFO is 'ebs_IntObj' "
                "but must be ebs_ObjectSet");
  // The integer stored before is of another class, so this call replaces it with an empty set.
  ebs_ObjectSet& classes = dynamic_cast<ebs_ObjectSet&>(
      carrier.set(epi_CLASS_INFO, ebs_classOf<ebs_OBJECT_SET_ID>()));
  // The inner set is keyed by the class number itself. Class 4 has a proper confidence, class 5 an
  // object of the wrong kind, and class 6 is missing, which gives -1 rather than an error.
  classes.set(4, ebs_FloatObj(0.25f));
  classes.set(5, ebs_IntObj(1));
  EXPECT_EQ(carrier.classConfidence(4), 0.25f);
  EXPECT_EQ(carrier.classConfidence(6), -1.0f);
  EXPECT_EQ(errorText([&] { carrier.classConfidence(5); }),
            kErr + signature +
                ":\nInvalid object 'ebs_IntObj' attached to requested class "
                "type");
}

TEST_F(CarrierTest, UserDataAndStatusListing) {
  epi_CommonDCR carrier;
  const char data[] = "abcdef";
  carrier.putUserData(data, 6);
  // Storing user data also sets the ready flag, with no call to ready needed.
  EXPECT_TRUE(carrier.ready());
  char buffer[8] = {};
  // The result is the smaller of the buffer size and the stored size. Only 4 of 6 bytes fit here,
  // and the zeroed buffer ends the string behind them.
  EXPECT_EQ(carrier.getUserData(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer), "abcd");
  EXPECT_EQ(carrier.getUserData(buffer, 8), 6u);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  carrier.putUserData(data, 2);
  // A second put replaces the data instead of adding to it, so 2 bytes come back and not 8.
  EXPECT_EQ(carrier.getUserData(buffer, 8), 2u);

  epi_CommonDCR listed;
  // Set in descending order on purpose: the listing must still put 45057 (0xB001) before 45073
  // (0xB011).
  listed.set(epi_IMAGE_ID, ebs_IntObj(3));
  listed.set(epi_MAIN_BYTE_IMAGE, ebs_classOf<eim_BYTE_IMAGE_ID>());
  ByteOutStream out(esm_IO_ASCII);
  epi_status(listed, out);
  EXPECT_EQ(out.bytes(), "45057 eim_ByteImage\n45073 ebs_IntObj\n");
}

TEST_F(CarrierTest, PaintDrawsTheImageThenTheBoundingBox) {
  epi_CommonDCR carrier;
  eim_ByteImage& image = dynamic_cast<eim_ByteImage&>(
      carrier.set(epi_MAIN_BYTE_IMAGE, ebs_classOf<eim_BYTE_IMAGE_ID>()));
  image.size(8, 4);
  // Creates the image info entry as a side effect. The next line needs it, because imageInfo
  // raises an error for a missing entry.
  carrier.imageID(1);
  carrier.imageInfo(epi_MAIN_IMAGE_INFO).boundingBoxE.init(2, 1, 6, 3);
  kernel_testing::RecordingGraphics graphics;
  carrier.paint(graphics, 10, 20);
  ASSERT_EQ(graphics.calls.size(), 2u);
  // Only the start of the call is compared, the position and size; whatever follows is left open.
  EXPECT_EQ(graphics.calls[0].rfind("blit 10 20 8 4", 0), 0u) << graphics.calls[0];
  // The box is shifted by the paint position: corner (2, 1) plus (10, 20) gives (12, 21), and its
  // size is 6 - 2 by 3 - 1.
  EXPECT_EQ(graphics.calls[1], "rect 12 21 4 2");
  graphics.calls.clear();
  // Painting the 8 x 4 image into 16 x 8 doubles both directions, so the box must scale along with
  // it: corner (4, 2), size 8 x 4.
  carrier.paint(graphics, 0, 0, 16, 8);
  ASSERT_EQ(graphics.calls.size(), 2u);
  EXPECT_EQ(graphics.calls[1], "rect 4 2 8 4");
}

}  // namespace
