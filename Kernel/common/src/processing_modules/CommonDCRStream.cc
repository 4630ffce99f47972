// The carrier's stored forms (text and binary object streams, the old form
// with its renumbered identifiers) and the self-checking memory block.
#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Functions.h"

namespace {

const uint32 kCurrentFormBit = 0x01000000;
const uint32 kBlockId = 0xCDC0CDC1;
const int32 kHeaderSize = 12;

const char kWriteToMem[] =
    "int32 epi_CommonDCR::writeToMem( void* memPtrA, int32 memSizeInBytesA ) "
    "const";
const char kReadFromMem[] =
    "int32 epi_CommonDCR::readFromMem( const void* memPtrA, int32 "
    "memSizeInBytesA )";

// The sum of the bytes as unsigned values, modulo 2^32. Eight bytes at a
// time: the even and the odd bytes of a word are added into four 16-bit
// lanes, which 128 words cannot overflow (128 * 2 * 255 < 65536); with
// SSE2 sixteen at a time first.
uint32 byteSum(const uint8* bytesA, int64 countA) {
  const uint64 kEvenBytes = 0x00FF00FF00FF00FFull;
  uint32 sum = 0;
  int64 i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, summed in 64-bit lanes.
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = zero;
  for (; countA - i >= 16; i += 16) {
    lanes = _mm_add_epi64(lanes, _mm_sad_epu8(_mm_loadu_si128(
                                     reinterpret_cast<const __m128i*>(bytesA + i)),
                                 zero));
  }
  sum += static_cast<uint32>(_mm_cvtsi128_si64(lanes) +
                             _mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#endif
  while (countA - i >= 8) {
    const int64 words = std::min<int64>((countA - i) / 8, 128);
    uint64 lanes = 0;
    for (int64 k = 0; k < words; ++k, i += 8) {
      uint64 word;
      std::memcpy(&word, bytesA + i, sizeof(word));
      lanes += (word & kEvenBytes) + ((word >> 8) & kEvenBytes);
    }
    sum += static_cast<uint32>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) +
                               ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
  }
  for (; i < countA; ++i) sum += bytesA[i];
  return sum;
}

// The carrier's stored form in a binary stream of kind 4, the memory
// block's body.
void writeBody(const epi_CommonDCR& carrierA, esm_OutMemStream& outA) {
  outA.open(esm_IO_BINARY2);
  carrierA.write(outA);
}

int32 blockTotal(int64 bodySizeA) {
  if (bodySizeA > std::numeric_limits<int32>::max() - kHeaderSize) {
    throw ert_Error(
        "int32 epi_CommonDCR::writeToMemSize() const: the carrier takes %lli "
        "bytes, more than a memory block can hold",
        static_cast<long long>(bodySizeA));
  }
  return static_cast<int32>(bodySizeA) + kHeaderSize;
}

}  // namespace

esm_OutStream& epi_CommonDCR::write(esm_OutStream& outA) const {
  ebs_DataCarrier::write(outA);
  // A second set over the same objects, so the carrier keeps its temporary
  // entries while the stored form leaves them out.
  ebs_ObjectSet solid;
  solid.reference(*entriesE);
  epi_removeTempObjects(solid);
  return solid.write(outA);
}

esm_InStream& epi_CommonDCR::read(esm_InStream& inA) {
  readChecked(inA);
  if (inA.text()) inA.check("status =");
  ebs_BitField status;
  status.read(inA);
  epi_CommonDCR staged;
  readStaged(inA, status.wordE, staged);
  commit(staged);
  return inA;
}

esm_InStream& epi_CommonDCR::readOldFormat(esm_InStream& inA) {
  epi_CommonDCR staged;
  staged.statusE = statusE;
  readOldStaged(inA, staged);
  commit(staged);
  return inA;
}

void epi_CommonDCR::readStaged(esm_InStream& inA, uint32 statusA,
                               epi_CommonDCR& stagedA) const {
  stagedA.statusE.wordE = statusA;
  if ((statusA & kCurrentFormBit) == 0) {
    readOldStaged(inA, stagedA);
    return;
  }
  stagedA.entriesE->read(inA);
}

void epi_CommonDCR::readOldStaged(esm_InStream& inA, epi_CommonDCR& stagedA) {
  ebs_ObjectSet& set = *stagedA.entriesE;
  set.read(inA);
  // Text streams carry the keys by value as they stand; only binary old
  // forms hold the old numbering.
  if (!inA.text()) epi_convertIdArr(set);
  stagedA.statusE.wordE |= kCurrentFormBit;
  if (stagedA.contains(epi_MAIN_IMAGE_INFO)) {
    // Image info, image id and tag entries made to agree, the dedicated
    // entries winning over the info.
    stagedA.imageID(stagedA.imageID());
    stagedA.imageNr(stagedA.imageNr());
    stagedA.imageTag(ebs_String(stagedA.imageTag()));
  }
  if (stagedA.contains(epi_MAIN_SPATIAL_GRAPH)) {
    const egp_SpatialGraph& graph = stagedA.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    const ets_FloatRect box = graph.boundingBoxXY(ebs_BitField(0xFFFFFFFF));
    stagedA.set(epi_TOOLKIT_GRAPH, graph);
    stagedA.set(epi_TOOLKIT_BOUNDING_BOX, box);
  }
}

void epi_CommonDCR::commit(const epi_CommonDCR& stagedA) {
  statusE = stagedA.statusE;
  entriesE->reference(*stagedA.entriesE);
}

// ---- Memory block

int32 epi_CommonDCR::writeToMemSize() const {
  esm_OutMemStream body;
  writeBody(*this, body);
  return blockTotal(body.size());
}

int32 epi_CommonDCR::writeToMem(void* memA, int32 sizeA) const {
  esm_OutMemStream body;
  writeBody(*this, body);
  const int32 total = blockTotal(body.size());
  if (total > sizeA) {
    throw ert_Error(
        "%s:\nInsufficient memory allocated (memSizeInBytesA = %i); required "
        "is at least %i bytes\n",
        kWriteToMem, sizeA, total);
  }
  if (memA == nullptr) throw ert_Error("%s:\nmemPtrA == NULL", kWriteToMem);
  // The body goes straight from the stream's blocks to its place, and is
  // summed there.
  uint8* out = static_cast<uint8*>(memA);
  body.getData(out + kHeaderSize, body.size());
  const uint32 header[3] = {static_cast<uint32>(total), kBlockId,
                            byteSum(out + kHeaderSize, body.size())};
  std::memcpy(out, header, sizeof(header));
  return total;
}

int32 epi_CommonDCR::readFromMem(const void* memA, int32 sizeA) {
  if (memA == nullptr) throw ert_Error("%s:\nmemPtrA == NULL", kReadFromMem);
  if (sizeA < kHeaderSize) {
    throw ert_Error(
        "%s:\nMemory size %i is below the %i bytes of the block header\n",
        kReadFromMem, sizeA, kHeaderSize);
  }
  const uint8* bytes = static_cast<const uint8*>(memA);
  int32 total = 0;
  uint32 header[2] = {0, 0};
  std::memcpy(&total, bytes, sizeof(total));
  std::memcpy(header, bytes + 4, sizeof(header));
  // A total below the header's own size is as corrupt as one beyond the
  // memory.
  if (total > sizeA || total < kHeaderSize) {
    throw ert_Error(
        "%s:\nMemory size mismatch (size of data block = %i) data might be "
        "corrupt\n",
        kReadFromMem, total);
  }
  if (header[0] != kBlockId) {
    throw ert_Error("%s:\nIdentifier mismatch. Input data is corrupt.\n",
                    kReadFromMem);
  }
  if (byteSum(bytes + kHeaderSize, total - kHeaderSize) != header[1]) {
    throw ert_Error("%s:\nChecksum incorrect. Input data is corrupt.\n",
                    kReadFromMem);
  }
  // The body must end within the block's own total: the stream ends there.
  esm_InMemStream in(bytes + kHeaderSize, total - kHeaderSize, esm_IO_BINARY2);
  read(in);
  return total;
}
