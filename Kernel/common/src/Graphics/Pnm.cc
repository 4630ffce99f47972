#include "Kernel/common/src/Graphics/Pnm.h"

#include <cstdio>

#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace egr_pnm {

namespace {

const int32 kMaxDigits = 1023;

// One header number. The digits must end in a byte of code 32 or less
// (white space or a control byte, put back) or the end of the stream;
// anything else, no digit at all, or a value beyond int32 is corrupt.
int32 readNumber(esm_InStream& inA, const char* corruptA) {
  esm_cws(inA);
  int64 value = 0;
  int32 digits = 0;
  while (!inA._eof()) {
    uint8 byte = inA.get();
    if (byte >= '0' && byte <= '9') {
      if (++digits > kMaxDigits) throw ert_NotImplementedError("%s", corruptA);
      value = value * 10 + (byte - '0');
      if (value > INT32_MAX) throw ert_NotImplementedError("%s", corruptA);
      continue;
    }
    if (byte > 32) throw ert_NotImplementedError("%s", corruptA);
    inA.putBack(byte);
    break;
  }
  if (digits == 0) throw ert_NotImplementedError("%s", corruptA);
  return static_cast<int32>(value);
}

}  // namespace

bool recognised(esm_InStream& inA, char digitA) {
  uint8 magic[2] = {0, 0};
  if (inA.peek(magic, 1, 2) < 2) return false;
  return (magic[0] | 0x20) == 'p' && magic[1] == digitA;
}

Header readHeader(esm_InStream& inA, char digitA, const char* notRecognisedA,
                  const char* corruptA) {
  if (!recognised(inA, digitA)) {
    throw ert_NotImplementedError("%s", notRecognisedA);
  }
  inA.get();
  inA.get();
  Header header;
  header.width = readNumber(inA, corruptA);
  header.height = readNumber(inA, corruptA);
  header.maxval = readNumber(inA, corruptA);
  if (header.maxval == 0 || header.maxval > 255) {
    throw ert_NotImplementedError(
        "%s: maxval %d is not supported (1 to 255: one byte per sample)",
        corruptA, header.maxval);
  }
  if (!inA._eof() && inA.get() == '\r' && !inA._eof()) inA.get();
  return header;
}

void writeHeader(esm_OutStream& outA, char digitA, const egr_Bitmap& bitmapA) {
  char text[64];
  int n = std::snprintf(text, sizeof(text), "P%c\n#\n%d %d\n255\n", digitA,
                        bitmapA.widthE, bitmapA.heightE);
  egr_writeBytes(outA, text, n, "egr_pnm::writeHeader");
}

}  // namespace egr_pnm
