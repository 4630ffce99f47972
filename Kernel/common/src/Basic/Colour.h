#ifndef KERNEL_COMMON_SRC_BASIC_COLOUR_H_
#define KERNEL_COMMON_SRC_BASIC_COLOUR_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/Types.h"

class ebs_RGBFloat;

// An RGB byte triple. Arithmetic saturates; text "[r = 1, g = 2, b = 3]".
class ebs_RGBByte {
 public:
  uint8 rE, gE, bE;

  ebs_RGBByte() : rE(0), gE(0), bE(0) {}
  ebs_RGBByte(uint8 rA, uint8 gA, uint8 bA) : rE(rA), gE(gA), bE(bA) {}

  // (19596 r + 38469 g + 7471 b + 32768) >> 16.
  uint8 gray() const;
  ebs_RGBByte& operator+=(const ebs_RGBByte& cA);
  ebs_RGBByte operator+(const ebs_RGBByte& cA) const;
  ebs_RGBByte& operator-=(const ebs_RGBByte& cA);
  ebs_RGBByte operator-(const ebs_RGBByte& cA) const;
  // Truncated toward zero and clamped to [0, 255]; NaN gives 0.
  ebs_RGBByte& operator*=(float factorA);
  ebs_RGBByte operator*(float factorA) const;
  ebs_RGBByte& operator=(const ebs_RGBFloat& cA);
  bool operator==(const ebs_RGBByte& cA) const {
    return rE == cA.rE && gE == cA.gE && bE == cA.bE;
  }
  bool operator!=(const ebs_RGBByte& cA) const { return !operator==(cA); }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

// Two chroma bytes, each the signed value plus 128.
class ebs_UVByte {
 public:
  uint8 uE, vE;

  ebs_UVByte() : uE(128), vE(128) {}
  ebs_UVByte(uint8 uA, uint8 vA) : uE(uA), vE(vA) {}
  bool operator==(const ebs_UVByte& cA) const { return uE == cA.uE && vE == cA.vE; }
  bool operator!=(const ebs_UVByte& cA) const { return !operator==(cA); }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

// A float triple, by position with r, g, b; its text labels them
// "[b = ..., g = ..., r = ...]" in that same storage order.
class ebs_RGBFloat {
 public:
  float c0E, c1E, c2E;

  ebs_RGBFloat() : c0E(0), c1E(0), c2E(0) {}
  explicit ebs_RGBFloat(const ebs_RGBByte& cA) { operator=(cA); }
  ebs_RGBFloat& operator=(const ebs_RGBByte& cA);
  void set(float aA, float bA, float cA) {
    c0E = aA;
    c1E = bA;
    c2E = cA;
  }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

// 16.16 fixed-point conversions between RGB and luminance-chroma bytes.
// The per-pixel ones are inline: whole images convert through them.
namespace ebs_colour {
inline uint8 clampByte(int32 valueA) {
  return static_cast<uint8>(valueA < 0 ? 0 : (valueA > 255 ? 255 : valueA));
}
// Signed 32-bit weighted sum, rounded and shifted with sign.
inline int32 fixed(int64 sumA) {
  return static_cast<int32>((sumA + 32768) >> 16);
}
}  // namespace ebs_colour

inline uint8 ebs_RGBByte::gray() const {
  return ebs_colour::clampByte(
      ebs_colour::fixed(19596LL * rE + 38469LL * gE + 7471LL * bE));
}
inline void ebs_yByte(const ebs_RGBByte& rgbA, unsigned char& yA) {
  yA = rgbA.gray();
}
inline void ebs_uvByte(const ebs_RGBByte& rgbA, ebs_UVByte& uvA) {
  const int32 u = ebs_colour::fixed(-9568LL * rgbA.rE - 18874LL * rgbA.gE +
                                    28443LL * rgbA.bE);
  const int32 v = ebs_colour::fixed(40436LL * rgbA.rE - 33883LL * rgbA.gE -
                                    6554LL * rgbA.bE);
  uvA.uE = ebs_colour::clampByte(u + 128);
  uvA.vE = ebs_colour::clampByte(v + 128);
}
void ebs_yuvByte(const ebs_RGBByte& rgbA, unsigned char& yA, ebs_UVByte& uvA);
ebs_RGBByte ebs_rgbByte(unsigned char yA, const ebs_UVByte& uvA);

// Array of RGB triples with the typed arrays' data form and no header; it
// is no kernel object (its class id 12 is a tag only).
class ebs_RGBByteArr : public ert_TmplArr<ebs_RGBByte> {
 public:
  ebs_RGBByteArr() {}
  explicit ebs_RGBByteArr(int32 sizeA) { size(sizeA); }
  ebs_RGBByteArr(const ebs_RGBByteArr& arrA) : ert_TmplArr<ebs_RGBByte>(arrA) {}
  ebs_RGBByteArr& operator=(const ebs_RGBByteArr& arrA) {
    ert_TmplArr<ebs_RGBByte>::operator=(arrA);
    return *this;
  }
  ~ebs_RGBByteArr() override {}
  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);

  using ert_TmplArr<ebs_RGBByte>::size;
  void size(int32 sizeA) { ert_TmplArr<ebs_RGBByte>::size(sizeA, false); }
  void init(const ebs_RGBByte& valueA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

#endif  // KERNEL_COMMON_SRC_BASIC_COLOUR_H_
