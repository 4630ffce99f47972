#ifndef KERNEL_COMMON_SRC_BASIC_BITFIELD_H_
#define KERNEL_COMMON_SRC_BASIC_BITFIELD_H_

#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// A 32-bit set of flags; bit n is flag n. Stored as the word alone: text
// "0X%X", binary the uint32.
class ebs_BitField {
 public:
  uint32 wordE;

  ebs_BitField() : wordE(0) {}
  ebs_BitField(uint32 wordA) : wordE(wordA) {}

  // The bit number is taken modulo 32.
  ebs_BitField& setBit(int32 bitA, bool onA);
  ebs_BitField& set(uint32 maskA, bool onA);
  ebs_BitField operator&(const ebs_BitField& otherA) const {
    return ebs_BitField(wordE & otherA.wordE);
  }
  ebs_BitField operator&(uint32 maskA) const { return ebs_BitField(wordE & maskA); }
  ebs_BitField operator|(const ebs_BitField& otherA) const {
    return ebs_BitField(wordE | otherA.wordE);
  }
  ebs_BitField operator^(const ebs_BitField& otherA) const {
    return ebs_BitField(wordE ^ otherA.wordE);
  }
  ebs_BitField operator~() const { return ebs_BitField(~wordE); }
  bool operator==(const ebs_BitField& otherA) const {
    return wordE == otherA.wordE;
  }

  bool matchesAny(ebs_BitField otherA) const { return (otherA.wordE & wordE) != 0; }
  bool matchesAll(ebs_BitField otherA) const {
    return (otherA.wordE & ~wordE) == 0;
  }
  // Highest set bit (-1 for 0), lowest set bit (32 for 0).
  int32 msp() const;
  int32 lsp() const;

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

#endif  // KERNEL_COMMON_SRC_BASIC_BITFIELD_H_
