// Removing characters, searching memory ranges, ASCII case. White space is
// blank, tab, line feed, vertical tab, form feed and carriage return.

#ifndef STRINGS_STRIP_H_
#define STRINGS_STRIP_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

namespace strings {

// Removes one final "\n" or "\r\n"; whether something was removed.
bool StripTrailingNewline(std::string* s);
// Removes every span from `left` to the next `right`, both included; an
// unclosed `left` and what follows it stay.
void StripBrackets(char left, char right, std::string* s);
void StripCurlyBraces(std::string* s);
// Removes every span from "<" to the next ">"; an unclosed "<" removes the
// rest.
void StripMarkupTags(std::string* s);
std::string OutputWithMarkupTagsStripped(const std::string& s);
// Remove leading / trailing characters that are in `chars`; the count.
int TrimStringLeft(std::string* s, absl::string_view chars);
int TrimStringLeft(absl::string_view* s, absl::string_view chars);
int TrimStringRight(std::string* s, absl::string_view chars);
int TrimStringRight(absl::string_view* s, absl::string_view chars);
// Remove every c (or character of `chars`); the new length.
int strrm(char* s, char c);
int memrm(char* s, int n, char c);
int strrmm(char* s, const char* chars);
int strrmm(std::string* s, const std::string& chars);
// From `start` on (0 when negative), shortens every run of c to one c; the
// count removed.
int StripDupCharacters(std::string* s, char c, int start);
// Removes leading and trailing runs of `chars` and replaces every inner run
// by the first character of `chars`.
void TrimRunsInString(std::string* s, absl::string_view chars);
void RemoveNullsInString(std::string* s);
int RemoveLeadingWhitespace(absl::string_view* s);
int RemoveTrailingWhitespace(absl::string_view* s);
int RemoveWhitespaceContext(absl::string_view* s);
// Drops everything up to and including the first c (all when there is
// none); the count.
int RemoveUntil(absl::string_view* s, char c);
// Reads leading decimal digits into *value and drops them; false (nothing
// dropped) when there are none or the value passes 2^64 - 1.
bool ConsumeLeadingDigits(absl::string_view* s, uint64_t* value);

// First occurrence of the needle in buf[0, n) (the start for an empty
// needle), or null.
const char* memmatch(const char* buf, size_t n, const char* needle, size_t m);
// The same by a plain scan; kCaseSensitive false ignores ASCII case.
template <bool kCaseSensitive>
const char* int_memmatch(const char* buf, size_t n, const char* needle,
                         size_t m);
// Difference of the first bytes that differ after lower-casing, or 0.
int memcasecmp(const char* a, const char* b, size_t n);
// A new[] copy of n bytes.
char* memdup(const char* s, size_t n);
const char* memrchr(const char* s, int c, size_t n);
size_t memspn(const char* s, size_t n, const char* chars);
size_t memcspn(const char* s, size_t n, const char* chars);
const char* mempbrk(const char* s, size_t n, const char* chars);
// First position at or after `pos` of the needle, ignoring ASCII case.
size_t FindIgnoreCase(absl::string_view haystack, absl::string_view needle,
                      size_t pos = 0);
// The part of `a` that `a` and `b` share at the start / end.
absl::string_view FindLongestCommonPrefix(absl::string_view a,
                                          absl::string_view b);
absl::string_view FindLongestCommonSuffix(absl::string_view a,
                                          absl::string_view b);

// Upper-cases the first character and every character after one of
// `word_starts`.
void TitlecaseString(std::string* s, absl::string_view word_starts);
// Over letters only: 0 all lower, 1 all upper, 2 first upper and the rest
// lower, 3 any other mix, 4 no letter.
int GetCapitalization(absl::string_view text);

}  // namespace strings

// ASCII case-insensitive order; a prefix sorts first.
int CaseCompare(absl::string_view a, absl::string_view b);
// Copy at most n - 1 characters, converted, stopping after a NUL; buf[n - 1]
// is NUL when no NUL was copied. Return buf.
char* LowerStringToBuf(const char* s, char* buf, int n);
char* UpperStringToBuf(const char* s, char* buf, int n);

#endif  // STRINGS_STRIP_H_
