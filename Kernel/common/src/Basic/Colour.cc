/*
 * Implements saturating byte arithmetic, fixed-point conversion back to RGB, and stream input and
 * output for colour values and arrays of them. Each stream method branches on text(): the binary
 * form is the bare components in order, while the text form adds labels that the matching read()
 * demands back through check(), so a write/read pair has to change together. The overloads taking
 * a file name open a stream and hand it to the stream overloads. The array adds a count and leaves
 * the layout of each element to ebs_RGBByte.
 */
#include "Kernel/common/src/Basic/Colour.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

namespace {

using ebs_colour::clampByte;
using ebs_colour::fixed;

// Truncated toward zero and clamped; NaN and values beyond int32 clamp
// without undefined behaviour.
uint8 clampFloat(float valueA) {
  // Written as a negation so that NaN, which fails every comparison, takes this return too. A
  // value such as -0.5 goes on and is truncated to 0 by the cast below.
  if (!(valueA > -1.0f)) return 0;
  // Has to come before the cast, which is only defined while the truncated value fits int32. 255.9
  // passes and becomes 255.
  if (valueA >= 256.0f) return 255;
  return clampByte(static_cast<int32>(valueA));
}

uint8 readByte(esm_InStream& inA) {
  // Text components are written as int16 so that they appear as numbers, and are read back through
  // the same type. Values from 0 to 255, which is all write() produces, pass the cast unchanged.
  int16 value = 0;
  inA.read(value);
  return static_cast<uint8>(value);
}

}  // namespace

ebs_RGBByte& ebs_RGBByte::operator+=(const ebs_RGBByte& cA) {
  // The uint8 operands are promoted to int, so 200 + 100 reaches the clamp as 300 and is stored as
  // 255 instead of wrapping to 44.
  rE = clampByte(rE + cA.rE);
  gE = clampByte(gE + cA.gE);
  bE = clampByte(bE + cA.bE);
  return *this;
}

ebs_RGBByte ebs_RGBByte::operator+(const ebs_RGBByte& cA) const {
  ebs_RGBByte result(*this);
  return result += cA;
}

ebs_RGBByte& ebs_RGBByte::operator-=(const ebs_RGBByte& cA) {
  // Promotion to int also lets the difference go negative: 10 - 20 arrives as -10 and is stored as
  // 0.
  rE = clampByte(rE - cA.rE);
  gE = clampByte(gE - cA.gE);
  bE = clampByte(bE - cA.bE);
  return *this;
}

ebs_RGBByte ebs_RGBByte::operator-(const ebs_RGBByte& cA) const {
  ebs_RGBByte result(*this);
  return result -= cA;
}

ebs_RGBByte& ebs_RGBByte::operator*=(float factorA) {
  // Each product is truncated, not rounded: 5 * 0.5 gives 2, and 200 * 1.5 saturates at 255.
  rE = clampFloat(rE * factorA);
  gE = clampFloat(gE * factorA);
  bE = clampFloat(bE * factorA);
  return *this;
}

ebs_RGBByte ebs_RGBByte::operator*(float factorA) const {
  ebs_RGBByte result(*this);
  return result *= factorA;
}

ebs_RGBByte& ebs_RGBByte::operator=(const ebs_RGBFloat& cA) {
  // Components are matched by position, c0E to red, whatever labels the float triple uses in its
  // text form.
  rE = clampFloat(cA.c0E);
  gE = clampFloat(cA.c1E);
  bE = clampFloat(cA.c2E);
  return *this;
}

esm_OutStream& ebs_RGBByte::write(esm_OutStream& outA) const {
  if (!outA.text()) {
    outA.write(rE);
    outA.write(gE);
    return outA.write(bE);
  }
  // The words and spacing here are part of the stored format, since read() checks for the same
  // pieces in the same order.
  outA.write("[r = ");
  outA.write(static_cast<int16>(rE));
  outA.write(", g = ");
  outA.write(static_cast<int16>(gE));
  outA.write(", b = ");
  outA.write(static_cast<int16>(bE));
  return outA.write("]");
}

esm_InStream& ebs_RGBByte::read(esm_InStream& inA) {
  if (!inA.text()) {
    inA.read(rE);
    inA.read(gE);
    return inA.read(bE);
  }
  inA.check("[r = ");
  rE = readByte(inA);
  inA.check(", g = ");
  gE = readByte(inA);
  inA.check(", b = ");
  bE = readByte(inA);
  inA.check("]");
  return inA;
}

void ebs_RGBByte::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ebs_RGBByte::read(const char* fileA) {
  // The caller names no kind here. The stream is opened with esm_IO_DETECT, and read(in) then
  // follows whatever text() reports.
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

esm_OutStream& ebs_UVByte::write(esm_OutStream& outA) const {
  if (!outA.text()) {
    outA.write(uE);
    return outA.write(vE);
  }
  outA.write("[u = ");
  outA.write(static_cast<int16>(uE));
  outA.write(", v = ");
  outA.write(static_cast<int16>(vE));
  return outA.write("]");
}

esm_InStream& ebs_UVByte::read(esm_InStream& inA) {
  if (!inA.text()) {
    inA.read(uE);
    return inA.read(vE);
  }
  inA.check("[u = ");
  uE = readByte(inA);
  inA.check(", v = ");
  vE = readByte(inA);
  inA.check("]");
  return inA;
}

void ebs_UVByte::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ebs_UVByte::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

ebs_RGBFloat& ebs_RGBFloat::operator=(const ebs_RGBByte& cA) {
  set(cA.rE, cA.gE, cA.bE);
  return *this;
}

esm_OutStream& ebs_RGBFloat::write(esm_OutStream& outA) const {
  if (!outA.text()) {
    outA.write(c0E);
    outA.write(c1E);
    return outA.write(c2E);
  }
  // Labels follow storage position, so c0E stands under "b" even though assignment from
  // ebs_RGBByte puts red there. read() expects exactly these labels.
  outA.write("[b = ");
  outA.write(c0E);
  outA.write(", g = ");
  outA.write(c1E);
  outA.write(", r = ");
  outA.write(c2E);
  return outA.write("]");
}

esm_InStream& ebs_RGBFloat::read(esm_InStream& inA) {
  if (!inA.text()) {
    inA.read(c0E);
    inA.read(c1E);
    return inA.read(c2E);
  }
  inA.check("[b = ");
  inA.read(c0E);
  inA.check(", g = ");
  inA.read(c1E);
  inA.check(", r = ");
  inA.read(c2E);
  inA.check("]");
  return inA;
}

void ebs_RGBFloat::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ebs_RGBFloat::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

void ebs_yuvByte(const ebs_RGBByte& rgbA, unsigned char& yA, ebs_UVByte& uvA) {
  ebs_yByte(rgbA, yA);
  ebs_uvByte(rgbA, uvA);
}

ebs_RGBByte ebs_rgbByte(unsigned char yA, const ebs_UVByte& uvA) {
  // Scales luminance by 65536 to match the coefficients, where 65536 stands for 1.0. The chroma
  // bytes lose their offset of 128, so uE = vE = 128 yields a gray with all three components equal
  // to yA.
  int64 y = static_cast<int64>(yA) << 16;
  int64 u = static_cast<int64>(uvA.uE) - 128;
  int64 v = static_cast<int64>(uvA.vE) - 128;
  // For yA = 100, uE = 128, vE = 228 the values are u = 0 and v = 100, giving 214, 42 and 100
  // after rounding. The clamp is needed because strong chroma leaves the byte range: yA = 255 with
  // vE = 255 puts red near 399.
  return ebs_RGBByte(clampByte(fixed(y + 74442 * v)),
                     clampByte(fixed(y - 25947 * u - 37899 * v)),
                     clampByte(fixed(y + 133770 * u)));
}

const ebs_ClassId& ebs_RGBByteArr::pid() const {
  return ebs_classOf<ebs_RGB_BYTE_ARR_ID>();
}

void ebs_RGBByteArr::init(const ebs_RGBByte& valueA) {
  // Fills the elements already present and leaves the size alone, so an empty array stays empty.
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = valueA;
}

esm_OutStream& ebs_RGBByteArr::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write("size = ");
    outA.write(sizeE);
    outA.write(" ( ");
    // Separators go between elements only, which is why read() looks for a comma from the second
    // element on.
    for (int32 i = 0; i < sizeE; ++i) {
      if (i > 0) outA.write(", ");
      arrPtrE[i].write(outA);
    }
    return outA.write(" )");
  }
  outA.write(sizeE);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].write(outA);
  return outA;
}

esm_InStream& ebs_RGBByteArr::read(esm_InStream& inA) {
  if (inA.text()) inA.check("size =");
  int32 count = 0;
  inA.read(count);
  // The count is checked before size(0), so a negative one is reported while the old elements are
  // still in place.
  if (count < 0) {
    inA.parseError("esm_InStream& ebs_RGBByteArr::read( esm_InStream& inA ): "
                   "negative element count %i",
                   count);
  }
  // Empties the array because the loop appends. Growing by one element per value read, rather than
  // sizing to count up front, ties memory use to the data that is really there.
  size(0);
  if (inA.text()) inA.check("(");
  for (int32 i = 0; i < count; ++i) {
    if (inA.text() && i > 0) inA.check(",");
    // Binary data has no separators whose absence would reveal a short stream, so the end is
    // tested before each element. The message counts elements from 1.
    if (!inA.text() && inA._eof()) {
      inA.parseError("esm_InStream& ebs_RGBByteArr::read( esm_InStream& inA ): "
                     "stored data ends before element %i of %i",
                     i + 1, count);
    }
    ebs_RGBByte value;
    value.read(inA);
    addElement(value);
  }
  if (inA.text()) inA.check(")");
  return inA;
}

void ebs_RGBByteArr::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ebs_RGBByteArr::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}
