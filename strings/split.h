// Cutting text into pieces: a cursor tokenizer for words and numbers,
// splitting with backslash-escaped delimiters, clipping and word-wrapping,
// bracket- and quote-aware column splitting, integer lists and ranges.
// Numbers are read in the "C" locale; long is taken as 32 bits.

#ifndef STRINGS_SPLIT_H_
#define STRINGS_SPLIT_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "strings/charmap.h"

namespace strings {

// The text at *cursor up to the first of `delim`; the cursor moves past that
// delimiter, or becomes null at the end of the text. "" for a null cursor.
std::string SplitOneStringToken(const char** cursor, const char* delim);

// A number at *cursor followed by a delimiter or the end of the text; the
// output is written even when the token then fails.
bool SplitOneIntToken(const char** cursor, const char* delim, int* value);
bool SplitOneInt32Token(const char** cursor, const char* delim, int32_t* value);
bool SplitOneUint32Token(const char** cursor, const char* delim, uint32_t* value);
bool SplitOneInt64Token(const char** cursor, const char* delim, int64_t* value);
bool SplitOneUint64Token(const char** cursor, const char* delim, uint64_t* value);
bool SplitOneDecimalIntToken(const char** cursor, const char* delim, int* value);
bool SplitOneDecimalInt32Token(const char** cursor, const char* delim,
                               int32_t* value);
bool SplitOneDecimalUint32Token(const char** cursor, const char* delim,
                                uint32_t* value);
bool SplitOneDecimalInt64Token(const char** cursor, const char* delim,
                               int64_t* value);
bool SplitOneDecimalUint64Token(const char** cursor, const char* delim,
                                uint64_t* value);
bool SplitOneHexUint32Token(const char** cursor, const char* delim,
                            uint32_t* value);
bool SplitOneHexUint64Token(const char** cursor, const char* delim,
                            uint64_t* value);
bool SplitOneDoubleToken(const char** cursor, const char* delim, double* value);
// Beyond the float range: an infinity and errno ERANGE.
bool SplitOneFloatToken(const char** cursor, const char* delim, float* value);

// Pieces between delimiters, empty ones skipped. A backslash before a
// delimiter or a backslash gives that character alone; before anything else
// it stays. A backslash delimiter is a fatal error.
void SplitStringWithEscaping(absl::string_view text, char delim,
                             std::vector<std::string>* out);
void SplitStringWithEscaping(absl::string_view text, const ztl::Charmap& delims,
                             std::vector<std::string>* out);
// Every delimiter ends a piece, empty ones too; the last piece is always
// appended.
void SplitStringWithEscapingAllowEmpty(absl::string_view text, char delim,
                                       std::vector<std::string>* out);
void SplitStringWithEscapingAllowEmpty(absl::string_view text,
                                       const ztl::Charmap& delims,
                                       std::vector<std::string>* out);
void SplitStringWithEscapingToSet(absl::string_view text, char delim,
                                  std::set<std::string>* out);
void SplitStringWithEscapingToSet(absl::string_view text,
                                  const ztl::Charmap& delims,
                                  std::set<std::string>* out);

// Cuts a text longer than max_len at white space near the limit (or at the
// limit) and, for max_len above 3, appends "...".
void ClipString(std::string* s, int max_len);
// Word-wraps `text` into lines of at most `width` characters; the line
// numbered max_lines (when >= 1) ends the text with "...".
void SplitStringToLines(const char* text, int width, int max_lines,
                        std::vector<std::string>* out);

// Splits `line` in place at `delim` outside brackets and quotes (pairs of
// opening and closing characters in `symbol_pairs`, e.g. "()[]{}\"\"").
// Null when the nesting is balanced, else where it went wrong.
const char* SplitStructuredLine(char* line, char delim, const char* symbol_pairs,
                                std::vector<char*>* cols);
// The same, a backslash making the next character ordinary.
const char* SplitStructuredLineWithEscapes(char* line, char delim,
                                           const char* symbol_pairs,
                                           std::vector<char*>* cols);
bool SplitStructuredLine(absl::string_view line, char delim,
                         const char* symbol_pairs,
                         std::vector<absl::string_view>* cols);
bool SplitStructuredLineWithEscapes(absl::string_view line, char delim,
                                    const char* symbol_pairs,
                                    std::vector<absl::string_view>* cols);

// Decimal numbers separated by white space; returns where reading stopped.
const char* SplitLeadingDec32Values(const char* text, std::vector<int32_t>* out);
const char* SplitLeadingDec64Values(const char* text, std::vector<int64_t>* out);

// "3-7", "-7", "3-", "5": whole decimal integers before the first white
// space; *from and *to are set only for parts present.
bool SplitRange(absl::string_view text, int* from, int* to);

}  // namespace strings

#endif  // STRINGS_SPLIT_H_
