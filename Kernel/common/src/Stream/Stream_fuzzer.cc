// Fuzz target for the kernel's stream readers: memory streams of any kind
// (recognised, text, binary) over arbitrary bytes, driven by a small
// program of reads: typed values, labelled fields, literals, raw blocks,
// strings and typed arrays. A read may fail only with the kernel's
// ert_Error, never crash, overrun or leak.
//
// Input layout: byte 0 the stream kind (mod 3: recognised, text, binary),
// byte 1 the program length n (mod 33), n program bytes, then the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/InMemStream.h"

namespace {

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

void RunOp(esm_InStream& in, uint8_t op) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const esm_IOType kKinds[] = {esm_IO_DETECT, esm_IO_ASCII,
                                      esm_IO_BINARY};
  const esm_IOType kind = kKinds[data[0] % 3];
  const size_t program_length = data[1] % 33;
  if (size < 2 + program_length) return 0;
  const uint8_t* program = data + 2;
  const size_t stream_size = size - 2 - program_length;
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[stream_size]);
  if (stream_size > 0) {
    std::memcpy(bytes.get(), program + program_length, stream_size);
  }
  try {
    esm_InMemStream in(bytes.get(), static_cast<int64>(stream_size), kind);
    for (size_t i = 0; i < program_length; ++i) {
      try {
        RunOp(in, program[i]);
      } catch (const ert_Error&) {
        // A refused read; the stream stays usable for the next one.
      }
    }
  } catch (const ert_Error&) {
  }
  return 0;
}
