#include "Kernel/common/src/Image/Geometry.h"

namespace eim_geometry {

int64 readTextNumber(esm_InStream& inA, const char* signatureA) {
  int32 sign = inA.readSignAscii();
  int32 digits = 0;
  uint64 value = inA.readIntegerAscii(nullptr, &digits);
  if (digits == 0) inA.parseError("%s: number expected", signatureA);
  return sign < 0 ? -static_cast<int64>(value) : static_cast<int64>(value);
}

void checkSize(esm_InStream& inA, int64 widthA, int64 heightA,
               const char* signatureA) {
  if (widthA < 0 || heightA < 0 || widthA * heightA > 0x7fffffff) {
    inA.parseError("%s: invalid image size %lld x %lld", signatureA,
                   static_cast<long long>(widthA),
                   static_cast<long long>(heightA));
  }
}

}  // namespace eim_geometry
