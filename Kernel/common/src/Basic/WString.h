#ifndef KERNEL_COMMON_SRC_BASIC_WSTRING_H_
#define KERNEL_COMMON_SRC_BASIC_WSTRING_H_

#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Functions.h"
#include "Kernel/common/src/Runtime/TmplString.h"

// The kernel's wide string. It is always stored as the string block (or the
// raw characters) of its multibyte conversion, converted with the multibyte
// kind of the stream at hand; a stream made with the default kind refuses
// wide text (see ert_convert), so wide input and output need streams of kind
// ert_MBCS_LOCALE.
class ebs_WString : public ert_TmplString<wchar_t> {
 public:
  ebs_WString() {}
  ebs_WString(const wchar_t* textA) : ert_TmplString<wchar_t>(textA) {}
  ebs_WString(const ert_TmplString<wchar_t>& stringA)
      : ert_RefCounter(), ert_TmplString<wchar_t>(stringA) {}
  ebs_WString(const ebs_WString& stringA)
      : ert_RefCounter(), ert_TmplString<wchar_t>(stringA) {}
  ~ebs_WString() override {}

  using ert_TmplString<wchar_t>::operator=;
  ebs_WString& operator=(const ebs_WString& stringA) {
    ert_TmplString<wchar_t>::operator=(stringA);
    return *this;
  }

  // Row 18 of the base class table; no instance is made through it.
  virtual const ebs_ClassId& pid() const;

  // The forms of ebs_String, applied to the multibyte conversion.
  esm_OutStream& writeBlock(esm_OutStream& outA) const;
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& readBlock(esm_InStream& inA);
  esm_InStream& read(esm_InStream& inA);
  esm_InStream& readLine(esm_InStream& inA);
  esm_InStream& readWord(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);

  // outA becomes the multibyte conversion of this string.
  ebs_String& exportIt(ebs_String& outA, ert_MBCSType kindA) const;
  // This string becomes the wide conversion of inA.
  ebs_WString& import(const ebs_String& inA, ert_MBCSType kindA);
};

inline void esm_writeValue(esm_OutStream& outA, const ebs_WString& valueA) {
  valueA.writeBlock(outA);
}
inline void esm_readValue(esm_InStream& inA, ebs_WString& valueA) {
  valueA.readBlock(inA);
}

#endif  // KERNEL_COMMON_SRC_BASIC_WSTRING_H_
