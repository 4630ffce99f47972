/*
 * Moves 8-bit strings to and from streams and files, and formats new ones. Each reader empties the
 * string first and then appends byte by byte until its own end mark or the end of the stream, so
 * old content is lost even when nothing is read. The readers differ in whether the end mark is
 * consumed or put back for the next read. The file forms open a stream and pass it to the stream
 * forms.
 */
#include "Kernel/common/src/Basic/String.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

bool isBlank(uint8 byteA) {
  return byteA == ' ' || byteA == '\t' || byteA == '\n' || byteA == '\r';
}

}  // namespace

ebs_String& ebs_String::operator=(const ert_TmplArr<unsigned char>& arrA) {
  // The array need not hold a NUL, so the bound is tested before the byte.
  int32 n = 0;
  while (n < arrA.sizeE && arrA.arrPtrE[n] != 0) ++n;
  assign(reinterpret_cast<const char*>(arrA.arrPtrE), n);
  return *this;
}

esm_OutStream& ebs_String::writeBlock(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write('"');
    outA.write(cStr());
    outA.write('"');
    return outA;
  }
  // Counts the terminating NUL, which is the only end mark in binary form: "abc" takes 4 bytes.
  const int64 size = length() + 1;
  if (outA._write(cStr(), 1, size) != size) {
    throw ert_Error(
        "esm_OutStream& ebs_String::writeBlock( esm_OutStream& outA ) const: "
        "could not write string block '%s'",
        cStr());
  }
  return outA;
}

esm_InStream& ebs_String::readBlock(esm_InStream& inA) {
  free();
  const uint8 end = inA.text() ? '"' : 0;
  if (inA.text()) inA.check("\"");
  while (!inA._eof()) {
    uint8 byte = inA.get();
    if (byte == end) break;
    // The binary form ends a string at its first NUL, so a text string
    // holding one could never be written back as read.
    if (byte == 0) {
      // Reached in text streams only, since in binary ones NUL is the end mark and has already
      // stopped the loop. Emptying first leaves no half-read string behind.
      free();
      inA.parseError("NUL byte inside a quoted string");
    }
    operator+=(static_cast<char>(byte));
  }
  return inA;
}

esm_OutStream& ebs_String::write(esm_OutStream& outA) const {
  return outA.write(cStr());
}

esm_InStream& ebs_String::read(esm_InStream& inA) {
  free();
  while (!inA._eof()) {
    uint8 byte = inA.get();
    if (byte == 0) break;
    operator+=(static_cast<char>(byte));
  }
  return inA;
}

// An empty line and an exhausted stream both give an empty string; only the stream's end state
// tells them apart.
esm_InStream& ebs_String::readLine(esm_InStream& inA) {
  free();
  while (!inA._eof()) {
    uint8 byte = inA.get();
    if (byte == '\n') break;
    if (byte != '\r') operator+=(static_cast<char>(byte));
  }
  return inA;
}

esm_InStream& ebs_String::readWord(esm_InStream& inA) {
  free();
  esm_ws(inA);
  while (!inA._eof()) {
    uint8 byte = inA.get();
    if (isBlank(byte)) {
      inA.putBack(byte);
      break;
    }
    operator+=(static_cast<char>(byte));
  }
  return inA;
}

esm_InStream& ebs_String::read(esm_InStream& inA, char delimiterA) {
  free();
  esm_ws(inA);
  while (!inA._eof()) {
    uint8 byte = inA.get();
    // get() delivers unsigned bytes, while char may be signed; without the cast a delimiter above
    // 127 might never match.
    if (byte == static_cast<uint8>(delimiterA)) {
      inA.putBack(byte);
      break;
    }
    operator+=(static_cast<char>(byte));
  }
  return inA;
}

ebs_String ebs_vsprintf(const char* formatA, va_list argsA) {
  ebs_String result;
  result.vprintf(formatA, argsA);
  return result;
}

ebs_String ebs_sprintf(const char* formatA, ...) {
  va_list argsA;
  va_start(argsA, formatA);
  ebs_String result = ebs_vsprintf(formatA, argsA);
  va_end(argsA);
  return result;
}

const ebs_ClassId& ebs_String::pid() const { return ebs_classOf<ebs_STRING_ID>(); }

void ebs_String::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  // Picks the stream overload, so the file receives the bare characters without quotes or NUL.
  write(out);
  out.close();
}

void ebs_String::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}
