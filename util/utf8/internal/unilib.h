// UTF-8 validity: structural (well-formed, no surrogates) and interchange
// (no controls but TAB, LF, FF and CR, no noncharacters), as tests, spans and
// coercions that replace bad bytes.

#ifndef UTIL_UTF8_INTERNAL_UNILIB_H_
#define UTIL_UTF8_INTERNAL_UNILIB_H_

#include <string>

#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"

class UniLib {
 public:
  static bool IsStructurallyValid(const char* p, int len);
  static bool IsStructurallyValid(absl::string_view s);
  static int SpanStructurallyValid(const char* p, int len);
  static int SpanStructurallyValid(absl::string_view s);
  // The structural test over the cord's chunks, characters may be split
  // between chunks.
  static bool CordIsStructurallyValid(const absl::Cord& cord);

  // Copies src to dst replacing each byte that begins an invalid sequence by
  // replace_char (0x20 to 0x7E); dst_bytes must be at least src_bytes.
  // Returns src_bytes.
  static int CoerceToStructurallyValid(const char* src, int src_bytes,
                                       char replace_char, char* dst,
                                       int dst_bytes);
  static std::string CoerceToStructurallyValid(const char* src, int src_bytes,
                                               char replace_char);
  // In place; nothing for a null or empty string.
  static void CoerceToStructurallyValid(std::string* s, char replace_char);
  // src itself when valid, else a coerced copy kept in *scratch.
  static absl::string_view MaybeCoerceToStructurallyValid(
      absl::string_view src, std::string* scratch, char replace_char);

  static bool IsInterchangeValid(const char* p, int len);
  static bool IsInterchangeValid(absl::string_view s);
  static int SpanInterchangeValid(const char* p, int len);
  static int SpanInterchangeValid(absl::string_view s);
  static int CoerceToInterchangeValid(const char* src, int src_bytes,
                                      char replace_char, char* dst,
                                      int dst_bytes);
  static std::string CoerceToInterchangeValid(const char* src, int src_bytes,
                                              char replace_char);
  static std::string CoerceToInterchangeValid(absl::string_view src,
                                              char replace_char);
  static void CoerceToInterchangeValid(std::string* s, char replace_char);
  // One code point; negative values are invalid.
  static bool IsInterchangeValid(int c);

  // Every byte is TAB, LF, FF, CR or 0x20 to 0x7E.
  static bool IsInterchangeValid7BitAscii(const char* p, int len);
  static bool IsInterchangeValid7BitAscii(absl::string_view s);
  static int SpanInterchangeValid7BitAscii(const char* p, int len);
  static int SpanInterchangeValid7BitAscii(absl::string_view s);

  // The first character of s (only it) is a code point outside the
  // surrogates, encoded validly.
  static bool IsUTF8ValidCodepoint(absl::string_view s);
  // Every byte is TAB, LF, FF, CR, 0x20 to 0x7E or 0xA0 to 0xFF.
  static bool IsValidLatin1(const char* p, int len);
};

#endif  // UTIL_UTF8_INTERNAL_UNILIB_H_
