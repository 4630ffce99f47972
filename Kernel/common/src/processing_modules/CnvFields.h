#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_CNVFIELDS_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_CNVFIELDS_H_

#include <cmath>
#include <string>
#include <type_traits>

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/TypedPtr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/processing_modules/Types.h"

// The stored-field form that the converter modules share. A text stream
// holds a label already padded to its class's column, the value and a line
// break; a binary stream the value alone. Enumerations and carrier ids go
// through their own stream operators (name in text, int32 in binary), other
// values through esm_writeValue / esm_readValue. Readers take the label
// without its trailing blanks.
namespace epi_cnv {

// The label without its padding (blanks or tabs).
inline std::string bareLabel(const char* labelA) {
  std::string label(labelA);
  while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) {
    label.pop_back();
  }
  return label;
}

template <class T>
void putValue(esm_OutStream& outA, const T& valueA) {
  if constexpr (std::is_enum<T>::value) {
    outA << valueA;
  } else {
    esm_writeValue(outA, valueA);
  }
}

template <class T>
void getValue(esm_InStream& inA, T& valueA) {
  if constexpr (std::is_enum<T>::value) {
    inA >> valueA;
  } else {
    esm_readValue(inA, valueA);
  }
}

template <class T>
void put(esm_OutStream& outA, const char* labelA, const T& valueA) {
  if (outA.text()) outA.write(labelA);
  putValue(outA, valueA);
  if (outA.text()) outA.write("\n");
}

template <class T>
void get(esm_InStream& inA, const char* labelA, T& valueA) {
  if (inA.text()) inA.check(bareLabel(labelA).c_str());
  getValue(inA, valueA);
}

// A label on a line of its own (text streams only).
inline void putLine(esm_OutStream& outA, const char* lineA) {
  if (outA.text()) {
    outA.write(lineA);
    outA.write("\n");
  }
}
inline void checkLine(esm_InStream& inA, const char* lineA) {
  if (inA.text()) inA.check(lineA);
}

// "<class> version = <a.bb> " and a line break; binary the int32.
inline void putVersion(esm_OutStream& outA, const ebs_ClassId& classA,
                       int32 versionA) {
  if (outA.text()) {
    outA.write(classA.nameE);
    outA.write(" version = ");
  }
  ebs_Version(versionA).write(outA);
  if (outA.text()) outA.write("\n");
}

// The stored version, refused when newer than currentA.
inline int32 getVersion(esm_InStream& inA, const ebs_ClassId& classA,
                        int32 currentA) {
  if (inA.text()) {
    inA.check((std::string(classA.nameE) + " version =").c_str());
  }
  ebs_Version stored;
  stored.read(inA);
  ebs_Version(currentA).checkNewer(stored, classA);
  return stored.version();
}

// The closing comment of a text form; a reader consumes it with the white
// space before the next object.
inline void putEnd(esm_OutStream& outA, const ebs_ClassId& classA) {
  if (!outA.text()) return;
  outA.write("#### END OF ");
  outA.write(classA.nameE);
  outA.write(" ####\n");
}
inline void getEnd(esm_InStream& inA) {
  if (inA.text()) inA.removeWhitespaces(" \t\r\n", "#");
}

// Most pixels a converter makes an output image of: larger sizes (from
// stored settings) are refused before the carrier changes.
const int64 kMaxPixels = int64(1) << 24;
// Most pixels of an image section a converter resamples.
const int64 kMaxSectionPixels = int64(1) << 26;

// Coordinates a converter computes with: finite and within this bound, so
// that every integer conversion and sum on them is defined.
const double kCoordLimit = 1 << 30;

inline bool inRange(double vA) {
  return std::isfinite(vA) && std::fabs(vA) <= kCoordLimit;
}
inline bool inRange(const ets_FloatRect& rA) {
  return inRange(rA.vecMinE.xE) && inRange(rA.vecMinE.yE) &&
         inRange(rA.vecMaxE.xE) && inRange(rA.vecMaxE.yE);
}

// The integer form of the sub-box of boxA (min = box.min + trunc(w *
// rel.min), max = box.max + trunc(w * (rel.max - 1)), per axis), computed
// where it is defined: false, and outA untouched, when an offset leaves the
// coordinate bound (stored sub-boxes are untrusted).
inline bool intSubBox(const ets_IntRect& boxA, const ets_FloatRect& relA,
                      ets_IntRect& outA) {
  const float w = float(boxA.vecMaxE.xE - boxA.vecMinE.xE);
  const float h = float(boxA.vecMaxE.yE - boxA.vecMinE.yE);
  const double offsets[4] = {
      double(relA.vecMinE.xE * w), double(relA.vecMinE.yE * h),
      double(w) * (double(relA.vecMaxE.xE) - 1.0),
      double(h) * (double(relA.vecMaxE.yE) - 1.0)};
  for (double offset : offsets) {
    if (!inRange(offset)) return false;
  }
  const int32 corners[4] = {boxA.vecMinE.xE, boxA.vecMinE.yE, boxA.vecMaxE.xE,
                            boxA.vecMaxE.yE};
  for (int32 i = 0; i < 4; ++i) {
    if (!inRange(double(corners[i]) + double(int32(offsets[i])))) return false;
  }
  outA = ets_IntRect(corners[0] + int32(offsets[0]), corners[1] + int32(offsets[1]),
                     corners[2] + int32(offsets[2]), corners[3] + int32(offsets[3]));
  return true;
}

}  // namespace epi_cnv

// The pointer of each converter class: shares an object of class T (row IdA)
// or a derived one, with the shared pointers' assignment and create.
// Loading reads a new object whole and only then holds it; stored data of a
// class that is not T (nor derived from it) is refused before anything is
// read, so the fields of another class are never read as T's.
template <class T, uint32 IdA>
class epi_CnvPtr : public ebs_TypedPtr<T, IdA, false> {
 public:
  using ebs_TypedPtr<T, IdA, false>::operator=;

  epi_CnvPtr& load(esm_InStream& inA) {
    ebs_ClassId stored;
    stored.peek(inA);
    const ebs_ClassId& own = ebs_classOf<IdA>();
    if (!stored.is(IdA)) {
      inA.parseError("%sPtr::load( esm_InStream& inA ): stored class '%s' is "
                     "no '%s'",
                     own.nameE, stored.nameE != nullptr ? stored.nameE : "",
                     own.nameE);
    }
    ebs_ObjectPtr made;
    made.adopt(stored.create());
    T* fresh = dynamic_cast<T*>(made.ptr());
    if (fresh == nullptr) {
      inA.parseError("%sPtr::load( esm_InStream& inA ): class '%s' cannot be "
                     "made",
                     own.nameE, stored.nameE);
    }
    fresh->read(inA);
    this->ptr(fresh);
    return *this;
  }
  // The file as named (no search path), its kind detected; the stream's own
  // errors pass through.
  epi_CnvPtr& load(const char* fileA) {
    esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
    return load(in);
  }
};

// The members every converter class declares alike: default, copy and
// converting construction (a default object, then the assignment), the typed
// assignment (defined with the class), the module assignment routed through
// the converting one, the stored data after the module header and the
// processing step.
#define EPI_CONVERTER_MEMBERS(ClassA)                                  \
  ClassA();                                                            \
  ClassA(const ClassA& cnvA) : ClassA() { operator=(cnvA); }           \
  explicit ClassA(const ebs_Object& objectA) : ClassA() {              \
    operator=(objectA);                                                \
  }                                                                    \
  ~ClassA() override {}                                                \
  ClassA& operator=(const ClassA& cnvA);                               \
  using ebs_Stored::operator=;                                         \
  epi_Module& operator=(const epi_Module& moduleA) override {          \
    operator=(static_cast<const ebs_Object&>(moduleA));                \
    return *this;                                                      \
  }                                                                    \
  esm_OutStream& writeData(esm_OutStream& outA) const;                 \
  esm_InStream& readData(esm_InStream& inA);                           \
  void inProcess() const override

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_CNVFIELDS_H_
