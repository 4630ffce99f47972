#ifndef KERNEL_COMMON_SRC_STREAM_TESTING_READPROGRAM_H_
#define KERNEL_COMMON_SRC_STREAM_TESTING_READPROGRAM_H_

// One step of a read program for the fuzz targets of the kernel's input
// streams: a typed value, a labelled field, a literal, a raw block, a string
// or a typed array, chosen by the low five bits of `op`. A refused read
// throws ert_Error as it would anywhere else.

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/InStream.h"

namespace kernel_testing {
namespace read_program_internal {

template <typename T>
void ReadValue(esm_InStream& in) {
  T value{};
  in.read(value);
}

template <typename T>
void ReadField(esm_InStream& in) {
  T value{};
  esm_readField(in, "f", value);
}

}  // namespace read_program_internal

inline void runReadOp(esm_InStream& in, uint8 op) {
  using namespace read_program_internal;  // NOLINT
  char buffer[16];
  switch (op % 32) {
    case 0: ReadValue<char>(in); break;
    case 1: ReadValue<uint8>(in); break;
    case 2: ReadValue<int8>(in); break;
    case 3: ReadValue<bool>(in); break;
    case 4: ReadValue<uint16>(in); break;
    case 5: ReadValue<int16>(in); break;
    case 6: ReadValue<uint32>(in); break;
    case 7: ReadValue<int32>(in); break;
    case 8: ReadValue<long>(in); break;
    case 9: ReadValue<unsigned long>(in); break;
    case 10: ReadValue<uint64>(in); break;
    case 11: ReadValue<int64>(in); break;
    case 12: ReadValue<float>(in); break;
    case 13: ReadValue<double>(in); break;
    case 14: ReadField<int32>(in); break;
    case 15: ReadField<double>(in); break;
    case 16: ReadField<ebs_String>(in); break;
    case 17: ReadField<ebs_IntArr>(in); break;
    case 18: ReadField<ebs_FloatArr>(in); break;
    case 19: ReadField<ebs_ByteArr>(in); break;
    case 20: { ebs_String s; s.read(in); break; }
    case 21: { ebs_String s; s.readLine(in); break; }
    case 22: { ebs_String s; s.readWord(in); break; }
    case 23: { ebs_String s; s.read(in, ';'); break; }
    case 24: in.read(buffer, sizeof(buffer), " =\n"); break;
    case 25: in.peek(buffer, sizeof(buffer), '\n'); break;
    case 26: in.read(buffer, 1, 3); break;
    case 27: in.take("{"); in.match("}"); break;
    case 28: in.check("="); break;
    case 29: in >> esm_cws; break;
    case 30: in.removeUntil("\n;"); break;
    case 31: {
      bool hex = false;
      int32 count = 0;
      in.readIntegerAscii(&hex, &count);
      in.readDoubleAscii();
      break;
    }
  }
}

}  // namespace kernel_testing

#endif  // KERNEL_COMMON_SRC_STREAM_TESTING_READPROGRAM_H_
