/*
 * Turns grey and two-channel images into byte streams and back, one 8x8 block at a time. Encoding
 * goes through rawEncode, walkBlocks and encodeBlock and then Huffman-codes the result; decoding
 * undoes the Huffman stage and walks the blocks again with decodeBlock. Both directions must
 * derive identical predictors and shifts in walkBlocks, because neither is stored in the stream.
 * prepareTables has to run before a walk, since the block coders read the step tables it fills.
 * Those tables and the plane and byte buffers are mutable members that later calls overwrite, so
 * even const calls on one object must not overlap.
 */
#include "Kernel/common/src/PreImage/Jpv.h"

#include <cstring>
#include <string>

#include "Kernel/common/src/PreImage/ByteCoders.h"
#include "Kernel/common/src/PreImage/Dct.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Zigzag position -> coefficient index 8u + v.
const uint8 kZigzagG[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18,
                            11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20,
                            13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43,
                            36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45,
                            38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Rebuilt coefficients are held within +-2^21, where the inverse transform
// cannot overflow; a coded stream reaches at most a few times 2^15, so only
// forged streams are clipped.
const int64 kCoefLimit = int64(1) << 21;

int32 clampCoef(int64 valueA) {
  if (valueA > kCoefLimit) return static_cast<int32>(kCoefLimit);
  if (valueA < -kCoefLimit) return static_cast<int32>(-kCoefLimit);
  return static_cast<int32>(valueA);
}

// The mean coefficient as the decoder rebuilds it from the stored value.
int32 rebuiltMean(int32 predictorA, int32 stepA, int32 storedA) {
  // A stored 0x8080 means no correction. With predictor 100, step 50 and stored 0x8083 the mean
  // becomes 100 + 50 * 3 = 250. The product needs 64 bits because a step may be close to 2^31.
  return clampCoef(int64(predictorA) + int64(stepA) * (storedA - 0x8080));
}

std::string signature(const ebs_Object& codecA, const char* restA) {
  return std::string(codecA.pid().nameE) + "::" + restA;
}

// Blocks along a side of sideA >= 0 pixels (no overflow near 2^31).
int32 blocksOf(int32 sideA) {
  return static_cast<int32>((int64(sideA) + 7) / 8);
}

// Calls blockA(predictor, shift, bx, by) for the blocks of a w x h image in
// raster order. Each block's mean is predicted from the means blockA
// returned for its left and upper neighbours (0 at the edges), and blocks
// whose centre lies outside the ellipse take the extra shift.
template <class F>
void walkBlocks(int32 widthA, int32 heightA, const vpi_JpvParamBase& paramA,
                F blockA) {
  const int32 bw = blocksOf(widthA), bh = blocksOf(heightA);
  // An image without rows or columns has no blocks, however large its other
  // side.
  if (bw == 0 || bh == 0) return;
  vpi_JpvEllipse ellipse(widthA, heightA, paramA.radiusE);
  std::vector<int32> above(size_t(bw), 0);
  for (int32 by = 0; by < bh; ++by) {
    // compare reads the bound set here, so the row must be selected before the columns are
    // visited. In an image 16 pixels high the block centres 4 and 12 give doubled offsets of -8
    // and 8.
    ellipse.row(2 * (8 * int64(by) + 4) - heightA);
    int32 left = 0;
    for (int32 bx = 0; bx < bw; ++bx) {
      // At this point above[bx] still holds the mean from the previous block row. The average
      // rounds a half upwards: in the top row, where above is 0, a left mean of 101 predicts (101
      // + 0 + 1) >> 1 = 51.
      const int32 predictor = int32((int64(left) + above[bx] + 1) >> 1);
      const bool outside =
          ellipse.compare(2 * (8 * int64(bx) + 4) - widthA) > 0;
      const int32 shift = outside ? paramA.outDownExpE : 0;
      // blockA must return the mean rebuilt from the stored value, not the exact one. Otherwise
      // the encoder would predict from numbers the decoder never has, and the error would spread
      // from block to block.
      left = above[bx] = blockA(predictor, shift, bx, by);
    }
  }
}

void putInt32(uint8* pA, int32 valueA) {
  // The bytes are stored lowest first on any machine, and getInt32 must keep the same order.
  const uint32 v = static_cast<uint32>(valueA);
  for (int32 i = 0; i < 4; ++i) pA[i] = static_cast<uint8>(v >> (8 * i));
}

int32 getInt32(const uint8* pA) {
  return static_cast<int32>(uint32(pA[0]) | uint32(pA[1]) << 8 |
                            uint32(pA[2]) << 16 | uint32(pA[3]) << 24);
}

// The block calls from outside: a shift the steps can take and a block
// inside a non-empty image.
void checkBlock(int32 shiftA, int32 blockXA, int32 blockYA, int32 widthA,
                int32 heightA, const char* callerA) {
  if (shiftA < 0 || shiftA > vpi_JpvParamBase::kMaxOutDownExp) {
    throw ert_Error("%s:\nshift %i outside 0..%i", callerA, shiftA,
                    vpi_JpvParamBase::kMaxOutDownExp);
  }
  // A width of 20 admits block columns 0 to 2, since 8 * 2 = 16 lies inside and 8 * 3 = 24 does
  // not. The 64-bit product keeps a huge index from wrapping back into range.
  if (widthA <= 0 || heightA <= 0 || blockXA < 0 || blockYA < 0 ||
      8 * int64(blockXA) >= widthA || 8 * int64(blockYA) >= heightA) {
    throw ert_Error("%s:\nblock (%i, %i) outside the %i x %i image", callerA,
                    blockXA, blockYA, widthA, heightA);
  }
}

// The most bytes one coded block takes.
const int32 kMaxBlockBytes = 2 + 64 + 64;

}  // namespace

void vpi_JpvBase::prepareTables(const char* callerA) const {
  // The check comes first because makeShiftTables relies on a shift within 0..30. That method also
  // reads tblE and invTblE, so both must be filled before it is called.
  paramBase().check(callerA);
  paramBase().createTbl(tblE);
  paramBase().createInvTbl(invTblE);
  makeShiftTables(0, fineE);
  makeShiftTables(paramBase().outDownExpE, coarseE);
}

void vpi_JpvBase::makeShiftTables(int32 shiftA, ShiftTables& tablesA) const {
  // Adding half the divisor rounds the shifted inverse to nearest. For step 17 the inverse is
  // 3855, which shift 1 turns into (3855 + 1) >> 1 = 1928, against a step of 34. A large shift can
  // bring the inverse down to 0, and the coefficient is then coded as zero whatever its size.
  const int64 bias = shiftA > 0 ? int64(1) << (shiftA - 1) : 0;
  // The mean keeps its step at any shift, so it is coded equally finely inside and outside the
  // ellipse.
  tablesA.inverseE[0] = invTblE[0];
  tablesA.stepE[0] = tblE[0];
  for (int32 j = 1; j < 64; ++j) {
    const int32 i = kZigzagG[j];
    tablesA.inverseE[j] =
        static_cast<int32>((int64(invTblE[i]) + bias) >> shiftA);
    // A step past the clip limit clips every non-zero value anyway.
    const int64 step = int64(tblE[i]) << shiftA;
    tablesA.stepE[j] =
        static_cast<int32>(step > kCoefLimit ? kCoefLimit + 1 : step);
  }
}

// Writes at most kMaxBlockBytes to outA, which the caller must provide. The length is not returned
// but follows from the two header bytes.
int32 vpi_JpvBase::encodeBlock(int32 predictorA, const ShiftTables& tablesA,
                               const uint8* pixelsA, int32 blockXA,
                               int32 blockYA, int32 widthA, int32 heightA,
                               uint8* outA) const {
  int32 samples[64];
  int32 coef[64];
  const int64 x0 = 8 * int64(blockXA), y0 = 8 * int64(blockYA);
  if (x0 + 8 <= widthA && y0 + 8 <= heightA) {
    for (int32 y = 0; y < 8; ++y) {
      const uint8* row = pixelsA + int64(y0 + y) * widthA + x0;
      for (int32 x = 0; x < 8; ++x) samples[8 * y + x] = int32(row[x]) - 128;
    }
  } else {
    // Past the right and bottom edges the last column and row repeat.
    for (int32 y = 0; y < 8; ++y) {
      // In an image 20 pixels wide, block column 2 reads columns 16 to 19 and then column 19 four
      // more times.
      const int64 sy = y0 + y < heightA ? y0 + y : heightA - 1;
      const uint8* row = pixelsA + int64(sy) * widthA;
      for (int32 x = 0; x < 8; ++x) {
        const int64 sx = x0 + x < widthA ? x0 + x : widthA - 1;
        samples[8 * y + x] = int32(row[sx]) - 128;
      }
    }
  }
  vpi_dct8x8fwd(samples, coef);
  const int32* inverse = tablesA.inverseE;
  int32 z[64];
  // Multiplying by the 16-bit fixed-point inverse replaces a division, and 0x8000 rounds to
  // nearest. With step 50 the inverse is 1310, so a difference of 1000 gives (1310000 + 32768) >>
  // 16 = 20, stored as 0x8094. The bias 0x8080 makes both bytes of a zero 0x80, and values from
  // -128 to 127 leave the high byte at 0x80.
  z[0] = static_cast<int32>(
      (((int64(inverse[0]) * (int64(coef[0]) - predictorA) + 0x8000) >> 16) +
       0x8080) &
      0xffff);
  // high and low end up one past the last position whose byte differs from 0x80, which makes them
  // the list lengths. If no position differs, both stay 0 and the block takes just its two header
  // bytes.
  int32 high = (z[0] & 0xff00) != 0x8000 ? 1 : 0;
  int32 low = (z[0] & 0xff) != 0x80 ? 1 : 0;
  for (int32 j = 1; j < 64; ++j) {
    z[j] = static_cast<int32>(
        (((int64(inverse[j]) * coef[kZigzagG[j]] + 0x8000) >> 16) + 0x8080) &
        0xffff);
    if ((z[j] & 0xff00) != 0x8000) high = j + 1;
    if ((z[j] & 0xff) != 0x80) low = j + 1;
  }
  // The first header byte counts up from 128 and the second counts down, so their difference is
  // high + low. Callers add 2 to it to get the block size.
  outA[0] = static_cast<uint8>(128 + high);
  outA[1] = static_cast<uint8>(128 - low);
  // Both lists run backwards, from the last kept zigzag position to the mean; decodeBlock relies
  // on this order.
  for (int32 k = 0; k < high; ++k) {
    outA[2 + k] = static_cast<uint8>(z[high - 1 - k] >> 8);
  }
  for (int32 k = 0; k < low; ++k) {
    outA[2 + high + k] = static_cast<uint8>(z[low - 1 - k]);
  }
  return rebuiltMean(predictorA, tablesA.stepE[0], z[0]);
}

// Header and length are tested before any list byte is read or pixel written, so a bad block
// throws with its pixels untouched. On success usedA tells the caller where the next block starts.
int32 vpi_JpvBase::decodeBlock(int32 predictorA, const ShiftTables& tablesA,
                               uint8* pixelsA, int32 blockXA, int32 blockYA,
                               int32 widthA, int32 heightA, const uint8* inA,
                               int64 sizeA, int32& usedA,
                               const char* callerA) const {
  if (sizeA < 2) {
    throw ert_Error("%s:\nblock (%i, %i): data past the end of the stream",
                    callerA, blockXA, blockYA);
  }
  if (inA[0] < 128 || inA[0] > 192 || inA[1] < 64 || inA[1] > 128) {
    throw ert_Error("%s:\nblock (%i, %i): header %i %i out of range", callerA,
                    blockXA, blockYA, inA[0], inA[1]);
  }
  const int32 high = inA[0] - 128;
  const int32 low = 128 - inA[1];
  usedA = 2 + high + low;
  if (usedA > sizeA) {
    throw ert_Error("%s:\nblock (%i, %i): data past the end of the stream",
                    callerA, blockXA, blockYA);
  }
  // Positions past both lists hold 0x8080, a zero coefficient.
  const int32 stored = high > low ? high : low;
  int32 z[64];
  // Only the first stored entries of z are filled, and nothing past them is read. The mean is the
  // exception: it is rebuilt even when both lists are empty, so z[0] needs a value then too.
  for (int32 j = 0; j < stored; ++j) z[j] = 0x8080;
  if (stored == 0) z[0] = 0x8080;
  // Each list replaces its own half of the word. A position that only the low list covers keeps
  // 0x80 above it, so a low byte of 0x7f yields 0x807f, which is -1.
  for (int32 k = 0; k < high; ++k) {
    z[high - 1 - k] = (z[high - 1 - k] & 0xff) | int32(inA[2 + k]) << 8;
  }
  for (int32 k = 0; k < low; ++k) {
    z[low - 1 - k] = (z[low - 1 - k] & 0xff00) | inA[2 + high + k];
  }
  const int32 mean = rebuiltMean(predictorA, tablesA.stepE[0], z[0]);
  int32 samples[64];
  // With no other coefficient all 64 samples are equal, so the transform is skipped. A mean of 640
  // gives (640 * 32 + 128) >> 8 = 80 and then (80 * 32 + 128) >> 8 = 10, matching 64 * 10 = 640.
  if (stored <= 1) {
    // The inverse transform of a mean alone, rounded as the full one.
    const int32 v = (((mean * 32 + 128) >> 8) * 32 + 128) >> 8;
    for (int32& sample : samples) sample = v;
  } else {
    int32 coef[64] = {0};
    coef[0] = mean;
    for (int32 j = 1; j < stored; ++j) {
      coef[kZigzagG[j]] = clampCoef(int64(tablesA.stepE[j]) * (z[j] - 0x8080));
    }
    vpi_dct8x8bwd(coef, samples);
  }
  // The replicated edge samples are dropped here: with height 20, block row 2 writes 20 - 16 = 4
  // rows.
  const int32 rows = heightA - 8 * blockYA < 8 ? heightA - 8 * blockYA : 8;
  const int32 cols = widthA - 8 * blockXA < 8 ? widthA - 8 * blockXA : 8;
  for (int32 y = 0; y < rows; ++y) {
    uint8* row = pixelsA + int64(8 * blockYA + y) * widthA + 8 * blockXA;
    for (int32 x = 0; x < cols; ++x) {
      const int32 s = samples[8 * y + x];
      // Quantisation can push samples beyond the byte range, so they are saturated before the
      // encoder's offset of 128 is added back.
      row[x] = static_cast<uint8>((s < -128 ? -128 : s > 127 ? 127 : s) + 128);
    }
  }
  return mean;
}

int32 vpi_JpvBase::encodeBlock(int32 predictorA, int32 shiftA,
                               const uint8* pixelsA, int32 blockXA,
                               int32 blockYA, int32 widthA, int32 heightA,
                               ebs_ByteArr& outA) const {
  const std::string caller = signature(
      *this,
      "encodeBlock( int32 predictorA, int32 shiftA, const uint8* pixelsA, "
      "int32 blockXA, int32 blockYA, int32 widthA, int32 heightA, "
      "ebs_ByteArr& outA ) const");
  checkBlock(shiftA, blockXA, blockYA, widthA, heightA, caller.c_str());
  prepareTables(caller.c_str());
  // shiftA may be neither 0 nor the configured out down exp, so its tables are built locally
  // instead of being taken from shiftTables.
  ShiftTables tables;
  makeShiftTables(shiftA, tables);
  uint8 block[kMaxBlockBytes];
  const int32 mean = encodeBlock(predictorA, tables, pixelsA, blockXA, blockYA,
                                 widthA, heightA, block);
  const int32 size = block[0] - block[1] + 2;
  outA.size(size, false);
  std::memcpy(outA.arrPtrE, block, size_t(size));
  return mean;
}

int32 vpi_JpvBase::decodeBlock(int32 predictorA, int32 shiftA, uint8* pixelsA,
                               int32 blockXA, int32 blockYA, int32 widthA,
                               int32 heightA, const ebs_ByteArr& inA) const {
  const std::string caller = signature(
      *this,
      "decodeBlock( int32 predictorA, int32 shiftA, uint8* pixelsA, int32 "
      "blockXA, int32 blockYA, int32 widthA, int32 heightA, const "
      "ebs_ByteArr& inA ) const");
  checkBlock(shiftA, blockXA, blockYA, widthA, heightA, caller.c_str());
  prepareTables(caller.c_str());
  ShiftTables tables;
  makeShiftTables(shiftA, tables);
  int32 used = 0;
  // Bytes of inA that follow the block are ignored, as the used count is dropped.
  return decodeBlock(predictorA, tables, pixelsA, blockXA, blockYA, widthA,
                     heightA, inA.arrPtrE, inA.size(), used, caller.c_str());
}

void vpi_JpvBase::rawEncode(const eim_ByteImage& imageA,
                            std::vector<uint8>& outA) const {
  const std::string caller = signature(
      *this,
      "rawEncode( const eim_ByteImage& imageA, ebs_ByteArr& outA ) const");
  prepareTables(caller.c_str());
  const int32 w = imageA.widthE, h = imageA.heightE;
  const int32 bw = blocksOf(w), bh = blocksOf(h);
  // Sizing for the worst case up front means the buffer never moves during the walk and
  // encodeBlock needs no bounds test. The unused tail is cut off afterwards.
  outA.resize(8 + size_t(bw) * bh * kMaxBlockBytes);
  putInt32(outA.data(), w);
  putInt32(outA.data() + 4, h);
  size_t pos = 8;
  walkBlocks(w, h, paramBase(),
             [&](int32 predictorA, int32 shiftA, int32 bxA, int32 byA) {
               uint8* block = outA.data() + pos;
               const int32 mean =
                   encodeBlock(predictorA, shiftTables(shiftA), imageA.pixels(),
                               bxA, byA, w, h, block);
               pos += size_t(block[0] - block[1] + 2);
               return mean;
             });
  outA.resize(pos);
}

void vpi_JpvBase::rawDecode(const uint8* inA, int64 sizeA,
                            eim_ByteImage& imageA, const char* callerA) const {
  prepareTables(callerA);
  if (sizeA < 8) {
    throw ert_Error("%s:\nstream of %lli bytes holds no image size", callerA,
                    static_cast<long long>(sizeA));
  }
  const int32 w = getInt32(inA), h = getInt32(inA + 4);
  // Every block takes at least two bytes: the stream bounds the image
  // before it is allocated.
  const int64 blocks = w < 0 || h < 0 ? -1 : int64(blocksOf(w)) * blocksOf(h);
  // A 64 x 64 image has 64 blocks, so its stream needs at least 8 + 128 = 136 bytes. The pixel
  // limit keeps the image's area within int32.
  if (blocks < 0 || 2 * blocks > sizeA - 8 || int64(w) * h > 0x7fffffff) {
    throw ert_Error(
        "%s:\ninvalid image size %i x %i for a stream of %lli bytes", callerA,
        w, h, static_cast<long long>(sizeA));
  }
  // A later block may still throw, which leaves imageA holding the blocks decoded up to then.
  imageA.size(w, h);
  int64 pos = 8;
  walkBlocks(w, h, paramBase(),
             [&](int32 predictorA, int32 shiftA, int32 bxA, int32 byA) {
               int32 used = 0;
               const int32 mean = decodeBlock(
                   predictorA, shiftTables(shiftA), imageA.pixels(), bxA, byA,
                   w, h, inA + pos, sizeA - pos, used, callerA);
               pos += used;
               return mean;
             });
}

void vpi_JpvBase::rawEncode(const eim_ByteImage& imageA,
                            ebs_ByteArr& outA) const {
  rawEncode(imageA, rawE);
  outA.size(static_cast<int32>(rawE.size()), false);
  if (!rawE.empty()) std::memcpy(outA.arrPtrE, rawE.data(), rawE.size());
}

void vpi_JpvBase::rawDecode(const ebs_ByteArr& inA,
                            eim_ByteImage& imageA) const {
  const std::string caller = signature(
      *this,
      "rawDecode( const ebs_ByteArr& inA, eim_ByteImage& imageA ) const");
  rawDecode(inA.arrPtrE, inA.size(), imageA, caller.c_str());
}

void vpi_JpvBase::encode(const eim_ByteImage& imageA, ebs_ByteArr& outA) const {
  // This passes through rawE as well, so both work buffers are overwritten.
  rawEncode(imageA, bytesE);
  vpi_huffmanEncode(bytesE, outA);
}

void vpi_JpvBase::decode(const ebs_ByteArr& inA, eim_ByteImage& imageA) const {
  const std::string caller = signature(
      *this, "decode( const ebs_ByteArr& inA, eim_ByteImage& imageA ) const");
  vpi_huffmanDecode(inA, bytesE);
  rawDecode(bytesE.arrPtrE, bytesE.size(), imageA, caller.c_str());
}

void vpi_JpvBase::encode(const eim_UVByteImage& imageA,
                         ebs_ByteArr& outA) const {
  const int32 w = imageA.widthE, h = imageA.heightE;
  planeUE.size(w, h);
  planeVE.size(w, h);
  const ebs_UVByte* uv = imageA.pixels();
  for (int32 i = 0; i < imageA.size(); ++i) {
    planeUE.pixels()[i] = uv[i].uE;
    planeVE.pixels()[i] = uv[i].vE;
  }
  rawEncode(planeUE, rawE);
  rawEncode(planeVE, rawVE);
  // The layout is a 4-byte length, the U stream and the V stream. Summing in 64 bits lets the
  // limit be tested before the total is narrowed.
  const int64 total = 4 + int64(rawE.size()) + int64(rawVE.size());
  if (total > 0x7fffffff) {
    throw ert_Error(
        "%s:\nchroma image %i x %i too large to code",
        signature(*this,
                  "encode( const eim_UVByteImage& imageA, ebs_ByteArr& "
                  "outA ) const")
            .c_str(),
        w, h);
  }
  bytesE.size(static_cast<int32>(total), false);
  // Only U needs its length stored, because V takes whatever remains. Each stream still carries
  // its own width and height.
  vpi_int32Encode(static_cast<int32>(rawE.size()), bytesE.arrPtrE, 1);
  std::memcpy(bytesE.arrPtrE + 4, rawE.data(), rawE.size());
  std::memcpy(bytesE.arrPtrE + 4 + rawE.size(), rawVE.data(), rawVE.size());
  vpi_huffmanEncode(bytesE, outA);
}

void vpi_JpvBase::decode(const ebs_ByteArr& inA,
                         eim_UVByteImage& imageA) const {
  const std::string caller = signature(
      *this, "decode( const ebs_ByteArr& inA, eim_UVByteImage& imageA ) const");
  vpi_huffmanDecode(inA, bytesE);
  const int64 size = bytesE.size();
  // Data too short for the length field becomes -1, so the test below rejects it together with
  // lengths that do not fit.
  const int32 lengthU = size >= 4 ? vpi_int32Decode(bytesE.arrPtrE, 1) : -1;
  if (lengthU < 0 || lengthU > size - 4) {
    throw ert_Error("%s:\nU stream of %i bytes outside the %lli bytes decoded",
                    caller.c_str(), lengthU, static_cast<long long>(size));
  }
  const uint8* stream = bytesE.arrPtrE + 4;
  rawDecode(stream, lengthU, planeUE, caller.c_str());
  rawDecode(stream + lengthU, size - 4 - lengthU, planeVE, caller.c_str());
  // The merge loop uses one index for both planes, so they must agree in both dimensions and not
  // just in area.
  if (planeUE.widthE != planeVE.widthE || planeUE.heightE != planeVE.heightE) {
    throw ert_Error("%s:\nU plane %i x %i and V plane %i x %i differ in size",
                    caller.c_str(), planeUE.widthE, planeUE.heightE,
                    planeVE.widthE, planeVE.heightE);
  }
  // imageA is first touched here, so a failure in either plane leaves the caller's image as it
  // was.
  imageA.size(planeUE.widthE, planeUE.heightE);
  ebs_UVByte* uv = imageA.pixels();
  for (int32 i = 0; i < imageA.size(); ++i) {
    uv[i].uE = planeUE.pixels()[i];
    uv[i].vE = planeVE.pixels()[i];
  }
}
