// UTF-8 validity: structural (well-formed, no surrogates) and interchange
// (no controls but TAB, LF, FF and CR, no noncharacters), as tests, spans and
// coercions that replace bad bytes.

#ifndef UTIL_UTF8_INTERNAL_UNILIB_H_
#define UTIL_UTF8_INTERNAL_UNILIB_H_

#include <string>

#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"

class OffsetMap;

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

  // ---- Conversions ----
  //
  // Every conversion first checks its input: invalid UTF-8 is logged as an
  // error ("Invalid UTF-8: " and the input in hex escapes) and converted
  // with a space in place of every bad byte. Buffer forms convert as much as
  // fits into dst (whole characters) and report the source bytes consumed
  // and destination bytes filled; string forms grow until all is converted.

  // Full case folding.
  static void ToFolded(const char* src, int len, char* dst, int dst_len,
                       int* consumed, int* filled);
  static std::string ToFolded(const char* src, int len);
  static std::string ToFolded(absl::string_view src);
  // Simple lowercase mapping; length changes go to `offsets` when given.
  static void ToLower(const char* src, int len, char* dst, int dst_len,
                      int* consumed, int* filled, OffsetMap* offsets);
  static std::string ToLower(const char* src, int len);
  static std::string ToLower(absl::string_view src);
  // Lowering that also turns fullwidth letters and digits into ASCII and,
  // with ja_hack, halfwidth katakana into fullwidth forms.
  static void ToLowerHack(const char* src, int len, bool ja_hack, char* dst,
                          int dst_len, int* consumed, int* filled,
                          OffsetMap* offsets);
  static std::string ToLowerHack(const char* src, int len, bool ja_hack,
                                 OffsetMap* offsets);
  static std::string ToLowerHack(absl::string_view src, bool ja_hack,
                                 OffsetMap* offsets);
  // Simple uppercase and titlecase mappings.
  static void ToUpper(const char* src, int len, char* dst, int dst_len,
                      int* consumed, int* filled);
  static std::string ToUpper(const char* src, int len);
  static std::string ToUpper(absl::string_view src);
  static std::string ToTitle(const char* src, int len);
  static std::string ToTitle(absl::string_view src);

  // Width conversions. Buffer forms do nothing when dst_len < len.
  // Fullwidth forms to ASCII (entities for " & ' < > unless plain text).
  static void FullwidthToHalfwidth(const char* src, int len, char* dst,
                                   int dst_len, bool is_plain_text,
                                   int* consumed, int* filled);
  static std::string FullwidthToHalfwidth(const char* src, int len,
                                          bool is_plain_text);
  static std::string FullwidthToHalfwidth(absl::string_view src,
                                          bool is_plain_text);
  // Fullwidth digits and Latin letters to ASCII.
  static void FullwidthAlphanumToHalfwidth(const char* src, int len, char* dst,
                                           int dst_len, int* consumed,
                                           int* filled);
  static std::string FullwidthAlphanumToHalfwidth(const char* src, int len);
  static std::string FullwidthAlphanumToHalfwidth(absl::string_view src);
  // Fullwidth katakana and punctuation to halfwidth.
  static void FullwidthKatakanaToHalfwidth(const char* src, int len, char* dst,
                                           int dst_len, int* consumed,
                                           int* filled);
  static std::string FullwidthKatakanaToHalfwidth(const char* src, int len);
  static std::string FullwidthKatakanaToHalfwidth(absl::string_view src);

  // ASCII text with backslash escapes: \n \r \t \" \' \\, \uXXXX up
  // to U+FFFF and \UXXXXXXXX above, printable ASCII as it is. The buffer
  // form stops before a character whose escape does not fit.
  static void UTF8EscapeString(const char* src, int len, char* dst,
                               int dst_len, int* consumed, int* filled);
  static std::string UTF8EscapeString(const char* src, int len);
  static std::string UTF8EscapeString(absl::string_view src);

  // Whether the first characters of a and b are the same bytes.
  static bool UTF8CharEqual(const char* a, const char* b);
  // The longest prefix of p[0, len) that does not end inside a character.
  static int CompleteCharLength(const char* p, int len);
};

#endif  // UTIL_UTF8_INTERNAL_UNILIB_H_
