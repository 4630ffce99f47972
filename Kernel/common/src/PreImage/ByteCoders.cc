/*
 * Packs byte arrays with a Huffman coder and a run-length coder, and turns int32 and float values
 * into four separately placed bytes. Both array coders put the decoded length first and, except in
 * the short Huffman forms, a sum of the plain bytes last; decoders check that sum once the output
 * is complete. Array arguments may be the same object, because apart() copies the input in that
 * case. Failures are thrown as ert_Error, and the output array may already have been resized or
 * partly filled by then.
 */
#include "Kernel/common/src/PreImage/ByteCoders.h"

#include <cmath>
#include <cstring>

#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char* const kHuffmanEncodeG =
    "void vpi_huffmanEncode( const ebs_ByteArr& inA, ebs_ByteArr& outA )";
const char* const kHuffmanDecodeG =
    "void vpi_huffmanDecode( const ebs_ByteArr& inA, ebs_ByteArr& outA )";
const char* const kRlEncodeG =
    "void vpi_rlEncode( const ebs_ByteArr& inA, ebs_ByteArr& outA )";
const char* const kRlDecodeG =
    "void vpi_rlDecode( const ebs_ByteArr& inA, ebs_ByteArr& outA )";

// Array sizes are int32, so no encoded or decoded length may exceed this.
const int64 kMaxLength = 0x7fffffff;
// Largest length accepted for a block of one repeated value. Such a block is six bytes whatever
// length it claims, so its input size puts no bound on the output.
int32 singleValueCapG = 1 << 26;

// Lowest byte first on every platform: 0x01020304 is stored as 04 03 02 01.
void putU32(uint8* pA, uint32 valueA) {
  for (int32 i = 0; i < 4; ++i) pA[i] = static_cast<uint8>(valueA >> (8 * i));
}

uint32 getU32(const uint8* pA) {
  return uint32(pA[0]) | uint32(pA[1]) << 8 | uint32(pA[2]) << 16 |
         uint32(pA[3]) << 24;
}

// inA, or a copy of it in copyA when it is outA itself, which the coder
// resizes before it has read everything.
const ebs_ByteArr& apart(const ebs_ByteArr& inA, const ebs_ByteArr& outA,
                         ebs_ByteArr& copyA) {
  if (&inA != &outA) return inA;
  copyA = inA;
  return copyA;
}

uint32 byteSum(const uint8* pA, int64 sizeA) {
  uint32 sum = 0;
  for (int64 i = 0; i < sizeA; ++i) sum += pA[i];
  return sum;
}

// Bits into bytes from bit 0 upwards; a byte that would pass limitA throws.
class BitWriter {
 public:
  // Between calls fewer than 8 bits wait in accE, so a put() of 32 bits uses at most 39 of its 64.
  // Bits of bitsA above countA must be 0, since they would be mixed into the next code.
  BitWriter(uint8* outA, int64 posA, int64 limitA)
      : outE(outA), posE(posA), limitE(limitA) {}
  // countA <= 32 bits, the first at bit 0 of bitsA.
  void put(uint64 bitsA, int32 countA) {
    accE |= bitsA << filledE;
    filledE += countA;
    while (filledE >= 8) {
      store(static_cast<uint8>(accE));
      accE >>= 8;
      filledE -= 8;
    }
  }
  // Stores a partly filled last byte; returns the bytes written.
  int64 finish() {
    if (filledE > 0) store(static_cast<uint8>(accE));
    accE = 0;
    filledE = 0;
    return posE;
  }

 private:
  void store(uint8 byteA) {
    if (posE >= limitE) {
      throw ert_Error("%s:\nencoding error", kHuffmanEncodeG);
    }
    outE[posE++] = byteA;
  }
  uint8* outE;
  int64 posE;
  int64 limitE;
  uint64 accE = 0;
  int32 filledE = 0;
};

// A code of up to 255 bits in emission order (root end first, at bit 0).
struct Code {
  // With 256 different values the deepest leaf is 255 steps from the root, which fits into 8 * 32
  // = 256 bits.
  uint32 wordsE[8];
  int32 lengthE;
};

}  // namespace

// Returns the previous cap. A negative argument changes nothing and so serves as a query, while 0
// refuses every non-empty single-value block.
int32 vpi_huffmanSingleValueCap(int32 capA) {
  int32 before = singleValueCapG;
  if (capA >= 0) singleValueCapG = capA;
  return before;
}

// Writes the length, the number of distinct values less one, the tree as child bytes and leaf
// flags, the code bits and the sum. For the bytes 61 61 62 (hex) the lighter 62 gets bit 0 and 61
// gets bit 1. The result is 03 00 00 00, 01, 62 61, flags 03, code bits 1 1 0 as 03, and the sum
// 24 01 00 00: 13 bytes in all.
void vpi_huffmanEncode(const ebs_ByteArr& inA, ebs_ByteArr& outA) {
  ebs_ByteArr copy;
  const ebs_ByteArr& source = apart(inA, outA, copy);
  const int32 n = source.size();
  const uint8* in = source.arrPtrE;
  // Huffman codes take no more than 8 bits a value on average, and header, tree and sum need at
  // most 5 + 510 + 64 + 4 = 583 bytes, so 1024 extra is enough unless the limit below cuts it.
  int64 reserve = int64(n) + 1024;
  if (reserve > kMaxLength) reserve = kMaxLength;
  outA.size(static_cast<int32>(reserve), false);
  uint8* out = outA.arrPtrE;
  putU32(out, static_cast<uint32>(n));
  if (n == 0) {
    outA.size(4, true);
    return;
  }

  int64 count[256] = {0};
  for (int32 i = 0; i < n; ++i) ++count[in[i]];
  int32 leafValue[256];
  int32 k = 0;
  for (int32 v = 0; v < 256; ++v) {
    if (count[v] > 0) leafValue[k++] = v;
  }
  // k runs from 1 to 256, so k - 1 fits into a byte.
  out[4] = static_cast<uint8>(k - 1);
  // A single value has no branch and hence no code bits. The block ends after the value, without a
  // sum.
  if (k == 1) {
    out[5] = static_cast<uint8>(leafValue[0]);
    outA.size(6, true);
    return;
  }

  // Nodes 0..k-1 are the leaves, k..m the internal nodes in the order they
  // are made; a merged node weighs kMerged and is never picked again.
  const int32 m = 2 * k - 2;
  const int64 kMerged = 0x7fffffff;
  int64 weight[511];
  int32 parent[511];
  uint8 bit[511];
  for (int32 i = 0; i < k; ++i) weight[i] = count[leafValue[i]];
  const int32 childStart = 5;
  const int32 flagStart = childStart + m;
  const int32 codeStart = flagStart + (m + 7) / 8;
  std::memset(out + flagStart, 0, static_cast<size_t>(codeStart - flagStart));
  for (int32 j = k; j <= m; ++j) {
    // Among equal weights the lower node number is chosen first.
    int32 first = -1, second = -1;
    // Keeps the two lightest nodes, first no heavier than second. The strict comparisons let an
    // earlier node win a tie, which makes the output reproducible.
    for (int32 i = 0; i < j; ++i) {
      int64 w = weight[i];
      if (second < 0 || w < weight[second]) {
        if (first < 0 || w < weight[first]) {
          second = first;
          first = i;
        } else {
          second = i;
        }
      }
    }
    weight[j] = weight[first] + weight[second];
    parent[first] = parent[second] = j;
    bit[first] = 0;
    bit[second] = 1;
    weight[first] = weight[second] = kMerged;
    // Internal node j owns slot pair m - j, so the root has pair 0. A child is made before its
    // parent and therefore has a higher pair number, which the decoder relies on. The largest is k
    // - 2 = 254, so it fits into a byte.
    const int32 t = m - j;
    const int32 picks[2] = {first, second};
    for (int32 c = 0; c < 2; ++c) {
      const int32 slot = 2 * t + c;
      const int32 node = picks[c];
      if (node < k) {
        out[childStart + slot] = static_cast<uint8>(leafValue[node]);
        out[flagStart + slot / 8] |= static_cast<uint8>(1u << (slot % 8));
      } else {
        out[childStart + slot] = static_cast<uint8>(m - node);
      }
    }
  }

  Code codes[256];
  for (int32 i = 0; i < k; ++i) {
    uint8 path[256];
    int32 length = 0;
    for (int32 node = i; node != m; node = parent[node])
      path[length++] = bit[node];
    Code& code = codes[leafValue[i]];
    std::memset(code.wordsE, 0, sizeof(code.wordsE));
    code.lengthE = length;
    // path runs from leaf to root, but the decoder starts at the root, so the bits are stored in
    // reverse. Clearing the words first keeps the bits past the length at 0, as BitWriter needs.
    for (int32 b = 0; b < length; ++b) {
      code.wordsE[b / 32] |= uint32(path[length - 1 - b]) << (b % 32);
    }
  }
  BitWriter writer(out, codeStart, reserve);
  uint32 sum = 0;
  for (int32 i = 0; i < n; ++i) {
    const Code& code = codes[in[i]];
    sum += in[i];
    // put() takes at most 32 bits, so a code of 40 bits goes out as 32 and then 8.
    for (int32 b = 0; b < code.lengthE; b += 32) {
      const int32 bits = code.lengthE - b < 32 ? code.lengthE - b : 32;
      writer.put(code.wordsE[b / 32], bits);
    }
  }
  int64 end = writer.finish();
  // The writer only guards its own bytes; the four of the sum need room too.
  if (end + 4 > reserve)
    throw ert_Error("%s:\nencoding error", kHuffmanEncodeG);
  putU32(out + end, sum);
  outA.size(static_cast<int32>(end + 4), true);
}

void vpi_huffmanDecode(const ebs_ByteArr& inA, ebs_ByteArr& outA) {
  ebs_ByteArr copy;
  const ebs_ByteArr& source = apart(inA, outA, copy);
  vpi_huffmanDecode(source.arrPtrE, source.size(), outA);
}

// inA must not point into outA, which is resized before the code bits are read; the array overload
// takes care of that. Bytes after the sum are ignored.
void vpi_huffmanDecode(const uint8* inA, int64 sizeA, ebs_ByteArr& outA) {
  if (sizeA < 4) throw ert_Error("%s:\ninvalid header", kHuffmanDecodeG);
  const uint32 n = getU32(inA);
  if (n == 0) {
    outA.size(0, false);
    return;
  }
  if (sizeA < 6) throw ert_Error("%s:\ninvalid header", kHuffmanDecodeG);
  if (n > kMaxLength) {
    throw ert_Error("%s:\ninvalid header (length %u)", kHuffmanDecodeG, n);
  }
  if (inA[4] == 0) {
    if (n > static_cast<uint32>(singleValueCapG)) {
      throw ert_Error("%s:\ninvalid header (length %u above the cap %i)",
                      kHuffmanDecodeG, n, singleValueCapG);
    }
    outA.size(static_cast<int32>(n), false);
    std::memset(outA.arrPtrE, inA[5], n);
    return;
  }
  // The byte holds k - 1, and each internal node has two slots, so m is at most 510, the size of
  // leaf.
  const int32 m = 2 * inA[4];
  if (sizeA < m + 5) throw ert_Error("%s:\ninvalid header", kHuffmanDecodeG);
  const uint8* child = inA + 5;
  const int64 flagStart = 5 + m;
  const int64 codeStart = flagStart + (m + 7) / 8;
  if (sizeA < codeStart) throw ert_Error("%s:\nparse error", kHuffmanDecodeG);
  bool leaf[510];
  for (int32 slot = 0; slot < m; ++slot) {
    leaf[slot] = (inA[flagStart + slot / 8] >> (slot % 8)) & 1;
    // An internal child lies below its parent, inside the table, so every
    // walk from the root ends at a leaf.
    if (!leaf[slot] && (child[slot] <= slot / 2 || 2 * child[slot] >= m)) {
      throw ert_Error("%s:\nparse error (child %i of slot %i)", kHuffmanDecodeG,
                      child[slot], slot);
    }
  }
  // Every value takes at least one code bit.
  const int64 codeBytes = sizeA - codeStart;
  if (int64(n) > 8 * codeBytes) {
    throw ert_Error("%s:\nparse error", kHuffmanDecodeG);
  }
  // What eight code bits from the root lead to: a value and the bits it
  // took, or (no value within them) the slot pair reached.
  struct Window {
    uint8 valueE;
    uint8 bitsE;
    bool leafE;
    int32 nextE;
  };
  // The table decodes up to eight bits in one step. With the tree of 61 and 62 from the encoder's
  // example, each odd pattern yields 61 and uses one bit, each even one yields 62.
  Window windows[256];
  for (int32 pattern = 0; pattern < 256; ++pattern) {
    Window& window = windows[pattern];
    window = Window{0, 8, false, 0};
    int32 s = 0;
    for (int32 b = 0; b < 8; ++b) {
      const int32 slot = s + ((pattern >> b) & 1);
      if (leaf[slot]) {
        window = Window{child[slot], uint8(b + 1), true, 0};
        break;
      }
      s = 2 * child[slot];
    }
    if (!window.leafE) window.nextE = s;
  }
  outA.size(static_cast<int32>(n), false);
  uint8* out = outA.arrPtrE;
  const uint8* code = inA + codeStart;
  // The four sum bytes are counted here as well, since the end of the codes is not known yet.
  // Codes that run into them fail the end + 4 test after the loop.
  const int64 bitCount = 8 * codeBytes;
  int64 bitPos = 0;
  uint32 sum = 0;
  for (uint32 i = 0; i < n; ++i) {
    int32 s = 0;
    if (bitPos + 8 <= bitCount) {
      const int64 at = bitPos >> 3;
      const int32 shift = int32(bitPos & 7);
      // The next byte is read only when shift > 0. In that case eight remaining bits reach into
      // it, so it exists; at shift 0 it might lie past the end.
      const int32 pattern =
          (code[at] >> shift | (shift > 0 ? code[at + 1] << (8 - shift) : 0)) &
          0xff;
      const Window& window = windows[pattern];
      bitPos += window.bitsE;
      if (window.leafE) {
        out[i] = window.valueE;
        sum += out[i];
        continue;
      }
      s = window.nextE;
    }
    // Goes on bit by bit for codes longer than eight bits, from the pair the window reached, and
    // for the last bits, from the root, when fewer than eight remain.
    for (;;) {
      if (bitPos >= bitCount) {
        throw ert_Error("%s:\nparse error", kHuffmanDecodeG);
      }
      const int32 slot = s + ((code[bitPos >> 3] >> (bitPos & 7)) & 1);
      ++bitPos;
      if (leaf[slot]) {
        out[i] = child[slot];
        break;
      }
      s = 2 * child[slot];
    }
    sum += out[i];
  }
  // The encoder fills up the last code byte with zero bits, so the sum begins at the next whole
  // byte.
  const int64 end = codeStart + (bitPos + 7) / 8;
  if (end + 4 > sizeA || getU32(inA + end) != sum) {
    throw ert_Error("%s:\nchecksum error", kHuffmanDecodeG);
  }
}

ebs_ByteArr vpi_huffmanEncode(const ebs_ByteArr& inA) {
  ebs_ByteArr out;
  vpi_huffmanEncode(inA, out);
  return out;
}

ebs_ByteArr vpi_huffmanDecode(const ebs_ByteArr& inA) {
  ebs_ByteArr out;
  vpi_huffmanDecode(inA, out);
  return out;
}

namespace {

// The run of equal bytes starting at posA, at most 256 long.
int32 runLength(const uint8* inA, int32 sizeA, int32 posA) {
  // posA must be inside the input. The limit of 256 comes from storing length - 1 in one byte.
  int32 length = 1;
  while (posA + length < sizeA && length < 256 &&
         inA[posA + length] == inA[posA]) {
    ++length;
  }
  return length;
}

}  // namespace

// Writes the length, an escape byte, the tokens and the sum. Runs of three or more become escape,
// length - 1, value; shorter ones are copied. The bytes 61 61 61 61 62 (hex) use escape 00 and
// give the tokens 00 03 61 and 62, so 13 bytes with the 9 around them.
void vpi_rlEncode(const ebs_ByteArr& inA, ebs_ByteArr& outA) {
  ebs_ByteArr copy;
  const ebs_ByteArr& source = apart(inA, outA, copy);
  const int32 n = source.size();
  const uint8* in = source.arrPtrE;
  int64 count[256] = {0};
  for (int32 i = 0; i < n; ++i) ++count[in[i]];
  int32 escape = 0;
  for (int32 v = 1; v < 256; ++v) {
    // The rarest value becomes the escape, the lowest one on a tie, because even a single
    // occurrence of it in the input costs three bytes.
    if (count[v] < count[escape]) escape = v;
  }
  int64 size = 9;
  // A first pass finds the exact size; the second must make the same choices, which the size
  // checks confirm.
  for (int32 i = 0; i < n;) {
    const int32 length = runLength(in, n, i);
    size += (length >= 3 || in[i] == escape) ? 3 : length;
    i += length;
  }
  if (size > kMaxLength) {
    throw ert_Error("%s:\nencoding error (size mismatch)", kRlEncodeG);
  }
  outA.size(static_cast<int32>(size), false);
  uint8* out = outA.arrPtrE;
  putU32(out, static_cast<uint32>(n));
  out[4] = static_cast<uint8>(escape);
  int64 pos = 5;
  for (int32 i = 0; i < n;) {
    const int32 length = runLength(in, n, i);
    if (pos + (length >= 3 || in[i] == escape ? 3 : length) + 4 > size) {
      throw ert_Error("%s:\nencoding error (size mismatch)", kRlEncodeG);
    }
    if (length >= 3 || in[i] == escape) {
      out[pos++] = static_cast<uint8>(escape);
      out[pos++] = static_cast<uint8>(length - 1);
      out[pos++] = in[i];
    } else {
      for (int32 j = 0; j < length; ++j) out[pos++] = in[i];
    }
    i += length;
  }
  if (pos + 4 != size) {
    throw ert_Error("%s:\nencoding error (size mismatch)", kRlEncodeG);
  }
  putU32(out + pos, byteSum(in, n));
}

void vpi_rlDecode(const ebs_ByteArr& inA, ebs_ByteArr& outA) {
  ebs_ByteArr copy;
  const ebs_ByteArr& source = apart(inA, outA, copy);
  const int64 size = source.size();
  const uint8* in = source.arrPtrE;
  if (size < 5) {
    throw ert_Error("%s:\ndecoding error (input maybe corrupt)", kRlDecodeG);
  }
  const uint32 n = getU32(in);
  const uint8 escape = in[4];
  // Three token bytes describe at most 256 output bytes, one at most one.
  const int64 tokens = size >= 9 ? size - 9 : 0;
  // A 13-byte input has 4 token bytes and can describe at most 256 + 1 = 257 bytes, so a larger
  // claim is refused before outA is allocated.
  if (n > kMaxLength || int64(n) > tokens / 3 * 256 + tokens % 3) {
    throw ert_Error("%s:\ndecoding error (input maybe corrupt)", kRlDecodeG);
  }
  outA.size(static_cast<int32>(n), false);
  uint8* out = outA.arrPtrE;
  int64 pos = 5;
  int64 produced = 0;
  while (produced < n) {
    if (pos >= size) {
      throw ert_Error("%s:\ndecoding error (input maybe corrupt)", kRlDecodeG);
    }
    const uint8 token = in[pos++];
    if (token != escape) {
      out[produced++] = token;
      continue;
    }
    // The stored byte is the run length less one, so produced + in[pos] is the last index the run
    // fills and must stay below n.
    if (pos + 2 > size || produced + in[pos] >= int64(n)) {
      throw ert_Error("%s:\ndecoding error (input maybe corrupt)", kRlDecodeG);
    }
    std::memset(out + produced, in[pos + 1], size_t(in[pos]) + 1);
    produced += int64(in[pos]) + 1;
    pos += 2;
  }
  if (pos + 4 > size || getU32(in + pos) != byteSum(out, n)) {
    throw ert_Error("%s:\nchecksum error", kRlDecodeG);
  }
}

ebs_ByteArr vpi_rlEncode(const ebs_ByteArr& inA) {
  ebs_ByteArr out;
  vpi_rlEncode(inA, out);
  return out;
}

ebs_ByteArr vpi_rlDecode(const ebs_ByteArr& inA) {
  ebs_ByteArr out;
  vpi_rlDecode(inA, out);
  return out;
}

// Adding 0x80 to each byte position keeps the upper bytes at 80 for small values of either sign: 1
// becomes 81 80 80 80 and -1 becomes 7f 80 80 80, lowest byte first. Unsigned arithmetic makes the
// wrap well defined. Byte i goes to pA[i * strideA], so a stride equal to the number of values
// groups bytes of equal weight.
void vpi_int32Encode(int32 valueA, uint8* pA, int32 strideA) {
  const uint32 biased = static_cast<uint32>(valueA) + 0x80808080u;
  for (int32 i = 0; i < 4; ++i) {
    pA[int64(i) * strideA] = static_cast<uint8>(biased >> (8 * i));
  }
}

int32 vpi_int32Decode(const uint8* pA, int32 strideA) {
  uint32 biased = 0;
  for (int32 i = 0; i < 4; ++i) {
    biased |= uint32(pA[int64(i) * strideA]) << (8 * i);
  }
  return static_cast<int32>(biased - 0x80808080u);
}

// Rounds to a whole number, halves to the even one in the default rounding mode, so 2.5 is stored
// as 2. NaN and values outside the int32 range fail the comparison and are stored as -2147483648.
void vpi_floatEncode(float valueA, uint8* pA, int32 strideA) {
  const float rounded = std::nearbyint(valueA);
  const int32 value = (rounded >= -2147483648.0f && rounded < 2147483648.0f)
                          ? static_cast<int32>(rounded)
                          : static_cast<int32>(0x80000000u);
  vpi_int32Encode(value, pA, strideA);
}

// The fraction lost in encoding does not return, and whole numbers beyond 2^24 may be rounded to
// the nearest float.
float vpi_floatDecode(const uint8* pA, int32 strideA) {
  return static_cast<float>(vpi_int32Decode(pA, strideA));
}
