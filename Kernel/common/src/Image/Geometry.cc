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

void writeHead(esm_OutStream& outA, int32 widthA, int32 heightA) {
  ebs_Version(100).write(outA);
  if (outA.text()) {
    outA.write("width = ");
    outA.write(widthA);
    esm_endl(outA);
    outA.write("height = ");
    outA.write(heightA);
    esm_endl(outA);
    return;
  }
  outA.write(widthA);
  outA.write(heightA);
}

void readHead(esm_InStream& inA, const ebs_ClassId& classIdA,
              const char* signatureA, int32& widthA, int32& heightA) {
  ebs_Version stored;
  stored.read(inA);
  stored.checkOlder(ebs_Version(100), classIdA);
  int64 width, height;
  if (inA.text()) {
    inA.check("width =");
    width = readTextNumber(inA, signatureA);
    inA.check("height =");
    height = readTextNumber(inA, signatureA);
  } else {
    int32 w = 0, h = 0;
    inA.read(w);
    inA.read(h);
    width = w;
    height = h;
  }
  checkSize(inA, width, height, signatureA);
  widthA = static_cast<int32>(width);
  heightA = static_cast<int32>(height);
}

}  // namespace eim_geometry
