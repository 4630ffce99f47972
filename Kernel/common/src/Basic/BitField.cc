/*
 * Changes, searches and stores a 32-bit flag word. The stream methods handle the word alone, and
 * the file versions open a stream and pass it to them.
 */
#include "Kernel/common/src/Basic/BitField.h"

#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

ebs_BitField& ebs_BitField::setBit(int32 bitA, bool onA) {
  // Masking keeps the shift below 32, where it is defined: bit 33 means bit 1, and -1 means bit
  // 31.
  uint32 mask = 1u << (static_cast<uint32>(bitA) & 31u);
  return set(mask, onA);
}

ebs_BitField& ebs_BitField::set(uint32 maskA, bool onA) {
  // Bits outside the mask keep their state in both cases.
  wordE = onA ? (wordE | maskA) : (wordE & ~maskA);
  return *this;
}

// Scans downward, so for 0x14 (bits 4 and 2) it returns 4, while lsp() scans upward and returns 2.
int32 ebs_BitField::msp() const {
  for (int32 b = 31; b >= 0; --b) {
    if (wordE & (1u << b)) return b;
  }
  return -1;
}

int32 ebs_BitField::lsp() const {
  for (int32 b = 0; b < 32; ++b) {
    if (wordE & (1u << b)) return b;
  }
  return 32;
}

esm_OutStream& ebs_BitField::write(esm_OutStream& outA) const {
  return outA.writeHex(wordE);
}

esm_InStream& ebs_BitField::read(esm_InStream& inA) { return inA.read(wordE); }

// The binary or text form follows kindA; read() detects it from the file.
void ebs_BitField::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ebs_BitField::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}
