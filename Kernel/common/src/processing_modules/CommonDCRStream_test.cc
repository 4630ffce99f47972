/*
 * Checks how a carrier survives being written and read back, as ASCII or binary streams and as a
 * self-describing memory block. The fixture's sample carrier is the common input: the stream tests
 * pass it through text and readText, the block tests through writeToMem and readFromMem, and both
 * compare the identifiers and the status word that come back. The block helpers read and patch the
 * three header words, so that a test can damage one part at a time. Refused input must leave the
 * target as it was.
 */
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

// First line of the errors expected from readFromMem; the reason follows on a line of its own.
const std::string kReadFromMem =
    "ert_Error int32 epi_CommonDCR::readFromMem( const void* memPtrA, int32 "
    "memSizeInBytesA ):\n";

class CarrierStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { epi_init(); }

  static int32 intAt(const epi_CommonDCR& carrierA, uint32 idA) {
    return dynamic_cast<const ebs_IntObj&>(carrierA.object(idA)).valueE;
  }
  static std::vector<int32> ids(const epi_CommonDCR& carrierA) {
    // The keys come back in ascending order, whatever the order of the set calls, so the tests can
    // compare whole lists.
    const ebs_IntArr& keys = carrierA.entries().ids();
    return std::vector<int32>(keys.arrPtrE, keys.arrPtrE + keys.size());
  }
  // A ready carrier with an image, an id and two temporary entries.
  static epi_CommonDCR sample() {
    epi_CommonDCR carrier;
    eim_ByteImage image(3, 2, false);
    for (int32 i = 0; i < 6; ++i) image.pixels()[i] = static_cast<uint8>(i);
    carrier.set(epi_MAIN_BYTE_IMAGE, image);
    carrier.set(epi_IMAGE_ID, ebs_IntObj(17));
    // This entry is stored as 0xB220. Like 0xB201 below it is temporary: visible in the live
    // carrier, but absent from what is written.
    carrier.set(epi_TOOLKIT_BOUNDING_BOX, ets_FloatRect(1, 2, 3, 4));
    carrier.set(0xB201, ebs_IntObj(5));
    carrier.ready(true);
    return carrier;
  }
  static std::vector<uint8> block(const epi_CommonDCR& carrierA) {
    std::vector<uint8> bytes(carrierA.writeToMemSize());
    // EXPECT rather than ASSERT, because an ASSERT can only stand in a function that returns void.
    EXPECT_EQ(carrierA.writeToMem(bytes.data(), static_cast<int32>(bytes.size())),
              static_cast<int32>(bytes.size()));
    return bytes;
  }
  static uint32 word(const std::vector<uint8>& bytesA, int offsetA) {
    uint32 value = 0;
    // Copying the bytes avoids a misaligned read. The value is taken in the byte order of the
    // machine.
    std::memcpy(&value, bytesA.data() + offsetA, 4);
    return value;
  }
  static void putWord(std::vector<uint8>& bytesA, int offsetA, uint32 valueA) {
    std::memcpy(bytesA.data() + offsetA, &valueA, 4);
  }
  // The header's byte sum made to fit the body again.
  static void reseal(std::vector<uint8>& bytesA) {
    uint32 sum = 0;
    // The sum starts behind the 12 header bytes and ends at the total in word 0, so a changed
    // total has to be stored before this is called.
    for (size_t i = 12; i < word(bytesA, 0); ++i) sum += bytesA[i];
    putWord(bytesA, 8, sum);
  }
};

TEST_F(CarrierStreamTest, TextFormLeavesTemporaryEntriesOut) {
  EXPECT_EQ(text(epi_CommonDCR()),
            "epi_CommonDCR status = 0X1000000\nebs_ObjectSet end_of_list\n");

  const epi_CommonDCR carrier = sample();
  const std::string written = text(carrier);
  // With a start position of 0, rfind looks for the prefix at the very beginning only, so a result
  // of 0 means "starts with".
  EXPECT_EQ(written.rfind("epi_CommonDCR status = 0X81000000\nebs_ObjectSet "
                          "id = 45057\nebs_ObjectRef to eim_ByteImage",
                          0),
            0u);
  EXPECT_EQ(ids(carrier), (std::vector<int32>{0xB001, 0xB011, 0xB201, 0xB220}));

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY, esm_IO_BINARY2}) {
    epi_CommonDCR back = readText<epi_CommonDCR>(text(carrier, kind), kind);
    // Bit 31 is the ready flag and bit 24 the flag of the current form; a fresh carrier has only
    // bit 24, hence 0x01000000.
    EXPECT_EQ(back.statusE.wordE, 0x81000000u) << kind;
    EXPECT_EQ(ids(back), (std::vector<int32>{0xB001, 0xB011})) << kind;
    EXPECT_EQ(intAt(back, epi_IMAGE_ID), 17);
    EXPECT_TRUE(back.object(epi_MAIN_BYTE_IMAGE) ==
                carrier.object(epi_MAIN_BYTE_IMAGE));
  }
}

TEST_F(CarrierStreamTest, OldFormsGainTheToolkitEntriesAndTheCurrentFlag) {
  epi_CommonDCR old;
  egp_SpatialGraph& graph = dynamic_cast<egp_SpatialGraph&>(
      old.set(epi_MAIN_SPATIAL_GRAPH, ebs_classOf<egp_SPATIAL_GRAPH_ID>()));
  // The nodes lie at (10, 5) and (30, 35), so the bounding box derived on reading must run exactly
  // from the one to the other.
  for (int32 i = 0; i < 2; ++i) {
    graph.addNode();
    graph.position(i, ets_Float3DVec(10.0f + 20 * i, 5.0f + 30 * i, 1));
  }
  eim_ImageInfo& info = dynamic_cast<eim_ImageInfo&>(
      old.set(epi_MAIN_IMAGE_INFO, ebs_classOf<eim_IMAGE_INFO_ID>()));
  info.idE = 3;
  info.imageTagE = "left";
  old.set(epi_IMAGE_ID, ebs_IntObj(9));
  // A carrier that lost bit 24 is written without it and read as old.
  old.statusE.wordE = 0x80000000;

  // Four entries were never all set by hand: the tag is taken from the info, while the toolkit
  // graph 0xB21F and the box 0xB220 are derived from the main graph.
  epi_CommonDCR read = readText<epi_CommonDCR>(text(old));
  EXPECT_EQ(read.statusE.wordE, 0x81000000u);
  EXPECT_EQ(ids(read), (std::vector<int32>{0xB003, 0xB005, 0xB00E, 0xB011,
                                           0xB21F, 0xB220}));
  EXPECT_EQ(read.spatialGraph(epi_TOOLKIT_GRAPH).numberOfNodes(), 2);
  const ets_FloatRect& box = read.boundingBox();
  EXPECT_EQ(box.vecMinE.xE, 10.0f);
  EXPECT_EQ(box.vecMinE.yE, 5.0f);
  EXPECT_EQ(box.vecMaxE.xE, 30.0f);
  EXPECT_EQ(box.vecMaxE.yE, 35.0f);
  // The id entry wins over the info; the info's tag fills the tag entry.
  EXPECT_EQ(read.imageInfo(epi_MAIN_IMAGE_INFO).idE, 9);
  EXPECT_EQ(read.imageTag(), ebs_String("left"));

  // Binary old forms carry the old numbering: the carrier's header with a
  // status of 0, then a set keyed by old identifiers.
  epi_CommonDCR header;
  header.statusE.wordE = 0;
  const std::string head = text(header, esm_IO_BINARY);
  ebs_ObjectSet numbered;
  // Measured while the set is still empty. The header text ends with an empty set of this length,
  // which is cut off below so that the filled set can take its place.
  const size_t emptySet = text(numbered, esm_IO_BINARY).size();
  numbered.set(epi_OLD_MAIN_BYTE_IMAGE, eim_ByteImage(1, 1, false));
  numbered.set(epi_OLD_USER1, ebs_IntObj(8));
  epi_CommonDCR converted = readText<epi_CommonDCR>(
      head.substr(0, head.size() - emptySet) + text(numbered, esm_IO_BINARY),
      esm_IO_BINARY);
  EXPECT_EQ(ids(converted), (std::vector<int32>{epi_MAIN_BYTE_IMAGE, epi_USER1}));
  // Bit 24 is added on conversion, while the ready flag stays off as in the header. There is no
  // graph here, so no toolkit entries appear either.
  EXPECT_EQ(converted.statusE.wordE, 0x01000000u);
}

TEST_F(CarrierStreamTest, ReadingReplacesTheSharedEntriesOnlyOnSuccess) {
  epi_CommonDCR target = sample();
  const epi_CommonDCR sharer(target);
  epi_CommonDCR source;
  source.set(epi_USER2, ebs_IntObj(2));
  kernel_testing::ByteInStream good(text(source));
  target.read(good);
  // The new entries go into the set both carriers hold, so the sharer sees them too and its former
  // entries are gone.
  EXPECT_EQ(ids(sharer), (std::vector<int32>{epi_USER2}));
  // The status word is read along with the entries: the source was never made ready, so the target
  // loses its flag.
  EXPECT_FALSE(target.ready());

  // A stream that breaks off inside the set leaves the carrier alone.
  target = sample();
  const std::string whole = text(sample());
  kernel_testing::ByteInStream cut(whole.substr(0, whole.size() - 20));
  EXPECT_NE(errorText([&] { target.read(cut); }), "no error");
  // The temporary entries are still there as well, which shows that the old set was neither
  // emptied nor partly replaced before the failure.
  EXPECT_EQ(ids(target), (std::vector<int32>{0xB001, 0xB011, 0xB201, 0xB220}));
  EXPECT_TRUE(target.ready());
}

TEST_F(CarrierStreamTest, MemoryBlocksCarryAHeaderAndTheBinaryBody) {
  const epi_CommonDCR carrier = sample();
  const std::vector<uint8> bytes = block(carrier);
  const int32 total = static_cast<int32>(bytes.size());
  EXPECT_EQ(word(bytes, 0), static_cast<uint32>(total));
  EXPECT_EQ(word(bytes, 4), 0xCDC0CDC1u);
  uint32 sum = 0;
  for (int32 i = 12; i < total; ++i) sum += bytes[i];
  EXPECT_EQ(word(bytes, 8), sum);
  EXPECT_EQ(std::vector<uint8>(bytes.begin() + 12, bytes.begin() + 18),
            (std::vector<uint8>{0x00, 0x04, 0x02, 0xB0, 0x00, 0x00}));

  // One byte short is the tightest refusal. The 0xEE filling shows that the size is checked before
  // the first byte is written.
  std::vector<uint8> small(total - 1, 0xEE);
  EXPECT_EQ(errorText([&] { carrier.writeToMem(small.data(), total - 1); }),
            "ert_Error int32 epi_CommonDCR::writeToMem( void* memPtrA, int32 "
            "memSizeInBytesA ) const:\nInsufficient memory allocated "
            "(memSizeInBytesA = " +
                std::to_string(total - 1) + "); required is at least " +
                std::to_string(total) + " bytes\n");
  EXPECT_EQ(small, std::vector<uint8>(total - 1, 0xEE));

  // A larger buffer reads; the block's own total comes back; temporary
  // entries stay behind.
  std::vector<uint8> larger(bytes);
  larger.resize(bytes.size() + 50, 0x7F);
  epi_CommonDCR back;
  // The buffer may be longer than the block: the 50 extra bytes are outside the total in word 0
  // and so do not count in the byte sum.
  EXPECT_EQ(back.readFromMem(larger.data(), total + 50), total);
  EXPECT_EQ(back.statusE.wordE, 0x81000000u);
  EXPECT_EQ(ids(back), (std::vector<int32>{0xB001, 0xB011}));
}

TEST_F(CarrierStreamTest, CorruptBlocksAreRefusedInOrderAndChangeNothing) {
  const std::vector<uint8> good = block(sample());
  const int32 total = static_cast<int32>(good.size());
  std::vector<uint8> body = good, identifier = good, size = good;
  // Flipping the lowest bit changes the byte sum by exactly one, so the stored sum can no longer
  // fit.
  body[total - 1] ^= 1;
  identifier[total - 1] ^= 1;
  putWord(identifier, 4, 0xCDC0CDC2);
  // The faults pile up: this block has a wrong total, a wrong identifier and a wrong sum. The
  // message each block gives therefore proves the order of the checks: size, then identifier, then
  // sum.
  size = identifier;
  putWord(size, 0, total + 1);
  // A total that ends inside the body: the sum fits, the carrier does not.
  std::vector<uint8> cut = good;
  putWord(cut, 0, total - 4);
  reseal(cut);
  std::vector<uint8> tiny = good;
  // A total of 11 would end inside the 12-byte header.
  putWord(tiny, 0, 11);

  // The bytes are only pointed to, so the vectors above must outlive the cases. An empty message
  // means that some error is expected, whatever its wording.
  struct Case {
    const std::vector<uint8>* bytes;
    int32 size;
    std::string message;
  };
  const std::vector<Case> cases = {
      {&body, total, kReadFromMem + "Checksum incorrect. Input data is corrupt.\n"},
      {&identifier, total,
       kReadFromMem + "Identifier mismatch. Input data is corrupt.\n"},
      {&size, total,
       kReadFromMem + "Memory size mismatch (size of data block = " +
           std::to_string(total + 1) + ") data might be corrupt\n"},
      {&tiny, total,
       kReadFromMem +
           "Memory size mismatch (size of data block = 11) data might be "
           "corrupt\n"},
      {&good, 11,
       kReadFromMem + "Memory size 11 is below the 12 bytes of the block "
                      "header\n"},
      {&cut, total, ""},
  };
  for (const Case& c : cases) {
    // A new carrier for each case, so that damage done by one block cannot show up under another.
    epi_CommonDCR carrier;
    carrier.set(epi_USER3, ebs_IntObj(3));
    const std::string error =
        errorText([&] { carrier.readFromMem(c.bytes->data(), c.size); });
    if (c.message.empty()) {
      EXPECT_NE(error, "no error");
    } else {
      EXPECT_EQ(error, c.message);
    }
    // For the shortened block this matters most: its header passes the checks, and the error comes
    // only while the body is being read.
    EXPECT_EQ(ids(carrier), (std::vector<int32>{epi_USER3}));
    EXPECT_EQ(carrier.statusE.wordE, 0x01000000u);
  }
}

}  // namespace
