#ifndef KERNEL_COMMON_SRC_BASIC_STRING_H_
#define KERNEL_COMMON_SRC_BASIC_STRING_H_

#include <cstdarg>

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/TmplString.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// The kernel's 8-bit string. Characters are bytes; no encoding is assumed.
// A string has no class header or version of its own: the classes that hold
// strings store them as string blocks, field by field.
//
// String block: in text streams a double quote, the characters exactly as
// they are (no escapes) and a double quote; in binary streams the characters
// and a terminating NUL (no length prefix).
class ebs_String : public ert_TmplString<char> {
 public:
  ebs_String() {}
  // A null text gives the empty string.
  ebs_String(const char* textA) : ert_TmplString<char>(textA) {}
  ebs_String(const ert_TmplString<char>& stringA)
      : ert_RefCounter(), ert_TmplString<char>(stringA) {}
  ebs_String(const ebs_String& stringA)
      : ert_RefCounter(), ert_TmplString<char>(stringA) {}
  explicit ebs_String(char charA) : ert_TmplString<char>(charA) {}
  // The decimal text of valueA.
  explicit ebs_String(int32 valueA) : ert_TmplString<char>(valueA) {}
  ~ebs_String() override {}

  using ert_TmplString<char>::operator=;
  ebs_String& operator=(const ebs_String& stringA) {
    ert_TmplString<char>::operator=(stringA);
    return *this;
  }
  // Takes the bytes up to the first NUL or the array's end.
  ebs_String& operator=(const ert_TmplArr<unsigned char>& arrA);

  // Row 14 of the base class table; no instance is made through it.
  virtual const ebs_ClassId& pid() const;

  // Writes the string block.
  esm_OutStream& writeBlock(esm_OutStream& outA) const;
  // Replaces the content with a string block. In text streams white space
  // and '#' comments before the opening quote are skipped and anything else
  // there is a parse error; a missing closing quote (or NUL in binary
  // streams) ends the block at the end of the stream.
  esm_InStream& readBlock(esm_InStream& inA);
  // The characters alone: no quotes, no terminator, in every stream kind.
  esm_OutStream& write(esm_OutStream& outA) const;
  // The bytes up to the next NUL (consumed) or the end of the stream.
  esm_InStream& read(esm_InStream& inA);
  // The rest of the line: carriage returns are dropped, the line feed ends
  // the line and is consumed.
  esm_InStream& readLine(esm_InStream& inA);
  // Skips blanks, tabs, newlines and carriage returns, then takes bytes up to
  // the next of them, which stays in the stream.
  esm_InStream& readWord(esm_InStream& inA);
  // Skips white space like readWord, then takes bytes (blanks and newlines
  // included) up to delimiterA, which stays in the stream.
  esm_InStream& read(esm_InStream& inA, char delimiterA);
  // write(esm_OutStream&) into a new file of the kind (an existing one is
  // emptied), and read(esm_InStream&) from a file of recognised kind.
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

// printf-style formatting into a new string; the whole text, however long.
ERT_PRINTF_FORMAT(1, 2) ebs_String ebs_sprintf(const char* formatA, ...);
ebs_String ebs_vsprintf(const char* formatA, va_list argsA);

// In a labelled field a string is stored as its string block.
inline void esm_writeValue(esm_OutStream& outA, const ebs_String& valueA) {
  valueA.writeBlock(outA);
}
inline void esm_readValue(esm_InStream& inA, ebs_String& valueA) {
  valueA.readBlock(inA);
}

#endif  // KERNEL_COMMON_SRC_BASIC_STRING_H_
