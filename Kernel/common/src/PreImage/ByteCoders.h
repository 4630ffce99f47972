#ifndef KERNEL_COMMON_SRC_PREIMAGE_BYTECODERS_H_
#define KERNEL_COMMON_SRC_PREIMAGE_BYTECODERS_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Runtime/Types.h"

// Byte coders of the compressed face crops. Every number they write is
// little-endian. Decoders check a stream before they trust it: a length
// beyond 2^31 - 1 or beyond what the stream's bytes can encode is refused
// before anything is allocated, and a cut or inconsistent stream throws
// ert_Error without reading outside the input; the output is then
// unspecified.

// Huffman stream: n (uint32), k - 1 for the k distinct byte values, the
// child table of the 2k - 2 slots of the k - 1 internal nodes (node 0 the
// root), one leaf flag per slot (bit 0 first), the code bits of every input
// byte (bit 0 first), and the uint32 sum of the input bytes. An empty input
// is the length alone; an input of one byte value is n, 0 and that value.
void vpi_huffmanEncode(const ebs_ByteArr& inA, ebs_ByteArr& outA);
void vpi_huffmanDecode(const ebs_ByteArr& inA, ebs_ByteArr& outA);
ebs_ByteArr vpi_huffmanEncode(const ebs_ByteArr& inA);
ebs_ByteArr vpi_huffmanDecode(const ebs_ByteArr& inA);
// The same over a byte block (the decoder reads exactly sizeA bytes).
void vpi_huffmanDecode(const uint8* inA, int64 sizeA, ebs_ByteArr& outA);

// The largest output the one-value form may ask for: six bytes can name any
// length, so the decoder refuses lengths above this cap (default 2^26 bytes).
// Sets the cap and returns the one before; a negative value only reads it.
int32 vpi_huffmanSingleValueCap(int32 capA = -1);

// Run-length stream: n (uint32), the escape byte E (the rarest value, the
// lowest on ties), tokens (a byte other than E, or E, c, b for c + 1 copies
// of b) and the uint32 sum of the input bytes.
void vpi_rlEncode(const ebs_ByteArr& inA, ebs_ByteArr& outA);
void vpi_rlDecode(const ebs_ByteArr& inA, ebs_ByteArr& outA);
ebs_ByteArr vpi_rlEncode(const ebs_ByteArr& inA);
ebs_ByteArr vpi_rlDecode(const ebs_ByteArr& inA);

// Biased integers: v is stored as the uint32 v + 0x80808080, its four bytes
// (lowest first) at p, p + s, p + 2s and p + 3s, so small values give bytes
// near 0x80. A float is rounded to the nearest integer (ties to even) first
// (not-a-number and values beyond int32 are stored as INT32_MIN); decoding
// a float gives that integer.
void vpi_int32Encode(int32 valueA, uint8* pA, int32 strideA);
int32 vpi_int32Decode(const uint8* pA, int32 strideA);
void vpi_floatEncode(float valueA, uint8* pA, int32 strideA);
float vpi_floatDecode(const uint8* pA, int32 strideA);

#endif  // KERNEL_COMMON_SRC_PREIMAGE_BYTECODERS_H_
